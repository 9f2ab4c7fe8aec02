// The application's message box: ShowMessageBox of the GUI programs, as a Qt dialog.
#pragma once

#include <QMargins>
#include <QMessageBox>
#include <QRect>
#include <string>

#include "core/services/Notifier.h"

class QPushButton;

namespace lumetra {

// The geometry of a message box, one rule for every box: its text area is as wide as the text's
// widest line and as tall as its lines, as far as the screen's free area leaves room for the rest of
// the box and the window manager's frame; a line wider than that scrolls sideways, more lines than
// fit scroll up and down (a list of ten thousand missing files), each scroll bar only where its
// direction needs it. The box is at least as wide as its title needs to be shown whole in the
// window manager's title bar, as far as the screen's width leaves room (the text area then takes
// the width). The box lies wholly on the screen with its frame. What it is made from, in pixels:
struct TMessageBoxSizes {
  QPoint Centre;              // where the box is centred: its owner's centre, or the screen's
  QSize Text;                 // the text's whole size, its lines unwrapped
  QSize Other;                // the rest of the box around its text (icon, buttons, margins)
  QSize Least;                // the box with an empty text: its icon and buttons
  int ScrollBar = 0;          // the breadth of a scroll bar
  QMargins Frame;             // the window manager's frame around the box
  QRect Available;            // the screen's free area
  int MinimumTextHeight = 0;  // the least the text area keeps on a screen too small for the box
  int TitleWidth = 0;         // the least width that shows its title whole (WholeTitleWidth)
};
struct TMessageBoxGeometry {
  QRect Box;                   // the box without its frame, placed so that the frame lies on the screen
  QSize TextArea;              // the text's area, scroll bars included
  bool ScrollsAcross = false;  // a line is wider than the area: a horizontal scroll bar below it
  bool ScrollsDown = false;    // the lines are taller than the area: a vertical scroll bar beside it
};
TMessageBoxGeometry MessageBoxGeometry(const TMessageBoxSizes& sizes);

// The application's title, the caption of every message box: the editor's is its project's name and
// its caption, the converter's its main window's caption. Until a program sets it: CAPTION_MAIN.
void SetApplicationTitle(const std::string& title);
std::string ApplicationTitle();

// Settings marker of a main window: a message box shown while it is the active window has no owner.
inline constexpr int MainWindowTag = 905;

// The form "MessageBoxForm": Text, the application's title (ApplicationTitle), the buttons and icon of Flags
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
  void setVisible(bool visible) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Puts the text into its scroll area, sizes the box by MessageBoxGeometry and places it.
  void FitToScreen();

  int flags_;
  bool fitted_ = false;
  // The text while the box is being shown, its label holding only its first line meanwhile.
  QString whole_;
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
