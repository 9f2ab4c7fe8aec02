// The eight picture orientations of EXIF (1 = as stored), applied to bitmaps and composed.
#pragma once

#include <utility>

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

// The picture after the operation o.
TBitmap32 ApplyOrientation(const TBitmap32& src, int o);
TGreyBitmap ApplyOrientation(const TGreyBitmap& src, int o);

// The single operation equal to doing first then second.
int ComposeOrientations(int first, int second);

}  // namespace lumetra
