/*
 * Tests the circle transition: its frame counts and centres for each style and sub-style, the
 * order in which a growing or shrinking circle reveals pixels, its reversed sub-styles and
 * capability bits, and that painting only rings gives the same frames as painting every disc.
 * AllFrames renders a run into a list of frames. RevealOrder turns that list into the frame at
 * which each pixel is first shown, read with At(x, y, width). CheckEverywhere then runs each style
 * and smoothing level to its end.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "MaskedCatalogueKit.h"
#include "transitions/teCircle.h"

namespace lumetra {
namespace {

using testkit::AllFrames;
using testkit::RevealOrder;

TEST(Circle, FrameCountsAndCentres) {
  struct Case {
    int Style, Sub, W, H, Frames;
    TPoint Centre;
  };
  // Centres take the integer half of a side, so 3x5 gives (1, 2) and a width of 37 gives 18. Style
  // 2 centres on a corner, and style 3 centres on the middle of an edge.
  const Case cases[] = {
      {1, 1, 200, 100, 113, {100, 50}},  // Round(sqrt(50^2 + 100^2)) + 1
      {1, 2, 200, 100, 113, {100, 50}},  {2, 1, 300, 400, 501, {0, 0}},   {2, 2, 300, 400, 501, {300, 400}},
      {2, 7, 300, 400, 501, {0, 400}},   {2, 8, 300, 400, 501, {300, 0}}, {3, 1, 300, 400, 362, {0, 200}},
      {3, 6, 300, 400, 362, {300, 200}}, {3, 3, 300, 400, 428, {150, 0}}, {3, 8, 37, 23, 30, {18, 23}},
      {1, 1, 3, 5, 3, {1, 2}},           {1, 1, 2, 2, 2, {1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TCircleTransition::FramesOf(std::uint16_t(c.Style), std::uint16_t(c.Sub), c.W, c.H), c.Frames)
        << c.Style << "/" << c.Sub << " " << c.W << "x" << c.H;
    EXPECT_EQ(TCircleTransition::CentreOf(std::uint16_t(c.Style), std::uint16_t(c.Sub), c.W, c.H), c.Centre)
        << c.Style << "/" << c.Sub;
  }

  // What the runs really play.
  TCircleTransition t;
  EXPECT_EQ(AllFrames(t, 200, 100).size(), 113u);
  t.SetSmoothingLevel(5);
  EXPECT_EQ(AllFrames(t, 200, 100).size(), 113u + 84u);
  TCircleTransition corner;
  corner.SetStyle(2);
  // A corner of 30x40 lies 50 from the opposite corner, giving 50 + 1 frames, just as 300x400
  // gives 501.
  EXPECT_EQ(AllFrames(corner, 30, 40).size(), 51u);
}

TEST(Circle, GrowingFromTheCentreAndShrinkingOntoIt) {
  TCircleTransition grow;
  const auto g = RevealOrder(AllFrames(grow, 200, 100), 200, 100);
  EXPECT_TRUE(g.Monotonic);
  EXPECT_EQ(g.At(99, 49, 200), 1);  // the four pixels about the centre first
  EXPECT_EQ(g.At(100, 50, 200), 1);
  EXPECT_EQ(g.At(150, 50, 200), 51);  // radius 50.5 reached in frame 51
  // The corner lies about 111.8 from the centre, so the growing circle reaches it only in the last
  // dozen frames.
  EXPECT_GT(g.At(0, 0, 200), 100);
  for (int f : g.FirstFrame) EXPECT_GE(f, 1);  // the last circle covers the corners

  TCircleTransition shrink;
  shrink.SetSubStyle(2);
  // With sub-style 2 the circle starts large and shrinks onto the centre.
  const auto s = RevealOrder(AllFrames(shrink, 200, 100), 200, 100);
  EXPECT_TRUE(s.Monotonic);
  // The corners first (the first circle, radius 112, still holds the whole picture)...
  EXPECT_EQ(s.At(0, 0, 200), 2);
  EXPECT_EQ(s.At(199, 99, 200), 2);
  for (int f : s.FirstFrame) EXPECT_GE(f, 2);
  EXPECT_EQ(s.At(100, 50, 200), 113);  // and the centre last
  // This pixel lies 50 from the centre, so the shrinking circle uncovers it only near the end of
  // the run.
  EXPECT_GT(s.At(150, 50, 200), 60);
}

TEST(Circle, ReversedAndSettings) {
  TCircleTransition t;
  EXPECT_EQ(t.GetDisplayName(), "Circle");
  EXPECT_EQ(t.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecDrawsWholeFrames |
                                            tecNeedsSource | tecWorkBitmap | tecSourceFromScreen |
                                            tecDirtyRects | tecThreadSafe |
                                            tecTwoPasses);  // the ring as dirty rectangles
  // Without ring painting only tecDirtyRects drops out of the capabilities.
  t.AnnulusPainting = false;
  EXPECT_EQ(t.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecDrawsWholeFrames |
                                            tecNeedsSource | tecWorkBitmap | tecSourceFromScreen |
                                            tecThreadSafe | tecTwoPasses);
  t.AnnulusPainting = true;
  // The reversed sub-styles swap like this: style 3 sub-styles 2 and 6, style 2 sub-styles 7 and
  // 3, style 1 sub-styles 1 and 2.
  EXPECT_EQ(t.GetReversedSubStyle(3, 2), 6);
  EXPECT_EQ(t.GetReversedSubStyle(2, 7), 3);
  EXPECT_EQ(t.GetReversedSubStyle(1, 1), 2);
  t.SetStyle(3);
  t.SetSubStyle(2);
  t.Reversed = true;
  // Sub-style 6: the circle about the right edge's middle shrinks onto it.
  const auto r = RevealOrder(AllFrames(t, 40, 20), 40, 20);
  // The far corner is uncovered at once, because the shrinking circle starts outside it.
  EXPECT_LE(r.At(0, 0, 40), 2);
  // The right edge's middle is the centre the circle shrinks onto, so it is revealed after the
  // middle of the picture.
  EXPECT_GT(r.At(39, 10, 40), r.At(20, 10, 40));
}

// Painting only the rings that later discs leave visible gives the frames of painting every disc.
TEST(Circle, RingPaintingEqualsPaintingEveryDisc) {
  struct Case {
    int Style, Sub, Level;
  };
  const Case cases[] = {{1, 1, 5}, {1, 2, 5}, {2, 1, 5}, {2, 6, 5}, {3, 3, 7}, {3, 8, 1},
                        {1, 2, 7}, {1, 1, 0}, {1, 2, 0}, {2, 5, 0}, {3, 4, 0}};
  for (const Case& c : cases)
    for (auto [w, h, fps] :
         std::vector<std::tuple<int, int, std::uint16_t>>{{61, 43, 0}, {61, 43, 25}, {230, 170, 25}}) {
      TCircleTransition fast, naive;
      for (TCircleTransition* t : {&fast, &naive}) {
        t->Milliseconds = 1000;
        t->SetStyle(std::uint16_t(c.Style));
        t->SetSubStyle(std::uint16_t(c.Sub));
        t->SetSmoothingLevel(std::uint16_t(c.Level));
      }
      naive.AnnulusPainting = false;
      const auto a = AllFrames(fast, w, h, fps, 1, true), b = AllFrames(naive, w, h, fps, 1, true);
      // The frame counts must match before the frames are compared one by one.
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(a[i] == b[i]) << c.Style << "/" << c.Sub << " level " << c.Level << " fps " << fps
                                  << " frame " << i;
    }
}

TEST(Circle, EveryStyleEndsOnTheTarget) {
  // Style 1 has two sub-styles and styles 2 and 3 have eight each, as in the centre table above.
  for (int style = 1; style <= 3; ++style)
    for (int sub = 1; sub <= (style == 1 ? 2 : 8); ++sub)
      for (int level : {0, 5}) {
        TCircleTransition t;
        t.Milliseconds = 1000;
        t.SetStyle(std::uint16_t(style));
        t.SetSubStyle(std::uint16_t(sub));
        t.SetSmoothingLevel(std::uint16_t(level));
        testkit::CheckEverywhere(t, "circle");
      }
  TCircleTransition r;
  r.Milliseconds = 1000;
  // Style 0 is the random choice among the styles.
  r.SetStyle(0);
  testkit::CheckEverywhere(r, "circle random");
}

}  // namespace
}  // namespace lumetra
