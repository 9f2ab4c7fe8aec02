// Test helper: every frame of an untimed export (one frame per transition frame, then the target).
#pragma once

#include <vector>

#include "TransitionTestKit.h"

namespace lumetra::testkit {

struct TAllFrames {
  std::vector<TBitmap32> Frames;  // Frames[k - 1] is the picture after frame k; the last is the target
  bool Result = false;
};

// Exports T from CoordPicture(salt 1) to CoordPicture(salt 2) frame by frame (no timing).
inline TAllFrames ExportAllFrames(TTransitionEffect& T, const TBitmap32& Source, const TBitmap32& Target,
                                  TPixelFormat PixelFormat = pf32bit, std::uint32_t Seed = 1) {
  TAllFrames r;
  TTETransitionExport ex;
  SetUpExport(ex, T, 0, true, PixelFormat);
  ex.RandomFactory = [Seed] { return std::make_unique<TRandom>(Seed); };
  ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32& Frame, std::int32_t, std::int32_t, bool&) {
    r.Frames.push_back(Frame);
  };
  r.Result = ex.Execute(Source, Target);
  return r;
}

inline TAllFrames ExportAllFrames(TTransitionEffect& T, int Width, int Height,
                                  TPixelFormat PixelFormat = pf32bit) {
  return ExportAllFrames(T, CoordPicture(Width, Height, 1), CoordPicture(Width, Height, 2), PixelFormat);
}

// A recording device whose output needs a work bitmap (so transitions that can paint directly
// take their work-bitmap path), and whose pixel format can be chosen.
class TWorkBitmapDevice : public TRecordingDevice {
 public:
  bool NeedsWorkBitmap() override { return NeedsWork; }
  TPixelFormat GetPixelFormat() const override { return Format; }
  bool NeedsWork = true;
  TPixelFormat Format = pf32bit;
};

}  // namespace lumetra::testkit
