/*
 * Tests two transitions that draw whole frames. In Fuse, an 8x8 pattern of cells tiles the
 * picture. Each style adds cells frame by frame, and a set cell shows the target while unset cells
 * still show the source. The Fuse tests check the dither order, each style's frame count and
 * leftover cells, the run copy's drawing against a naive rebuild, the random style, settings and
 * capabilities. For the alpha blend they check the level table per pixel format, the equal-share
 * measure, the switch to Fuse on a palette device and the fade through a solid colour.
 */
#include <gtest/gtest.h>

#include <bitset>

#include "AllFrames.h"
#include "TransitionTestKit.h"
#include "transitions/teBlend.h"
#include "transitions/teBlndWk.h"
#include "transitions/teFuse.h"

namespace lumetra {
namespace {

using testkit::CoordPicture;
using testkit::ExportAllFrames;

// Counts set cells by summing the bits set in each row byte of the pattern.
int CellCount(const TFusePattern& p) {
  int n = 0;
  for (std::uint8_t row : p) n += int(std::bitset<8>(row).count());
  return n;
}
// Bit x of row y tells whether cell (x, y) is set.
bool Cell(const TFusePattern& p, int x, int y) {
  return (p[std::size_t(y)] >> x) & 1;
}

// Each dither step must add exactly one cell, so after 64 steps all 64 cells are set once;
// DitherCellStep gives a cell's step, with (4,4) first, (0,0) second and (2,5) last.
TEST(Fuse, DitherOrderCoversEveryCellOnce) {
  TFusePattern p{};
  for (int step = 1; step <= 64; ++step) {
    SetDitherCell(p, step);
    EXPECT_EQ(CellCount(p), step);
  }
  EXPECT_EQ(DitherCellStep(4, 4), 1);
  EXPECT_EQ(DitherCellStep(0, 0), 2);
  EXPECT_EQ(DitherCellStep(2, 5), 64);
}

// Per style: the frame count and the one cell (or line) the last frame leaves for the target.
struct TStyleCase {
  int Style, Frames;
  int LeftX, LeftY;  // one cell not set after all frames
  int Left;          // how many cells are left
};
// Style 1 leaves cell (2,5), the 64th dither step, after its 63 frames; most 7-frame styles leave
// 8 cells, style 6 leaves 15 and style 7 one.
const TStyleCase kStyles[] = {
    {1, 63, 2, 5, 1}, {2, 7, 0, 7, 8},  {3, 7, 0, 0, 8},  {4, 7, 7, 0, 8},  {5, 7, 0, 0, 8},
    {6, 7, 7, 7, 15}, {7, 7, 0, 0, 1},  {8, 63, 0, 0, 1}, {9, 63, 4, 3, 1}, {10, 7, 3, 3, 8},
    {11, 7, 4, 3, 8}, {12, 7, 7, 0, 8}, {13, 7, 0, 0, 8},
};

// Every frame part must add at least one cell, and after the last part exactly Left cells, (LeftX,
// LeftY) among them, remain unset for the target frame.
TEST(Fuse, EveryStyleFillsThePatternFrameByFrame) {
  for (const auto& c : kStyles) {
    const auto style = std::uint16_t(c.Style);
    EXPECT_EQ(TFuseTransition::FramesOfStyle(style), c.Frames) << "style " << c.Style;
    TFusePattern p{};
    int prev = 0;
    for (int j = 1; j <= c.Frames; ++j) {
      TFuseTransition::AddFramePart(p, style, j);
      const int now = CellCount(p);
      EXPECT_GT(now, prev) << "style " << c.Style << " frame " << j << " adds nothing";
      prev = now;
    }
    EXPECT_EQ(64 - CellCount(p), c.Left) << "style " << c.Style;
    EXPECT_FALSE(Cell(p, c.LeftX, c.LeftY)) << "style " << c.Style;
  }
}

// Style 2 at 5x19 gives 8 frames, its 7 plus the target. In frame 3 each 8-row band shows the
// target in its top three rows: row 10 (10 % 8 = 2) is target, row 11 is source.
TEST(Fuse, StyleTwoAfterFrameThreeShowsTheTopThreeRowsOfEveryBand) {
  TFuseTransition t;
  t.SetStyle(2);
  const auto r = ExportAllFrames(t, 5, 19);
  ASSERT_EQ(r.Frames.size(), 8u);
  const TBitmap32& f3 = r.Frames[2];
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(f3.Pixel(x, y), testkit::CoordPixel(x, y, (y % 8) < 3 ? 2 : 1)) << x << "," << y;
}

// The run copies only the cells a frame adds; a naive copy through the whole pattern of every
// frame part so far gives the same pictures, for single and several-frame steps.
TEST(Fuse, CopyingTheAddedCellsEqualsCopyingThroughTheWholePattern) {
  // 21 x 13 is not a multiple of 8, so the pattern tiles with cut-off cells at the right and
  // bottom edges.
  const int W = 21, H = 13;
  const TBitmap32 src = CoordPicture(W, H, 1), dst = CoordPicture(W, H, 2);
  for (int style = 1; style <= 13; ++style)
    for (int step : {1, 5}) {
      TFuseTransition t;
      t.SetStyle(std::uint16_t(style));
      testkit::TWorkBitmapDevice dev;
      TManualClock clock;
      dev.SetClock(clock);
      dev.Prepare(t, src, dst);
      auto& rc = static_cast<TFuseTransition&>(*dev.RunCopy());
      TTETransitionData& D = *dev.Data;
      D.SetSrcBitmap(dev.SourceImage.get());
      D.DstBmp = dev.TargetImage.get();
      int frames = 0;
      rc.Initialize(D, frames);
      dev.PrepareWorkBitmap();
      TFusePattern whole{};
      // k rises by step and is capped at frames; with step 5 and 7 frames the calls are (5, 5, 0)
      // and then (7, 2, 5).
      for (int k = std::min(step, frames), prev = 0; prev < frames;
           prev = k, k = std::min(k + step, frames)) {
        rc.ExecuteFrame(D, k, k - prev, prev);
        // whole collects every frame part up to k, and naive is the source with each tiled set
        // cell replaced by the target pixel.
        for (int j = prev + 1; j <= k; ++j) TFuseTransition::AddFramePart(whole, std::uint16_t(style), j);
        TBitmap32 naive = src;
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            if (Cell(whole, x % 8, y % 8)) naive.SetPixel(x, y, dst.Pixel(x, y));
        ASSERT_TRUE(testkit::SameArea(*D.Bitmap(), 0, 0, naive, W, H)) << "style " << style << " frame " << k;
      }
      rc.Finalize(D);
    }
}

// Style 0 asks for a style drawn from the device's generator; over 40 seeds each choice must lie
// in 1 to 13, with more than three distinct styles seen.
TEST(Fuse, RandomStyleComesFromTheRunAndStaysForBothPasses) {
  std::set<int> seen;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    TFuseTransition t;
    t.SetStyle(0);
    t.PassSetting = teTwoPasses;
    testkit::TRecordingDevice dev;
    TManualClock clock;
    dev.SetClock(clock);
    dev.SetRandomFactory([seed] { return std::make_unique<TRandom>(seed); });
    dev.Prepare(t, CoordPicture(8, 8, 1), CoordPicture(8, 8, 2));
    auto& rc = static_cast<TFuseTransition&>(*dev.RunCopy());
    TTETransitionData& D = *dev.Data;
    ASSERT_EQ(D.PassCount, 2);
    int frames = 0;
    D.Pass = 1;
    rc.Initialize(D, frames);
    // The style drawn in pass 1 must still be RunStyle in pass 2 after Finalize, and RandomStyle
    // stays 0.
    const int first = rc.RunStyle;
    rc.Finalize(D);
    D.Pass = 2;
    rc.Initialize(D, frames);
    EXPECT_EQ(rc.RunStyle, first);
    rc.Finalize(D);
    EXPECT_EQ(rc.RandomStyle, 0);
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 13);
    seen.insert(first);
    // The same seed draws the same style: nothing else feeds the choice.
    TFuseTransition again;
    again.SetStyle(0);
    TRandom r(seed);
    // A fresh TRandom(seed) must reproduce 1 + Random(13), so only the seed feeds the choice.
    EXPECT_EQ(again.GetEffectiveStyle(r), 1 + TRandom(seed).Random(13));
  }
  EXPECT_GT(seen.size(), 3u);
}

