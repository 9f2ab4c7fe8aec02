#include <gtest/gtest.h>

#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {
namespace {

struct RectCase {
  TFloatRect box;
  int picW, picH;
  TFloatRect fit, cover;
};

void ExpectRect(const TFloatRect& got, const TFloatRect& want) {
  EXPECT_NEAR(got.Left, want.Left, 1e-6);
  EXPECT_NEAR(got.Top, want.Top, 1e-6);
  EXPECT_NEAR(got.Right, want.Right, 1e-6);
  EXPECT_NEAR(got.Bottom, want.Bottom, 1e-6);
}

TEST(SlideDraw, FitAndCoverRectangles) {
  const RectCase cases[] = {
      // Exactly the box's aspect: fit spans the height (strict test fails), cover too.
      {{0, 0, 1600, 1200}, 4000, 3000, {0, 0, 1600, 1200}, {0, 0, 1600, 1200}},
      // Narrower than the box: fit letterboxes left and right, cover crops top and bottom.
      {{100, 50, 1700, 950},
       3000,
       2000,
       {225, 50, 1575, 950},
       {100, 50 - 250.0 / 3, 1700, 50 - 250.0 / 3 + 1067}},
      // Wider: fit spans the width, cover the height.
      {{0, 0, 1600, 1200}, 1920, 1080, {0, 150, 1600, 1050}, {-800.0 / 3, 0, -800.0 / 3 + 2133, 1200}},
      // Offsets keep their fractions, extents are rounded: 1200 * 1.001 = 1201.2, 1600 / 1.001 = 1598.4.
      {{0, 0, 1600, 1200},
       1001,
       1000,
       {199.4, 0, 1400.4, 1200},
       {0, (1200 - 1600 / 1.001) / 2, 1600, (1200 - 1600 / 1.001) / 2 + 1598}},
      // No picture size: the box unchanged.
      {{1, 2, 3, 4}, 0, 100, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picW << "x" << c.picH);
    ExpectRect(CalcFitRect(c.box, c.picH, c.picW), c.fit);
    ExpectRect(CalcCoverRect(c.box, c.picH, c.picW), c.cover);
  }
  // Box extents are rounded half to even before use: 1600.5 -> 1600.
  ExpectRect(CalcFitRect({0, 0, 1600.5, 1200}, 3000, 4000), {0, 0, 1600, 1200});
  // A degenerate box comes back as it is; one beyond 32 bits is a range error.
  ExpectRect(CalcCoverRect({5, 5, 5, 100}, 10, 10), {5, 5, 5, 100});
  EXPECT_THROW(CalcFitRect({0, 0, 1e12, 100}, 10, 10), ERangeError);
}

TEST(SlideDraw, MessageBitmapIsGreyCentredText) {
  TBitmap32 b;
  DrawMessageBitmap(b, 480, 320, {"Не удалось открыть файл изображения.", " ", "/photos"});
  ASSERT_EQ(b.Width(), 480);
  ASSERT_EQ(b.Height(), 320);
  double sx = 0, n = 0;
  int firstRow = -1, lastRow = -1;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TColor32 p = b.Pixel(x, y);
      ASSERT_EQ(AlphaComponent(p), 255);
      ASSERT_EQ(RedComponent(p), GreenComponent(p));
      ASSERT_LE(RedComponent(p), 0x80);
      if (RedComponent(p) > 0x40) {
        sx += x;
        ++n;
        if (firstRow < 0) firstRow = y;
        lastRow = y;
      }
    }
  ASSERT_GT(n, 100);
  EXPECT_NEAR(sx / n, 240, 25);
  // The first line's cell starts one line height (about 22 pixels) below the top.
  EXPECT_GT(firstRow, 22);
  EXPECT_LT(lastRow, 3 * 22 + 30);
}

}  // namespace
}  // namespace lumetra
