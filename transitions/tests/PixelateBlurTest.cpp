// Pixelate and blur: frame counts, cell and square means against plain per-pixel sums, edge sizes.
#include <gtest/gtest.h>

#include "TransitionTestKit.h"
#include "transitions/teBlur.h"
#include "transitions/tePixelt.h"
#include "transitions/testkit/ExportKit.h"

namespace lumetra {
namespace {

using testkit::CoordPicture;

// Every frame a run exports with every frame drawn (no frame clock).
std::vector<TBitmap32> AllFrames(TTransitionEffect& T, const TBitmap32& Src, const TBitmap32& Dst) {
  // Each frame is pushed into the vector by value, so the returned frames keep their contents.
  std::vector<TBitmap32> frames;
  TTETransitionExport ex;
  testkit::SetUpExport(ex, T, 0, false);
  ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32& F, std::int32_t, std::int32_t, bool&) {
    frames.push_back(F);
  };
  ex.Execute(Src, Dst);
  return frames;
}

// A picture with strong, uneven content in every channel.
TBitmap32 Busy(int W, int H, int Salt) {
  TBitmap32 b(W, H);
  // Salt only sets the starting state, so equal salts give identical pictures and different salts
  // give different ones.
  std::uint32_t s = 2654435761u * std::uint32_t(Salt + 1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // The state advances once per pixel. The top 24 bits fill the colour channels, and alpha is
      // forced to 0xFF.
      s = s * 1664525u + 1013904223u;
      b.SetPixel(x, y, 0xFF000000u | (s >> 8));
    }
  return b;
}

TEST(Pixelate, FrameCounts) {
  struct Case {
    int Box, W, H, Frames;
  } cases[] = {{50, 64, 40, 79}, {50, 100, 100, 99}, {3, 10, 10, 5}, {50, 1, 5, 1},
               {50, 5, 1, 1},    {50, 1, 1, 1},      {1, 9, 9, 1},   {70, 80, 90, 139}};
  for (const auto& c : cases) {
    TPixelateTransition t;
    t.SetBoxSize(std::uint16_t(c.Box));
    const auto frames = AllFrames(t, Busy(c.W, c.H, 1), Busy(c.W, c.H, 2));
    EXPECT_EQ(int(frames.size()), c.Frames) << c.Box << " " << c.W << "x" << c.H;
  }
}

// Frames k < B show the source in cells of k + 1. The rest show the target, with cells shrinking
// from B down to 1. With B = 4, frames 1..7 use cells 2, 3, 4 (source) and then 4, 3, 2, 1
// (target), so the last frame is the plain target.
TEST(Pixelate, FramesAreCellMeansOfSourceThenTarget) {
  for (auto [W, H] : std::vector<std::pair<int, int>>{
           {37, 23}, {101, 12}, {1, 7}, {7, 1}, {2, 3}, {16, 16}, {9, 4}, {8, 1}, {5, 2}, {4, 5}}) {
    TPixelateTransition t;
    t.SetBoxSize(11);
    const TBitmap32 src = Busy(W, H, 3), dst = Busy(W, H, 4);
    const auto frames = AllFrames(t, src, dst);
    // The cell never exceeds the smaller side, which is why 1x7 and 7x1 give a single frame.
    const int B = std::min({11, W, H});
    ASSERT_EQ(int(frames.size()), 2 * B - 1);
    for (int k = 1; k <= 2 * B - 1; ++k) {
      const bool first = k < B;
      const int e = first ? k + 1 : 2 * B - 1 - k + 1;
      TBitmap32 want(W, H);
      PixelateReference(first ? src : dst, want, W, H, e);
      ASSERT_TRUE(testkit::SameArea(frames[std::size_t(k - 1)], 0, 0, want, W, H))
          << W << "x" << H << " frame " << k << " cells " << e;
    }
  }
}

TEST(Pixelate, RightEdgeCellIsTheBoxEndingAtTheEdge) {
  // 101 columns in cells of 10: ten full cells and one column showing the last ten columns' mean.
  const int W = 101, H = 10;
  const TBitmap32 src = Busy(W, H, 5);
  TPixelateTransition t;
  t.SetBoxSize(10);
  const auto frames = AllFrames(t, src, Busy(W, H, 6));
  const TBitmap32& f = frames[8];  // frame 9: cells of 10
  std::uint32_t b = 0, g = 0, r = 0;
  // The last cell's mean covers 10 x 10 = 100 pixels, and the integer division truncates as the
  // transition's mean is expected to.
  for (int y = 0; y < H; ++y)
    for (int x = 91; x <= 100; ++x) {
      b += BlueComponent(src.Pixel(x, y));
      g += GreenComponent(src.Pixel(x, y));
      r += RedComponent(src.Pixel(x, y));
    }
  const TColor32 want = Color32(std::uint8_t(r / 100), std::uint8_t(g / 100), std::uint8_t(b / 100));
  for (int y = 0; y < H; ++y) EXPECT_EQ(f.Pixel(100, y), want) << y;
  // Column 99 belongs to the full cell over columns 90..99, so with busy content its mean differs
  // from the mean of 91..100.
  EXPECT_NE(f.Pixel(99, 0), want);
}

// Cells taller than 257 rows: a band's column sums pass 16 bits and are carried over in parts. Bright
// pictures make every channel's sum as large as it gets.
TEST(Pixelate, TallCellsOfBrightPictures) {
  // Frame E - 1 is the last source frame, and its cells are 300 x 300. A column sum over 300 rows
  // reaches 300 * 255 = 76500, which is past 65535.
  const int W = 530, H = 300, E = H;  // the coarsest frame: cells of 300 x 300
  TBitmap32 src(W, H);
  std::uint32_t s = 7;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      s = s * 1664525u + 1013904223u;
      // The high nibble of each channel is fixed at F and three different 4-bit slices of s fill
      // the low nibbles, so every channel lies in 240..255.
      src.SetPixel(x, y, 0xFFF0F0F0u | (s >> 28) | ((s >> 24) & 0xF) << 8 | ((s >> 20) & 0xF) << 16);
    }
  TPixelateTransition t;
  t.SetBoxSize(std::uint16_t(E));
  const auto frames = AllFrames(t, src, Busy(W, H, 1));
  ASSERT_EQ(int(frames.size()), 2 * E - 1);
  // Frame k = E - 1 is below B = E, so its cells are k + 1 = E.
  const TBitmap32& f = frames[std::size_t(E - 2)];  // frame E - 1: cells of E
  // bx = W - E = 230, so the second cell spans columns 230..529.
  for (int bx : {0, W - E}) {  // the two cells: from the left edge and ending at the right edge
    std::uint64_t b = 0, g = 0, r = 0;
    for (int y = 0; y < H; ++y)
      for (int x = bx; x < bx + E; ++x) {
        b += BlueComponent(src.Pixel(x, y));
        g += GreenComponent(src.Pixel(x, y));
        r += RedComponent(src.Pixel(x, y));
      }
    // Each cell holds 90000 pixels, so the sums are 64-bit.
    const std::uint64_t n = std::uint64_t(E) * E;
    const TColor32 want = Color32(std::uint8_t(r / n), std::uint8_t(g / n), std::uint8_t(b / n));
    const int x = bx == 0 ? 0 : W - 1;
    for (int y : {0, H / 2, H - 1}) EXPECT_EQ(f.Pixel(x, y), want) << x << "," << y;
  }
}

