#include <gtest/gtest.h>

#include <atomic>

#include "AllFrames.h"
#include "TransitionTestKit.h"
#include "platform/ProgramPaths.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/testkit/ScratchDir.h"
#include "transitions/teBlndWk.h"
#include "transitions/teBmpMsk.h"

namespace lumetra {
namespace {

using testkit::CoordPicture;
using testkit::CoordPixel;
using testkit::ExportAllFrames;

TGreyBitmap Flat(int w, int h, std::uint8_t g) {
  TGreyBitmap m(w, h);
  m.Clear(g);
  return m;
}

// A device of a chosen pixel format.
class TFormatDevice : public testkit::TRecordingDevice {
 public:
  TPixelFormat GetPixelFormat() const override { return Format; }
  TPixelFormat Format = pf32bit;
};

int FramesOf(TBmpMaskTransition& t, TPixelFormat Format) {
  TFormatDevice dev;
  dev.Format = Format;
  TManualClock clock;
  dev.SetClock(clock);
  dev.Prepare(t, CoordPicture(9, 4, 1), CoordPicture(9, 4, 2));
  int frames = 0;
  dev.RunCopy()->Initialize(*dev.Data, frames);
  dev.RunCopy()->Finalize(*dev.Data);
  return frames;
}

// 254 frames without smoothing, plus the ramp width minus one with it; no smoothing below 15 bits.
TEST(BmpMask, FrameCountsPerSmoothingLevel) {
  const int want[6] = {254, 261, 269, 285, 317, 381};
  for (std::uint16_t level = 0; level <= 5; ++level) {
    TBmpMaskTransition t;
    t.SetMask(Flat(4, 4, 128));
    t.SetSmoothingLevel(level);
    EXPECT_EQ(FramesOf(t, pf32bit), want[level]) << "level " << level;
    EXPECT_EQ(FramesOf(t, pf24bit), want[level]) << "level " << level;
    EXPECT_EQ(FramesOf(t, pf8bit), 254) << "level " << level;
    // Exported: every frame, then the target.
    const auto r = ExportAllFrames(t, 5, 3);
    EXPECT_EQ(int(r.Frames.size()), want[level] + 1);
  }
}

// Hard edge: a mask of one grey level g switches the whole picture in frame max(1, 255 - g);
// level 0 comes only with the final picture.
TEST(BmpMask, TheFrameAtWhichALevelChanges) {
  const std::pair<int, int> cases[] = {{255, 1},   {254, 1}, {253, 2}, {200, 55},
                                       {128, 127}, {1, 254}, {0, 255}};
  for (auto [g, frame] : cases) {
    TBmpMaskTransition t;
    t.SetMask(Flat(3, 3, std::uint8_t(g)));
    const auto r = ExportAllFrames(t, 6, 5);
    ASSERT_EQ(r.Frames.size(), 255u);
    const TBitmap32 src = CoordPicture(6, 5, 1), dst = CoordPicture(6, 5, 2);
    for (int k = 1; k <= 255; ++k)
      ASSERT_EQ(r.Frames[std::size_t(k - 1)], k >= frame ? dst : src) << "grey " << g << " frame " << k;
  }
}

// Smoothing: a pixel of mask value m starts to change on frame 256 - m and is the target from
// frame 255 - m + S; in between it is the ramp blend of x = m - (255 - frame) out of S.
TEST(BmpMask, SmoothingRampPerLevel) {
  for (std::uint16_t level = 1; level <= 5; ++level) {
    const int S = TBmpMaskTransition::SmoothSteps(level);
    const int m = 100;
    TBmpMaskTransition t;
    t.SetSmoothingLevel(level);
    t.SetMask(Flat(2, 2, std::uint8_t(m)));
    TBitmap32 src(4, 3), dst(4, 3);  // black to white, so the first ramp step shows
    src.Clear(0xFF000000u);
    dst.Clear(0xFFFFFFFFu);
    const auto r = ExportAllFrames(t, src, dst);
    ASSERT_EQ(int(r.Frames.size()), 254 + S);
    EXPECT_EQ(r.Frames[std::size_t(255 - m - 1)], src) << "level " << level;
    EXPECT_NE(r.Frames[std::size_t(256 - m - 1)], src) << "level " << level;
    EXPECT_NE(r.Frames[std::size_t(255 - m + S - 2)], dst) << "level " << level;
    EXPECT_EQ(r.Frames[std::size_t(255 - m + S - 1)], dst) << "level " << level;
    const int k = 256 - m + S / 2;
    const int x = m - (255 - k);
    TBitmap32 want(4, 3);
    BlendRowReference(want.Bits(), dst.Bits(), src.Bits(), want.PixelCount(), x * (256 / S));
    EXPECT_EQ(r.Frames[std::size_t(k - 1)], want) << "level " << level;
  }
}

// Hard-edge kind: once a pixel shows the target it keeps showing it, with any frame step.
TEST(BmpMask, APixelThatShowsTheTargetKeepsIt) {
  TGreyBitmap mask(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) mask.SetPixel(x, y, std::uint8_t(y * 16 + x));
  TBmpMaskTransition t;
  t.SetMask(mask);
  t.Milliseconds = 1000;
  for (std::uint16_t fps : {0, 25, 60}) {
    TTETransitionExport ex;
    ex.Transition = &t;
    ex.Fps = fps;
    ex.SetPixelFormat(pf32bit);
    const TBitmap32 src = CoordPicture(16, 16, 1), dst = CoordPicture(16, 16, 2);
    TBitmap32 shown(16, 16);  // 1 where the target was seen
    int frames = 0;
    ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32& f, std::int32_t, std::int32_t, bool&) {
      ++frames;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const bool isTarget = f.Pixel(x, y) == dst.Pixel(x, y);
          ASSERT_TRUE(isTarget || f.Pixel(x, y) == src.Pixel(x, y));
          ASSERT_FALSE(shown.Pixel(x, y) && !isTarget) << "pixel " << x << "," << y << " went back";
          if (isTarget) shown.SetPixel(x, y, 1);
        }
    };
    EXPECT_TRUE(ex.Execute(src, dst));
    EXPECT_GT(frames, 0);
  }
}

