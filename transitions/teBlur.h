// Blur transition: the source blurs more and more, the equally blurred target takes its place and
// sharpens back.
#pragma once

#include <cstdint>

#include "transitions/TransEff.h"

namespace lumetra {

class TBlurTransition : public TTimedTransitionEffect {
  TE_TRANSITION_CLASS(TBlurTransition)
  TBlurTransition();
  TE_PARAMETER_TABLE

  std::string GetDisplayName() const override { return "Blur"; }
  std::string GetEditorClassName() const override { return "TBlurTransitionEditor"; }
  TPixelFormat GetPixelFormat(TTETransitionDevice& Device) const override;
  void Initialize(TTETransitionData& Data, int& Frames) override;
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override;
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;
  // On a device below 15 bits per pixel the run plays a fuse (style 1) with these settings.
  std::unique_ptr<TTransitionEffect> GetRunTransition(TTETransitionDevice& Device) override;

  // Threads a frame's rows are split over; 0: by picture size and processor count. Not stored.
  int Threads{};

  std::uint8_t Radius() const { return radius_; }
  // Only 1 to 50 are stored.
  void SetRadius(int Value) {
    if (Value >= 1 && Value <= 50) radius_ = std::uint8_t(Value);
  }

 private:
  std::uint8_t radius_{};  // default: ParameterTable
};

// Box blur of radius R (0 to 50) of the Width x Height part of Picture into Out: every channel of
// every pixel becomes the integer mean of the (2R + 1)^2 square centred on it, positions outside the
// picture counting as white. Rows [Y0, Y1) only.
void BlurRows(const TBitmap32& Picture, TBitmap32& Out, int Width, int Height, int R, int Y0, int Y1);
// The same, whole picture, split into bands of rows on up to Threads threads (identical result).
void BlurPicture(const TBitmap32& Picture, TBitmap32& Out, int Width, int Height, int R, int Threads);
// The plain per-pixel square sum the fast path is checked against.
void BlurReference(const TBitmap32& Picture, TBitmap32& Out, int Width, int Height, int R);
// N / D for the box sums of the blur (D = (2r + 1)^2 with r <= 50, N <= 255 * D) by one float
// multiplication: (N + 0.5) * (1 / D) stays clear of the next integer by more than the float error,
// so the truncation is the exact quotient (checked for every N and D by the tests). The row kernel
// does the same operations four lanes at a time.
inline std::uint32_t BoxQuotient(std::uint32_t N, float InvD) {
  return std::uint32_t((float(N) + 0.5f) * InvD);
}
// The same quotient from 2N + 1 and InvD / 2, the form the row kernel keeps its running sums in:
// both factors are BoxQuotient's scaled by powers of two, so the rounded product is the same.
inline std::uint32_t BoxQuotientOdd(std::uint32_t TwoNPlusOne, float HalfInvD) {
  return std::uint32_t(float(TwoNPlusOne) * HalfInvD);
}

}  // namespace lumetra
