// Waterfall transition: every column (or row) of the target advances by its own random amount each
// frame, so the edge runs ragged like falling water; a hard-edged masked transition.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transitions/teMasked.h"

namespace lumetra {

class TWaterfallTransition : public TMaskedTransition {
  TE_TRANSITION_CLASS(TWaterfallTransition)
  TWaterfallTransition();

  void Initialize(TTETransitionData& Data, int& Frames) override;
  void Finalize(TTETransitionData& Data) override;
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;
  std::string GetDisplayName() const override { return "Waterfall"; }
  std::string GetEditorClassName() const override { return "TTransitionEffectEditor"; }
  int CountFrames(TTETransitionData& Data) override;
  void PaintMask(TTEMask& Mask, int CurrentFrame, int Step, int PrevFrame, TTETransitionData& Data, bool Draw,
                 bool RecordRects) override;
  bool UsesSmoothing(TTETransitionDevice&) const override { return false; }
  // The hard-edge frame, copying only the pixels this frame uncovers (the base would copy every
  // uncovered pixel of the update rectangle again); the same pixels result.
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override;
  // The direction of a new transition (and the one the settings text omits).
  static constexpr TTEEffectDirection DefaultDirection = tedDown;
  bool PublishesDirection(TTEEffectDirection& Default) const override {
    Default = DefaultDirection;
    return true;
  }

  // Per run: how far each stream has fallen (one per column for tedDown and tedUp, one per row for
  // tedRight and tedLeft).
  std::vector<std::int32_t> FallPositions;

 private:
  TTEEffectDirection RunDirection() const;
  // Per run: the pixels uncovered in the current frame (0), else 255.
  TGreyBitmap newPixels_;
  bool paintNew_ = false;
};

}  // namespace lumetra