// The frame only touches the runs of pixels whose level it passes; the picture must equal the
// plain whole-picture routines (RangeCopy from the source for levels at or above the frame's
// low end; RampBlendRegion at the frame's level) after every frame, for steps of any size.
TEST(BmpMask, SkippingUntouchedRunsEqualsTheWholePictureRoutines) {
  const int W = 37, H = 23;
  TGreyBitmap mask(W, H);
  TRandom rnd(5);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      mask.SetPixel(x, y, std::uint8_t(y < 8 ? rnd.Random(256) : (x * 7 + y) & 255));
  const TBitmap32 src = CoordPicture(W, H, 1), dst = CoordPicture(W, H, 2);
  for (std::uint16_t level : {0, 1, 3, 5})
    for (int step : {1, 3, 17}) {
      TBmpMaskTransition t;
      t.SetMask(mask);
      t.SetSmoothingLevel(level);
      t.SetMaskMode(fcpmTile);
      testkit::TRecordingDevice dev;
      TManualClock clock;
      dev.SetClock(clock);
      dev.Prepare(t, src, dst);
      TTransitionEffect& rc = *dev.RunCopy();
      TTETransitionData& D = *dev.Data;
      D.SetSrcBitmap(dev.SourceImage.get());
      D.DstBmp = dev.TargetImage.get();
      int frames = 0;
      rc.Initialize(D, frames);
      dev.PrepareWorkBitmap();
      const auto& data = static_cast<const TBmpMaskData&>(*D.CustomData);
      const TBitmap32& S = *dev.SourceImage;
      const TBitmap32& T = *dev.TargetImage;
      ASSERT_EQ(data.MaskBitmap.Width(), D.Bitmap()->Width());
      for (int k = std::min(step, frames), prev = 0; prev < frames;
           prev = k, k = std::min(k + step, frames)) {
        rc.ExecuteFrame(D, k, k - prev, prev);
        TBitmap32 want = S;
        if (data.Smoothing)
          RampBlendRegion(data.SmoothRoutine, data.SmoothTailRoutine, 255 - k, want, T, S, data.MaskBitmap,
                          TRect{}, TRect{0, 0, W, H});
        else
          RangeCopy(want.Bits(), T.Bits(), data.MaskBitmap.Bits(), 255 - k, 255, want.PixelCount());
        ASSERT_TRUE(testkit::SameArea(*D.Bitmap(), 0, 0, want, W, H))
            << "smoothing " << level << " step " << step << " frame " << k;
      }
      rc.Finalize(D);
    }
}

