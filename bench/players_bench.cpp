// The show player: how soon the first slide of a 500-slide show of 12-megapixel photos is on
// screen (goal: under 0.5 s), how its memory grows with the show's length (peak RSS of a whole
// show of 50 and of 500 slides: should be flat), and the time of one transition frame at
// 1920 x 1080 in the SDL screen device beside the engine's own per-frame time.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/jpeg/JpegCodec.h"
#include "platform/pixels/Resample.h"
#include "platform/testkit/ScratchDir.h"
#include "players/PlayvaneMain.h"
#include "players/teSdlScr.h"
#include "transitions/TransitionTable.h"
#include "transitions/teTrExpo.h"

namespace lumetra {
namespace {

// A private folder for the show files, removed when the program ends.
const test::TScratchDir benchFolder("lumetra-playerbench");

// A slide picture as the writer makes it from a 12-megapixel photo: the 4000 x 3000 photo drawn
// onto the 1600 x 1200 canvas and stored as JPEG quality 100. Four photos, used in turn.
const std::vector<std::vector<std::uint8_t>>& SlideJpegs() {
  static const std::vector<std::vector<std::uint8_t>> jpegs = [] {
    std::vector<std::vector<std::uint8_t>> out;
    for (int v = 0; v < 4; ++v) {
      const int w = 4000, h = 3000;
      TBitmap32 b(w, h);
      std::uint32_t seed = 7 + std::uint32_t(v);
      for (int y = 0; y < h; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x) {
          seed = seed * 1664525u + 1013904223u;
          const int noise = int(seed >> 28) - 8;
          const double t = std::sin(x * 0.03 * (v + 1) + std::sin(y * 0.015) * 3.0);
          const int r = std::clamp(int(80 + 60.0 * y / h + 40 * t) + noise, 0, 255);
          const int g = std::clamp(int(120 + 50.0 * x / w + 20 * t) + noise, 0, 255);
          const int bl = std::clamp(int(200 - 80.0 * y / h) + noise, 0, 255);
          row[x] = Color32(std::uint8_t(r), std::uint8_t(g), std::uint8_t(bl));
        }
      }
      out.push_back(EncodeJpeg(Resize(b, 1600, 1200), 100));
    }
    return out;
  }();
  return jpegs;
}

// A show file of n slides (cuts of 100 ms each) behind a copy of /bin/true.
std::string ShowFile(int n) {
  const std::string path = benchFolder / ("show" + std::to_string(n));
  if (std::filesystem::exists(path)) return path;
  std::string file = test::ReadFileBytes("/bin/true");
  std::string slides;
  for (int i = 0; i < n; ++i) {
    const auto& j = SlideJpegs()[std::size_t(i % 4)];
    const std::size_t start = file.size();
    file.append(reinterpret_cast<const char*>(j.data()), j.size());
    slides +=
        "<Slide><TimeInterval>100</TimeInterval><EffectInterval>0</EffectInterval><Effect>45</Effect>"
        "<StartPos>" +
        std::to_string(start) + "</StartPos><EndPos>" + std::to_string(file.size()) + "</EndPos></Slide>";
  }
  const std::size_t xml = file.size();
  file +=
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><LumetraProject><Settings><FullScreen>0</FullScreen>"
      "<WindowWidth>1920</WindowWidth><WindowHeight>1080</WindowHeight><EventEndShow>0</EventEndShow>"
      "<FaderEnabled>0</FaderEnabled></Settings>" +
      slides + "</LumetraProject>\r\n";
  for (int i = 0; i < 8; ++i) file += char(std::uint64_t(xml) >> (8 * i));
  test::WriteFileBytes(path, file);
  return path;
}

// A screen that is not shown: the benchmarks measure the player, not a display.
class TNullHost final : public player::IPlayerHost {
 public:
  TNullHost(int w = 1920, int h = 1080) : width(w), height(h) {}
  void Present(const TBitmap32&, const TRect&) override { ++presents; }
  void SetTitle(const std::string&) override {}
  void Place(bool, int, int) override {}
  void ClientSize(int& w, int& h) override {
    w = width;
    h = height;
  }
  void ShowPointer(bool) override {}
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  void ShowMessage(const std::string&, const std::string&) override {}
  int presents = 0;
  int width, height;
};

void BM_FirstSlideOnScreen(benchmark::State& state) {
  const std::string path = ShowFile(int(state.range(0)));
  for (auto _ : state) {
    TNullHost host;
    player::TPlayvaneForm form(host, player::TPlayerKind::Show);
    if (!form.Open(path)) state.SkipWithError("show not readable");
    form.FormActivate();
    benchmark::DoNotOptimize(host.presents);
    state.PauseTiming();
    // Closing (the store's worker stops) is not part of the start.
    form.FormClose();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstSlideOnScreen)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// Plays the show at path to its end on a manual clock in an 800 x 600 window (the pictures are
// then decoded at half size, which keeps the run short); answers the process's peak RSS in KiB.
long PlayWholeShow(const std::string& path) {
  {
    TManualClock clock;
    TNullHost host(800, 600);
    player::TPlayvaneForm form(host, player::TPlayerKind::Show, clock);
    if (form.Open(path)) {
      form.FormActivate();
      while (!form.Closed()) {
        clock.Advance(10'000);
        form.Tick();
      }
    }
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// The whole show played by a fresh copy of this program (so nothing of the benchmark's own
// memory counts); its peak resident size in MiB.
void BM_PeakRssWholeShow(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string path = ShowFile(n);
  double mib = 0;
  for (auto _ : state) {
    const std::string cmd = "/proc/" + std::to_string(getpid()) + "/exe --lumetra-play-show='" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    long kib = 0;
    if (!p || std::fscanf(p, "%ld", &kib) != 1) state.SkipWithError("child failed");
    if (p) pclose(p);
    mib = double(kib) / 1024.0;
  }
  state.counters["peak_rss_MiB"] = mib;
}
BENCHMARK(BM_PeakRssWholeShow)
    ->Arg(50)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

TBitmap32 Filled(TColor32 c) {
  TBitmap32 b(1920, 1080);
  b.Clear(c);
  for (int y = 0; y < 1080; y += 7) b.FillRect({0, y, 1920, y + 2}, c ^ 0x00404040u);
  return b;
}

// One second of the cross-fade at 1920 x 1080 shown through SDL (dummy video, software renderer);
// the time of one frame, drawing and showing.
void BM_SdlDeviceFrame(benchmark::State& state) {
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* win = SDL_CreateWindow("bench", 0, 0, 1920, 1080, 0);
  SDL_Renderer* ren = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  SDL_Texture* tex =
      ren ? SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 1920, 1080)
          : nullptr;
  if (!tex) {
    state.SkipWithError("no SDL window");
    SDL_Quit();
    return;
  }
  TBitmap32 screen = Filled(0xFF3060A0u);
  const TBitmap32 target = Filled(0xFFA06030u);
  auto t = CreateTransitionTableEntry(0, TTransitionTableKind::Player);
  t->Milliseconds = 1000;
  std::int64_t frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    screen = Filled(0xFF3060A0u);
    player::TTESdlScreenDevice device(screen, [&](const TRect& r) {
      const SDL_Rect sr{r.Left, r.Top, r.Width(), r.Height()};
      SDL_UpdateTexture(tex, &sr, screen.ScanLine(r.Top) + r.Left, screen.Width() * 4);
      SDL_RenderCopy(ren, tex, nullptr, nullptr);
      SDL_RenderPresent(ren);
    });
    device.SetTransition(t.get());
    device.Prepare(screen.BoundsRect());
    screen.Draw(0, 0, target);
    const auto a = std::chrono::steady_clock::now();
    device.Play();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    frames += device.PresentedFrames();
  }
  state.counters["frames"] = double(frames) / double(state.iterations());
  state.counters["ms_per_frame"] = frames ? seconds * 1000.0 / double(frames) : 0;
  SDL_DestroyTexture(tex);
  SDL_DestroyRenderer(ren);
  SDL_DestroyWindow(win);
  SDL_Quit();
}
BENCHMARK(BM_SdlDeviceFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The engine's own frames of the same cross-fade (export device, 25 frames a second, no display).
void BM_EngineFrame(benchmark::State& state) {
  const TBitmap32 source = Filled(0xFF3060A0u), target = Filled(0xFFA06030u);
  auto t = CreateTransitionTableEntry(0, TTransitionTableKind::Player);
  t->Milliseconds = 1000;
  std::int64_t frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    TTETransitionExport e;
    e.Transition = t.get();
    e.Fps = 25;
    e.SetPixelFormat(pf32bit);
    e.OnFrame = [&](TTETransitionDevice&, const TBitmap32& f, std::int32_t, std::int32_t, bool&) {
      benchmark::DoNotOptimize(f.Bits());
      ++frames;
    };
    const auto a = std::chrono::steady_clock::now();
    e.Execute(source, target);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
  }
  state.counters["ms_per_frame"] = frames ? seconds * 1000.0 / double(frames) : 0;
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace lumetra

int main(int argc, char** argv) {
  constexpr std::string_view kPlay = "--lumetra-play-show=";
  if (argc == 2 && std::string_view(argv[1]).substr(0, kPlay.size()) == kPlay) {
    std::printf("%ld\n", lumetra::PlayWholeShow(std::string(std::string_view(argv[1]).substr(kPlay.size()))));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
