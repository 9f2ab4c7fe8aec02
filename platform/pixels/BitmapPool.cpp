#include "platform/pixels/BitmapPool.h"

#include <algorithm>

namespace lumetra {

template <class B>
B TBitmapPool::TakeFrom(std::vector<B>& Kept, std::vector<TSize>& Asked, int Width, int Height,
                        TPoolFill Fill) {
  B out;
  {
    std::lock_guard lock(mutex_);
    const TSize size{std::max(Width, 0), std::max(Height, 0)};
    if (std::find(Asked.begin(), Asked.end(), size) == Asked.end()) Asked.push_back(size);
    auto it = std::find_if(Kept.begin(), Kept.end(),
                           [&](const B& b) { return b.Width() == size.W && b.Height() == size.H; });
    // Else the kept one with the most memory: resizing it keeps its block when the size fits.
    if (it == Kept.end())
      it = std::max_element(Kept.begin(), Kept.end(),
                            [](const B& a, const B& b) { return a.Capacity() < b.Capacity(); });
    if (it != Kept.end()) {
      out = std::move(*it);
      Kept.erase(it);
    }
  }
  out.SetFrameBuffer(true);
  if (Fill == TPoolFill::Zeroed)
    out.SetSize(Width, Height);
  else
    out.SetSizeForOverwrite(Width, Height);
  return out;
}

template <class B>
void TBitmapPool::GiveTo(std::vector<B>& Kept, B&& Bitmap) {
  if (Bitmap.Empty()) return;
  B dropped;  // freed outside the lock
  std::lock_guard lock(mutex_);
  if (Kept.size() >= MaxKept) {
    dropped = std::move(Kept.front());
    Kept.erase(Kept.begin());
  }
  Kept.push_back(std::move(Bitmap));
}

TBitmap32 TBitmapPool::Take(int Width, int Height, TPoolFill Fill) {
  return TakeFrom(bitmaps_, asked_, Width, Height, Fill);
}

TGreyBitmap TBitmapPool::TakeGrey(int Width, int Height, TPoolFill Fill) {
  return TakeFrom(greys_, askedGrey_, Width, Height, Fill);
}

void TBitmapPool::Give(TBitmap32&& Bitmap) {
  GiveTo(bitmaps_, std::move(Bitmap));
}

void TBitmapPool::Give(TGreyBitmap&& Bitmap) {
  GiveTo(greys_, std::move(Bitmap));
}

void TBitmapPool::Trim() {
  std::vector<TBitmap32> b;
  std::vector<TGreyBitmap> g;
  std::lock_guard lock(mutex_);
  // Nothing asked since the last Trim (an owner's unprepare step run twice, a run without
  // bitmaps): no size is known to be out of use.
  if (asked_.empty() && askedGrey_.empty()) return;
  auto split = [](auto& kept, auto& out, const std::vector<TSize>& asked) {
    for (auto it = kept.begin(); it != kept.end();) {
      if (std::find(asked.begin(), asked.end(), TSize{it->Width(), it->Height()}) == asked.end()) {
        out.push_back(std::move(*it));
        it = kept.erase(it);
      } else {
        ++it;
      }
    }
  };
  split(bitmaps_, b, asked_);
  split(greys_, g, askedGrey_);
  asked_.clear();
  askedGrey_.clear();
}

void TBitmapPool::Clear() {
  std::vector<TBitmap32> b;
  std::vector<TGreyBitmap> g;
  std::lock_guard lock(mutex_);
  b.swap(bitmaps_);
  g.swap(greys_);
  asked_.clear();
  askedGrey_.clear();
}

std::size_t TBitmapPool::KeptBytes() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& b : bitmaps_) n += b.Capacity() * sizeof(TColor32);
  for (const auto& g : greys_) n += g.Capacity();
  return n;
}

}  // namespace lumetra