TEST(BmpMask, RangeCopyRunEqualsRangeCopy) {
  TRandom rnd(9);
  std::vector<std::uint8_t> mask(203);
  for (auto& m : mask) m = std::uint8_t(rnd.Random(256));
  std::vector<TColor32> src(mask.size()), a(mask.size()), b(mask.size());
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = TColor32(rnd.Random(1 << 30)) * 3u;
  const std::pair<int, int> ranges[] = {{0, 255}, {0, 0}, {255, 255}, {17, 90}, {200, 300}, {-4, 3}, {9, 8}};
  for (auto [lo, hi] : ranges)
    for (std::size_t off : {std::size_t(0), std::size_t(5)}) {
      std::fill(a.begin(), a.end(), 0xAAAAAAAAu);
      std::fill(b.begin(), b.end(), 0xAAAAAAAAu);
      const std::size_t n = mask.size() - off;
      RangeCopy(a.data() + off, src.data() + off, mask.data() + off, lo, hi, n);
      RangeCopyRun(b.data() + off, src.data() + off, mask.data() + off, lo, hi, n);
      EXPECT_EQ(a, b) << lo << ".." << hi;
    }
}

TEST(BmpMask, RampBlendRunEqualsTheWeightedBlend) {
  TRandom rnd(11);
  const int n = 203;
  TGreyBitmap mask(n, 1);
  TBitmap32 a(n, 1), b(n, 1), want(n, 1), got(n, 1);
  for (int i = 0; i < n; ++i) {
    mask.SetPixel(i, 0, std::uint8_t(rnd.Random(256)));
    a.SetPixel(i, 0, TColor32(rnd.Random(1 << 30)) * 3u + 1u);
    b.SetPixel(i, 0, TColor32(rnd.Random(1 << 30)) * 5u);
  }
  for (int ramp : {8, 16, 32, 64, 128})
    for (int level : {255, 200, 100, 3, 0, -1, -50, 1 - ramp}) {
      const TTERampBlend sub = BuildRampBlend(ramp, false), add = BuildRampBlend(ramp, true);
      RampBlendRegion(sub, add, level, want, a, b, mask, TRect{}, TRect{0, 0, n, 1});
      got.Clear(0);
      RampBlendRun(got.Bits(), a.Bits(), b.Bits(), mask.Bits(), level, ramp, std::size_t(n));
      EXPECT_EQ(got, want) << "ramp " << ramp << " level " << level;
    }
}

TEST(BmpMask, LevelRunsCoverEveryPixelOfTheLevels) {
  std::vector<std::uint8_t> m(100);
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = std::uint8_t(i < 40 ? 10 : (i < 70 ? 200 : 250));
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  auto collect = [&](std::size_t i, std::size_t n) { runs.emplace_back(i, n); };
  ForEachLevelRun(m.data(), m.size(), 150, 210, collect);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_LE(runs[0].first, 40u);
  EXPECT_GE(runs[0].first + runs[0].second, 70u);
  runs.clear();
  ForEachLevelRun(m.data(), m.size(), 251, 255, collect);
  EXPECT_TRUE(runs.empty());
  ForEachLevelRun(m.data(), m.size(), 250, 300, collect);  // tail group shorter than 16
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].first + runs[0].second, 100u);
  runs.clear();
  ForEachLevelRun(m.data(), m.size(), -5, 10, collect);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].first, 0u);
}

TEST(BmpMask, ReversedBringsDarkPixelsFirst) {
  TGreyBitmap mask(2, 1);
  mask.SetPixel(0, 0, 10);
  mask.SetPixel(1, 0, 240);
  TBmpMaskTransition t;
  t.Reversed = true;
  t.SetMask(mask);
  const auto r = ExportAllFrames(t, 2, 1);
  // Inverted: 245 and 15; the first changes on frame 10, the second on frame 240.
  EXPECT_EQ(r.Frames[9].Pixel(0, 0), CoordPixel(0, 0, 2));
  EXPECT_EQ(r.Frames[9].Pixel(1, 0), CoordPixel(1, 0, 1));
  EXPECT_EQ(r.Frames[239].Pixel(1, 0), CoordPixel(1, 0, 2));
}

