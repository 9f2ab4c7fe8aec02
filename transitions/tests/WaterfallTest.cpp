/*
 * Tests TWaterfallTransition. They check frame counts per direction and size, and that each stream
 * shows the target over the positions it has fallen and the source beyond them. They also check
 * how the fall scales with the step, what reversal and a fixed generator do, and that target
 * pixels never turn back to source. Runs at odd sizes, settings strings and capabilities are
 * covered too, and so is agreement with the base class's frame. Throughout, SaltOf gives 1 for a
 * source pixel and 2 for a target pixel.
 */
#include <gtest/gtest.h>

#include "FrameSteps.h"
#include "TransitionTestKit.h"
#include "transitions/teWFall.h"

namespace lumetra {
namespace {

using testkit::SaltOf;

// The four straight directions, for tests that loop over each of them.
constexpr TTEEffectDirection kDirections[] = {tedRight, tedLeft, tedDown, tedUp};

// A generator that always answers the same number.
class TFixedRandom final : public IRandom {
 public:
  explicit TFixedRandom(int Value) : value_(Value) {}
  // Clamps the fixed value to the requested range. With value 2, Random(10) gives 2, Random(2)
  // gives 1, and any n of 0 or less gives 0.
  int Random(int n) override { return n > 0 ? std::min(value_, n - 1) : 0; }
  double RandomFloat() override { return 0; }

 private:
  int value_;
};

TEST(Waterfall, FrameCountsPerDirectionAndSize) {
  struct Case {
    TTEEffectDirection d;
    int w, h, frames;
  };
  // The expected frame count goes to ExportAndCheck as frames + 1, and the direction text labels
  // any failure.
  const Case cases[] = {{tedDown, 7, 500, 400}, {tedUp, 37, 23, 18}, {tedRight, 37, 23, 29},
                        {tedLeft, 37, 23, 29},  {tedDown, 1, 1, 1},  {tedDown, 2, 3, 2}};
  for (const Case& c : cases) {
    TWaterfallTransition t;
    t.SetDirection(c.d);
    EXPECT_TRUE(testkit::ExportAndCheck(t, c.w, c.h, 0, c.frames + 1)) << DirectionToText(c.d);
  }
}

// After every frame each stream shows the target over exactly the positions it has fallen through,
// its first position included, and the source beyond them.
TEST(Waterfall, StreamsShowTheirFallFromTheFirstPosition) {
  const int W = 37, H = 23;
  for (TTEEffectDirection dir : kDirections)
    for (bool reversed : {false, true}) {
      TWaterfallTransition t;
      t.SetDirection(dir);
      t.Reversed = reversed;
      // The test reads the effective direction, so a reversed transition is checked against the
      // way it actually runs.
      const TTEEffectDirection eff = t.GetEffectiveDirection();
      const bool horizontal = eff == tedRight || eff == tedLeft;
      const bool reverse = eff == tedLeft || eff == tedUp;
      // L is the length of one stream. Horizontal streams are rows, W long, and vertical streams
      // are columns, H long.
      const int L = horizontal ? W : H;
      testkit::TSteppedRun run(t, W, H, true, 3);
      // RunCopy is the instance the run actually drives, so its FallPositions are the live
      // per-stream values after each frame.
      auto& rc = dynamic_cast<TWaterfallTransition&>(run.RunCopy());
      // There is one fall position per stream: H rows when horizontal, W columns when vertical.
      ASSERT_EQ(int(rc.FallPositions.size()), horizontal ? H : W);
      int prev = 0;
      // The advances are uneven and clamped to run.Frames(), so once the end is reached later
      // calls repeat the last frame with no advance.
      for (int k : {1, 1, 2, 1, 3, 1, 1, 2}) {
        const int cur = std::min(prev + k, run.Frames());
        run.Frame(cur, prev);
        prev = cur;
        const TBitmap32 shown = run.Shown();
        for (int i = 0; i < int(rc.FallPositions.size()); ++i) {
          const int pos = rc.FallPositions[std::size_t(i)];
          for (int c = 0; c < L; ++c) {
            // Reversed streams map coordinate c to position L - c, so they start at the far edge.
            // With L = 23 and pos = 5, c 18..22 show the target (5 pixels). Forward, c 0..5 do (6
            // pixels).
            const int p = reverse ? L - c : c;  // the fall position shown at coordinate c
            // A stream at position 0 has not started and shows only source.
            const bool target = pos > 0 && p <= pos;
            const TColor32 px = horizontal ? shown.Pixel(c, i) : shown.Pixel(i, c);
            ASSERT_EQ(SaltOf(px), target ? 2 : 1) << DirectionToText(eff) << " frame " << cur << " stream "
                                                  << i << " at " << c << " fallen " << pos;
          }
        }
      }
    }
}

TEST(Waterfall, StepsMultiplyTheFallAndStillFramesChangeNothing) {
  TWaterfallTransition t;
  testkit::TSteppedRun run(t, 37, 200, true, 9);
  auto& rc = dynamic_cast<TWaterfallTransition&>(run.RunCopy());
  run.Frame(3, 0);
  // After one call that advances three frames, every fall position must be a multiple of 3 up to
  // 9.
  for (int p : rc.FallPositions) EXPECT_TRUE(p == 0 || p == 3 || p == 6 || p == 9) << p;

  // The last argument builds the run's generator. With TFixedRandom(0) no stream moves, so the
  // frame must leave the update rectangle empty and the picture unchanged.
  testkit::TSteppedRun still(t, 37, 23, true, 1, pf32bit, [] { return std::make_unique<TFixedRandom>(0); });
  still.Frame(1, 0);
  EXPECT_TRUE(still.LastUpdateRect.IsEmpty());
  EXPECT_TRUE(still.Shown() == still.Source());
}

TEST(Waterfall, ReversedDownFallsUpFromTheBottom) {
  TWaterfallTransition t;
  t.Reversed = true;
  testkit::TSteppedRun run(t, 20, 40, true, 1, pf32bit, [] { return std::make_unique<TFixedRandom>(2); });
  run.Frame(3, 0);  // every stream fell 6
  const TBitmap32 shown = run.Shown();
  // Reversed down runs upward. With H = 40 and a fall of 6, rows 34..39 of column 4 are target and
  // rows 0..33 are source.
  for (int y = 0; y < 40; ++y) EXPECT_EQ(SaltOf(shown.Pixel(4, y)), y >= 34 ? 2 : 1) << y;
}

TEST(Waterfall, TargetPixelsStayTarget) {
  for (TTEEffectDirection dir : kDirections) {
    TWaterfallTransition t;
    t.SetDirection(dir);
    const auto frames = testkit::ExportFrames(t, 31, 17, 0, false);
    // Compares each exported frame with the one before it: any pixel that was target must still be
    // target.
    for (std::size_t i = 1; i < frames.size(); ++i)
      for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 31; ++x)
          if (SaltOf(frames[i - 1].Pixel(x, y)) == 2) {
            ASSERT_EQ(SaltOf(frames[i].Pixel(x, y)), 2) << DirectionToText(dir) << " frame " << i;
          }
  }
}

TEST(Waterfall, EveryDirectionAtTinyAndOddSizesOneAndTwoPasses) {
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {37, 23}, {8, 3}, {100, 9}};
  for (TTEEffectDirection d : kDirections)
    for (auto [w, h] : sizes)
      for (bool two : {false, true}) {
        TWaterfallTransition t;
        t.SetDirection(d);
        t.Milliseconds = 1000;
        t.PassSetting = two ? teTwoPasses : teOnePass;
        // Each combination is exported twice, with the arguments 25, 25 and with 0, and then
        // played, at 1000 ms with one or two passes.
        EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 25, 25));
        EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 0));
        EXPECT_TRUE(testkit::PlayAndCheck(t, w, h));
      }
}

