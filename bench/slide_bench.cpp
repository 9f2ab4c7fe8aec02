// A whole slide drawn at output size: a 24-megapixel JPEG photo, a caption with outline and
// shadow, and a frame theme. Goal: under 80 ms at 1920 x 1080 on one core, with the photo's
// decode at most two thirds of it (BM_PhotoDecode1080p against BM_RenderSlide1080p).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/model/vx_SlideShow.h"
#include "core/themes/vx_themes.h"
#include "platform/PictureLoader.h"
#include "platform/PictureWriter.h"

namespace lumetra {
namespace {

// A photo-like 6000 x 4000 picture: smooth shapes with fine noise, so that the JPEG holds
// about as much detail as a real photograph of that size.
std::string MakePhoto(const std::string& dir) {
  const std::string path = dir + "/photo24mp.jpg";
  if (std::filesystem::exists(path)) return path;
  TBitmap32 b(6000, 4000);
  std::uint32_t seed = 12345;
  for (int y = 0; y < b.Height(); ++y) {
    TColor32* row = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int n = int(seed >> 27) - 16;
      const double s = std::sin(x * 0.0031) * std::cos(y * 0.0047);
      const int r = std::clamp(int(128 + 90 * s) + n, 0, 255);
      const int g = std::clamp(int(110 + 70 * std::sin((x + y) * 0.0019)) + n, 0, 255);
      const int bl = std::clamp(int(100 + 80 * std::cos(x * 0.0011 - y * 0.0023)) + n, 0, 255);
      row[x] = Color32(std::uint8_t(r), std::uint8_t(g), std::uint8_t(bl));
    }
  }
  SavePictureJpeg(path, b, 90);
  return path;
}

std::string BenchDir() {
  static const std::string dir = [] {
    const std::string d = (std::filesystem::temp_directory_path() / "lumetra-bench-slide").string();
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

struct SlideFixture {
  TSlideShow show;
  TSlideRenderer renderer;
  std::string photo;

  SlideFixture() {
    photo = MakePhoto(BenchDir());
    show.ScreenProportion = 2;  // 16:9: a 1600 x 900 canvas
    show.Renderer = &renderer;
    auto slide = std::make_unique<TSlide>();
    auto picture = std::make_unique<TImageObject>();
    picture->FileName = photo;
    slide->AddObject(std::move(picture));
    auto caption = std::make_unique<TTextObject>();
    caption->Text = "Summer by the sea, 2026";
    caption->H = 72;
    caption->T = 760;
    caption->AlignH = 2;
    caption->Contur = true;
    caption->CnW = 4;
    caption->CnColor = 0xFF202020u;
    caption->Color2 = 0xFFFFFFFFu;
    caption->Shadow = true;
    slide->AddObject(std::move(caption));
    show.AddSlide(std::move(slide));
    show.SetThemeName(ThemesFolder() + "Classic/Gold 16x9.jpg");
  }
};

SlideFixture& Fixture() {
  static SlideFixture f;
  return f;
}

void RenderAt(benchmark::State& state, int width, int height, bool withTheme) {
  SlideFixture& f = Fixture();
  if (withTheme && !f.show.Theme.FrameBitmap) state.SkipWithError("the shipped theme did not load");
  TBitmap32 out;
  for (auto _ : state) {
    f.show.RenderSlide(out, 0, width, height, withTheme);
    benchmark::DoNotOptimize(out.Bits());
  }
  state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

void BM_RenderSlide1080p(benchmark::State& state) { RenderAt(state, 1920, 1080, true); }
void BM_RenderSlideCanvas(benchmark::State& state) { RenderAt(state, 1600, 900, true); }
void BM_RenderSlide1080pNoTheme(benchmark::State& state) { RenderAt(state, 1920, 1080, false); }

// The decode the 1080p render does: the photo for the output size.
void BM_PhotoDecode1080p(benchmark::State& state) {
  const std::string photo = Fixture().photo;
  for (auto _ : state) {
    TBitmap32 b = LoadPicture(photo, 1920, 1080);
    benchmark::DoNotOptimize(b.Bits());
  }
}

BENCHMARK(BM_RenderSlide1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSlideCanvas)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSlide1080pNoTheme)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhotoDecode1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
