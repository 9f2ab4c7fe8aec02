// Where the picture control puts its picture for each mode, which area a transition animates, and
// how the background options paint on a widget.
#include <gtest/gtest.h>

#include "WidgetKit.h"
#include "transitions/qt/teImage.h"

namespace lumetra {
namespace {

using namespace widgetkit;

TEST(ImageGeometryTest, PictureRectangleForEachMode) {
  struct TCase {
    TFCPictureMode mode;
    int pw, ph, margin, cw, ch;
    TRect expected;
  } cases[] = {
      {fcpmCenter, 40, 20, 0, 100, 60, {30, 20, 70, 40}},
      {fcpmCenter, 41, 21, 3, 100, 60, {29, 19, 70, 40}},
      {fcpmCenter, 200, 100, 0, 100, 60, {-50, -20, 150, 80}},  // larger: negative offsets
      {fcpmCenterStretch, 40, 20, 0, 100, 60, {0, 5, 100, 55}},
      {fcpmCenterStretch, 30, 40, 10, 100, 60, {35, 10, 65, 50}},  // taller: fit height
      {fcpmCenterStretch, 3, 2, 0, 100, 100, {0, 17, 100, 83}},    // 100 * 2 div 3 = 66
      {fcpmCenterStretch, 2, 3, 0, 100, 100, {17, 0, 83, 100}},
      {fcpmStretch, 5, 5, 4, 100, 60, {4, 4, 96, 56}},
      {fcpmTile, 5, 5, 0, 100, 60, {0, 0, 100, 60}},
      {fcpmZoom, 5, 5, 2, 100, 60, {2, 2, 98, 58}},
      {fcpmTopLeft, 40, 20, 5, 100, 60, {5, 5, 45, 25}},
      {fcpmTopLeft, 400, 200, 5, 100, 60, {5, 5, 95, 55}},
      {fcpmCenter, 0, 20, 0, 100, 60, {}},
      {fcpmStretch, 10, 0, 0, 100, 60, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(PictureModeToText(c.mode) + " " + std::to_string(c.pw) + "x" + std::to_string(c.ph));
    EXPECT_EQ(ImagePictureRect(c.pw, c.ph, c.mode, c.margin, c.cw, c.ch), c.expected);
  }
}

TEST(ImageGeometryTest, TransitionAreaIsTheUnionOfBothPictures) {
  const TRect client{0, 0, 100, 60};
  struct TCase {
    bool full;
    TRect oldRect, newRect, expected;
  } cases[] = {
      {true, {10, 10, 20, 20}, {30, 30, 40, 40}, client},
      {false, {10, 10, 20, 20}, {30, 30, 40, 40}, {10, 10, 40, 40}},
      {false, {}, {30, 30, 40, 40}, {30, 30, 40, 40}},
      {false, {10, 10, 20, 20}, {}, {10, 10, 20, 20}},
      {false, {}, {}, {}},
      {false, {-50, -20, 150, 80}, {90, 50, 130, 70}, client},  // clipped to the client area
      {false, {200, 200, 210, 210}, {-30, -30, -1, -1}, {}},    // neither meets the client area
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ImageTransitionArea(c.full, c.oldRect, c.newRect, client), c.expected);
}

TEST(ImageGeometryTest, PaintedLookFollowsModeMarginAndTransparency) {
  TTEImage image;
  image.resize(30, 20);
  image.SetColor(0x0000FF);  // red as a system colour
  TBitmap32 pic(4, 2);
  pic.Clear(Color32(0, 255, 0));
  pic.SetPixel(0, 0, Color32(0, 0, 255));
  image.SetPicture(&pic);
  image.SetPictureMode(fcpmCenter);
  TBitmap32 b(30, 20);
  image.PaintToBitmap(b, image.ClientRect(), true);
  EXPECT_EQ(b.Pixel(0, 0), Color32(255, 0, 0));
  EXPECT_EQ(b.Pixel(13, 9), Color32(0, 0, 255));
  EXPECT_EQ(b.Pixel(14, 9), Color32(0, 255, 0));
  EXPECT_EQ(b.Pixel(16, 10), Color32(0, 255, 0));
  EXPECT_EQ(b.Pixel(17, 10), Color32(255, 0, 0));
  // Without the picture: the background alone.
  TBitmap32 bg(30, 20);
  image.PaintToBitmap(bg, image.ClientRect(), false);
  EXPECT_EQ(bg.Pixel(14, 9), Color32(255, 0, 0));
  // Transparent colour: blue pixels are left out.
  image.SetPictureTranspColor(0xFF0000);  // blue as a system colour
  image.PaintToBitmap(b, image.ClientRect(), true);
  EXPECT_EQ(b.Pixel(13, 9), Color32(255, 0, 0));
  // A sub-rectangle lands at the bitmap's origin.
  TBitmap32 part(5, 5);
  image.PaintToBitmap(part, TRect{12, 8, 17, 13}, true);
  EXPECT_EQ(part.Pixel(2, 1), Color32(0, 255, 0));
  EXPECT_EQ(part.Pixel(0, 0), Color32(255, 0, 0));
  // Stretch with a margin keeps the margin in the background colour.
  image.SetPictureTranspColor(clNone);
  image.SetPictureMode(fcpmStretch);
  image.SetPictureMargin(3);
  image.PaintToBitmap(b, image.ClientRect(), true);
  EXPECT_EQ(b.Pixel(2, 10), Color32(255, 0, 0));
  EXPECT_EQ(b.Pixel(26, 10), Color32(0, 255, 0));
  EXPECT_EQ(b.Pixel(27, 10), Color32(255, 0, 0));
}

TEST(ImageGeometryTest, BackgroundOptionsOnWidgets) {
  TTEImage outer;
  outer.resize(60, 40);
  outer.SetColor(0x00FF00);  // green
  outer.BackgroundOptions().SetGlassColor(0x000000);
  TTEImage inner(&outer);
  inner.setGeometry(10, 10, 20, 10);
  inner.SetColor(0xFF0000);  // blue
  // Parent options are found up the tree; glass taken from them.
  EXPECT_EQ(inner.BackgroundOptions().ParentOptions(), &outer.BackgroundOptions());
  inner.BackgroundOptions().SetParentGlass(true);
  outer.BackgroundOptions().SetGlassTranslucency(0);
  TBitmap32 b(20, 10);
  inner.PaintToBitmap(b, inner.ClientRect(), false);
  EXPECT_EQ(b.Pixel(5, 5), Color32(0, 0, 0));  // solid glass colour
  outer.BackgroundOptions().SetGlassTranslucency(255);
  inner.PaintToBitmap(b, inner.ClientRect(), false);
  EXPECT_EQ(b.Pixel(5, 5), Color32(0, 0, 255));
  // Not opaque: the parent's look shows through.
  outer.show();
  Pump(1);
  inner.BackgroundOptions().SetOpaque(false);
  inner.PaintToBitmap(b, inner.ClientRect(), false);
  EXPECT_EQ(b.Pixel(5, 5), Color32(0, 255, 0));
  EXPECT_EQ(Differences(Grab(inner), Opaque(b)), 0);
}

}  // namespace
}  // namespace lumetra
