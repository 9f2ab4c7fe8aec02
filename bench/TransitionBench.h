// Shared pieces of the transition benchmarks: two 1080p demonstration pictures, a grey mask, and an
// export run that reports the wall time per handed-out frame and to the first frame (counters
// frames, ms_per_frame, cpu_ms_per_frame, first_frame_ms and first_frame_cpu_ms).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Clock.h"
#include "platform/pixels/GreyBitmap.h"
#include "transitions/teTrExpo.h"
#include "transitions/testkit/ExportKit.h"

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

// One export run's measures.
struct TExportTimes {
  double Ms = 0;               // wall time of the whole run, set-up included
  double CpuMs = 0;            // processor time of the calling thread over the run
  double FirstFrameMs = 0;     // wall time from the start of the run to the first frame handed out
  double FirstFrameCpuMs = 0;  // processor time of the calling thread up to the first frame
  std::int64_t Frames = 0;

  void Add(const TExportTimes& R) {
    Ms += R.Ms;
    CpuMs += R.CpuMs;
    FirstFrameMs += R.FirstFrameMs;
    FirstFrameCpuMs += R.FirstFrameCpuMs;
    Frames += R.Frames;
  }
};

// The counters of Sum, the measures of all the benchmark's runs.
inline void ReportExportTimes(benchmark::State& state, const TExportTimes& Sum) {
  const double runs = double(state.iterations());
  state.counters["frames"] = benchmark::Counter(double(Sum.Frames), benchmark::Counter::kAvgIterations);
  state.counters["ms_per_frame"] = Sum.Frames > 0 ? Sum.Ms / double(Sum.Frames) : 0.0;
  state.counters["cpu_ms_per_frame"] = Sum.Frames > 0 ? Sum.CpuMs / double(Sum.Frames) : 0.0;
  state.counters["first_frame_ms"] = runs > 0 ? Sum.FirstFrameMs / runs : 0.0;
  state.counters["first_frame_cpu_ms"] = runs > 0 ? Sum.FirstFrameCpuMs / runs : 0.0;
}

inline double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// An export component set up like the converter's (no extra source or target frame, 32-bit).
inline void SetUpExport(TTETransitionExport& Ex, TTransitionEffect& T, std::uint16_t Fps) {
  testkit::SetUpExport(Ex, T, Fps, false);
  Ex.RandomFactory = [] { return std::make_unique<TRandom>(7); };
}

// Exports picture 0 to picture 1 once on Ex.
inline TExportTimes TimeExport(TTETransitionExport& Ex) {
  using TClock = std::chrono::steady_clock;
  TExportTimes r;
  TClock::time_point t0, first;
  double c0 = 0;
  Ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32&, std::int32_t, std::int32_t, bool&) {
    if (r.Frames++ != 0) return;
    first = TClock::now();
    r.FirstFrameCpuMs = ThreadCpuMs() - c0;
  };
  c0 = ThreadCpuMs();
  t0 = TClock::now();
  Ex.Execute(BenchPicture(0), BenchPicture(1));
  const auto t1 = TClock::now();
  r.CpuMs = ThreadCpuMs() - c0;
  r.Ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  r.FirstFrameMs = r.Frames > 0 ? std::chrono::duration<double, std::milli>(first - t0).count() : 0.0;
  Ex.OnFrame = nullptr;
  return r;
}

// Exports T from picture 0 to picture 1 at Fps (0: every step-1 frame) on the calling thread,
// once per benchmark iteration; the run's set-up is part of the time. The component is warmed by
// one run first, as in a program that has played a transition before.
inline void ExportPerFrame(benchmark::State& state, TTransitionEffect& T, std::uint16_t Fps) {
  TTETransitionExport ex;
  SetUpExport(ex, T, Fps);
  TimeExport(ex);
  TExportTimes sum;
  for (auto _ : state) sum.Add(TimeExport(ex));
  ReportExportTimes(state, sum);
}

}  // namespace lumetra::bench
