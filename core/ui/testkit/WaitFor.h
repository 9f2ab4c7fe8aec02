// Waiting in a widget test for what the event loop brings.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include "platform/testkit/Deadline.h"

namespace lumetra::test {

// Runs events until done() or ms milliseconds are up; returns done(). The default is for what must
// happen: only a hung test meets it.
inline bool WaitFor(const std::function<bool()>& done, int ms = kHungAfterMs) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

}  // namespace lumetra::test
