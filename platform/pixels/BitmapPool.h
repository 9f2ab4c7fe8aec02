// Frame-sized bitmaps kept between runs: an owner takes them by size and gives them back, so their
// memory stays with the process instead of being faulted in afresh for every transition or frame.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/GreyBitmap.h"

namespace lumetra {

// What a taken bitmap holds.
enum class TPoolFill : unsigned char {
  Zeroed,        // every pixel 0, like a new bitmap
  ForOverwrite,  // unspecified: the taker writes every pixel before reading one
};

// Kept bitmaps are released when the pool goes, by Clear, and by Trim when a run no longer asked
// for their size. Thread-safe (a run on a worker takes and gives from there).
class TBitmapPool {
 public:
  TBitmapPool() = default;
  TBitmapPool(const TBitmapPool&) = delete;
  TBitmapPool& operator=(const TBitmapPool&) = delete;

  // A bitmap of Width x Height: a kept one of that size when there is one, else a kept one resized
  // (its memory is kept when the size fits it), else a new one. Always a frame buffer.
  TBitmap32 Take(int Width, int Height, TPoolFill Fill = TPoolFill::Zeroed);
  TGreyBitmap TakeGrey(int Width, int Height, TPoolFill Fill = TPoolFill::Zeroed);
  // Keeps Bitmap for a later Take (an empty one is dropped). At most MaxKept of each kind are kept.
  void Give(TBitmap32&& Bitmap);
  void Give(TGreyBitmap&& Bitmap);
  // Frees the kept bitmaps of sizes no Take asked for since the last Trim (the owner's size
  // changed). Does nothing when nothing was asked for since then.
  void Trim();
  // Frees every kept bitmap.
  void Clear();
  // Bytes of pixel memory kept.
  std::size_t KeptBytes() const;

  static constexpr std::size_t MaxKept = 8;

 private:
  struct TSize {
    int W, H;
    bool operator==(const TSize&) const = default;
  };
  template <class B>
  B TakeFrom(std::vector<B>& Kept, std::vector<TSize>& Asked, int Width, int Height, TPoolFill Fill);
  template <class B>
  void GiveTo(std::vector<B>& Kept, B&& Bitmap);

  mutable std::mutex mutex_;
  std::vector<TBitmap32> bitmaps_;
  std::vector<TGreyBitmap> greys_;
  std::vector<TSize> asked_;      // sizes taken since the last Trim
  std::vector<TSize> askedGrey_;  // the same for grey bitmaps
};

}  // namespace lumetra
