// Layer stack of a slide view: bitmap layers placed on a design canvas, painted at any size.
#pragma once

#include <climits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Resample.h"

namespace lumetra {

// One layer: a bitmap stretched over Location (canvas coordinates, fractions kept). Slide
// drawing tells layers apart by Tag (-1 background, 1 picture, -2 picture border,
// 2 automatic caption). Derive from it for layers that render their own bitmap (captions).
class TBitmapLayer {
 public:
  TBitmapLayer() = default;
  TBitmapLayer(const TBitmapLayer&) = delete;
  TBitmapLayer& operator=(const TBitmapLayer&) = delete;
  virtual ~TBitmapLayer() = default;

  TFloatRect Location;
  int Tag = 0;
  bool Visible = true;
  TBitmap32 Bitmap;
  // When set, painted instead of Bitmap: a picture the layer shows without owning it (a frame
  // theme's picture over every slide of a show), so it need not be copied for each slide. Its
  // owner keeps it alive and unchanged as long as the layer is painted.
  const TBitmap32* Shown = nullptr;
  TResamplerKind Resampler = TResamplerKind::Draft;
  TDrawMode DrawMode = TDrawMode::Opaque;

  // What painting draws: Shown when set, else Bitmap.
  const TBitmap32& Picture() const noexcept { return Shown ? *Shown : Bitmap; }
};

// Canvas to output coordinates: out = canvas * Scale + Offset, separately in x and y.
struct TLayerTransform {
  double ScaleX = 1, ScaleY = 1;
  double OffsetX = 0, OffsetY = 0;

  TFloatPoint CanvasToBitmap(TFloatPoint p) const { return {p.X * ScaleX + OffsetX, p.Y * ScaleY + OffsetY}; }
  // The inverse; a zero scale maps everything to the canvas origin of that axis.
  TFloatPoint BitmapToCanvas(TFloatPoint p) const {
    return {ScaleX != 0 ? (p.X - OffsetX) / ScaleX : 0, ScaleY != 0 ? (p.Y - OffsetY) / ScaleY : 0};
  }
  TFloatRect CanvasToBitmap(const TFloatRect& r) const {
    const TFloatPoint a = CanvasToBitmap(TFloatPoint{r.Left, r.Top});
    const TFloatPoint b = CanvasToBitmap(TFloatPoint{r.Right, r.Bottom});
    return {a.X, a.Y, b.X, b.Y};
  }
  TFloatRect BitmapToCanvas(const TFloatRect& r) const {
    const TFloatPoint a = BitmapToCanvas(TFloatPoint{r.Left, r.Top});
    const TFloatPoint b = BitmapToCanvas(TFloatPoint{r.Right, r.Bottom});
    return {a.X, a.Y, b.X, b.Y};
  }
};

// Ordered layers over a canvas, lowest index painted first. The collection owns its layers;
// references and pointers to a layer stay valid until it is deleted or the stack cleared,
// whatever else is added, moved or deleted. Insert and Move clamp the target index into
// range; Delete, Extract and Move with a source index out of range do nothing; look-ups
// give nullptr or -1.
//
// Painting maps the canvas rectangle (0, 0, CanvasWidth, CanvasHeight) onto an output
// rectangle with separate x and y scales (a different aspect stretches), paints the canvas
// bitmap over the whole canvas (opaque, draft) when it is not empty, then every visible layer
// in order with its own resampler and draw mode. Layers are cropped to the canvas.
class TLayerCollection {
 public:
  TLayerCollection() = default;
  TLayerCollection(int canvasWidth, int canvasHeight) { SetCanvasSize(canvasWidth, canvasHeight); }

  // --- canvas
  void SetCanvasSize(int width, int height) noexcept;
  int CanvasWidth() const noexcept { return canvasWidth_; }
  int CanvasHeight() const noexcept { return canvasHeight_; }
  TFloatRect CanvasRect() const noexcept { return {0, 0, double(canvasWidth_), double(canvasHeight_)}; }
  // Painted first, stretched over the whole canvas; empty means nothing is painted there.
  TBitmap32& CanvasBitmap() noexcept { return canvasBitmap_; }
  const TBitmap32& CanvasBitmap() const noexcept { return canvasBitmap_; }

  // --- layers
  int Count() const noexcept { return int(layers_.size()); }
  TBitmapLayer* Layer(int index) const noexcept;
  // Appends (or inserts at index, clamped to [0, Count()]) and returns the layer; a null
  // pointer adds a new default layer.
  TBitmapLayer& Add(std::unique_ptr<TBitmapLayer> layer);
  TBitmapLayer& Insert(int index, std::unique_ptr<TBitmapLayer> layer);
  template <class T = TBitmapLayer, class... Args>
  T& Add(Args&&... args) {
    static_assert(std::is_base_of_v<TBitmapLayer, T>);
    auto p = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *p;
    Add(std::move(p));
    return ref;
  }
  void Delete(int index) noexcept;
  // Removes the layer from the stack and hands it to the caller.
  std::unique_ptr<TBitmapLayer> Extract(int index) noexcept;
  // Moves the layer at from to index to (clamped), the others keeping their order.
  void Move(int from, int to) noexcept;
  void Clear() noexcept { layers_.clear(); }
  int IndexOf(const TBitmapLayer* layer) const noexcept;
  // The first layer (lowest index) with the tag at or after index from, or nullptr / -1.
  TBitmapLayer* FindByTag(int tag, int from = 0) const noexcept;
  int IndexOfTag(int tag, int from = 0) const noexcept;
  // The topmost visible layer whose location holds the canvas point (Left and Top
  // inclusive, Right and Bottom exclusive), or nullptr.
  TBitmapLayer* LayerAt(TFloatPoint canvasPoint) const noexcept;

  // --- painting and coordinates
  // The transform that maps the canvas onto out (an output rectangle in bitmap pixels).
  TLayerTransform TransformFor(const TFloatRect& out) const noexcept;
  // Canvas onto the whole of dst.
  void Paint(TBitmap32& dst) const;
  // Canvas onto out, a rectangle of dst.
  void Paint(TBitmap32& dst, const TFloatRect& out) const;
  // With any transform, clipped to clip (in dst pixels) and to the canvas. Only the layers
  // first .. last - 1 are painted, the canvas bitmap with layer 0: an editor that drags one
  // layer keeps those beneath it painted once.
  void Paint(TBitmap32& dst, const TLayerTransform& transform, const TRect& clip, int first = 0,
             int last = INT_MAX) const;

 private:
  int canvasWidth_ = 0, canvasHeight_ = 0;
  TBitmap32 canvasBitmap_;
  std::vector<std::unique_ptr<TBitmapLayer>> layers_;
};

}  // namespace lumetra
