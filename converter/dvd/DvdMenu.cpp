/*
 * Draws the plain DVD menu picture and turns its button caption into the DVD button's rectangle
 * and subpictures. DrawPlainMenu paints a gradient and renders the title and caption through
 * DrawCaption, returning where the caption landed. MenuButtonRect scales that rectangle into DVD
 * picture pixels, and GrowButtonRect widens it. ButtonSubpicture and WriteButtonImages then draw
 * the frame for each button state. DvdIsWide and DvdPictureSize pick the 4:3 or 16:9 frame the
 * menu is drawn in.
 */
#include "converter/dvd/DvdMenu.h"

#include <algorithm>

#include "core/drawing/GR32_TextLayers.h"
#include "core/model/vx_SlideShow.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

namespace {

// Keeps the rectangle inside width x height and at least one pixel wide and high: a Left of -5
// becomes 0, and a Right not past Left becomes Left + 1.
TRect Clamp(TRect r, int width, int height) {
  r.Left = std::clamp(r.Left, 0, width - 1);
  r.Right = std::clamp(r.Right, r.Left + 1, width);
  r.Top = std::clamp(r.Top, 0, height - 1);
  r.Bottom = std::clamp(r.Bottom, r.Top + 1, height);
  return r;
}

// Draws a caption centred on (cx, top) and returns where it went.
TFloatRect DrawCaption(TBitmap32& menu, const std::string& text, int fontSize, TColor32 color, double cx,
                       int top) {
  TstrLayer layer;
  layer.Text = text;
  layer.FontName = "DejaVu Sans";
  layer.FontSize = fontSize;
  layer.FontStyle = 1;
  layer.TextColor = color;
  layer.Outline = true;
  layer.OutlineWidth = 4.0f;
  layer.OutlineColor = 0xFF101830u;
  layer.Shadow = true;
  layer.ShadowDistance = 5.0f;
  // A caption wider than a bitmap may be is drawn where it shows on the menu.
  const auto left = [&](int width) { return Round(cx - width / 2.0); };
  // The callback gives RenderCaptionAt, for each rendered width, the top-left point that centres
  // that width on cx. The layer's Location and Bitmap then place the caption on the menu.
  RenderCaptionAt(layer, menu.Width(), menu.Height(), [&](int width, int) {
    return TFloatPoint{double(left(width)), double(top)};
  });
  menu.DrawBlend(Round(layer.Location.Left), Round(layer.Location.Top), layer.Bitmap);
  // The returned rectangle is centred from TextWidth, so it is the text's own extent around cx.
  const double x = left(layer.TextWidth);
  return {x, double(top), x + layer.TextWidth, double(top) + layer.TextHeight};
}

}  // namespace

bool DvdIsWide(int screenProportion) {
  const double factor = ScreenAspectFactor(screenProportion);
  const double shape = factor > 0 ? 1 / factor : 4.0 / 3.0;
  // The threshold is the midpoint of 4:3 and 16:9, about 1.556, so 16:10 (1.6) is wide and 3:2
  // (1.5) is not. A factor of 0 or below counts as 4:3.
  return shape >= (4.0 / 3.0 + 16.0 / 9.0) / 2;
}

void DvdPictureSize(bool ntsc, int screenProportion, int& width, int& height) {
  height = DvdHeight(ntsc);
  const double shape = DvdIsWide(screenProportion) ? 16.0 / 9.0 : 4.0 / 3.0;
  // The width is rounded to an even number. For NTSC wide, 480 × 16/9 = 853.3, half is 426.7,
  // which rounds to 427, giving 854.
  width = 2 * Round(height * shape / 2);
}

