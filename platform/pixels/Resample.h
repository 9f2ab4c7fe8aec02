// Resampling of 32-bit bitmaps: stretch-draw into float rectangles, and plain resizes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/GreyBitmap.h"

namespace lumetra {

// How a bitmap is resampled when it is drawn at another size.
//  Draft  (TDraftResampler):  box average (area weights) along an axis that shrinks,
//                             bilinear along an axis that grows. Pictures and backgrounds.
//  Linear (TLinearResampler): bilinear; along an axis that shrinks the triangle is widened to
//                             the scale, so no source pixel is skipped. Captions.
// Both map pixel centres: destination pixel x (centre x + 0.5) samples the source at
// srcLeft + (x + 0.5 - dstLeft) * srcWidth / dstWidth, minus 0.5 for the source pixel index.
// Samples beyond the source take the nearest edge pixel (clamp). The four channels are
// resampled independently on straight alpha, as the caption layer expects (it clears its
// transparent background to the text colour with alpha 0 so that edges do not darken).
enum class TResamplerKind { Draft, Linear };

// Opaque: destination pixels are replaced. Blend: straight-alpha "over" (BlendOver).
enum class TDrawMode { Opaque, Blend };

// Precomputed weights of one axis: for destination index i (relative to the first covered
// one), Taps source indices starting at Start[i], weights Weight[i * Taps + t] in units of
// 1/16384 summing to exactly 16384.
struct TResampleAxis {
  int Taps = 0;
  std::vector<int> Start;
  std::vector<std::int16_t> Weight;
};

// Everything a stretch needs, computed once per call; the rows are then independent, so a
// slice helper may run StretchRows over disjoint row ranges in parallel.
struct TStretchPlan {
  const TBitmap32* Src = nullptr;
  TBitmap32* Dst = nullptr;
  TDrawMode Mode = TDrawMode::Opaque;
  TRect DstArea;        // destination pixels written (already clipped); empty: nothing
  int SrcColBegin = 0;  // source columns read: [SrcColBegin, SrcColEnd)
  int SrcColEnd = 0;
  TResampleAxis X, Y;  // X.Start is absolute source column, Y.Start absolute source row
  // The X weights two taps to an int (tap 2k in the low half), (X.Taps + 1) / 2 per destination
  // column, the last padded with a zero weight: what the vector kernel reads. Empty elsewhere.
  std::vector<std::int32_t> XPairs;

  bool Empty() const { return DstArea.IsEmpty(); }
  int Rows() const { return DstArea.Height(); }
};

// Plans the stretch of srcRect of src (clipped to src) so that it covers dstRect (pixel
// coordinates of dst) clipped to clip and to dst. Destination pixel (x, y) is covered when
// its centre (x + 0.5, y + 0.5) lies in [Left, Right) x [Top, Bottom) of dstRect, so layers
// that meet at a fractional edge neither overlap nor leave a gap. An empty, inverted,
// non-finite or thinner than 1e-6 pixel dstRect, an empty source, or src being dst (no
// self-draws) gives an empty plan.
TStretchPlan PlanStretch(TBitmap32& dst, const TFloatRect& dstRect, const TRect& clip, const TBitmap32& src,
                         const TRect& srcRect, TResamplerKind kind, TDrawMode mode);

// Runs rows [rowBegin, rowEnd) of the plan (0-based within plan.DstArea). Rows outside
// [0, plan.Rows()) are ignored.
void StretchRows(const TStretchPlan& plan, int rowBegin, int rowEnd);

// Stretch-draws the whole of src into dstRect of dst, clipped to dst.
void StretchDraw(TBitmap32& dst, const TFloatRect& dstRect, const TBitmap32& src, TResamplerKind kind,
                 TDrawMode mode);
// The same with a source sub-rectangle and a clip rectangle (in dst pixels).
void StretchDraw(TBitmap32& dst, const TFloatRect& dstRect, const TRect& clip, const TBitmap32& src,
                 const TRect& srcRect, TResamplerKind kind, TDrawMode mode);

// src resampled to width x height (draft by default, as pictures are loaded for a slide).
// A size below 1 gives an empty bitmap.
TBitmap32 Resize(const TBitmap32& src, int width, int height, TResamplerKind kind = TResamplerKind::Draft);

// Grey masks: src stretched so that it covers area (destination pixels; its edges may lie
// outside), written into the pixels [0, width) x [0, height) of dst (clipped to dst); with invert
// every written value v becomes 255 - v. Pixel centres are mapped, bilinear along an axis that
// grows, area weights along one that shrinks, and samples beyond src take its edge pixels. The
// weights are those of the transitions' masks since they were first drawn: stored masks and
// pinned frames depend on every value.
void StretchGrey(TGreyBitmap& dst, int width, int height, const TGreyBitmap& src, const TFloatRect& area,
                 bool invert = false);

}  // namespace lumetra
