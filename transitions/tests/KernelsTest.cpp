#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "transitions/teBlndWk.h"
#include "transitions/teMskWk.h"

namespace lumetra {
namespace {

std::vector<TColor32> RandomPixels(std::mt19937& g, std::size_t n) {
  std::vector<TColor32> v(n);
  for (auto& p : v) p = g();
  return v;
}

std::vector<std::uint8_t> RandomMask(std::mt19937& g, std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (auto& m : v) {
    const unsigned r = g() % 8;  // plenty of the special values 0 and 255
    m = r == 0 ? 0 : r == 1 ? 255 : std::uint8_t(g());
  }
  return v;
}

TEST(Kernels, CrossFadeMatchesTheReferenceAtEveryLevel) {
  std::mt19937 g(1);
  for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 17u, 1000u}) {
    const auto t = RandomPixels(g, n), s = RandomPixels(g, n);
    for (int level = 0; level <= 256; ++level) {
      std::vector<TColor32> a(n), b(n);
      BlendRow(a.data(), t.data(), s.data(), n, level);
      BlendRowReference(b.data(), t.data(), s.data(), n, level);
      ASSERT_EQ(a, b) << n << " pixels, level " << level;
    }
  }
}

TEST(Kernels, CrossFadeFormula) {
  // S + floor((T - S) * L / 256) per byte; 0 gives S, 256 gives T.
  const TColor32 t = 0x10FF0080u, s = 0xF0000180u;
  TColor32 d;
  BlendRow(&d, &t, &s, 1, 0);
  EXPECT_EQ(d, s);
  BlendRow(&d, &t, &s, 1, 256);
  EXPECT_EQ(d, t);
  BlendRow(&d, &t, &s, 1, 128);
  // alpha: 0xF0 + floor(-224 * 128 / 256) = 0x80; red 0 + floor(255/2) = 0x7F;
  // green 1 + floor(-1/2) = 0; blue 0x80 + 0 = 0x80
  EXPECT_EQ(d, 0x807F0080u);
  // Level 254 swapped form never used: the same formula at every level.
  BlendRow(&d, &t, &s, 1, 254);
  TColor32 r;
  BlendRowReference(&r, &t, &s, 1, 254);
  EXPECT_EQ(d, r);
}

TEST(Kernels, CrossFadeSkipsEqualPixelsWhenAsked) {
  std::mt19937 g(2);
  const std::size_t n = 64;
  auto t = RandomPixels(g, n), s = RandomPixels(g, n);
  for (std::size_t i = 0; i < n; i += 3) s[i] = t[i];
  std::vector<TColor32> a(n, 0xDEADBEEFu), b(n, 0xDEADBEEFu);
  BlendRow(a.data(), t.data(), s.data(), n, 77, true);
  BlendRowReference(b.data(), t.data(), s.data(), n, 77, true);
  EXPECT_EQ(a, b);
  for (std::size_t i = 0; i < n; i += 3) EXPECT_EQ(a[i], 0xDEADBEEFu);

  TBitmap32 dst(8, 8), tb(8, 8), sb(8, 8);
  dst.Clear(0x12345678u);
  tb.Clear(0xFF00FF00u);
  sb.Clear(0xFF00FF00u);
  BlendBitmaps(dst, tb, sb, 100, 100);
  EXPECT_EQ(dst.Pixel(3, 3), 0x12345678u);  // equal pictures: Dst kept
  BlendBitmaps(dst, tb, sb, 0, 100);
  EXPECT_EQ(dst.Pixel(3, 3), 0xFF00FF00u);
}

TEST(Kernels, SmoothBlendMatchesTheReference) {
  std::mt19937 g(3);
  for (std::size_t n : {1u, 4u, 7u, 64u, 999u}) {
    const auto t = RandomPixels(g, n), s = RandomPixels(g, n);
    const auto m = RandomMask(g, n);
    std::vector<TColor32> a(n), b(n);
    SmoothBlendRowFast(a.data(), t.data(), s.data(), m.data(), n);
    SmoothBlendRowReference(b.data(), t.data(), s.data(), m.data(), n);
    ASSERT_EQ(a, b) << n;
    for (std::size_t i = 0; i < n; ++i) {
      if (m[i] == 255) {
        EXPECT_EQ(a[i], s[i]);
      }
      if (m[i] == 0) {
        EXPECT_EQ(a[i], t[i]);
      }
    }
  }
  // m = 127: Tgt + floor((Src - Tgt) * 128 / 256)
  const TColor32 t = 0x00000010u, s = 0x000000FFu;
  const std::uint8_t m = 127;
  TColor32 d;
  SmoothBlendRowFast(&d, &t, &s, &m, 1);
  EXPECT_EQ(d, 0x00000010u + (0xFF - 0x10) / 2);
}

