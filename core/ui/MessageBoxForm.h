// The application's message box: ShowMessageBox of the GUI programs, as a Qt dialog.
#pragma once

#include <QMessageBox>
#include <string>

#include "core/services/Notifier.h"

class QPushButton;

namespace lumetra {

// The text area of a message box: its whole text, or, when the box would then not fit the screen,
// as much as fits, with the text scrolling inside (a list of ten thousand missing files).
struct TMessageTextFit {
  int Height = 0;        // height of the text area
  bool Scrolls = false;  // the text is taller than its area
};
// textHeight: the text's own height; otherHeight: the rest of the box (buttons, margins, title
// bar); available: the height of the screen's free area; minimumHeight: the least the text area
// keeps on a screen too small for the box.
TMessageTextFit FitMessageText(int textHeight, int otherHeight, int available, int minimumHeight);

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

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // A text taller than the screen allows goes into a scroll area and the box shrinks to fit.
  void FitToScreen();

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
