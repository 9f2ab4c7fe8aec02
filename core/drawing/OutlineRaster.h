// Anti-aliased fills and strokes of vector outlines into a 32-bit bitmap, with FreeType's
// coverage rasteriser and stroker: greyscale coverage, non-zero winding, straight alpha.
#pragma once

#include <QPainterPath>
#include <array>
#include <cstdint>

#include "platform/pixels/Bitmap32.h"

namespace lumetra {

// What a covered pixel is painted with.
struct TOutlinePaint {
  enum class Kind { Solid, Gradient, Texture };
  Kind kind = Kind::Solid;
  TColor32 color = 0xFF000000u;
  // Gradient: colour of pixel (x, y) is ramp[t], t = clamp((x + 0.5) * dx + (y + 0.5) * dy + t0)
  // scaled to 0..255.
  std::array<TColor32, 256> ramp{};
  double dx = 0, dy = 0, t0 = 0;
  // Texture: tiled from the bitmap's (-tx, -ty) (tx, ty >= 0: a bitmap that holds a part of a
  // larger picture, tx and ty in from its corner, tiles as that picture would); not owned.
  const TBitmap32* texture = nullptr;
  std::int64_t tx = 0, ty = 0;

  static TOutlinePaint Solid(TColor32 c) {
    TOutlinePaint p;
    p.color = c;
    return p;
  }
};

// A linear gradient through colours spread evenly from point (x0, y0) to (x1, y1).
TOutlinePaint LinearGradientPaint(double x0, double y0, double x1, double y1, const TColor32* colors,
                                  int count);

// Fills path (pixel coordinates, y downwards) into dst, composed "over" what is there.
void FillOutline(TBitmap32& dst, const QPainterPath& path, const TOutlinePaint& paint);
// Strokes path with a pen of width pixels, round joins and caps. Nothing for width <= 0.
void StrokeOutline(TBitmap32& dst, const QPainterPath& path, double width, const TOutlinePaint& paint);

}  // namespace lumetra
