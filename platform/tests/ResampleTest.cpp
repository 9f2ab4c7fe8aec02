#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/pixels/Resample.h"

namespace lumetra {
namespace {

TBitmap32 RandomBitmap(int w, int h, unsigned seed) {
  TBitmap32 b(w, h);
  std::mt19937 rng(seed);
  for (std::size_t i = 0; i < b.PixelCount(); ++i) b.Bits()[i] = rng();
  return b;
}

class ResampleKinds : public ::testing::TestWithParam<TResamplerKind> {};

// A 2x2 checker enlarged to 1600 wide must be a ramp, not four blocks: every row and column
// changes by at most one level per pixel, monotonically, and takes many levels.
TEST_P(ResampleKinds, TwoByTwoStretchedIsASmoothRamp) {
  TBitmap32 src(2, 2);
  src.SetPixel(0, 0, Color32(0, 0, 0));
  src.SetPixel(1, 0, Color32(255, 255, 255));
  src.SetPixel(0, 1, Color32(255, 255, 255));
  src.SetPixel(1, 1, Color32(0, 0, 0));
  const TBitmap32 big = Resize(src, 1600, 1200, GetParam());
  ASSERT_EQ(big.Width(), 1600);
  ASSERT_EQ(big.Height(), 1200);
  // Top row: black to white; bottom row: white to black.
  for (int row : {0, 1199}) {
    const bool rising = row == 0;
    int distinct = 1;
    for (int x = 1; x < 1600; ++x) {
      const int a = RedComponent(big.Pixel(x - 1, row)), b = RedComponent(big.Pixel(x, row));
      const int step = rising ? b - a : a - b;
      ASSERT_GE(step, 0) << "x " << x;
      ASSERT_LE(step, 1) << "x " << x;
      distinct += step;
    }
    EXPECT_EQ(distinct, 256);
  }
  // Pixel centres are mapped: the outer quarter repeats the edge pixel, the middle is grey.
  EXPECT_EQ(big.Pixel(0, 0), Color32(0, 0, 0));
  EXPECT_EQ(big.Pixel(399, 0), Color32(0, 0, 0));
  EXPECT_EQ(big.Pixel(1599, 0), Color32(255, 255, 255));
  EXPECT_NEAR(RedComponent(big.Pixel(800, 600)), 128, 1);
  // Alpha of an opaque source stays opaque.
  for (int x = 0; x < 1600; x += 37) EXPECT_EQ(AlphaComponent(big.Pixel(x, 300)), 255);
}

TEST_P(ResampleKinds, SameSizeIsAnExactCopy) {
  const TBitmap32 src = RandomBitmap(37, 23, 1);
  EXPECT_EQ(Resize(src, 37, 23, GetParam()), src);
  // Also at an integer offset inside a larger bitmap, and in blend mode with opaque pixels.
  TBitmap32 dst(50, 40);
  StretchDraw(dst, TFloatRect{5, 7, 42, 30}, src, GetParam(), TDrawMode::Opaque);
  EXPECT_EQ(dst.Copy({5, 7, 42, 30}), src);
  EXPECT_EQ(dst.Pixel(4, 7), 0u);
  EXPECT_EQ(dst.Pixel(42, 7), 0u);
}

TEST_P(ResampleKinds, FlatColourStaysFlat) {
  TBitmap32 src(333, 211);
  src.Clear(0x80C0A010u);
  for (const auto& [w, h] : {std::pair{1, 1}, {17, 5}, {160, 90}, {1000, 700}}) {
    const TBitmap32 out = Resize(src, w, h, GetParam());
    for (std::size_t i = 0; i < out.PixelCount(); ++i) ASSERT_EQ(out.Bits()[i], 0x80C0A010u) << w << "x" << h;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ResampleKinds,
                         ::testing::Values(TResamplerKind::Draft, TResamplerKind::Linear),
                         [](const auto& info) {
                           return std::string(info.param == TResamplerKind::Draft ? "Draft" : "Linear");
                         });

TEST(Resample, DraftShrinkAveragesBoxes) {
  // 6x4 of 2x2 blocks with known sums -> 3x2: each output is its block's average.
  TBitmap32 src(6, 4);
  const std::uint8_t v[4][6] = {
      {0, 100, 10, 10, 255, 255}, {50, 250, 10, 11, 255, 255}, {1, 2, 200, 0, 90, 91}, {3, 4, 0, 0, 92, 93}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) src.SetPixel(x, y, Color32(v[y][x], 255 - v[y][x], 7, 255));
  const TBitmap32 out = Resize(src, 3, 2, TResamplerKind::Draft);
  const int expected[2][3] = {{100, 10, 255}, {3, 50, 92}};  // 400/4, 41/4 -> 10.25, ..., 366/4 = 91.5
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_NEAR(RedComponent(out.Pixel(x, y)), expected[y][x], 0.51) << x << "," << y;
      EXPECT_NEAR(RedComponent(out.Pixel(x, y)) + GreenComponent(out.Pixel(x, y)), 255, 1);
      EXPECT_EQ(BlueComponent(out.Pixel(x, y)), 7);
    }
  // A non-integer ratio: 3 -> 2 weighs the middle source pixel half to each side.
  TBitmap32 row(3, 1);
  row.SetPixel(0, 0, Color32(0, 0, 0));
  row.SetPixel(1, 0, Color32(90, 0, 0));
  row.SetPixel(2, 0, Color32(180, 0, 0));
  const TBitmap32 two = Resize(row, 2, 1, TResamplerKind::Draft);
  EXPECT_EQ(RedComponent(two.Pixel(0, 0)), 30);   // (0 * 1 + 90 * 0.5) / 1.5
  EXPECT_EQ(RedComponent(two.Pixel(1, 0)), 150);  // (90 * 0.5 + 180 * 1) / 1.5
}

TEST(Resample, FloatRectIsClippedAndCoversPixelCentres) {
  TBitmap32 src(10, 10);
  src.Clear(0xFF336699u);
  TBitmap32 dst(20, 20);
  dst.Clear(0xFF000000u);
  // Partly outside on the left and top, fractional edges: pixel x is covered when
  // x + 0.5 lies in [-5.3, 4.5), i.e. x = 0..3; y + 0.5 in [2.6, 30) gives y = 3..19.
  StretchDraw(dst, TFloatRect{-5.3, 2.6, 4.5, 30}, src, TResamplerKind::Draft, TDrawMode::Opaque);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool in = x <= 3 && y >= 3;
      ASSERT_EQ(dst.Pixel(x, y), in ? 0xFF336699u : 0xFF000000u) << x << "," << y;
    }
  // Two layers meeting at a fractional edge neither overlap nor leave a gap.
  TBitmap32 a(4, 4), b(4, 4), out(10, 1);
  a.Clear(0xFF0000FFu);
  b.Clear(0xFF00FF00u);
  StretchDraw(out, TFloatRect{0, 0, 4.5, 1}, a, TResamplerKind::Linear, TDrawMode::Blend);
  StretchDraw(out, TFloatRect{4.5, 0, 10, 1}, b, TResamplerKind::Linear, TDrawMode::Blend);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(out.Pixel(x, 0), x < 4 ? 0xFF0000FFu : 0xFF00FF00u) << x;
  // A clip rectangle and degenerate rectangles.
  TBitmap32 c(8, 8);
  StretchDraw(c, TFloatRect{0, 0, 8, 8}, TRect{2, 2, 4, 3}, src, src.BoundsRect(), TResamplerKind::Draft,
              TDrawMode::Opaque);
  int painted = 0;
  for (std::size_t i = 0; i < c.PixelCount(); ++i) painted += c.Bits()[i] != 0;
  EXPECT_EQ(painted, 2);
  TBitmap32 d(8, 8);
  StretchDraw(d, TFloatRect{5, 5, 5, 9}, src, TResamplerKind::Draft, TDrawMode::Opaque);
  StretchDraw(d, TFloatRect{6, 0, 2, 8}, src, TResamplerKind::Draft, TDrawMode::Opaque);
  StretchDraw(d, TFloatRect{0, 0, std::nan(""), 8}, src, TResamplerKind::Draft, TDrawMode::Opaque);
  StretchDraw(d, TFloatRect{-1e300, -1e300, 1e300, 1e300}, src, TResamplerKind::Linear, TDrawMode::Opaque);
  EXPECT_EQ(d.Pixel(0, 0), 0xFF336699u);  // the huge one covers everything
  // Sub-pixel strips draw the columns whose centres they hold, with any filter width.
  for (auto kind : {TResamplerKind::Draft, TResamplerKind::Linear})
    for (double w : {0.2, 1e-5}) {
      TBitmap32 e(8, 8);
      StretchDraw(e, TFloatRect{2.5, 0, 2.5 + w, 8}, src, kind, TDrawMode::Opaque);
      EXPECT_EQ(e.Pixel(2, 3), 0xFF336699u);
      EXPECT_EQ(e.Pixel(3, 3), 0u);
    }
  StretchDraw(d, TFloatRect{0, 0, 8, 8}, TBitmap32(), TResamplerKind::Draft, TDrawMode::Opaque);
}

TEST(Resample, SourceRectAndEdgeClamp) {
  // Stretching only the right column of a two-column source gives that colour everywhere:
  // samples beyond the source rectangle take its edge, not the neighbour outside it.
  TBitmap32 src(2, 1);
  src.SetPixel(0, 0, 0xFF000000u);
  src.SetPixel(1, 0, 0xFFFFFFFFu);
  TBitmap32 dst(9, 3);
  StretchDraw(dst, TFloatRect{0, 0, 9, 3}, dst.BoundsRect(), src, TRect{1, 0, 2, 1}, TResamplerKind::Linear,
              TDrawMode::Opaque);
  for (std::size_t i = 0; i < dst.PixelCount(); ++i) EXPECT_EQ(dst.Bits()[i], 0xFFFFFFFFu);
}

TEST(Resample, BlendModeComposesOver) {
  TBitmap32 src(4, 4);
  src.Clear(0x80FFFFFFu);
  TBitmap32 dst(4, 4);
  dst.Clear(0xFF000000u);
  StretchDraw(dst, TFloatRect{0, 0, 4, 4}, src, TResamplerKind::Draft, TDrawMode::Blend);
  EXPECT_EQ(dst.Pixel(2, 2), BlendOver(0x80FFFFFFu, 0xFF000000u));
}

TEST(Resample, RowRangesAddUpToTheWhole) {
  // Running the plan in slices gives the same picture as one call.
  const TBitmap32 src = RandomBitmap(301, 207, 3);
  TBitmap32 whole(128, 77), sliced(128, 77);
  StretchDraw(whole, TFloatRect{-3.25, 1.5, 130.75, 70.2}, src, TResamplerKind::Linear, TDrawMode::Opaque);
  const TStretchPlan plan = PlanStretch(sliced, TFloatRect{-3.25, 1.5, 130.75, 70.2}, sliced.BoundsRect(),
                                        src, src.BoundsRect(), TResamplerKind::Linear, TDrawMode::Opaque);
  for (int r = 0; r < plan.Rows(); r += 10) StretchRows(plan, r, r + 10);
  StretchRows(plan, -5, 0);
  StretchRows(plan, plan.Rows(), plan.Rows() + 3);
  EXPECT_EQ(whole, sliced);
}

TEST(Resample, ExtremeRatiosStayInRange) {
  const TBitmap32 src = RandomBitmap(3000, 2, 5);
  for (auto kind : {TResamplerKind::Draft, TResamplerKind::Linear}) {
    const TBitmap32 one = Resize(src, 1, 1, kind);
    ASSERT_EQ(one.Width(), 1);
    const TBitmap32 tall = Resize(src, 2, 700, kind);
    ASSERT_EQ(tall.Height(), 700);
  }
  EXPECT_TRUE(Resize(src, 0, 10).Empty());
  // Thousands of taps per pixel still average correctly (no weight is lost to rounding).
  TBitmap32 ramp(3001, 1);
  for (int x = 0; x < 3001; ++x) ramp.SetPixel(x, 0, Color32(std::uint8_t(x * 255 / 3000), 0, 0));
  double mean = 0;
  for (int x = 0; x < 3001; ++x) mean += RedComponent(ramp.Pixel(x, 0)) / 3001.0;
  for (auto kind : {TResamplerKind::Draft, TResamplerKind::Linear})
    EXPECT_NEAR(RedComponent(Resize(ramp, 1, 1, kind).Pixel(0, 0)), mean, 1.0);
}

// The grey stretch of the transitions' masks as it was first written, one pixel at a time: the
// row kernels must give exactly its values (stored projects and pinned frames depend on them).
namespace grey_reference {

struct TAxis {
  int Taps = 0;
  std::vector<int> Start;
  std::vector<int> Weight;
};

TAxis Axis(int Count, int n, double Pos, double Size) {
  TAxis a;
  const double scale = double(n) / Size;
  a.Taps = scale <= 1 ? 2 : int(std::ceil(scale)) + 1;
  a.Start.resize(std::size_t(Count));
  a.Weight.assign(std::size_t(Count) * std::size_t(a.Taps), 0);
  std::vector<double> w(std::size_t(a.Taps));
  for (int i = 0; i < Count; ++i) {
    int first;
    std::fill(w.begin(), w.end(), 0.0);
    if (scale <= 1) {
      const double q = (i + 0.5 - Pos) * scale - 0.5;
      first = int(std::floor(q));
      const double f = q - first;
      w[0] = 1 - f;
      w[1] = f;
    } else {
      const double s0 = (i - Pos) * scale, s1 = s0 + scale;
      first = int(std::floor(s0));
      for (int t = 0; t < a.Taps; ++t) {
        const double lo = std::max(s0, double(first + t)), hi = std::min(s1, double(first + t + 1));
        w[std::size_t(t)] = hi > lo ? (hi - lo) / scale : 0.0;
      }
    }
    a.Start[std::size_t(i)] = std::clamp(first, 0, std::max(n - a.Taps, 0));
    int* out = &a.Weight[std::size_t(i) * std::size_t(a.Taps)];
    int sum = 0, last = -1;
    for (int t = 0; t < a.Taps; ++t) {
      const int src = std::clamp(first + t, 0, n - 1);
      const int slot = std::min(src - a.Start[std::size_t(i)], a.Taps - 1);
      const int v = int(std::lround(w[std::size_t(t)] * 16384));
      out[slot] += v;
      sum += v;
      if (v > 0) last = slot;
    }
    if (last >= 0) out[last] += 16384 - sum;
  }
  return a;
}

void Stretch(TGreyBitmap& Dst, const TGreyBitmap& Mask, int W, int H, double Left, double Top, double Width,
             double Height, bool Invert) {
  const int mw = Mask.Width(), mh = Mask.Height();
  const TAxis ax = Axis(W, mw, Left, Width), ay = Axis(H, mh, Top, Height);
  std::vector<std::uint32_t> column(std::size_t(mw) + std::size_t(ax.Taps));
  for (int y = 0; y < H; ++y) {
    const int* wy = &ay.Weight[std::size_t(y) * std::size_t(ay.Taps)];
    const int sy = ay.Start[std::size_t(y)];
    std::fill(column.begin(), column.end(), 0u);
    for (int t = 0; t < ay.Taps && sy + t < mh; ++t) {
      if (wy[t] == 0) continue;
      const std::uint8_t* s = Mask.ScanLine(sy + t);
      const auto wt = std::uint32_t(wy[t]);
      for (int x = 0; x < mw; ++x) column[std::size_t(x)] += wt * s[x];
    }
    for (int x = 0; x < mw; ++x) column[std::size_t(x)] = (column[std::size_t(x)] + 32) >> 6;
    std::uint8_t* d = Dst.ScanLine(y);
    for (int x = 0; x < W; ++x) {
      const int* wx = &ax.Weight[std::size_t(x) * std::size_t(ax.Taps)];
      const int sx = ax.Start[std::size_t(x)];
      std::uint32_t acc = 0;
      for (int t = 0; t < ax.Taps && sx + t < mw; ++t)
        acc += std::uint32_t(wx[t]) * column[std::size_t(sx + t)];
      d[x] = std::uint8_t(std::min<std::uint32_t>((acc + (1u << 21)) >> 22, 255));
      if (Invert) d[x] = std::uint8_t(255 - d[x]);
    }
  }
}

}  // namespace grey_reference

TGreyBitmap RandomGrey(int w, int h, unsigned seed, bool extremes) {
  TGreyBitmap b(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, extremes ? std::uint8_t((rng() & 1) ? 255 : 0) : std::uint8_t(rng()));
  return b;
}

// Enlarging, shrinking by fractional and large factors, masks narrower than the taps, spans
// beyond the destination on either side (zoomed masks), odd widths that leave partial groups,
// a destination wider than the part drawn, and inversion: every value as the reference gives it.
TEST(StretchGrey, RowKernelsGiveTheReferenceValues) {
  struct Case {
    int mw, mh, w, h;
    double left, top, width, height;
  };
  const Case cases[] = {
      {800, 600, 193, 109, 0, 0, 193, 109},    // shrink 4.1 x 5.5
      {80, 60, 1921, 1081, 0, 0, 1921, 1081},  // enlarge, odd sizes
      {7, 5, 33, 17, 0, -4, 33, 25},           // zoomed: taller than the destination
      {9, 13, 31, 29, -3, 0, 37, 29},          // zoomed: wider than the destination
      {1, 1, 5, 3, 0, 0, 5, 3},                // one pixel
      {3, 2, 1, 1, 0, 0, 1, 1},                // everything into one pixel
      {2, 300, 17, 3, 0, 0, 17, 3},            // 100 taps vertically, 2 source columns
      {257, 3, 2, 9, 0, 0, 2, 9},              // narrower than the taps
      {640, 480, 101, 77, 2, 3, 60, 40},       // a span inside the destination
      {333, 251, 57, 43, 0, 0, 56.5, 42.25},   // fractional span
      {16, 16, 18, 18, 0, 0, 18, 18},          // near 1:1
  };
  for (const Case& c : cases)
    for (bool extremes : {false, true})
      for (bool invert : {false, true}) {
        const TGreyBitmap mask = RandomGrey(c.mw, c.mh, unsigned(c.mw * 31 + c.h), extremes);
        TGreyBitmap want(c.w + 3, c.h + 1), got(c.w + 3, c.h + 1);
        want.Clear(7);
        got.Clear(7);
        grey_reference::Stretch(want, mask, c.w, c.h, c.left, c.top, c.width, c.height, invert);
        StretchGrey(got, c.w, c.h, mask, TFloatRect{c.left, c.top, c.left + c.width, c.top + c.height},
                    invert);
        ASSERT_EQ(got, want) << c.mw << "x" << c.mh << " to " << c.w << "x" << c.h << " extremes " << extremes
                             << " invert " << invert;
      }
}

TEST(StretchGrey, NothingIsDrawnForEmptyOrDegenerateInput) {
  const TGreyBitmap mask = RandomGrey(10, 10, 3, false);
  TGreyBitmap dst(8, 8);
  dst.Clear(9);
  const TGreyBitmap before = dst;
  StretchGrey(dst, 8, 8, TGreyBitmap{}, TFloatRect{0, 0, 8, 8});
  StretchGrey(dst, 0, 8, mask, TFloatRect{0, 0, 8, 8});
  StretchGrey(dst, 8, 8, mask, TFloatRect{0, 0, 0, 8});
  StretchGrey(dst, 8, 8, mask, TFloatRect{0, 0, std::nan(""), 8});
  EXPECT_EQ(dst, before);
  // Sizes beyond the destination are clipped to it.
  StretchGrey(dst, 100, 100, mask, TFloatRect{0, 0, 100, 100});
  EXPECT_NE(dst, before);
}

}  // namespace
}  // namespace lumetra