TEST(Waterfall, SettingsAndCapabilities) {
  TWaterfallTransition t;
  EXPECT_EQ(t.Direction(), tedDown);
  t.SetDirection(tedIn);
  // tedIn is not a waterfall direction, so the setter leaves the direction at down.
  EXPECT_EQ(t.Direction(), tedDown);
  EXPECT_EQ(t.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecDrawsWholeFrames |
                                            tecNeedsSource | tecWorkBitmap | tecSourceFromScreen |
                                            tecThreadSafe | tecTwoPasses);
  EXPECT_EQ(t.GetDisplayName(), "Waterfall");
  EXPECT_EQ(t.GetEditorClassName(), "TTransitionEffectEditor");
  EXPECT_EQ(t.StyleCount(), 1);
  testkit::TWorkBitmapDevice dev;
  t.SetSmoothingLevel(5);
  // A smoothing level is accepted but not used, and neither Style nor SmoothingLevel is saved.
  EXPECT_FALSE(t.UsesSmoothing(dev));
  TValueList s;
  t.SaveToStrings(s, false, "");
  EXPECT_FALSE(s.HasName("Style"));
  EXPECT_FALSE(s.HasName("SmoothingLevel"));
  EXPECT_EQ(s.GetValue("Direction"), "Down");
  s.SetValue("Direction", "Left");
  // The class name comes from the strings, so the changed Direction must come back as tedLeft on a
  // new TWaterfallTransition.
  auto u = CreateTransitionFromStrings(s, "");
  EXPECT_EQ(u->Direction(), tedLeft);
  EXPECT_STREQ(u->ClassName(), "TWaterfallTransition");
}

}  // namespace
}  // namespace lumetra

namespace lumetra {
namespace {

// The base's frame: every uncovered pixel of the update rectangle copied again.
class TReferenceWaterfall : public TWaterfallTransition {
 public:
  const char* ClassName() const override { return "TReferenceWaterfall"; }
  std::unique_ptr<TTransitionEffect> NewInstance() const override {
    return std::make_unique<TReferenceWaterfall>();
  }
  // Skips TWaterfallTransition's own frame and calls TMaskedTransition's, which redraws every
  // uncovered pixel of the update rectangle. This gives a reference to compare against.
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override {
    TMaskedTransition::ExecuteFrame(Data, CurrentFrame, Step, PrevFrame);
  }
};

TEST(Waterfall, CopyingNewPixelsOnlyMatchesTheBaseFrame) {
  for (TTEEffectDirection dir : kDirections) {
    TWaterfallTransition fast;
    TReferenceWaterfall ref;
    fast.SetDirection(dir);
    ref.SetDirection(dir);
    testkit::TSteppedRun a(fast, 37, 23, true, 4), b(ref, 37, 23, true, 4);
    int prev = 0;
    // Both runs get the same uneven advances, and the update rectangle and the whole picture must
    // match after each one.
    for (int k : {1, 2, 1, 4, 1, 1, 3, 5, 2, 9}) {
      const int cur = std::min(prev + k, a.Frames());
      a.Frame(cur, prev);
      b.Frame(cur, prev);
      EXPECT_EQ(a.LastUpdateRect, b.LastUpdateRect);
      ASSERT_TRUE(testkit::SameArea(a.Shown(), 0, 0, b.Shown(), 37, 23))
          << DirectionToText(dir) << " " << cur;
      prev = cur;
    }
  }
}

}  // namespace
}  // namespace lumetra
