// Windows inside the screen: every form opens within the screen's available area (what the
// desktop's panels leave), the window manager's frame included, at the size it asks for where that
// fits, else as large as fits and never below its least size.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

namespace lumetra {

// The frame a window manager is taken to draw around a window while no window of the program shows
// the real one yet: a title bar above, thin borders on the other sides.
inline const QMargins kFrameGuess(6, 32, 6, 8);

// What a window asks for as it opens.
struct TWindowAsk {
  QSize Size;                      // its client area
  QSize Least;                     // the least client area it can be made
  QMargins Frame;                  // the window manager's frame around the client area
  std::optional<QPoint> Position;  // where its client area is asked to be; none: the window manager places it
};

// Where the window opens.
struct TWindowPlace {
  QRect Client;      // its client area
  bool Placed;       // the window is placed there; false: the size fits and the window manager places it
  bool FrameInside;  // the whole frame lies inside the area
};

// The rule: each side of the client area is the asked one where it fits the area with the frame, else
// as large as fits, but never below the least. A window shrunk keeps the centre it asked for (the
// area's centre when it asked for no place); then it is shifted into the area, and a window larger
// than the area keeps its frame's top left corner (title bar and its buttons) inside.
TWindowPlace PlaceWindow(const TWindowAsk& ask, const QRect& area);

// The frame the window manager draws around window: its own once the window manager has told it,
// else that of another window shown in its normal state, else the last such frame seen, else kFrameGuess.
QMargins WindowManagerFrame(const QWidget* window);
// Applies PlaceWindow to window, a top-level window about to be shown in its normal state, against
// the available area of its screen.
void FitWindowToScreen(QWidget* window);
// Fits window to its screen (FitWindowToScreen) each time the program shows it.
void KeepOnScreen(QWidget* window);

}  // namespace lumetra