TEST(Fuse, SettersReversedStylesAndStrings) {
  TFuseTransition t;
  EXPECT_EQ(t.Style(), 1);
  // Style 14 is out of range and ignored, keeping the previous style; loading 14 from strings
  // behaves the same.
  t.SetStyle(14);
  EXPECT_EQ(t.Style(), 1);
  t.SetStyle(13);
  EXPECT_EQ(t.Style(), 13);
  const std::pair<int, int> rev[] = {{1, 1}, {2, 3}, {3, 2}, {8, 9}, {9, 8}, {12, 13}, {13, 12}};
  // Reversal swaps styles 2 and 3, 8 and 9, 12 and 13, and keeps style 1; with Reversed set, style
  // 13 runs as 12.
  for (auto [a, b] : rev) EXPECT_EQ(TFuseTransition::ReversedStyle(std::uint16_t(a)), b);
  t.Reversed = true;
  TRandom r(1);
  EXPECT_EQ(t.GetEffectiveStyle(r), 12);

  TValueList s;
  t.SaveToStrings(s, true, "T.");
  EXPECT_EQ(s.GetValue("T.Style"), "13");
  TFuseTransition u;
  u.LoadFromStrings(s, "T.");
  EXPECT_EQ(u.Style(), 13);
  s.SetValue("T.Style", "14");
  u.LoadFromStrings(s, "T.");
  EXPECT_EQ(u.Style(), 13);
  TFuseTransition d;
  TValueList empty;
  // A default style is not written, so a default object saves no Style entry.
  d.SaveToStrings(empty, true, "");
  EXPECT_FALSE(empty.HasName("Style"));
  EXPECT_EQ(d.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecDrawsWholeFrames |
                                            tecNeedsSource | tecWorkBitmap | tecSourceFromScreen |
                                            tecThreadSafe | tecTwoPasses);
  testkit::TRecordingDevice dev;
  // tecDrawsInSource appears only with a device that is not executing asynchronously; without a
  // device, or with AsyncExecuting, it is absent.
  EXPECT_EQ(d.GetCapabilities(&dev), tecSteppedByTime | tecNeedsTarget | tecDrawsWholeFrames |
                                         tecNeedsSource | tecWorkBitmap | tecSourceFromScreen |
                                         tecDrawsInSource | tecThreadSafe | tecTwoPasses);
  dev.AsyncExecuting = true;
  EXPECT_EQ(d.GetCapabilities(&dev), tecSteppedByTime | tecNeedsTarget | tecDrawsWholeFrames |
                                         tecNeedsSource | tecWorkBitmap | tecSourceFromScreen |
                                         tecThreadSafe | tecTwoPasses);
  EXPECT_EQ(d.GetEditorClassName(), "TFuseTransitionEditor");
}

