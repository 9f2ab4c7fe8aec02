// Mask rasteriser: hard-edged shapes in one exact grey value on an 8-bit mask (TGreyBitmap).
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/GreyBitmap.h"

namespace lumetra {

// GDI's polygon fill modes: ALTERNATE (its default) and WINDING.
enum class TFillRule { EvenOdd, NonZero };

// Draws on a grey mask the way the transitions drew on their mask canvases: one grey `Value`
// serves as pen and brush, and every covered pixel is set to exactly that value (no
// anti-aliasing, no blending). Drawing is clipped to ClipRect() (the whole mask by default).
// Coordinates are pixel coordinates, x to the right, y down; values beyond +-2^28 are
// clamped (no mask is that large).
//
// Coverage rules (pixel (x, y) is the unit square [x, x + 1) x [y, y + 1), centre
// (x + 0.5, y + 0.5)):
// - FillRect(r): x in [Left, Right), y in [Top, Bottom); right and bottom edges excluded, as
//   GDI's FillRect and Rectangle.
// - Line(a, b, includeEnd): along the major axis (x when |dx| >= |dy|) one pixel per integer
//   step from a to b; the other coordinate is the exact line's value there rounded half up,
//   floor(v + 1/2), so Line(a, b) and Line(b, a) cover the same pixels. With includeEnd false
//   b itself is left out (GDI's LineTo); a line from a point to itself then draws nothing.
// - Polyline(p): the lines p[0]-p[1], p[1]-p[2], ... each without its end point; the last
//   point is drawn only with includeLast. A closed outline (last point = first) therefore
//   draws every pixel of its outline, its corners included.
// - FillPolygon(p, rule): pixel centres inside the polygon through the points (closed
//   implicitly), by the fill rule. A centre exactly on an edge counts as inside on the
//   polygon's left side and outside on its right side, so the polygon (0,0) (10,0) (10,10)
//   (0,10) fills the same pixels as FillRect(0, 0, 10, 10), and polygons sharing an edge
//   neither overlap nor leave a gap there.
// - Polygon(p, rule): FillPolygon plus the closed outline (every edge with both ends): what
//   GDI's Polygon draws with a one-pixel pen in the brush's colour.
// - FillEllipse(r): pixel centres inside or on the ellipse inscribed in the rectangle
//   [Left, Right] x [Top, Bottom]; every pixel drawn lies in [Left, Right) x [Top, Bottom),
//   as with GDI's Ellipse. Ellipses of one centre nest: the one of a rectangle grown on every
//   side covers every pixel of the smaller one.
// - FillDisc(cx, cy, r): FillEllipse(cx - r, cy - r, cx + r, cy + r): the disc of radius r
//   about the pixel corner (cx, cy); disc(r) lies inside disc(r + 1), so a growing circle
//   never un-draws a pixel. r <= 0 draws nothing.
// - FillEllipseRing(outer, inner): the pixels FillEllipse(outer) covers and FillEllipse(inner)
//   does not: painting a large ellipse and then a smaller one over it needs only this ring for
//   the large one. An empty inner rectangle leaves the whole ellipse.
class TMaskCanvas {
 public:
  explicit TMaskCanvas(TGreyBitmap& mask) noexcept : mask_(&mask), clip_{0, 0, mask.Width(), mask.Height()} {}

  // The grey of pen and brush.
  std::uint8_t Value = 0;

  TGreyBitmap& Mask() noexcept { return *mask_; }
  // Limits drawing to r (within the mask).
  void SetClipRect(const TRect& r) noexcept;
  void ResetClip() noexcept { clip_ = {0, 0, mask_->Width(), mask_->Height()}; }
  const TRect& ClipRect() const noexcept { return clip_; }

  void FillRect(const TRect& r) noexcept;
  void Pixel(int x, int y) noexcept;
  void Line(TPoint a, TPoint b, bool includeEnd) noexcept;
  void Polyline(std::span<const TPoint> points, bool includeLast = false) noexcept;
  void FillPolygon(std::span<const TPoint> points, TFillRule rule = TFillRule::EvenOdd);
  void Polygon(std::span<const TPoint> points, TFillRule rule = TFillRule::EvenOdd);
  void FillEllipse(const TRect& bounds) noexcept;
  void FillDisc(int cx, int cy, int r) noexcept;
  void FillEllipseRing(const TRect& outer, const TRect& inner) noexcept;
  // The columns [x0, x1) of row y that FillEllipse(bounds) covers (before clipping); false when
  // the row has none. For callers that paint many ellipses row by row.
  static bool EllipseRowSpan(const TRect& bounds, int y, std::int64_t& x0, std::int64_t& x1) noexcept;
  // The same for FillDisc(cx, cy, r) with 0 < r <= 2^14 and a centre within +-2^20, inline for
  // callers that paint hundreds of discs a frame.
  static bool DiscRowSpan(int cx, int cy, int r, int y, std::int64_t& x0, std::int64_t& x1) noexcept {
    // Doubled coordinates about the centre: the pixel's X = 2x + 1 - 2cx, Y = 2y + 1 - 2cy is
    // inside when X^2 + Y^2 <= (2r)^2.
    const std::int64_t a = 2 * std::int64_t(r), Y = 2 * std::int64_t(y) + 1 - 2 * std::int64_t(cy);
    const std::int64_t rest = a * a - Y * Y;
    if (rest < 0) return false;
    std::int64_t m = std::int64_t(std::sqrt(double(rest)));
    while (m > 0 && m * m > rest) --m;
    while ((m + 1) * (m + 1) <= rest) ++m;
    x0 = std::int64_t(cx) - ((m + 1) >> 1);
    x1 = std::int64_t(cx) + ((m - 1) >> 1) + 1;
    return x0 < x1;
  }
  // Fills [x0, x1) of row y, clipped.
  void FillSpan(int y, std::int64_t x0, std::int64_t x1) noexcept;

 private:
  void Span(int y, int x0, int x1) noexcept;  // [x0, x1) of row y, clipped

  TGreyBitmap* mask_;
  TRect clip_;
};

}  // namespace lumetra
