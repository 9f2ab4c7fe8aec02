/*
 * Checks the roll transition's shade table, its frame counts and the content of each frame.
 * Expected rebuilds every pixel from the roll rules, and the stepped runs compare each shown frame
 * with it in every direction. Further checks cover the update rect of single steps, how Size is
 * bounded, reversed playing, shading on 8-bit devices, runs with and without the work bitmap, and
 * the settings strings.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "FrameSteps.h"
#include "TransitionTestKit.h"
#include "transitions/teRoll.h"

namespace lumetra {
namespace {

using testkit::CoordPixel;
using testkit::SaltOf;

// These are the four directions a roll accepts, since SetDirection leaves a diagonal unset.
constexpr TTEEffectDirection kDirections[] = {tedRight, tedLeft, tedDown, tedUp};

// Copies the shade table into a vector so whole tables compare with EXPECT_EQ.
std::vector<int> Table(int d) {
  const auto t = TRollTransition::BuildShadeTable(d);
  return {t.begin(), t.end()};
}

// From d = 3 on, the listed tables rise from -110 by 220 / ((d + 1) / 2 - 1) a step to the middle
// and mirror back down. For d = 7 the step is 73.3, giving -36.7 and 36.7, which round to -37 and
// 37. For d = 10 the step is 55.
TEST(Roll, ShadeTablesOfTheWorkedDiameters) {
  EXPECT_EQ(Table(1), (std::vector<int>{110}));
  EXPECT_EQ(Table(2), (std::vector<int>{-110, 110}));
  EXPECT_EQ(Table(3), (std::vector<int>{-110, 110, -110}));
  EXPECT_EQ(Table(4), (std::vector<int>{-110, 110, 110, -110}));
  EXPECT_EQ(Table(5), (std::vector<int>{-110, 0, 110, 0, -110}));
  EXPECT_EQ(Table(7), (std::vector<int>{-110, -37, 37, 110, 37, -37, -110}));
  EXPECT_EQ(Table(10), (std::vector<int>{-110, -55, 0, 55, 110, 110, 55, 0, -55, -110}));
  // 220 / 8 = 27.5: 110 - 27.5 = 82.5 rounds to the even 82.
  EXPECT_EQ(Table(17)[1], -82);
  EXPECT_EQ(Table(17)[7], 82);
  // A zero diameter gives an empty table.
  EXPECT_TRUE(Table(0).empty());
  // Every larger table: symmetric, -110 at the ends, +110 in the middle, rising to the middle.
  for (int d = 3; d <= 300; ++d) {
    const auto t = Table(d);
    ASSERT_EQ(int(t.size()), d);
    EXPECT_EQ(t.front(), -110);
    // (d + 1) / 2 - 1 is the middle index, or the first of the two middle ones for even d: for d =
    // 10 it is 4, and index 5 holds 110 too.
    EXPECT_EQ(t[std::size_t((d + 1) / 2 - 1)], 110) << d;
    for (int i = 0; i < d; ++i) {
      EXPECT_EQ(t[std::size_t(i)], t[std::size_t(d - 1 - i)]) << d;
      if (i > 0 && i <= (d + 1) / 2 - 1) {
        EXPECT_GE(t[std::size_t(i)], t[std::size_t(i - 1)]) << d << " " << i;
      }
    }
  }
}

// The frame count is one less than the length rolled over: 22 for 23 rows down or up, 36 for 37
// columns. The export is asked for one frame more.
TEST(Roll, FrameCountsPerDirectionAndSize) {
  struct Case {
    TTEEffectDirection d;
    int w, h, frames;
  };
  const Case cases[] = {{tedDown, 37, 23, 22}, {tedUp, 37, 23, 22}, {tedRight, 37, 23, 36},
                        {tedLeft, 37, 23, 36}, {tedDown, 1, 1, 1},  {tedRight, 2, 3, 1}};
  for (const Case& c : cases) {
    TRollTransition t;
    t.SetDirection(c.d);
    EXPECT_TRUE(testkit::ExportAndCheck(t, c.w, c.h, 0, c.frames + 1)) << DirectionToText(c.d);
  }
}

// The frame after f steps of one, from the rules: unrolling, the flat target up to edge - d, the roll
// [edge - d, edge) showing the target mirrored about the edge; rolling up, the flat target up to f,
// the roll [f, f + d) showing the source mirrored about f. Positions count from the start edge.
TColor32 Expected(TTEEffectDirection Dir, bool Unroll, bool Shade, int Size, int W, int H, int f, int x,
                  int y) {
  // Left and up count positions from the far edge, so coord flips p to L - 1 - p and one rule
  // serves all four directions.
  const bool horizontal = Dir == tedRight || Dir == tedLeft;
  const bool reverse = Dir == tedLeft || Dir == tedUp;
  const int L = horizontal ? W : H, F = L - 1;
  auto coord = [&](int p) { return reverse ? L - 1 - p : p; };
  const int p = coord(horizontal ? x : y);
  // Salt 1 picks the source picture and salt 2 the target, taken at position q along the roll
  // axis.
  auto at = [&](int q, int salt) {
    return horizontal ? CoordPixel(coord(q), y, salt) : CoordPixel(x, coord(q), salt);
  };
  // Adds the table offset for index i of a roll of diameter d to each colour channel, clamped to
  // 0..255. The top byte is kept as it is.
  auto shaded = [&](TColor32 c, int d, int i) {
    if (!Shade) return c;
    const int s = TRollTransition::BuildShadeTable(d)[std::size_t(i)];
    auto ch = [&](int v) { return TColor32(std::clamp(v + s, 0, 255)); };
    return (c & 0xFF000000u) | (ch(int((c >> 16) & 255)) << 16) | (ch(int((c >> 8) & 255)) << 8) |
           ch(int(c & 255));
  };
  if (Unroll) {
    // The roll never exceeds what is left of the sheet. With H = 40 and Size 60, frame 38 gives d
    // = min(60, 39 - 38 + 1) = 2, so the roll covers rows 36 and 37, which show target rows 39 and
    // 38.
    const int d = std::min(Size, F - f + 1), edge = f;
    if (p < edge - d) return at(p, 2);
    if (p < edge) return shaded(at(2 * edge - 1 - p, 2), d, p - (edge - d));
    return at(p, 1);
  }
  // The roll grows by one a frame up to Size. With f = 3 and Size 7, d = 3, and positions 3, 4, 5
  // show source positions 3, 2, 1.
  const int d = std::min(f, Size);
  if (p < f) return at(p, 2);
  if (p < f + d) return shaded(at(2 * f - p, 1), d, p - f);
  return at(p, 1);
}

// Each frame is stepped from the one before and compared pixel by pixel, with and without the work
// bitmap.
TEST(Roll, FramesFollowTheRollRulesInEveryDirection) {
  const int W = 29, H = 21;
  for (TTEEffectDirection dir : kDirections)
    for (bool unroll : {true, false})
      for (bool use3D : {true, false}) {
        TRollTransition t;
        t.SetDirection(dir);
        t.Unroll = unroll;
        t.Use3D = use3D;
        t.Size = 7;
        for (bool work : {true, false}) {
          testkit::TSteppedRun run(t, W, H, work);
          for (int f = 1; f <= run.Frames(); ++f) {
            run.Frame(f, f - 1);
            const TBitmap32 shown = run.Shown();
            for (int y = 0; y < H; ++y)
              for (int x = 0; x < W; ++x)
                ASSERT_EQ(shown.Pixel(x, y), Expected(dir, unroll, use3D, 7, W, H, f, x, y))
                    << DirectionToText(dir) << " unroll " << unroll << " 3D " << use3D << " frame " << f
                    << " at " << x << "," << y;
          }
        }
      }
}

TEST(Roll, UnrollThinsAtTheEndAndRollingUpGrows) {
  const int W = 5, H = 40;
  TRollTransition t;  // tedDown, Size 60 > H: the roll never exceeds what is left of the sheet
  testkit::TSteppedRun run(t, W, H, true);
  ASSERT_EQ(run.Frames(), 39);
  // Jumping from frame 0 to 37 redraws every row up to the edge.
  run.Frame(37, 0);
  EXPECT_EQ(run.LastUpdateRect, (TRect{0, 0, W, 37}));
  run.Frame(38, 37);  // roll of 2: rows 36, 37
  // The rect spans the old roll, rows 34..36, as well as the new one, because the old roll's rows
  // turn back into flat target.
  EXPECT_EQ(run.LastUpdateRect, (TRect{0, 34, W, 38}));
  run.Frame(39, 38);  // roll of 1: row 38 (flat reaches 38)
  EXPECT_EQ(run.LastUpdateRect, (TRect{0, 36, W, 39}));

  t.Unroll = false;
  t.Size = 4;
  testkit::TSteppedRun up(t, W, H, true);
  // Each rect runs from the previous roll's start to the new roll's end. At f = 2 the old roll is
  // row 1 and the new one rows 2..3, giving rows 1..3.
  const TRect want[] = {{0, 0, W, 2}, {0, 1, W, 4}, {0, 2, W, 6}, {0, 3, W, 8}, {0, 4, W, 9}};
  for (int f = 1; f <= 5; ++f) {
    up.Frame(f, f - 1);
    EXPECT_EQ(up.LastUpdateRect, want[f - 1]) << f;  // the roll grows by one row a frame up to 4
  }
}

TEST(Roll, SizeIsBoundedAndNegativeMeansNoRoll) {
  TRollTransition plain;
  plain.Size = 0;
  const auto ref = testkit::ExportFrames(plain, 23, 17, 0, false);
  // The minimum int is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
  // Every negative size must play the same frames as Size 0.
  for (int size : {-5, -2147483647 - 1}) {
    TRollTransition t;
    t.Size = size;
    const auto frames = testkit::ExportFrames(t, 23, 17, 0, false);
    ASSERT_EQ(frames.size(), ref.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
      EXPECT_TRUE(frames[i] == ref[i]) << size << " frame " << i;
  }
  for (int size : {2147483647, 100000}) {
    TRollTransition t;
    t.Size = size;
    t.Unroll = size == 100000;
    EXPECT_TRUE(testkit::ExportAndCheck(t, 37, 23, 0, 23));
  }
  // EffectiveSize clamps Size to the length given and turns a negative into 0.
  EXPECT_EQ(TRollTransition::EffectiveSize(2147483647, 1080), 1080);
  EXPECT_EQ(TRollTransition::EffectiveSize(-1, 1080), 0);
}

TEST(Roll, ReversedRollsTheSourceUpAndEightBitsAreNotShaded) {
  TRollTransition t;
  t.Reversed = true;
  EXPECT_EQ(t.GetEffectiveDirection(), tedUp);
  EXPECT_FALSE(t.EffectiveUnroll());
  // Played reversed: the source rolls up towards the top, the target flat below the roll.
  testkit::TSteppedRun run(t, 8, 30, false);
  run.Frame(10, 0);
  // In the model for direction up, y = 29 is position 0, which is below f = 10 and so target. y =
  // 0 is position 29, past the roll at 10..19, and so source.
  EXPECT_EQ(SaltOf(run.Shown().Pixel(0, 29)), 2);
  EXPECT_EQ(SaltOf(run.Shown().Pixel(0, 0)), 1);

  testkit::TWorkBitmapDevice dev;
  dev.Format = pf8bit;
  // Shading needs both Use3D and a format other than 8-bit.
  EXPECT_FALSE(TRollTransition().UsesShading(dev));
  dev.Format = pf16bit;
  EXPECT_TRUE(TRollTransition().UsesShading(dev));
  TRollTransition flat;
  flat.Use3D = false;
  EXPECT_FALSE(flat.UsesShading(dev));
  // On an 8-bit device the roll is drawn from the plain mirrored sheet.
  TRollTransition t8;
  t8.Size = 7;
  testkit::TSteppedRun run8(t8, 9, 21, false, 1, pf8bit);
  run8.Frame(10, 0);
  // Down, unrolling, at f = 10 with 21 rows: d = min(7, 20 - 10 + 1) = 7 and the roll covers rows
  // 3..9. Row 9 shows target row 2 * 10 - 1 - 9 = 10, unshaded.
  EXPECT_EQ(run8.Shown().Pixel(3, 9), CoordPixel(3, 10, 2));
}

TEST(Roll, TimedStepsMatchWithAndWithoutWorkBitmap) {
  for (TTEEffectDirection dir : kDirections)
    for (bool unroll : {true, false}) {
      TRollTransition t;
      t.SetDirection(dir);
      t.Unroll = unroll;
      t.Size = 9;
      // The uneven step list makes the timed run skip frames, and both ways must still agree.
      EXPECT_TRUE(testkit::SameFramesBothWays(t, 37, 23, {2, 5, 1, 3})) << DirectionToText(dir);
    }
}

// Once a pixel shows the target it must keep showing it in every later frame.
TEST(Roll, TargetPixelsStayTarget) {
  for (TTEEffectDirection dir : kDirections)
    for (bool unroll : {true, false}) {
      TRollTransition t;
      t.SetDirection(dir);
      t.Unroll = unroll;
      t.Use3D = false;  // shading would change the colour that names the picture
      const auto frames = testkit::ExportFrames(t, 31, 17, 0, false);
      for (std::size_t i = 1; i < frames.size(); ++i)
        for (int y = 0; y < 17; ++y)
          for (int x = 0; x < 31; ++x)
            if (SaltOf(frames[i - 1].Pixel(x, y)) == 2) {
              ASSERT_EQ(SaltOf(frames[i].Pixel(x, y)), 2) << DirectionToText(dir) << " frame " << i;
            }
    }
}

// Every direction, size, pass setting and roll sense is checked in a timed export, an untimed
// export and a live play.
TEST(Roll, EveryDirectionAtTinyAndOddSizesOneAndTwoPasses) {
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {37, 23}, {8, 3}, {100, 9}};
  for (TTEEffectDirection d : kDirections)
    for (auto [w, h] : sizes)
      for (bool two : {false, true})
        for (bool unroll : {true, false}) {
          TRollTransition t;
          t.SetDirection(d);
          t.Unroll = unroll;
          t.Milliseconds = 1000;
          t.PassSetting = two ? teTwoPasses : teOnePass;
          EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 25, 25));
          EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 0));
          EXPECT_TRUE(testkit::PlayAndCheck(t, w, h));
        }
}

TEST(Roll, SettingsStringsAssignAndCapabilities) {
  TRollTransition t;
  EXPECT_EQ(t.Direction(), tedDown);
  // A diagonal is ignored and the direction stays down.
  t.SetDirection(tedDownRight);  // not allowed
  EXPECT_EQ(t.Direction(), tedDown);
  EXPECT_EQ(t.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecNeedsSource | tecWorkBitmap |
                                            tecThreadSafe | tecTwoPasses);
  EXPECT_EQ(t.GetDisplayName(), "Roll");
  EXPECT_EQ(t.GetEditorClassName(), "TRollTransitionEditor");
  TValueList s;
  t.SaveToStrings(s, true, "");
  // With every setting at its default, the omitting save writes a single line.
  EXPECT_EQ(s.Count(), 1);
  t.Size = 25;
  t.Use3D = false;
  t.SaveToStrings(s, true, "");
  EXPECT_EQ(s.GetValue("Size"), "25");
  EXPECT_EQ(s.GetValue("Use3D"), "False");
  // Unroll is at its default, so the omitting save leaves it out; the upper-case FALSE added next
  // still reads as false.
  EXPECT_FALSE(s.HasName("Unroll"));
  s.SetValue("Unroll", "FALSE");
  auto u = CreateTransitionFromStrings(s, "");
  auto* r = dynamic_cast<TRollTransition*>(u.get());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Size, 25);
  EXPECT_FALSE(r->Use3D);
  EXPECT_FALSE(r->Unroll);
  s.SetValue("Size", "big");
  // A non-numeric Size makes loading throw.
  EXPECT_THROW(r->LoadFromStrings(s, ""), ETEConvertError);
  auto c = r->Clone();
  auto* rc = dynamic_cast<TRollTransition*>(c.get());
  ASSERT_TRUE(rc);
  EXPECT_EQ(rc->Size, 25);
  EXPECT_FALSE(rc->Unroll || rc->Use3D);
}

}  // namespace
}  // namespace lumetra
