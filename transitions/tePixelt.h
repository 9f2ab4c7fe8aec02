// Pixelate transition: the source breaks into ever larger one-colour cells, the target appears at the
// coarsest size and is refined back to full detail.
#pragma once

#include <cstdint>

#include "transitions/TransEff.h"

namespace lumetra {

class TPixelateTransition : public TTimedTransitionEffect {
  TE_TRANSITION_CLASS(TPixelateTransition)

  TPixelateTransition();
  TE_PARAMETER_TABLE
  std::string GetDisplayName() const override { return "Pixelate"; }
  std::string GetEditorClassName() const override { return "TPixelateTransitionEditor"; }
  TPixelFormat GetPixelFormat(TTETransitionDevice& Device) const override;
  void Initialize(TTETransitionData& Data, int& Frames) override;
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override;
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;
  // On a device below 15 bits per pixel the run plays a fuse (style 1) with these settings.
  std::unique_ptr<TTransitionEffect> GetRunTransition(TTETransitionDevice& Device) override;

  std::uint16_t BoxSize() const { return boxSize_; }
  // 0 is ignored.
  void SetBoxSize(std::uint16_t Value) {
    if (Value != 0) boxSize_ = Value;
  }

 private:
  std::uint16_t boxSize_{};  // default: ParameterTable
};

// Cells of E x E pixels (E >= 1) of Picture into Out (both at least Width x Height), with the grid
// anchored at the bottom-left corner: E >= 3 averages each cell (edge cells take the box that ends
// at the picture's edge), E <= 2 averages 2 x 2 cells with an odd last column and top row repeating
// their neighbours. The plain per-pixel form the run's frames are checked against.
void PixelateReference(const TBitmap32& Picture, TBitmap32& Out, int Width, int Height, int E);

// N / D for every 32-bit N by one multiplication and shift (D >= 1): M = ceil(2^(32 + L) / D) with
// 2^L >= D leaves an error below 2^(32 + L) / 2^32 per unit of N, too little to reach the next
// quotient. What the cells use in place of a division each.
struct TCellDivider {
  explicit TCellDivider(std::uint32_t D) {
    while ((std::uint64_t(1) << L) < D) ++L;
    M = std::uint64_t(((unsigned __int128)1 << (32 + L)) / D) + (((unsigned __int128)1 << (32 + L)) % D != 0);
  }
  std::uint32_t operator()(std::uint32_t N) const {
    return std::uint32_t(((unsigned __int128)N * M) >> (32 + L));
  }
  std::uint64_t M = 0;
  int L = 0;
};

// A fuse transition of Style 1 carrying Source's common settings (a flicker-free cut when no fuse
// class is registered): what pixelate and blur play on a device below 15 bits per pixel.
std::unique_ptr<TTransitionEffect> MakeFuseFallback(const TTransitionEffect& Source,
                                                    TTETransitionDevice& Device);

}  // namespace lumetra
