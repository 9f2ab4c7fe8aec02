#include <benchmark/benchmark.h>

#include "platform/pixels/Bitmap32.h"

namespace lumetra {
namespace {

// Straight-alpha blend of one 1920x1080 bitmap over another; bytes are output bytes.
void BM_BlendOver1080p(benchmark::State& state) {
  TBitmap32 src(1920, 1080), dst(1920, 1080);
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x) src.SetPixel(x, y, Color32(x & 255, y & 255, (x + y) & 255, (x * 7) & 255));
  dst.Clear(0xFF204060u);
  for (auto _ : state) {
    for (int y = 0; y < src.Height(); ++y) BlendRowOver(src.ScanLine(y), dst.ScanLine(y), src.Width());
    benchmark::DoNotOptimize(dst.Bits());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(dst.PixelCount()) * 4);
}
BENCHMARK(BM_BlendOver1080p)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
