#include "platform/jpeg/Orientation.h"

#include <array>

namespace lumetra {

namespace {

// Source coordinates of destination pixel (x, y) for operation o on a w x h source.
// The caller walks destination rows; each case keeps the inner loop free of branches.
template <class Bitmap>
Bitmap Orient(const Bitmap& src, int o) {
  o = NormalOrientation(o);
  const int w = src.Width(), h = src.Height();
  Bitmap dst;
  if (OrientationSwapsSides(o))
    dst.SetSize(h, w);
  else
    dst.SetSize(w, h);
  const int dw = dst.Width(), dh = dst.Height();
  for (int y = 0; y < dh; ++y) {
    auto* d = dst.ScanLine(y);
    switch (o) {
      case 1: {
        const auto* s = src.ScanLine(y);
        for (int x = 0; x < dw; ++x) d[x] = s[x];
        break;
      }
      case 2: {
        const auto* s = src.ScanLine(y);
        for (int x = 0; x < dw; ++x) d[x] = s[w - 1 - x];
        break;
      }
      case 3: {
        const auto* s = src.ScanLine(h - 1 - y);
        for (int x = 0; x < dw; ++x) d[x] = s[w - 1 - x];
        break;
      }
      case 4: {
        const auto* s = src.ScanLine(h - 1 - y);
        for (int x = 0; x < dw; ++x) d[x] = s[x];
        break;
      }
      case 5:  // d(x, y) = s(y, x)
        for (int x = 0; x < dw; ++x) d[x] = src.ScanLine(x)[y];
        break;
      case 6:  // d(x, y) = s(y, h - 1 - x)
        for (int x = 0; x < dw; ++x) d[x] = src.ScanLine(h - 1 - x)[y];
        break;
      case 7:  // d(x, y) = s(w - 1 - y, h - 1 - x)
        for (int x = 0; x < dw; ++x) d[x] = src.ScanLine(h - 1 - x)[w - 1 - y];
        break;
      case 8:  // d(x, y) = s(w - 1 - y, x)
        for (int x = 0; x < dw; ++x) d[x] = src.ScanLine(x)[w - 1 - y];
        break;
    }
  }
  return dst;
}

}  // namespace

TBitmap32 ApplyOrientation(const TBitmap32& src, int o) {
  return Orient(src, o);
}
TGreyBitmap ApplyOrientation(const TGreyBitmap& src, int o) {
  return Orient(src, o);
}

int ComposeOrientations(int first, int second) {
  // The dihedral group is small: find the operation that maps a 3 x 2 probe like the pair does.
  TGreyBitmap probe(3, 2);
  for (int i = 0; i < 6; ++i) probe.Bits()[i] = std::uint8_t(i + 1);
  const TGreyBitmap want = Orient(Orient(probe, first), second);
  for (int o = 1; o <= 8; ++o)
    if (Orient(probe, o) == want) return o;
  return 1;  // unreachable: the group is closed
}

}  // namespace lumetra