// Every divisor a cell can have against quotients around each multiple and at the top of the range.
TEST(Pixelate, CellDividerIsExact) {
  std::vector<std::uint32_t> divisors;
  // 4104 is the largest edge e for which 255 * e * e still fits in 32 bits (4,294,918,080).
  for (std::uint32_t e = 1; e <= 4104; ++e) divisors.push_back(e * e);
  for (std::uint32_t d : {2u, 3u, 7u, 641u, 65535u, 0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFFu})
    divisors.push_back(d);
  for (std::uint32_t d : divisors) {
    const TCellDivider div(d);
    const std::uint64_t top = 0xFFFFFFFFull;
    // Each n = q * d + k sits just below, at and just past a multiple of d, including the last
    // multiple top / d.
    for (std::uint64_t q :
         {std::uint64_t(0), std::uint64_t(1), std::uint64_t(254), std::uint64_t(255), top / d})
      for (std::int64_t k : {std::int64_t(-1), std::int64_t(0), std::int64_t(1), std::int64_t(d) - 1}) {
        const std::int64_t n = std::int64_t(q * d) + k;
        if (n < 0 || std::uint64_t(n) > top) continue;
        ASSERT_EQ(div(std::uint32_t(n)), std::uint64_t(n) / d) << n << " / " << d;
      }
    ASSERT_EQ(div(0xFFFFFFFFu), top / d) << d;
  }
  for (std::uint32_t d = 1; d <= 2500; ++d) {
    const TCellDivider div(d);
    // Every numerator up to 255 * d is tried. For d over 100 the step becomes 4 to limit the run
    // time.
    for (std::uint32_t n = 0; n <= 255 * d; n += 1 + (d > 100) * 3)
      if (div(n) != n / d) FAIL() << n << " / " << d;
  }
}

