/*
 * Checks how TTETransitionExport turns a transition into a series of frames passed to OnFrame.
 * With a frame rate, the frame count comes from the rate and the duration alone. With rate 0 it is
 * the transition's own frames, optionally with the untouched source and the target added around
 * them. Further tests cover two-pass runs through a solid colour, pictures of different sizes, an
 * abort from the handler, misuse errors and pixel format limits. Most runs use the kit helpers
 * ExportRun and ExportAndCheck on CoordPicture pictures of salt 1 and 2.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "TransitionTestKit.h"
#include "platform/pixels/Rounding.h"
#include "transitions/teTrExpo.h"

namespace lumetra {
namespace {

using testkit::CoordPicture;
using testkit::ExportAndCheck;
using testkit::ExportRun;
using testkit::TTestWipeTransition;

// At 25 fps over 1000 ms the budget is 25 × 1000 / 1000 = 25 frames whatever FrameCount is, so 100
// frames are thinned and 3 or 10 are stretched; indices run 1 to 25 and every total is 25.
TEST(TransitionExport, Fps25Over1000MsGives25Frames) {
  for (int frames : {100, 25, 10, 3}) {
    TTestWipeTransition t;
    t.FrameCount = frames;
    t.Milliseconds = 1000;
    const auto r = ExportRun(t, 200, 2, 25);
    EXPECT_TRUE(r.Result);
    ASSERT_EQ(r.Frames, 25) << frames;
    for (int i = 0; i < 25; ++i) {
      EXPECT_EQ(r.Indices[std::size_t(i)], i + 1);
      EXPECT_EQ(r.Totals[std::size_t(i)], 25);
    }
    // The last frame must be the salt-2 target, and the first must differ from the salt-1 source,
    // so the first frame handed out is already a step into the wipe.
    EXPECT_TRUE(testkit::SameArea(r.Last, 0, 0, CoordPicture(200, 2, 2), 200, 2)) << frames;
    EXPECT_FALSE(testkit::SameArea(r.First, 0, 0, CoordPicture(200, 2, 1), 200, 2))
        << "first frame already moved";
  }
}

TEST(TransitionExport, FrameCountFollowsFpsAndTimeOnly) {
  // Including rates whose frame time is not a whole number of milliseconds (30 fps: 33.3 ms).
  for (int frames : {1, 7, 40, 250})
    for (int fps = 1; fps <= 60; fps += 1)
      for (int ms : {1000, 733}) {
        TTestWipeTransition t;
        t.FrameCount = frames;
        t.Milliseconds = ms;
        // Worked value: 30 fps over 733 ms is 21.99, rounded to 22 frames; FrameCount must not
        // change it.
        const int expected = Round(double(fps) * ms / 1000.0);
        if (expected == 0) continue;
        ASSERT_TRUE(ExportAndCheck(t, 9, 3, std::uint16_t(fps), expected))
            << frames << " frames, " << ms << " ms";
      }
}

TEST(TransitionExport, RoundsHalfToEven) {
  // fps × ms / 1000 falls on a half in the first four cases and goes to the even neighbour: 1.5
  // gives 2, 2.5 gives 2, 3.5 gives 4 and 0.5 gives 0, while 0.4 simply gives 0.
  const struct {
    int fps, ms, frames;
  } cases[] = {{3, 500, 2}, {5, 500, 2}, {7, 500, 4}, {1, 500, 0}, {1, 400, 0}};
  for (const auto& c : cases) {
    TTestWipeTransition t;
    t.Milliseconds = c.ms;
    const auto r = ExportRun(t, 8, 2, std::uint16_t(c.fps));
    EXPECT_EQ(r.Frames, c.frames) << c.fps << " fps " << c.ms << " ms";
    EXPECT_TRUE(r.Result);  // too short for a frame: nothing handed out, no failure
  }
}

// With Fps 0 all 6 transition frames are handed out, plus one for the untouched source and one for
// the target when asked, giving 6, 7, 7 or 8, and every total equals that count.
TEST(TransitionExport, FpsZeroHandsOutEveryFrame) {
  const struct {
    bool src, tgt;
    int frames;
  } cases[] = {{false, false, 6}, {true, false, 7}, {false, true, 7}, {true, true, 8}};
  for (const auto& c : cases) {
    TTestWipeTransition t;
    t.FrameCount = 6;
    t.Milliseconds = 1000;
    const auto r = ExportRun(t, 12, 2, 0, c.src, c.tgt);
    ASSERT_EQ(r.Frames, c.frames);
    for (int i = 0; i < r.Frames; ++i) {
      EXPECT_EQ(r.Indices[std::size_t(i)], i + 1);
      EXPECT_EQ(r.Totals[std::size_t(i)], c.frames);
    }
    if (c.src) {
      EXPECT_TRUE(testkit::SameArea(r.First, 0, 0, CoordPicture(12, 2, 1), 12, 2));
    }
    // Even without the extra target frame the last frame shows the target, because the
    // transition's own last frame completes it.
    EXPECT_TRUE(testkit::SameArea(r.Last, 0, 0, CoordPicture(12, 2, 2), 12, 2));
  }
}

// The source and target frames count inside the 25-frame budget rather than being added to it, and
// FrameCount 50 is thinned to fit.
TEST(TransitionExport, SourceFrameFirstWithFps) {
  TTestWipeTransition t;
  t.FrameCount = 50;
  t.Milliseconds = 1000;
  const auto r = ExportRun(t, 10, 2, 25, true, true);
  EXPECT_EQ(r.Frames, 25);
  EXPECT_TRUE(testkit::SameArea(r.First, 0, 0, CoordPicture(10, 2, 1), 10, 2));
  EXPECT_TRUE(testkit::SameArea(r.Last, 0, 0, CoordPicture(10, 2, 2), 10, 2));
}

TEST(TransitionExport, DifferentSizesUseTheSmallerOnes) {
  TTestWipeTransition t;
  t.FrameCount = 4;
  TTETransitionExport ex;
  ex.Transition = &t;
  int w = -1, h = -1, n = 0;
  ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32& f, std::int32_t, std::int32_t, bool&) {
    w = f.Width();
    h = f.Height();
    ++n;
  };
  EXPECT_TRUE(ex.Execute(CoordPicture(30, 7, 1), CoordPicture(12, 19, 2)));
  // The frames take the smaller width (12 of 30) and the smaller height (7 of 19) of the two
  // pictures.
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 7);
  EXPECT_EQ(n, 6);  // by default with the untouched source first and the target last
  // An empty picture: nothing runs, nothing is handed out, no failure.
  n = 0;
  EXPECT_TRUE(ex.Execute(TBitmap32(), CoordPicture(12, 19, 2)));
  EXPECT_EQ(n, 0);
}

TEST(TransitionExport, DisabledTransitionIsStillExported) {
  TTestWipeTransition t;
  t.Enabled = false;
  t.FrameCount = 5;
  // FrameCount 5 still yields 6 frames at Fps 0, so a cleared Enabled flag does not stop an
  // export.
  EXPECT_EQ(ExportRun(t, 8, 2, 0).Frames, 6);
}

// FrameCount 4 per pass with no source frame: 4 frames of pass 1, 4 of pass 2 and one closing
// frame give the total of 9 on every call.
TEST(TransitionExport, TwoPassesGoThroughWhite) {
  TTestWipeTransition t;
  t.FrameCount = 4;
  t.PassSetting = teTwoPasses;
  TTETransitionExport ex;
  ex.Transition = &t;
  ex.ExportSourceFrame = false;
  std::vector<TBitmap32> frames;
  ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32& f, std::int32_t, std::int32_t total, bool&) {
    frames.push_back(f);
    EXPECT_EQ(total, 9);
  };
  EXPECT_TRUE(ex.Execute(CoordPicture(8, 2, 1), CoordPicture(8, 2, 2)));
  ASSERT_EQ(frames.size(), 9u);
  TBitmap32 white(8, 2);
  white.Clear(clWhite32);
  EXPECT_EQ(frames[3], white);  // the end of pass 1
  EXPECT_TRUE(testkit::SameArea(frames[8], 0, 0, CoordPicture(8, 2, 2), 8, 2));
  EXPECT_EQ(t.Pass2Options.SolidColor, clNone);  // only the run copy changed
}

// A two-pass run at a frame rate shares one frame budget between its passes and ends on the
// target, also when the budget is smaller than the transition's own frames (then frames are skipped)
// and when it leaves a single frame.
TEST(TransitionExport, TwoPassesAtAFrameRateEndOnTheTarget) {
  for (std::uint16_t fps : {25, 30})  // 30 fps: a frame time that is not a whole millisecond
    for (bool distributed : {false, true})
      for (bool exportSource : {false, true})
        for (int frames : {1, 4, 10, 50, 254})
          for (int ms : {1000, 733, 400, 200, 120, 80, 40}) {
            TTestWipeTransition t;
            t.FrameCount = frames;
            t.Milliseconds = ms;
            t.PassSetting = teTwoPasses;
            t.Pass2Options.DistributedTime = distributed;
            // DistributedTime halves the time in whole milliseconds before the budget is taken: 25
            // fps over 733 ms gives 18.3, so 18 frames, but distributed 25 × 366 / 1000 = 9.15
            // gives 9; 40 ms distributed gives 0.5, which rounds to 0.
            const int expected = Round(double(fps) * (distributed ? ms / 2 : ms) / 1000.0);
            SCOPED_TRACE(::testing::Message()
                         << fps << " fps, " << frames << " frames, " << ms << " ms, distributed "
                         << distributed << ", source frame " << exportSource);
            const auto r = ExportRun(t, 9, 3, fps, exportSource, true);
            ASSERT_EQ(r.Frames, expected);
            if (expected == 0) continue;  // too short for one frame at this rate
            if (!exportSource) {
              EXPECT_TRUE(ExportAndCheck(t, 9, 3, fps, expected));
              continue;
            }
            EXPECT_EQ(r.Totals.back(), expected);
            EXPECT_TRUE(testkit::SameArea(r.Last, 0, 0, CoordPicture(9, 3, 2), 9, 3));
            // With a single frame that frame must be the target, so the source check needs at
            // least two.
            if (expected > 1) {
              EXPECT_TRUE(testkit::SameArea(r.First, 0, 0, CoordPicture(9, 3, 1), 9, 3));
            }
          }
  // With room for it, the white in-between picture is handed out on the way.
  TTestWipeTransition t;
  t.FrameCount = 10;
  t.Milliseconds = 1000;
  t.PassSetting = teTwoPasses;
  std::vector<TBitmap32> frames;
  TTETransitionExport ex;
  ex.Transition = &t;
  ex.Fps = 25;
  ex.ExportSourceFrame = false;
  ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32& f, std::int32_t, std::int32_t, bool&) {
    frames.push_back(f);
  };
  EXPECT_TRUE(ex.Execute(CoordPicture(12, 2, 1), CoordPicture(12, 2, 2)));
  ASSERT_EQ(frames.size(), 25u);
  TBitmap32 white(12, 2);
  white.Clear(clWhite32);
  // The white end of pass 1 must be among the 25 frames, at no fixed position.
  EXPECT_NE(std::find(frames.begin(), frames.end(), white), frames.end());
  EXPECT_TRUE(testkit::SameArea(frames.back(), 0, 0, CoordPicture(12, 2, 2), 12, 2));
}

// The third handler call sets abort; Execute then returns false and no fourth call follows, though
// 25 frames were due.
TEST(TransitionExport, AbortFromTheHandlerStopsTheRun) {
  TTestWipeTransition t;
  t.FrameCount = 50;
  t.Milliseconds = 1000;
  TTETransitionExport ex;
  ex.Transition = &t;
  ex.Fps = 25;
  int n = 0;
  ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32&, std::int32_t, std::int32_t, bool& abort) {
    abort = ++n == 3;
  };
  EXPECT_FALSE(ex.Execute(CoordPicture(8, 2, 1), CoordPicture(8, 2, 2)));
  EXPECT_EQ(n, 3);
}

// Execute throws ETransitionEffectError when OnFrame is unset, checked here while a transition is
// assigned, and when Transition is null.
TEST(TransitionExport, MisuseIsReported) {
  TTestWipeTransition t;
  TTETransitionExport ex;
  ex.Transition = &t;
  try {
    ex.Execute(CoordPicture(4, 4, 1), CoordPicture(4, 4, 2));
    FAIL();
  } catch (const ETransitionEffectError& e) {
    EXPECT_STREQ(e.what(), "OnFrame event must be implemented");
  }
  ex.OnFrame = [](TTETransitionDevice&, const TBitmap32&, std::int32_t, std::int32_t, bool&) {};
  ex.Transition = nullptr;
  try {
    ex.Execute(CoordPicture(4, 4, 1), CoordPicture(4, 4, 2));
    FAIL();
  } catch (const ETransitionEffectError& e) {
    EXPECT_STREQ(e.what(), "Device's transition is not assigned");
  }
  // The pixel format starts at pf24bit; pf8bit and pfCustom are refused with std::invalid_argument
  // and leave it unchanged, while pf16bit is taken.
  EXPECT_EQ(ex.PixelFormat(), pf24bit);
  EXPECT_THROW(ex.SetPixelFormat(pf8bit), std::invalid_argument);
  EXPECT_THROW(ex.SetPixelFormat(pfCustom), std::invalid_argument);
  EXPECT_EQ(ex.PixelFormat(), pf24bit);
  ex.SetPixelFormat(pf16bit);
  EXPECT_EQ(ex.PixelFormat(), pf16bit);
  EXPECT_EQ(ex.Version(), "Version 4.3 beta 2");
}

TEST(TransitionExport, CutAndKitSizes) {
  TFlickerFreeTransition cut;
  for (auto [w, h] : testkit::KitSizes()) {
    EXPECT_TRUE(ExportAndCheck(cut, w, h, 25, 2));  // no time of its own: its frame and the target
    TTestWipeTransition t;
    t.Milliseconds = 1000;
    EXPECT_TRUE(ExportAndCheck(t, w, h, 25, 25));
    EXPECT_TRUE(testkit::PlayAndCheck(t, w, h));
  }
}

}  // namespace
}  // namespace lumetra
