// Waiting in a widget test for what the event loop brings.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace lumetra::test {

// Runs events until done() or ms milliseconds are up; returns done().
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

}  // namespace lumetra::test
