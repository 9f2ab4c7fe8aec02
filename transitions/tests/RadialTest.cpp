/*
 * These tests cover the radial transition. They check its geometry on a ring of positions one
 * pixel outside the picture, and frame counts per style, sub-style and smoothing level. With hard
 * edges, every pixel must be uncovered once and never covered again. Worked figures pin the hands'
 * order, a random style is drawn per run, and settings and capabilities are checked. Frames with
 * banded dirty regions must equal those with plain bounding boxes, and every style and sub-style
 * must end on the target.
 */
#include <gtest/gtest.h>

#include <set>

#include "MaskedCatalogueKit.h"
#include "transitions/teRadial.h"

namespace lumetra {
namespace {

using testkit::AllFrames;
using testkit::RevealOrder;

// This counts the frames an export delivers with every frame drawn, from CoordPicture source 1 to
// target 2.
int ExportedFrames(TTransitionEffect& T, int W, int H) {
  int n = 0;
  TTETransitionExport ex;
  testkit::SetUpExport(ex, T, 0, false);
  ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32&, std::int32_t, std::int32_t, bool&) { ++n; };
  ex.Execute(testkit::CoordPicture(W, H, 1), testkit::CoordPicture(W, H, 2));
  return n;
}

// At 640x480, P = 2 * (641 + 481) + 4 = 2248. The ring starts at (-1, -1) and runs right along y =
// -1 to x = 641 (positions 1..643). It then runs down to (641, 481) at position 1125, left to (-1,
// 481) at 1767, and up to (-1, 0) at 2248. Position 2249 is back at position 1.
TEST(Radial, GeometryOfTheWorkedFigure) {
  TRadialTransition t;
  t.SetGeometry(640, 480);
  EXPECT_EQ(t.Wp, 641);
  EXPECT_EQ(t.Hp, 481);
  EXPECT_EQ(t.P, 2248);
  EXPECT_EQ(t.Cx, 320);
  EXPECT_EQ(t.Cy, 240);
  EXPECT_EQ(t.PointOf(1), (TPoint{-1, -1}));
  EXPECT_EQ(t.PointOf(642), (TPoint{640, -1}));
  EXPECT_EQ(t.PointOf(643), (TPoint{641, -1}));
  EXPECT_EQ(t.PointOf(644), (TPoint{641, 0}));
  EXPECT_EQ(t.PointOf(641 + 481 + 3), (TPoint{641, 481}));
  EXPECT_EQ(t.PointOf(2 * 641 + 481 + 4), (TPoint{-1, 481}));
  EXPECT_EQ(t.PointOf(2248), (TPoint{-1, 0}));
  EXPECT_EQ(t.PointOf(2249), (TPoint{-1, -1}));  // wraps
  EXPECT_EQ(t.CornerPosition(TRadialTransition::cnBottomRight), 641 + 481 + 3);
  // Whole runs at that size: style 1 has P steps, style 3 a quarter of them.
  TRadialTransition one;
  EXPECT_EQ(ExportedFrames(one, 640, 480), 2248);
  one.SetSmoothingLevel(5);
  // Smoothing level 5 adds 84 frames to the run.
  EXPECT_EQ(ExportedFrames(one, 640, 480), 2248 + 84);
  TRadialTransition three;
  three.SetStyle(3);
  // 2248 / 4 = 562.
  EXPECT_EQ(ExportedFrames(three, 640, 480), 562);
}

TEST(Radial, FrameCountsPerStyle) {
  // 20 x 10: W' = 21, H' = 11, P = 68.
  struct Case {
    int Style, Sub, Level, Frames;
  };
  const Case cases[] = {
      {1, 1, 0, 68},      {1, 4, 5, 68 + 84}, {2, 1, 0, 68},       {2, 6, 5, 34 + 84},  {3, 1, 0, 17},
      {3, 4, 5, 17 + 84}, {3, 5, 5, 18 + 84}, {3, 8, 0, 18},       {4, 1, 0, 57},       {4, 6, 5, 47 + 84},
      {5, 1, 0, 57},      {5, 8, 5, 28 + 84}, {5, 9, 0, 47},       {5, 16, 5, 23 + 84}, {6, 3, 0, 34},
      {6, 8, 5, 34 + 84}, {7, 1, 0, 34},      {7, 16, 5, 17 + 84},
  };
  for (const Case& c : cases) {
    TRadialTransition t;
    t.SetStyle(std::uint16_t(c.Style));
    t.SetSubStyle(std::uint16_t(c.Sub));
    t.SetSmoothingLevel(std::uint16_t(c.Level));
    // Level 5 adds the same 84 frames to every style in this table.
    EXPECT_EQ(ExportedFrames(t, 20, 10), c.Frames) << c.Style << "/" << c.Sub << " level " << c.Level;
  }
}

TEST(Radial, HardEdgeHandsUncoverEveryPixelOnce) {
  for (int style = 1; style <= 7; ++style) {
    // Styles 5 and 7 have 16 sub-styles, and the others have 8.
    const int subs = (style == 5 || style == 7) ? 16 : 8;
    for (int sub = 1; sub <= subs; ++sub)
      for (auto [w, h] : std::vector<std::pair<int, int>>{{24, 14}, {13, 21}}) {
        TRadialTransition t;
        t.SetStyle(std::uint16_t(style));
        t.SetSubStyle(std::uint16_t(sub));
        const auto r = RevealOrder(AllFrames(t, w, h), w, h);
        EXPECT_TRUE(r.Monotonic) << style << "/" << sub;
        int missing = 0;
        // A FirstFrame entry of 0 is counted as a pixel that never showed the target.
        for (int f : r.FirstFrame) missing += f == 0;
        EXPECT_EQ(missing, 0) << style << "/" << sub << " at " << w << "x" << h;
      }
  }
}

TEST(Radial, WorkedFigures) {
  // Style 2 sub-style 1 with a hard edge: the top hand moves in frame 1, the bottom one in frame 2.
  {
    TRadialTransition t;
    t.SetStyle(2);
    const auto frames = AllFrames(t, 21, 11);
    const TBitmap32 dst = testkit::CoordPicture(21, 11, 2);
    // Despite the name, this counts pixels that already equal the target above and below the
    // middle row 5, leaving out the middle row itself.
    auto changedRows = [&](const TBitmap32& f) {
      int top = 0, bottom = 0;
      for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 21; ++x)
          if (f.Pixel(x, y) == dst.Pixel(x, y) && y != 5) (y < 5 ? top : bottom) += 1;
      return std::pair<int, int>{top, bottom};
    };
    EXPECT_GT(changedRows(frames[0]).first, 0);
    EXPECT_EQ(changedRows(frames[0]).second, 0);
    EXPECT_GT(changedRows(frames[1]).second, 0);
  }
  // Style 4 sub-style 1: about a point left of the picture, from the top-left corner clockwise.
  {
    TRadialTransition t;
    t.SetStyle(4);
    const auto r = RevealOrder(AllFrames(t, 21, 11), 21, 11);
    // The top-left corner shows within two frames, then the right side, then the bottom right,
    // then the bottom left, which is clockwise.
    EXPECT_LE(r.At(0, 0, 21), 2);
    EXPECT_GT(r.At(0, 10, 21), r.At(20, 10, 21));
    EXPECT_GT(r.At(20, 10, 21), r.At(20, 0, 21));
  }
  // Reversed style 1 sub-style 1 plays A-: counter-clockwise from the top.
  {
    TRadialTransition t;
    t.Reversed = true;
    const auto r = RevealOrder(AllFrames(t, 21, 11), 21, 11);
    // Counter-clockwise from the top, the left half comes before the right.
    EXPECT_LT(r.At(5, 0, 21), r.At(15, 0, 21));
    EXPECT_LT(r.At(0, 5, 21), r.At(20, 5, 21));
  }
}