TEST(Pixelate, StringsAndSetter) {
  TPixelateTransition t;
  EXPECT_EQ(t.BoxSize(), 50);
  // 0 is refused and the default 50 stays.
  t.SetBoxSize(0);
  EXPECT_EQ(t.BoxSize(), 50);
  t.SetBoxSize(7);
  TValueList s;
  // The prefix is joined to the key with no separator, giving "PBoxSize".
  t.SaveToStrings(s, true, "P");
  EXPECT_EQ(s.GetValue("PBoxSize"), "7");
  EXPECT_EQ(s.GetValue("PTransition"), "TPixelateTransition");
  // The class is chosen from "PTransition" and BoxSize is read back from "PBoxSize".
  auto u = CreateTransitionFromStrings(s, "P");
  EXPECT_EQ(static_cast<TPixelateTransition&>(*u).BoxSize(), 7);
  EXPECT_EQ(u->Clone()->GetDisplayName(), "Pixelate");
}

TEST(Pixelate, EndsOnTargetAtKitSizes) {
  // At each kit size, in one pass and in two passes, a timed export, an export of every frame and
  // a playback are each checked.
  for (auto [w, h] : testkit::KitSizes())
    for (bool two : {false, true}) {
      TPixelateTransition t;
      t.Milliseconds = 1000;
      t.PassSetting = two ? teTwoPasses : teOnePass;
      EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 25, 25));
      EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 0));
      EXPECT_TRUE(testkit::PlayAndCheck(t, w, h));
    }
}

TEST(Blur, FrameCountsAndRadiusSetter) {
  TBlurTransition t;
  EXPECT_EQ(t.Radius(), 50);
  // Values outside 1..50 are refused, and the radius stays 50.
  for (int bad : {0, 51, -1, 300}) {
    t.SetRadius(bad);
    EXPECT_EQ(t.Radius(), 50) << bad;
  }
  // A blur run has 2 * radius frames, unlike pixelate's 2 * box - 1. It is not limited by the
  // picture size either: even 1x1 gives 2 frames at radius 1.
  EXPECT_EQ(AllFrames(t, Busy(9, 7, 1), Busy(9, 7, 2)).size(), 100u);
  t.SetRadius(3);
  EXPECT_EQ(AllFrames(t, Busy(9, 7, 1), Busy(9, 7, 2)).size(), 6u);
  t.SetRadius(1);
  EXPECT_EQ(AllFrames(t, Busy(1, 1, 1), Busy(1, 1, 2)).size(), 2u);
}

// The fast blur, run on one thread and on three, must equal the plain sum over each square for
// every radius, 0 included.
TEST(Blur, FastPathMatchesSquareSums) {
  for (auto [W, H] : std::vector<std::pair<int, int>>{{1, 1}, {3, 2}, {37, 23}, {120, 7}, {5, 60}})
    for (int r : {0, 1, 2, 5, 17, 50})
      for (int threads : {1, 3}) {
        const TBitmap32 pic = Busy(W, H, r);
        TBitmap32 fast(W, H), slow(W, H);
        BlurPicture(pic, fast, W, H, r, threads);
        BlurReference(pic, slow, W, H, r);
        ASSERT_TRUE(testkit::SameArea(fast, 0, 0, slow, W, H))
            << W << "x" << H << " r " << r << " t " << threads;
      }
}

// The kernel's block edges (four pixels a step) and the extreme sums: all white and all black
// pictures give the largest column sums and the largest differences between them.
TEST(Blur, FastPathMatchesAtBlockEdgesAndExtremes) {
  for (int W : {2, 4, 5, 8, 9, 103})
    for (int r : {1, 3, 50})
      for (int kind = 0; kind < 3; ++kind) {
        // The height is kept above the radius at every r.
        const int H = 11 + r;
        TBitmap32 pic = Busy(W, H, W + r);
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            if (kind == 1)
              pic.SetPixel(x, y, 0xFFFFFFFFu);
            else if (kind == 2)
              pic.SetPixel(x, y, ((x / 3 + y / 2) & 1) ? 0x00000000u : 0xFFFFFFFFu);
        TBitmap32 fast(W, H), slow(W, H);
        BlurPicture(pic, fast, W, H, r, 1);
        BlurReference(pic, slow, W, H, r);
        ASSERT_TRUE(testkit::SameArea(fast, 0, 0, slow, W, H)) << W << " r " << r << " kind " << kind;
      }
}

