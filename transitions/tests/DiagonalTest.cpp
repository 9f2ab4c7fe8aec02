#include <gtest/gtest.h>

#include "MaskedCatalogueKit.h"
#include "transitions/teDiagon.h"

namespace lumetra {
namespace {

using testkit::AllFrames;
using testkit::RevealOrder;

TEST(Diagonal, FourByThreeFromTheTopLeft) {
  TDiagonalTransition t;
  const auto frames = AllFrames(t, 4, 3);
  ASSERT_EQ(frames.size(), 6u);
  const auto r = RevealOrder(frames, 4, 3);
  EXPECT_TRUE(r.Monotonic);
  // Every pixel appears in frame x + y + 1.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(r.At(x, y, 4), x + y + 1) << x << "," << y;
}

TEST(Diagonal, RevealFrameOfEveryPixelPerSubStyle) {
  const int W = 9, H = 5, F = W + H - 1;
  // The frame each pixel appears in, by style and sub-style.
  auto expected = [&](int style, int sub, int x, int y) {
    const int anti = x + y + 1, diag = x - y + H;  // line numbers 1..F
    if (style == 1) {
      switch (sub) {
        case 1:
          return anti;
        case 2:
          return F + 1 - anti;
        case 3:
          return diag;
        default:
          return F + 1 - diag;
      }
    }
    const int k = (sub == 1 || sub == 3) ? anti : diag;
    // Step of line k in 2/1: the lines from the start on odd steps, from the end on even ones.
    const int j = k <= (F + 1) / 2 ? 2 * k - 1 : 2 * (F + 1 - k);
    return sub <= 2 ? j : F + 1 - j;
  };
  for (int style = 1; style <= 2; ++style)
    for (int sub = 1; sub <= 4; ++sub) {
      TDiagonalTransition t;
      t.SetStyle(std::uint16_t(style));
      t.SetSubStyle(std::uint16_t(sub));
      const auto frames = AllFrames(t, W, H);
      ASSERT_EQ(frames.size(), std::size_t(F));
      const auto r = RevealOrder(frames, W, H);
      EXPECT_TRUE(r.Monotonic);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          ASSERT_EQ(r.At(x, y, W), expected(style, sub, x, y))
              << style << "/" << sub << " at " << x << "," << y;
    }
}

TEST(Diagonal, OnlyStyleOneSmooths) {
  for (int style : {1, 2}) {
    TDiagonalTransition t;
    t.SetStyle(std::uint16_t(style));
    t.SetSmoothingLevel(5);
    EXPECT_EQ(AllFrames(t, 20, 7).size(), std::size_t(20 + 7 - 1 + (style == 1 ? 84 : 0))) << style;
  }
}

TEST(Diagonal, SmoothFramesFadeEachLineOncePerFrame) {
  // The changed band is handed to the base as many squares; a pixel in two of them would fade
  // twice. Every pixel of every frame must have the grey of its line's age: line k is painted in
  // frame k at the top grey and loses one step of grey per frame.
  const int W = 70, H = 45, F = W + H - 1;
  for (int sub = 1; sub <= 4; ++sub) {
    TDiagonalTransition t;
    t.SetSubStyle(std::uint16_t(sub));
    t.SetSmoothingLevel(3);  // step 8, 31 levels, top 247
    const auto frames = AllFrames(t, W, H);
    ASSERT_EQ(frames.size(), std::size_t(F + 30));
    const TBitmap32 src = testkit::CoordPicture(W, H, 1), dst = testkit::CoordPicture(W, H, 2);
    for (std::size_t f = 1; f <= frames.size(); f += 3)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const int anti = x + y + 1, diag = x - y + H;
          const int k = sub == 1 ? anti : sub == 2 ? F + 1 - anti : sub == 3 ? diag : F + 1 - diag;
          const int age = int(f) - k;
          const std::uint8_t grey = age < 0 ? 255 : age >= 31 ? 0 : std::uint8_t(247 - 8 * age);
          TColor32 want;
          SmoothBlendRowReference(&want, &dst.ScanLine(y)[x], &src.ScanLine(y)[x], &grey, 1);
          ASSERT_EQ(frames[f - 1].Pixel(x, y), want)
              << "sub " << sub << " frame " << f << " at " << x << "," << y;
        }
  }
}

TEST(Diagonal, ReversedAndSettings) {
  TDiagonalTransition t;
  EXPECT_EQ(t.GetDisplayName(), "Diagonal");
  EXPECT_EQ(t.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecDrawsWholeFrames |
                                            tecNeedsSource | tecWorkBitmap | tecSourceFromScreen |
                                            tecDirtyRects | tecThreadSafe | tecTwoPasses);
  EXPECT_EQ(t.GetReversedSubStyle(2, 1), 3);
  EXPECT_EQ(t.GetReversedSubStyle(2, 4), 2);
  EXPECT_EQ(t.GetReversedSubStyle(1, 1), 2);
  EXPECT_EQ(t.GetReversedSubStyle(1, 3), 4);
  t.SetStyle(2);
  t.Reversed = true;
  const auto r = RevealOrder(AllFrames(t, 5, 4), 5, 4);
  EXPECT_EQ(r.At(0, 0, 5), 8);  // played from the middle outward: the corners last
  EXPECT_EQ(r.At(4, 3, 5), 7);
}

TEST(Diagonal, EveryStyleEndsOnTheTarget) {
  for (int style = 1; style <= 2; ++style)
    for (int sub = 1; sub <= 4; ++sub)
      for (int level : {0, 5}) {
        TDiagonalTransition t;
        t.Milliseconds = 1000;
        t.SetStyle(std::uint16_t(style));
        t.SetSubStyle(std::uint16_t(sub));
        t.SetSmoothingLevel(std::uint16_t(level));
        testkit::CheckEverywhere(t, "diagonal");
      }
  TDiagonalTransition r;
  r.Milliseconds = 1000;
  r.SetStyle(0);
  r.SetSmoothingLevel(5);
  testkit::CheckEverywhere(r, "diagonal random");
}

}  // namespace
}  // namespace lumetra
