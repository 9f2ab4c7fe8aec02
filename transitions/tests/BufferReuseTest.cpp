// An export component keeps its frame buffers from run to run: a reused one must give the very frames
// a fresh one gives, whatever its buffers held before, across size changes, and must leave the
// caller's pictures (which it may read in place) untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TransitionTestKit.h"
#include "transitions/TransitionTable.h"
#include "transitions/teBmpMsk.h"
#include "transitions/teTrExpo.h"

namespace lumetra {
namespace {

using testkit::CoordPicture;

// What a run handed out: every frame's fingerprint, and the result.
struct TRunFrames {
  std::vector<std::uint64_t> Hashes;
  bool Result = false;
};

std::uint64_t Fingerprint(const TBitmap32& B) {
  std::uint64_t h = 1469598103934665603ull ^ std::uint64_t(B.Width()) << 32 ^ std::uint64_t(B.Height());
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) h = (h ^ B.Pixel(x, y)) * 1099511628211ull;
  return h;
}

void SetUpExport(TTETransitionExport& Ex, TTransitionEffect& T, std::uint16_t Fps, bool Extra) {
  Ex.Transition = &T;
  Ex.Fps = Fps;
  Ex.ExportSourceFrame = Extra;
  Ex.ExportTargetFrame = Extra;
  Ex.SetPixelFormat(pf32bit);
  Ex.RandomFactory = [] { return std::make_unique<TRandom>(11); };
}

TRunFrames PlayOnce(TTETransitionExport& Ex, const TBitmap32& Source, const TBitmap32& Target) {
  TRunFrames r;
  Ex.OnFrame = [&r](TTETransitionDevice&, const TBitmap32& Frame, std::int32_t, std::int32_t, bool&) {
    r.Hashes.push_back(Fingerprint(Frame));
  };
  r.Result = Ex.Execute(Source, Target);
  Ex.OnFrame = nullptr;
  return r;
}

std::unique_ptr<TTransitionEffect> Entry(int Index) {
  auto t = CreateTransitionTableEntry(Index, TTransitionTableKind::Editor);
  if (auto* m = dynamic_cast<TBmpMaskTransition*>(t.get())) {
    TGreyBitmap mask(13, 9);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 13; ++x) mask.SetPixel(x, y, std::uint8_t((x * 19 + y * 7) & 255));
    m->SetMask(mask);
  }
  return t;
}

TEST(BufferReuse, ReusedExportGivesTheFramesOfAFreshOneAcrossSizes) {
  // Sizes change back and forth, and include widths the masked transitions round up.
  const std::vector<std::pair<int, int>> sizes = {{37, 23}, {64, 40}, {37, 23}, {1, 1}, {33, 17}, {64, 40}};
  for (int i = 0; i < TransitionTableCount; ++i) {
    auto t = Entry(i);
    ASSERT_TRUE(t) << i;
    TTETransitionExport reused;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      const auto [w, h] = sizes[k];
      const std::string what = "entry " + std::to_string(i) + " run " + std::to_string(k);
      // Runs alternate between one and two passes, 10 fps and every frame, with and without the
      // extra source and target frames; the pictures differ from run to run, so a buffer that kept
      // an earlier run's pixels shows.
      t->PassSetting = k % 2 ? teTwoPasses : teOnePass;
      const std::uint16_t fps = k % 3 == 2 ? 0 : 10;
      const bool extra = k % 2 == 0;
      const TBitmap32 src = CoordPicture(w, h, int(2 * k + 1)), dst = CoordPicture(w, h, int(2 * k + 2));
      const TBitmap32 srcBefore = src, dstBefore = dst;
      SetUpExport(reused, *t, fps, extra);
      const TRunFrames a = PlayOnce(reused, src, dst);
      TTETransitionExport fresh;
      SetUpExport(fresh, *t, fps, extra);
      const TRunFrames b = PlayOnce(fresh, src, dst);
      EXPECT_EQ(a.Result, b.Result) << what;
      EXPECT_FALSE(a.Hashes.empty()) << what;
      EXPECT_EQ(a.Hashes, b.Hashes) << what;
      EXPECT_TRUE(src == srcBefore) << what << ": the source picture was changed";
      EXPECT_TRUE(dst == dstBefore) << what << ": the target picture was changed";
    }
  }
}

TEST(BufferReuse, FramesComeFromTheSameMemoryWhileTheSizeStays) {
  auto t = Entry(0);  // the cross-fade hands out its work bitmap
  TTETransitionExport ex;
  SetUpExport(ex, *t, 10, false);
  auto framesAt = [&](int W, int H) {
    std::vector<const TColor32*> bits;
    ex.OnFrame = [&bits](TTETransitionDevice&, const TBitmap32& Frame, std::int32_t, std::int32_t, bool&) {
      bits.push_back(Frame.Bits());
    };
    EXPECT_TRUE(ex.Execute(CoordPicture(W, H, 1), CoordPicture(W, H, 2)));
    return bits;
  };
  const auto first = framesAt(640, 480);
  const std::size_t kept = ex.Buffers().KeptBytes();
  EXPECT_GE(kept, std::size_t(640) * 480 * 4) << "the frame buffer is kept after the run";
  const auto second = framesAt(640, 480);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.front(), first.front()) << "the second run reuses the first run's frame buffer";
  EXPECT_EQ(ex.Buffers().KeptBytes(), kept);
  // A new size leaves the old buffers unused: they are released after that run.
  framesAt(320, 200);
  EXPECT_LT(ex.Buffers().KeptBytes(), kept);
  ex.Buffers().Clear();
  EXPECT_EQ(ex.Buffers().KeptBytes(), 0u);
}

}  // namespace
}  // namespace lumetra
