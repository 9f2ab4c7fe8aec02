// Page transition: the picture turns like the page of a book, curling over a travelling cylinder
// with its back side laid down flat behind the fold.
#pragma once

#include <cstdint>
#include <vector>

#include "transitions/TransEff.h"

namespace lumetra {

// The curl of size C (radius C - 1) seen along the axis: per curl column i, how many page pixels fall
// on it and how dark the column is.
struct TPageCurlProfile {
  std::vector<int> Count;           // page pixels per column, 1 or more
  std::vector<std::uint8_t> Shade;  // 1 to 200
  std::vector<int> S;               // S[k] = Count[0] + ... + Count[k - 1], k = 0 .. Len
  std::vector<int> SRev;            // the same over the columns read backwards
  int Len() const { return int(Count.size()); }
  int T = 0;  // page pixels in one half of the curl
};
// The profile of curl size C (0 gives an empty one).
TPageCurlProfile BuildPageCurlProfile(int C);

class TPageTransition : public TTimedTransitionEffect {
  TE_TRANSITION_CLASS(TPageTransition)

  TPageTransition();
  TE_PARAMETER_TABLE
  std::string GetDisplayName() const override { return "Page"; }
  // The direction of a new transition (and the one the settings text omits).
  static constexpr TTEEffectDirection DefaultDirection = tedLeft;
  bool PublishesDirection(TTEEffectDirection& Default) const override {
    Default = DefaultDirection;
    return true;
  }
  TPixelFormat GetPixelFormat(TTETransitionDevice& Device) const override;
  void Initialize(TTETransitionData& Data, int& Frames) override;
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override;
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;

  // Whether the curl is drawn on Device (shaded 3D cylinder).
  bool Uses3D(TTETransitionDevice& Device) const;

  // Settings (defaults and ranges: ParameterTable).
  std::uint8_t Size{};  // largest curl size in pixels; 0: the page folds flat
  bool Uncover{};       // the source is the page (else the target covers the source)
  bool Use3D{};
  // Redraw every position of every frame instead of only what moved (the reference the tests
  // compare the normal frames with).
  bool FullRedraw{};
};

}  // namespace lumetra
