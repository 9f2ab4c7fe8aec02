// Shared pieces of the transition benchmarks: two 1080p demonstration pictures, a grey mask, and an
// export run that reports the wall time per handed-out frame (counters frames and ms_per_frame).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Clock.h"
#include "platform/pixels/GreyBitmap.h"
#include "transitions/teTrExpo.h"

namespace lumetra::bench {

constexpr int kBenchW = 1920, kBenchH = 1080;

// Two photo-like pictures: smooth colour fields with fine detail.
inline const TBitmap32& BenchPicture(int Salt) {
  static const TBitmap32 pics[2] = {
      [] {
        TBitmap32 b(kBenchW, kBenchH);
        for (int y = 0; y < kBenchH; ++y)
          for (int x = 0; x < kBenchW; ++x)
            b.SetPixel(x, y, Color32(std::uint8_t(x / 8), std::uint8_t(y / 5), std::uint8_t((x ^ y) & 255)));
        return b;
      }(),
      [] {
        TBitmap32 b(kBenchW, kBenchH);
        for (int y = 0; y < kBenchH; ++y)
          for (int x = 0; x < kBenchW; ++x)
            b.SetPixel(x, y, Color32(std::uint8_t(y * 3), std::uint8_t(x * 5), std::uint8_t(x + y)));
        return b;
      }()};
  return pics[Salt & 1];
}

// An 800 x 600 grey mask with every level, like the shipped ones.
inline TGreyBitmap BenchMask() {
  TGreyBitmap m(800, 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) m.SetPixel(x, y, std::uint8_t(((x + y) * 255) / (800 + 600)));
  return m;
}

// Exports T from picture 0 to picture 1 at Fps (0: every step-1 frame) on the calling thread,
// once per benchmark iteration; the run's set-up is part of the time.
inline void ExportPerFrame(benchmark::State& state, TTransitionEffect& T, std::uint16_t Fps) {
  TTETransitionExport ex;
  ex.Transition = &T;
  ex.Fps = Fps;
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
    ex.Execute(BenchPicture(0), BenchPicture(1));
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
  state.counters["ms_per_frame"] = frames > 0 ? ms / double(frames) : 0.0;
}

}  // namespace lumetra::bench
