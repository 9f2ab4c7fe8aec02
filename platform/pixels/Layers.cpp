#include "platform/pixels/Layers.h"

#include <algorithm>
#include <cmath>

namespace lumetra {

void TLayerCollection::SetCanvasSize(int width, int height) noexcept {
  canvasWidth_ = std::max(width, 0);
  canvasHeight_ = std::max(height, 0);
}

TBitmapLayer* TLayerCollection::Layer(int index) const noexcept {
  if (index < 0 || index >= Count()) return nullptr;
  return layers_[std::size_t(index)].get();
}

TBitmapLayer& TLayerCollection::Add(std::unique_ptr<TBitmapLayer> layer) {
  return Insert(Count(), std::move(layer));
}

TBitmapLayer& TLayerCollection::Insert(int index, std::unique_ptr<TBitmapLayer> layer) {
  if (!layer) layer = std::make_unique<TBitmapLayer>();
  index = std::clamp(index, 0, Count());
  TBitmapLayer& ref = *layer;
  layers_.insert(layers_.begin() + index, std::move(layer));
  return ref;
}

void TLayerCollection::Delete(int index) noexcept {
  Extract(index);
}

std::unique_ptr<TBitmapLayer> TLayerCollection::Extract(int index) noexcept {
  if (index < 0 || index >= Count()) return nullptr;
  std::unique_ptr<TBitmapLayer> p = std::move(layers_[std::size_t(index)]);
  layers_.erase(layers_.begin() + index);
  return p;
}

void TLayerCollection::Move(int from, int to) noexcept {
  if (from < 0 || from >= Count()) return;
  to = std::clamp(to, 0, Count() - 1);
  if (from < to)
    std::rotate(layers_.begin() + from, layers_.begin() + from + 1, layers_.begin() + to + 1);
  else if (to < from)
    std::rotate(layers_.begin() + to, layers_.begin() + from, layers_.begin() + from + 1);
}

int TLayerCollection::IndexOf(const TBitmapLayer* layer) const noexcept {
  for (int i = 0; i < Count(); ++i)
    if (layers_[std::size_t(i)].get() == layer) return i;
  return -1;
}

int TLayerCollection::IndexOfTag(int tag, int from) const noexcept {
  for (int i = std::max(from, 0); i < Count(); ++i)
    if (layers_[std::size_t(i)]->Tag == tag) return i;
  return -1;
}

TBitmapLayer* TLayerCollection::FindByTag(int tag, int from) const noexcept {
  return Layer(IndexOfTag(tag, from));
}

TBitmapLayer* TLayerCollection::LayerAt(TFloatPoint p) const noexcept {
  for (int i = Count() - 1; i >= 0; --i) {
    TBitmapLayer* l = layers_[std::size_t(i)].get();
    const TFloatRect& r = l->Location;
    if (l->Visible && p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom) return l;
  }
  return nullptr;
}

TLayerTransform TLayerCollection::TransformFor(const TFloatRect& out) const noexcept {
  TLayerTransform t;
  t.OffsetX = out.Left;
  t.OffsetY = out.Top;
  t.ScaleX = canvasWidth_ > 0 ? out.Width() / canvasWidth_ : 0;
  t.ScaleY = canvasHeight_ > 0 ? out.Height() / canvasHeight_ : 0;
  return t;
}

void TLayerCollection::Paint(TBitmap32& dst) const {
  Paint(dst, TFloatRect{0, 0, double(dst.Width()), double(dst.Height())});
}

void TLayerCollection::Paint(TBitmap32& dst, const TFloatRect& out) const {
  Paint(dst, TransformFor(out), dst.BoundsRect());
}

void TLayerCollection::Paint(TBitmap32& dst, const TLayerTransform& transform, const TRect& clip, int first,
                             int last) const {
  if (canvasWidth_ <= 0 || canvasHeight_ <= 0 || dst.Empty()) return;
  // Layers are cropped to the canvas: the output pixels whose centres lie on it.
  const TFloatRect canvasOut = transform.CanvasToBitmap(CanvasRect());
  if (!(canvasOut.Right > canvasOut.Left) || !(canvasOut.Bottom > canvasOut.Top)) return;
  auto covered = [](double lo, double hi) {
    const double a = std::ceil(std::clamp(lo - 0.5, -2147483648.0, 2147483647.0));
    const double b = std::ceil(std::clamp(hi - 0.5, -2147483648.0, 2147483647.0));
    return std::pair<int, int>(int(a), int(b));
  };
  const auto [cx0, cx1] = covered(canvasOut.Left, canvasOut.Right);
  const auto [cy0, cy1] = covered(canvasOut.Top, canvasOut.Bottom);
  const TRect crop = IntersectRect(clip, TRect{cx0, cy0, cx1, cy1});
  if (crop.IsEmpty()) return;

  if (!canvasBitmap_.Empty() && first <= 0)
    StretchDraw(dst, canvasOut, crop, canvasBitmap_, canvasBitmap_.BoundsRect(), TResamplerKind::Draft,
                TDrawMode::Opaque);
  for (int i = std::max(first, 0), n = std::min(last, Count()); i < n; ++i) {
    const TBitmapLayer* layer = layers_[std::size_t(i)].get();
    const TBitmap32& picture = layer->Picture();
    if (!layer->Visible || picture.Empty()) continue;
    StretchDraw(dst, transform.CanvasToBitmap(layer->Location), crop, picture, picture.BoundsRect(),
                layer->Resampler, layer->DrawMode);
  }
}

}  // namespace lumetra
