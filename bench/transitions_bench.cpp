// Transition engine speed: the blend kernels on full-HD frames and a masked transition exported at 25 fps.
// Goal: each blend kernel under 3 ms per 1920x1080 frame on one core.
#include <benchmark/benchmark.h>

#include <random>

#include "transitions/teBlndWk.h"
#include "transitions/teMasked.h"
#include "transitions/teMskWk.h"
#include "transitions/teTrExpo.h"

namespace lumetra {
namespace {

TBitmap32 Noise(int w, int h, std::uint32_t seed) {
  TBitmap32 b(w, h);
  std::mt19937 g(seed);
  for (std::size_t i = 0; i < b.PixelCount(); ++i) b.Bits()[i] = g() | 0xFF000000u;
  return b;
}

void BM_CrossFade1080p(benchmark::State& state) {
  const TBitmap32 s = Noise(1920, 1080, 1), t = Noise(1920, 1080, 2);
  TBitmap32 d(1920, 1080);
  int level = 1;
  for (auto _ : state) {
    BlendBitmaps(d, t, s, 0, level);
    level = level % 254 + 1;
    benchmark::DoNotOptimize(d.Bits());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(d.PixelCount()) * 4);
}
BENCHMARK(BM_CrossFade1080p)->Unit(benchmark::kMillisecond);

void BM_CrossFadeReference1080p(benchmark::State& state) {
  const TBitmap32 s = Noise(1920, 1080, 1), t = Noise(1920, 1080, 2);
  TBitmap32 d(1920, 1080);
  for (auto _ : state) {
    BlendRowReference(d.Bits(), t.Bits(), s.Bits(), d.PixelCount(), 100);
    benchmark::DoNotOptimize(d.Bits());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(d.PixelCount()) * 4);
}
BENCHMARK(BM_CrossFadeReference1080p)->Unit(benchmark::kMillisecond);

// Smooth blend over a whole frame whose mask is mostly grey (the slow case: no run is skipped).
void BM_SmoothBlend1080p(benchmark::State& state) {
  const TBitmap32 s = Noise(1920, 1080, 1), t = Noise(1920, 1080, 2);
  TBitmap32 d(1920, 1080);
  TGreyBitmap m(1920, 1080);
  std::mt19937 g(3);
  for (int y = 0; y < m.Height(); ++y)
    for (int x = 0; x < m.Width(); ++x) m.SetPixel(x, y, std::uint8_t(1 + g() % 254));
  const TTESmoothBlend routine = BuildSmoothBlend();
  for (auto _ : state) {
    SmoothBlendRegion(routine, d, t, s, m, {}, d.BoundsRect());
    benchmark::DoNotOptimize(d.Bits());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(d.PixelCount()) * 4);
}
BENCHMARK(BM_SmoothBlend1080p)->Unit(benchmark::kMillisecond);

// A masked transition that uncovers one column per mask step.
class TBenchColumns : public TMaskedTransition {
  TE_TRANSITION_CLASS(TBenchColumns)
  int CountFrames(TTETransitionData& Data) override { return Data.Width; }
  void PaintMask(TTEMask& M, int CurrentFrame, int, int PrevFrame, TTETransitionData& Data, bool Draw,
                 bool) override {
    const int x0 = std::max(PrevFrame, 0), x1 = std::min(CurrentFrame, M.Bitmap.Width());
    if (Draw)
      for (int y = 0; y < Data.Height; ++y)
        for (int x = x0; x < x1; ++x) M.Bitmap.SetPixel(x, y, M.Pen);
    Data.UpdateRect = {x0, 0, x1, Data.Height};
  }
};

// Exported at 25 fps over 1000 ms: 25 frames; the time per frame is reported as ms_per_frame.
void BM_MaskedExport1080p(benchmark::State& state) {
  const TBitmap32 s = Noise(1920, 1080, 1), t = Noise(1920, 1080, 2);
  TBenchColumns tr;
  tr.Milliseconds = 1000;
  tr.SetSmoothingLevel(std::uint16_t(state.range(0)));
  TTETransitionExport ex;
  ex.Transition = &tr;
  ex.Fps = 25;
  ex.ExportSourceFrame = false;
  std::int64_t frames = 0;
  ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32& f, std::int32_t, std::int32_t, bool&) {
    benchmark::DoNotOptimize(f.Bits());
    ++frames;
  };
  for (auto _ : state) ex.Execute(s, t);
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
  state.counters["ms_per_frame"] =
      benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MaskedExport1080p)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