TEST(Radial, RandomStylePerRun) {
  std::set<int> counts;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    TRadialTransition t;
    t.SetStyle(0);
    EXPECT_EQ(t.SubStyle(), 0);
    // Style 0 draws a style per run from the seed, so different seeds give different frame counts.
    counts.insert(int(AllFrames(t, 20, 10, 0, seed).size()));
    EXPECT_EQ(t.RandomStyle, 0);  // the table's transition draws nothing itself
  }
  EXPECT_GT(counts.size(), 1u);
}

TEST(Radial, ReversedAndSettings) {
  TRadialTransition t;
  EXPECT_EQ(t.GetDisplayName(), "Radial");
  EXPECT_EQ(t.GetEditorClassName(), "TMaskedTransitionEditor");
  EXPECT_EQ(t.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecDrawsWholeFrames |
                                            tecNeedsSource | tecWorkBitmap | tecSourceFromScreen |
                                            tecDirtyRects | tecThreadSafe | tecTwoPasses);
  EXPECT_EQ(t.GetSubStyleCount(5), 16);
  EXPECT_EQ(t.GetSubStyleCount(6), 8);
  // For these arguments, style 7 turns sub-style 15 into 16, and style 1 turns sub-style 2 into 1.
  EXPECT_EQ(t.GetReversedSubStyle(7, 15), 16);
  EXPECT_EQ(t.GetReversedSubStyle(1, 2), 1);
  t.SetStyle(5);
  t.SetSubStyle(16);
  EXPECT_EQ(t.SubStyle(), 16);
  t.SetStyle(3);
  // Sub-style 16 does not exist among style 3's eight, so it falls back to 1.
  EXPECT_EQ(t.SubStyle(), 1);
}

