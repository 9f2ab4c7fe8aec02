// Test helpers for the catalogue transitions: every exported frame of a run, and a run driven frame
// by frame with chosen steps, with or without a work bitmap.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "AllFrames.h"
#include "TransitionTestKit.h"

namespace lumetra::testkit {

// Which picture a coordinate pixel came from (the salt of CoordPixel).
inline int SaltOf(TColor32 c) {
  return int(BlueComponent(c) >> 6);
}

// Every frame handed out by an export of T (timed or not, with or without the target picture) from
// CoordPicture salt 1 to salt 2.
inline std::vector<TBitmap32> ExportFrames(TTransitionEffect& T, int Width, int Height, std::uint16_t Fps,
                                           bool ExportTarget = true, std::uint32_t Seed = 1) {
  std::vector<TBitmap32> frames;
  TTETransitionExport ex;
  SetUpExport(ex, T, Fps, ExportTarget);
  ex.RandomFactory = [Seed] { return std::make_unique<TRandom>(Seed); };
  ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32& Frame, std::int32_t, std::int32_t, bool&) {
    frames.push_back(Frame);
  };
  ex.Execute(CoordPicture(Width, Height, 1), CoordPicture(Width, Height, 2));
  return frames;
}

// One pass driven frame by frame: ExecuteFrame with the steps the test chooses; a work bitmap's
// update rectangle is presented on the canvas as the device would.
class TSteppedRun {
 public:
  // Each run's generator: TRandom(Seed), or what Random makes when given.
  TSteppedRun(TTransitionEffect& T, int Width, int Height, bool WorkBitmap, std::uint32_t Seed = 1,
              TPixelFormat Format = pf32bit, std::function<std::unique_ptr<IRandom>()> Random = nullptr)
      : src_(CoordPicture(Width, Height, 1)), dst_(CoordPicture(Width, Height, 2)) {
    dev_.NeedsWork = WorkBitmap;
    dev_.Format = Format;
    if (Random)
      dev_.SetRandomFactory(std::move(Random));
    else
      dev_.SetRandomFactory([Seed] { return std::make_unique<TRandom>(Seed); });
    dev_.Prepare(T, src_, dst_);
    TTETransitionData& D = *dev_.Data;
    D.SetSrcBitmap(dev_.SourceImage.get());
    D.DstBmp = dev_.TargetImage.get();
    dev_.PrepareWorkBitmap();
    dev_.RunCopy()->Initialize(D, D.Frames);
  }
  ~TSteppedRun() { dev_.RunCopy()->Finalize(*dev_.Data); }
  int Frames() const { return dev_.Data->Frames; }
  TTETransitionData& Data() { return *dev_.Data; }
  TTransitionEffect& RunCopy() { return *dev_.RunCopy(); }
  bool HasWorkBitmap() const { return dev_.Data->Bitmap() != nullptr; }
  void Frame(int Current, int Prev) {
    TTETransitionData& D = *dev_.Data;
    dev_.RunCopy()->ExecuteFrame(D, Current, Current - Prev, Prev);
    LastUpdateRect = D.UpdateRect;
    const TRect r = IntersectRect(D.UpdateRect, TRect{0, 0, D.Width, D.Height});
    if (D.Bitmap() && !r.IsEmpty()) dev_.Canvas.Draw(D.OriginX + r.Left, D.OriginY + r.Top, r, *D.Bitmap());
    D.PrevUpdateRect = D.UpdateRect;
    D.PrevUnUpdateRect = D.UnUpdateRect;
    D.UpdateRect = {};
    D.UnUpdateRect = {};
  }
  // What the output shows of the run.
  TBitmap32 Shown() const {
    const TTETransitionData& D = *dev_.Data;
    return dev_.Canvas.Copy({D.OriginX, D.OriginY, D.OriginX + D.Width, D.OriginY + D.Height});
  }
  ::testing::AssertionResult GuardIntact() const { return dev_.GuardIntact(); }
  const TBitmap32& Source() const { return src_; }
  // The update rectangle of the last frame.
  TRect LastUpdateRect;
  const TBitmap32& Target() const { return dst_; }

 private:
  TBitmap32 src_, dst_;
  TWorkBitmapDevice dev_;
};

// Runs the two steppings side by side; the frames shown must be the same after every step.
inline ::testing::AssertionResult SameFramesBothWays(TTransitionEffect& T, int Width, int Height,
                                                     const std::vector<int>& Steps) {
  TSteppedRun a(T, Width, Height, true), b(T, Width, Height, false);
  if (!a.HasWorkBitmap()) return ::testing::AssertionFailure() << "no work bitmap made";
  int prev = 0;
  std::size_t i = 0;
  while (prev < a.Frames()) {
    const int k = Steps.empty() ? 1 : Steps[i++ % Steps.size()];
    const int cur = std::min(prev + std::max(k, 1), a.Frames());
    a.Frame(cur, prev);
    b.Frame(cur, prev);
    auto same = SameArea(a.Shown(), 0, 0, b.Shown(), Width, Height);
    if (!same) return ::testing::AssertionFailure() << "frame " << cur << ": " << same.message();
    prev = cur;
  }
  if (!a.GuardIntact()) return a.GuardIntact();
  return b.GuardIntact();
}

}  // namespace lumetra::testkit
