/*
 * These tests cover the push and drip transitions. For each direction they check frame counts,
 * then compare every exported frame pixel by pixel with PushPixel or DripPixel. Those helpers
 * build the expected picture from testkit::CoordPixel, with 1 for the source and 2 for the target.
 * Push's in-place Scroll must match PaintWhole at every step size, and drip's Paint must match
 * when it is called in timed steps. Direction defaults, capabilities and runs that end on the
 * target at every kit size, in one and two passes, complete the checks.
 */
#include <gtest/gtest.h>

#include "AllFrames.h"
#include "TransitionTestKit.h"
#include "transitions/teDrip.h"
#include "transitions/tePush.h"

namespace lumetra {
namespace {

using testkit::CoordPicture;
using testkit::ExportAllFrames;

// Frames is the number of transition frames. An export produces one more, the target.
struct TCountCase {
  TTEEffectDirection Direction;
  bool Reversed;
  int Width, Height, Frames;
};

// Frames: width - 1 across, height - 1 up and down; Reversed plays the opposite direction.
const TCountCase kCounts[] = {
    {tedDown, false, 37, 100, 99}, {tedUp, false, 37, 100, 99},  {tedRight, false, 37, 100, 36},
    {tedLeft, false, 37, 100, 36}, {tedLeft, true, 200, 3, 199}, {tedDown, true, 2, 3, 2},
    {tedRight, false, 1, 1, 1},    {tedUp, false, 1, 5, 4},      {tedRight, false, 2, 3, 1},
};

template <class T>
void CheckCounts() {
  // Push and drip share the same counts, so one table serves both. A reversed left of width 200
  // plays right for 199 frames, and a 1x1 picture still gets 1 frame.
  for (const auto& c : kCounts) {
    T t;
    t.SetDirection(c.Direction);
    t.Reversed = c.Reversed;
    const auto r = ExportAllFrames(t, c.Width, c.Height);
    EXPECT_TRUE(r.Result);
    // Each transition frame, then the target.
    EXPECT_EQ(int(r.Frames.size()), c.Frames + 1)
        << t.ClassName() << " " << int(c.Direction) << " " << c.Width << "x" << c.Height;
  }
}

TEST(Push, FrameCountsPerDirectionAndSize) {
  CheckCounts<TPushTransition>();
}
TEST(Drip, FrameCountsPerDirectionAndSize) {
  CheckCounts<TDripTransition>();
}

// What the push shows after frame k, pixel by pixel.
TColor32 PushPixel(TTEEffectDirection d, int x, int y, int W, int H, int k) {
  switch (d) {
    case tedDown:
      // Going down, the target enters from the top. Row y < k shows target row H - k + y, and the
      // rest shows source row y - k. With H = 7 and k = 2, row 0 shows target row 5 and row 2
      // shows source row 0.
      return y < k ? testkit::CoordPixel(x, H - k + y, 2) : testkit::CoordPixel(x, y - k, 1);
    case tedUp:
      return y < H - k ? testkit::CoordPixel(x, y + k, 1) : testkit::CoordPixel(x, y - (H - k), 2);
    case tedRight:
      return x < k ? testkit::CoordPixel(W - k + x, y, 2) : testkit::CoordPixel(x - k, y, 1);
    // Every other direction is treated as left: the target enters from the right edge.
    default:
      return x < W - k ? testkit::CoordPixel(x + k, y, 1) : testkit::CoordPixel(x - (W - k), y, 2);
  }
}

TEST(Push, EveryFrameMovesBothPicturesTogether) {
  const int W = 9, H = 7;
  for (TTEEffectDirection d : {tedDown, tedUp, tedRight, tedLeft}) {
    TPushTransition t;
    t.SetDirection(d);
    const auto r = ExportAllFrames(t, W, H);
    // The last exported frame is the target itself, so only the transition frames are compared.
    for (std::size_t i = 0; i + 1 < r.Frames.size(); ++i) {
      const int k = int(i) + 1;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          ASSERT_EQ(r.Frames[i].Pixel(x, y), PushPixel(d, x, y, W, H, k))
              << "direction " << int(d) << " frame " << k << " at " << x << "," << y;
    }
    // After the last frame of a 7-row push down one source row remains at the bottom.
    if (d == tedDown) {
      EXPECT_EQ(r.Frames[std::size_t(H - 2)].Pixel(0, H - 1), testkit::CoordPixel(0, 0, 1));
    }
  }
}

TEST(Push, ScrollingInPlaceEqualsPaintingWhole) {
  const int W = 13, H = 11;
  const TBitmap32 src = CoordPicture(W, H, 1), dst = CoordPicture(W, H, 2);
  for (TTEEffectDirection d : {tedDown, tedUp, tedRight, tedLeft}) {
    const int frames = (d == tedRight || d == tedLeft) ? W - 1 : H - 1;
    for (int step : {1, 2, 3, 5}) {
      TBitmap32 work = src, whole(W, H);
      // The last step is cut short to the frame count. With H = 11 (10 frames) and step 3, k runs
      // 3, 6, 9, 10.
      for (int k = step, prev = 0; prev < frames; prev = k, k = std::min(k + step, frames)) {
        // Scroll shifts the work picture by only the k - prev new lines, yet after each step it
        // must equal a frame painted from scratch.
        TPushTransition::Scroll(work, dst, W, H, d, k, k - prev);
        TPushTransition::PaintWhole({&whole, 0, 0}, src, dst, W, H, d, k);
        ASSERT_EQ(work, whole) << "direction " << int(d) << " step " << step << " frame " << k;
      }
    }
  }
}

TEST(Push, WorkBitmapRunEndsOnTarget) {
  for (TTEEffectDirection d : {tedDown, tedUp, tedRight, tedLeft})
    for (auto [w, h] : testkit::KitSizes()) {
      TPushTransition t;
      t.SetDirection(d);
      testkit::TWorkBitmapDevice dev;
      TManualClock clock;
      dev.SetClock(clock);
      const TBitmap32 src = CoordPicture(w, h, 1), dst = CoordPicture(w, h, 2);
      // The picture sits inside Canvas at offset Margin(). After the run, the guard around it must
      // be intact and the area must hold the target.
      dev.Prepare(t, src, dst);
      dev.Execute(true);
      EXPECT_TRUE(dev.GuardIntact());
      EXPECT_TRUE(testkit::SameArea(dev.Canvas, dev.Margin(), dev.Margin(), dst, w, h));
    }
}

// What the drip shows after frame k: the k lines at the entry edge are the target; all others
// repeat the target's line at the front (the uncovered line next to them).
TColor32 DripPixel(TTEEffectDirection d, int x, int y, int W, int H, int k) {
  switch (d) {
    case tedLeft:
      // Going left, columns x < k are the target, and every other column repeats target column k -
      // 1. With W = 12 and k = 3, columns 3..11 all show target column 2.
      return testkit::CoordPixel(x < k ? x : k - 1, y, 2);
    case tedRight:
      return testkit::CoordPixel(x >= W - k ? x : W - k, y, 2);
    case tedUp:
      return testkit::CoordPixel(x, y < k ? y : k - 1, 2);
    default:
      return testkit::CoordPixel(x, y >= H - k ? y : H - k, 2);
  }
}

TEST(Drip, TheFrontLineRunsOverTheRestInEveryDirection) {
  const int W = 12, H = 10;
  for (TTEEffectDirection d : {tedDown, tedUp, tedRight, tedLeft}) {
    TDripTransition t;
    t.SetDirection(d);
    const auto r = ExportAllFrames(t, W, H);
    // There is at least one transition frame plus the target.
    ASSERT_GE(r.Frames.size(), 2u);
    for (std::size_t i = 0; i + 1 < r.Frames.size(); ++i)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          ASSERT_EQ(r.Frames[i].Pixel(x, y), DripPixel(d, x, y, W, H, int(i) + 1))
              << "direction " << int(d) << " frame " << i + 1 << " at " << x << "," << y;
  }
}

// A timed step of several frames moves the front by that many lines, and the line smeared is
// the one next to the rest, not the far edge of the band (for every direction).
TEST(Drip, StepsOfSeveralFramesSmearTheLineAtTheFront) {
  const int W = 20, H = 16;
  const TBitmap32 dst = CoordPicture(W, H, 2);
  for (TTEEffectDirection d : {tedDown, tedUp, tedRight, tedLeft}) {
    const int frames = (d == tedRight || d == tedLeft) ? W - 1 : H - 1;
    TBitmap32 out(W, H);
    out.Clear(0xFF000000u);
    // Frames run in steps of 4, the last one cut short: for 15 frames, k is 4, 8, 12, 15.
    for (int k = 4, prev = 0; prev < frames; prev = k, k = std::min(k + 4, frames)) {
      // out starts black, so the first call, from prev 0, must paint every pixel. Later calls must
      // leave correct pixels from earlier calls in place.
      const TRect painted = TDripTransition::Paint({&out, 0, 0}, dst, W, H, d, k, prev);
      EXPECT_FALSE(painted.IsEmpty());
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          ASSERT_EQ(out.Pixel(x, y), DripPixel(d, x, y, W, H, k))
              << "direction " << int(d) << " frame " << k << " at " << x << "," << y;
    }
  }
}

TEST(Drip, ReversedRightPlaysLeftAndEndsOnTarget) {
  TDripTransition t;
  t.SetDirection(tedRight);
  t.Reversed = true;
  EXPECT_EQ(t.GetEffectiveDirection(), tedLeft);
  const auto r = ExportAllFrames(t, 6, 4);
  // A width of 6 gives 5 frames, plus the target.
  ASSERT_EQ(r.Frames.size(), 6u);
  EXPECT_EQ(r.Frames[0].Pixel(5, 2), testkit::CoordPixel(0, 2, 2));  // column 0 smeared right
}

TEST(PushDrip, DirectionsAndCapabilities) {
  TPushTransition p;
  TDripTransition d;
  TTEEffectDirection def;
  EXPECT_TRUE(p.PublishesDirection(def));
  EXPECT_EQ(def, tedDown);
  EXPECT_EQ(p.Direction(), tedDown);
  EXPECT_EQ(d.Direction(), tedLeft);
  // A diagonal is refused and the direction stays down.
  p.SetDirection(tedDownLeft);  // not allowed
  EXPECT_EQ(p.Direction(), tedDown);
  p.SetDirection(tedLeft);
  p.Reversed = true;
  EXPECT_EQ(p.GetEffectiveDirection(), tedRight);
  // Push needs the source picture. Drip asks for the source from the screen instead.
  EXPECT_EQ(p.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecNeedsSource | tecWorkBitmap |
                                            tecThreadSafe | tecTwoPasses);
  EXPECT_EQ(d.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecWorkBitmap |
                                            tecSourceFromScreen | tecThreadSafe | tecTwoPasses);
  d.SetDirection(tedUp);
  // Drip going up also reports tecDrawsWholeFrames, while drip going left does not.
  EXPECT_EQ(d.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecDrawsWholeFrames |
                                            tecWorkBitmap | tecSourceFromScreen | tecThreadSafe |
                                            tecTwoPasses);
  EXPECT_EQ(p.GetDisplayName(), "Push");
  EXPECT_EQ(d.GetDisplayName(), "Drip");
}

TEST(PushDrip, EveryDirectionAtKitSizesOneAndTwoPasses) {
  for (TTEEffectDirection dir : {tedDown, tedUp, tedRight, tedLeft, tedRandom})
    for (auto [w, h] : testkit::KitSizes())
      for (bool two : {false, true})
        for (int which = 0; which < 2; ++which) {
          std::unique_ptr<TTransitionEffect> t;
          if (which == 0)
            t = std::make_unique<TPushTransition>();
          else
            t = std::make_unique<TDripTransition>();
          t->SetDirection(dir);
          t->PassSetting = two ? teTwoPasses : teOnePass;
          // The untimed export and the playback come first. Milliseconds is then set for a timed
          // export at 25.
          EXPECT_TRUE(testkit::ExportAndCheck(*t, w, h, 0));  // every frame
          EXPECT_TRUE(testkit::PlayAndCheck(*t, w, h));
          t->Milliseconds = 1000;
          EXPECT_TRUE(testkit::ExportAndCheck(*t, w, h, 25, 25));
        }
  TPushTransition p;
  p.Milliseconds = 1000;
  // Two sizes outside the kit are also checked with a timed push.
  EXPECT_TRUE(testkit::ExportAndCheck(p, 37, 23, 25, 25));
  EXPECT_TRUE(testkit::ExportAndCheck(p, 2, 3, 25, 25));
}

}  // namespace
}  // namespace lumetra
