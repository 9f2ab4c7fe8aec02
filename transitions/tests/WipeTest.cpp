/*
 * Tests TWipeTransition. They check frame counts by direction and band width, and how
 * ProportionalPosition rounds. They also check the shape of a diagonal frame, the fixed dither
 * pattern, the grey ramp of the smooth band and its fallback to dither on 8-bit devices. Monotonic
 * target coverage, identical output with or without a work bitmap, settings strings and
 * capabilities are covered as well. The last two tests run four transition classes on a worker
 * thread and check that none of them touches the C library's program-wide rand generator.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "FrameSteps.h"
#include "TransitionTestKit.h"
#include "transitions/teDrawKit.h"
#include "transitions/teMskWk.h"
#include "transitions/teRoll.h"
#include "transitions/teSlide.h"
#include "transitions/teWFall.h"
#include "transitions/teWipe.h"

namespace lumetra {
namespace {

using testkit::CoordPixel;
using testkit::SaltOf;

// All ten wipe directions: the four straight ones, four diagonals, tedIn and tedOut.
constexpr TTEEffectDirection kAllDirections[] = {tedRight,    tedLeft,    tedDown,   tedUp, tedDownRight,
                                                 tedDownLeft, tedUpRight, tedUpLeft, tedIn, tedOut};

TEST(Wipe, FrameCountsPerDirectionSizeAndBand) {
  struct Case {
    TTEEffectDirection d;
    int band, w, h, frames;
  };
  // For straight directions the counts fit length + band - 1, with the band clamped to the length.
  // Right on 37 gives 36 with band 0 and 46 with band 10. Up on 23 with band 5 gives 27, and Down
  // with band 50 gives 23 + 23 - 1 = 45.
  const Case cases[] = {
      {tedRight, 0, 37, 23, 36},     {tedRight, 10, 37, 23, 46},  {tedLeft, 10, 37, 23, 46},
      {tedRight, 50, 37, 23, 73},  // the band is as wide as the picture: 37 + 37 - 1
      {tedDown, 50, 37, 23, 45},     {tedUp, 5, 37, 23, 27},      {tedDownRight, 50, 37, 23, 59},
      {tedDownLeft, 50, 37, 23, 36}, {tedUpRight, 0, 23, 37, 36}, {tedUpLeft, 0, 37, 23, 36},
      {tedIn, 50, 37, 23, 17},       {tedOut, 0, 37, 23, 17},     {tedRight, 50, 1, 1, 1},
      {tedIn, 0, 2, 3, 1},
  };
  for (const Case& c : cases) {
    TWipeTransition t;
    t.SetDirection(c.d);
    t.BandWidth = std::uint16_t(c.band);
    EXPECT_TRUE(testkit::ExportAndCheck(t, c.w, c.h, 0, c.frames + 1))
        << DirectionToText(c.d) << " " << c.band;
  }
}

TEST(Wipe, ProportionalPositionsRoundHalvesToEven) {
  struct Case {
    int size, frames, frame, x;
  };
  // The expected values fit size × frame ÷ (frames + 1), with halves rounded to even. For example,
  // 10 × 5 ÷ 20 = 2.5 gives 2, 10 × 15 ÷ 20 = 7.5 gives 8, and 100 × 1 ÷ 200 = 0.5 gives 0.
  const Case cases[] = {{37, 59, 30, 18}, {23, 59, 30, 12}, {37, 59, 1, 1},     {10, 19, 5, 2},
                        {10, 19, 15, 8},  {100, 199, 1, 0}, {100, 199, 3, 2},   {37, 17, 9, 18},
                        {37, 59, 59, 36}, {23, 59, 59, 23}, {1920, 1919, 1, 1}, {0, 5, 3, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ProportionalPosition(c.size, c.frames, c.frame), c.x)
        << c.size << " " << c.frames << " " << c.frame;
}

// A corner wipe after 30 frames of 59 at 37 x 23: the target exactly in (0, 0, X, Y) = (0, 0, 18, 12).
TEST(Wipe, DiagonalFrameShowsTheProportionalRectangle) {
  // The rectangle fits the table above: 37 × 30 ÷ 60 = 18.5 gives 18, and 23 × 30 ÷ 60 = 11.5
  // gives 12. It is checked with and without a work bitmap, after stepping 0 → 29 → 30.
  TWipeTransition t;
  t.SetDirection(tedDownRight);
  for (bool work : {true, false}) {
    testkit::TSteppedRun run(t, 37, 23, work);
    ASSERT_EQ(run.Frames(), 59);
    run.Frame(29, 0);
    run.Frame(30, 29);
    const TBitmap32 shown = run.Shown();
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x)
        ASSERT_EQ(SaltOf(shown.Pixel(x, y)), (x < 18 && y < 12) ? 2 : 1) << x << "," << y;
  }
}

TEST(Wipe, DitherPatternIsFixedAndUsesTheClampedBand) {
  // The pattern is band wide along the motion and 1075 across. Building it twice with the same
  // arguments must give an identical bitmap, so it does not depend on any run's generator.
  const TGreyBitmap a = TWipeTransition::BuildDitherPattern(tedRight, 20, 37, 1000);
  ASSERT_EQ(a.Width(), 20);
  ASSERT_EQ(a.Height(), 1075);
  EXPECT_TRUE(a == TWipeTransition::BuildDitherPattern(tedRight, 20, 37, 1000));
  // A vertical band gives the same pattern transposed: 1075 wide and 20 high.
  const TGreyBitmap v = TWipeTransition::BuildDitherPattern(tedUp, 20, 1000, 37);
  ASSERT_EQ(v.Width(), 1075);
  ASSERT_EQ(v.Height(), 20);
  // Column i shows the target with probability (t + 1) / 100, t = 100 - i * 100 div 20 for a band
  // from the left, max(i * 100 div 20, 1) for one from the bottom.
  for (int i = 0; i < 20; ++i) {
    int blackR = 0, blackU = 0;
    for (int j = 0; j < 1075; ++j) {
      // A zero pixel counts as target. Each column's share of zeros is compared with the expected
      // probability, with a tolerance of 0.05.
      blackR += a.Pixel(i, j) == 0;
      blackU += v.Pixel(j, i) == 0;
    }
    const int b = i * 100 / 20;
    // For i = 0, b = 0: from the left the share is min(101, 100) / 100 = 1, and from the bottom it
    // is (1 + 1) / 100 = 0.02. For i = 10, b = 50, and both are 0.51.
    EXPECT_NEAR(blackR / 1075.0, std::min(101 - b, 100) / 100.0, 0.05) << i;
    EXPECT_NEAR(blackU / 1075.0, (std::max(b, 1) + 1) / 100.0, 0.05) << i;
  }
  // Column 0 of a band from the left always shows the target.
  for (int j = 0; j < 1075; ++j) ASSERT_EQ(a.Pixel(0, j), 0);

  // A band of 50 on a picture 37 wide is 37 deep throughout: its far columns are almost all source.
  // (Thresholds from the unclamped 50 would show the target in about 30 % of them.)
  TWipeTransition t;
  // The default wipe runs to the right on a picture 37 wide, and its 73 frames match the 50 band
  // clamped to 37.
  testkit::TSteppedRun run(t, 37, 400, true);
  ASSERT_EQ(run.Frames(), 73);
  run.Frame(1, 0);  // band columns -35..1: positions 35 and 36 of 37
  int target = 0;
  for (int y = 0; y < 400; ++y)
    target += (SaltOf(run.Shown().Pixel(0, y)) == 2) + (SaltOf(run.Shown().Pixel(1, y)) == 2);
  // Columns 0 and 1 hold 800 pixels over 400 rows, so fewer than 96 of them may show the target.
  EXPECT_LT(target, 800 * 12 / 100);
}

// Within a dithered band every pixel is the source's or the target's own pixel; before the band the
// target, beyond it the source.
TEST(Wipe, DitheredBandMixesTheTwoPicturesInPlace) {
  for (TTEEffectDirection d : {tedRight, tedLeft, tedDown, tedUp}) {
    TWipeTransition t;
    t.SetDirection(d);
    t.BandWidth = 8;
    testkit::TSteppedRun run(t, 37, 23, true);
    // Frames advance by three from the previous one, and each frame's pixels must be exactly the
    // source's or the target's own pixel at that coordinate.
    for (int f = 1; f <= run.Frames(); f += 3) {
      run.Frame(f, std::max(f - 3, 0));
      const TBitmap32 shown = run.Shown();
      for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
          const TColor32 p = shown.Pixel(x, y);
          ASSERT_TRUE(p == CoordPixel(x, y, 1) || p == CoordPixel(x, y, 2)) << DirectionToText(d) << f;
        }
      const bool horizontal = d == tedRight || d == tedLeft;
      const bool fromStart = d == tedRight || d == tedDown;
      const int L = horizontal ? 37 : 23;
      // Positions from the start edge: target up to the band, source beyond it (the band of 8 is
      // [f + 1 - 8, f + 1) after f single steps, give or take the frame's stepping).
      for (int p = 0; p < L; ++p) {
        // p counts from the edge the wipe starts at. For left and up, p = 0 is the last column or
        // row.
        const int c = fromStart ? p : L - 1 - p;
        const TColor32 px = horizontal ? shown.Pixel(c, 5) : shown.Pixel(5, c);
        // The margins of 8 plus 2 and of 1 allow for the band's width and for how many steps one
        // call covers.
        if (p < f - 8 - 2) {
          EXPECT_EQ(SaltOf(px), 2) << DirectionToText(d) << " frame " << f << " pos " << p;
        }
        if (p > f + 1) {
          EXPECT_EQ(SaltOf(px), 1) << DirectionToText(d) << " frame " << f << " pos " << p;
        }
      }
    }
  }
}

TEST(Wipe, SmoothBandBlendsByDepth) {
  const auto g = TWipeTransition::BuildSmoothBand(10);
  // nearest(253 / 11 * e) + 1 = nearest(23 * e) + 1
  const std::vector<std::uint8_t> want = {1, 24, 47, 70, 93, 116, 139, 162, 185, 208};
  EXPECT_EQ(g, want);
  const auto g4 = TWipeTransition::BuildSmoothBand(4);  // 253 / 5 = 50.6: 0, 50.6, 101.2, 151.8
  EXPECT_EQ(g4, (std::vector<std::uint8_t>{1, 52, 102, 153}));

  TWipeTransition t;
  t.BandWidth = 10;
  t.SmoothBand = true;
  testkit::TSteppedRun run(t, 37, 23, true);
  run.Frame(15, 0);  // Done.Right = 5; band columns 6..15
  const TBitmap32 shown = run.Shown();
  for (int x = 0; x < 37; ++x) {
    const TColor32 s = CoordPixel(x, 4, 1), d = CoordPixel(x, 4, 2);
    // Columns up to 5 are target and columns from 16 are source. Columns 6..15 are blended by
    // SmoothBlendRowReference with the grey g[x - 6], from target towards source.
    TColor32 want = x <= 5 ? d : s;
    if (x >= 6 && x < 16) {
      const std::uint8_t m = g[std::size_t(x - 6)];
      SmoothBlendRowReference(&want, &d, &s, &m, 1);
    }
    EXPECT_EQ(shown.Pixel(x, 4), want) << x;
  }
  // Mirrored for a band moving left: the grey counts from the band's right side.
  t.SetDirection(tedLeft);
  testkit::TSteppedRun left(t, 37, 23, true);
  left.Frame(15, 0);  // Done.Left = 37 + 10 - 15 = 32; band columns 21..30, column 31 untouched
  const TBitmap32 sl = left.Shown();
  for (int x = 21; x < 31; ++x) {
    const TColor32 s = CoordPixel(x, 4, 1), d = CoordPixel(x, 4, 2);
    TColor32 want;
    // Mirrored: column 30 takes g[0] and column 21 takes g[9].
    const std::uint8_t m = g[std::size_t(30 - x)];
    SmoothBlendRowReference(&want, &d, &s, &m, 1);
    EXPECT_EQ(sl.Pixel(x, 4), want) << x;
  }
}

TEST(Wipe, SmoothBandFallsBackToDitherOnEightBits) {
  TWipeTransition t;
  t.SmoothBand = true;
  testkit::TWorkBitmapDevice dev;
  // The test device takes the smooth band by default. An 8-bit device, or a band width of 0, turns
  // it off, and the pixel format then stays pf8bit.
  EXPECT_TRUE(t.UsesSmoothBand(dev));
  dev.Format = pf8bit;
  EXPECT_FALSE(t.UsesSmoothBand(dev));
  EXPECT_EQ(t.GetPixelFormat(dev), pf8bit);
  t.BandWidth = 0;
  dev.Format = pf32bit;
  EXPECT_FALSE(t.UsesSmoothBand(dev));
  // On the 8-bit device the band is dithered: only the two pictures' own pixels.
  TWipeTransition u;
  u.SmoothBand = true;
  u.BandWidth = 6;
  // The run is on an 8-bit device with smooth requested, and row 3 must still hold only the two
  // pictures' own pixels.
  testkit::TSteppedRun run(u, 37, 23, true, 1, pf8bit);
  run.Frame(10, 0);
  const TBitmap32 shown = run.Shown();
  for (int x = 0; x < 37; ++x) {
    const TColor32 p = shown.Pixel(x, 3);
    EXPECT_TRUE(p == CoordPixel(x, 3, 1) || p == CoordPixel(x, 3, 2)) << x;
  }
}

TEST(Wipe, HardEdgeLeavesTheLastColumnToTheFinalImage) {
  TWipeTransition t;
  t.BandWidth = 0;
  const auto frames = testkit::ExportFrames(t, 37, 23, 0, false);
  ASSERT_EQ(frames.size(), 36u);
  // The last exported frame still leaves column 36 as source. Frame 9 shows 10 target columns,
  // which fits 37 × 10 ÷ 37 = 10.
  for (int x = 0; x < 37; ++x) EXPECT_EQ(SaltOf(frames.back().Pixel(x, 7)), x < 36 ? 2 : 1) << x;
  for (int x = 0; x < 37; ++x) EXPECT_EQ(SaltOf(frames[9].Pixel(x, 7)), x < 10 ? 2 : 1) << x;
}

TEST(Wipe, TargetPixelsStayTargetWithoutABand) {
  for (TTEEffectDirection d : kAllDirections)
    for (auto [w, h] : {std::pair{31, 17}, std::pair{17, 31}}) {
      TWipeTransition t;
      t.SetDirection(d);
      t.BandWidth = 0;
      const auto frames = testkit::ExportFrames(t, w, h, 0, false);
      // With no band nothing is dithered, so a target pixel must never turn back to source in any
      // direction, in either orientation.
      for (std::size_t i = 1; i < frames.size(); ++i)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            if (SaltOf(frames[i - 1].Pixel(x, y)) == 2) {
              ASSERT_EQ(SaltOf(frames[i].Pixel(x, y)), 2) << DirectionToText(d) << " frame " << i;
            }
    }
}

TEST(Wipe, SameFramesWithAndWithoutWorkBitmap) {
  for (TTEEffectDirection d : kAllDirections)
    for (int band : {0, 7})
      for (bool smooth : {false, true}) {
        TWipeTransition t;
        t.SetDirection(d);
        t.BandWidth = std::uint16_t(band);
        t.SmoothBand = smooth;
        // SameFramesBothWays steps by 1, 4 and 2 and compares output with and without a work
        // bitmap, for each direction, band width and smoothing setting.
        EXPECT_TRUE(testkit::SameFramesBothWays(t, 37, 23, {1, 4, 2})) << DirectionToText(d) << " " << band;
      }
}

TEST(Wipe, EveryDirectionAtTinyAndOddSizesOneAndTwoPasses) {
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {37, 23}, {8, 3}, {100, 9}};
  for (TTEEffectDirection d : kAllDirections)
    for (auto [w, h] : sizes)
      for (int band : {0, 50})
        for (bool smooth : {false, true})
          for (bool two : {false, true}) {
            TWipeTransition t;
            t.SetDirection(d);
            t.BandWidth = std::uint16_t(band);
            t.SmoothBand = smooth;
            // Reversal is tied to the two-pass setting here, so each pass count is also checked
            // with one reversal state.
            t.Reversed = two;
            t.Milliseconds = 1000;
            t.PassSetting = two ? teTwoPasses : teOnePass;
            EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 25, 25));
            EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 0));
            EXPECT_TRUE(testkit::PlayAndCheck(t, w, h));
          }
}

TEST(Wipe, SettingsStringsCapabilitiesAndReversal) {
  TWipeTransition t;
  EXPECT_EQ(t.Direction(), tedRight);
  EXPECT_EQ(t.GetDisplayName(), "Wipe");
  EXPECT_EQ(t.GetEditorClassName(), "TWipeTransitionEditor");
  // Without a device the capabilities lack tecDrawsWholeFrames and tecNeedsSource. A work-bitmap
  // device adds them for a banded straight wipe.
  EXPECT_EQ(t.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecWorkBitmap |
                                            tecSourceFromScreen | tecThreadSafe | tecTwoPasses);
  testkit::TWorkBitmapDevice dev;
  EXPECT_EQ(t.GetCapabilities(&dev), tecSteppedByTime | tecNeedsTarget | tecDrawsWholeFrames |
                                         tecNeedsSource | tecWorkBitmap | tecSourceFromScreen |
                                         tecThreadSafe | tecTwoPasses);
  // Both tedIn and a band width of 0 drop those two flags again.
  t.SetDirection(tedIn);
  EXPECT_EQ(t.GetCapabilities(&dev), tecSteppedByTime | tecNeedsTarget | tecWorkBitmap | tecSourceFromScreen |
                                         tecThreadSafe | tecTwoPasses);
  t.SetDirection(tedDown);
  t.BandWidth = 0;
  EXPECT_EQ(t.GetCapabilities(&dev), tecSteppedByTime | tecNeedsTarget | tecWorkBitmap | tecSourceFromScreen |
                                         tecThreadSafe | tecTwoPasses);
  EXPECT_EQ(t.GetEffectiveBandWidth(nullptr), 0);
  t.BandWidth = 500;
  // With no device the band width is not clamped: 500 stays 500.
  EXPECT_EQ(t.GetEffectiveBandWidth(nullptr), 500);
  t.Reversed = true;
  EXPECT_EQ(t.GetEffectiveDirection(), tedUp);
  t.SetDirection(tedIn);
  // Reversal swaps down for up and in for out, and tedIn has a band width of 0 whatever BandWidth
  // holds.
  EXPECT_EQ(t.GetEffectiveDirection(), tedOut);
  EXPECT_EQ(t.GetEffectiveBandWidth(nullptr), 0);

  TWipeTransition w;
  TValueList s;
  w.SaveToStrings(s, true, "");
  // A default wipe saves a single value. BandWidth and SmoothBand appear once they are set.
  EXPECT_EQ(s.Count(), 1);
  w.BandWidth = 12;
  w.SmoothBand = true;
  w.SaveToStrings(s, true, "");
  EXPECT_EQ(s.GetValue("BandWidth"), "12");
  EXPECT_EQ(s.GetValue("SmoothBand"), "True");
  // "TRUE" loads as true and "yes" as false. Clone keeps BandWidth.
  s.SetValue("SmoothBand", "TRUE");
  auto u = CreateTransitionFromStrings(s, "");
  auto* wu = dynamic_cast<TWipeTransition*>(u.get());
  ASSERT_TRUE(wu);
  EXPECT_EQ(wu->BandWidth, 12);
  EXPECT_TRUE(wu->SmoothBand);
  s.SetValue("SmoothBand", "yes");
  wu->LoadFromStrings(s, "");
  EXPECT_FALSE(wu->SmoothBand);
  auto c = wu->Clone();
  EXPECT_EQ(dynamic_cast<TWipeTransition&>(*c).BandWidth, 12);
}

// On a worker thread (as the control device plays them, with a work bitmap) every class ends on
// its target and reports its end on the owner's thread.
TEST(CatalogueThreads, EachClassPlaysOnAWorker) {
  // Each class plays through a TWorkBitmapDevice whose events go through a TQueuedEventPoster,
  // which this thread drains.
  std::vector<std::unique_ptr<TTransitionEffect>> all;
  all.push_back(std::make_unique<TWipeTransition>());
  all.push_back(std::make_unique<TSlideTransition>());
  all.push_back(std::make_unique<TRollTransition>());
  all.push_back(std::make_unique<TWaterfallTransition>());
  for (auto& t : all) {
    bool after = false;
    t->OnAfterTransition = [&](TTETransitionDevice&) { after = true; };
    TQueuedEventPoster poster;
    testkit::TWorkBitmapDevice dev;
    dev.SetEventPoster(&poster);
    const TBitmap32 dst = testkit::CoordPicture(37, 23, 2);
    dev.Prepare(*t, testkit::CoordPicture(37, 23, 1), dst);
    dev.Execute(false);
    // Polls up to 2000 times until OnAfterTransition sets after. A class that never finishes fails
    // the check instead of hanging.
    for (int i = 0; i < 2000 && !after; ++i) poster.ProcessEvents(5);
    EXPECT_TRUE(after) << t->ClassName();
    // The device canvas must show the target at offset (3, 3), and its guard must be intact.
    EXPECT_TRUE(testkit::SameArea(dev.Canvas, 3, 3, dst, 37, 23)) << t->ClassName();
    EXPECT_TRUE(dev.GuardIntact()) << t->ClassName();
  }
}

// The catalogue's random choices come from each run's generator (or a private one for the fixed
// dither pattern), never from the C library's program-wide generator.
TEST(CatalogueRandom, RunsLeaveTheProgramGeneratorAlone) {
  // For each class, the first rand value after seeding with 777 is recorded, then the generator is
  // seeded again and a random-direction run is exported. The next rand value must still be the
  // recorded one.
  std::vector<std::unique_ptr<TTransitionEffect>> all;
  all.push_back(std::make_unique<TWipeTransition>());
  all.push_back(std::make_unique<TSlideTransition>());
  all.push_back(std::make_unique<TRollTransition>());
  all.push_back(std::make_unique<TWaterfallTransition>());
  for (auto& t : all) {
    t->SetDirection(tedRandom);
    std::srand(777);
    const int expected = std::rand();
    std::srand(777);
    EXPECT_TRUE(testkit::ExportAndCheck(*t, 37, 23, 0));
    EXPECT_EQ(std::rand(), expected) << t->ClassName();
  }
  // The same run generator gives the same frames; the pattern does not depend on it.
  TWipeTransition w;
  // Two exports with the same arguments must be equal frame by frame.
  const auto a = testkit::ExportFrames(w, 37, 23, 0, true, 5);
  const auto b = testkit::ExportFrames(w, 37, 23, 0, true, 5);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i] == b[i]) << i;
}

}  // namespace
}  // namespace lumetra