TEST(Kernels, RampBlendMatchesTheReference) {
  std::mt19937 g(4);
  const std::size_t n = 301;
  const auto a = RandomPixels(g, n), b = RandomPixels(g, n);
  const auto m = RandomMask(g, n);
  for (int ramp : {8, 16, 32, 64, 128, 5})
    for (bool add : {false, true})
      for (int level : {0, 3, 100, 255}) {
        std::uint16_t w[256];
        RampWeights(BuildRampBlend(ramp, add), level, w);
        std::vector<TColor32> x(n), y(n);
        WeightedBlendRow(x.data(), a.data(), b.data(), m.data(), w, n);
        WeightedBlendRowReference(y.data(), a.data(), b.data(), m.data(), w, n);
        ASSERT_EQ(x, y) << ramp << " " << add << " " << level;
      }
  std::uint16_t w[256];
  RampWeights(BuildRampBlend(5, false), 10, w);  // unknown width: 16
  EXPECT_EQ(w[10], 0);
  EXPECT_EQ(w[18], 8 * 16);
  EXPECT_EQ(w[255], 256);
  RampWeights(BuildRampBlend(32, true), 4, w);
  EXPECT_EQ(w[0], 4 * 8);
  EXPECT_EQ(w[100], 256);
}

TEST(Kernels, RegionSplitting) {
  auto runs = [](TRect outer, TRect inner, int w, int h, int grain) {
    std::set<std::pair<int, int>> cells;
    ForEachRegionRun(outer, inner, w, h, grain, false, [&](int y, int x, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i)
        EXPECT_TRUE(cells.insert({x + int(i), y}).second) << "covered twice";
    });
    return cells;
  };
  // 3..13 is processed from 0 to 16
  auto c = runs({3, 1, 13, 2}, {}, 64, 4, 8);
  EXPECT_EQ(c.size(), 16u);
  EXPECT_TRUE(c.count({0, 1}) && c.count({15, 1}) && !c.count({16, 1}));
  // outer minus inner, inner narrowed to the grain
  c = runs({0, 0, 32, 10}, {5, 2, 27, 8}, 64, 10, 8);
  EXPECT_EQ(c.size(), std::size_t(32 * 10 - 16 * 6));  // inner aligned: 8..24
  EXPECT_FALSE(c.count({8, 2}));
  EXPECT_TRUE(c.count({7, 2}) && c.count({24, 2}));
  // whole rows when the band covers the width; clipped to the bitmap
  std::vector<std::pair<int, std::size_t>> calls;
  ForEachRegionRun({-5, -3, 70, 3}, {}, 64, 10, 8, true, [&](int y, int x, std::size_t n) {
    calls.push_back({y * 1000 + x, n});
  });
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_pair(0, std::size_t(64 * 3)));
  // inner outside the outer rectangle or inverted: the outer rectangle
  EXPECT_EQ(runs({8, 0, 16, 2}, {40, 0, 56, 2}, 64, 2, 8).size(), 16u);
  EXPECT_EQ(runs({8, 0, 16, 2}, {14, 0, 9, 2}, 64, 2, 8).size(), 16u);
}

