// Roll transition: the target is unrolled over the source like a sheet of paper, or the source is
// rolled up and away; the roll shows the rolled part of the sheet mirrored, shaded like a cylinder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transitions/TransEff.h"

namespace lumetra {

class TRollTransition : public TTimedTransitionEffect {
  TE_TRANSITION_CLASS(TRollTransition)
  TRollTransition();
  TE_PARAMETER_TABLE

  // Shade of each position across a roll of diameter D (entry 0 at the side where the movement
  // started): -110 at the ends rising linearly to +110 in the middle.
  static std::vector<std::int8_t> BuildShadeTable(int D);
  // The diameter a run uses: Size, but never below 0 nor beyond the picture along the movement.
  static int EffectiveSize(int Size, int Length) { return Size < 0 ? 0 : Size > Length ? Length : Size; }
  bool EffectiveUnroll() const { return Unroll != Reversed; }
  bool UsesShading(TTETransitionDevice& Device) const;

  void Initialize(TTETransitionData& Data, int& Frames) override;
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override;
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;
  std::string GetDisplayName() const override { return "Roll"; }
  std::string GetEditorClassName() const override { return "TRollTransitionEditor"; }
  // The direction of a new transition (and the one the settings text omits).
  static constexpr TTEEffectDirection DefaultDirection = tedDown;
  bool PublishesDirection(TTEEffectDirection& Default) const override {
    Default = DefaultDirection;
    return true;
  }

  // Settings (defaults and ranges: ParameterTable).
  int Size{};
  bool Unroll{};
  bool Use3D{};
};

}  // namespace lumetra