TEST(Blur, QuotientIsExactForEverySquare) {
  for (int r = 0; r <= 50; ++r) {
    // d is the box area (2r + 1)^2. At r = 50 that is 10201, so numerators run up to 255 * 10201.
    const std::uint32_t d = std::uint32_t(2 * r + 1) * std::uint32_t(2 * r + 1);
    const float inv = 1.0f / float(d);
    // Both forms must give the exact quotient for every numerator: n with the reciprocal, and 2n +
    // 1 with half of it.
    for (std::uint32_t n = 0; n <= 255 * d; ++n)
      if (BoxQuotient(n, inv) != n / d || BoxQuotientOdd(2 * n + 1, inv * 0.5f) != n / d)
        FAIL() << n << " / " << d;
  }
}

TEST(Blur, MiddleFramesAndSharpEnd) {
  const int W = 40, H = 30;
  const TBitmap32 src = Busy(W, H, 7), dst = Busy(W, H, 8);
  TBlurTransition t;
  const auto frames = AllFrames(t, src, dst);
  ASSERT_EQ(frames.size(), 100u);
  TBitmap32 want(W, H);
  BlurReference(src, want, W, H, 50);
  // The radius rises over the source to 50 at frame 50, then the target starts one step smaller.
  EXPECT_TRUE(testkit::SameArea(frames[49], 0, 0, want, W, H));  // frame 50: source, 101 x 101
  BlurReference(dst, want, W, H, 49);
  EXPECT_TRUE(testkit::SameArea(frames[50], 0, 0, want, W, H));  // frame 51: target, 99 x 99
  EXPECT_TRUE(testkit::SameArea(frames[99], 0, 0, dst, W, H));   // frame 100: the sharp target
}

TEST(Blur, DarkBorderLightensAsTheRadiusGrows) {
  TBitmap32 black(20, 20);
  black.Clear(0xFF000000u);
  TBlurTransition t;
  t.SetRadius(8);
  const auto frames = AllFrames(t, black, black);
  int prev = -1;
  // The corner's red value rises strictly over the first eight frames. Growing squares therefore
  // take in more of something lighter than black from past the edge, although the picture itself
  // is all black.
  for (int k = 0; k < 8; ++k) {
    const int v = RedComponent(frames[std::size_t(k)].Pixel(0, 0));
    EXPECT_GT(v, prev) << k;
    prev = v;
  }
  // At frame 1 the centre's radius-1 square lies inside the picture, so it stays black.
  EXPECT_EQ(frames[0].Pixel(10, 10), 0xFF000000u);
}

TEST(Blur, EndsOnTargetAtKitSizes) {
  for (auto [w, h] : testkit::KitSizes())
    for (bool two : {false, true}) {
      TBlurTransition t;
      t.Milliseconds = 1000;
      t.PassSetting = two ? teTwoPasses : teOnePass;
      EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 25, 25));
      EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 0));
      EXPECT_TRUE(testkit::PlayAndCheck(t, w, h));
    }
}

// A device below 15 bits per pixel: pixelate and blur hand over to the fuse (or a cut without one).
class TPaletteDevice : public testkit::TRecordingDevice {
 public:
  TPixelFormat GetPixelFormat() const override { return pf8bit; }
};

TEST(PixelateBlur, PaletteDisplayPlaysAnotherTransition) {
  TPaletteDevice dev;
  TPixelateTransition p;
  p.Milliseconds = 700;
  auto run = p.GetRunTransition(dev);
  EXPECT_STRNE(run->ClassName(), "TPixelateTransition");
  // The handed-over transition keeps the duration.
  EXPECT_EQ(run->Milliseconds, 700);
  TBlurTransition b;
  EXPECT_STRNE(b.GetRunTransition(dev)->ClassName(), "TBlurTransition");
  testkit::TRecordingDevice normal;
  // At the recording device's own format, pixelate plays itself.
  EXPECT_STREQ(p.GetRunTransition(normal)->ClassName(), "TPixelateTransition");
}

}  // namespace
}  // namespace lumetra
