/*
 * Checks that slide show frame counts keep time. TFrameAccount turns millisecond holds and
 * transitions into whole frames, and it carries leftover fractions and any over- or under-delivery
 * into later calls. TFramePipeline drives slides through a transition exporter into an encoder.
 * Three test classes implement the slide, exporter and encoder interfaces and record what the
 * pipeline asked for and received. The tests can then compare frame counts, sizes and colours with
 * the plans, including when a run stops, the encoder fails or memory runs out.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "converter/FrameAccount.h"
#include "converter/FramePipeline.h"

namespace lumetra {
namespace {

constexpr double kNtsc = 30000.0 / 1001.0;

TEST(FrameAccount, HoldsCarryTheirRemainder) {
  TFrameAccount a(kNtsc);
  // 3.5 s at about 29.97 fps is 104.895 frames: 104 are held and 0.895 is carried.
  EXPECT_EQ(a.HoldFrames(3500), 104);
  EXPECT_NEAR(a.Carry(), 0.895, 0.001);
  // The carried 0.895 plus another 104.895 is 105.79, so this hold gets 105 and 0.79 stays
  // carried.
  EXPECT_EQ(a.HoldFrames(3500), 105);
  EXPECT_NEAR(a.Carry(), 0.79, 0.001);
}

TEST(FrameAccount, ExtraFramesShortenTheNextHold) {
  TFrameAccount a(30);
  // Delivered takes frames asked, then frames given; two extra leave a carry of -2, repaid from
  // the next hold, so 30 becomes 28.
  a.Delivered(30, 32);  // the transition gave two frames too many
  EXPECT_EQ(a.HoldFrames(1000), 28);
  EXPECT_EQ(a.Carry(), 0);
  a.Delivered(10, 5);
  EXPECT_EQ(a.HoldFrames(100), 8);  // 3 + 5 owed
  // Seven unasked frames owe 7 against a 100 ms hold worth 3 frames.
  a.Delivered(0, 7);
  EXPECT_EQ(a.HoldFrames(100), 0);  // never below nothing; the rest stays owed
  EXPECT_EQ(a.Carry(), -4);
}

TEST(FrameAccount, TransitionBudgets) {
  TFrameAccount a(25);
  EXPECT_EQ(a.TransitionFrames(1000, false).Total(), 25);
  const auto two = a.TransitionFrames(1000, true);
  // The two passes split 25 frames with the smaller half first.
  EXPECT_EQ(two.FirstPass, 12);
  EXPECT_EQ(two.SecondPass, 13);
  // 30 ms at 25 fps is three quarters of a frame: no frames, the time is carried.
  EXPECT_EQ(a.TransitionFrames(30, false).Total(), 0);
  EXPECT_NEAR(a.Carry(), 0.75, 1e-9);
  // TailFrames turns the carried 0.75 into one whole frame so the video ends on time.
  EXPECT_EQ(a.TailFrames(), 1);
  // Delivering -1 against 0 asked adds one to the carry, 1.75, which the tail makes 2.
  a.Delivered(0, -1);
  EXPECT_EQ(a.TailFrames(), 2);
}

// Two-pass transitions keep time exactly: 20 of them at 31 frames each make 620 frames.
TEST(FrameAccount, TwoPassTransitionsDoNotDrift) {
  TFrameAccount a(31);
  std::int64_t frames = 0;
  // Total sums both passes, so any rounding in the 15 and 16 split would show as a count other
  // than 620.
  for (int i = 0; i < 20; ++i) frames += a.TransitionFrames(1000, true).Total();
  EXPECT_EQ(frames, 620);
}

// Encoder that counts accepted frames, keeps the centre pixel of the last, and checks every frame
// is 64 by 48; once failAt frames are added, it refuses each further frame without counting it.
class TFakeEncoder : public IFrameEncoder {
 public:
  TEncodeResult AddFrame(const TBitmap32& f) override {
    if (failAt >= 0 && added >= failAt) return TEncodeResult::erFailed;
    ++added;
    lastColour = f.Pixel(f.Width() / 2, f.Height() / 2);
    sizes_ok = sizes_ok && f.Width() == 64 && f.Height() == 48;
    return TEncodeResult::erOk;
  }
  std::int64_t FrameAdded() const override { return added; }
  bool Stoped() const override { return false; }
  std::int64_t added = 0;
  std::int64_t failAt = -1;
  TColor32 lastColour = 0;
  bool sizes_ok = true;
};

// Each slide is composed as one solid red level, 10 for slide 0 and 20 for slide 1, so a
// transition target tells which slide it came from.
class TFakeSlides : public ISlideFrames {
 public:
  std::vector<TSlidePlan> plans;
  bool outOfMemoryAt2 = false;
  int SlideCount() const override { return int(plans.size()); }
  TSlidePlan PrepareSlide(int p) override { return plans[std::size_t(p)]; }
  void ComposeSlide(int p, TBitmap32& frame) override {
    if (outOfMemoryAt2 && p == 2) throw std::bad_alloc();
    frame.Clear(Color32(std::uint8_t(10 * (p + 1)), 0, 0));
  }
};

// Delivers a fixed number of frames more or fewer than asked.
class TFakeExport : public ITransitionExport {
 public:
  // Frames added to or taken from each Export request, by call order; calls past the list's end
  // are exact.
  std::vector<int> skew;  // per call
  std::vector<int> asked;
  std::vector<std::pair<int, int>> sizes;
  std::vector<TColor32> targets;
  std::atomic<bool>* stopAfterFirst = nullptr;
  void Export(int, const TBitmap32& source, const TBitmap32& target, int frames,
              const std::function<bool(const TBitmap32&)>& onFrame) override {
    // The count never goes below zero, so a large negative skew gives an empty transition.
    const int n = std::max(0, frames + (asked.size() < skew.size() ? skew[asked.size()] : 0));
    asked.push_back(frames);
    sizes.emplace_back(source.Width(), source.Height());
    targets.push_back(target.Pixel(0, 0));
    TBitmap32 f(source.Width(), source.Height());
    for (int i = 0; i < n; ++i) {
      f.Clear(Color32(0, 0, std::uint8_t(i)));
      if (!onFrame(f)) return;
      if (stopAfterFirst) stopAfterFirst->store(true);
    }
  }
};

TSlidePlan Plan(int slideMs, int transitionMs, bool twoPasses = false, bool full = true) {
  TSlidePlan p;
  p.SlideDuration = slideMs;
  p.TransitionDuration = transitionMs;
  p.TwoPassTransition = twoPasses;
  p.FullFrameTransition = full;
  return p;
}

TEST(FramePipeline, ThreeSlidesStayWithinOneFrameWhateverTheTransitionsDeliver) {
  // Four Export calls happen, since slide 1's two-pass transition makes two; the three-entry lists
  // leave the last call exact.
  const std::vector<std::vector<int>> skews = {{0, 0, 0}, {+3, +2, +1}, {-3, -2, -1, -1}, {+5, -4, +2, 0}};
  for (const auto& skew : skews) {
    TFakeSlides slides;
    slides.plans = {Plan(3500, 1300), Plan(2700, 900, true), Plan(4100, 1100)};
    TFakeExport exporter;
    exporter.skew = skew;
    TFakeEncoder encoder;
    std::atomic<bool> stop{false};
    TFramePipeline pipe(64, 48, kNtsc, {0, 0, 64, 48}, 0);
    ASSERT_EQ(pipe.Run(slides, exporter, encoder, stop), TPipelineResult::prDone);
    // The 13.6 s of holds and transitions at about 29.97 fps is 407.59 frames, so 408 are planned.
    const std::int64_t planned = std::llround((3500 + 1300 + 2700 + 900 + 4100 + 1100) / 1000.0 * kNtsc);
    EXPECT_EQ(pipe.PlannedFrames(), planned);
    EXPECT_LE(std::abs(encoder.added - planned), 1) << "skew " << skew[0];
    EXPECT_TRUE(encoder.sizes_ok);
    // The last transition goes to black.
    EXPECT_EQ(exporter.targets.back(), clBlack32);
  }
}

TEST(FramePipeline, CutsShortTransitionsAndTwoPasses) {
  TFakeSlides slides;
  // A two-pass 1000 ms transition, a 30 ms one worth 0.75 frame, and a cut on the last slide.
  slides.plans = {Plan(1000, 1000, true), Plan(1000, 30), Plan(1000, 0)};
  slides.plans[2].Cut = true;
  slides.plans[2].TransitionDuration = 500;  // ignored for a cut
  TFakeExport exporter;
  TFakeEncoder encoder;
  std::atomic<bool> stop{false};
  // The last argument, 50, shows up below as 50 extra frames.
  TFramePipeline pipe(64, 48, 25, {0, 0, 64, 48}, 50);
  ASSERT_EQ(pipe.Run(slides, exporter, encoder, stop), TPipelineResult::prDone);
  // Two passes of 12 and 13 frames, through black; the 30 ms transition and the cut give none.
  ASSERT_EQ(exporter.asked, (std::vector<int>{12, 13}));
  EXPECT_EQ(exporter.targets[0], clBlack32);
  // The second pass starts from black toward slide 1, whose red level is 20.
  EXPECT_EQ(exporter.targets[1], Color32(20, 0, 0));
  // 25 + 25 + 25 + 0.75 + 25 = 100.75 frames, made up with one black frame, then the tail.
  EXPECT_EQ(encoder.added, 25 + 25 + 25 + 25 + 1 + 50);
  EXPECT_EQ(encoder.lastColour, clBlack32);
}

TEST(FramePipeline, ThemeTransitionsChangeOnlyTheFrameOpening) {
  TFakeSlides slides;
  slides.plans = {Plan(200, 200, false, false), Plan(200, 200)};
  TFakeExport exporter;
  TFakeEncoder encoder;
  std::atomic<bool> stop{false};
  // The opening runs from (8,6) to (40,30), so a theme transition works on a 32 by 24 picture.
  TFramePipeline pipe(64, 48, 25, {8, 6, 40, 30}, 0);
  ASSERT_EQ(pipe.Run(slides, exporter, encoder, stop), TPipelineResult::prDone);
  ASSERT_EQ(exporter.sizes.size(), 2u);
  EXPECT_EQ(exporter.sizes[0], (std::pair<int, int>{32, 24}));
  EXPECT_EQ(exporter.sizes[1], (std::pair<int, int>{64, 48}));
  EXPECT_TRUE(encoder.sizes_ok);  // the encoder always gets whole frames
}

TEST(FramePipeline, StopFailureAndOutOfMemoryEndTheLoop) {
  std::atomic<bool> stop{false};
  {
    TFakeSlides slides;
    slides.plans = {Plan(1000, 1000), Plan(1000, 1000), Plan(1000, 1000)};
    TFakeExport exporter;
    exporter.stopAfterFirst = &stop;
    TFakeEncoder encoder;
    TFramePipeline pipe(64, 48, 25, {0, 0, 64, 48}, 0);
    EXPECT_EQ(pipe.Run(slides, exporter, encoder, stop), TPipelineResult::prStopped);
    // Slide 0's 25 hold frames plus the one transition frame accepted before the stop was seen.
    EXPECT_EQ(encoder.added, 25 + 1);
  }
  // The stop flag is shared by all three runs, so it must be cleared before the next.
  stop = false;
  {
    TFakeSlides slides;
    slides.plans = {Plan(1000, 1000), Plan(1000, 1000)};
    TFakeExport exporter;
    TFakeEncoder encoder;
    encoder.failAt = 30;
    TFramePipeline pipe(64, 48, 25, {0, 0, 64, 48}, 0);
    EXPECT_EQ(pipe.Run(slides, exporter, encoder, stop), TPipelineResult::prEncoderFailed);
    // Only the 30 accepted frames count; the run ends at the first refusal.
    EXPECT_EQ(encoder.added, 30);
  }
  {
    TFakeSlides slides;
    slides.plans = {Plan(1000, 1000), Plan(1000, 1000), Plan(1000, 1000)};
    slides.outOfMemoryAt2 = true;
    TFakeExport exporter;
    TFakeEncoder encoder;
    TFramePipeline pipe(64, 48, 25, {0, 0, 64, 48}, 0);
    // The three 25-frame blocks are slide 0's hold, its transition and slide 1's hold; the
    // bad_alloc from slide 2 is reported, not thrown out of Run.
    EXPECT_EQ(pipe.Run(slides, exporter, encoder, stop), TPipelineResult::prOutOfMemory);
    EXPECT_EQ(encoder.added, 25 + 25 + 25);  // no stale frame after the failure
  }
}

}  // namespace
}  // namespace lumetra
