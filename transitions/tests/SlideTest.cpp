/*
 * Checks the slide transition: how GetSlideMode turns the direction and the three flags into
 * target and source behaviours, frame counts per direction and size, and frame content. The
 * content checks use the nearest-neighbour stretch rule and the proportional corner of diagonal
 * slides. Runs with scrolling through the work bitmap must match plain copies, target pixels must
 * never turn back to source, and the settings must survive the strings, loading and Clone.
 */
#include <gtest/gtest.h>

#include "FrameSteps.h"
#include "TransitionTestKit.h"
#include "transitions/teSlide.h"

namespace lumetra {
namespace {

using testkit::CoordPicture;
using testkit::SaltOf;
using B = TSlideBehaviour;

// All ten directions a slide accepts, including the diagonals, In and Out.
constexpr TTEEffectDirection kAllDirections[] = {tedRight,    tedLeft,    tedDown,   tedUp, tedDownRight,
                                                 tedDownLeft, tedUpRight, tedUpLeft, tedIn, tedOut};

// Straight directions take one frame fewer than the rolled length. Diagonals take 36 for both
// 37x23 and 23x37. In and Out take 17 at 37x23 and 29 at 40x60.
TEST(Slide, FrameCountsPerDirectionAndSize) {
  struct Case {
    TTEEffectDirection d;
    int w, h, frames;
  };
  const Case cases[] = {
      {tedDown, 37, 23, 22},      {tedUp, 37, 23, 22},     {tedRight, 37, 23, 36}, {tedLeft, 37, 23, 36},
      {tedDownRight, 37, 23, 36}, {tedUpLeft, 23, 37, 36}, {tedIn, 37, 23, 17},    {tedOut, 37, 23, 17},
      {tedIn, 40, 60, 29},        {tedDown, 1, 1, 1},      {tedIn, 2, 3, 1},       {tedRight, 2, 3, 1},
  };
  for (const Case& c : cases) {
    TSlideTransition t;
    t.SetDirection(c.d);
    t.ElasticSrc = true;
    // Untimed export: every frame of the transition and the target picture.
    EXPECT_TRUE(testkit::ExportAndCheck(t, c.w, c.h, 0, c.frames + 1)) << DirectionToText(c.d);
  }
}

TEST(Slide, BehavioursOfEveryFlagCombination) {
  struct Case {
    TTEEffectDirection d;
    bool D, S, O;
    TSlideMode mode;
  };
  // The first behaviour is the target's and the second the source's: with no flags the target
  // slides over a source that stays. Diagonals differ from straight directions, for example
  // ElasticSrc alone leaves the target staying. tedIn gives the same pair with all flags or none.
  const Case cases[] = {
      {tedDown, false, false, false, {B::Slides, B::Stays}},
      {tedDown, false, true, false, {B::Slides, B::Stretches}},  // the table's slides
      {tedDown, false, false, true, {B::Stays, B::Slides}},
      {tedDown, true, false, false, {B::Stretches, B::Stays}},
      {tedDown, true, true, false, {B::Stretches, B::Stretches}},
      {tedDown, true, false, true, {B::Stretches, B::Slides}},
      {tedDown, false, true, true, {B::Stays, B::Stretches}},
      {tedDownRight, false, false, false, {B::Slides, B::Stays}},
      {tedDownRight, false, true, false, {B::Stays, B::Stretches}},
      {tedDownRight, false, false, true, {B::Stays, B::Slides}},
      {tedDownRight, true, true, false, {B::Stretches, B::Stays}},
      {tedDownRight, true, false, true, {B::Stretches, B::Stays}},
      {tedIn, true, true, true, {B::Stays, B::Stretches}},
      {tedIn, false, false, false, {B::Stays, B::Stretches}},
      {tedOut, false, true, true, {B::Stretches, B::Stays}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TSlideTransition::GetSlideMode(c.d, c.D, c.S, c.O), c.mode)
        << DirectionToText(c.d) << " " << c.D << c.S << c.O;

  // Reversed with no flags: the source slides out upwards over a target that stays.
  TSlideTransition t;
  t.Reversed = true;
  EXPECT_EQ(t.GetEffectiveDirection(), tedUp);
  EXPECT_TRUE(t.EffectiveSlideOut());
  EXPECT_EQ(TSlideTransition::GetSlideMode(t.GetEffectiveDirection(), t.EffectiveElasticDst(),
                                           t.EffectiveElasticSrc(), t.EffectiveSlideOut()),
            (TSlideMode{B::Stays, B::Slides}));
  // When reversed, the elastic flags swap sides, so ElasticSrc reads back as an elastic target.
  t.ElasticSrc = true;
  EXPECT_TRUE(t.EffectiveElasticDst());
  EXPECT_FALSE(t.EffectiveElasticSrc());
}

// The table's slide (tedDown, ElasticSrc): after e frames the target's last e rows are at the top and
// the whole source is squeezed into the rest by the nearest-neighbour rule.
TEST(Slide, TableSlideFrameContent) {
  const int W = 9, H = 23;
  TSlideTransition t;
  t.ElasticSrc = true;
  for (bool work : {true, false}) {
    testkit::TSteppedRun run(t, W, H, work);
    // H - 1 frames, so the last frame still leaves one source row.
    ASSERT_EQ(run.Frames(), H - 1);
    int prev = 0;
    for (int e : {1, 4, 5, 11, 22}) {
      run.Frame(e, prev);
      prev = e;
      const TBitmap32 shown = run.Shown();
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          // At e = 22, rows 0..21 show target rows 1..22, and row 22 shows source row
          // StretchSourceIndex(0, 1, 23).
          const TColor32 want = y < e ? testkit::CoordPixel(x, H - e + y, 2)
                                      : testkit::CoordPixel(x, StretchSourceIndex(y - e, H - e, H), 1);
          ASSERT_EQ(shown.Pixel(x, y), want) << "work " << work << " e " << e << " at " << x << "," << y;
        }
    }
    // One source row is left for the final image.
    EXPECT_EQ(SaltOf(run.Shown().Pixel(0, H - 1)), 1);
  }
}

TEST(Slide, StretchRuleDropsAndRepeatsLines) {
  // Shrinking 10 -> 4 takes the pixels under the centres: 1, 3, 6, 8; growing 2 -> 5 repeats.
  const int shrink[] = {1, 3, 6, 8};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(StretchSourceIndex(i, 4, 10), shrink[i]);
  const int grow[] = {0, 0, 1, 1, 1};
  // Growing 2 to 5 samples the centres at 0.2, 0.6, 1.0, 1.4, 1.8, which round down to 0, 0, 1, 1,
  // 1.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(StretchSourceIndex(i, 5, 2), grow[i]);
  // The index always stays inside the source, and equal sizes map each index to itself.
  for (int n = 1; n < 50; ++n)
    for (int i = 0; i < n; ++i) {
      EXPECT_LT(StretchSourceIndex(i, n, 37), 37);
      EXPECT_EQ(StretchSourceIndex(i, n, n), i);
    }
}

// Diagonal slide-in: the target's bottom-right part enters at the top-left corner, at the
// proportional corner (X(f), Y(f)).
TEST(Slide, DiagonalCornerFollowsProportionalGeometry) {
  const int W = 37, H = 23;
  TSlideTransition t;
  t.SetDirection(tedDownRight);
  testkit::TSteppedRun run(t, W, H, true);
  ASSERT_EQ(run.Frames(), 36);
  run.Frame(10, 0);
  // X(10) = nearest(37 / 37 * 10) = 10, Y(10) = nearest(23 / 37 * 10) = nearest(6.2) = 6.
  const TBitmap32 shown = run.Shown();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // The entering part starts at target pixel (W - 10, H - 6), its bottom-right corner.
      const TColor32 want =
          (x < 10 && y < 6) ? testkit::CoordPixel(W - 10 + x, H - 6 + y, 2) : testkit::CoordPixel(x, y, 1);
      ASSERT_EQ(shown.Pixel(x, y), want) << x << "," << y;
    }
}

// With scrolling (work bitmap) and without, every direction and flag set shows the same frames,
// also when the timed loop skips frames.
TEST(Slide, ScrollingMatchesPlainCopies) {
  // Bits 1, 2 and 4 of flags set ElasticDst, ElasticSrc and SlideOut, so the eight values cover
  // every combination. The reversed run uses the transposed size.
  for (TTEEffectDirection d : kAllDirections)
    for (int flags = 0; flags < 8; ++flags) {
      TSlideTransition t;
      t.SetDirection(d);
      t.ElasticDst = flags & 1;
      t.ElasticSrc = flags & 2;
      t.SlideOut = flags & 4;
      EXPECT_TRUE(testkit::SameFramesBothWays(t, 37, 23, {1, 3, 2, 7}))
          << DirectionToText(d) << " flags " << flags;
      t.Reversed = true;
      EXPECT_TRUE(testkit::SameFramesBothWays(t, 23, 37, {})) << DirectionToText(d) << " reversed " << flags;
    }
}

// Where a pixel shows the target (any target pixel, the target may be moving), it keeps showing the
// target for the rest of the run.
TEST(Slide, TargetPixelsStayTarget) {
  for (TTEEffectDirection d : kAllDirections)
    for (int flags = 0; flags < 8; ++flags) {
      TSlideTransition t;
      t.SetDirection(d);
      t.ElasticDst = flags & 1;
      t.ElasticSrc = flags & 2;
      t.SlideOut = flags & 4;
      // Frames come from an untimed export, compared in pairs of neighbours by which picture each
      // pixel shows.
      const auto frames = testkit::ExportFrames(t, 31, 17, 0, false);
      ASSERT_FALSE(frames.empty());
      for (std::size_t i = 1; i < frames.size(); ++i)
        for (int y = 0; y < 17; ++y)
          for (int x = 0; x < 31; ++x)
            if (SaltOf(frames[i - 1].Pixel(x, y)) == 2) {
              ASSERT_EQ(SaltOf(frames[i].Pixel(x, y)), 2)
                  << DirectionToText(d) << " flags " << flags << " frame " << i << " at " << x << "," << y;
            }
    }
}

// Every direction, size and pass setting is checked in a timed export, an untimed export and a
// live play.
TEST(Slide, EveryDirectionAtTinyAndOddSizesOneAndTwoPasses) {
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {37, 23}, {8, 3}, {100, 9}};
  for (TTEEffectDirection d : kAllDirections)
    for (auto [w, h] : sizes)
      for (bool two : {false, true}) {
        TSlideTransition t;
        t.SetDirection(d);
        t.ElasticSrc = true;
        t.Milliseconds = 1000;
        t.PassSetting = two ? teTwoPasses : teOnePass;
        EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 25, 25));
        EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 0));
        EXPECT_TRUE(testkit::PlayAndCheck(t, w, h));
      }
}

