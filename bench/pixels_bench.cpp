#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <random>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Layers.h"
#include "platform/pixels/MaskRaster.h"
#include "platform/pixels/Resample.h"

namespace lumetra {
namespace {

// A 4000 x 3000 photo-like frame: smooth gradients with some detail, opaque.
const TBitmap32& BigFrame() {
  static const TBitmap32 frame = [] {
    TBitmap32 b(4000, 3000);
    for (int y = 0; y < b.Height(); ++y) {
      TColor32* row = b.ScanLine(y);
      for (int x = 0; x < b.Width(); ++x)
        row[x] =
            Color32(std::uint8_t(x * 255 / 4000), std::uint8_t(y * 255 / 3000), std::uint8_t((x ^ y) & 255));
    }
    return b;
  }();
  return frame;
}

// Goal: draft and linear resampling at least as fast as libswscale's SWS_BILINEAR on the same
// frame (BM_SwsBilinear_4000x3000_to_1080p below). Bytes are output bytes.
void BM_Resample_4000x3000_to_1080p(benchmark::State& state) {
  const TBitmap32& src = BigFrame();
  const auto kind = state.range(0) == 0 ? TResamplerKind::Draft : TResamplerKind::Linear;
  state.SetLabel(state.range(0) == 0 ? "draft" : "linear");
  TBitmap32 dst(1920, 1080);
  for (auto _ : state) {
    StretchDraw(dst, TFloatRect{0, 0, 1920, 1080}, src, kind, TDrawMode::Opaque);
    benchmark::DoNotOptimize(dst.Bits());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(dst.PixelCount()) * 4);
}
BENCHMARK(BM_Resample_4000x3000_to_1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SwsBilinear_4000x3000_to_1080p(benchmark::State& state) {
  const TBitmap32& src = BigFrame();
  TBitmap32 dst(1920, 1080);
  SwsContext* ctx = sws_getContext(src.Width(), src.Height(), AV_PIX_FMT_BGRA, dst.Width(), dst.Height(),
                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!ctx) {
    state.SkipWithError("sws_getContext failed");
    return;
  }
  const std::uint8_t* srcPlanes[1] = {reinterpret_cast<const std::uint8_t*>(src.Bits())};
  const int srcStride[1] = {src.Width() * 4};
  std::uint8_t* dstPlanes[1] = {reinterpret_cast<std::uint8_t*>(dst.Bits())};
  const int dstStride[1] = {dst.Width() * 4};
  for (auto _ : state) {
    sws_scale(ctx, srcPlanes, srcStride, 0, src.Height(), dstPlanes, dstStride);
    benchmark::DoNotOptimize(dst.Bits());
  }
  sws_freeContext(ctx);
  state.SetBytesProcessed(state.iterations() * std::int64_t(dst.PixelCount()) * 4);
}
BENCHMARK(BM_SwsBilinear_4000x3000_to_1080p)->Unit(benchmark::kMillisecond);

// Upscale of a small picture (captions and thumbnails enlarged to a 1080p slide).
void BM_Resample_640x480_to_1080p(benchmark::State& state) {
  const TBitmap32 src = Resize(BigFrame(), 640, 480);
  const auto kind = state.range(0) == 0 ? TResamplerKind::Draft : TResamplerKind::Linear;
  state.SetLabel(state.range(0) == 0 ? "draft" : "linear");
  TBitmap32 dst(1920, 1080);
  for (auto _ : state) {
    StretchDraw(dst, TFloatRect{0, 0, 1920, 1080}, src, kind, TDrawMode::Opaque);
    benchmark::DoNotOptimize(dst.Bits());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(dst.PixelCount()) * 4);
}
BENCHMARK(BM_Resample_640x480_to_1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A slide as the slide drawing paints it: a small background pattern stretched over the
// 1600 x 1200 canvas, a 4000 x 3000 photo fitted into it, a blended caption; out at 1080p.
void BM_PaintSlide1080p(benchmark::State& state) {
  TLayerCollection layers(1600, 1200);
  TBitmapLayer& bg = layers.Add();
  bg.Tag = -1;
  bg.Bitmap = Resize(BigFrame(), 362, 362);
  bg.Location = layers.CanvasRect();
  TBitmapLayer& photo = layers.Add();
  photo.Tag = 1;
  photo.Bitmap = BigFrame();
  photo.Location = {0, 0, 1600, 1200};
  TBitmapLayer& caption = layers.Add();
  caption.Tag = 2;
  caption.Bitmap.SetSize(800, 150);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 800; ++x)
      caption.Bitmap.SetPixel(x, y, Color32(255, 255, 255, std::uint8_t((x * y) & 255)));
  caption.Location = {400, 1000, 1200, 1150};
  caption.Resampler = TResamplerKind::Linear;
  caption.DrawMode = TDrawMode::Blend;
  TBitmap32 out(1920, 1080);
  for (auto _ : state) {
    layers.Paint(out);
    benchmark::DoNotOptimize(out.Bits());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(out.PixelCount()) * 4);
}
BENCHMARK(BM_PaintSlide1080p)->Unit(benchmark::kMillisecond);

// A circle transition's mask step at 1080p (one disc, filled exactly).
void BM_MaskDisc1080p(benchmark::State& state) {
  TGreyBitmap mask(1920, 1080);
  TMaskCanvas canvas(mask);
  int r = 1;
  for (auto _ : state) {
    canvas.Value = std::uint8_t(r);
    canvas.FillDisc(960, 540, r);
    r = r % 1100 + 1;
    benchmark::DoNotOptimize(mask.Bits());
  }
}
BENCHMARK(BM_MaskDisc1080p)->Unit(benchmark::kMicrosecond);

// A bitmap mask transition's mask drawn at 1080p: an 800 x 600 mask stretched over the frame
// (Arg 0) and a 4000 x 3000 one shrunk onto it (Arg 1). This runs before a mask transition's first
// frame, so it counts in the time to that frame.
void BM_StretchGreyMask1080p(benchmark::State& state) {
  const int mw = state.range(0) ? 4000 : 800, mh = state.range(0) ? 3000 : 600;
  TGreyBitmap mask(mw, mh);
  for (int y = 0; y < mh; ++y)
    for (int x = 0; x < mw; ++x) mask.SetPixel(x, y, std::uint8_t(((x + y) * 255) / (mw + mh) ^ (x & 7)));
  TGreyBitmap out(1920, 1080);
  for (auto _ : state) {
    StretchGrey(out, 1920, 1080, mask, TFloatRect{0, 0, 1920, 1080});
    benchmark::DoNotOptimize(out.Bits());
  }
  state.SetBytesProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_StretchGreyMask1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Straight-alpha blend of one 1920x1080 bitmap over another; bytes are output bytes.
// Goal: at least 1 GB/s on one core.
void BM_BlendOver1080p(benchmark::State& state) {
  TBitmap32 src(1920, 1080), dst(1920, 1080);
  std::mt19937 rng(7);
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x) {
      src.SetPixel(x, y, rng());
      dst.SetPixel(x, y, rng());
    }
  for (auto _ : state) {
    for (int y = 0; y < src.Height(); ++y) BlendRowOver(src.ScanLine(y), dst.ScanLine(y), src.Width());
    benchmark::DoNotOptimize(dst.Bits());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(dst.PixelCount()) * 4);
}
BENCHMARK(BM_BlendOver1080p)->Unit(benchmark::kMillisecond);

// The scalar reference on the same data, to show what the row kernel gains.
void BM_BlendOverScalar1080p(benchmark::State& state) {
  TBitmap32 src(1920, 1080), dst(1920, 1080);
  std::mt19937 rng(7);
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x) {
      src.SetPixel(x, y, rng());
      dst.SetPixel(x, y, rng());
    }
  for (auto _ : state) {
    TColor32* d = dst.Bits();
    const TColor32* s = src.Bits();
    for (std::size_t i = 0; i < dst.PixelCount(); ++i) d[i] = BlendOver(s[i], d[i]);
    benchmark::DoNotOptimize(dst.Bits());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(dst.PixelCount()) * 4);
}
BENCHMARK(BM_BlendOverScalar1080p)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
