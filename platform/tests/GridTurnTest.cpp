// The one turn of rows: every operation, every cell width, grids narrower and wider than a block
// of columns, bands given out of order, padding left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/pixels/Orientation.h"

namespace lumetra {
namespace {

// Cell (x, y) of rows of width cells of bits each, stride bytes apart, as a number.
std::uint64_t CellAt(const std::vector<std::uint8_t>& rows, std::size_t stride, unsigned bits, std::size_t x,
                     std::size_t y) {
  const std::uint8_t* row = rows.data() + y * stride;
  if (bits < 8) {
    const std::size_t b = x * bits;
    return (row[b / 8] >> (8 - bits - b % 8)) & ((1u << bits) - 1);
  }
  std::uint64_t v = 0;
  for (unsigned i = 0; i < bits / 8; ++i) v = v * 131 + row[x * (bits / 8) + i];
  return v;
}

TEST(GridTurn, EveryCellLandsWhereTheOperationPutsItWhateverTheBandsAndCells) {
  struct Case {
    std::size_t w, h;
    unsigned bits;
  };
  const Case cases[] = {{1, 1, 8},    {3, 2, 1},    {13, 7, 1},  {9, 5, 2},    {11, 3, 4},
                        {70, 130, 8}, {130, 70, 8}, {65, 3, 16}, {3, 65, 24},  {66, 67, 32},
                        {5, 9, 48},   {7, 4, 64},   {6, 5, 40},  {129, 66, 1}, {17, 9, 4}};
  std::mt19937 random(7);
  for (const Case& c : cases)
    for (int o = 1; o <= 8; ++o) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " of " << c.bits << " bits, operation " << o);
      const std::size_t stride = (c.w * c.bits + 7) / 8 + 3;  // rows with bytes of their own after them
      std::vector<std::uint8_t> rows(stride * c.h);
      for (auto& b : rows) b = std::uint8_t(random());
      const TGridTurn turn{c.w, c.h, c.bits, o};
      const std::size_t outStride = turn.TurnedRowBytes() + 2;
      std::vector<std::uint8_t> out(outStride * turn.TurnedHeight(), 0);
      // Bands of 1 to 5 rows, placed in a shuffled order.
      std::vector<std::pair<std::size_t, std::size_t>> bands;
      for (std::size_t y = 0; y < c.h;) {
        const std::size_t n = std::min<std::size_t>(c.h - y, 1 + random() % 5);
        bands.emplace_back(y, n);
        y += n;
      }
      std::shuffle(bands.begin(), bands.end(), random);
      for (const auto& [first, n] : bands)
        turn.Place(rows.data() + first * stride, stride, first, n, out.data(), outStride);
      for (std::size_t y = 0; y < c.h; ++y)
        for (std::size_t x = 0; x < c.w; ++x) {
          const auto [tx, ty] = TurnedPoint(x, y, c.w, c.h, o);
          ASSERT_EQ(CellAt(out, outStride, c.bits, tx, ty), CellAt(rows, stride, c.bits, x, y))
              << x << "," << y;
        }
      // The bits and bytes past each turned row's cells stay as they were.
      for (std::size_t y = 0; y < turn.TurnedHeight(); ++y) {
        const std::uint8_t* row = out.data() + y * outStride;
        const std::size_t used = turn.TurnedWidth() * c.bits;
        if (used % 8) ASSERT_EQ(row[used / 8] & ((1u << (8 - used % 8)) - 1), 0u);
        for (std::size_t i = turn.TurnedRowBytes(); i < outStride; ++i) ASSERT_EQ(row[i], 0u);
      }
      // The turned grid is proved band by band, and one cell changed is found.
      for (const auto& [first, n] : bands)
        ASSERT_TRUE(turn.Matches(rows.data() + first * stride, stride, first, n, out.data(), outStride));
      std::vector<std::uint8_t> changed = out;
      const auto [cx, cy] = TurnedPoint(c.w - 1, c.h - 1, c.w, c.h, o);
      changed[cy * outStride + cx * c.bits / 8] ^= std::uint8_t(0x80u >> (cx * c.bits % 8));
      EXPECT_FALSE(turn.Matches(rows.data(), stride, 0, c.h, changed.data(), outStride));
      // The whole grid at once gives the same cells.
      const std::vector<std::uint8_t> whole = TurnGrid(turn, rows.data(), stride, outStride);
      EXPECT_EQ(whole, out);
    }
}

bool Same(const TBitmap32& a, const TBitmap32& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         std::equal(a.Bits(), a.Bits() + std::size_t(a.Width()) * std::size_t(a.Height()), b.Bits());
}

TEST(GridTurn, BitmapsTurnAndComposeAsTheOperationsDo) {
  TBitmap32 picture(67, 3);
  for (int i = 0; i < 67 * 3; ++i) picture.Bits()[i] = TColor32(i * 2654435761u);
  for (int a = 1; a <= 8; ++a)
    for (int b = 1; b <= 8; ++b)
      EXPECT_TRUE(Same(ApplyOrientation(ApplyOrientation(picture, a), b),
                       ApplyOrientation(picture, ComposeOrientations(a, b))))
          << a << " then " << b;
  EXPECT_EQ(ApplyOrientation(picture, 6).Width(), 3);
  EXPECT_EQ(ApplyOrientation(picture, 6).Pixel(2, 0),
            picture.Pixel(0, 0));  // the top left goes to the top right
}

}  // namespace
}  // namespace lumetra
