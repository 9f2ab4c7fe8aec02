// 8-bit grey bitmap: transition masks and the mask rasteriser's canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumetra {

class TGreyBitmap {
 public:
  TGreyBitmap() = default;
  TGreyBitmap(int width, int height) { SetSize(width, height); }

  // Resizes; every sample 0. Negative sizes count as 0; huge sizes throw std::length_error.
  void SetSize(int width, int height);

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
    return a.width_ == b.width_ && a.height_ == b.height_ && a.pixels_ == b.pixels_;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace lumetra
