// Pixel routines of the mask-driven transitions: copying where a mask says so, fading and blending with
// grey masks, combining and inverting masks, and splitting an update region into runs of rows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/GreyBitmap.h"

namespace lumetra {

// Masks are grey bitmaps (one byte per pixel). A hard-edge mask holds 255 (leave the pixel) or 0
// (take the target's pixel); a smoothing mask holds degrees of progress: 255 untouched (source),
// 0 finished (target). Widths of run bitmaps are multiples of the grain, so whole-row runs are
// contiguous; every routine still clips to the bitmaps it is given.

// The update region: Outer minus Inner, aligned horizontally to Grain pixels (Outer's edges
// outwards, Inner's inwards), clipped to Width x Height. Fn(y, x, count) is called for each run:
// whole rows as one run of count = Width * rows starting at (x 0, y top) when Contiguous (the
// bitmaps' rows follow each other) and the region covers whole rows; else per row.
template <class Fn>
void ForEachRegionRun(TRect Outer, TRect Inner, int Width, int Height, int Grain, bool Contiguous, Fn&& fn);

// The union of Rects (each aligned to Grain like an outer rectangle), clipped to Width x Height:
// Fn(y, x, count) for each run, every pixel once even where the rectangles overlap.
template <class Fn>
void ForEachRectsRun(const std::vector<TRect>& Rects, int Width, int Height, int Grain, Fn&& fn);

// Each region routine also exists for a list of rectangles (a transition's dirty rectangles):
// their union is processed, each pixel once, since fading or combining twice would not be the same.

// Where Mask is 0, Src's pixel is copied into Dst.
void MaskCopyRegion(TBitmap32& Dst, const TBitmap32& Src, const TGreyBitmap& Mask, const TRect& Inner,
                    const TRect& Outer);
void MaskCopyRegion(TBitmap32& Dst, const TBitmap32& Src, const TGreyBitmap& Mask,
                    const std::vector<TRect>& Rects);
// Over the region (32-pixel grain): History := Mask and History; Mask := Mask or not old History.
// Afterwards Mask is 0 only where a pixel turned 0 since the last call.
void CombineMasks(TGreyBitmap& Mask, TGreyBitmap& History, const TRect& Inner, const TRect& Outer);
void CombineMasks(TGreyBitmap& Mask, TGreyBitmap& History, const std::vector<TRect>& Rects);
// Every byte of the mask inverted.
void InvertMask(TGreyBitmap& Mask);
// Over a run of Count pixels: copy Src into Dst where Low <= mask <= High.
void RangeCopy(TColor32* Dst, const TColor32* Src, const std::uint8_t* Mask, int Low, int High,
               std::size_t Count);
// In the region every value other than 255 becomes max(v - D, 0).
void FadeMask(TGreyBitmap& Mask, const TRect& Inner, const TRect& Outer, int D);
void FadeMask(TGreyBitmap& Mask, const std::vector<TRect>& Rects, int D);
// In the region, where the previous mask's value p is not 255, the value becomes max(p - D, 0).
void FadeMaskFrom(TGreyBitmap& Mask, const TGreyBitmap& PrevMask, const TRect& Inner, const TRect& Outer,
                  int D);
void FadeMaskFrom(TGreyBitmap& Mask, const TGreyBitmap& PrevMask, const std::vector<TRect>& Rects, int D);

// Smooth blend of a row: w = 0 for m = 0, else m + 1; Dst = Tgt + floor((Src - Tgt) * w / 256)
// on each byte (255 gives the source exactly, 0 the target).
using TTESmoothBlendRow = void (*)(TColor32* Dst, const TColor32* Tgt, const TColor32* Src,
                                   const std::uint8_t* Mask, std::size_t Count);
void SmoothBlendRowReference(TColor32* Dst, const TColor32* Tgt, const TColor32* Src,
                             const std::uint8_t* Mask, std::size_t Count);
void SmoothBlendRowFast(TColor32* Dst, const TColor32* Tgt, const TColor32* Src, const std::uint8_t* Mask,
                        std::size_t Count);

// The smooth blend chosen once for a run (the fastest row the build offers).
struct TTESmoothBlend {
  TTESmoothBlendRow Row = nullptr;
  explicit operator bool() const { return Row != nullptr; }
};
TTESmoothBlend BuildSmoothBlend();
void SmoothBlendRegion(const TTESmoothBlend& Routine, TBitmap32& Dst, const TBitmap32& Tgt,
                       const TBitmap32& Src, const TGreyBitmap& Mask, const TRect& Inner, const TRect& Outer);
void SmoothBlendRegion(const TTESmoothBlend& Routine, TBitmap32& Dst, const TBitmap32& Tgt,
                       const TBitmap32& Src, const TGreyBitmap& Mask, const std::vector<TRect>& Rects);

// Ramp blend: with ramp width R (8, 16, 32, 64 or 128; 16 otherwise) and level L, mask value m
// gives x = min(max(m - L, 0), R) (subtracting form) or min(m + L, R) (adding form), weight
// w = x * (256 / R), and Dst = B + floor((A - B) * w / 256) on each byte.
struct TTERampBlend {
  int Ramp = 16;
  bool Add = false;
};
TTERampBlend BuildRampBlend(int Ramp, bool Add);
// The subtracting routine for Level >= 0, else the adding one with -Level.
void RampBlendRegion(const TTERampBlend& SubRoutine, const TTERampBlend& AddRoutine, int Level,
                     TBitmap32& Dst, const TBitmap32& A, const TBitmap32& B, const TGreyBitmap& Mask,
                     const TRect& Inner, const TRect& Outer);
// Weights of every mask value for one ramp blend call.
void RampWeights(const TTERampBlend& Routine, int Level, std::uint16_t Weights[256]);
// Blend of a row with per-pixel weights looked up from the mask: Dst = B + floor((A - B) * w / 256).
void WeightedBlendRow(TColor32* Dst, const TColor32* A, const TColor32* B, const std::uint8_t* Mask,
                      const std::uint16_t Weights[256], std::size_t Count);
void WeightedBlendRowReference(TColor32* Dst, const TColor32* A, const TColor32* B, const std::uint8_t* Mask,
                               const std::uint16_t Weights[256], std::size_t Count);

// ---- implementation of the region walk

inline int AlignDown(int v, int g) {
  return v >= 0 ? v / g * g : -((-v + g - 1) / g) * g;
}
inline int AlignUp(int v, int g) {
  return -AlignDown(-v, g);
}

template <class Fn>
void ForEachRegionRun(TRect Outer, TRect Inner, int Width, int Height, int Grain, bool Contiguous, Fn&& fn) {
  if (Width <= 0 || Height <= 0 || Grain <= 0) return;
  TRect o{AlignDown(Outer.Left, Grain), Outer.Top, AlignUp(Outer.Right, Grain), Outer.Bottom};
  TRect in{AlignUp(Inner.Left, Grain), Inner.Top, AlignDown(Inner.Right, Grain), Inner.Bottom};
  const int wo = o.Width(), wi = in.Width();
  const TRect bounds{0, 0, Width, Height};
  auto rect = [&](const TRect& r0) {
    const TRect r = IntersectRect(r0, bounds);
    if (r.IsEmpty()) return;
    if (Contiguous && r.Left == 0 && r.Right == Width) {
      fn(r.Top, 0, std::size_t(Width) * std::size_t(r.Height()));
      return;
    }
    for (int y = r.Top; y < r.Bottom; ++y) fn(y, r.Left, std::size_t(r.Width()));
  };
  if (wo - wi >= Width) {
    rect({0, o.Top, Width, o.Bottom});
    return;
  }
  const TRect ex = IntersectRect(in, o);
  if (wi <= 0 || ex.IsEmpty()) {
    rect(o);
    return;
  }
  rect({o.Left, o.Top, o.Right, ex.Top});
  rect({o.Left, ex.Bottom, o.Right, o.Bottom});
  rect({o.Left, ex.Top, ex.Left, ex.Bottom});
  rect({ex.Right, ex.Top, o.Right, ex.Bottom});
}

template <class Fn>
void ForEachRectsRun(const std::vector<TRect>& Rects, int Width, int Height, int Grain, Fn&& fn) {
  if (Width <= 0 || Height <= 0 || Grain <= 0) return;
  const TRect bounds{0, 0, Width, Height};
  std::vector<TRect> rs;
  rs.reserve(Rects.size());
  int top = Height, bottom = 0;
  for (const TRect& r0 : Rects) {
    const TRect r =
        IntersectRect(TRect{AlignDown(r0.Left, Grain), r0.Top, AlignUp(r0.Right, Grain), r0.Bottom}, bounds);
    if (r.IsEmpty()) continue;
    rs.push_back(r);
    top = std::min(top, r.Top);
    bottom = std::max(bottom, r.Bottom);
  }
  std::vector<std::pair<int, int>> spans;
  for (int y = top; y < bottom; ++y) {
    spans.clear();
    for (const TRect& r : rs)
      if (y >= r.Top && y < r.Bottom) spans.emplace_back(r.Left, r.Right);
    std::sort(spans.begin(), spans.end());
    int l = 0, rgt = -1;
    for (const auto& sp : spans) {
      if (sp.first > rgt) {
        if (rgt > l) fn(y, l, std::size_t(rgt - l));
        l = sp.first;
        rgt = sp.second;
      } else {
        rgt = std::max(rgt, sp.second);
      }
    }
    if (rgt > l) fn(y, l, std::size_t(rgt - l));
  }
}

}  // namespace lumetra
