// Alpha blend transition: cross-fades the source into the target.
#pragma once

#include "transitions/TransEff.h"

namespace lumetra {

// Frames: 254 (level = frame), or 31 in the 15- and 16-bit formats (level = frame x 8). On a
// device below 15 bits per pixel the run is Fuse Style 1 with these settings.
class TBlendTransition : public TTimedTransitionEffect {
  TE_TRANSITION_CLASS(TBlendTransition)

  std::string GetDisplayName() const override { return "Alpha blend"; }
  // The level of frame k for a run in PixelFormat.
  static int LevelOfFrame(int k, TPixelFormat PixelFormat);
  static int FramesFor(TPixelFormat PixelFormat);
  // Percentage (0..100) of 32-bit words equal in both pictures over Width x Height.
  static int EqualShare(const TBitmap32& A, const TBitmap32& B);

  TPixelFormat GetPixelFormat(TTETransitionDevice& Device) const override;
  void Initialize(TTETransitionData& Data, int& Frames) override;
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override;
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;
  std::unique_ptr<TTransitionEffect> GetRunTransition(TTETransitionDevice& Device) override;

  // Kept between calls: the equal share measured by the last run that needed it.
  int EqualSharePercent = 0;
};

}  // namespace lumetra
