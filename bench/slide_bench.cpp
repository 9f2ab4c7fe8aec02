// A whole slide drawn at output size: a 24-megapixel JPEG photo, a caption with outline and
// shadow, and a frame theme. Goals at 1920 x 1080 on one core: the part that is not the photo's
// decode under 40 ms (BM_RenderSlide1080p less BM_PhotoDecode1080p), and that decode within
// 1.1 times libjpeg-turbo's own decode at the same DCT scale (BM_TurboJpegDecode1080p).
//
// BM_FiveCaptions1080p: a slide of five captions with outline and shadow drawn at 1920 x 1080, in
// Latin (drawn glyph for glyph) and in Arabic (split by direction and shaped). Goal: the Latin
// case no slower than 1.1 times the drawing of captions before lines were shaped.
//
// BM_OpenProjectOf5000Captions: a project whose slide holds the photo and 5,000 captions with
// outline and shadow, read from its file and its slide drawn at 1920 x 1080, as the editor and
// the converter open it. Goal: within a few seconds, under 500 MB. Counters: the most pixel
// memory the bitmaps held at once (pixels_peak_MB), the process's peak resident size so far
// (peak_rss_MB: run the case alone, --benchmark_filter=Captions), the objects the slide kept.
// The project is written by WriteCaptionsProject into the kept folder (captions5000.qpz), for
// trying it in the programs.
//
// BM_UnderlinedLineOutline/N: the outline of one underlined line of N characters, many of whose
// letters cross the underline, built as a caption's drawing builds it (BuildTextOutline).
// BM_UnderlinedCaption/N: such a line drawn as a caption with outline and shadow. Goal: both in
// proportion to N, 10,000 characters (the most a text draws) within a second.
// BM_UnderlinedCaptionShown/N: such a line at 16 px, wider than a caption bitmap from about 4,000
// characters, drawn as the slide drawing draws it: the part that lies on the canvas. Goal: within
// the time of BM_UnderlinedCaption/N.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchPhoto.h"
#include "core/drawing/GR32_TextLayers.h"
#include "core/drawing/GlyphOutlines.h"
#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/Notifier.h"
#include "core/themes/vx_themes.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/pixels/PixelMemory.h"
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

// A caption with outline and shadow, white on a dark outline, as users set them on photos.
std::unique_ptr<TTextObject> OutlinedCaption(const std::string& text, int height) {
  auto caption = std::make_unique<TTextObject>();
  caption->Text = text;
  caption->H = height;
  caption->Contur = true;
  caption->CnW = 4;
  caption->CnColor = 0xFF202020u;
  caption->Color2 = 0xFFFFFFFFu;
  caption->Shadow = true;
  return caption;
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
    auto caption = OutlinedCaption("Summer by the sea, 2026", 72);
    caption->T = 760;
    caption->AlignH = 2;
    slide->AddObject(std::move(caption));
    show.AddSlide(std::move(slide));
    show.SetThemeName(ThemesFolder() + "Classic/Gold 16x9.jpg");
  }
};

SlideFixture& Fixture() {
  static SlideFixture f;
  return f;
}