TEST(BmpMask, SettersKeepTheirValueOnRefusal) {
  TBmpMaskTransition t;
  EXPECT_EQ(t.SmoothingLevel(), 0);
  EXPECT_EQ(t.MaskMode(), fcpmStretch);
  t.SetSmoothingLevel(5);
  t.SetSmoothingLevel(6);
  EXPECT_EQ(t.SmoothingLevel(), 5);
  t.SetMaskMode(fcpmTile);
  t.SetMaskMode(fcpmCenter);
  t.SetMaskMode(fcpmTopLeft);
  EXPECT_EQ(t.MaskMode(), fcpmTile);
  t.SetMaskMode(fcpmZoom);
  EXPECT_EQ(t.MaskMode(), fcpmZoom);
  EXPECT_EQ(t.GetCapabilities(nullptr), tecSteppedByTime | tecNeedsTarget | tecDrawsWholeFrames |
                                            tecNeedsSource | tecWorkBitmap | tecSourceFromScreen |
                                            tecThreadSafe | tecTwoPasses);
  EXPECT_EQ(t.GetDisplayName(), "Bitmap mask");
  EXPECT_EQ(t.GetEditorClassName(), "TBmpMaskTransitionEditor");
  TBmpMaskTransition u;
  t.SetMask(Flat(3, 2, 7));
  u.Assign(t);
  EXPECT_EQ(u.Mask(), t.Mask());
  EXPECT_EQ(u.MaskMode(), fcpmZoom);
  EXPECT_EQ(u.SmoothingLevel(), 5);
}

TEST(BmpMask, MaskDrawnInEveryMode) {
  TGreyBitmap m(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) m.SetPixel(x, y, std::uint8_t(10 * (y * 3 + x) + 10));
  // Tile: repeated from the top-left corner, the last column and row cut.
  TGreyBitmap d(8, 5);
  d.Clear(1);
  DrawMask(d, m, 7, 5, fcpmTile, false);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) EXPECT_EQ(d.Pixel(x, y), m.Pixel(x % 3, y % 2)) << x << "," << y;
    EXPECT_EQ(d.Pixel(7, y), 1);  // beyond the run width: untouched
  }
  // Inverted.
  DrawMask(d, m, 7, 5, fcpmTile, true);
  EXPECT_EQ(d.Pixel(4, 3), 255 - m.Pixel(1, 1));
  // Stretch: an integer upscale of a flat picture stays flat; each quarter keeps its grey.
  TGreyBitmap q(2, 2);
  q.SetPixel(0, 0, 0);
  q.SetPixel(1, 0, 80);
  q.SetPixel(0, 1, 160);
  q.SetPixel(1, 1, 240);
  TGreyBitmap s(40, 40);
  DrawMask(s, q, 40, 40, fcpmStretch, false);
  EXPECT_EQ(s.Pixel(0, 0), 0);
  EXPECT_EQ(s.Pixel(39, 0), 80);
  EXPECT_EQ(s.Pixel(0, 39), 160);
  EXPECT_EQ(s.Pixel(39, 39), 240);
  // A ramp keeps its order when stretched up; fine detail is averaged (not skipped) going down.
  TGreyBitmap ramp(256, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 256; ++x) ramp.SetPixel(x, y, std::uint8_t(x));
  TGreyBitmap up(1000, 7);
  DrawMask(up, ramp, 1000, 7, fcpmStretch, false);
  for (int x = 1; x < 1000; ++x) ASSERT_GE(up.Pixel(x, 3), up.Pixel(x - 1, 3));
  EXPECT_EQ(up.Pixel(0, 0), 0);
  EXPECT_EQ(up.Pixel(999, 6), 255);
  TGreyBitmap checker(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) checker.SetPixel(x, y, (x + y) % 2 ? 255 : 0);
  TGreyBitmap down(5, 3);
  DrawMask(down, checker, 5, 3, fcpmStretch, false);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_GT(down.Pixel(x, y), 100);
      EXPECT_LT(down.Pixel(x, y), 155);
    }
  // Zoom: a 2 x 1 mask on a square covers it by height (scaled to 20 x 10, centred): the square
  // shows the middle of the scaled mask, the overflow cut.
  TGreyBitmap wide(2, 1);
  wide.SetPixel(0, 0, 50);
  wide.SetPixel(1, 0, 200);
  TGreyBitmap z(10, 10);
  DrawMask(z, wide, 10, 10, fcpmZoom, false);
  EXPECT_GT(z.Pixel(0, 5), 50);
  EXPECT_LT(z.Pixel(0, 5), 125);
  EXPECT_GT(z.Pixel(9, 5), 125);
  EXPECT_LT(z.Pixel(9, 5), 200);
  EXPECT_EQ(int(z.Pixel(0, 5)) + int(z.Pixel(9, 5)), 250);
  EXPECT_EQ(z.Pixel(0, 0), z.Pixel(0, 9));
  // A tall mask on a wide rectangle covers it by width, centred vertically.
  TGreyBitmap tall(1, 4);
  for (int y = 0; y < 4; ++y) tall.SetPixel(0, y, std::uint8_t(y * 60));
  TGreyBitmap zt(8, 4);
  DrawMask(zt, tall, 8, 4, fcpmZoom, false);  // scaled to 8 x 32, rows 14..17 shown
  EXPECT_GT(zt.Pixel(0, 0), 60);
  EXPECT_LT(zt.Pixel(0, 3), 180);
}