TEST(Kernels, MaskRoutines) {
  TBitmap32 dst(16, 2), src(16, 2);
  dst.Clear(1);
  src.Clear(2);
  TGreyBitmap mask(16, 2);
  mask.Clear(255);
  mask.SetPixel(9, 0, 0);
  for (int x = 0; x < 8; ++x) mask.SetPixel(x, 1, 0);
  MaskCopyRegion(dst, src, mask, {}, {0, 0, 16, 2});
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(dst.Pixel(x, y), (y == 0 && x == 9) || (y == 1 && x < 8) ? 2u : 1u);

  // CombineMasks: Mask shows only what turned 0 since the last call.
  TGreyBitmap m(32, 1), h(32, 1);
  m.Clear(255);
  h.Clear(255);
  m.SetPixel(3, 0, 0);
  CombineMasks(m, h, {}, {0, 0, 32, 1});
  EXPECT_EQ(m.Pixel(3, 0), 0);
  EXPECT_EQ(h.Pixel(3, 0), 0);
  m.Clear(255);
  m.SetPixel(3, 0, 0);
  m.SetPixel(4, 0, 0);
  CombineMasks(m, h, {}, {0, 0, 32, 1});
  EXPECT_EQ(m.Pixel(3, 0), 255);
  EXPECT_EQ(m.Pixel(4, 0), 0);
  EXPECT_EQ(h.Pixel(4, 0), 0);
  InvertMask(m);
  EXPECT_EQ(m.Pixel(3, 0), 0);
  EXPECT_EQ(m.Pixel(4, 0), 255);

  // FadeMask with D above every value: 255 stays, the rest becomes 0
  TGreyBitmap f(8, 1);
  const std::uint8_t vals[8] = {255, 0, 1, 100, 254, 255, 7, 30};
  for (int x = 0; x < 8; ++x) f.SetPixel(x, 0, vals[x]);
  TGreyBitmap prev = f;
  FadeMask(f, {}, {0, 0, 8, 1}, 255);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(f.Pixel(x, 0), vals[x] == 255 ? 255 : 0);
  TGreyBitmap g2(8, 1);
  g2.Clear(200);
  FadeMaskFrom(g2, prev, {}, {0, 0, 8, 1}, 5);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(g2.Pixel(x, 0), vals[x] == 255 ? 200 : std::max(vals[x] - 5, 0));

  TColor32 d[4] = {0, 0, 0, 0}, s[4] = {1, 2, 3, 4};
  const std::uint8_t rm[4] = {9, 10, 20, 21};
  RangeCopy(d, s, rm, 10, 20, 4);
  EXPECT_EQ(d[0], 0u);
  EXPECT_EQ(d[1], 2u);
  EXPECT_EQ(d[2], 3u);
  EXPECT_EQ(d[3], 0u);
}

TEST(Kernels, FadeToColor) {
  TBitmap32 b(4, 4);
  b.Clear(0x80102030u);
  FadeToColor(b, 0, {1, 1, 3, 3}, clWhite);
  EXPECT_EQ(b.Pixel(0, 0), 0x80102030u);
  // level 0: ((i + 1) + 256 * 255) div 256 - 1 = 254 for a small i: almost the colour
  EXPECT_EQ(b.Pixel(1, 1), 0x80FEFEFEu);
  TBitmap32 c(2, 1);
  c.Clear(0xFF102030u);
  FadeToColor(c, 255, c.BoundsRect(), clBlack);
  EXPECT_EQ(c.Pixel(0, 0), 0xFF102030u);  // unchanged
}

}  // namespace
}  // namespace lumetra

namespace lumetra {
namespace {

TEST(Kernels, RectangleListsAreProcessedOncePerPixel) {
  std::map<std::pair<int, int>, int> hits;
  const std::vector<TRect> rects = {{3, 0, 5, 2}, {4, 1, 20, 3}, {-4, 2, 2, 3}, {60, 0, 99, 1}};
  ForEachRectsRun(rects, 64, 3, 8, [&](int y, int x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) ++hits[{x + int(i), y}];
  });
  for (const auto& [cell, n] : hits) EXPECT_EQ(n, 1) << cell.first << "," << cell.second;
  // row 0: 0..8 and 56..64; row 1: 0..24; row 2: 0..24
  EXPECT_EQ(hits.size(), std::size_t(16 + 24 + 24));
  // Fading twice would fade by 2 D: overlapping dirty rectangles fade once.
  TGreyBitmap m(16, 1);
  m.Clear(100);
  FadeMask(m, std::vector<TRect>{{0, 0, 2, 1}, {1, 0, 3, 1}}, 10);
  EXPECT_EQ(m.Pixel(1, 0), 90);
}

}  // namespace
}  // namespace lumetra
