/*
 * Tests the gradient code: painting each style's pattern from a 256-entry colour ramp, building
 * that ramp with shift and rotation, MulDiv rounding, and the TGradient object around them. The
 * ramp tests pin exact entries, so a change in rounding shows up as a one-step difference. The
 * TGradient tests check that a pattern is rebuilt only when a value really changes and the
 * outermost update lock is released. They also check the custom-style callback, painting with a
 * border, and the order of mouse state and events.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/drawing/Gradient.h"

namespace lumetra {
namespace {

constexpr TColor kBlack = 0x000000;
// As a 32-bit pixel the same red reads 0xFFFF0000: the byte order is swapped and alpha is set to
// 255.
constexpr TColor kRed = 0x0000FF;  // 0x00BBGGRR

// One probe of a painted pattern: the style, the bitmap size it must get, and one pixel with the
// ramp entry expected there.
struct StyleCase {
  TGradientStyle style;
  int w, h;
  // A pixel and the ramp entry it must hold.
  int x, y, entry;
};

TEST(Gradient, EveryStyleHasItsPatternSizeAndPixels) {
  const StyleCase cases[] = {
      {gsRadialC, 362, 362, 180, 180, 0},    {gsRadialC, 362, 362, 0, 0, 255},
      {gsRadialC, 362, 362, 361, 181, 180},  {gsRadialT, 362, 181, 180, 0, 0},
      {gsRadialT, 362, 181, 180, 100, 100},  {gsRadialB, 362, 181, 181, 180, 0},
      {gsRadialL, 181, 362, 0, 180, 0},      {gsRadialL, 181, 362, 30, 181, 30},
      {gsRadialR, 181, 362, 180, 181, 0},    {gsRadialTL, 181, 181, 3, 4, 5},
      {gsRadialTR, 181, 181, 180, 0, 0},     {gsRadialBL, 181, 181, 0, 180, 0},
      {gsRadialBR, 181, 181, 0, 0, 255},     {gsLinearH, 256, 1, 77, 0, 77},
      {gsLinearV, 1, 256, 0, 200, 200},      {gsReflectedH, 1, 512, 0, 0, 255},
      {gsReflectedH, 1, 512, 0, 255, 0},     {gsReflectedH, 1, 512, 0, 256, 0},
      {gsReflectedV, 512, 1, 511, 0, 255},   {gsDiagonalLF, 128, 129, 127, 128, 255},
      {gsDiagonalLB, 128, 129, 127, 0, 0},   {gsDiagonalLB, 128, 129, 0, 128, 255},
      {gsDiagonalRF, 256, 256, 0, 0, 255},   {gsDiagonalRF, 256, 256, 255, 255, 255},
      {gsDiagonalRF, 256, 256, 100, 155, 0}, {gsDiagonalRB, 256, 256, 10, 250, 240},
      {gsArrowL, 129, 256, 0, 0, 255},       {gsArrowL, 129, 256, 128, 128, 0},
      {gsArrowR, 129, 256, 0, 127, 0},       {gsArrowR, 129, 256, 128, 255, 255},
      {gsArrowU, 256, 129, 0, 0, 255},       {gsArrowU, 256, 129, 200, 10, 190},
      {gsArrowD, 256, 129, 127, 0, 0},       {gsArrowD, 256, 129, 255, 128, 255},
      {gsDiamond, 256, 256, 0, 0, 255},      {gsDiamond, 256, 256, 127, 128, 1},
      {gsDiamond, 256, 256, 255, 255, 255},  {gsButterfly, 256, 256, 0, 127, 1},
      {gsButterfly, 256, 256, 255, 0, 128},  {gsButterfly, 256, 256, 255, 128, 1},
  };
  // A ramp whose entry k is told apart from every other by its value: black to red
  // gives red channel k for entry k.
  const TGradientColors ramp = BuildGradientRamp(kBlack, kRed, 0, 0);
  // Each case paints into a fresh bitmap, so the size checks show that PaintGradientPattern itself
  // sizes the pattern for the style.
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << int(c.style) << " pixel " << c.x << "," << c.y);
    TBitmap32 p;
    PaintGradientPattern(c.style, ramp, p);
    ASSERT_EQ(p.Width(), c.w);
    ASSERT_EQ(p.Height(), c.h);
    // Entry k has red k, so an exact pixel match names the ramp entry that was used, not just a
    // near colour.
    EXPECT_EQ(p.Pixel(c.x, c.y), ramp[std::size_t(c.entry)]);
    EXPECT_EQ(AlphaComponent(p.Pixel(c.x, c.y)), 255);
  }
}

// With equal ends every ramp entry is the same colour, so any style must fill its pattern with one
// value.
TEST(Gradient, EqualColoursGiveOneColourInEveryStyle) {
  TGradient g;
  g.SetColorBegin(0x336699);
  g.SetColorEnd(0x336699);
  for (int s = 1; s < GradientStyleCount; ++s) {
    g.SetStyle(TGradientStyle(s));
    const TBitmap32& p = g.Pattern();
    ASSERT_FALSE(p.Empty());
    // TColor 0x336699 (0x00BBGGRR) becomes pixel 0xFF996633: its bytes swapped into ARGB, with
    // alpha 255.
    for (std::size_t i = 0; i < p.PixelCount(); ++i) ASSERT_EQ(p.Bits()[i], 0xFF996633u) << "style " << s;
  }
}

TEST(Gradient, RampTruncatesTowardZero) {
  // Red from 0 to 100: 128 * 100 / 255 = 50.2 -> 50.
  TGradientColors up = BuildGradientRamp(0x000000, 0x000064, 0, 0);
  EXPECT_EQ(RedComponent(up[128]), 50);
  // Red from 100 to 0: 100 + 128 * -100 / 255 = 100 - 50.2; truncation gives 50, floor would give 49.
  TGradientColors down = BuildGradientRamp(0x000064, 0x000000, 0, 0);
  EXPECT_EQ(RedComponent(down[128]), 50);
  EXPECT_EQ(RedComponent(down[0]), 100);
  EXPECT_EQ(RedComponent(down[255]), 0);
}

TEST(Gradient, RotationMovesTheEndColourIntoTheRamp) {
  // Rotation 100: a = 255, the ramp runs from the end colour back to the begin colour.
  TGradientColors full = BuildGradientRamp(kBlack, kRed, 0, 100);
  EXPECT_EQ(RedComponent(full[0]), 255);
  EXPECT_EQ(RedComponent(full[255]), 0);
  // At rotation 100 the ramp simply runs backwards, so entry 1 is one step below the end colour's
  // 255.
  EXPECT_EQ(RedComponent(full[1]), 254);
  // Rotation 30: a = MulDiv(255, 30, 100) = 77 (76.5 rounds away from zero), so the end
  // colour sits at entry 255 - 77 = 178 and the ramp falls back to black at 255.
  TGradientColors r30 = BuildGradientRamp(kBlack, kRed, 0, 30);
  EXPECT_EQ(RedComponent(r30[178]), 255);
  EXPECT_LT(RedComponent(r30[177]), 255);
  EXPECT_EQ(RedComponent(r30[255]), 0);
  EXPECT_EQ(RedComponent(r30[0]), 0);
  // Rotation -100: from the end colour at 0 down to the begin colour at 255.
  TGradientColors neg = BuildGradientRamp(kBlack, kRed, 0, -100);
  EXPECT_EQ(RedComponent(neg[0]), 255);
  EXPECT_EQ(RedComponent(neg[255]), 0);
  // Rotation -50: a = -128; end colour at 0, begin colour at 128, end colour again at 255.
  TGradientColors n50 = BuildGradientRamp(kBlack, kRed, 0, -50);
  EXPECT_EQ(RedComponent(n50[0]), 255);
  EXPECT_EQ(RedComponent(n50[128]), 0);
  EXPECT_EQ(RedComponent(n50[255]), 255);
}

TEST(Gradient, ShiftMovesOneColourTowardTheOther) {
  // Shift 100 moves the begin colour all the way to the end colour, so both ends of the ramp are
  // red.
  EXPECT_EQ(BuildGradientRamp(kBlack, kRed, 100, 0)[0], 0xFFFF0000u);  // all end colour
  EXPECT_EQ(BuildGradientRamp(kBlack, kRed, 100, 0)[255], 0xFFFF0000u);
  EXPECT_EQ(BuildGradientRamp(kBlack, kRed, -100, 0)[255], 0xFF000000u);  // all begin colour
  // Shift 50 from 0 to 1: MulDiv(1, 50, 100) = 0.5 -> 1 (away from zero).
  EXPECT_EQ(RedComponent(BuildGradientRamp(kBlack, 0x000001, 50, 0)[0]), 1);
}

TEST(Gradient, MulDivRoundsHalvesAwayFromZero) {
  EXPECT_EQ(MulDiv(255, 30, 100), 77);
  EXPECT_EQ(MulDiv(255, -30, 100), -77);
  EXPECT_EQ(MulDiv(255, 50, 100), 128);
  EXPECT_EQ(MulDiv(3, 1, 4), 1);
  EXPECT_EQ(MulDiv(1, 1, 4), 0);
  // A zero divisor yields -1 rather than trapping.
  EXPECT_EQ(MulDiv(5, 5, 0), -1);
}

// gsCustom without an OnCustom handler gives a 2 x 2 checker, begin colour on the diagonal and end
// colour off it. Reverse swaps the two colours, in the checker and in a linear ramp alike.
TEST(Gradient, ReverseAndCustomChecker) {
  TGradient g;
  g.BeginUpdate();
  g.SetColorBegin(kBlack);
  g.SetColorEnd(kRed);
  g.SetStyle(gsCustom);
  g.EndUpdate();
  const TBitmap32& p = g.Pattern();
  ASSERT_EQ(p.Width(), 2);
  ASSERT_EQ(p.Height(), 2);
  EXPECT_EQ(p.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(p.Pixel(1, 1), 0xFF000000u);
  EXPECT_EQ(p.Pixel(1, 0), 0xFFFF0000u);
  EXPECT_EQ(p.Pixel(0, 1), 0xFFFF0000u);
  g.SetReverse(true);
  EXPECT_EQ(g.Pattern().Pixel(0, 0), 0xFFFF0000u);
  g.SetStyle(gsLinearH);
  EXPECT_EQ(g.Pattern().Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(g.Pattern().Pixel(255, 0), 0xFF000000u);

  int calls = 0;
  // The handler sets the pattern's size itself; here it makes a single pixel from ramp entry 10.
  g.OnCustom = [&](TGradient&, const TGradientColors& colors, TBitmap32& pattern) {
    ++calls;
    pattern.SetSize(1, 1);
    pattern.SetPixel(0, 0, colors[10]);
  };
  g.SetStyle(gsCustom);
  // The handler runs once per rebuild; the switch from gsLinearH to gsCustom causes exactly one.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(g.Pattern().Width(), 1);
}

TEST(Gradient, UnchangedValuesAndLocksDoNotRebuild) {
  TGradient g;
  // The count is relative, since construction may already have built a pattern.
  const int n = g.RebuildCount();
  g.SetColorBegin(g.ColorBegin());
  g.SetStyle(g.Style());
  g.SetShift(0);
  // -0 equals 0, so this counts as an unchanged value.
  g.SetRotation(-0);
  EXPECT_EQ(g.RebuildCount(), n);
  // Out-of-range shifts are clamped to 100, and the clamped value is a real change, so it triggers
  // a rebuild.
  g.SetShift(250);  // clamped
  EXPECT_EQ(g.Shift(), 100);
  EXPECT_EQ(g.RebuildCount(), n + 1);
  // Locks nest: the changes made under both locks cost only one rebuild, done when the outer
  // EndUpdate releases the last lock.
  g.BeginUpdate();
  g.BeginUpdate();
  g.SetColorEnd(kRed);
  g.SetStyle(gsLinearV);
  g.EndUpdate();
  EXPECT_EQ(g.RebuildCount(), n + 1);
  g.EndUpdate();
  EXPECT_EQ(g.RebuildCount(), n + 2);
  EXPECT_EQ(g.Pattern().Height(), 256);
}

TEST(Gradient, SystemColoursAndBadOrdinals) {
  TGradient g;
  g.SetUseSysColors(true);
  EXPECT_TRUE(g.UseSysColors());
  // The begin colour becomes this system-colour value rather than an RGB colour.
  EXPECT_EQ(g.ColorBegin(), TColor(0x80000002));
  // Setting an explicit colour turns the system-colour mode off.
  g.SetColorBegin(kRed);
  EXPECT_FALSE(g.UseSysColors());
  // Only ordinals 0 to 23 are styles; anything outside maps to gsCustom, in GradientStyleFromInt
  // and in SetStyle alike.
  EXPECT_EQ(GradientStyleFromInt(-1), gsCustom);
  EXPECT_EQ(GradientStyleFromInt(24), gsCustom);
  EXPECT_EQ(GradientStyleFromInt(23), gsButterfly);
  g.SetStyle(TGradientStyle(200));
  EXPECT_EQ(g.Style(), gsCustom);
}

TEST(Gradient, PaintDrawsBorderAndStretchesPattern) {
  TGradient g;
  g.SetColorBegin(kBlack);
  g.SetColorEnd(kRed);
  g.SetStyle(gsLinearH);
  g.SetBorderWidth(2);
  g.SetBorderColor(0x00FF00);
  // With a 2-pixel border, the 256-wide linear pattern is stretched over the 16 x 6 inner area.
  TBitmap32 t(20, 10);
  g.Paint(t);
  EXPECT_EQ(t.Pixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(t.Pixel(19, 9), 0xFF00FF00u);
  // The first column inside the border is the ramp's start, black; column 17 is near its end, so
  // its red is high.
  EXPECT_EQ(t.Pixel(2, 5), 0xFF000000u);
  EXPECT_GT(RedComponent(t.Pixel(17, 5)), 200);
}

TEST(Gradient, MouseEventsFireAfterTheStateIsNoted) {
  TGradient g;
  std::vector<std::pair<std::string, bool>> seen;
  // Each handler records MouseInside as it sees it, which shows the state is updated before the
  // event fires.
  g.OnMouseEnter = [&](TGradient& s) { seen.emplace_back("enter", s.MouseInside()); };
  g.OnMouseLeave = [&](TGradient& s) { seen.emplace_back("leave", s.MouseInside()); };
  EXPECT_FALSE(g.MouseInside());
  g.MouseEnter();
  g.MouseLeave();
  g.MouseEnter();
  const std::vector<std::pair<std::string, bool>> want = {{"enter", true}, {"leave", false}, {"enter", true}};
  EXPECT_EQ(seen, want);
  // Without handlers only the state moves.
  TGradient quiet;
  quiet.MouseEnter();
  EXPECT_TRUE(quiet.MouseInside());
  quiet.MouseLeave();
  EXPECT_FALSE(quiet.MouseInside());
}

}  // namespace
}  // namespace lumetra
