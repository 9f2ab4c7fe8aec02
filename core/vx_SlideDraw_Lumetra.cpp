/*
 * Places a picture inside a box, either fitted (wholly visible) or covering it, and draws centred
 * text lines onto a black bitmap. Both placements round the box's sides, take the picture's
 * width-to-height ratio, then span the box's width or height and centre the picture on the other
 * axis.
 */
#include "core/vx_SlideDraw_Lumetra.h"

#include <QImage>
#include <QPainter>
#include <cmath>

#include "core/GlyphOutlines.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

namespace {

// Box sides w and h after rounding, and the picture's width-to-height ratio r.
struct Box {
  double w, h, r;
};

// The box's rounded extents and the picture's aspect; false when either is degenerate.
bool Measure(const TFloatRect& rect, int pictureHeight, int pictureWidth, Box& b) {
  if (pictureWidth < 1 || pictureHeight < 1) return false;
  b.w = Round(rect.Right - rect.Left);
  b.h = Round(rect.Bottom - rect.Top);
  if (b.w < 1 || b.h < 1) return false;
  b.r = double(pictureWidth) / double(pictureHeight);
  return true;
}

TFloatRect SpanWidth(const TFloatRect& rect, const Box& b) {
  TFloatRect out;
  out.Left = rect.Left;
  out.Right = rect.Left + b.w;
  out.Top = rect.Top + (b.h - b.w / b.r) / 2;
  out.Bottom = out.Top + Round(b.w / b.r);
  return out;
}

TFloatRect SpanHeight(const TFloatRect& rect, const Box& b) {
  TFloatRect out;
  out.Top = rect.Top;
  out.Bottom = rect.Top + b.h;
  out.Left = rect.Left + (b.w - b.h * b.r) / 2;
  out.Right = out.Left + Round(b.h * b.r);
  return out;
}

}  // namespace

TFloatRect CalcFitRect(const TFloatRect& rect, int pictureHeight, int pictureWidth) {
  Box b;
  if (!Measure(rect, pictureHeight, pictureWidth, b)) return rect;
  // Box 400 by 300, picture 200 wide and 100 high: r is 2, above 400/300, so the picture spans the
  // width, is 200 high and starts at top 50.
  return b.r > b.w / b.h ? SpanWidth(rect, b) : SpanHeight(rect, b);
}

TFloatRect CalcCoverRect(const TFloatRect& rect, int pictureHeight, int pictureWidth) {
  Box b;
  if (!Measure(rect, pictureHeight, pictureWidth, b)) return rect;
  // Equal aspects give the box itself; in the example above the picture spans the height, 600 wide
  // from left -100.
  return b.r >= b.w / b.h ? SpanHeight(rect, b) : SpanWidth(rect, b);
}

void DrawMessageBitmap(TBitmap32& bitmap, int width, int height, const std::vector<std::string>& lines) {
  bitmap.SetSize(width, height);
  bitmap.Clear(0xFF000000u);
  if (bitmap.Empty()) return;
  constexpr double kEm = 19;  // 14 points at 96 dots per inch, as the dialogs' fonts are sized
  // The QImage paints straight into the bitmap's pixels, 4 bytes each, rows packed.
  QImage img(reinterpret_cast<uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
             qsizetype(bitmap.Width()) * 4, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  double top = 0;
  for (const std::string& line : lines) {
    // An empty line is drawn as a space, so it still moves down by a line's height.
    const TTextOutline t = BuildTextOutline(line.empty() ? " " : line, "Arial", kEm, 0);
    const double lineHeight = Round(t.Logical.height());
    top += lineHeight;
    const double x = (width - Round(t.Logical.width())) / 2;  // integer division, as placed on a grid
    p.fillPath(t.Path.translated(std::floor(x), top - t.Logical.top()), QColor(0x80, 0x80, 0x80));
  }
}

}  // namespace lumetra
