// Fuse transition: the target comes through an 8 x 8 pattern that fills up frame by frame.
#pragma once

#include <array>
#include <cstdint>

#include "transitions/TransEff.h"

namespace lumetra {

// The 8 x 8 pattern: bit x of row y set = that cell lets the target through.
using TFusePattern = std::array<std::uint8_t, 8>;

// The step (1..64) at which the ordered dither switches on the cell at column x, row y.
int DitherCellStep(int x, int y);
// Sets the cell of dither step Step (1..64) in the pattern.
void SetDitherCell(TFusePattern& Pattern, int Step);

// Styles 1..13 (0: one drawn from the run's generator, kept for both passes of a run).
// Frames: 63 for the effective styles 1, 8 and 9, else 7; the cells left after the last frame
// come with the finished target.
class TFuseTransition : public TTimedTransitionEffect {
  TE_TRANSITION_CLASS(TFuseTransition)
  static constexpr std::uint16_t StyleCount = 13;

  TFuseTransition();
  TE_PARAMETER_TABLE

  std::string GetDisplayName() const override { return "Fuse"; }
  std::string GetEditorClassName() const override { return "TFuseTransitionEditor"; }

  std::uint16_t Style() const { return style_; }
  // A changed value is stored only when it is at most 13.
  void SetStyle(std::uint16_t Value);
  // The style the run plays: the random one for Style 0, mapped 2<->3, 4<->5... when Reversed.
  std::uint16_t GetEffectiveStyle(IRandom& Random);
  static std::uint16_t ReversedStyle(std::uint16_t Style);
  static int FramesOfStyle(std::uint16_t Style) { return (Style == 1 || Style == 8 || Style == 9) ? 63 : 7; }
  // Sets the cells of frame j (1..Frames) of Style into the pattern.
  static void AddFramePart(TFusePattern& Pattern, std::uint16_t Style, int j);
  // Copies Target into Dst where the pattern (aligned with Dst's origin) is set; rows of Width.
  static void CopyThroughPattern(TBitmap32& Dst, const TBitmap32& Target, const TFusePattern& Pattern,
                                 int Width, int Height);

  void Initialize(TTETransitionData& Data, int& Frames) override;
  void Finalize(TTETransitionData& Data) override;
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override;
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;

  // Per-run state (of the run copy).
  std::uint16_t RandomStyle = 0;
  std::uint16_t RunStyle = 1;
  TFusePattern Pattern{};

 private:
  std::uint16_t style_{};  // default: ParameterTable
};

// On a device below 15 bits per pixel the pixelate, blur and alpha-blend transitions play as
// Fuse Style 1 with their settings. Answers that run transition, or null when the device's
// format is 15 bits per pixel or more.
std::unique_ptr<TTransitionEffect> FuseStandIn(const TTransitionEffect& Settings,
                                               TTETransitionDevice& Device);

}  // namespace lumetra
