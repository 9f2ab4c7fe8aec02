// The caption of a message box as ShowMessageBox shows it in the GUI programs: the box is shown
// through the programs' notifier and closed as soon as it is up.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <string>

#include "core/ui/MessageBoxForm.h"

namespace lumetra::test {

inline QString ShownMessageBoxTitle(const std::string& text = "x") {
  TMessageBoxNotifier boxes;
  QString title;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      box->close();
    }
  });
  poll.start();
  ShowMessageBox(&boxes, text, MB_OK | MB_ICONINFORMATION);
  return title;
}

}  // namespace lumetra::test