TEST(BmpMask, EmptyMaskPlaysACut) {
  TBmpMaskTransition t;
  t.Milliseconds = 1000;
  t.Reversed = true;
  testkit::TRecordingDevice dev;
  TManualClock clock;
  dev.SetClock(clock);
  dev.Prepare(t, CoordPicture(5, 5, 1), CoordPicture(5, 5, 2));
  EXPECT_NE(dynamic_cast<TFlickerFreeTransition*>(dev.RunCopy()), nullptr);
  dev.UnPrepare();
  const auto r = ExportAllFrames(t, 5, 5);
  EXPECT_EQ(r.Frames.size(), 2u);
  EXPECT_EQ(r.Frames.back(), CoordPicture(5, 5, 2));
}

TEST(BmpMask, BmpStreamRoundTripAndStrings) {
  TGreyBitmap m(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) m.SetPixel(x, y, std::uint8_t(x * 40 + y));
  const auto bmp = MaskToBmpStream(m);
  EXPECT_EQ(bmp.size(), 14u + 40u + 1024u + 8u * 3u);
  EXPECT_EQ(MaskFromBmpStream(bmp.data(), bmp.size()), m);

  TBmpMaskTransition t;
  t.SetMask(m);
  t.SetMaskMode(fcpmTile);
  t.SetSmoothingLevel(3);
  t.Milliseconds = 1500;
  TValueList s;
  t.SaveToStrings(s, true, "P.");
  EXPECT_EQ(s.GetValue("P.Transition"), "TBmpMaskTransition");
  EXPECT_EQ(s.GetValue("P.MaskMode"), "Tile");
  EXPECT_EQ(s.GetValue("P.SmoothingLevel"), "3");
  const std::string hex = s.GetValue("P.Mask");
  ASSERT_EQ(hex.size(), 1 + 2 * bmp.size());
  EXPECT_EQ(hex.substr(0, 5), "0424D");
  auto u = CreateTransitionFromStrings(s, "P.");
  auto* b = dynamic_cast<TBmpMaskTransition*>(u.get());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Mask(), m);
  EXPECT_EQ(b->MaskMode(), fcpmTile);
  EXPECT_EQ(b->SmoothingLevel(), 3);
  EXPECT_EQ(b->Milliseconds, 1500);

  TValueList d;
  TBmpMaskTransition().SaveToStrings(d, true, "");
  EXPECT_FALSE(d.HasName("MaskMode"));
  EXPECT_FALSE(d.HasName("SmoothingLevel"));
  EXPECT_FALSE(d.HasName("Mask"));
  // Unknown mode text gives Center, which the setter refuses.
  s.SetValue("P.MaskMode", "Sideways");
  b->LoadFromStrings(s, "P.");
  EXPECT_EQ(b->MaskMode(), fcpmTile);
}

