// Bitmap mask transition: the target comes in pixel by pixel in the order of a grey mask's levels,
// bright pixels first, with a hard edge or a soft ramp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pixels/GreyBitmap.h"
#include "transitions/TransEff.h"
#include "transitions/teBkgrnd.h"
#include "transitions/teMskWk.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumetra {

// The mask as an 8-bit BMP file image (grey palette, rows bottom-up), and back. The reader checks
// every size and offset against the data; anything it cannot take throws ETransitionEffectError
// ("Transition mask should have 8 bits per pixel" for other depths). Zero bytes give an empty mask.
std::vector<std::uint8_t> MaskToBmpStream(const TGreyBitmap& Mask);
TGreyBitmap MaskFromBmpStream(const std::uint8_t* Data, std::size_t Size);

// The mask drawn over Width x Height in Mode (Stretch: scaled to cover exactly; Tile: repeated
// from the top-left corner; Zoom: scaled with its aspect kept to cover, centred, overflow cut)
// into Dst's columns 0..Width-1, inverted (255 - v) when Invert.
void DrawMask(TGreyBitmap& Dst, const TGreyBitmap& Mask, int Width, int Height, TFCPictureMode Mode,
              bool Invert);

// Copies Src into Dst where Low <= mask <= High over Count pixels (what RangeCopy does, sixteen
// pixels at a time).
void RangeCopyRun(TColor32* Dst, const TColor32* Src, const std::uint8_t* Mask, int Low, int High,
                  std::size_t Count);

// The ramp blend of a run: with ramp width Ramp (8..128) and level Level, mask value m gives
// x = clamp(m - Level, 0, Ramp), w = x * 256 / Ramp and Dst = B + floor((A - B) * w / 256) on each
// byte (what RampBlendRegion gives with the subtracting routine for Level >= 0 and the adding one
// with -Level below 0).
void RampBlendRun(TColor32* Dst, const TColor32* A, const TColor32* B, const std::uint8_t* Mask, int Level,
                  int Ramp, std::size_t Count);

// Whether any of the 16 mask bytes at Mask holds a level in Low..High (0 <= Low <= High <= 255).
inline bool LevelGroupHit(const std::uint8_t* Mask, int Low, int High) {
  const auto lo = std::uint8_t(Low), span = std::uint8_t(High - Low);
#if defined(__SSE2__)
  const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Mask));
  // In range: m - Low (wrapping) <= High - Low, as unsigned bytes.
  const __m128i d = _mm_sub_epi8(m, _mm_set1_epi8(char(lo)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(char(span))), d)) != 0;
#else
  for (int k = 0; k < 16; ++k)
    if (std::uint8_t(Mask[k] - lo) <= span) return true;
  return false;
#endif
}

// Calls Fn(first, count) for the runs of pixels, in groups of 16 along the picture taken as one
// run of Count mask bytes, that hold a level in Low..High (a run may also hold other pixels of
// its groups). Groups without such a level are skipped after reading their mask bytes only.
template <class Fn>
void ForEachLevelRun(const std::uint8_t* Mask, std::size_t Count, int Low, int High, Fn&& fn) {
  Low = Low < 0 ? 0 : Low;
  High = High > 255 ? 255 : High;
  if (Low > High || Count == 0) return;
  constexpr std::size_t G = 16;
  std::size_t runStart = 0;
  bool inRun = false;
  for (std::size_t i = 0; i < Count; i += G) {
    bool hit = false;
    if (Count - i >= G) {
      hit = LevelGroupHit(Mask + i, Low, High);
    } else {
      for (std::size_t k = i; k < Count && !hit; ++k) hit = Mask[k] >= Low && Mask[k] <= High;
    }
    if (hit && !inRun) {
      runStart = i;
      inRun = true;
    } else if (!hit && inRun) {
      fn(runStart, i - runStart);
      inRun = false;
    }
  }
  if (inRun) fn(runStart, Count - runStart);
}

// Per-run state.
class TBmpMaskData : public TTECustomData {
 public:
  using TTECustomData::TTECustomData;
  // The mask goes back to the device's buffers for the next run.
  ~TBmpMaskData() override { Data.Device.Buffers().Give(std::move(MaskBitmap)); }
  TTERampBlend SmoothRoutine;
  TTERampBlend SmoothTailRoutine;
  bool Smoothing = false;
  TGreyBitmap MaskBitmap;
};

class TBmpMaskTransition : public TTimedTransitionEffect {
  TE_TRANSITION_CLASS(TBmpMaskTransition)
  TBmpMaskTransition();
  TE_PARAMETER_TABLE

  static constexpr std::uint16_t GetMaxSmoothingLevel() { return 5; }
  // Ramp width of each smoothing level (level 0: none).
  static int SmoothSteps(std::uint16_t Level) { return Level >= 1 && Level <= 5 ? 4 << Level : 0; }
  static bool MaskModeAllowed(TFCPictureMode Mode) {
    return Mode == fcpmStretch || Mode == fcpmTile || Mode == fcpmZoom;
  }

  std::string GetDisplayName() const override { return "Bitmap mask"; }
  std::string GetEditorClassName() const override { return "TBmpMaskTransitionEditor"; }

  const TGreyBitmap& Mask() const { return mask_; }
  // Takes a copy; an empty bitmap empties the mask (the run is then a plain cut).
  void SetMask(const TGreyBitmap& Value) { mask_ = Value; }
  void SetMask(TGreyBitmap&& Value) { mask_ = std::move(Value); }
  TFCPictureMode MaskMode() const { return maskMode_; }
  void SetMaskMode(TFCPictureMode Value) {
    if (Value != maskMode_ && MaskModeAllowed(Value)) maskMode_ = Value;
  }
  std::uint16_t SmoothingLevel() const { return smoothingLevel_; }
  void SetSmoothingLevel(std::uint16_t Value) {
    if (Value <= GetMaxSmoothingLevel()) smoothingLevel_ = Value;
  }
  bool UsesSmoothing(TTETransitionDevice& Device) const;

  int GetBitmapsWidth(const TTETransitionData& Data) const override;
  TPixelFormat GetPixelFormat(TTETransitionDevice& Device) const override;
  void Initialize(TTETransitionData& Data, int& Frames) override;
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override;
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;
  std::unique_ptr<TTransitionEffect> GetRunTransition(TTETransitionDevice& Device) override;

 private:
  TGreyBitmap mask_;
  // Settings (defaults and ranges: ParameterTable).
  TFCPictureMode maskMode_{};
  std::uint16_t smoothingLevel_{};
};

// The mask file of a slide's mask number in the masks folder ("<folder>/<number>.jpg").
std::string MaskFileName(const std::string& MasksFolder, int MaskNumber);
// Readies the mask transition for a slide (the editor and the converter): Tag := MaskNumber,
// SmoothingLevel by MaskSmoothingLevel (TransitionTableIndexes.h), and the mask loaded with
// Loader (the picture utilities' LoadMaskBitmap, which leaves the bitmap alone on failure). The
// mask is loaded into an empty bitmap, so a file that is missing or cannot be decoded gives a
// plain cut, never the previous slide's mask.
using TMaskLoader = std::function<void(const std::string& FileName, TGreyBitmap& Mask)>;
void LoadSlideMask(TBmpMaskTransition& Transition, int MaskNumber, const std::string& MasksFolder,
                   const TMaskLoader& Loader);

}  // namespace lumetra