// Dirty rectangles that follow the wedges give the frames of their bounding boxes.
TEST(Radial, BandedRegionsEqualBoundingBoxes) {
  struct Case {
    int Style, Sub, Level;
  };
  const Case cases[] = {{1, 1, 5}, {2, 5, 5}, {3, 1, 5},  {3, 6, 2}, {4, 3, 5}, {5, 11, 5},
                        {6, 2, 7}, {7, 3, 5}, {7, 14, 1}, {2, 2, 0}, {3, 7, 0}, {5, 6, 0}};
  for (const Case& c : cases)
    for (std::uint16_t fps : {0, 25}) {
      // The two transitions are set up alike except for BandedRegions. Their frames are compared
      // untimed and at 25, with the same seed.
      TRadialTransition banded, boxes;
      for (TRadialTransition* t : {&banded, &boxes}) {
        t->Milliseconds = 1000;
        t->SetStyle(std::uint16_t(c.Style));
        t->SetSubStyle(std::uint16_t(c.Sub));
        t->SetSmoothingLevel(std::uint16_t(c.Level));
      }
      boxes.BandedRegions = false;
      const auto a = AllFrames(banded, 97, 71, fps, 1, true), b = AllFrames(boxes, 97, 71, fps, 1, true);
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(a[i] == b[i]) << c.Style << "/" << c.Sub << " level " << c.Level << " fps " << fps
                                  << " frame " << i;
    }
}

TEST(Radial, EveryStyleEndsOnTheTarget) {
  for (int style = 1; style <= 7; ++style) {
    const int subs = (style == 5 || style == 7) ? 16 : 8;
    for (int sub = 1; sub <= subs; ++sub)
      for (int level : {0, 5}) {
        TRadialTransition t;
        t.Milliseconds = 1000;
        t.SetStyle(std::uint16_t(style));
        t.SetSubStyle(std::uint16_t(sub));
        t.SetSmoothingLevel(std::uint16_t(level));
        // CheckEverywhere runs the configured transition through the kit's checks under the label
        // "radial".
        testkit::CheckEverywhere(t, "radial");
      }
  }
}

}  // namespace
}  // namespace lumetra
