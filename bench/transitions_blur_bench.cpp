// Blur and pixelate at 1920 x 1080 on one core: the blur kernel alone per radius, and both
// transitions exported at 25 fps over 1000 ms (ms per exported frame in ms_per_frame) next to the
// table's cut, whose figure is the engine's own share of every frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "transitions/TransitionTable.h"
#include "transitions/teBlur.h"
#include "transitions/tePixelt.h"
#include "transitions/teTrExpo.h"

namespace lumetra {
namespace {

constexpr int W = 1920, H = 1080;

const TBitmap32& Picture(int Salt) {
  static const TBitmap32 pics[2] = {
      [] {
        TBitmap32 b(W, H);
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            b.SetPixel(x, y, Color32(std::uint8_t(x / 8), std::uint8_t(y / 5), std::uint8_t((x ^ y) & 255)));
        return b;
      }(),
      [] {
        TBitmap32 b(W, H);
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            b.SetPixel(x, y, Color32(std::uint8_t(y * 3), std::uint8_t(x * 5), std::uint8_t(x + y)));
        return b;
      }()};
  return pics[Salt & 1];
}

void BM_BlurKernel(benchmark::State& state) {
  const int r = int(state.range(0));
  TBitmap32 out(W, H);
  for (auto _ : state) {
    BlurPicture(Picture(0), out, W, H, r, 1);
    benchmark::DoNotOptimize(out.ScanLine(0));
  }
}
BENCHMARK(BM_BlurKernel)->Arg(1)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);

void Run(benchmark::State& state, TTransitionEffect& T) {
  TTETransitionExport ex;
  ex.Transition = &T;
  ex.Fps = 25;
  ex.ExportSourceFrame = false;
  ex.ExportTargetFrame = false;
  ex.SetPixelFormat(pf32bit);
  ex.RandomFactory = [] { return std::make_unique<TRandom>(7); };
  std::int64_t frames = 0;
  ex.OnFrame = [&frames](TTETransitionDevice&, const TBitmap32&, std::int32_t, std::int32_t, bool&) {
    ++frames;
  };
  double ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    ex.Execute(Picture(0), Picture(1));
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["ms_per_frame"] = frames > 0 ? ms / double(frames) : 0.0;
}

void BM_BlurExport(benchmark::State& state) {
  TBlurTransition t;
  t.Milliseconds = 1000;
  t.Threads = 1;
  Run(state, t);
}
BENCHMARK(BM_BlurExport)->Unit(benchmark::kMillisecond);

void BM_PixelateExport(benchmark::State& state) {
  TPixelateTransition t;
  t.Milliseconds = 1000;
  Run(state, t);
}
BENCHMARK(BM_PixelateExport)->Unit(benchmark::kMillisecond);

void BM_CutExport(benchmark::State& state) {
  auto t = CreateTransitionTableEntry(TableCutEffectIndex, TTransitionTableKind::Editor);
  t->Milliseconds = 1000;
  Run(state, *t);
}
BENCHMARK(BM_CutExport)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
