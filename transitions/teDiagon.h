// Diagonal transition: the target appears one diagonal line of pixels per step, from a corner or
// with two sweeps at once.
#pragma once

#include <cstdint>
#include <vector>

#include "transitions/teMasked.h"

namespace lumetra {

class TDiagonalTransition : public TMaskedTransition {
  TE_TRANSITION_CLASS(TDiagonalTransition)
  TDiagonalTransition();

  std::string GetDisplayName() const override { return "Diagonal"; }
  std::uint16_t GetReversedSubStyle(std::uint16_t Style, std::uint16_t SubStyle) const override;
  std::uint16_t GetSubStyleCount(std::uint16_t Style) const override { return Style != 0 ? 4 : 0; }
  // Style 2 never smooths.
  bool UsesSmoothing(TTETransitionDevice& Device) const override;
  bool FillsMaskAfterFrame(TTETransitionDevice& Device) const override;
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;
  void Initialize(TTETransitionData& Data, int& Frames) override;
  int CountFrames(TTETransitionData& Data) override;
  void PaintMask(TTEMask& Mask, int CurrentFrame, int Step, int PrevFrame, TTETransitionData& Data, bool Draw,
                 bool RecordRects) override;
  bool PublishesStyle() const override { return true; }
  bool PublishesSubStyle() const override { return true; }
  bool PublishesSmoothingLevel() const override { return true; }

  // The line of mask step j: +k for anti-diagonal k (x + y = k - 1), -k for diagonal k
  // (x - y = k - Height), with F = Width + Height - 1 lines.
  static int LineOfStep(std::uint16_t Style, std::uint16_t SubStyle, int F, int j);

  // Side of the squares the changed band is covered with.
  static constexpr int DirtyGrain = 16;

 private:
  std::vector<int> lines_;  // the lines of one PaintMask call
};

}  // namespace lumetra