void RenderShow(benchmark::State& state, TSlideShow& show, int width, int height, bool withTheme) {
  TBitmap32 out;
  for (auto _ : state) {
    show.RenderSlide(out, 0, width, height, withTheme);
    benchmark::DoNotOptimize(out.Bits());
  }
  state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

void RenderAt(benchmark::State& state, int width, int height, bool withTheme) {
  SlideFixture& f = Fixture();
  if (withTheme && !f.show.Theme.FrameBitmap) state.SkipWithError("the shipped theme did not load");
  RenderShow(state, f.show, width, height, withTheme);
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

// A project of one slide: the photo, then count captions with outline and shadow spread over the
// 16:9 canvas, as a user's project stores them.
std::string WriteCaptionsProject(const std::string& file, const std::string& photo, int count) {
  TSlideShow show;
  show.ScreenProportion = 2;
  auto slide = std::make_unique<TSlide>();
  slide->Name = "photo24mp.jpg";
  auto picture = std::make_unique<TImageObject>();
  picture->FileName = photo;
  slide->AddObject(std::move(picture));
  for (int i = 0; i < count; ++i) {
    auto caption = OutlinedCaption("Caption " + std::to_string(i + 1), 64);
    caption->FontName = "DejaVu Sans";
    caption->AlignH = 3;
    caption->L = i * 137 % 1300;
    caption->T = i * 61 % 820;
    slide->AddObject(std::move(caption));
  }
  show.AddSlide(std::move(slide));
  if (!show.SaveToFile(file)) return {};
  return file;
}

// A slide of five captions with outline and shadow, one above the other, in lines of text.
struct FiveCaptions {
  TSlideShow show;
  TSlideRenderer renderer;

  explicit FiveCaptions(const char* const (&lines)[5]) {
    show.ScreenProportion = 2;
    show.Renderer = &renderer;
    auto slide = std::make_unique<TSlide>();
    for (int i = 0; i < 5; ++i) {
      auto caption = OutlinedCaption(lines[i], 64);
      caption->FontName = "DejaVu Sans";
      caption->T = 60 + i * 160;
      caption->AlignH = 2;
      slide->AddObject(std::move(caption));
    }
    show.AddSlide(std::move(slide));
  }
};

void RenderCaptions(benchmark::State& state, FiveCaptions& f) {
  RenderShow(state, f.show, 1920, 1080, false);
}

void BM_FiveCaptions1080pLatin(benchmark::State& state) {
  static const char* const lines[5] = {"Summer by the sea, 2026", "A walk along the harbour",
                                       "Grandmother's garden in June", "The first snow of the winter",
                                       "Friends around the table"};
  static FiveCaptions f(lines);
  RenderCaptions(state, f);
}

void BM_FiveCaptions1080pArabic(benchmark::State& state) {
  static const char* const lines[5] = {"مرحبا بالعالم", "صيف على شاطئ البحر ٢٠٢٦", "نزهة على طول الميناء",
                                       "حديقة الجدة في حزيران", "أصدقاء حول المائدة"};
  static FiveCaptions f(lines);
  RenderCaptions(state, f);
}

// Says nothing: the slide's warning is part of opening the project, not of the measure.
class TQuiet : public INotifier {
 public:
  int ShowMessageBox(const std::string&, int) override { return IDOK; }
};

void BM_OpenProjectOf5000Captions(benchmark::State& state) {
  const std::string file = WriteCaptionsProject(BenchDir() + "/captions5000.qpz", Fixture().photo, 5000);
  if (file.empty()) state.SkipWithError("the project could not be written");
  TQuiet quiet;
  TSlideRenderer renderer;
  TBitmap32 out;
  std::size_t pixelsPeak = 0;
  int objects = 0;
  for (auto _ : state) {
    TSlideShow show;
    show.Notifier = &quiet;
    show.Renderer = &renderer;
    pixelmemory::ResetPeak();
    const std::size_t base = pixelmemory::InUse();
    if (!show.LoadFromFile(file).empty()) state.SkipWithError("the project could not be read");
    show.RenderSlide(out, 0, 1920, 1080, true);
    benchmark::DoNotOptimize(out.Bits());
    pixelsPeak = std::max(pixelsPeak, pixelmemory::Peak() - base);
    objects = show.GetSlideCount() > 0 ? show.GetSlide(0)->GetObjectCount() : 0;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["pixels_peak_MB"] = double(pixelsPeak) / (1 << 20);
  state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024;
  state.counters["objects"] = objects;
}

// n characters of one line, letters with descenders that cross an underline among them.
std::string UnderlinedText(int n) {
  static const std::string sentence = "Jumpy gray fog quietly yields to a sunny July, sings Peggy. ";
  std::string text;
  while (int(text.size()) < n) text += sentence;
  text.resize(std::size_t(n));
  return text;
}

void BM_UnderlinedLineOutline(benchmark::State& state) {
  const std::string text = UnderlinedText(int(state.range(0)));
  std::size_t shapes = 0;
  for (auto _ : state) {
    const TTextOutline t = BuildTextOutline(text, "DejaVu Sans", 16, fsUnderline);
    shapes = t.Shapes.size();
    benchmark::DoNotOptimize(t.Path.elementCount());
  }
  state.counters["shapes"] = double(shapes);
}

void BM_UnderlinedCaption(benchmark::State& state) {
  TstrLayer layer;
  layer.Text = UnderlinedText(int(state.range(0)));
  layer.FontName = "DejaVu Sans";
  layer.FontSize = 6;  // small enough that 10,000 characters stay within the widest caption bitmap
  layer.FontStyle = fsUnderline;
  layer.Outline = true;
  layer.OutlineWidth = 4;
  layer.Shadow = true;
  for (auto _ : state) {
    layer.RenderText();
    benchmark::DoNotOptimize(layer.Bitmap.Bits());
  }
  state.SetLabel(std::to_string(layer.TextWidth) + "x" + std::to_string(layer.TextHeight));
}

void BM_UnderlinedCaptionShown(benchmark::State& state) {
  TstrLayer layer;
  layer.Text = UnderlinedText(int(state.range(0)));
  layer.FontName = "DejaVu Sans";
  layer.FontSize = 16;
  layer.FontStyle = fsUnderline;
  layer.Outline = true;
  layer.OutlineWidth = 4;
  layer.Shadow = true;
  for (auto _ : state) {
    layer.RenderText([](int, int height) { return TRect{-12, -2, 1592, std::min(height, 1202)}; });
    benchmark::DoNotOptimize(layer.Bitmap.Bits());
  }
  state.SetLabel(std::to_string(layer.TextWidth) + "x" + std::to_string(layer.TextHeight) + ", drawn " +
                 std::to_string(layer.Bitmap.Width()) + "x" + std::to_string(layer.Bitmap.Height()));
}

BENCHMARK(BM_RenderSlide1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSlideCanvas)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSlide1080pNoTheme)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhotoDecode1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TurboJpegDecode1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FiveCaptions1080pLatin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FiveCaptions1080pArabic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenProjectOf5000Captions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnderlinedLineOutline)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UnderlinedCaption)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UnderlinedCaptionShown)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
