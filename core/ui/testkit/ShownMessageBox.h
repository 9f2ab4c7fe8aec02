// A message box as ShowMessageBox shows it in the GUI programs, through the programs' notifier:
// its caption, and the answer Return gives.
#pragma once

#include <QApplication>
#include <QKeyEvent>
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

// The answer of a box of these flags when the user presses Return as soon as it is up: the key
// goes to the widget that has the focus, as the keyboard's would. -1 when Return leaves the box
// open (it is then closed).
inline int ReturnAnswer(int flags, const std::string& text = "x") {
  TMessageBoxNotifier boxes;
  bool pressed = false, unanswered = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    if (pressed) {
      unanswered = true;
      box->close();
      return;
    }
    pressed = true;
    QWidget* target = box->focusWidget() ? box->focusWidget() : box;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
  });
  poll.start();
  const int answer = ShowMessageBox(&boxes, text, flags);
  return unanswered ? -1 : answer;
}

}  // namespace lumetra::test
