/*
 * Checks where TMaskCanvas puts pixels in a TGreyBitmap and what it writes there. Small fixed
 * pictures pin down the coverage rules for rectangles, lines, polylines, polygons, discs, ellipses
 * and clipping. Seeded random shapes are then compared pixel by pixel with direct formulas for
 * lines, ellipses and polygon fill. Each test makes a bitmap, wraps it in a canvas, sets Value and
 * draws, so the result is read from the bitmap alone. Further tests cover writing without
 * blending, discs that only grow with the radius, fan triangles that tile, coordinates near the
 * int limits, and rings and disc row spans checked against ellipses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/pixels/MaskRaster.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {
namespace {

// The mask as rows of '#' (the drawn value) and '.' (0); anything else is '?'.
std::vector<std::string> Picture(const TGreyBitmap& m, std::uint8_t v) {
  // One string per row, top row first, so a failed comparison prints the whole picture.
  std::vector<std::string> rows;
  for (int y = 0; y < m.Height(); ++y) {
    std::string r;
    // Value v is tested before 0, so with v = 0 every empty pixel would print '#'; the tables draw
    // with 137 to keep the two marks apart.
    for (int x = 0; x < m.Width(); ++x) r += m.Pixel(x, y) == v ? '#' : m.Pixel(x, y) == 0 ? '.' : '?';
    rows.push_back(r);
  }
  return rows;
}

// One table row: the bitmap's width and height, a function that draws on the canvas, and the
// expected Picture rows.
struct Case {
  const char* name;
  int w, h;
  void (*draw)(TMaskCanvas&);
  std::vector<std::string> expected;
};

TEST(MaskRaster, CoverageTables) {
  const Case cases[] = {
      {"rectangle excludes right and bottom",
       6,
       4,
       [](TMaskCanvas& c) {
         // The rectangle {1, 1, 4, 3} covers columns 1 to 3 and rows 1 to 2, so Right and Bottom
         // are outside it.
         c.FillRect({1, 1, 4, 3});
       },
       {"......", ".###..", ".###..", "......"}},
      {"line with end pixel",
       7,
       3,
       [](TMaskCanvas& c) {
         // Stepping x, row y is floor(2t / 5 + 1/2); t = 0..5 gives 0, 0, 1, 1, 2, 2, which are
         // the pixel pairs below.
         c.Line({0, 0}, {5, 2}, true);
       },
       {"##.....", "..##...", "....##."}},
      {"line without end pixel",
       7,
       3,
       [](TMaskCanvas& c) {
         // Without its end, the t = 5 pixel (5, 2) is left out.
         c.Line({0, 0}, {5, 2}, false);
       },
       {"##.....", "..##...", "....#.."}},
      {"line drawn backwards covers the same pixels",
       7,
       3,
       [](TMaskCanvas& c) {
         // From (5, 2), x = 5 - t and y = floor(2 - 2t / 5 + 1/2) give rows 2, 2, 1, 1, 0, 0 for x
         // = 5 down to 0, the same set as drawn forwards.
         c.Line({5, 2}, {0, 0}, true);
       },
       {"##.....", "..##...", "....##."}},
      {"halves round down the screen",
       3,
       2,
       [](TMaskCanvas& c) {
         // At t = 1 the exact y is 1/2, and it becomes row 1: halves go to the larger y.
         c.Line({0, 0}, {2, 1}, true);
       },
       {"#..", ".##"}},
      {"steep line",
       3,
       5,
       [](TMaskCanvas& c) {
         // Here y is stepped and x = floor(t / 2 + 1/2), which gives 0, 1, 1, 2, 2 for rows 0 to
         // 4.
         c.Line({0, 0}, {2, 4}, true);
       },
       {"#..", ".#.", ".#.", "..#", "..#"}},
      {"point line without end draws nothing",
       3,
       3,
       [](TMaskCanvas& c) {
         // A zero-length line has n = 0, and leaving out the end leaves no step to draw.
         c.Line({1, 1}, {1, 1}, false);
       },
       {"...", "...", "..."}},
      {"point line with end draws the point",
       3,
       3,
       [](TMaskCanvas& c) {
         c.Line({1, 1}, {1, 1}, true);
       },
       {"...", ".#.", "..."}},
      {"open polyline leaves only its last point out",
       6,
       4,
       [](TMaskCanvas& c) {
         const TPoint p[] = {{0, 0}, {4, 0}, {4, 3}};
         // Every vertex but the last is covered, (4, 0) included, while (4, 3) stays empty.
         c.Polyline(p);
       },
       {"#####.", "....#.", "....#.", "......"}},
      {"closed polyline draws every outline pixel",
       6,
       5,
       [](TMaskCanvas& c) {
         const TPoint p[] = {{1, 1}, {4, 1}, {4, 3}, {1, 3}, {1, 1}};
         // The last point repeats the first, so the pixel left out at the end, (1, 1), was already
         // drawn as the first segment's start.
         c.Polyline(p);
       },
       {"......", ".####.", ".#..#.", ".####.", "......"}},
      {"polygon fill: centres on the right edge are out",
       7,
       7,
       [](TMaskCanvas& c) {
         const TPoint p[] = {{0, 0}, {6, 0}, {0, 6}};
         // Pixel (x, y) has its centre on the edge x + y = 6 when x + y = 5, and such centres are
         // out; so row 0 ends at x = 4 and rows 5 and 6 stay empty.
         c.FillPolygon(p);
       },
       {"#####..", "####...", "###....", "##.....", "#......", ".......", "......."}},
      {"polygon fill of a rectangle equals FillRect",
       6,
       4,
       [](TMaskCanvas& c) {
         const TPoint p[] = {{1, 1}, {4, 1}, {4, 3}, {1, 3}};
         // Filled by centres, the same four corners give exactly FillRect's pixels, with the right
         // and bottom edges excluded.
         c.FillPolygon(p);
       },
       {"......", ".###..", ".###..", "......"}},
      {"polygon with its outline covers the right and bottom edge",
       6,
       5,
       [](TMaskCanvas& c) {
         const TPoint p[] = {{1, 1}, {4, 1}, {4, 3}, {1, 3}};
         // Polygon adds the outline, which brings in column 4 and row 3 that the fill alone leaves
         // out.
         c.Polygon(p);
       },
       {"......", ".####.", ".####.", ".####.", "......"}},
      {"even-odd: a square wound twice is empty",
       6,
       6,
       [](TMaskCanvas& c) {
         const TPoint p[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}, {1, 1}, {5, 1}, {5, 5}, {1, 5}};
         // Every centre inside the square is crossed by two windings, an even count, so even-odd
         // leaves it empty.
         c.FillPolygon(p, TFillRule::EvenOdd);
       },
       {"......", "......", "......", "......", "......", "......"}},
      {"non-zero: a square wound twice is filled",
       6,
       6,
       [](TMaskCanvas& c) {
         const TPoint p[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}, {1, 1}, {5, 1}, {5, 5}, {1, 5}};
         // The same centres have winding number 2, which is not zero, so non-zero fills them.
         c.FillPolygon(p, TFillRule::NonZero);
       },
       {"......", ".####.", ".####.", ".####.", ".####.", "......"}},
      {"disc of radius 1 is the 2x2 block about the corner",
       4,
       4,
       [](TMaskCanvas& c) { c.FillDisc(2, 2, 1); },
       {"....", ".##.", ".##.", "...."}},
      {"disc of radius 2 leaves the corners out",
       6,
       6,
       [](TMaskCanvas& c) { c.FillDisc(3, 3, 2); },
       {"......", "..##..", ".####.", ".####.", "..##..", "......"}},
      {"ellipse stays inside its box, right and bottom excluded",
       8,
       5,
       [](TMaskCanvas& c) {
         // With width 6 and height 3, row 2 runs through the centre and keeps |2x + 1 - 8| <= 6,
         // which is columns 1 to 6; row 1 keeps only columns 2 to 5.
         c.FillEllipse({1, 1, 7, 4});
       },
       {"........", "..####..", ".######.", "..####..", "........"}},
      {"clip rectangle",
       6,
       4,
       [](TMaskCanvas& c) {
         c.SetClipRect({2, 0, 4, 3});
         // The clip rectangle {2, 0, 4, 3} cuts the whole-bitmap fill down to columns 2 and 3 of
         // rows 0 to 2.
         c.FillRect({0, 0, 6, 4});
       },
       {"..##..", "..##..", "..##..", "......"}},
  };
  for (const Case& k : cases) {
    // Each case gets a fresh bitmap and canvas, so a clip or Value set by one case does not carry
    // over to the next.
    TGreyBitmap m(k.w, k.h);
    TMaskCanvas c(m);
    // Value is what the drawing calls write; 137 differs from 0, so Picture can tell drawn pixels
    // from untouched ones.
    c.Value = 137;
    k.draw(c);
    EXPECT_EQ(Picture(m, 137), k.expected) << k.name;
  }
}

TEST(MaskRaster, DrawingStoresTheValueExactly) {
  TGreyBitmap m(10, 10);
  m.Clear(200);
  TMaskCanvas c(m);
  // Each value, 0 and 255 included, must replace what the disc covers, even the previous pass's
  // value, while pixels outside keep the 200 set by Clear.
  for (int v : {0, 1, 128, 254, 255}) {
    c.Value = std::uint8_t(v);
    c.FillDisc(5, 5, 3);
    EXPECT_EQ(m.Pixel(5, 5), v);
    EXPECT_EQ(m.Pixel(0, 0), 200);  // untouched, not blended
  }
}

// A growing circle never un-draws a pixel: disc(r) lies inside disc(r + 1), about pixel
// corners inside and outside the mask.
TEST(MaskRaster, DiscsNest) {
  const int W = 61, H = 47;
  // Centres at the mask's top-left corner, just past its bottom-right corner and outside its left
  // side test discs that are clipped.
  for (const TPoint centre : {TPoint{30, 23}, TPoint{0, 0}, TPoint{61, 47}, TPoint{-5, 20}}) {
    TGreyBitmap prev(W, H);
    // From every centre, radii up to 80 grow past the whole 61 x 47 mask, so fully covered masks
    // are compared too.
    for (int r = 1; r <= 80; ++r) {
      TGreyBitmap cur(W, H);
      TMaskCanvas c(cur);
      c.Value = 1;
      c.FillDisc(centre.X, centre.Y, r);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          ASSERT_FALSE(prev.Pixel(x, y) && !cur.Pixel(x, y)) << "r " << r << " at " << x << "," << y;
        }
      // The first prev is an unused bitmap, so r = 1 has nothing to lose; after that, each radius
      // is checked against the one before.
      prev = cur;
    }
  }
}

// The circle transition skips the square inscribed in the previous circle, shrunk on
// every side by r - Round(sqrt(r^2 div 2)) + 1: that square must lie inside the disc.
TEST(MaskRaster, InscribedSquareLiesInsideTheDisc) {
  // Radii 1 to 39 are all tried; from 40 on, every 13th radius is tried, up to 300.
  for (int r = 1; r <= 300; r += r < 40 ? 1 : 13) {
    // A margin of 2 keeps the disc's whole bounding square, centred at (r + 2, r + 2), inside the
    // mask of side 2r + 4.
    const int cx = r + 2, cy = r + 2;
    TGreyBitmap m(2 * r + 4, 2 * r + 4);
    TMaskCanvas c(m);
    c.Value = 1;
    c.FillDisc(cx, cy, r);
    // r * r / 2 is integer division before the root. For r = 10 it is 50, whose root 7.07 gives 7,
    // so k = 4 and the square runs from cx - 6 to cx + 6, right and bottom excluded.
    const int k = r - Round(std::sqrt(double(r * r / 2))) + 1;
    const TRect sq{cx - r + k, cy - r + k, cx + r - k, cy + r - k};
    for (int y = sq.Top; y < sq.Bottom; ++y)
      for (int x = sq.Left; x < sq.Right; ++x) ASSERT_EQ(m.Pixel(x, y), 1) << "r " << r;
  }
}

// Polygons that share an edge tile without gap or overlap; so do the wedges of a fan.
TEST(MaskRaster, PolygonsSharingEdgesTile) {
  const int W = 40, H = 30;
  std::vector<int> hits(W * H, 0);
  const TPoint centre{17, 13};
  // Points along the mask's border, corners included, with extra points on the edges; each
  // consecutive pair and the centre make a triangle, and together the triangles cover the 40 x 30
  // mask.
  const TPoint ring[] = {{0, 0}, {23, 0}, {40, 0}, {40, 11}, {40, 30}, {31, 30}, {0, 30}, {0, 19}};
  for (std::size_t i = 0; i < std::size(ring); ++i) {
    TGreyBitmap m(W, H);
    TMaskCanvas c(m);
    c.Value = 1;
    // The modulo closes the fan: the last wedge runs from (0, 19) back to (0, 0).
    const TPoint tri[] = {centre, ring[i], ring[(i + 1) % std::size(ring)]};
    c.FillPolygon(tri);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) hits[std::size_t(y * W + x)] += m.Pixel(x, y);
  }
  // With Value 1, hits counts how many triangles drew each pixel; a shared edge drawn by both
  // sides or by neither shows as 2 or 0.
  for (int i = 0; i < W * H; ++i) ASSERT_EQ(hits[std::size_t(i)], 1) << "pixel " << i % W << "," << i / W;
}

// Random lines, partly outside the mask, against the rule computed directly per step.
TEST(MaskRaster, LinesMatchTheRoundingRule) {
  // A fixed seed makes every run draw the same 2000 lines, so a failure repeats.
  std::mt19937 rng(5);
  const int W = 20, H = 16;
  // C++ division truncates toward zero; floorDiv subtracts one when there is a remainder and the
  // signs differ, so floorDiv(-3, 2) is -1 - 1 = -2.
  auto floorDiv = [](long long n, long long d) { return n / d - ((n % d != 0) && ((n < 0) != (d < 0))); };
  for (int round = 0; round < 2000; ++round) {
    // Ends range over x from -10 to 29 and y from -10 to 25 around the 20 x 16 mask, so many lines
    // start, end or run outside it.
    const TPoint a{int(rng() % 40) - 10, int(rng() % 36) - 10}, b{int(rng() % 40) - 10, int(rng() % 36) - 10};
    const bool includeEnd = rng() & 1;
    TGreyBitmap m(W, H), expected(W, H);
    TMaskCanvas c(m);
    c.Value = 1;
    c.Line(a, b, includeEnd);
    const long long dx = b.X - a.X, dy = b.Y - a.Y;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const long long n = xMajor ? std::llabs(dx) : std::llabs(dy);
    // Without the end only t = 0..n - 1 are drawn, so a zero-length line draws nothing.
    for (long long t = 0; t <= (includeEnd ? n : n - 1); ++t) {
      long long x, y;
      if (n == 0) {
        x = a.X;
        y = a.Y;
      } else if (xMajor) {
        x = a.X + (dx > 0 ? t : -t);
        // Numerator and denominator are doubled to keep the half exact in integers; for a = (0,
        // 0), dy = 2, n = 5 and t = 1 this is floor(9 / 10) = 0.
        y = floorDiv(2 * a.Y * n + 2 * dy * t + n, 2 * n);  // floor(a.Y + dy t / n + 1/2)
      } else {
        y = a.Y + (dy > 0 ? t : -t);
        x = floorDiv(2 * a.X * n + 2 * dx * t + n, 2 * n);
      }
      // Steps outside the mask are dropped, so clipping must leave the inside pixels exactly where
      // the unclipped line puts them.
      if (x >= 0 && x < W && y >= 0 && y < H) expected.SetPixel(int(x), int(y), 1);
    }
    ASSERT_EQ(m, expected) << a.X << "," << a.Y << " -> " << b.X << "," << b.Y << " end " << includeEnd;
  }
}

TEST(MaskRaster, EllipsesMatchTheCentreTest) {
  std::mt19937 rng(11);
  const int W = 24, H = 20;
  for (int round = 0; round < 500; ++round) {
    // Box corners start as far out as -5, and boxes are 0 to 19 wide and high, so empty boxes and
    // boxes past the edges both occur.
    const int l = int(rng() % 30) - 5, t = int(rng() % 26) - 5;
    const TRect r{l, t, l + int(rng() % 20), t + int(rng() % 20)};
    TGreyBitmap m(W, H);
    TMaskCanvas c(m);
    c.Value = 1;
    c.FillEllipse(r);
    const long long a = r.Width(), h = r.Height();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // X and Y are the pixel centre's offsets from the box centre, doubled: X = 2(x + 1/2) -
        // (Left + Right). Dividing by the full width a therefore gives the offset over the
        // semi-axis.
        const long long X = 2 * x + 1 - (r.Left + r.Right), Y = 2 * y + 1 - (r.Top + r.Bottom);
        // This is the ellipse test (X / a)^2 + (Y / h)^2 <= 1 multiplied out by a^2 h^2, with a
        // centre on the boundary counted in; a box of zero width or height draws nothing.
        const bool in = a > 0 && h > 0 && X * X * h * h + Y * Y * a * a <= a * a * h * h;
        ASSERT_EQ(m.Pixel(x, y), in ? 1 : 0) << "round " << round << " pixel " << x << "," << y;
      }
  }
}

// Random polygons, self-intersecting ones included, against a plain crossing count per pixel
// centre (a ray to the right counts the edges strictly right of the centre).
TEST(MaskRaster, PolygonFillMatchesCrossingCount) {
  std::mt19937 rng(99);
  const int W = 24, H = 20;
  for (int round = 0; round < 300; ++round) {
    // Three to nine points, between -4 and 27 in x and -4 and 23 in y, in any order, so edges
    // cross each other and the mask's edges.
    std::vector<TPoint> p(3 + rng() % 7);
    for (TPoint& q : p) q = {int(rng() % 32) - 4, int(rng() % 28) - 4};
    for (const TFillRule rule : {TFillRule::EvenOdd, TFillRule::NonZero}) {
      TGreyBitmap m(W, H);
      TMaskCanvas c(m);
      c.Value = 1;
      c.FillPolygon(p, rule);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          // Centre (x + 0.5, y + 0.5) in doubled integer coordinates.
          const long long px = 2 * x + 1, py = 2 * y + 1;
          int crossings = 0, winding = 0;
          for (std::size_t i = 0; i < p.size(); ++i) {
            const TPoint a = p[i], b = p[(i + 1) % p.size()];
            const long long ay = 2 * a.Y, by = 2 * b.Y, ax = 2 * a.X, bx = 2 * b.X;
            // Doubling makes every centre coordinate odd and every vertex coordinate even, so no
            // vertex lies on a centre's row, and this half-open test counts each edge crossing the
            // row once.
            if ((ay > py) == (by > py)) continue;
            // px < ax + (py - ay) (bx - ax) / (by - ay), multiplied out with the sign of by - ay.
            const long long lhs = (px - ax) * (by - ay), rhs = (py - ay) * (bx - ax);
            // Multiplying by by - ay flips the inequality when the edge runs upward.
            if (by > ay ? lhs < rhs : lhs > rhs) {
              ++crossings;
              // Downward edges (y growing) add one to the winding and upward ones take one away;
              // for non-zero only whether the total is zero matters.
              winding += by > ay ? 1 : -1;
            }
          }
          const bool in = rule == TFillRule::EvenOdd ? (crossings & 1) != 0 : winding != 0;
          ASSERT_EQ(m.Pixel(x, y), in ? 1 : 0) << "round " << round << " pixel " << x << "," << y;
        }
    }
  }
}

TEST(MaskRaster, FarCoordinatesAreClippedCheaply) {
  TGreyBitmap m(16, 8);
  TMaskCanvas c(m);
  c.Value = 9;
  // A line spanning nearly the whole int range on row 3 must still cover all 16 columns.
  c.Line({-2000000000, 3}, {2000000000, 3}, true);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(m.Pixel(x, 3), 9);
  // A radius of 2e9 about a pixel of the mask covers every pixel, (0, 0) included.
  c.FillDisc(8, 4, 2000000000);
  EXPECT_EQ(m.Pixel(0, 0), 9);
  const TPoint huge[] = {{-2000000000, -2000000000}, {2000000000, -2000000000}, {0, 2000000000}};
  c.Value = 3;
  c.FillPolygon(huge);
  // The huge triangle's fill must cover the mask's middle with the new Value 3.
  EXPECT_EQ(m.Pixel(8, 4), 3);
  c.FillEllipse({5, 5, 5, 9});  // empty
  const TPoint two[] = {{0, 0}, {5, 5}};
  c.FillPolygon(two);  // fewer than three points: nothing
  c.Polyline({});
  // Drawing on a default-constructed bitmap; these calls only need to return.
  TGreyBitmap empty;
  TMaskCanvas e(empty);
  e.FillRect({0, 0, 5, 5});
  e.Line({0, 0}, {5, 5}, true);
  e.FillDisc(0, 0, 3);
}

}  // namespace
}  // namespace lumetra

namespace lumetra {
namespace {

// A ring is exactly what an ellipse leaves visible once a second one is painted over it.
TEST(MaskRasterRing, RingEqualsEllipseLessTheOneOverIt) {
  // Each pair is an outer box and a box painted over it: overlapping, inside, empty, inner larger
  // than outer, both reaching past the 32 x 24 mask, and both the same.
  const TRect cases[][2] = {
      {{-5, -5, 25, 25}, {0, 0, 20, 20}}, {{2, 3, 31, 18}, {6, 6, 20, 14}},     {{0, 0, 30, 20}, {}},
      {{10, 10, 20, 20}, {0, 0, 30, 30}}, {{-40, -3, 17, 29}, {-9, 1, 12, 30}}, {{5, 5, 6, 6}, {5, 5, 6, 6}},
  };
  for (const auto& c : cases) {
    TGreyBitmap ring(32, 24), twice(32, 24);
    TMaskCanvas a(ring), b(twice);
    a.Value = 7;
    a.FillEllipseRing(c[0], c[1]);
    b.Value = 7;
    b.FillEllipse(c[0]);
    // Drawing with Value 0 erases what the second ellipse covers, which leaves the expected ring.
    b.Value = 0;
    b.FillEllipse(c[1]);
    EXPECT_TRUE(ring == twice) << c[0].Left << "," << c[0].Top << " " << c[1].Left << "," << c[1].Top;
  }
}

}  // namespace
}  // namespace lumetra

namespace lumetra {
namespace {

TEST(MaskRasterRing, DiscRowSpanIsTheEllipseRowSpanOfTheDisc) {
  // Radii from 1 to 1103 about centres inside, at the origin, left of zero and far out; rows run
  // two past the disc on each side, so rows without a span are compared as well.
  for (int r : {1, 2, 3, 7, 50, 1103})
    for (TPoint c : {TPoint{0, 0}, TPoint{5, 9}, TPoint{-3, 40}, TPoint{960, 540}})
      for (int y = c.Y - r - 2; y <= c.Y + r + 2; ++y) {
        std::int64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
        const bool a = TMaskCanvas::DiscRowSpan(c.X, c.Y, r, y, a0, a1);
        // The disc of radius r about c is compared with the ellipse in the box from c - r to c +
        // r.
        const bool b = TMaskCanvas::EllipseRowSpan({c.X - r, c.Y - r, c.X + r, c.Y + r}, y, b0, b1);
        ASSERT_EQ(a, b) << r << " " << y;
        // The bounds are compared only where a span is reported; otherwise their contents are not
        // looked at.
        if (a) {
          ASSERT_EQ(a0, b0) << r << " " << y;
          ASSERT_EQ(a1, b1) << r << " " << y;
        }
      }
}

}  // namespace
}  // namespace lumetra
