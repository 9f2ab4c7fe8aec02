#include <gtest/gtest.h>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Colors.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {
namespace {

TEST(Rounding, HalvesGoToEven) {
  const struct { double in; int out; } cases[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}};
  for (const auto& c : cases) EXPECT_EQ(Round(c.in), c.out) << c.in;
}

TEST(Rounding, OutOfRangeThrows) {
  EXPECT_THROW(Round(3e9), ERangeError);
  EXPECT_THROW(Round(-3e9), ERangeError);
  EXPECT_THROW(Round(std::nan("")), ERangeError);
  EXPECT_EQ(Round(2147483647.0), 2147483647);
}

TEST(Colors, WindowsColourToArgb) {
  EXPECT_EQ(Color32FromWin(0x0000FF), 0xFFFF0000u);  // clRed
  EXPECT_EQ(Color32FromWin(0xFF0000), 0xFF0000FFu);  // clBlue
  EXPECT_EQ(Color32FromWin(0x123456), 0xFF563412u);
  EXPECT_EQ(Color32FromWin(clBtnFace), 0xFFD4D0C8u);
  EXPECT_EQ(Color32FromWin(clWindow), 0xFFFFFFFFu);
  EXPECT_EQ(WinColorFrom32(0xFF563412u), 0x123456);
}

TEST(Bitmap32, SetSizeZeroesAndClipsDraws) {
  TBitmap32 a(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(a.Pixel(x, y), 0u);
  TBitmap32 b(2, 2);
  b.Clear(0xFF112233u);
  a.Draw(3, -1, b);  // only (3,0) is covered
  EXPECT_EQ(a.Pixel(3, 0), 0xFF112233u);
  EXPECT_EQ(a.Pixel(2, 0), 0u);
  EXPECT_EQ(a.Pixel(3, 1), 0u);
  a.Draw(100, 100, b);  // nothing
  a.Draw(-100, -100, b);
  TBitmap32 c = a.Copy({2, -5, 10, 1});
  EXPECT_EQ(c.Width(), 2);
  EXPECT_EQ(c.Height(), 1);
  EXPECT_EQ(c.Pixel(1, 0), 0xFF112233u);
}

TEST(Bitmap32, BlendOverIsExactAtTheEnds) {
  EXPECT_EQ(BlendOver(0x00FFFFFFu, 0xFF102030u), 0xFF102030u);
  EXPECT_EQ(BlendOver(0xFFFFFFFFu, 0xFF102030u), 0xFFFFFFFFu);
  const TColor32 half = BlendOver(0x80FFFFFFu, 0xFF000000u);
  EXPECT_EQ(AlphaComponent(half), 255);
  EXPECT_NEAR(RedComponent(half), 128, 1);
  // Over a transparent destination the source colour is kept.
  EXPECT_EQ(BlendOver(0x40102030u, 0x00000000u), 0x40102030u);
}

TEST(Bitmap32, IntensityToAlpha) {
  TBitmap32 b(3, 1);
  b.SetPixel(0, 0, 0xFFFFFFFFu);
  b.SetPixel(1, 0, 0xFF000000u);
  b.SetPixel(2, 0, 0x00FF0000u);
  b.IntensityToAlpha();
  EXPECT_EQ(AlphaComponent(b.Pixel(0, 0)), 255);
  EXPECT_EQ(AlphaComponent(b.Pixel(1, 0)), 0);
  EXPECT_EQ(AlphaComponent(b.Pixel(2, 0)), (255 * 61) >> 8);
  EXPECT_EQ(b.Pixel(2, 0) & 0xFFFFFFu, 0xFF0000u);
}

}  // namespace
}  // namespace lumetra