// The mask data of a damaged file is refused with a clear error and the mask stays as it was;
// nothing is read outside the data (ASan checks).
TEST(BmpMask, DamagedMaskDataIsRefused) {
  TGreyBitmap m(6, 4);
  m.Clear(99);
  const auto good = MaskToBmpStream(m);
  for (std::size_t n = 1; n < good.size(); ++n)
    EXPECT_THROW(MaskFromBmpStream(good.data(), n), ETransitionEffectError) << "length " << n;
  auto patched = [&](std::size_t at, std::uint32_t v, int bytes) {
    auto b = good;
    for (int i = 0; i < bytes; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    return b;
  };
  const std::vector<std::vector<std::uint8_t>> bad = {
      patched(10, 0xFFFFFFF0u, 4),  // pixel data offset past the end
      patched(10, 4, 4),            // pixel data inside the headers
      patched(14, 0x7FFFFFFFu, 4),  // header size
      patched(18, 0x7FFFFFFFu, 4),  // width
      patched(18, 0xFFFFFFFFu, 4),  // negative width
      patched(22, 0x80000000u, 4),  // height of INT_MIN
      patched(22, 100000u, 4),      // height beyond the data
      patched(28, 24, 2),           // 24 bits per pixel
      patched(30, 1, 4),            // run-length encoded
      patched(0, 'X', 1),           // not a BMP
  };
  for (const auto& b : bad) EXPECT_THROW(MaskFromBmpStream(b.data(), b.size()), ETransitionEffectError);
  EXPECT_THROW(
      {
        try {
          MaskFromBmpStream(patched(28, 24, 2).data(), good.size());
        } catch (const ETransitionEffectError& e) {
          EXPECT_STREQ(e.what(), "Transition mask should have 8 bits per pixel");
          throw;
        }
      },
      ETransitionEffectError);
  // Top-down rows (negative height) are read the right way up.
  auto topDown = patched(22, std::uint32_t(-4), 4);
  for (std::size_t i = 0; i < 8; ++i) topDown[14 + 40 + 1024 + i] = 7;  // first stored row
  const TGreyBitmap td = MaskFromBmpStream(topDown.data(), topDown.size());
  EXPECT_EQ(td.Pixel(0, 0), 7);
  EXPECT_EQ(td.Pixel(0, 3), 99);

  TBmpMaskTransition t;
  t.SetMask(m);
  TValueList s;
  s.SetValue("Mask", "0424DZZ");
  EXPECT_THROW(t.LoadFromStrings(s, ""), ETransitionEffectError);
  s.SetValue("Mask", "0424D00");
  EXPECT_THROW(t.LoadFromStrings(s, ""), ETransitionEffectError);
  EXPECT_EQ(t.Mask(), m);
  s.SetValue("Mask", "0");  // no bytes: no mask
  t.LoadFromStrings(s, "");
  EXPECT_TRUE(t.Mask().Empty());
}

// The slide's mask: mask 43 is played with a hard edge, the others smoothed; a file that is
// missing or cannot be decoded leaves no mask (a plain cut), never the previous slide's mask.
TEST(BmpMask, SlideMaskReplacesThePreviousOneOrGivesACut) {
  const test::TScratchDir dir("lumetra-bmpmask");
  {
    test::WriteFileBytes(dir / "3.jpg", "not a picture");
    TGreyBitmap g(8, 8);
    g.Clear(77);
    const auto jpeg = EncodeJpeg(g, 100);
    test::WriteFileBytes(dir / "43.jpg", std::string(jpeg.begin(), jpeg.end()));
  }
  // Like the picture utilities' loader: a failure leaves the bitmap as it was.
  const TMaskLoader loader = [](const std::string& FileName, TGreyBitmap& Mask) {
    const std::string bytes = test::ReadFileBytes(FileName);
    try {
      TJpegReader r(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      Mask = r.DecodeGrey();
    } catch (...) {
    }
  };
  TBmpMaskTransition t;
  LoadSlideMask(t, 43, dir.Path(), loader);
  EXPECT_EQ(t.Tag, 43);
  EXPECT_EQ(t.SmoothingLevel(), 0);
  ASSERT_FALSE(t.Mask().Empty());
  EXPECT_EQ(t.Mask().Pixel(3, 3), 77);
  LoadSlideMask(t, 3, dir.Path(), loader);  // exists, cannot be decoded
  EXPECT_EQ(t.Tag, 3);
  EXPECT_EQ(t.SmoothingLevel(), 5);
  EXPECT_TRUE(t.Mask().Empty());
  LoadSlideMask(t, 43, dir.Path(), loader);
  LoadSlideMask(t, 12, dir.Path(), loader);  // missing
  EXPECT_TRUE(t.Mask().Empty());
  EXPECT_EQ(MaskFileName("/a/Masks", 7), "/a/Masks/7.jpg");
}

TEST(BmpMask, KitSizesOneAndTwoPassesEveryModeAndLevel) {
  TGreyBitmap mask(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) mask.SetPixel(x, y, std::uint8_t((x * 37 + y * 91) & 255));
  for (TFCPictureMode mode : {fcpmStretch, fcpmTile, fcpmZoom})
    for (std::uint16_t level : {0, 1, 5})
      for (auto [w, h] : testkit::KitSizes())
        for (bool two : {false, true}) {
          TBmpMaskTransition t;
          t.SetMask(mask);
          t.SetMaskMode(mode);
          t.SetSmoothingLevel(level);
          t.Reversed = two;
          t.PassSetting = two ? teTwoPasses : teOnePass;
          EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 0));
          EXPECT_TRUE(testkit::PlayAndCheck(t, w, h));
        }
  TBmpMaskTransition t;
  t.SetMask(mask);
  t.Milliseconds = 1000;
  EXPECT_TRUE(testkit::ExportAndCheck(t, 37, 23, 25, 25));
  EXPECT_TRUE(testkit::ExportAndCheck(t, 2, 3, 25, 25));
  t.PassSetting = teTwoPasses;
  EXPECT_TRUE(testkit::ExportAndCheck(t, 37, 23, 25, 25));
  EXPECT_TRUE(testkit::ExportAndCheck(t, 2, 3, 25, 25));
}

