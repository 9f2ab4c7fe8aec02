// Base of the transitions whose frames follow a growing mask: subclasses paint mask steps, the base
// turns them into pixels with a hard edge or with smoothing over a scale of grey levels.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pixels/GreyBitmap.h"
#include "transitions/TransEff.h"
#include "transitions/teMskWk.h"

namespace lumetra {

// A mask of the run and the grey value shapes are painted in (its "pen and brush"): 0 on a
// hard-edge mask, the grey of the step on a smoothing mask.
struct TTEMask {
  TGreyBitmap Bitmap;
  std::uint8_t Pen = 0;
};

class TMaskedTransition : public TTimedTransitionEffect {
 public:
  TMaskedTransition();
  TE_PARAMETER_TABLE

  std::uint16_t Style() const { return style_; }
  // A different value is stored only when it is at most StyleCount; SubStyle then becomes 1 (0 for style 0).
  void SetStyle(std::uint16_t Value);
  std::uint16_t SubStyle() const { return subStyle_; }
  // A different value is stored only when it is at most GetSubStyleCount(Style).
  void SetSubStyle(std::uint16_t Value);
  std::uint16_t SmoothingLevel() const { return smoothingLevel_; }
  // Values above 7 are ignored.
  void SetSmoothingLevel(std::uint16_t Value);
  static constexpr std::uint16_t GetMaxSmoothingLevel() { return 7; }
  std::uint16_t StyleCount() const { return styleCount_; }

  // The style and sub-style of the run: the random ones (drawn from the run's generator on first
  // use) when Style or SubStyle is 0; the sub-style passes through GetReversedSubStyle when Reversed.
  std::uint16_t GetEffectiveStyle();
  std::uint16_t GetEffectiveSubStyle();

  virtual std::uint16_t GetReversedSubStyle(std::uint16_t /*Style*/, std::uint16_t SubStyle) const {
    return SubStyle;
  }
  // Number of mask steps for the run size.
  virtual int CountFrames(TTETransitionData& Data) = 0;
  // Mask steps PrevFrame + 1 to CurrentFrame (Step of them): when Draw, paints their shapes onto
  // Mask in Mask.Pen; always sets Data.UpdateRect (and Data.UnUpdateRect where a part inside is
  // known not to change) to cover them (the base has set UpdateRect to the whole run and
  // UnUpdateRect to empty); with RecordRects and Data.DirtyRects, adds each painted piece's bounds.
  virtual void PaintMask(TTEMask& Mask, int CurrentFrame, int Step, int PrevFrame, TTETransitionData& Data,
                         bool Draw, bool RecordRects) = 0;
  virtual bool UsesSecondMask() const { return false; }
  virtual bool FillsMaskAfterFrame(TTETransitionDevice& /*Device*/) const { return false; }
  virtual bool InvertsMask() const { return false; }
  virtual bool UsesSecondSmoothMask() const { return false; }
  virtual bool UsesSmoothing(TTETransitionDevice& Device) const;
  virtual std::uint16_t GetSubStyleCount(std::uint16_t Style) const { return Style != 0 ? 1 : 0; }
  // Which of Style, SubStyle and SmoothingLevel the class publishes (the strings format).
  virtual bool PublishesStyle() const { return false; }
  virtual bool PublishesSubStyle() const { return false; }
  virtual bool PublishesSmoothingLevel() const { return false; }

  int GetBitmapsWidth(const TTETransitionData& Data) const override;
  TPixelFormat GetPixelFormat(TTETransitionDevice& Device) const override;
  void Initialize(TTETransitionData& Data, int& Frames) override;
  void Finalize(TTETransitionData& Data) override;
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override;
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;
  std::string GetEditorClassName() const override { return "TMaskedTransitionEditor"; }

  // Hard-edge frame (and the mask-only steps of smoothing).
  void MaskFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame, TTEMask& Mask,
                 TTEMask* SecondMask, bool MaskOnly, bool Draw, bool RecordRects);
  void SmoothFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame);

  // Per-run state (of the run copy).
  std::uint16_t RandomStyle = 0;
  std::uint16_t RandomSubStyle = 0;
  TTESmoothBlend BlendRoutine;
  std::unique_ptr<TTEMask> Mask, SecondMask, SmoothMask, SecondSmoothMask;
  bool Smoothing = false;
  int SmoothStep = 0, SmoothLevels = 0, SmoothTop = 0, SmoothBottom = 0;
  int MaskFrames = 0;

 protected:
  void SetStyleCount(std::uint16_t Count) { styleCount_ = Count; }

 private:
  IRandom& RunRandom();
  std::unique_ptr<TTEMask> NewMask(const TTETransitionData& Data, std::uint8_t Fill, std::uint8_t Pen) const;
  // Paints steps A + 1 to B (clamped to the mask steps) in grey G on the smoothing mask.
  void PaintSmoothSteps(TTETransitionData& Data, int A, int B, std::uint8_t G);

  // Settings (defaults and ranges: ParameterTable).
  std::uint16_t style_{};
  std::uint16_t subStyle_{};
  std::uint16_t smoothingLevel_{};
  std::uint16_t styleCount_ = 1;
  IRandom* runRandom_ = nullptr;
};

}  // namespace lumetra
