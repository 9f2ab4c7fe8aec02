// Interlaced transition: the target appears line by line in interleaved orders, or as rectangle
// outlines closing in from the border and opening out from the centre at once.
#pragma once

#include <cstdint>
#include <vector>

#include "transitions/teMasked.h"

namespace lumetra {

class TInterlacedTransition : public TMaskedTransition {
  TE_TRANSITION_CLASS(TInterlacedTransition)
  TInterlacedTransition();
  TE_PARAMETER_TABLE

  std::string GetDisplayName() const override { return "Interlaced"; }
  std::uint16_t GetReversedSubStyle(std::uint16_t Style, std::uint16_t SubStyle) const override;
  std::uint16_t GetSubStyleCount(std::uint16_t Style) const override;
  bool FillsMaskAfterFrame(TTETransitionDevice& Device) const override;
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;
  void Initialize(TTETransitionData& Data, int& Frames) override;
  int CountFrames(TTETransitionData& Data) override;
  void PaintMask(TTEMask& Mask, int CurrentFrame, int Step, int PrevFrame, TTETransitionData& Data, bool Draw,
                 bool RecordRects) override;
  bool PublishesStyle() const override { return true; }
  bool PublishesSubStyle() const override { return true; }
  bool PublishesSmoothingLevel() const override { return true; }

  // The line (row or column; the inset of an outline for style 2) of mask step Step (1-based) of
  // a run of Width x Height, or -1 past the last line. Every line of the picture is the line of
  // exactly one step.
  static int LineOfStep(std::uint16_t Style, std::uint16_t SubStyle, int Width, int Height, int Step);
  // When set (the default), the rings of style 2 that change in a frame are handed over as dirty
  // rectangles, so a frame blends and copies only the rings instead of the whole square between
  // the outermost and the innermost. The frames are the same either way.
  bool RingRegions{};  // default: ParameterTable
  // Disjoint rectangles (also on the 8-pixel grain) covering the outlines of the insets.
  static void AddRingRects(TTEDirtyRects& Rects, std::vector<int>& Insets, int Width, int Height);

  // Whether the lines of the sub-style are columns.
  static bool UsesColumns(std::uint16_t Style, std::uint16_t SubStyle);

 private:
  std::vector<int> lines_;  // the lines of one PaintMask call
};

}  // namespace lumetra
