// Loading and saving a large project: 1000 slides with a picture, a caption and a background each.
// Goal: each under 20 ms on one core.
#include <benchmark/benchmark.h>

#include "core/model/vx_SlideShow.h"

using namespace lumetra;

namespace {

// The model's random source is set to a static generator seeded with 5 before any object is built;
// being static, a second call continues its sequence rather than starting over.
std::unique_ptr<TSlideShow> MakeProject(int slides) {
  static TRandom random(5);
  SetModelRandom(&random);
  auto show = std::make_unique<TSlideShow>();
  show->WindowTitle = "Большой проект";
  for (int i = 0; i < slides; ++i) {
    auto s = std::make_unique<TSlide>();
    s->Name = "IMG_" + std::to_string(1000 + i) + ".jpg";
    auto bg = std::make_unique<TBackgroundObject>();
    bg->FillStyle = 1;
    bg->FillColor2 = 0x336699;
    s->AddObject(std::move(bg));
    auto img = std::make_unique<TImageObject>();
    img->FileName = "/home/user/Pictures/Holiday 2010/IMG_" + std::to_string(1000 + i) + ".jpg";
    // Odd-numbered slides get a stretched picture and even ones do not, so both cases are saved
    // and loaded.
    img->Stretch = (i % 2) != 0;
    s->AddObject(std::move(img));
    auto cap = std::make_unique<TTextObject>();
    cap->Text = "Слайд [&SlideNum] из [&SlideCount]";
    cap->L = 100;
    cap->T = 1000;
    cap->H = 64;
    cap->CnW = 1.5f;
    s->AddObject(std::move(cap));
    show->AddSlide(std::move(s));
  }
  return show;
}

void BM_SaveProject1000(benchmark::State& state) {
  auto show = MakeProject(1000);
  // Holds the size of the last saved text, reported as the "bytes" counter once the loop ends.
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = show->SaveToStreamText(xmProject);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_SaveProject1000)->Unit(benchmark::kMillisecond);

void BM_LoadProject1000(benchmark::State& state) {
  // The text is made once, outside the timed loop, so only the parsing is measured.
  const std::string text = MakeProject(1000)->SaveToStreamText(xmProject);
  // The same show is reloaded on every iteration; the final slide count is the "slides" counter.
  TSlideShow show;
  for (auto _ : state) {
    show.LoadFromXmlText(text, xmProject);
    benchmark::DoNotOptimize(show.Slides.data());
  }
  state.counters["slides"] = double(show.GetSlideCount());
}
BENCHMARK(BM_LoadProject1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
