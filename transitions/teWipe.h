// Wipe transition: an edge travels across the picture uncovering the target: from a side (with an
// optional dithered or smooth band ahead of it), from a corner, towards the centre or out of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pixels/GreyBitmap.h"
#include "transitions/TransEff.h"

namespace lumetra {

class TWipeTransition : public TTimedTransitionEffect {
  TE_TRANSITION_CLASS(TWipeTransition)
  TWipeTransition();
  TE_PARAMETER_TABLE

  // The seed of the dither pattern: the same pattern in every run.
  static constexpr std::uint32_t DitherSeed = 1642000;
  // Rows (columns) of the pattern beyond the band's length, for the per-frame random offset.
  static constexpr int DitherSlack = 75;

  bool UsesSmoothBand(TTETransitionDevice& Device) const;
  // The band depth of a run: BandWidth clamped to the picture across the band (side directions),
  // 0 for the others. Without run data, BandWidth for the side directions.
  int GetEffectiveBandWidth(const TTETransitionData* Data) const;
  static int CountFrames(TTEEffectDirection Direction, int Width, int Height, int BandWidth);
  // The dithered band of a side direction, BW deep: 0 shows the target, 255 the source. BW x
  // (Height + 75) for tedRight/tedLeft, (Width + 75) x BW for tedDown/tedUp; drawn from a generator of
  // its own seeded with DitherSeed, never from a shared one.
  static TGreyBitmap BuildDitherPattern(TTEEffectDirection Direction, int BW, int Width, int Height);
  // The smooth band's grey at depth e from the uncovered side: nearest(253 / (BW + 1) * e) + 1.
  static std::vector<std::uint8_t> BuildSmoothBand(int BW);

  int GetBitmapsWidth(const TTETransitionData& Data) const override;
  TPixelFormat GetPixelFormat(TTETransitionDevice& Device) const override;
  void Initialize(TTETransitionData& Data, int& Frames) override;
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override;
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;
  std::string GetDisplayName() const override { return "Wipe"; }
  std::string GetEditorClassName() const override { return "TWipeTransitionEditor"; }
  // The direction of a new transition (and the one the settings text omits).
  static constexpr TTEEffectDirection DefaultDirection = tedRight;
  bool PublishesDirection(TTEEffectDirection& Default) const override {
    Default = DefaultDirection;
    return true;
  }

  // Settings (defaults and ranges: ParameterTable).
  std::uint16_t BandWidth{};
  bool SmoothBand{};
};

}  // namespace lumetra