TBitmap32 DrawPlainMenu(int width, int height, const std::string& title, const std::string& buttonCaption,
                        TFloatRect& captionRect) {
  TBitmap32 menu(width, height);
  for (int y = 0; y < height; ++y) {
    // Deep blue at the top to near black at the bottom.
    const double t = height > 1 ? double(y) / (height - 1) : 0;
    const auto c = [&](int a, int b) { return std::uint8_t(Round(a + (b - a) * t)); };
    const TColor32 row = Color32(c(24, 4), c(40, 6), c(96, 20));
    TColor32* line = menu.ScanLine(y);
    std::fill(line, line + width, row);
  }
  if (!title.empty())
    DrawCaption(menu, title, std::max(8, height / 11), 0xFFFFFFFFu, width / 2.0, height / 5);
  // An empty caption is drawn as a single blank, so a caption rectangle still comes back.
  captionRect = DrawCaption(menu, buttonCaption.empty() ? std::string(" ") : buttonCaption,
                            std::max(8, height / 16), 0xFFFFD860u, width / 2.0, height * 3 / 5);
  return menu;
}

TRect MenuButtonRect(const TFloatRect& caption, double canvasWidth, double canvasHeight, int frameWidth,
                     bool ntsc) {
  const int h = DvdHeight(ntsc);
  TRect r{50, 50, 200, 100};
  if (caption.Right > caption.Left && caption.Bottom > caption.Top && canvasWidth > 0 && canvasHeight > 0 &&
      frameWidth > 0) {
    // This scales from canvas to frame. A 2048 x 1152 canvas in a frame 1024 wide (PAL) gives sx =
    // sy = 2, so a caption at 600, 700, 900, 760 becomes 300, 350, 450, 380.
    const double sx = canvasWidth / frameWidth, sy = canvasHeight / h;
    r = {Round(caption.Left / sx), Round(caption.Top / sy), Round(caption.Right / sx),
         Round(caption.Bottom / sy)};
  }
  return Clamp(r, kDvdWidth, h);
}

TRect GrowButtonRect(const TRect& button, int margin, bool ntsc) {
  return Clamp({button.Left - margin, button.Top - margin, button.Right + margin, button.Bottom + margin},
               kDvdWidth, DvdHeight(ntsc));
}

TBitmap32 ButtonSubpicture(const TRect& grown, bool ntsc, TColor32 pen) {
  TBitmap32 picture(kDvdWidth, DvdHeight(ntsc));  // zero: transparent
  // Pen 0 gives the normal state: the whole picture stays transparent.
  if (pen == 0) return picture;
  // A rounded frame 2 pixels wide, 8 inside the area, its corners cut by 2 pixels.
  const int l = grown.Left + 8, t = grown.Top + 8, r = grown.Right - 8, b = grown.Bottom - 8;
  // An area too small for the frame, under 6 pixels inside it in either direction, is filled whole
  // instead.
  if (r - l < 6 || b - t < 6) {
    picture.FillRect({grown.Left, grown.Top, grown.Right, grown.Bottom}, pen);
    return picture;
  }
  picture.FillRect({l + 2, t, r - 2, t + 2}, pen);
  picture.FillRect({l + 2, b - 2, r - 2, b}, pen);
  picture.FillRect({l, t + 2, l + 2, b - 2}, pen);
  picture.FillRect({r - 2, t + 2, r, b - 2}, pen);
  // The four bars stop 2 pixels short of each corner. One pixel set diagonally inside each corner
  // joins them, which rounds the corner.
  for (const auto& [x, y] : {std::pair{l + 1, t + 1}, {r - 2, t + 1}, {l + 1, b - 2}, {r - 2, b - 2}})
    picture.SetPixelS(x, y, pen);
  return picture;
}

void WriteButtonImages(const TButtonImages& files, const TRect& grown, bool ntsc) {
  // Each file is created with mode 0600: normal, then blue highlight, then green select.
  WriteNewFile(files.Image, EncodePng(ButtonSubpicture(grown, ntsc, 0)), 0600);
  WriteNewFile(files.Highlight, EncodePng(ButtonSubpicture(grown, ntsc, Color32(0, 0, 255))), 0600);
  WriteNewFile(files.Select, EncodePng(ButtonSubpicture(grown, ntsc, Color32(0, 255, 0))), 0600);
}

}  // namespace lumetra
