// Slide transition: a boundary crosses the picture; the target slides in, stretches into its part or
// is uncovered in place, while the source stays, slides away or is squeezed.
#pragma once

#include <cstdint>
#include <string>

#include "transitions/TransEff.h"

namespace lumetra {

enum class TSlideBehaviour : std::uint8_t { Stays, Slides, Stretches };

struct TSlideMode {
  TSlideBehaviour Target = TSlideBehaviour::Slides;
  TSlideBehaviour Source = TSlideBehaviour::Stays;
  friend bool operator==(const TSlideMode&, const TSlideMode&) = default;
};

// Where an image lies in one frame: its part of the picture and, when it slides, how far it has
// moved (run pixel (x, y) of the part shows image pixel (x - DX, y - DY)).
struct TSlidePart {
  TRect Rect;
  int DX = 0, DY = 0;
};

struct TSlideGeometry {
  TSlidePart Target, Source;
};

class TSlideTransition : public TTimedTransitionEffect {
  TE_TRANSITION_CLASS(TSlideTransition)
  TSlideTransition();
  TE_PARAMETER_TABLE

  // The target's and the source's behaviour for an effective direction and effective flags
  // (D = ElasticDst, S = ElasticSrc, O = SlideOut).
  static TSlideMode GetSlideMode(TTEEffectDirection Direction, bool D, bool S, bool O);
  // Frames of a run of Width x Height (at least 1 for any picture).
  static int CountFrames(TTEEffectDirection Direction, int Width, int Height);
  // Both parts at frame Frame of Frames (0 = the start).
  static TSlideGeometry GetGeometry(TTEEffectDirection Direction, int Width, int Height, int Frames,
                                    int Frame);
  // The effective flags of a run (Reversed exchanges the roles of source and target).
  bool EffectiveElasticDst() const { return Reversed ? ElasticSrc : ElasticDst; }
  bool EffectiveElasticSrc() const { return Reversed ? ElasticDst : ElasticSrc; }
  bool EffectiveSlideOut() const { return SlideOut != Reversed; }

  void Initialize(TTETransitionData& Data, int& Frames) override;
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override;
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;
  std::string GetDisplayName() const override { return "Slide"; }
  std::string GetEditorClassName() const override { return "TSlideTransitionEditor"; }
  // The direction of a new transition (and the one the settings text omits).
  static constexpr TTEEffectDirection DefaultDirection = tedDown;
  bool PublishesDirection(TTEEffectDirection& Default) const override {
    Default = DefaultDirection;
    return true;
  }

  // Settings (defaults: ParameterTable).
  bool ElasticSrc{};
  bool ElasticDst{};
  bool SlideOut{};
};

// Nearest-neighbour stretch (no blending, lines dropped when shrinking): destination pixel i of a part
// n pixels long takes source pixel floor((2i + 1) * m / (2n)) of an image m pixels long, the source
// pixel under the destination pixel's centre.
inline int StretchSourceIndex(int i, int n, int m) {
  return int((std::int64_t(2 * i + 1) * m) / (std::int64_t(2) * n));
}

}  // namespace lumetra
