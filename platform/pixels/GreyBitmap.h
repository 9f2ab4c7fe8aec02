// 8-bit grey bitmap: transition masks and the mask rasteriser's canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/pixels/PixelStore.h"

namespace lumetra {

class TGreyBitmap {
 public:
  TGreyBitmap() = default;
  TGreyBitmap(int width, int height) { SetSize(width, height); }
  // A copy is an ordinary bitmap; assigning to a frame buffer keeps it one.
  TGreyBitmap(const TGreyBitmap& o) : width_(o.width_), height_(o.height_), pixels_(o.pixels_) {}
  TGreyBitmap& operator=(const TGreyBitmap& o) {
    if (this != &o) {
      pixels_.Resize(o.pixels_.size(), false, frameBuffer_);
      if (o.pixels_.size()) std::memcpy(pixels_.data(), o.pixels_.data(), o.pixels_.size());
      width_ = o.width_;
      height_ = o.height_;
    }
    return *this;
  }
  // The moved-from bitmap is empty.
  TGreyBitmap(TGreyBitmap&& o) noexcept
      : width_(std::exchange(o.width_, 0)),
        height_(std::exchange(o.height_, 0)),
        frameBuffer_(o.frameBuffer_),
        pixels_(std::move(o.pixels_)) {}
  TGreyBitmap& operator=(TGreyBitmap&& o) noexcept {
    width_ = std::exchange(o.width_, 0);
    height_ = std::exchange(o.height_, 0);
    frameBuffer_ = o.frameBuffer_;
    pixels_ = std::move(o.pixels_);
    return *this;
  }

  // Resizes; every sample 0. Negative sizes count as 0; huge sizes throw std::length_error. The
  // memory is kept when the new size fits it.
  void SetSize(int width, int height);
  // As SetSize, with the samples unspecified: for a caller that writes every one before reading.
  void SetSizeForOverwrite(int width, int height);
  // A frame buffer kept for reuse (bitmap pools): new memory comes in huge pages where it can.
  void SetFrameBuffer(bool Value) noexcept { frameBuffer_ = Value; }
  bool IsFrameBuffer() const noexcept { return frameBuffer_; }
  std::size_t Capacity() const noexcept { return pixels_.capacity(); }

  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  bool Empty() const noexcept { return width_ == 0 || height_ == 0; }

  std::uint8_t* Bits() noexcept { return pixels_.data(); }
  const std::uint8_t* Bits() const noexcept { return pixels_.data(); }
  std::uint8_t* ScanLine(int y) noexcept { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
  const std::uint8_t* ScanLine(int y) const noexcept {
    return pixels_.data() + std::size_t(y) * std::size_t(width_);
  }
  std::uint8_t Pixel(int x, int y) const noexcept { return ScanLine(y)[x]; }
  void SetPixel(int x, int y, std::uint8_t v) noexcept { ScanLine(y)[x] = v; }

  void Clear(std::uint8_t v = 0) noexcept;

  friend bool operator==(const TGreyBitmap& a, const TGreyBitmap& b) {
    return a.width_ == b.width_ && a.height_ == b.height_ &&
           (a.pixels_.size() == 0 || std::memcmp(a.pixels_.data(), b.pixels_.data(), a.pixels_.size()) == 0);
  }

 private:
  void Resize(int width, int height, bool zero);

  int width_ = 0;
  int height_ = 0;
  bool frameBuffer_ = false;
  TPixelStore<std::uint8_t> pixels_;
};

}  // namespace lumetra
