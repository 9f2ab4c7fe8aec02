#include "platform/pixels/Orientation.h"

#include <algorithm>
#include <cstring>

namespace lumetra {

namespace {

// Columns of a band turned together when rows become columns: the band's cells of these columns
// land on as many turned rows, which stay in the cache while the band's rows are walked.
constexpr std::size_t kColumnBlock = 64;

// Whole cells of N bytes (0: n bytes, given at run time) along a row of the stored grid, landing
// step bytes apart: copied there, or (Compare) compared with what is there.
template <std::size_t N, bool Compare>
bool CopyCells(const std::uint8_t* s, std::size_t count, std::uint8_t* d, std::ptrdiff_t step,
               std::size_t n) {
  const std::size_t k = N ? N : n;
  for (std::size_t i = 0; i < count; ++i, s += k, d += step) {
    if constexpr (Compare) {
      if (std::memcmp(d, s, N ? N : n) != 0) return false;
    } else {
      std::memcpy(d, s, N ? N : n);
    }
  }
  return true;
}

template <std::size_t N, bool Compare>
bool PlaceWhole(const TGridTurn& t, const std::uint8_t* rows, std::size_t stride, std::size_t first,
                std::size_t count, std::uint8_t* out, std::size_t outStride, std::size_t n) {
  const std::size_t w = t.Width, h = t.Height;
  const int o = NormalOrientation(t.Operation);
  // Where stored cell (0, y) lands, and how far the next cell of its row lands from it.
  const auto start = [&](std::size_t y) {
    const auto [tx, ty] =
        TurnedPoint<std::ptrdiff_t>(0, std::ptrdiff_t(y), std::ptrdiff_t(w), std::ptrdiff_t(h), o);
    return out + std::size_t(ty) * outStride + std::size_t(tx) * n;
  };
  std::ptrdiff_t step = 0;
  switch (o) {
    case 1:
    case 4:
      step = std::ptrdiff_t(n);
      break;
    case 2:
    case 3:
      step = -std::ptrdiff_t(n);
      break;
    case 5:
    case 6:
      step = std::ptrdiff_t(outStride);
      break;
    default:  // 7, 8
      step = -std::ptrdiff_t(outStride);
      break;
  }
  if (!OrientationSwapsSides(o)) {
    for (std::size_t y = first; y < first + count; ++y)
      if (!CopyCells<N, Compare>(rows + (y - first) * stride, w, start(y), step, n)) return false;
    return true;
  }
  // Rows become columns: the band is walked a block of columns at a time.
  for (std::size_t x0 = 0; x0 < w; x0 += kColumnBlock) {
    const std::size_t m = std::min(kColumnBlock, w - x0);
    for (std::size_t y = first; y < first + count; ++y)
      if (!CopyCells<N, Compare>(rows + (y - first) * stride + x0 * n, m,
                                 start(y) + std::ptrdiff_t(x0) * step, step, n))
        return false;
  }
  return true;
}

// Cells of 1, 2 or 4 bits, one at a time.
template <bool Compare>
bool PlacePacked(const TGridTurn& t, const std::uint8_t* rows, std::size_t stride, std::size_t first,
                 std::size_t count, std::uint8_t* out, std::size_t outStride) {
  const unsigned bits = t.Bits;
  const unsigned mask = (1u << bits) - 1;
  const std::size_t w = t.Width, h = t.Height;
  const int o = NormalOrientation(t.Operation);
  for (std::size_t y = first; y < first + count; ++y) {
    const std::uint8_t* s = rows + (y - first) * stride;
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t sb = x * bits;
      const unsigned v = (s[sb >> 3] >> (8 - bits - (sb & 7))) & mask;
      const auto [tx, ty] = TurnedPoint(x, y, w, h, o);
      const std::size_t db = tx * bits;
      std::uint8_t& d = out[ty * outStride + (db >> 3)];
      const unsigned shift = 8 - bits - unsigned(db & 7);
      if constexpr (Compare) {
        if (((d >> shift) & mask) != v) return false;
      } else {
        d = std::uint8_t((d & ~(mask << shift)) | (v << shift));
      }
    }
  }
  return true;
}

template <bool Compare>
bool Walk(const TGridTurn& t, const std::uint8_t* rows, std::size_t stride, std::size_t first,
          std::size_t count, std::uint8_t* out, std::size_t outStride) {
  if (t.Width == 0 || count == 0) return true;
  if (t.Bits < 8) return PlacePacked<Compare>(t, rows, stride, first, count, out, outStride);
  const std::size_t n = t.Bits / 8;
  switch (n) {
    case 1:
      return PlaceWhole<1, Compare>(t, rows, stride, first, count, out, outStride, n);
    case 2:
      return PlaceWhole<2, Compare>(t, rows, stride, first, count, out, outStride, n);
    case 3:
      return PlaceWhole<3, Compare>(t, rows, stride, first, count, out, outStride, n);
    case 4:
      return PlaceWhole<4, Compare>(t, rows, stride, first, count, out, outStride, n);
    case 6:
      return PlaceWhole<6, Compare>(t, rows, stride, first, count, out, outStride, n);
    case 8:
      return PlaceWhole<8, Compare>(t, rows, stride, first, count, out, outStride, n);
    default:
      return PlaceWhole<0, Compare>(t, rows, stride, first, count, out, outStride, n);
  }
}

// A bitmap turned whole by the grid turn of its cells.
template <class Bitmap, class Cell>
Bitmap Orient(const Bitmap& src, int o) {
  const TGridTurn turn{std::size_t(src.Width()), std::size_t(src.Height()), unsigned(8 * sizeof(Cell)), o};
  Bitmap dst;
  dst.SetSizeForOverwrite(int(turn.TurnedWidth()), int(turn.TurnedHeight()));
  if (dst.Empty()) return dst;
  turn.Place(reinterpret_cast<const std::uint8_t*>(src.Bits()), turn.Width * sizeof(Cell), 0, turn.Height,
             reinterpret_cast<std::uint8_t*>(dst.Bits()), turn.TurnedRowBytes());
  return dst;
}

}  // namespace

