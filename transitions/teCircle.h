// Circle transition: the target appears inside a growing circle or outside a shrinking one,
// centred in the picture, at a corner or at the middle of an edge.
#pragma once

#include <cstdint>
#include <vector>

#include "transitions/teMasked.h"

namespace lumetra {

class TCircleTransition : public TMaskedTransition {
  TE_TRANSITION_CLASS(TCircleTransition)
  TCircleTransition();
  TE_PARAMETER_TABLE

  std::string GetDisplayName() const override { return "Circle"; }
  std::uint16_t GetReversedSubStyle(std::uint16_t Style, std::uint16_t SubStyle) const override;
  std::uint16_t GetSubStyleCount(std::uint16_t Style) const override;
  bool UsesSecondMask() const override { return true; }
  // The shrinking sub-styles uncover what lies outside the circle.
  bool InvertsMask() const override;
  bool UsesSecondSmoothMask() const override { return !InvertsMask(); }
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;
  void Initialize(TTETransitionData& Data, int& Frames) override;
  void Finalize(TTETransitionData& Data) override;
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override;
  int CountFrames(TTETransitionData& Data) override;
  void PaintMask(TTEMask& Mask, int CurrentFrame, int Step, int PrevFrame, TTETransitionData& Data, bool Draw,
                 bool RecordRects) override;
  bool PublishesStyle() const override { return true; }
  bool PublishesSubStyle() const override { return true; }
  bool PublishesSmoothingLevel() const override { return true; }

  static bool IsShrinking(std::uint16_t Style, std::uint16_t SubStyle);
  // Centre and mask step count of a style for a run of Width x Height.
  static TPoint CentreOf(std::uint16_t Style, std::uint16_t SubStyle, int Width, int Height);
  static int FramesOf(std::uint16_t Style, std::uint16_t SubStyle, int Width, int Height);
  // The part of the circle of radius R about C that is surely inside it: the inscribed square
  // less a pixel of safety on every side.
  static TRect InnerRect(TPoint C, int R);

  // A smoothing frame paints one disc per grey level, each over the last; when this is set (the
  // default) only the ring that the next disc leaves visible is painted, and each frame copies or
  // blends only the ring of pixels that can change (as dirty rectangles, rather than the square
  // about the circle less the one inside it). The masks and frames are the same either way.
  bool AnnulusPainting{};  // default: ParameterTable
  // Rows per dirty rectangle of the ring.
  static constexpr int RingBand = 8;
  // Adds to Rects disjoint rectangles, their sides on the 32-pixel grid, that cover every pixel
  // of the picture inside the disc of radius Outer about C and outside the disc of radius Inner.
  static void AddRingRects(TTEDirtyRects& Rects, TPoint C, int Outer, int Inner, int Width, int Height);

 private:
  struct TPendingDisc {
    TTEMask* Mask;
    int Radius;
    std::uint8_t Grey;
  };
  void FlushDiscs();

  TPoint centre_;
  std::vector<TPendingDisc> pending_;
};

}  // namespace lumetra
