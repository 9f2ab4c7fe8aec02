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
#include "TransitionBench.h"

namespace lumetra {
namespace {

using namespace bench;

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
  if (auto* m = dynamic_cast<TBmpMaskTransition*>(t.get())) m->SetMask(BenchMask());
  state.SetLabel(Describe(i));
  ExportPerFrame(state, *t, 25);
}
BENCHMARK(BM_TableEntry)
    ->DenseRange(0, TransitionTableCount - 1)
    ->Unit(benchmark::kMillisecond)
    ;

void BM_BlurOneThread(benchmark::State& state) {
  TBlurTransition t;
  t.Milliseconds = 1000;
  t.Threads = 1;
  ExportPerFrame(state, t, 25);
}
BENCHMARK(BM_BlurOneThread)->Unit(benchmark::kMillisecond);

void BM_PageFullRedraw(benchmark::State& state) {
  TPageTransition t;
  t.Milliseconds = 1000;
  t.FullRedraw = true;
  ExportPerFrame(state, t, 25);
}
BENCHMARK(BM_PageFullRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
