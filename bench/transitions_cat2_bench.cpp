// Speed of the slide, roll, wipe and waterfall transitions at 1920 x 1080. Goal: under 4 ms per
// frame on one core, both exported at 25 fps over 1000 ms and frame by frame (step 1). The counter
// ms_per_frame is wall time per frame handed out, set-up of the run included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/pixels/Bitmap32.h"
#include "transitions/teRoll.h"
#include "transitions/teSlide.h"
#include "transitions/teTrExpo.h"
#include "transitions/teWFall.h"
#include "transitions/teWipe.h"
#include "transitions/testkit/ExportKit.h"

namespace lumetra {
namespace {

TBitmap32 Picture(int Salt) {
  TBitmap32 b(1920, 1080);
  for (int y = 0; y < b.Height(); ++y) {
    TColor32* row = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x)
      row[x] = Color32(std::uint8_t(x * 255 / 1920 + Salt * 40), std::uint8_t(y * 255 / 1080),
                       std::uint8_t((x ^ y) + Salt * 90));
  }
  return b;
}

const TBitmap32& Source() {
  static const TBitmap32 b = Picture(0);
  return b;
}
const TBitmap32& Target() {
  static const TBitmap32 b = Picture(1);
  return b;
}

// Exports T (Fps 25 over 1000 ms, or every frame with Fps 0) once per iteration.
void RunExport(benchmark::State& state, TTransitionEffect& T, std::uint16_t Fps) {
  T.Milliseconds = 1000;
  std::int64_t frames = 0;
  TTETransitionExport ex;
  testkit::SetUpExport(ex, T, Fps, true);
  std::uint32_t seed = 1;
  ex.RandomFactory = [&seed] { return std::make_unique<TRandom>(seed++); };
  ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32& Frame, std::int32_t, std::int32_t, bool&) {
    benchmark::DoNotOptimize(Frame.Bits()[0]);
    ++frames;
  };
  double ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    ex.Execute(Source(), Target());
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["frames_per_run"] = double(frames) / double(state.iterations());
  state.counters["ms_per_frame"] = frames > 0 ? ms / double(frames) : 0.0;
}

using TMaker = std::function<std::unique_ptr<TTransitionEffect>()>;

void Register(const std::string& Name, TMaker Make) {
  for (int fps : {25, 0}) {
    const std::string n = "BM_" + Name + (fps ? "/25fps" : "/step1");
    benchmark::RegisterBenchmark(n.c_str(),
                                 [Make, fps](benchmark::State& state) {
                                   auto t = Make();
                                   RunExport(state, *t, std::uint16_t(fps));
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

template <class T>
TMaker Make(std::function<void(T&)> Setup) {
  return [Setup] {
    auto t = std::make_unique<T>();
    Setup(*t);
    return std::unique_ptr<TTransitionEffect>(std::move(t));
  };
}

const bool registered = [] {
  // The pictures are made before any timing starts.
  Source();
  Target();
  // The table's four slides (ElasticSrc), and the stretch and slide-out variants.
  for (TTEEffectDirection d : {tedDown, tedUp, tedLeft, tedRight})
    Register("Slide_" + DirectionToText(d) + "_ElasticSrc", Make<TSlideTransition>([d](TSlideTransition& t) {
               t.SetDirection(d);
               t.ElasticSrc = true;
             }));
  Register("Slide_Right_ElasticBoth", Make<TSlideTransition>([](TSlideTransition& t) {
             t.SetDirection(tedRight);
             t.ElasticSrc = t.ElasticDst = true;
           }));
  Register("Slide_DownRight_SlideOut", Make<TSlideTransition>([](TSlideTransition& t) {
             t.SetDirection(tedDownRight);
             t.SlideOut = true;
           }));
  Register("Slide_In", Make<TSlideTransition>([](TSlideTransition& t) { t.SetDirection(tedIn); }));
  // The table's four rolls, and rolling up.
  for (TTEEffectDirection d : {tedDown, tedLeft, tedUp, tedRight})
    Register("Roll_" + DirectionToText(d),
             Make<TRollTransition>([d](TRollTransition& t) { t.SetDirection(d); }));
  Register("Roll_Right_RollUp", Make<TRollTransition>([](TRollTransition& t) {
             t.SetDirection(tedRight);
             t.Unroll = false;
           }));
  // The table's four wipes (dithered band 50), the smooth band, a corner and the centre.
  for (TTEEffectDirection d : {tedDown, tedUp, tedLeft, tedRight})
    Register("Wipe_" + DirectionToText(d),
             Make<TWipeTransition>([d](TWipeTransition& t) { t.SetDirection(d); }));
  Register("Wipe_Right_Smooth", Make<TWipeTransition>([](TWipeTransition& t) { t.SmoothBand = true; }));
  Register("Wipe_DownRight", Make<TWipeTransition>([](TWipeTransition& t) { t.SetDirection(tedDownRight); }));
  Register("Wipe_Out", Make<TWipeTransition>([](TWipeTransition& t) { t.SetDirection(tedOut); }));
  // The table's four waterfalls.
  for (TTEEffectDirection d : {tedDown, tedLeft, tedRight, tedUp})
    Register("Waterfall_" + DirectionToText(d),
             Make<TWaterfallTransition>([d](TWaterfallTransition& t) { t.SetDirection(d); }));
  return true;
}();

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
