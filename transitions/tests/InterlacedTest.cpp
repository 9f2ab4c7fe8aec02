/*
 * Tests the Interlaced transition's order of uncovering. Style 1 uncovers whole rows or columns,
 * one per step, in orders set by its sub-styles. Style 2 uncovers rectangular rings, the border
 * first, then the innermost ring, meeting at inset 1. The tests read the order back from exported
 * frames with RevealOrder, and check frame counts with smoothing, reversal and setting limits.
 * They also check that rings passed as dirty rectangles draw like the square region, and that
 * every style ends on the target.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "MaskedCatalogueKit.h"
#include "transitions/teIntrlc.h"

namespace lumetra {
namespace {

using testkit::AllFrames;
using testkit::RevealOrder;

// The line each frame uncovers, read from the frames of a step-by-step export (rows, or columns
// for the column sub-styles).
std::vector<int> UncoveredLines(TInterlacedTransition& T, int W, int H, bool Columns) {
  // Each line is probed at its first pixel and stored at the index of the frame that first shows
  // it; frames that uncover no line keep -1.
  const auto frames = AllFrames(T, W, H);
  const auto reveal = RevealOrder(frames, W, H);
  std::vector<int> lines(frames.size(), -1);
  const int n = Columns ? W : H;
  for (int line = 0; line < n; ++line) {
    const int f = Columns ? reveal.At(line, 0, W) : reveal.At(0, line, W);
    if (f >= 1) lines[std::size_t(f - 1)] = line;
  }
  return lines;
}

TEST(Interlaced, LineOrdersOfTheWorkedFigures) {
  struct Case {
    int Sub, W, H;
    std::vector<int> Lines;
  };
  // Sub-style 3 at height 10 takes the even rows downward, then the odd rows upward; sub-style 4
  // takes the odd rows upward, then the even rows downward.
  const Case cases[] = {
      {3, 4, 10, {0, 2, 4, 6, 8, 9, 7, 5, 3, 1}},
      {1, 4, 10, {9, 0, 7, 2, 5, 4, 3, 6, 1, 8}},
      {4, 4, 10, {9, 7, 5, 3, 1, 0, 2, 4, 6, 8}},
      {7, 4, 11, {0, 2, 4, 6, 8, 10, 1, 3, 5, 7, 9}},
      {8, 4, 11, {9, 7, 5, 3, 1, 10, 8, 6, 4, 2, 0}},
      {2, 6, 3, {5, 0, 3, 2, 1, 4}},
      {5, 5, 2, {0, 2, 4, 3, 1}},
      // Sizes where two sweeps of unequal length take turns: the longer one finishes alone.
      {1, 3, 5, {3, 0, 1, 2, 4}},
      {7, 3, 10, {0, 2, 4, 6, 8, 1, 3, 5, 7, 9}},
      {8, 3, 10, {9, 7, 5, 3, 1, 8, 6, 4, 2, 0}},
      {10, 6, 2, {5, 3, 1, 4, 2, 0}},
  };
  for (const Case& c : cases) {
    TInterlacedTransition t;
    t.SetSubStyle(std::uint16_t(c.Sub));
    ASSERT_EQ(t.SubStyle(), c.Sub);
    // UsesColumns decides whether lines are read as columns, as it must for sub-styles 2, 5 and 10
    // here.
    EXPECT_EQ(UncoveredLines(t, c.W, c.H, TInterlacedTransition::UsesColumns(1, std::uint16_t(c.Sub))),
              c.Lines)
        << "sub-style " << c.Sub << " at " << c.W << "x" << c.H;
  }
}

TEST(Interlaced, EveryLineIsDrawnExactlyOnceAtEverySize) {
  // For each sub-style and every length from 1 to 17, steps 1 to n must name each line once, and
  // step n + 1 must return -1.
  for (int sub = 1; sub <= 10; ++sub)
    for (int n = 1; n <= 17; ++n) {
      const bool columns = TInterlacedTransition::UsesColumns(1, std::uint16_t(sub));
      const int W = columns ? n : 3, H = columns ? 3 : n;
      std::multiset<int> seen;
      for (int j = 1; j <= n; ++j)
        seen.insert(TInterlacedTransition::LineOfStep(1, std::uint16_t(sub), W, H, j));
      for (int line = 0; line < n; ++line) EXPECT_EQ(seen.count(line), 1u) << "sub " << sub << " size " << n;
      EXPECT_EQ(TInterlacedTransition::LineOfStep(1, std::uint16_t(sub), W, H, n + 1), -1);
    }
  for (int m = 1; m <= 21; ++m) {
    // Style 2 has (m + 1) / 2 rings over the shorter side m, so 5 and 6 both give 3, and each ring
    // depth must come from exactly one step.
    const int rings = (m + 1) / 2;
    std::multiset<int> seen;
    for (int j = 1; j <= rings; ++j) seen.insert(TInterlacedTransition::LineOfStep(2, 1, m, m + 5, j));
    for (int d = 0; d < rings; ++d) EXPECT_EQ(seen.count(d), 1u) << "rings of " << m;
  }
}

TEST(Interlaced, RingsCloseInAndOpenOut) {
  TInterlacedTransition t;
  t.SetStyle(2);
  const auto frames = AllFrames(t, 100, 80);
  // 100x80 gives 80 / 2 = 40 rings, one per frame.
  ASSERT_EQ(frames.size(), 40u);
  const auto reveal = RevealOrder(frames, 100, 80);
  EXPECT_TRUE(reveal.Monotonic);
  EXPECT_EQ(reveal.At(0, 0, 100), 1);  // the border outline first
  EXPECT_EQ(reveal.At(99, 79, 100), 1);
  EXPECT_EQ(reveal.At(39, 39, 100), 2);  // then the innermost ring
  EXPECT_EQ(reveal.At(60, 40, 100), 2);
  EXPECT_EQ(reveal.At(1, 1, 100), 40);  // the sweeps meet at inset 1
  for (int f : reveal.FirstFrame) EXPECT_GE(f, 1);
  // Sizes whose ring counts differ: every ring once, none outside.
  for (int m : {5, 6, 9, 10}) {
    TInterlacedTransition u;
    u.SetStyle(2);
    const auto r = RevealOrder(AllFrames(u, m, m + 3), m, m + 3);
    for (int f : r.FirstFrame) EXPECT_GE(f, 1) << m;
  }
}

TEST(Interlaced, FrameCountsWithAndWithoutSmoothing) {
  struct Case {
    int Style, Sub, Level, W, H, Frames;
  };
  // With smoothing, the line steps drop to half the lines rounded up (31 columns give 16, 21 rows
  // give 11), plus extra frames: 14 at level 2 and 84 at level 5.
  const Case cases[] = {
      {1, 1, 0, 30, 20, 20},       {1, 2, 0, 30, 20, 30},      {1, 3, 0, 30, 20, 20},
      {1, 5, 0, 30, 20, 30},       {1, 1, 2, 30, 20, 10 + 14}, {1, 2, 2, 31, 20, 16 + 14},
      {1, 1, 5, 30, 21, 11 + 84},  {1, 3, 2, 30, 20, 20 + 14}, {2, 1, 0, 100, 80, 40},
      {2, 1, 2, 100, 80, 20 + 14}, {2, 1, 2, 7, 9, 2 + 14},
  };
  for (const Case& c : cases) {
    TInterlacedTransition t;
    t.SetStyle(std::uint16_t(c.Style));
    t.SetSubStyle(std::uint16_t(c.Sub));
    t.SetSmoothingLevel(std::uint16_t(c.Level));
    EXPECT_EQ(AllFrames(t, c.W, c.H).size(), std::size_t(c.Frames))
        << c.Style << "/" << c.Sub << " level " << c.Level << " " << c.W << "x" << c.H;
  }
}

TEST(Interlaced, ReversedAndSettings) {
  TInterlacedTransition t;
  EXPECT_EQ(t.GetDisplayName(), "Interlaced");
  EXPECT_EQ(t.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecDrawsWholeFrames |
                                            tecNeedsSource | tecWorkBitmap | tecSourceFromScreen |
                                            tecDirtyRects | tecThreadSafe |
                                            tecTwoPasses);  // style 2's rings as dirty rectangles
  // Clearing RingRegions drops tecDirtyRects.
  t.RingRegions = false;
  EXPECT_EQ(t.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecDrawsWholeFrames |
                                            tecNeedsSource | tecWorkBitmap | tecSourceFromScreen |
                                            tecThreadSafe | tecTwoPasses);
  t.RingRegions = true;
  // Reversal swaps sub-styles 3 and 4, and 9 and 10, and keeps sub-style 1, also under style 2.
  EXPECT_EQ(t.GetReversedSubStyle(1, 3), 4);
  EXPECT_EQ(t.GetReversedSubStyle(1, 10), 9);
  EXPECT_EQ(t.GetReversedSubStyle(1, 1), 1);
  EXPECT_EQ(t.GetReversedSubStyle(2, 1), 1);
  t.SetSubStyle(3);
  t.Reversed = true;
  // Reversed sub-style 3 at 2x10 must give sub-style 4's order from the table above.
  EXPECT_EQ(UncoveredLines(t, 2, 10, false), (std::vector<int>{9, 7, 5, 3, 1, 0, 2, 4, 6, 8}));
  // Sub-style 11 is out of range and ignored, so 3 is kept.
  t.SetSubStyle(11);
  EXPECT_EQ(t.SubStyle(), 3);
  auto c = CreateTransitionByClassName("TInterlacedTransition");
  ASSERT_TRUE(c);
}

// Rings handed over as dirty rectangles give the frames of the square region about them.
TEST(Interlaced, RingRectanglesEqualTheSquareRegion) {
  for (int level : {0, 1, 2, 5})
    for (auto [w, h, fps] : std::vector<std::tuple<int, int, std::uint16_t>>{
             {100, 80, 0}, {100, 80, 25}, {161, 97, 25}, {37, 23, 0}, {230, 60, 25}, {45, 130, 10}}) {
      // Both get the same time, style and smoothing level, and only RingRegions differs, so any
      // frame difference comes from drawing rings as rectangles.
      TInterlacedTransition rings, square;
      for (TInterlacedTransition* t : {&rings, &square}) {
        t->Milliseconds = 1000;
        t->SetStyle(2);
        t->SetSmoothingLevel(std::uint16_t(level));
      }
      square.RingRegions = false;
      const auto a = AllFrames(rings, w, h, fps, 1, true), b = AllFrames(square, w, h, fps, 1, true);
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(a[i] == b[i]) << "level " << level << " " << w << "x" << h << " fps " << fps << " frame "
                                  << i;
    }
}

TEST(Interlaced, EveryStyleEndsOnTheTarget) {
  for (int style = 1; style <= 2; ++style)
    for (int sub = 1; sub <= (style == 1 ? 10 : 1); ++sub)
      for (int level : {0, 2}) {
        TInterlacedTransition t;
        t.Milliseconds = 1000;
        t.SetStyle(std::uint16_t(style));
        t.SetSubStyle(std::uint16_t(sub));
        t.SetSmoothingLevel(std::uint16_t(level));
        testkit::CheckEverywhere(t, "interlaced");
      }
  TInterlacedTransition r;
  r.Milliseconds = 1000;
  r.SetStyle(0);
  testkit::CheckEverywhere(r, "interlaced random");
}

}  // namespace
}  // namespace lumetra
