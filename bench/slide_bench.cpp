// A whole slide drawn at output size: a 24-megapixel JPEG photo, a caption with outline and
// shadow, and a frame theme. Goals at 1920 x 1080 on one core: the part that is not the photo's
// decode under 40 ms (BM_RenderSlide1080p less BM_PhotoDecode1080p), and that decode within
// 1.1 times libjpeg-turbo's own decode at the same DCT scale (BM_TurboJpegDecode1080p).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchPhoto.h"
#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/model/vx_SlideShow.h"
#include "core/themes/vx_themes.h"
#include "platform/PictureLoader.h"
#include "platform/PictureWriter.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra {
namespace {

// A photo-like 6000 x 4000 picture.
std::string MakePhoto(const std::string& dir) {
  return MakeBenchPhoto(dir + "/photo24mp.jpg", 6000, 4000);
}

// The photo is kept for the next run.
std::string BenchDir() {
  static const std::string dir = test::KeptScratchFolder("lumetra-bench-slide");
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

void BM_RenderSlide1080p(benchmark::State& state) {
  RenderAt(state, 1920, 1080, true);
}
void BM_RenderSlideCanvas(benchmark::State& state) {
  RenderAt(state, 1600, 900, true);
}
void BM_RenderSlide1080pNoTheme(benchmark::State& state) {
  RenderAt(state, 1920, 1080, false);
}

// The size the 1080p render decodes the photo for: the rectangle it is fitted into on a
// 1920 x 1080 output (the 16:9 canvas fills the frame).
void FittedOnHd(int w, int h, int& wantW, int& wantH) {
  const TFloatRect r = CalcFitRect(TFloatRect{0, 0, 1600, 900}, h, w);
  wantW = int(std::ceil((r.Right - r.Left) * 1.2 - 1e-6));
  wantH = int(std::ceil((r.Bottom - r.Top) * 1.2 - 1e-6));
}

// The decode the 1080p render does.
void BM_PhotoDecode1080p(benchmark::State& state) {
  const std::string photo = Fixture().photo;
  int w = 0;
  for (auto _ : state) {
    TBitmap32 b = LoadPictureFor(photo, FittedOnHd);
    w = b.Width();
    benchmark::DoNotOptimize(b.Bits());
  }
  state.SetLabel("decoded " + std::to_string(w) + " wide");
}

// libjpeg-turbo's own decode of the same file at the same scale, into 32-bit pixels.
void BM_TurboJpegDecode1080p(benchmark::State& state) {
  const std::string photo = Fixture().photo;
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0;
  {
    const std::vector<std::uint8_t> bytes = ReadPictureFileBytes(photo);
    TJpegReader r(bytes.data(), bytes.size());
    int wantW = 0, wantH = 0;
    FittedOnHd(r.Width(), r.Height(), wantW, wantH);
    const int m = r.ScaleFor(wantW, wantH);
    w = r.ScaledWidth(m);
    h = r.ScaledHeight(m);
  }
  for (auto _ : state) {
    const std::vector<std::uint8_t> bytes = ReadPictureFileBytes(photo);
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
    if (tjDecompress2(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), pixels.data(), w, 0, h,
                      TJPF_BGRA, 0) != 0)
      state.SkipWithError(tjGetErrorStr2(tj));
    benchmark::DoNotOptimize(pixels.data());
  }
  tjDestroy(tj);
  state.SetLabel("decoded " + std::to_string(w) + " wide");
}

BENCHMARK(BM_RenderSlide1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSlideCanvas)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSlide1080pNoTheme)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhotoDecode1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TurboJpegDecode1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
