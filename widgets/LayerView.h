// A zoomable, scrolling view of a layer stack with a selection frame of eight handles: the
// canvas of the slide editor, reusable by any editor of layered pictures.
#pragma once

#include <QAbstractScrollArea>
#include <functional>
#include <vector>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Layers.h"
#include "widgets/SlideEditGeometry.h"

namespace lumetra {

// The frame around the selected layer and its drag. A drag changes the layer's location
// itself; the owner is told of every change and may amend the rectangle.
class TSelectionFrame {
 public:
  TBitmapLayer* Target = nullptr;  // not owned; nullptr: nothing selected
  // Layers the owner moves together with the target while it is dragged (a picture's border).
  std::vector<TBitmapLayer*> Companions;
  bool Visible = true;
  bool KeepAspect = true;
  double MinSize = MinObjectSize;
  // Each change of the rectangle while dragging: the rectangle before the drag, the new one
  // (the handler may change it), and what is dragged.
  std::function<void(const TFloatRect& start, TFloatRect& rect, TDragState state)> OnResizing;
  // The mouse button was released after a drag that changed something.
  std::function<void(TDragState state)> OnRelease;

  bool Shown() const { return Target && Visible; }
  bool Dragging() const { return state_ != TDragState::None; }
  TDragState State() const { return state_; }
  void BeginDrag(TDragState state, TFloatPoint canvasPoint);
  // Moves the drag to canvasPoint; true when the layer's location changed.
  bool DragTo(TFloatPoint canvasPoint);
  void EndDrag();
  void CancelDrag() { state_ = TDragState::None; }

 private:
  TDragState state_ = TDragState::None;
  TFloatPoint from_;
  TFloatRect start_;
  bool changed_ = false;
};

class TLayerView : public QAbstractScrollArea {
 public:
  explicit TLayerView(QWidget* parent = nullptr);

  // The layers shown (not owned); nullptr shows nothing.
  void SetLayers(TLayerCollection* layers);
  TLayerCollection* Layers() const { return layers_; }

  double Scale() const { return view_.Scale; }
  // A new scale about the viewport's centre, or about anchor (viewport pixels).
  void SetScale(double scale);
  void ZoomAt(double scale, QPointF anchor);
  TViewGeometry Geometry() const { return view_; }
  // The side of a handle square on the screen.
  static constexpr int HandleSide = 8;

  TSelectionFrame Frame;
  // Selects layer (nullptr: nothing) and repaints.
  void Select(TBitmapLayer* layer);

  // A press that the frame does not take: the layer under it (nullptr over empty canvas).
  std::function<void(TBitmapLayer* layer, QMouseEvent* e)> OnLayerPress;
  std::function<void(QMouseEvent* e)> OnDoubleClick;
  // The scale changed by the wheel; the view was resized.
  std::function<void()> OnScaleChanged;
  std::function<void()> OnResized;

  // Repaints after the layers changed (during a drag the drag repaints what it moves).
  void Changed();
  // The view's picture: the canvas (black where no layer covers it) over a grey surround, as
  // the view paints it at its scale and scroll, inside clip of out (viewport pixels); only the
  // layers first .. last - 1.
  void PaintCanvas(TBitmap32& out, const TRect& clip, int first = 0, int last = INT_MAX) const;
  // The frame's rectangle in viewport pixels.
  QRectF FrameViewRect() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void SyncScrollBars();
  void PaintBand(TBitmap32& out, const TRect& band, int first, int last) const;
  static int PaintThreads();
  // While a drag runs, the layers under the moving ones are painted once into below_ and
  // each step paints only the moving layers and those above them, inside the region that
  // changed.
  // A moved object only shifts by whole view pixels, so its resampled picture is kept in
  // moving_ too and blended at its new place.
  int FirstMovingLayer() const;
  QRect MovingViewRect() const;
  void PaintDragging(const TRect& clip);
  bool BlendMoving(const TRect& clip, int first, int last);
  void BuildMoving(int first, int last);
  void ApplyGeometry(const TViewGeometry& v);
  TFloatPoint ToCanvas(QPointF p) const { return view_.ViewToCanvas({p.x(), p.y()}); }

  TLayerCollection* layers_ = nullptr;
  TViewGeometry view_;
  TBitmap32 buffer_;
  TBitmap32 below_;
  bool belowValid_ = false;
  int belowCount_ = 0;
  TViewGeometry belowView_;
  TBitmap32 moving_;
  bool movingValid_ = false;
  TRect movingArea_;        // the viewport pixels moving_ covers, as the layers stood
  TFloatPoint movingFrom_;  // the target's top-left (canvas) when moving_ was painted
  bool syncing_ = false;
};

}  // namespace lumetra
