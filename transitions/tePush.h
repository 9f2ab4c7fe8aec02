// Push transition: the target slides in from one edge while the source is pushed out at the other.
#pragma once

#include "transitions/TransEff.h"

namespace lumetra {

// Where a transition that paints directly draws: the work bitmap (origin 0, 0) when the run has
// one, else the device's canvas at the run's origin; Bitmap is null when frames are only computed.
struct TTEDrawTarget {
  TBitmap32* Bitmap = nullptr;
  int X = 0, Y = 0;
  TColor32* Row(int y) const { return Bitmap->ScanLine(Y + y) + X; }
};
TTEDrawTarget GetDrawTarget(const TTETransitionData& Data);

// Frames: run width - 1 (Right, Left) or height - 1 (Down, Up). After frame k the target has
// moved in by k pixels. With a work bitmap the old content is scrolled in place (memmove) and
// only the strip that entered is copied; without one, both parts are copied every frame.
class TPushTransition : public TTimedTransitionEffect {
  TE_TRANSITION_CLASS(TPushTransition)
  TPushTransition();

  std::string GetDisplayName() const override { return "Push"; }
  // The direction of a new transition (and the one the settings text omits).
  static constexpr TTEEffectDirection DefaultDirection = tedDown;
  bool PublishesDirection(TTEEffectDirection& Default) const override {
    Default = DefaultDirection;
    return true;
  }
  void Initialize(TTETransitionData& Data, int& Frames) override;
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override;
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;

  // The picture after frame k (1..Frames) in direction Direction, painted whole into Out.
  static void PaintWhole(const TTEDrawTarget& Out, const TBitmap32& Source, const TBitmap32& Target,
                         int Width, int Height, TTEEffectDirection Direction, int k);
  // The picture after frame k from the one after frame k - Step, scrolled in place.
  static void Scroll(TBitmap32& Work, const TBitmap32& Target, int Width, int Height,
                     TTEEffectDirection Direction, int k, int Step);
};

}  // namespace lumetra
