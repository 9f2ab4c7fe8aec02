// 32-bit ARGB bitmap: the picture type every drawing, transition and export works on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumetra {

// 0xAARRGGBB; in memory B, G, R, A. Alpha is straight (not premultiplied).
using TColor32 = std::uint32_t;

constexpr TColor32 Color32(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 0xFF) {
  return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}
constexpr std::uint8_t AlphaComponent(TColor32 c) { return std::uint8_t(c >> 24); }
constexpr std::uint8_t RedComponent(TColor32 c) { return std::uint8_t(c >> 16); }
constexpr std::uint8_t GreenComponent(TColor32 c) { return std::uint8_t(c >> 8); }
constexpr std::uint8_t BlueComponent(TColor32 c) { return std::uint8_t(c); }

constexpr TColor32 clBlack32 = 0xFF000000u;
constexpr TColor32 clWhite32 = 0xFFFFFFFFu;

struct TPoint {
  int X = 0, Y = 0;
  friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

// Integer rectangle, Right and Bottom exclusive.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

struct TFloatPoint {
  double X = 0, Y = 0;
  friend constexpr bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

struct TFloatRect {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  constexpr double Width() const { return Right - Left; }
  constexpr double Height() const { return Bottom - Top; }
  friend constexpr bool operator==(const TFloatRect&, const TFloatRect&) = default;
};

// Intersection of two rectangles; empty (all zero) when they do not meet.
TRect IntersectRect(const TRect& a, const TRect& b);

class TBitmap32 {
 public:
  TBitmap32() = default;
  TBitmap32(int width, int height) { SetSize(width, height); }

  // Resizes to width x height, every pixel 0 (transparent black). Negative sizes count
  // as 0; a size whose byte count does not fit memory throws std::length_error.
  void SetSize(int width, int height);

  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  bool Empty() const noexcept { return width_ == 0 || height_ == 0; }
  TRect BoundsRect() const noexcept { return {0, 0, width_, height_}; }
  std::size_t PixelCount() const noexcept { return pixels_.size(); }

  // Rows are contiguous and top-down: ScanLine(y + 1) == ScanLine(y) + Width().
  TColor32* Bits() noexcept { return pixels_.data(); }
  const TColor32* Bits() const noexcept { return pixels_.data(); }
  TColor32* ScanLine(int y) noexcept { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
  const TColor32* ScanLine(int y) const noexcept {
    return pixels_.data() + std::size_t(y) * std::size_t(width_);
  }

  TColor32 Pixel(int x, int y) const noexcept { return ScanLine(y)[x]; }
  void SetPixel(int x, int y, TColor32 c) noexcept { ScanLine(y)[x] = c; }
  // Checked access: 0 outside the bitmap; writes outside are ignored.
  TColor32 PixelS(int x, int y) const noexcept;
  void SetPixelS(int x, int y, TColor32 c) noexcept;

  void Clear(TColor32 color = 0) noexcept;
  // Fills the part of r that lies inside the bitmap.
  void FillRect(const TRect& r, TColor32 color) noexcept;

  // A copy of the part of r inside the bitmap (clipped; empty when nothing is left).
  TBitmap32 Copy(const TRect& r) const;

  // Opaque copy of src (or its sub-rectangle) with its top-left at (dx, dy), clipped on both sides.
  void Draw(int dx, int dy, const TBitmap32& src) noexcept;
  void Draw(int dx, int dy, const TRect& srcRect, const TBitmap32& src) noexcept;
  // "Over" composition of src with straight alpha onto this bitmap, clipped.
  void DrawBlend(int dx, int dy, const TBitmap32& src) noexcept;

  // Sets every pixel's alpha to its intensity (R*61 + G*174 + B*21) >> 8.
  void IntensityToAlpha() noexcept;
  // Sets every pixel's alpha to a.
  void SetAlpha(std::uint8_t a) noexcept;

  friend bool operator==(const TBitmap32& a, const TBitmap32& b) {
    return a.width_ == b.width_ && a.height_ == b.height_ && a.pixels_ == b.pixels_;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<TColor32> pixels_;
};

// Straight-alpha "over": src composed onto dst, both 0xAARRGGBB. Exact for a = 0 and a = 255.
TColor32 BlendOver(TColor32 src, TColor32 dst) noexcept;
// Row kernel of BlendOver over count pixels.
void BlendRowOver(const TColor32* src, TColor32* dst, int count) noexcept;

}  // namespace lumetra
