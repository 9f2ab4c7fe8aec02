// The eight picture orientations of EXIF (1 = as stored), applied to bitmaps and composed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/GreyBitmap.h"

namespace lumetra {

// EXIF orientation: the operation that turns the stored picture into the displayed one.
// 1 none, 2 mirror left-right, 3 half turn, 4 mirror top-bottom, 5 transpose,
// 6 quarter turn clockwise, 7 transverse, 8 quarter turn counter-clockwise.
// Values outside 1..8 count as 1.
constexpr int NormalOrientation(int o) {
  return o >= 1 && o <= 8 ? o : 1;
}
// True when the operation swaps width and height (5 to 8).
constexpr bool OrientationSwapsSides(int o) {
  return NormalOrientation(o) >= 5;
}

// Where the pixel (x, y) of a w x h picture lands after the operation o.
template <typename T>
constexpr std::pair<T, T> TurnedPoint(T x, T y, T w, T h, int o) {
  switch (NormalOrientation(o)) {
    case 2:
      return {w - 1 - x, y};
    case 3:
      return {w - 1 - x, h - 1 - y};
    case 4:
      return {x, h - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {h - 1 - y, x};
    case 7:
      return {h - 1 - y, w - 1 - x};
    case 8:
      return {y, w - 1 - x};
    default:
      return {x, y};
  }
}

// The one turn of rows that every turner and ApplyOrientation use: the rows of a stored grid of
// width x height cells, given a band at a time in any order, placed where the operation o puts
// them in the turned grid (height x width where o swaps the sides), which the caller holds once.
// A cell is bits wide: 1, 2 or 4 (packed from the high bit of a byte, rows starting on a byte)
// or a whole number of bytes (8, 16, 24, ...). out holds the turned grid, its rows outStride bytes
// apart (at least the bytes of a turned row); only the bits of cells are written, so padding
// the caller zeroed stays zero. Bands of a few dozen rows or more turn fastest.
struct TGridTurn {
  std::size_t Width = 0, Height = 0;  // of the stored grid
  unsigned Bits = 8;
  int Operation = 1;
  // The turned grid's sides and the least bytes of one of its rows.
  std::size_t TurnedWidth() const noexcept;
  std::size_t TurnedHeight() const noexcept;
  std::size_t TurnedRowBytes() const noexcept;
  // Places stored rows first .. first + count - 1, stride bytes apart from rows on.
  void Place(const std::uint8_t* rows, std::size_t stride, std::size_t first, std::size_t count,
             std::uint8_t* out, std::size_t outStride) const noexcept;
  // Whether stored rows first .. first + count - 1 stand in turned where Place would put them: a
  // read-back proof, band by band, that a turned grid is the stored one turned.
  bool Matches(const std::uint8_t* rows, std::size_t stride, std::size_t first, std::size_t count,
               const std::uint8_t* turned, std::size_t outStride) const noexcept;
};

// The whole stored grid turned at once into rows of outStride bytes (TurnedRowBytes() where 0),
// padding zero.
std::vector<std::uint8_t> TurnGrid(const TGridTurn& turn, const std::uint8_t* rows, std::size_t stride,
                                   std::size_t outStride = 0);

// The picture after the operation o.
TBitmap32 ApplyOrientation(const TBitmap32& src, int o);
TGreyBitmap ApplyOrientation(const TGreyBitmap& src, int o);

// The single operation equal to doing first then second.
int ComposeOrientations(int first, int second);

}  // namespace lumetra