TEST(Fuse, EveryStyleAtKitSizesOneAndTwoPasses) {
  // Style 0 is included, so the random choice also runs at every kit size.
  for (int style = 0; style <= 13; ++style)
    for (auto [w, h] : testkit::KitSizes())
      for (bool two : {false, true}) {
        TFuseTransition t;
        t.SetStyle(std::uint16_t(style));
        t.PassSetting = two ? teTwoPasses : teOnePass;
        EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 0));
        EXPECT_TRUE(testkit::PlayAndCheck(t, w, h));
      }
  TFuseTransition t;
  t.Milliseconds = 1000;
  // A 1000 ms run at 25 fps gives 25 frames even at 2x3, smaller than one 8x8 pattern, in one pass
  // and in two.
  EXPECT_TRUE(testkit::ExportAndCheck(t, 37, 23, 25, 25));
  EXPECT_TRUE(testkit::ExportAndCheck(t, 2, 3, 25, 25));
  t.PassSetting = teTwoPasses;
  EXPECT_TRUE(testkit::ExportAndCheck(t, 37, 23, 25, 25));
  EXPECT_TRUE(testkit::ExportAndCheck(t, 2, 3, 25, 25));
}

// ---- alpha blend

struct TLevelCase {
  TPixelFormat Format;
  int Frames;
  int LevelOfFrame1, LevelOfLast;
};
// 32- and 24-bit step the level by 1 over 254 frames; 15- and 16-bit step by 8 over 31 frames,
// ending at 31 × 8 = 248.
const TLevelCase kLevels[] = {
    {pf32bit, 254, 1, 254},
    {pf24bit, 254, 1, 254},
    {pf16bit, 31, 8, 248},
    {pf15bit, 31, 8, 248},
};

TEST(Blend, LevelTablePerPixelFormat) {
  for (const auto& c : kLevels) {
    EXPECT_EQ(TBlendTransition::FramesFor(c.Format), c.Frames);
    EXPECT_EQ(TBlendTransition::LevelOfFrame(1, c.Format), c.LevelOfFrame1);
    EXPECT_EQ(TBlendTransition::LevelOfFrame(c.Frames, c.Format), c.LevelOfLast);
    TBlendTransition t;
    const TBitmap32 src = CoordPicture(6, 5, 1), dst = CoordPicture(6, 5, 2);
    const auto r = ExportAllFrames(t, src, dst, c.Format);
    // One frame more than the level count, the last of which must equal the target.
    ASSERT_EQ(int(r.Frames.size()), c.Frames + 1);
    // Frame k is the cross-fade at the level of frame k.
    for (int k : {1, c.Frames / 2, c.Frames}) {
      TBitmap32 want(6, 5);
      // Frame k blends target over source at that frame's level; at 16 bits frame 1 uses level 8.
      BlendRowReference(want.Bits(), dst.Bits(), src.Bits(), want.PixelCount(),
                        TBlendTransition::LevelOfFrame(k, c.Format));
      EXPECT_EQ(r.Frames[std::size_t(k - 1)], want) << "format " << int(c.Format) << " frame " << k;
    }
    EXPECT_EQ(r.Frames.back(), dst);
  }
}