TEST(Slide, SettingsStringsAssignAndCapabilities) {
  TSlideTransition t;
  EXPECT_EQ(t.Direction(), tedDown);
  EXPECT_EQ(t.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecNeedsSource | tecWorkBitmap |
                                            tecThreadSafe | tecTwoPasses);
  EXPECT_EQ(t.GetDisplayName(), "Slide");
  EXPECT_EQ(t.GetEditorClassName(), "TSlideTransitionEditor");
  TValueList s;
  // The prefix "P." goes before every key; at the defaults only one line is written.
  t.SaveToStrings(s, true, "P.");
  EXPECT_EQ(s.Count(), 1);
  t.ElasticSrc = true;
  t.SetDirection(tedUpLeft);
  t.Milliseconds = 1000;
  t.SaveToStrings(s, true, "P.");
  EXPECT_EQ(s.GetValue("P.ElasticSrc"), "True");
  // ElasticDst is still at its default, so the omitting save leaves it out, while the full save
  // writes SlideOut as "False".
  EXPECT_FALSE(s.HasName("P.ElasticDst"));
  EXPECT_EQ(s.GetValue("P.Direction"), "Up and left");
  TValueList all;
  t.SaveToStrings(all, false, "");
  EXPECT_EQ(all.GetValue("SlideOut"), "False");
  // The mixed-case "tRUE" still reads as true when loaded.
  s.SetValue("P.SlideOut", "tRUE");
  auto u = CreateTransitionFromStrings(s, "P.");
  auto* su = dynamic_cast<TSlideTransition*>(u.get());
  ASSERT_TRUE(su);
  EXPECT_TRUE(su->ElasticSrc);
  EXPECT_TRUE(su->SlideOut);
  EXPECT_FALSE(su->ElasticDst);
  EXPECT_EQ(su->Direction(), tedUpLeft);
  auto c = su->Clone();
  auto* sc = dynamic_cast<TSlideTransition*>(c.get());
  ASSERT_TRUE(sc);
  // The clone keeps all three flags as loaded.
  EXPECT_TRUE(sc->SlideOut && sc->ElasticSrc && !sc->ElasticDst);
}

}  // namespace
}  // namespace lumetra
