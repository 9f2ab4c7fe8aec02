// The editor's preview of a show of 12-megapixel photos at the preview's size (640 x 480),
// played by the preview player's state machine with the real slidomat child process drawing
// ahead. Measured: from the moment a slide is due (the clock tick that moves to it) to its
// frame being put on the picture. Goal: under 20 ms at the 95th percentile, no frame late.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchPhoto.h"
#include "core/model/vx_SlideShow.h"
#include "editor/preview/PreviewControl.h"
#include "editor/preview/PreviewPlayer.h"
#include "platform/audio/UiEventQueue.h"
#include "platform/testkit/ScratchDir.h"
#include "slideserver/client/vx_StorageSlides.h"

namespace lumetra {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPhotos = 4;
constexpr int kSlides = 8;
constexpr int kPreviewWidth = 640;  // 4:3: 640 x 480
constexpr double kGoalMs = 20;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The window around the player: the picture copies each frame as the picture control does, and
// the time from a slide being due to its frame is recorded.
struct TBenchWindow : IPreviewHost, IPreviewScreen, IPreviewMusic {
  bool timer = false;
  TBitmap32 picture, captured;
  Clock::time_point due{};
  std::vector<double> latencies;

  int SelectedIndex() const override { return 0; }
  void SelectFrame(int) override {}
  void ShowSlide(int) override {}
  void SetPositionText(std::int64_t) override {}
  void PlayingChanged(bool) override {}
  void SetTimer(bool on) override { timer = on; }
  void Message(const std::string&, int) override {}

  int FrameWidth() const override { return kPreviewWidth; }
  void SetActive(bool active) override {
    // The picture control lives as long as the window, its buffers at the preview's size.
    if (!active) return;
    for (TBitmap32* b : {&picture, &captured}) {
      b->SetFrameBuffer(true);
      b->SetSize(kPreviewWidth, 480);
    }
  }
  void ShowFrame(const TBitmap32& frame) override {
    picture = frame;
    if (due != Clock::time_point{}) latencies.push_back(Ms(Clock::now() - due));
    due = {};
  }
  void Clear() override { picture = TBitmap32(); }
  bool PrepareTransition(const TPreviewSlidePlan&) override {
    // The slide is due now; the transition captures the picture as its start.
    due = Clock::now();
    captured = picture;
    return true;
  }
  void ExecuteTransition() override { ended = true; }
  void AbortTransition() override {}
  bool TransitionActive() const override { return false; }
  bool ended = false;

  bool Open(const std::string&, std::string& error) override {
    error = "no music";
    return false;
  }
  void SetPosition(std::int64_t) override {}
  void Play() override {}
  void Pause() override {}
  void Stop() override {}
  bool Playing() const override { return false; }
  bool Paused() const override { return false; }
  void SetVolume(int) override {}
};

TSlideShow& Show() {
  static TSlideShow show;
  if (show.GetSlideCount() == 0) {
    const std::string dir = test::KeptScratchFolder("lumetra-bench-preview");  // photos kept for the next run
    show.ScreenProportion = 0;
    for (int i = 0; i < kSlides; ++i) {
      const int p = i % kPhotos;
      const std::string photo = MakeBenchPhoto(dir + "/photo12mp-" + std::to_string(p) + ".jpg", 4000, 3000,
                                               777u + std::uint32_t(p), 0.9 * p);
      auto slide = std::make_unique<TSlide>();
      slide->TimeInterval = 500;
      slide->EffectInterval = 250;
      slide->Effect = 0;
      auto picture = std::make_unique<TImageObject>();
      picture->FileName = photo;
      slide->AddObject(std::move(picture));
      show.AddSlide(std::move(slide));
    }
  }
  return show;
}

// One whole preview per iteration: the main window's loop of 50 ms clock ticks and queued frame
// news, until the show has ended.
void BM_PreviewSlideToFrame(benchmark::State& state) {
  TSlideShow& show = Show();
  std::vector<double> all;
  for (auto _ : state) {
    TUiEventQueue queue;
    TBenchWindow window;
    TRandom random(5);
    std::unique_ptr<TPreviewPlayer> player;
    player = std::make_unique<TPreviewPlayer>(
        show, window, window, window,
        [&]() -> std::unique_ptr<IPreviewFrames> {
          // The slide server program, its news queued for the loop below as the main window's
          // event loop would get them.
          return MakeServerFrames(
              show, nullptr, [&queue](std::function<void()> task) { queue.Post(std::move(task)); },
              [&] { player->FrameEvent(); });
        },
        SystemClock(), random);
    player->UseMusicClock = false;
    player->Start();
    auto nextTick = Clock::now() + std::chrono::milliseconds(50);
    const auto limit = Clock::now() + std::chrono::seconds(120);
    while (player->Playing() && Clock::now() < limit) {
      queue.WaitForTask(std::chrono::duration_cast<std::chrono::milliseconds>(
          std::max(Clock::duration::zero(), nextTick - Clock::now())));
      queue.RunPending();
      if (Clock::now() >= nextTick) {
        nextTick += std::chrono::milliseconds(50);
        if (window.timer) player->Tick();
      }
      if (window.ended) {
        window.ended = false;
        player->TransitionEnded();
      }
    }
    if (player->Playing()) {
      state.SkipWithError("the preview did not end");
      return;
    }
    all.insert(all.end(), window.latencies.begin(), window.latencies.end());
  }
  if (all.empty()) {
    state.SkipWithError("no frames");
    return;
  }
  std::sort(all.begin(), all.end());
  auto at = [&](double q) {
    return all[std::min(all.size() - 1, std::size_t(q * double(all.size() - 1) + 0.5))];
  };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p95_ms"] = at(0.95);
  state.counters["max_ms"] = all.back();
  state.counters["late"] =
      double(std::count_if(all.begin(), all.end(), [](double v) { return v > kGoalMs; }));
  state.counters["frames"] = double(all.size());
  state.SetLabel("12 MP photos at " + std::to_string(kPreviewWidth) + "x480");
}
BENCHMARK(BM_PreviewSlideToFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
