// Radial transition: clock hands sweep around the centre of the picture, the middle of an edge or
// a corner and uncover the target behind them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "transitions/teMasked.h"

namespace lumetra {

class TRadialTransition : public TMaskedTransition {
  TE_TRANSITION_CLASS(TRadialTransition)
  TRadialTransition();
  TE_PARAMETER_TABLE

  std::string GetDisplayName() const override { return "Radial"; }
  std::uint16_t GetReversedSubStyle(std::uint16_t Style, std::uint16_t SubStyle) const override;
  std::uint16_t GetSubStyleCount(std::uint16_t Style) const override;
  // A hard-edge frame's mask holds only that frame's wedges.
  bool FillsMaskAfterFrame(TTETransitionDevice& Device) const override;
  // A pixel keeps the progress it started with.
  bool UsesSecondSmoothMask() const override { return true; }
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;
  void Initialize(TTETransitionData& Data, int& Frames) override;
  int CountFrames(TTETransitionData& Data) override;
  void PaintMask(TTEMask& Mask, int CurrentFrame, int Step, int PrevFrame, TTETransitionData& Data, bool Draw,
                 bool RecordRects) override;
  bool PublishesStyle() const override { return true; }
  bool PublishesSubStyle() const override { return true; }
  bool PublishesSmoothingLevel() const override { return true; }

  // Run geometry: the odd sizes W' and H', the centre, and the ring of P positions one pixel
  // outside the picture, walked clockwise from the top-left corner (position 1).
  int Wp = 0, Hp = 0, Cx = 0, Cy = 0, P = 0;
  void SetGeometry(int Width, int Height);
  // The point of a position (wrapped into 1..P).
  TPoint PointOf(int Position) const;
  int Wrap(int Position) const;
  enum TCorner { cnTopLeft, cnTopRight, cnBottomRight, cnBottomLeft };
  int CornerPosition(TCorner C) const;
  std::array<bool, 4> CornerEnabled{true, true, true, true};

  // When set (the default), a wedge's dirty rectangles follow its outline in bands of rows
  // instead of being its bounding box, so a frame blends and copies little more than the
  // wedges themselves. The frames are the same either way.
  bool BandedRegions{};  // default: ParameterTable
  static constexpr int RegionBand = 16;

 private:
  // One hand of a frame: it turns about Centre and has passed the positions
  // Start + Index - 1 for its indices First..Last.
  struct THandRange {
    TPoint Centre;
    int Start, First, Last;
  };
  void CollectHands(std::uint16_t Style, std::uint16_t Sub, int j1, int j2, int F);
  void PaintWedge(TTEMask& Mask, const THandRange& Hand, TTETransitionData& Data, bool Draw, bool RecordRects,
                  TRect& Update);
  void AddBands(TTEDirtyRects& Rects) const;
  std::vector<THandRange> hands_;
  std::vector<TPoint> poly_, fan_;
};

}  // namespace lumetra