std::size_t TGridTurn::TurnedWidth() const noexcept {
  return OrientationSwapsSides(Operation) ? Height : Width;
}
std::size_t TGridTurn::TurnedHeight() const noexcept {
  return OrientationSwapsSides(Operation) ? Width : Height;
}
std::size_t TGridTurn::TurnedRowBytes() const noexcept {
  return (TurnedWidth() * Bits + 7) / 8;
}

void TGridTurn::Place(const std::uint8_t* rows, std::size_t stride, std::size_t first, std::size_t count,
                      std::uint8_t* out, std::size_t outStride) const noexcept {
  Walk<false>(*this, rows, stride, first, count, out, outStride);
}

bool TGridTurn::Matches(const std::uint8_t* rows, std::size_t stride, std::size_t first, std::size_t count,
                        const std::uint8_t* turned, std::size_t outStride) const noexcept {
  return Walk<true>(*this, rows, stride, first, count, const_cast<std::uint8_t*>(turned), outStride);
}

std::vector<std::uint8_t> TurnGrid(const TGridTurn& turn, const std::uint8_t* rows, std::size_t stride,
                                   std::size_t outStride) {
  if (outStride == 0) outStride = turn.TurnedRowBytes();
  std::vector<std::uint8_t> out(outStride * turn.TurnedHeight());
  turn.Place(rows, stride, 0, turn.Height, out.data(), outStride);
  return out;
}

TBitmap32 ApplyOrientation(const TBitmap32& src, int o) {
  return Orient<TBitmap32, TColor32>(src, o);
}
TGreyBitmap ApplyOrientation(const TGreyBitmap& src, int o) {
  return Orient<TGreyBitmap, std::uint8_t>(src, o);
}

int ComposeOrientations(int first, int second) {
  // The dihedral group is small: find the operation that maps a 3 x 2 probe like the pair does.
  TGreyBitmap probe(3, 2);
  for (int i = 0; i < 6; ++i) probe.Bits()[i] = std::uint8_t(i + 1);
  const TGreyBitmap want = ApplyOrientation(ApplyOrientation(probe, first), second);
  for (int o = 1; o <= 8; ++o)
    if (ApplyOrientation(probe, o) == want) return o;
  return 1;  // unreachable: the group is closed
}

}  // namespace lumetra
