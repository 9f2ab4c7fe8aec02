// Off-screen transition export: plays a transition between two bitmaps and hands every frame to a callback,
// with its own frame clock so that the number of frames never depends on the machine's speed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "transitions/TransEff.h"

namespace lumetra {

// Sender: the export device; Frame: the device's frame bitmap, valid only during the call;
// Abort (false on entry): set to stop the run.
using TTEFrameEvent = std::function<void(TTETransitionDevice& Sender, const TBitmap32& Frame,
                                         std::int32_t FrameIndex, std::int32_t TotalFrames, bool& Abort)>;

class TTETransitionExportDevice : public TTETransitionDevice {
 public:
  ~TTETransitionExportDevice() override;

  // Builds the run: throws "OnFrame event must be implemented" without a handler and "Device's
  // transition is not assigned" without a transition. Frames are min(widths) x min(heights).
  void Prepare(const TBitmap32& Source, const TBitmap32& Target, TPixelFormat PixelFormat, std::uint16_t Fps,
               bool ExportSource, bool ExportTarget, TTEFrameEvent OnFrame);
  void UnPrepare();

  void SetupFrameCounts() override;
  void RunTransition() override;
  void PrepareWorkBitmap() override;
  int GetExternalTime(bool Advance) override;
  bool IsLastExternalFrameNext() override {
    return Fps != 0 && clockBaseMs_ > 0 && ticks_ + 1 >= TotalFrames;
  }
  bool IsTransitionDisabled(const TTransitionEffect&, bool) const override { return false; }
  bool UsesPalette() const override { return false; }
  TPixelFormat GetPixelFormat() const override { return PixelFormat; }
  bool SupportsTwoPasses() const override { return true; }

  TTEFrameEvent OnFrame;
  TPixelFormat PixelFormat = pf24bit;
  // The off-screen frame, made by the first pass that does not hand out its work bitmap itself.
  std::unique_ptr<TBitmap32> FrameBitmap;
  std::int32_t FrameIndex = 0;
  std::int32_t TotalFrames = 0;
  std::int32_t Fps = 0;
  double FrameTime = 0;
  double Clock = 0;

 private:
  void HandOutFrame();
  // Starts a pass's frames as Start: on the work bitmap itself when it can stand for the frame.
  void StartPassFrames(const TBitmap32& Start);
  // What OnFrame gets: FrameBitmap, or the work bitmap while that is the run's canvas.
  const TBitmap32* frame_ = nullptr;
  // The pictures the run plays: the caller's own, or SourceImage and TargetImage when the run
  // needs copies (other sizes, or a transition that draws into its source).
  const TBitmap32* source_ = nullptr;
  const TBitmap32* target_ = nullptr;
  double clockBaseMs_ = 0;  // per-pass time the clock divides into TotalFrames steps
  std::int64_t ticks_ = 0;
  bool noFrames_ = false;
};

// The converter's export component: one device per Execute.
class TTETransitionExport {
 public:
  bool ExportSourceFrame = true;
  bool ExportTargetFrame = true;
  std::uint16_t Fps = 0;
  TTransitionEffect* Transition = nullptr;
  TTEFrameEvent OnFrame;
  // Each run's random generator (tests make runs repeatable with it); default: freshly seeded.
  std::function<std::unique_ptr<IRandom>()> RandomFactory;

  TPixelFormat PixelFormat() const { return pixelFormat_; }
  // Accepts pf15bit to pf32bit; anything else throws std::invalid_argument "PixelFormat not supported".
  void SetPixelFormat(TPixelFormat Value);
  std::string Version() const { return GetTransitionsVersion(); }

  // Plays Transition from Source to Target, every frame through OnFrame before returning, on the
  // calling thread. True unless the handler aborted the run. Source and Target must stay unchanged
  // until it returns (the run may read them in place).
  bool Execute(const TBitmap32& Source, const TBitmap32& Target);

  // The frame-sized bitmaps the runs share: kept from one Execute to the next while the size stays,
  // released with the component (or by Buffers().Clear()).
  TBitmapPool& Buffers() { return buffers_; }

 private:
  TPixelFormat pixelFormat_ = pf24bit;
  TBitmapPool buffers_;
};

}  // namespace lumetra
