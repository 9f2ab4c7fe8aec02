// Speed of the 47 entries of the programs' transition table at 1920 x 1080: each exported at 25 fps
// over 1000 ms (the converter's case), ms per exported frame in the counter ms_per_frame. Goal: every
// entry under 4 ms per frame. Blur runs with its rows split over threads as the programs play it;
// BM_BlurOneThread and BM_PageFullRedraw give the one-core blur and the page without its incremental
// drawing for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "transitions/TransitionTable.h"
#include "transitions/teBlur.h"
#include "transitions/teBmpMsk.h"
#include "transitions/tePage.h"
#include "transitions/teTrExpo.h"

namespace lumetra {
namespace {

constexpr int W = 1920, H = 1080;

// Two photo-like pictures: smooth colour fields with fine detail.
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

// An 800 x 600 grey mask with every level, like the shipped ones.
TGreyBitmap Mask() {
  TGreyBitmap m(800, 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) m.SetPixel(x, y, std::uint8_t(((x + y) * 255) / (800 + 600)));
  return m;
}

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
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
  state.counters["ms_per_frame"] = frames > 0 ? ms / double(frames) : 0.0;
}

std::string Describe(int Index) {
  const TTransitionTableEntry& e = TransitionTableEntries()[std::size_t(Index)];
  char text[160];
  std::snprintf(text, sizeof text, "%d %s %s %s", Index, e.ClassName, DirectionToText(e.Direction).c_str(),
                e.Settings);
  return text;
}

void BM_TableEntry(benchmark::State& state) {
  const int i = int(state.range(0));
  auto t = CreateTransitionTableEntry(i, TTransitionTableKind::Editor);
  if (!t) {
    state.SkipWithError("class not registered");
    return;
  }
  if (auto* m = dynamic_cast<TBmpMaskTransition*>(t.get())) m->SetMask(Mask());
  state.SetLabel(Describe(i));
  Run(state, *t);
}
BENCHMARK(BM_TableEntry)
    ->DenseRange(0, TransitionTableCount - 1)
    ->Unit(benchmark::kMillisecond)
    ;

void BM_BlurOneThread(benchmark::State& state) {
  TBlurTransition t;
  t.Milliseconds = 1000;
  t.Threads = 1;
  Run(state, t);
}
BENCHMARK(BM_BlurOneThread)->Unit(benchmark::kMillisecond);

void BM_PageFullRedraw(benchmark::State& state) {
  TPageTransition t;
  t.Milliseconds = 1000;
  t.FullRedraw = true;
  Run(state, t);
}
BENCHMARK(BM_PageFullRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