TEST(Blend, IdenticalPicturesHaveAnEqualShareOfAHundred) {
  const TBitmap32 pic = CoordPicture(7, 3, 1);
  EXPECT_EQ(TBlendTransition::EqualShare(pic, pic), 100);
  // Zeroing x = 0, 2, 4, 6 in each row changes 4 of 7 pixels; 9 × 100 / 21 = 42.86 comes out as
  // 42, the fraction dropped.
  TBitmap32 half = pic;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; x += 2) half.SetPixel(x, y, 0);
  EXPECT_EQ(TBlendTransition::EqualShare(pic, half), 42);  // 9 of 21 pixels equal
  TBlendTransition t;
  // At 16 bits the identical pair gives 31 frames plus the target, all equal to the picture.
  const auto r = ExportAllFrames(t, pic, pic, pf16bit);
  ASSERT_EQ(r.Frames.size(), 32u);
  for (const auto& f : r.Frames) EXPECT_EQ(f, pic);
  EXPECT_EQ(t.EqualSharePercent, 0);  // measured on the run copy, not the table's transition
}

// A device below 15 bits per pixel plays the blend as Fuse Style 1 with the blend's settings.
class TPaletteDevice : public testkit::TRecordingDevice {
 public:
  TPixelFormat GetPixelFormat() const override { return pf8bit; }
};

TEST(Blend, EightBitDevicePlaysFuseStyleOne) {
  TBlendTransition t;
  t.Milliseconds = 700;
  t.Reversed = true;
  TPaletteDevice dev;
  TManualClock clock;
  dev.SetClock(clock);
  dev.Prepare(t, CoordPicture(9, 9, 1), CoordPicture(9, 9, 2));
  auto* fuse = dynamic_cast<TFuseTransition*>(dev.RunCopy());
  ASSERT_NE(fuse, nullptr);
  // Milliseconds 700 and Reversed carry over to the Fuse run copy.
  EXPECT_EQ(fuse->Style(), 1);
  EXPECT_EQ(fuse->Milliseconds, 700);
  EXPECT_TRUE(fuse->Reversed);
  dev.Execute(true);
  // The canvas holds the picture Margin() pixels in from its corner, and the played result there
  // must be the target.
  EXPECT_TRUE(testkit::SameArea(dev.Canvas, dev.Margin(), dev.Margin(), CoordPicture(9, 9, 2), 9, 9));
}

TEST(Blend, TwoPassesFadeThroughTheSolidColour) {
  TBlendTransition t;
  t.PassSetting = teTwoPasses;
  t.Pass2Options.SolidColor = clBlack;
  const TBitmap32 src = CoordPicture(4, 4, 1), dst = CoordPicture(4, 4, 2);
  const auto r = ExportAllFrames(t, src, dst);
  // Two passes of 254 levels each plus the target frame: 509 frames.
  ASSERT_EQ(r.Frames.size(), 2u * 254u + 1u);
  TBitmap32 black(4, 4);
  black.Clear(0xFF000000u);
  TBitmap32 want(4, 4);
  // Pass 1's last frame, index 253, is the blend at level 254 with opaque black in the target's
  // place.
  BlendRowReference(want.Bits(), black.Bits(), src.Bits(), 16, 254);
  EXPECT_EQ(r.Frames[253], want);
  EXPECT_EQ(r.Frames.back(), dst);
}

TEST(Blend, KitSizesOneAndTwoPasses) {
  for (auto [w, h] : testkit::KitSizes())
    for (bool two : {false, true}) {
      TBlendTransition t;
      t.PassSetting = two ? teTwoPasses : teOnePass;
      EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 0));
      EXPECT_TRUE(testkit::PlayAndCheck(t, w, h));
    }
  TBlendTransition t;
  t.Milliseconds = 1000;
  EXPECT_TRUE(testkit::ExportAndCheck(t, 37, 23, 25, 25));
  t.PassSetting = teTwoPasses;
  EXPECT_TRUE(testkit::ExportAndCheck(t, 37, 23, 25, 25));
  t.Pass2Options.DistributedTime = true;
  // Distributed time halves 1000 ms to 500: 25 × 500 / 1000 = 12.5, rounded to the even 12.
  EXPECT_TRUE(testkit::ExportAndCheck(t, 37, 23, 25, 12));
  t.PassSetting = teOnePass;
  EXPECT_EQ(t.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecDrawsWholeFrames |
                                            tecNeedsSource | tecWorkBitmap | tecSourceFromScreen |
                                            tecThreadSafe | tecTwoPasses);
  EXPECT_EQ(t.GetDisplayName(), "Alpha blend");
}

}  // namespace
}  // namespace lumetra
