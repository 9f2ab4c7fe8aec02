/*
 * Shows a layer collection in a scrollable, zoomable Qt viewport. The layers are painted into an
 * off-screen buffer, and a selection frame with eight handles can move or resize the selected
 * layer. TSelectionFrame keeps the drag: BeginDrag records the pointer and starting location,
 * DragTo derives each new location from the whole pointer offset, and EndDrag reports the release.
 * TLayerView keeps its view geometry and the scroll bars in step. Painting splits rows across
 * threads. While a layer is dragged, the layers below it are cached in below_. For a move, the
 * moving layers are pre-rendered into moving_ and blended at an integer pixel shift; a resize
 * repaints them.
 */
#include "widgets/LayerView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>
#include <vector>

#include "platform/pixels/Resample.h"
#include "transitions/qt/teRenderWidget.h"

namespace lumetra {

void TSelectionFrame::BeginDrag(TDragState state, TFloatPoint canvasPoint) {
  // A drag needs a target and a real state; otherwise nothing changes.
  if (!Target || state == TDragState::None) return;
  state_ = state;
  from_ = canvasPoint;
  start_ = Target->Location;
  changed_ = false;
}

bool TSelectionFrame::DragTo(TFloatPoint p) {
  if (!Target || state_ == TDragState::None) return false;
  // The result is computed from start_ and the whole offset since BeginDrag, not from the previous
  // step.
  TFloatRect r = FrameDragResult(start_, state_, p.X - from_.X, p.Y - from_.Y, KeepAspect, MinSize);
  // An unchanged result returns false, so the caller skips the repaint and OnResizing does not
  // fire.
  if (r == Target->Location) return false;
  // OnResizing sees the starting and proposed rectangles before Location changes.
  if (OnResizing) OnResizing(start_, r, state_);
  Target->Location = r;
  changed_ = true;
  return true;
}

void TSelectionFrame::EndDrag() {
  // The state is cleared before OnRelease, so the callback sees no drag in progress. A press with
  // no movement reports nothing.
  const TDragState s = state_;
  state_ = TDragState::None;
  if (changed_ && Target && OnRelease) OnRelease(s);
  changed_ = false;
}

// ---------------------------------------------------------------------------------------

TLayerView::TLayerView(QWidget* parent) : QAbstractScrollArea(parent) {
  // Every paint fills its dirty area from the buffer, so nothing behind the viewport needs
  // drawing. Mouse tracking lets mouseMoveEvent set hover cursors with no button down.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setSingleStep(20);
}

void TLayerView::SetLayers(TLayerCollection* layers) {
  layers_ = layers;
  // The old target may not belong to the new collection, so any drag and the selection are dropped
  // before the geometry takes the new canvas size.
  Frame.CancelDrag();
  Frame.Target = nullptr;
  ApplyGeometry(view_);
}

void TLayerView::SetScale(double scale) {
  // Zooms about the viewport centre.
  ZoomAt(scale, QPointF(view_.ViewWidth / 2.0, view_.ViewHeight / 2.0));
}

void TLayerView::ZoomAt(double scale, QPointF anchor) {
  // Applies the geometry ZoomAbout returns for this anchor.
  ApplyGeometry(ZoomAbout(view_, scale, {anchor.x(), anchor.y()}));
}

void TLayerView::ApplyGeometry(const TViewGeometry& v) {
  view_ = v;
  // Sizes come from the current viewport and canvas, 0 with no layers. Scroll is clamped before
  // the bars read it, so they never get an out-of-range value.
  view_.ViewWidth = viewport()->width();
  view_.ViewHeight = viewport()->height();
  view_.CanvasWidth = layers_ ? layers_->CanvasWidth() : 0;
  view_.CanvasHeight = layers_ ? layers_->CanvasHeight() : 0;
  view_.ClampScroll();
  SyncScrollBars();
  viewport()->update();
}

void TLayerView::SyncScrollBars() {
  // setValue can call scrollContentsBy. Without the guard it would copy half-updated bar values
  // back into view_.
  syncing_ = true;
  horizontalScrollBar()->setRange(0, view_.MaxScrollX());
  // A page step of at least 1 keeps the bars valid for an empty viewport.
  horizontalScrollBar()->setPageStep(std::max(1, view_.ViewWidth));
  horizontalScrollBar()->setValue(view_.ScrollX);
  verticalScrollBar()->setRange(0, view_.MaxScrollY());
  verticalScrollBar()->setPageStep(std::max(1, view_.ViewHeight));
  verticalScrollBar()->setValue(view_.ScrollY);
  syncing_ = false;
}

void TLayerView::Select(TBitmapLayer* layer) {
  Frame.CancelDrag();
  Frame.Target = layer;
  // Selecting a layer cancels any drag and starts with no companions.
  Frame.Companions.clear();
  Frame.Visible = true;
  viewport()->update();
}

void TLayerView::Changed() {
  // During a drag, mouseMoveEvent schedules its own narrower repaints.
  if (Frame.Dragging()) return;
  viewport()->update();
}

void TLayerView::PaintCanvas(TBitmap32& out, const TRect& clip, int first, int last) const {
  const TRect c = IntersectRect(clip, out.BoundsRect());
  if (c.IsEmpty()) return;
  // Bands of rows painted side by side: a zoomed view resamples every pixel it shows.
  const int jobs = std::clamp(c.Height() / 64, 1, PaintThreads());
  if (jobs == 1) return PaintBand(out, c, first, last);
  std::vector<std::thread> workers;
  workers.reserve(std::size_t(jobs - 1));
  auto band = [&](int j) {
    return TRect{c.Left, c.Top + c.Height() * j / jobs, c.Right, c.Top + c.Height() * (j + 1) / jobs};
  };
  // A band that fails hands its exception back to this thread, which raises it after the join.
  std::vector<std::exception_ptr> failed(static_cast<std::size_t>(jobs));
  for (int j = 1; j < jobs; ++j)
    workers.emplace_back([this, &out, first, last, b = band(j), &f = failed[std::size_t(j)]] {
      try {
        PaintBand(out, b, first, last);
      } catch (...) {
        f = std::current_exception();
      }
    });
  try {
    PaintBand(out, band(0), first, last);
  } catch (...) {
    failed[0] = std::current_exception();
  }
  // Every worker is joined before any exception is raised, so no thread still writes into out. The
  // first failing band in order is rethrown.
  for (std::thread& w : workers) w.join();
  for (const std::exception_ptr& f : failed)
    if (f) std::rethrow_exception(f);
}

int TLayerView::PaintThreads() {
  // Computed once. hardware_concurrency may report 0, which the clamp turns into 1, and more than
  // 4 threads are never used.
  static const int n = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
  return n;
}

void TLayerView::PaintBand(TBitmap32& out, const TRect& c, int first, int last) const {
  // first <= 0 means painting from the bottom layer, so the background is filled. Otherwise the
  // layers are drawn over what out already holds.
  if (first <= 0) out.FillRect(c, 0xFF808080u);
  if (!layers_ || layers_->CanvasWidth() <= 0 || layers_->CanvasHeight() <= 0) return;
  TLayerTransform t;
  t.ScaleX = t.ScaleY = view_.Scale;
  t.OffsetX = view_.OriginX();
  t.OffsetY = view_.OriginY();
  if (first <= 0) {
    // The canvas comes out black where no layer covers it, as in a drawn slide.
    const TFloatRect canvas = t.CanvasToBitmap(layers_->CanvasRect());
    // ceil(x - 0.5) rounds to the nearest pixel with halves going down: 10.5 gives 10 and 10.6
    // gives 11.
    const TRect cr{int(std::ceil(canvas.Left - 0.5)), int(std::ceil(canvas.Top - 0.5)),
                   int(std::ceil(canvas.Right - 0.5)), int(std::ceil(canvas.Bottom - 0.5))};
    out.FillRect(IntersectRect(c, cr), 0xFF000000u);
  }
  layers_->Paint(out, t, c, first, last);
}

int TLayerView::FirstMovingLayer() const {
  if (!layers_ || !Frame.Target) return 0;
  // The lowest index among the target and those companions found in the collection. With the
  // target at 5 and a companion at 3 it is 3, and a target not found gives 0.
  int first = layers_->IndexOf(Frame.Target);
  for (const TBitmapLayer* l : Frame.Companions)
    if (const int i = layers_->IndexOf(l); i >= 0) first = std::min(first, i);
  return std::max(first, 0);
}

QRect TLayerView::MovingViewRect() const {
  // The union of the view rectangles of the target and its companions.
  QRectF r;
  auto add = [&](const TBitmapLayer* l) {
    if (!l) return;
    const TFloatPoint a = view_.CanvasToView({l->Location.Left, l->Location.Top});
    const TFloatPoint b = view_.CanvasToView({l->Location.Right, l->Location.Bottom});
    r = r.united(QRectF(QPointF(a.X, a.Y), QPointF(b.X, b.Y)).normalized());
  };
  add(Frame.Target);
  for (const TBitmapLayer* l : Frame.Companions) add(l);
  // The handles stand out of the frame by half their side; one more pixel for rounding.
  const int m = HandleSide + 2;
  return r.toAlignedRect().adjusted(-m, -m, m, m);
}

void TLayerView::PaintDragging(const TRect& clip) {
  const int first = FirstMovingLayer();
  // The below_ cache holds layers [0, first) for one scale, scroll and viewport size. Any change,
  // a new first or a resized buffer rebuilds it, and the moving cache along with it.
  const bool sameView = belowView_.Scale == view_.Scale && belowView_.ScrollX == view_.ScrollX &&
                        belowView_.ScrollY == view_.ScrollY && belowView_.ViewWidth == view_.ViewWidth &&
                        belowView_.ViewHeight == view_.ViewHeight;
  if (!belowValid_ || !sameView || belowCount_ != first || below_.Width() != buffer_.Width() ||
      below_.Height() != buffer_.Height()) {
    below_.SetSizeForOverwrite(buffer_.Width(), buffer_.Height());
    PaintCanvas(below_, below_.BoundsRect(), 0, first);
    belowValid_ = true;
    belowCount_ = first;
    belowView_ = view_;
    movingValid_ = false;
  }
  const TRect c = IntersectRect(clip, buffer_.BoundsRect());
  if (c.IsEmpty()) return;
  // The clip starts from the cached lower layers, then the moving layers and those above are drawn
  // over them.
  buffer_.Draw(c.Left, c.Top, c, below_);
  // last is one past the target, so the moving group is [first, last).
  const int last = layers_->IndexOf(Frame.Target) + 1;
  // A move shifts the picture; a resize changes it and is painted afresh.
  if (Frame.State() == TDragState::Move && BlendMoving(c, first, last))
    PaintCanvas(buffer_, c, last);
  else
    PaintCanvas(buffer_, c, first);
}

void TLayerView::BuildMoving(int first, int last) {
  // The viewport and a quarter of it around: small moves stay inside.
  const int mx = view_.ViewWidth / 4, my = view_.ViewHeight / 4;
  const QRect moving = MovingViewRect();
  const QRect area = QRect(-mx, -my, view_.ViewWidth + 2 * mx, view_.ViewHeight + 2 * my).intersected(moving);
  movingArea_ = ToTRect(area);
  movingValid_ = !movingArea_.IsEmpty();
  if (!movingValid_) return;
  moving_.SetSize(movingArea_.Width(), movingArea_.Height());
  TLayerTransform t;
  t.ScaleX = t.ScaleY = view_.Scale;
  // The offsets put movingArea_'s top-left corner at pixel (0, 0) of moving_.
  t.OffsetX = view_.OriginX() - movingArea_.Left;
  t.OffsetY = view_.OriginY() - movingArea_.Top;
  // Not cropped to the canvas: the crop belongs to where the layers end up.
  for (int i = first; i < last; ++i) {
    const TBitmapLayer* l = layers_->Layer(i);
    if (!l || !l->Visible || l->Bitmap.Empty()) continue;
    StretchDraw(moving_, t.CanvasToBitmap(l->Location), moving_.BoundsRect(), l->Bitmap,
                l->Bitmap.BoundsRect(), l->Resampler, TDrawMode::Blend);
  }
  // The target's location at build time. BlendMoving measures its shift from here.
  movingFrom_ = {Frame.Target->Location.Left, Frame.Target->Location.Top};
}

bool TLayerView::BlendMoving(const TRect& clip, int first, int last) {
  // False makes PaintDragging paint the layers from first instead.
  if (last <= first) return false;
  // Only layers next to each other (the target and its border) move as one picture.
  for (const TBitmapLayer* l : Frame.Companions)
    if (const int i = layers_->IndexOf(l); i < first || i >= last) return false;
  auto shift = [&](int& dx, int& dy) {
    // The canvas offset times the scale is the shift in view pixels. It is reused only when it is
    // within 1e-3 of a whole pixel: at scale 1.5 a move of 2 gives 3 and is reused, a move of 3
    // gives 4.5 and forces a rebuild.
    const double sx = (Frame.Target->Location.Left - movingFrom_.X) * view_.Scale;
    const double sy = (Frame.Target->Location.Top - movingFrom_.Y) * view_.Scale;
    dx = int(std::lround(sx));
    dy = int(std::lround(sy));
    return std::abs(sx - dx) < 1e-3 && std::abs(sy - dy) < 1e-3;
  };
  int dx = 0, dy = 0;
  const TRect visible = IntersectRect(ToTRect(MovingViewRect()), buffer_.BoundsRect());
  auto covered = [&] {
    const TRect shifted{movingArea_.Left + dx, movingArea_.Top + dy, movingArea_.Right + dx,
                        movingArea_.Bottom + dy};
    // The shifted cache must cover everything of the moving layers that is visible; otherwise it
    // is rebuilt at the current location.
    return IntersectRect(visible, shifted) == visible || visible.IsEmpty();
  };
  if (!movingValid_ || !shift(dx, dy) || !covered()) {
    BuildMoving(first, last);
    if (!movingValid_) return false;
    // A fresh cache is built at the current location, so it needs no shift.
    dx = dy = 0;
  }
  // The layers end where the canvas ends.
  const TFloatPoint a = view_.CanvasToView({0, 0});
  const TFloatPoint b = view_.CanvasToView({double(layers_->CanvasWidth()), double(layers_->CanvasHeight())});
  const TRect canvas{int(std::ceil(a.X - 0.5)), int(std::ceil(a.Y - 0.5)), int(std::ceil(b.X - 0.5)),
                     int(std::ceil(b.Y - 0.5))};
  const TRect shifted{movingArea_.Left + dx, movingArea_.Top + dy, movingArea_.Right + dx,
                      movingArea_.Bottom + dy};
  // The blend is limited to the clip, to the canvas as shown and to the shifted cache.
  const TRect r = IntersectRect(IntersectRect(clip, canvas), shifted);
  for (int y = r.Top; y < r.Bottom; ++y)
    BlendRowOver(moving_.ScanLine(y - shifted.Top) + (r.Left - shifted.Left), buffer_.ScanLine(y) + r.Left,
                 r.Width());
  return true;
}

QRectF TLayerView::FrameViewRect() const {
  // Returns an empty rectangle with no target.
  if (!Frame.Target) return {};
  const TFloatRect& r = Frame.Target->Location;
  const TFloatPoint a = view_.CanvasToView({r.Left, r.Top});
  const TFloatPoint b = view_.CanvasToView({r.Right, r.Bottom});
  return QRectF(QPointF(a.X, a.Y), QPointF(b.X, b.Y));
}

void TLayerView::paintEvent(QPaintEvent* e) {
  const QSize size = viewport()->size();
  // The buffer follows the viewport size. Every paint overwrites the dirty area, so the old
  // content is not kept.
  if (buffer_.Width() != size.width() || buffer_.Height() != size.height())
    buffer_.SetSizeForOverwrite(size.width(), size.height());
  const QRect dirty = e->rect().intersected(viewport()->rect());
  // The cached drag path is used only while the target is still in the collection.
  if (Frame.Dragging() && Frame.Target && layers_ && layers_->IndexOf(Frame.Target) >= 0) {
    PaintDragging(ToTRect(dirty));
  } else {
    // Outside a drag the content may have changed, so both caches are dropped.
    belowValid_ = movingValid_ = false;
    PaintCanvas(buffer_, ToTRect(dirty));
  }
  QPainter p(viewport());
  p.drawImage(dirty.topLeft(), OpaqueBitmapImage(buffer_), dirty);
  if (!Frame.Shown()) return;
  const QRectF f = FrameViewRect();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, 1));
  // A white line with a black dashed line over it stays visible on light and dark pictures.
  p.drawRect(f);
  p.setPen(QPen(Qt::black, 1, Qt::DashLine));
  p.drawRect(f);
  const TFloatRect fr{f.left(), f.top(), f.right(), f.bottom()};
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  for (TDragState h :
       {TDragState::TopLeft, TDragState::Top, TDragState::TopRight, TDragState::Right,
        TDragState::BottomRight, TDragState::Bottom, TDragState::BottomLeft, TDragState::Left}) {
    const TFloatRect r = HandleRect(fr, h, HandleSide);
    // With a 1-pixel pen and no antialiasing, QPainter's drawRect covers one pixel more than its
    // size, so one is taken off to match the handle rectangle.
    p.drawRect(QRectF(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
  }
}

void TLayerView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // The new viewport size is applied before OnResized fires.
  ApplyGeometry(view_);
  if (OnResized) OnResized();
}

