// Writing the show file of a 100-slide project made from 12-megapixel photos, against the sum of
// what its slides cost alone (render + JPEG encode). Goal: under 10 s on one core, and within
// 1.5x of that sum (the writer adds little beyond drawing and compressing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/model/vx_SlideShow.h"
#include "core/show/vx_ExeConverter.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra {
namespace {

constexpr int kSlides = 100;

// A private folder for the photo, the stub and the show, removed when the program ends.
const test::TScratchDir benchFolder("lumetra-showbench");

// A photo-like 4000 x 3000 JPEG: gradients, soft shapes and fine texture.
std::string Photo() {
  static const std::string path = [] {
    const int w = 4000, h = 3000;
    TBitmap32 b(w, h);
    std::uint32_t seed = 7;
    for (int y = 0; y < h; ++y) {
      TColor32* row = b.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 28) - 8;
        const double fx = x / double(w), fy = y / double(h);
        const double t = std::sin(x * 0.03 + std::sin(y * 0.015) * 3.0);
        const int r = std::clamp(int(80 + 60 * fy + 40 * t) + noise, 0, 255);
        const int g = std::clamp(int(120 + 50 * fx + 20 * t) + noise, 0, 255);
        const int bl = std::clamp(int(200 - 80 * fy) + noise, 0, 255);
        row[x] = 0xFF000000u | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(bl);
      }
    }
    const std::vector<std::uint8_t> jpeg = EncodeJpeg(b, 92);
    const std::string p = benchFolder / "photo.jpg";
    test::WriteFileBytes(p, std::string(jpeg.begin(), jpeg.end()));
    return p;
  }();
  return path;
}

struct TBenchShow {
  TSlideRenderer renderer;
  TSlideShow show;
  TBenchShow() {
    show.Renderer = &renderer;
    const std::string photo = Photo();
    for (int i = 0; i < kSlides; ++i) {
      auto slide = std::make_unique<TSlide>();
      auto image = std::make_unique<TImageObject>();
      image->FileName = photo;
      slide->Objects.push_back(std::move(image));
      slide->EffectMask = -1;
      show.AddSlide(std::move(slide));
    }
    test::WriteFileBytes(benchFolder / "Playvane1.dat", std::string(2 << 20, 'P'));
  }
};

void BM_WriteShowFile100Slides(benchmark::State& state) {
  TBenchShow b;
  TShowWriteEnv env;
  env.StubFolder = benchFolder.Path();
  env.DataFolder = benchFolder.Path();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    TShowFileOutput out(benchFolder / "show");
    WriteShowContainer(b.show, out, benchFolder / "Playvane1.dat", env);
    bytes = out.Position();
  }  // the unfinished file goes with `out`
  state.counters["show_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_WriteShowFile100Slides)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RenderAndEncode100Slides(benchmark::State& state) {
  TBenchShow b;
  const int w = 1600, h = ProportionHeight(b.show.ScreenProportion);
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSlides; ++i) {
      TBitmap32 picture(w, h);
      b.show.RenderSlide(picture, i, w, h, true);
      bytes += EncodeJpeg(picture, 100).size();
    }
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_RenderAndEncode100Slides)->Unit(benchmark::kMillisecond)->Iterations(1);

// The parts of one slide, to see where the time goes.
void BM_SlideParts(benchmark::State& state) {
  TBenchShow b;
  const int w = 1600, h = ProportionHeight(b.show.ScreenProportion);
  TBitmap32 picture(w, h);
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        benchmark::DoNotOptimize(LoadPicture(Photo(), w, h));
        break;
      case 1:
        b.show.RenderSlide(picture, 0, w, h, true);
        break;
      case 2:
        benchmark::DoNotOptimize(EncodeJpeg(picture, 100));
        break;
    }
  }
  state.SetLabel(state.range(0) == 0 ? "decode" : state.range(0) == 1 ? "render" : "encode q100");
}
BENCHMARK(BM_SlideParts)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
