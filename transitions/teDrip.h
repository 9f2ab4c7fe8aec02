// Drip transition: the target is uncovered from one edge while its line at the moving front runs
// over the part not uncovered yet, like paint.
#pragma once

#include "transitions/TransEff.h"
#include "transitions/tePush.h"

namespace lumetra {

// Frames: run width - 1 (Right, Left) or height - 1 (Down, Up). After frame k the k lines next
// to the entry edge show the target, and every other line shows the target's line at the front,
// which is the uncovered line next to the rest (for every direction and any step).
class TDripTransition : public TTimedTransitionEffect {
  TE_TRANSITION_CLASS(TDripTransition)
  TDripTransition();

  std::string GetDisplayName() const override { return "Drip"; }
  // The direction of a new transition (and the one the settings text omits).
  static constexpr TTEEffectDirection DefaultDirection = tedLeft;
  bool PublishesDirection(TTEEffectDirection& Default) const override {
    Default = DefaultDirection;
    return true;
  }
  void Initialize(TTETransitionData& Data, int& Frames) override;
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override;
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;

  // Paints the lines uncovered by frames PrevFrame + 1 .. CurrentFrame and the smeared rest;
  // answers the rectangle painted.
  static TRect Paint(const TTEDrawTarget& Out, const TBitmap32& Target, int Width, int Height,
                     TTEEffectDirection Direction, int CurrentFrame, int PrevFrame);
};

}  // namespace lumetra
