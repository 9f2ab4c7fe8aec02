// The application's message box: ShowMessageBox of the GUI programs, as a Qt dialog.
#pragma once

#include <QMargins>
#include <QMessageBox>
#include <QRect>
#include <string>

#include "core/services/Notifier.h"

class QPushButton;

namespace lumetra {

// The geometry of a message box: its whole text, or, when the box would then not fit the screen
// with its window frame, as much as fits, the text scrolling inside (a list of ten thousand missing
// files). What it is made from, in pixels:
struct TMessageBoxSizes {
  QRect Plain;                // the box laid out with its whole text, where the dialog placed it
  int LineWidth = 0;          // the width of the text's widest line, unwrapped
  QSize Other;                // the rest of the box around its text (icon, buttons, margins)
  int ScrollBar = 0;          // the width of a vertical scroll bar
  QMargins Frame;             // the window manager's frame around the box
  QRect Available;            // the screen's free area
  int MinimumTextHeight = 0;  // the least the text area keeps on a screen too small for the box
};
struct TMessageBoxGeometry {
  QRect Box;             // the box without its frame, placed so that the frame lies on the screen
  QSize TextArea;        // when the text scrolls: its area, scroll bar included
  bool Scrolls = false;  // the text is taller than fits and scrolls in its area
  bool Wraps = false;    // a line is wider than the screen allows: the lines wrap in the area
};
TMessageBoxGeometry MessageBoxGeometry(const TMessageBoxSizes& sizes);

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
  bool event(QEvent* event) override;

 private:
  // Places the box on the screen with its frame; a text taller than the screen allows goes into a
  // scroll area and the box shrinks to fit.
  void FitToScreen();

  int flags_;
  bool scrolls_ = false;
};

// The owner of a message box: the active window, unless there is none or it carries the
// dynamic property "Tag" = 905 (a main window), when the box has no owner.
QWidget* MessageBoxOwner();

// The notifier the GUI programs install (SetNotifier) so that ShowMessageBox shows a dialog.
class TMessageBoxNotifier : public INotifier {
 public:
  int ShowMessageBox(const std::string& text, int flags) override;
  // The box shown application-modal without an event loop of its own; the answer comes from the
  // program's loop.
  std::unique_ptr<IOpenQuestion> Ask(const std::string& text, int flags,
                                     std::function<void(int)> answered) override;
};

}  // namespace lumetra
