#include "core/ui/WindowPlace.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>

namespace lumetra {

namespace {

// One side of the client area: the asked one where it fits the room, else the room, never below the least.
int Side(int asked, int least, int room) {
  return std::max(least, std::min(asked, room));
}

// The client area's start on one axis that keeps its frame [start - before, start + size + after)
// inside [areaStart, areaStart + areaSize); the frame's start wins where both cannot be kept.
int IntoArea(int start, int size, int before, int after, int areaStart, int areaSize) {
  const int overEnd = start + size + after - (areaStart + areaSize);
  if (overEnd > 0) start -= overEnd;
  if (start - before < areaStart) start = areaStart + before;
  return start;
}

// The frame the window manager drew around the last window seen in its normal state: a maximized
// window's frame lacks the borders.
std::optional<QMargins> LastFrame;

// The window manager's frame of a window shown in its normal state, once the window manager has told it.
std::optional<QMargins> KnownFrame(const QWidget* w) {
  const QWindow* h = w->windowHandle();
  if (!h || !w->isVisible() || w->windowState() != Qt::WindowNoState ||
      (w->windowFlags() & Qt::FramelessWindowHint) || h->frameMargins().isNull())
    return std::nullopt;
  LastFrame = h->frameMargins();
  return LastFrame;
}

class TScreenKeeper : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // A window brought back by the window manager (restored from the task bar) is not fitted again.
    if (e->type() == QEvent::Show && !e->spontaneous() && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->isWindow()) FitWindowToScreen(w);
    }
    return false;
  }
};

}  // namespace

TWindowPlace PlaceWindow(const TWindowAsk& ask, const QRect& area) {
  const QMargins& f = ask.Frame;
  const int frameW = f.left() + f.right();
  const int frameH = f.top() + f.bottom();
  const QSize size(Side(ask.Size.width(), ask.Least.width(), area.width() - frameW),
                   Side(ask.Size.height(), ask.Least.height(), area.height() - frameH));
  TWindowPlace place;
  place.FrameInside = size.width() + frameW <= area.width() && size.height() + frameH <= area.height();
  // The client area's top left corner before it is shifted into the area.
  QPoint at;
  if (ask.Position) {
    at = *ask.Position +
         QPoint((ask.Size.width() - size.width()) / 2, (ask.Size.height() - size.height()) / 2);
  } else {
    at = QPoint(area.left() + (area.width() - size.width() - frameW) / 2 + f.left(),
                area.top() + (area.height() - size.height() - frameH) / 2 + f.top());
  }
  place.Placed = ask.Position || size != ask.Size || !place.FrameInside;
  at.setX(IntoArea(at.x(), size.width(), f.left(), f.right(), area.left(), area.width()));
  at.setY(IntoArea(at.y(), size.height(), f.top(), f.bottom(), area.top(), area.height()));
  place.Client = QRect(at, size);
  return place;
}

QMargins WindowManagerFrame(const QWidget* window) {
  if (window->windowFlags() & Qt::FramelessWindowHint) return {};
  if (const QWindow* own = window->windowHandle(); own && !own->frameMargins().isNull())
    return own->frameMargins();
  for (const QWidget* other : QApplication::topLevelWidgets())
    if (other != window)
      if (const std::optional<QMargins> frame = KnownFrame(other)) return *frame;
  return LastFrame.value_or(kFrameGuess);
}

void FitWindowToScreen(QWidget* window) {
  if (!window->isWindow() || window->windowState() != Qt::WindowNoState) return;
  if (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog) return;
  const QScreen* screen = window->screen();
  if (!screen) return;
  TWindowAsk ask;
  ask.Size = window->size();
  ask.Least = window->minimumSize().expandedTo(window->minimumSizeHint());
  ask.Frame = WindowManagerFrame(window);
  // A position the program gave (move() places the frame's corner). Where none is given the window
  // manager places the window, a dialog over its parent.
  if (window->testAttribute(Qt::WA_Moved))
    ask.Position = window->pos() + QPoint(ask.Frame.left(), ask.Frame.top());
  const TWindowPlace place = PlaceWindow(ask, screen->availableGeometry());
  if (place.Client.size() != window->size()) window->resize(place.Client.size());
  // The frame's corner: the window manager puts it there whether or not it has framed the window yet.
  const QPoint corner = place.Client.topLeft() - QPoint(ask.Frame.left(), ask.Frame.top());
  if (place.Placed && (!ask.Position || corner != window->pos())) window->move(corner);
}

void KeepOnScreen(QWidget* window) {
  // One keeper serves every window; installing it again on a window leaves it installed once.
  static TScreenKeeper keeper;
  window->installEventFilter(&keeper);
}

}  // namespace lumetra
