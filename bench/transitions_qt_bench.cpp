// Presenting a threaded cross-fade on the animated picture control (1280 x 720, offscreen Qt): the time
// per presented frame beside the engine's own time per frame for the same cross-fade, measured in the
// same iteration. Goal: presenting adds at most 1 ms per frame to the engine's time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <memory>

#include "TransitionBench.h"
#include "transitions/qt/teImage.h"
#include "transitions/teBlend.h"

namespace lumetra::bench {
namespace {

constexpr int kW = 1280, kH = 720;

const TBitmap32& Picture720(int Salt) {
  static const TBitmap32 pics[2] = {BenchPicture(0).Copy(TRect{0, 0, kW, kH}),
                                    BenchPicture(1).Copy(TRect{0, 0, kW, kH})};
  return pics[Salt & 1];
}

double MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ThreadedCrossFadeOnControl720p(benchmark::State& state) {
  TTEImage image;
  image.resize(kW, kH);
  image.SetPictureMode(fcpmTopLeft);
  image.SetPicture(&Picture720(0));
  image.show();
  QCoreApplication::processEvents();
  TBlendTransition blend;
  bool done = false;
  blend.OnAfterTransition = [&done](TTETransitionDevice&) { done = true; };
  const double frames = TBlendTransition::FramesFor(pf32bit);

  TBlendTransition engineBlend;
  TTETransitionExport ex;
  testkit::SetUpExport(ex, engineBlend, 0, false);
  std::int64_t engineFrames = 0;
  ex.OnFrame = [&engineFrames](TTETransitionDevice&, const TBitmap32&, std::int32_t, std::int32_t, bool&) {
    ++engineFrames;
  };

  double presentedMs = 0, engineMs = 0;
  int salt = 0;
  for (auto _ : state) {
    // The engine alone: the same cross-fade into a bitmap, nothing presented.
    engineFrames = 0;
    auto t0 = std::chrono::steady_clock::now();
    ex.Execute(Picture720(salt), Picture720(salt + 1));
    engineMs += MsSince(t0) / double(engineFrames);

    // On the control, on the worker, with the event loop painting meanwhile.
    done = false;
    image.Prepare(&blend, true, false);
    image.SetPicture(&Picture720(salt + 1));
    t0 = std::chrono::steady_clock::now();
    image.Execute(false);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    presentedMs += MsSince(t0) / frames;
    ++salt;
  }
  const double n = double(state.iterations());
  state.counters["presented_ms_per_frame"] = presentedMs / n;
  state.counters["engine_ms_per_frame"] = engineMs / n;
  state.counters["present_overhead_ms"] = (presentedMs - engineMs) / n;
}
BENCHMARK(BM_ThreadedCrossFadeOnControl720p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lumetra::bench

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qargc = 1;
  char name[] = "bench_transitions_qt";
  char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
