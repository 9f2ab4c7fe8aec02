// Interlaced, diagonal, circle, radial and blocks at 1920 x 1080: time per exported frame at 25 fps
// over 1000 ms (the counter "per_frame"). Goal: every one under 4 ms per frame on one core.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "transitions/teBlock.h"
#include "transitions/teCircle.h"
#include "transitions/teDiagon.h"
#include "transitions/teIntrlc.h"
#include "transitions/teRadial.h"
#include "transitions/teTrExpo.h"
#include "transitions/testkit/ExportKit.h"

namespace lumetra {
namespace {

constexpr int kW = 1920, kH = 1080;

// Two photo-like pictures.
const TBitmap32& Picture(int Salt) {
  static const TBitmap32 a = [] {
    TBitmap32 p(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        p.SetPixel(
            x, y,
            Color32(std::uint8_t(x * 255 / kW), std::uint8_t(y * 255 / kH), std::uint8_t((x ^ y) & 255)));
    return p;
  }();
  static const TBitmap32 b = [] {
    TBitmap32 p(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        p.SetPixel(
            x, y,
            Color32(std::uint8_t((x + y) & 255), std::uint8_t(255 - y * 255 / kH), std::uint8_t(x * 7)));
    return p;
  }();
  return Salt == 0 ? a : b;
}

void RunExport(benchmark::State& state, TTransitionEffect& T) {
  TTETransitionExport ex;
  testkit::SetUpExport(ex, T, 25, true);
  std::uint32_t seed = 1;
  ex.RandomFactory = [&seed] { return std::make_unique<TRandom>(seed++); };
  std::int64_t frames = 0;
  ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32& Frame, std::int32_t, std::int32_t, bool&) {
    benchmark::DoNotOptimize(Frame.Bits());
    ++frames;
  };
  for (auto _ : state) ex.Execute(Picture(0), Picture(1));
  state.counters["per_frame"] =
      benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class T>
void Masked(benchmark::State& state, int Style, int SubStyle, int Level, std::function<void(T&)> Extra = {}) {
  T t;
  t.Milliseconds = 1000;
  t.SetStyle(std::uint16_t(Style));
  t.SetSubStyle(std::uint16_t(SubStyle));
  t.SetSmoothingLevel(std::uint16_t(Level));
  if (Extra) Extra(t);
  RunExport(state, t);
}

// The table's entries of these transitions, then a few other settings.
void BM_Blocks(benchmark::State& s) {
  Masked<TBlockTransition>(s, 1, 1, 0);
}
void BM_BlocksPuzzle(benchmark::State& s) {
  Masked<TBlockTransition>(s, 1, 1, 0, [](TBlockTransition& t) { t.Puzzle = true; });
}
void BM_BlocksDualSpiral(benchmark::State& s) {
  Masked<TBlockTransition>(s, 4, 1, 0, [](TBlockTransition& t) { t.Dual = true; });
}
void BM_Circle1(benchmark::State& s) {
  Masked<TCircleTransition>(s, 1, 1, 0);
}
void BM_Circle1Smooth(benchmark::State& s) {
  Masked<TCircleTransition>(s, 1, 1, 5);
}
void BM_Circle2Smooth(benchmark::State& s) {
  Masked<TCircleTransition>(s, 2, 1, 5);
}
void BM_Circle3Smooth(benchmark::State& s) {
  Masked<TCircleTransition>(s, 3, 1, 5);
}
void BM_Circle1ShrinkSmooth(benchmark::State& s) {
  Masked<TCircleTransition>(s, 1, 2, 5);
}
void BM_Circle1SmoothEveryDisc(benchmark::State& s) {
  Masked<TCircleTransition>(s, 1, 1, 5, [](TCircleTransition& t) { t.AnnulusPainting = false; });
}
void BM_Diagonal1Smooth(benchmark::State& s) {
  Masked<TDiagonalTransition>(s, 1, 1, 5);
}
void BM_Diagonal2(benchmark::State& s) {
  Masked<TDiagonalTransition>(s, 2, 1, 5);
}
void BM_Interlaced1(benchmark::State& s) {
  Masked<TInterlacedTransition>(s, 1, 1, 0);
}
void BM_Interlaced2Smooth(benchmark::State& s) {
  Masked<TInterlacedTransition>(s, 2, 1, 2);
}
void BM_Radial1Smooth(benchmark::State& s) {
  Masked<TRadialTransition>(s, 1, 1, 5);
}
void BM_Radial2Smooth(benchmark::State& s) {
  Masked<TRadialTransition>(s, 2, 1, 5);
}
void BM_Radial3Smooth(benchmark::State& s) {
  Masked<TRadialTransition>(s, 3, 1, 5);
}
void BM_Radial4Smooth(benchmark::State& s) {
  Masked<TRadialTransition>(s, 4, 1, 5);
}
void BM_Radial7Smooth(benchmark::State& s) {
  Masked<TRadialTransition>(s, 7, 3, 5);
}
void BM_Radial5Hard(benchmark::State& s) {
  Masked<TRadialTransition>(s, 5, 3, 0);
}

BENCHMARK(BM_Blocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlocksPuzzle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlocksDualSpiral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Circle1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Circle1Smooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Circle2Smooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Circle3Smooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Circle1ShrinkSmooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Circle1SmoothEveryDisc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Diagonal1Smooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Diagonal2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interlaced1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interlaced2Smooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Radial1Smooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Radial2Smooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Radial3Smooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Radial4Smooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Radial7Smooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Radial5Hard)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
