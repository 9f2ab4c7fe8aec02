// The application's message box: ShowMessageBox of the GUI programs, as a Qt dialog.
#pragma once

#include <QMessageBox>
#include <string>

#include "core/services/Notifier.h"

class QPushButton;

namespace lumetra {

// Settings marker of a main window: a message box shown while it is the active window has no owner.
inline constexpr int MainWindowTag = 905;

// The form "MessageBoxForm": Text, the application's title, the buttons and icon of Flags
// (MB_* of core/services/Notifier.h). Its buttons are components named OkBtn, CancelBtn, AbortBtn,
// RetryBtn, IgnoreBtn, YesBtn and NoBtn, translated like any form. Flags -1 makes every
// button (the language dump uses that).
class TMessageBoxForm : public QMessageBox {
 public:
  TMessageBoxForm(QWidget* owner, const std::string& text, int flags);

  // The ID* result of the button clicked, or the result of closing the box without one.
  int Result() const;
  // The button that gives an ID* result, if the box has it.
  QPushButton* Button(int id) const;

 private:
  int flags_;
};

// The owner of a message box: the active window, unless there is none or it carries the
// dynamic property "Tag" = 905 (a main window), when the box has no owner.
QWidget* MessageBoxOwner();

// The notifier the GUI programs install (SetNotifier) so that ShowMessageBox shows a dialog.
class TMessageBoxNotifier : public INotifier {
 public:
  int ShowMessageBox(const std::string& text, int flags) override;
};

}  // namespace lumetra