// The 44 masks we ship: 800 x 600 grey, evenly paced (every grey level holds a similar share of
// the picture), and mask 43 made of flat blocks for its hard edge.
TEST(BmpMask, ShippedMasks) {
  const std::string dir = ProgramDataDir() + "Resources/Masks/";
  for (int i = 0; i < 44; ++i) {
    std::string bytes;
    ASSERT_TRUE(test::ReadFileBytes(dir + std::to_string(i) + ".jpg", bytes)) << i;
    TJpegReader r(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(r.IsGrey()) << i;
    const TGreyBitmap g = r.DecodeGrey();
    ASSERT_EQ(g.Width(), 800) << i;
    ASSERT_EQ(g.Height(), 600) << i;
    std::vector<int> hist(256);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) ++hist[g.Pixel(x, y)];
    // Sixteen bands of sixteen levels: each about a sixteenth of the picture.
    for (int band = 0; band < 16; ++band) {
      int n = 0;
      for (int v = band * 16; v < band * 16 + 16; ++v) n += hist[std::size_t(v)];
      EXPECT_GT(n, 480000 / 16 / 2) << "mask " << i << " band " << band;
      EXPECT_LT(n, 480000 / 16 * 2) << "mask " << i << " band " << band;
    }
    if (i == 43) {
      for (int by = 0; by < 15; ++by)
        for (int bx = 0; bx < 20; ++bx) {
          const int v = g.Pixel(bx * 40, by * 40);
          EXPECT_GT(v, 0);
          for (int y = by * 40; y < by * 40 + 40; y += 13)
            for (int x = bx * 40; x < bx * 40 + 40; x += 13) ASSERT_EQ(g.Pixel(x, y), v);
        }
    }
  }
}

}  // namespace
}  // namespace lumetra

namespace lumetra {
namespace {

// Every class of this group runs on the engine's worker thread (they claim thread safety) and
// ends on the target; the fuse then works on its own work bitmap, not the painted source copy.
TEST(CatalogueThreads, EachClassRunsOnAWorker) {
  TGreyBitmap mask(5, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) mask.SetPixel(x, y, std::uint8_t(x * 50 + y));
  for (const char* name :
       {"TBlendTransition", "TFuseTransition", "TPushTransition", "TDripTransition", "TBmpMaskTransition"}) {
    auto t = CreateTransitionByClassName(name);
    ASSERT_NE(t, nullptr) << name;
    if (auto* b = dynamic_cast<TBmpMaskTransition*>(t.get())) {
      b->SetMask(mask);
      b->SetSmoothingLevel(2);
    }
    std::atomic<int> after{0};
    t->OnAfterTransition = [&after](TTETransitionDevice&) { ++after; };
    TQueuedEventPoster poster;
    testkit::TRecordingDevice dev;
    dev.SetEventPoster(&poster);
    const TBitmap32 src = CoordPicture(19, 11, 1), dst = CoordPicture(19, 11, 2);
    dev.Prepare(*t, src, dst);
    dev.Execute(false);
    for (int i = 0; i < 500 && after == 0; ++i) poster.ProcessEvents(20);
    EXPECT_EQ(after, 1) << name;
    EXPECT_TRUE(testkit::SameArea(dev.Canvas, dev.Margin(), dev.Margin(), dst, 19, 11)) << name;
    EXPECT_TRUE(testkit::SameArea(*dev.SourceImage, 0, 0, src, 19, 11)) << name;
  }
}

}  // namespace
}  // namespace lumetra
