/*
 * Tests the block transition: how many cells and frames a grid gives for block sizes, counts and
 * jigsaw cells, and the order CellOf visits cells in each style and sub-style. It also checks the
 * frame each pixel is uncovered in, the spread of the shuffled order over seeds, and the setters,
 * saving, loading and cloning. RevealOrder's At gives the frame in which a pixel changed, with 0
 * meaning it changed only with the final picture, so orders can be read from the exported frames.
 */
#include <gtest/gtest.h>

#include <map>

#include "MaskedCatalogueKit.h"
#include "platform/pixels/Rounding.h"
#include "transitions/teBlock.h"

namespace lumetra {
namespace {

using testkit::AllFrames;
using testkit::RevealOrder;
using TCell = TBlockTransition::TCell;

TEST(Blocks, GridsAndFrameCounts) {
  struct Case {
    int BlockW, BlockH, Cols, Rows, W, H;
    bool Puzzle, Dual;
    int Style, C, R, Frames;
  };
  // Frames are mostly one fewer than cells: 8x6 = 48 cells give 47, and dual style 2 gives 23.
  // Jigsaw cells stay at least 15 pixels, so blocks of 5 across 100 give 6 columns. Asking for
  // 200x9 cells on 7x5 pixels gives 7x5 cells and 34 frames.
  const Case cases[] = {
      {50, 50, 0, 0, 400, 300, false, false, 1, 8, 6, 47},
      {50, 50, 0, 0, 400, 300, false, true, 2, 8, 6, 23},
      {50, 50, 0, 0, 400, 300, false, true, 1, 8, 6, 47},  // style 1 has no second end
      {5, 50, 0, 0, 100, 60, true, false, 2, 6, 1, 5},     // cells of at least 15 pixels
      {50, 50, 0, 0, 10, 10, true, false, 2, 1, 1, 1},     // narrower than one jigsaw cell
      {0, 0, 3, 2, 30, 20, false, false, 3, 3, 2, 5},
      {50, 50, 0, 0, 37, 23, false, false, 1, 1, 1, 1},  // one cell still gets its frame
      {1, 1, 0, 0, 7, 5, false, false, 2, 7, 5, 34},     // one pixel per cell
      {0, 0, 200, 9, 7, 5, false, false, 2, 7, 5, 34},   // never more cells than pixels
  };
  for (const Case& c : cases) {
    TBlockTransition t;
    // Each axis gets either a count or a block size; the other setter would clear it.
    if (c.Cols)
      t.SetCols(c.Cols);
    else
      t.SetBlockWidth(c.BlockW);
    if (c.Rows)
      t.SetRows(c.Rows);
    else
      t.SetBlockHeight(c.BlockH);
    t.Puzzle = c.Puzzle;
    t.Dual = c.Dual;
    t.SetStyle(std::uint16_t(c.Style));
    EXPECT_EQ(TBlockTransition::GridCount(t.Cols(), t.BlockWidth(), c.W, c.Puzzle), c.C);
    EXPECT_EQ(TBlockTransition::GridCount(t.Rows(), t.BlockHeight(), c.H, c.Puzzle), c.R);
    EXPECT_EQ(AllFrames(t, c.W, c.H).size(), std::size_t(c.Frames)) << c.W << "x" << c.H;
  }
}

TEST(Blocks, CellOrders) {
  const std::vector<std::uint32_t> none;
  // Builds the whole visit order for C columns and R rows, steps 1..C*R; only style 4 needs the
  // precomputed spiral list, whose flag is sub <= 2.
  auto order = [&](int style, int sub, bool dual, int C, int R) {
    std::vector<TCell> cells;
    const auto list = style == 4 ? TBlockTransition::SpiralOrder(C, R, sub <= 2) : none;
    for (int n = 1; n <= C * R; ++n)
      cells.push_back(
          TBlockTransition::CellOf(std::uint16_t(style), std::uint16_t(sub), dual, C, R, list, n));
    return cells;
  };
  using V = std::vector<TCell>;
  // Cells read as {row, column}: style 3 sub-style 1 snakes along row 1 and back along row 2.
  EXPECT_EQ(order(3, 1, false, 3, 2), (V{{1, 1}, {1, 2}, {1, 3}, {2, 3}, {2, 2}, {2, 1}}));
  EXPECT_EQ(order(3, 2, false, 3, 2), (V{{2, 1}, {2, 2}, {2, 3}, {1, 3}, {1, 2}, {1, 1}}));
  EXPECT_EQ(order(3, 3, false, 3, 2), (V{{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 3}, {2, 3}}));
  EXPECT_EQ(order(2, 1, false, 3, 2), (V{{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}}));
  EXPECT_EQ(order(2, 3, false, 3, 2), (V{{2, 1}, {2, 2}, {2, 3}, {1, 1}, {1, 2}, {1, 3}}));
  // Sub-style 5 goes down each column in turn instead of along the rows.
  EXPECT_EQ(order(2, 5, false, 3, 2), (V{{1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}}));
  EXPECT_EQ(order(2, 7, false, 3, 2), (V{{1, 3}, {2, 3}, {1, 2}, {2, 2}, {1, 1}, {2, 1}}));
  EXPECT_EQ(order(2, 8, false, 3, 2), (V{{2, 1}, {1, 1}, {2, 2}, {1, 2}, {2, 3}, {1, 3}}));
  EXPECT_EQ(order(4, 1, false, 3, 3),
            (V{{1, 1}, {1, 2}, {1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {2, 1}, {2, 2}}));
  EXPECT_EQ(order(4, 3, false, 3, 3),
            (V{{1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {2, 2}}));
  EXPECT_EQ(order(4, 2, false, 3, 3).front(), (TCell{2, 2}));  // from the centre outward
  // Dual: the steps alternate between both ends; sub-style 2 plays as 1.
  EXPECT_EQ(order(2, 1, true, 3, 2), (V{{1, 1}, {2, 3}, {1, 2}, {2, 2}, {1, 3}, {2, 1}}));
  EXPECT_EQ(order(2, 2, true, 3, 2), order(2, 1, true, 3, 2));
  // Every order visits every cell once.
  for (int style = 2; style <= 4; ++style)
    for (int sub = 1; sub <= (style == 2 ? 8 : 4); ++sub)
      for (bool dual : {false, true}) {
        // Sorted by row then column, the cells of a 5x4 grid must be each of the 20 exactly once.
        auto cells = order(style, sub, dual, 5, 4);
        std::sort(cells.begin(), cells.end(), [](const TCell& a, const TCell& b) {
          return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col;
        });
        for (int i = 0; i < 20; ++i)
          EXPECT_EQ(cells[std::size_t(i)], (TCell{i / 5 + 1, i % 5 + 1})) << style << "/" << sub;
      }
}

TEST(Blocks, DualFramesUncoverBothEnds) {
  TBlockTransition t;
  t.SetStyle(2);
  t.Dual = true;
  // Dual style 2 on 8x6 cells of 50 pixels takes 23 frames: both end cells are uncovered in frame
  // 1 and the next cell from each end in frame 2.
  const auto frames = AllFrames(t, 400, 300);
  ASSERT_EQ(frames.size(), 23u);
  const auto r = RevealOrder(frames, 400, 300);
  EXPECT_TRUE(r.Monotonic);
  EXPECT_EQ(r.At(0, 0, 400), 1);  // top-left cell
  EXPECT_EQ(r.At(49, 49, 400), 1);
  EXPECT_EQ(r.At(399, 299, 400), 1);  // bottom-right cell
  EXPECT_EQ(r.At(350, 250, 400), 1);
  EXPECT_EQ(r.At(50, 0, 400), 2);  // then the next cell from each end
  EXPECT_EQ(r.At(349, 299, 400), 2);
  EXPECT_EQ(r.At(100, 0, 400), 3);
}

TEST(Blocks, SnakeOnAThreeByTwoGrid) {
  TBlockTransition t;
  t.SetStyle(3);
  t.SetCols(3);
  t.SetRows(2);
  const auto r = RevealOrder(AllFrames(t, 30, 20), 30, 20);
  EXPECT_EQ(r.At(5, 5, 30), 1);
  EXPECT_EQ(r.At(15, 5, 30), 2);
  EXPECT_EQ(r.At(25, 5, 30), 3);
  EXPECT_EQ(r.At(25, 15, 30), 4);
  EXPECT_EQ(r.At(15, 15, 30), 5);
  EXPECT_EQ(r.At(5, 15, 30), 0);  // the last cell comes with the final picture
}

TEST(Blocks, JigsawPiecesLeaveOnlyTheLastCell) {
  // Style 2 ends with the bottom-right cell: after the frames everything else is uncovered,
  // notches at the border included, and nothing of that last cell's own core.
  for (auto [w, h] : std::vector<std::pair<int, int>>{{200, 150}, {163, 97}}) {
    TBlockTransition t;
    t.SetStyle(2);
    t.Puzzle = true;
    const int C = TBlockTransition::GridCount(0, 50, w, true),
              R = TBlockTransition::GridCount(0, 50, h, true);
    const auto frames = AllFrames(t, w, h);
    ASSERT_EQ(frames.size(), std::size_t(C * R - 1));
    const auto rv = RevealOrder(frames, w, h);
    EXPECT_TRUE(rv.Monotonic);
    // left and top are the last cell's edges, and k is the notch reach: the smaller cell side
    // divided by 3.5, rounded. Pixels at least k inside that cell stay covered, and all those more
    // than k outside it are uncovered; the strip in between is not checked.
    const int left = Round(double(w) / C * (C - 1)), top = Round(double(h) / R * (R - 1));
    const int k = Round(std::min(h / R, w / C) / 3.5);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool core = x >= left + k && y >= top + k;
        const bool near = x >= left - k && y >= top - k;
        if (core) {
          EXPECT_EQ(rv.At(x, y, w), 0) << x << "," << y;
        }
        if (!near) {
          EXPECT_GT(rv.At(x, y, w), 0) << x << "," << y << " at " << w << "x" << h;
        }
      }
  }
}

TEST(Blocks, ShuffleIsUniformAndUsesTheRunsGenerator) {
  // Three one-pixel cells: the first two frames tell the order. Each of the six orders should
  // come about equally often.
  std::map<std::pair<int, int>, int> seen;
  // 6000 seeds over 6 orders expect about 1000 each; the bounds allow 80 either way.
  for (std::uint32_t seed = 1; seed <= 6000; ++seed) {
    TBlockTransition t;
    t.SetCols(3);
    t.SetRows(1);
    const auto r = RevealOrder(AllFrames(t, 3, 1, 0, seed), 3, 1);
    int first = -1, second = -1;
    for (int x = 0; x < 3; ++x) {
      if (r.At(x, 0, 3) == 1) first = x;
      if (r.At(x, 0, 3) == 2) second = x;
    }
    ++seen[{first, second}];
  }
  ASSERT_EQ(seen.size(), 6u);
  for (const auto& [order, n] : seen) {
    EXPECT_GT(n, 920) << order.first << order.second;
    EXPECT_LT(n, 1080) << order.first << order.second;
  }
  // The same seed gives the same order.
  TBlockTransition a, b;
  // Equal seeds must give identical frame lists.
  EXPECT_EQ(AllFrames(a, 60, 40, 0, 77), AllFrames(b, 60, 40, 0, 77));
}

TEST(Blocks, SettersStringsAndAssign) {
  TBlockTransition t;
  EXPECT_EQ(t.GetDisplayName(), "Blocks");
  EXPECT_EQ(t.GetEditorClassName(), "TBlockTransitionEditor");
  EXPECT_EQ(t.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecDrawsWholeFrames |
                                            tecNeedsSource | tecWorkBitmap | tecSourceFromScreen |
                                            tecDirtyRects | tecThreadSafe | tecTwoPasses);
  // Reversing pairs sub-style 7 with 8 for style 2 and 3 with 4 for style 4; style 1 keeps its
  // only sub-style.
  EXPECT_EQ(t.GetReversedSubStyle(2, 7), 8);
  EXPECT_EQ(t.GetReversedSubStyle(4, 3), 4);
  EXPECT_EQ(t.GetReversedSubStyle(1, 1), 1);
  // A count clears the block size and a size clears the count; negative values become 1, and a
  // zero count leaves both as they were.
  t.SetCols(10);
  EXPECT_EQ(t.BlockWidth(), 0);
  t.SetBlockWidth(40);
  EXPECT_EQ(t.Cols(), 0);
  EXPECT_EQ(t.BlockWidth(), 40);
  t.SetBlockHeight(-3);
  EXPECT_EQ(t.BlockHeight(), 1);
  t.SetRows(0);  // unchanged: nothing happens
  EXPECT_EQ(t.BlockHeight(), 1);
  t.SetRows(-2);
  EXPECT_EQ(t.Rows(), 1);
  EXPECT_EQ(t.BlockHeight(), 0);

  TValueList s;
  TBlockTransition def;
  // With the first argument true an untouched transition writes only its class name; with false
  // every setting is written, Cols 0 beside BlockWidth 50.
  def.SaveToStrings(s, true, "");
  EXPECT_EQ(s.Count(), 1);  // only the class name
  s.Clear();
  def.SaveToStrings(s, false, "");
  EXPECT_EQ(s.GetValue("BlockWidth"), "50");
  EXPECT_EQ(s.GetValue("Cols"), "0");
  EXPECT_EQ(s.GetValue("Dual"), "False");

  t.Puzzle = true;
  t.SetStyle(3);
  s.Clear();
  // Of each count and size pair only the one in use is written, BlockWidth 40 and Rows 1; Dual,
  // still false, and SmoothingLevel are left out.
  t.SaveToStrings(s, true, "T.");
  EXPECT_EQ(s.GetValue("T.BlockWidth"), "40");
  EXPECT_EQ(s.GetValue("T.Rows"), "1");
  EXPECT_FALSE(s.HasName("T.BlockHeight"));
  EXPECT_FALSE(s.HasName("T.Cols"));
  EXPECT_EQ(s.GetValue("T.Puzzle"), "True");
  EXPECT_FALSE(s.HasName("T.Dual"));
  EXPECT_FALSE(s.HasName("T.SmoothingLevel"));
  // Boolean text is read regardless of case.
  s.SetValue("T.Dual", "tRUE");
  auto u = CreateTransitionFromStrings(s, "T.");
  auto* b = dynamic_cast<TBlockTransition*>(u.get());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->BlockWidth(), 40);
  EXPECT_EQ(b->Cols(), 0);
  EXPECT_EQ(b->Rows(), 1);
  EXPECT_EQ(b->BlockHeight(), 0);
  EXPECT_TRUE(b->Puzzle);
  EXPECT_TRUE(b->Dual);
  EXPECT_EQ(b->Style(), 3);

  // Clone keeps which of count and size is in use, as well as the flags.
  auto c = t.Clone();
  auto* cb = dynamic_cast<TBlockTransition*>(c.get());
  ASSERT_TRUE(cb);
  EXPECT_EQ(cb->Rows(), 1);
  EXPECT_EQ(cb->BlockHeight(), 0);
  EXPECT_EQ(cb->BlockWidth(), 40);
  EXPECT_TRUE(cb->Puzzle);
}

TEST(Blocks, EveryStyleEndsOnTheTarget) {
  // Every style and sub-style, in plain, dual and jigsaw variants on 7x5 blocks, goes through the
  // shared end-on-target checks.
  for (int style = 1; style <= 4; ++style) {
    const int subs = style == 1 ? 1 : style == 2 ? 8 : 4;
    for (int sub = 1; sub <= subs; ++sub)
      for (int variant = 0; variant < 3; ++variant) {
        TBlockTransition t;
        t.Milliseconds = 1000;
        t.SetStyle(std::uint16_t(style));
        t.SetSubStyle(std::uint16_t(sub));
        t.SetBlockWidth(7);
        t.SetBlockHeight(5);
        t.Dual = variant == 1;
        t.Puzzle = variant == 2;
        testkit::CheckEverywhere(t, "blocks");
      }
  }
  // Many one-pixel cells per frame go through the mask (more than 100 a frame) with and without
  // dirty rectangles (up to 650 cells).
  for (std::uint16_t fps : {5, 2}) {
    TBlockTransition t;
    t.Milliseconds = 1000;
    t.SetBlockWidth(1);
    t.SetBlockHeight(1);
    EXPECT_TRUE(testkit::ExportAndCheck(t, 60, 40, fps, fps));
    t.SetStyle(3);
    EXPECT_TRUE(testkit::ExportAndCheck(t, 60, 40, fps, fps));
    EXPECT_TRUE(RevealOrder(AllFrames(t, 60, 40, fps), 60, 40).Monotonic);
  }
}

}  // namespace
}  // namespace lumetra
