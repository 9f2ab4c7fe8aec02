// The editor's preview frames through the real slidomat child process: slides of 12-megapixel
// photos at 1280 x 720. Goal: a frame the server has drawn ahead reaches the preview in under
// 5 ms (BM_FrameWhenAhead: NextSlide's request to frame, the client's reader thread holding
// it fetched); BM_SocketFrameWhenAhead is one request and its reply on the socket itself. The
// server's drawing of one slide (BM_ServerRenderSlide) is what it does ahead, between requests.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchPhoto.h"
#include "core/model/vx_SlideShow.h"
#include "platform/testkit/ScratchDir.h"
#include "slideserver/client/vx_StorageSlides.h"
#include "slideserver/protocol/SlideProtocol.h"
#include "slideserver/server/SlideServer.h"

namespace lumetra {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPhotos = 3;
constexpr int kFrameWidth = 1280;  // 16:9: 1280 x 720

struct ShowFixture {
  TSlideShow show;
  std::string xml;

  ShowFixture() {
    const std::string dir = test::KeptScratchFolder("lumetra-bench-slideserver");  // kept for the next run
    show.ScreenProportion = 2;
    show.EventEndShow = 1;  // the order repeats, so the server always has slides to draw ahead
    for (int i = 0; i < kPhotos; ++i) {
      const std::string photo = MakeBenchPhoto(dir + "/photo12mp-" + std::to_string(i) + ".jpg", 4000, 3000,
                                               12345u + std::uint32_t(i), 0.7 * i);
      auto slide = std::make_unique<TSlide>();
      auto picture = std::make_unique<TImageObject>();
      picture->FileName = photo;
      slide->AddObject(std::move(picture));
      show.AddSlide(std::move(slide));
    }
    xml = show.SaveToXmlText(xmProject);
  }
};

ShowFixture& Show() {
  static ShowFixture f;
  return f;
}

std::vector<int> Order() {
  std::vector<int> order;
  for (int i = 0; i < kPhotos; ++i) order.push_back(i);
  return order;
}

// The server's work for one slide: the photo decoded for the frame and the slide drawn.
void BM_ServerRenderSlide(benchmark::State& state) {
  TModelFrames frames;
  frames.LoadProject(Show().xml);
  const int height = SlideFrameHeight(kFrameWidth, 2);
  TBitmap32 out;
  int slide = 0;
  for (auto _ : state) {
    frames.RenderSlide(slide, kFrameWidth, height, out);
    benchmark::DoNotOptimize(out.Bits());
    slide = (slide + 1) % kPhotos;
  }
  state.SetLabel(std::to_string(kFrameWidth) + "x" + std::to_string(height));
}

// Request to frame with the server ahead: between requests the benchmark waits, untimed, long
// enough for the server to have topped its buffer up again, as the preview's slide time does.
void BM_FrameWhenAhead(benchmark::State& state) {
  TStorageImages client(Show().show);
  client.FrameWidth = kFrameWidth;
  if (!client.Start(Order(), 0)) {
    state.SkipWithError("slidomat did not start");
    return;
  }
  // The first frame waits for the server's start and its first slide; then let it fill up.
  TBitmap32 frame;
  const auto first = Clock::now();
  if (!client.NextSlide(frame)) {
    state.SkipWithError("no first frame");
    return;
  }
  const auto slideTime = Clock::now() - first;
  std::this_thread::sleep_for(slideTime * 6);
  for (auto _ : state) {
    frame = TBitmap32();  // the preview has long let go of the last frame
    const auto t0 = Clock::now();
    const bool ok = client.NextSlide(frame);
    const auto t1 = Clock::now();
    if (!ok || frame.Width() != kFrameWidth) {
      state.SkipWithError("bad frame");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    std::this_thread::sleep_for(slideTime * 2);  // the server tops up by one slide
  }
  state.SetLabel(std::to_string(frame.Width()) + "x" + std::to_string(frame.Height()));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kFrameWidth * 720 * 4);
}

// One request and its reply on the socket, the server ahead: what the client's reader does.
void BM_SocketFrameWhenAhead(benchmark::State& state) {
  using namespace slideproto;
  TChildServerLauncher launcher;
  std::string error;
  const int fd = launcher.Launch(error);
  if (fd < 0) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int height = SlideFrameHeight(kFrameWidth, 2);
  const std::string setup =
      EncodeFrameSize(kFrameWidth, height) + EncodePlayOrder(Order(), 0) + EncodeProject(Show().xml, 0);
  TBitmap32 frame;
  auto fetch = [&] {
    return FetchSlideFrame(fd, 30000, frame, error) && frame.Width() == kFrameWidth &&
           frame.Height() == height;
  };
  const auto first = Clock::now();
  if (WriteAll(fd, setup.data(), setup.size()) != TIoResult::Ok || !fetch()) {
    state.SkipWithError("no first frame");
    ::close(fd);
    return;
  }
  const auto slideTime = Clock::now() - first;
  std::this_thread::sleep_for(slideTime * 6);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!fetch()) {
      state.SkipWithError("bad frame");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    std::this_thread::sleep_for(slideTime * 2);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(frame.PixelCount()) * 4);
  ::close(fd);
}

// From the preview's start to its first frame: process start, project load, one slide.
void BM_FirstFrameAfterStart(benchmark::State& state) {
  TBitmap32 frame;
  for (auto _ : state) {
    TStorageImages client(Show().show);
    client.FrameWidth = kFrameWidth;
    const auto t0 = Clock::now();
    if (!client.Start(Order(), 0) || !client.NextSlide(frame)) {
      state.SkipWithError("no first frame");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}

BENCHMARK(BM_ServerRenderSlide)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameWhenAhead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_SocketFrameWhenAhead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_FirstFrameAfterStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