void TLayerView::scrollContentsBy(int, int) {
  // The deltas are ignored: the absolute bar values are copied into view_.
  if (syncing_) return;
  view_.ScrollX = horizontalScrollBar()->value();
  view_.ScrollY = verticalScrollBar()->value();
  viewport()->update();
}

void TLayerView::mousePressEvent(QMouseEvent* e) {
  if (!layers_) return;
  const QPointF pos = e->position();
  // A left press on the frame or one of its handles starts that drag before any layer hit test.
  if (e->button() == Qt::LeftButton && Frame.Shown()) {
    const QRectF f = FrameViewRect();
    const TDragState s =
        HitTestFrame({f.left(), f.top(), f.right(), f.bottom()}, {pos.x(), pos.y()}, HandleSide);
    if (s != TDragState::None) {
      Frame.BeginDrag(s, ToCanvas(pos));
      return;
    }
  }
  TBitmapLayer* hit = layers_->LayerAt(ToCanvas(pos));
  if (OnLayerPress) OnLayerPress(hit, e);
  // A press that selected an object drags it at once.
  if (e->button() == Qt::LeftButton && Frame.Shown() && hit && Frame.Target == hit)
    Frame.BeginDrag(TDragState::Move, ToCanvas(pos));
}

void TLayerView::mouseMoveEvent(QMouseEvent* e) {
  if (Frame.Dragging()) {
    // The repaint covers the union of the old and new moving rectangles, handles included.
    const QRect before = MovingViewRect();
    if (Frame.DragTo(ToCanvas(e->position()))) viewport()->update(before.united(MovingViewRect()));
    return;
  }
  if (!Frame.Shown()) {
    viewport()->unsetCursor();
    return;
  }
  const QRectF f = FrameViewRect();
  const QPointF pos = e->position();
  switch (HitTestFrame({f.left(), f.top(), f.right(), f.bottom()}, {pos.x(), pos.y()}, HandleSide)) {
    case TDragState::Left:
    case TDragState::Right:
      viewport()->setCursor(Qt::SizeHorCursor);
      break;
    case TDragState::Top:
    case TDragState::Bottom:
      viewport()->setCursor(Qt::SizeVerCursor);
      break;
    case TDragState::TopLeft:
    case TDragState::BottomRight:
      viewport()->setCursor(Qt::SizeFDiagCursor);
      break;
    case TDragState::TopRight:
    case TDragState::BottomLeft:
      viewport()->setCursor(Qt::SizeBDiagCursor);
      break;
    case TDragState::Move:
      viewport()->setCursor(Qt::SizeAllCursor);
      break;
    default:
      viewport()->unsetCursor();
      break;
  }
}

void TLayerView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !Frame.Dragging()) return;
  Frame.EndDrag();
  // Ending a drag drops both caches and repaints the whole viewport.
  belowValid_ = movingValid_ = false;
  viewport()->update();
}

void TLayerView::mouseDoubleClickEvent(QMouseEvent* e) {
  // The second press of a double click does not select again.
  if (OnDoubleClick) OnDoubleClick(e);
}

void TLayerView::wheelEvent(QWheelEvent* e) {
  if (!(e->modifiers() & Qt::ControlModifier)) {
    QAbstractScrollArea::wheelEvent(e);
    return;
  }
  // One notch is 120 units, and each notch multiplies the scale by 1.25: two give 1.5625, one back
  // gives 0.8. Deltas under 120 come out as 0 steps and are ignored.
  const int steps = e->angleDelta().y() / 120;
  if (steps == 0) return;
  ZoomAt(view_.Scale * std::pow(1.25, steps), e->position());
  if (OnScaleChanged) OnScaleChanged();
  e->accept();
}

}  // namespace lumetra
