// The converter window's cost over its pipeline.
//
//   bench_converter_window --project FILE [--rounds R] [--kind K --preset I]
//       converts the project in turns without a window (as bench_convert --project does) and
//       through the window (the Convert click to the end page, offscreen), R rounds, and prints
//       the medians and their ratio. Goal: the window within 1.05 times the plain conversion;
//   bench_converter_window --project FILE --only plain|window
//       one conversion of one kind, for profiling;
//   bench_converter_window --make DIR [--slides N]
//       writes the bench project (N 12-megapixel photos, music, cross-fades) into DIR;
//   bench_converter_window --make DIR --missing N
//       writes a project of N photos that are all missing into DIR;
//   bench_converter_window --missing N
//       a project of N photos, all missing, through the window: the seconds from the Convert
//       click to the box that lists them, laid out and shown (the run is then stopped). Goal:
//       10,000 photos within 0.5 s;
//   bench_converter_window [Google Benchmark flags]
//       a small show converted through the window, and the missing 10,000 photos' check (the
//       quick run of scripts/test).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchPhoto.h"
#include "bench/BenchMusic.h"
#include "converter/ConvertProject.h"
#include "converter/WaveFile.h"
#include "converter/window/QpzConvert.h"
#include "core/lang/NamedTexts.h"
#include "core/services/Notifier.h"
#include "core/ui/MessageBoxForm.h"
#include "platform/testkit/ScratchDir.h"
#include "transitions/TransEff.h"
#include "transitions/TransitionTable.h"

namespace lumetra {
namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU seconds of the whole process (every thread), which the machine's other load disturbs less
// than the wall time.
double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct TTimes {
  double Wall = -1, Cpu = -1;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// N photos of width x height, music and a project with 3 s slides and 1 s cross-fades.
std::string MakeProject(const std::string& dir, int slides, int width, int height) {
  std::filesystem::create_directories(dir);
  std::vector<std::string> photos;
  for (int i = 0; i < slides; ++i)
    photos.push_back(MakeBenchPhoto(dir + "/photo" + std::to_string(i) + ".jpg", width, height, 777u + i, i));
  const double seconds = slides * 4.0;
  WriteBenchMusic(dir + "/music.wav", seconds);
  const std::string project = dir + "/show.qpz";
  WritePhotoProject(project, photos, dir + "/music.wav", std::int64_t(seconds * 1000), 3000, 1000, 0, 2);
  return project;
}

// Converts through the window: the output type chosen, the preset set, Convert clicked; the
// seconds from the click to the end page, negative when it did not succeed.
TTimes ConvertThroughWindow(const std::string& project, int kind, int preset, const std::string& out) {
  TQpzForm form(project, false);
  form.show();
  form.FirstActivation();
  form.AskSaveFile = [&](const TSaveRequest&) { return out; };
  bool ended = false;
  TPipelineResult result = TPipelineResult::prEncoderFailed;
  // The window's thread waits in an event loop, as the program's does.
  QEventLoop loop;
  form.OnConversionEnd = [&](TPipelineResult r) {
    ended = true;
    result = r;
    loop.quit();
  };
  switch (kind) {
    case okAvi:
      form.OutputButtonClick(TOutputButton::Avi);
      break;
    case okHD:
      form.OutputButtonClick(TOutputButton::HD);
      break;
    default:
      form.OutputButtonClick(TOutputButton::WebSites);
      form.OutputButtonClick(TOutputButton::YouTube);
      break;
  }
  const int presetPos = kind == okWeb ? preset : preset / 3;
  form.PresetBox->setCurrentIndex(presetPos);
  if (kind != okWeb) form.QualityBox->setCurrentIndex(preset % 3);
  const double start = Now(), cpu = CpuNow();
  form.ConvertButton->click();
  if (!ended) loop.exec();
  if (result != TPipelineResult::prDone) return {};
  return {Now() - start, CpuNow() - cpu};
}

TTimes ConvertPlain(const std::string& project, int kind, int preset, const std::string& out) {
  TTransitionList table;
  CreateTransitionTable(table, TTransitionTableKind::Editor);
  const double start = Now(), cpu = CpuNow();
  const TConvertReport r = ConvertProjectFile(project, kind, preset, out, table);
  if (r.Result != TPipelineResult::prDone) return {};
  return {Now() - start, CpuNow() - cpu};
}

// One conversion of one kind ("plain" or "window"), for profiling each alone.
int RunOnly(const std::string& which, const std::string& project, int kind, int preset) {
  const std::string out = project + "." + which + (kind == okAvi ? ".avi" : ".mp4");
  const TTimes t = which == "window" ? ConvertThroughWindow(project, kind, preset, out)
                                     : ConvertPlain(project, kind, preset, out);
  std::printf("%s: %.2f s wall, %.2f s cpu\n", which.c_str(), t.Wall, t.Cpu);
  std::filesystem::remove(out);
  return t.Wall < 0;
}

int Compare(const std::string& project, int kind, int preset, int rounds) {
  const std::string ext = kind == okAvi ? ".avi" : ".mp4";
  const std::string plainOut = project + ".plain" + ext, windowOut = project + ".window" + ext;
  std::vector<double> plain, window, plainCpu, windowCpu;
  for (int r = 0; r < rounds; ++r) {
    // Alternating, and starting with the other one every second round, so that a change of
    // the machine's load falls on both.
    TTimes p, w;
    if (r % 2 == 0) {
      p = ConvertPlain(project, kind, preset, plainOut);
      w = ConvertThroughWindow(project, kind, preset, windowOut);
    } else {
      w = ConvertThroughWindow(project, kind, preset, windowOut);
      p = ConvertPlain(project, kind, preset, plainOut);
    }
    std::printf("round %d: without window %.2f s (cpu %.2f s), through the window %.2f s (cpu %.2f s)\n",
                r + 1, p.Wall, p.Cpu, w.Wall, w.Cpu);
    std::fflush(stdout);
    if (p.Wall < 0 || w.Wall < 0) {
      std::fprintf(stderr, "a conversion failed\n");
      return 1;
    }
    plain.push_back(p.Wall);
    window.push_back(w.Wall);
    plainCpu.push_back(p.Cpu);
    windowCpu.push_back(w.Cpu);
  }
  const double p = Median(plain), w = Median(window), pc = Median(plainCpu), wc = Median(windowCpu);
  std::printf("\n== medians of %d rounds\n", rounds);
  std::printf("without window   %.2f s wall, %.2f s cpu\n", p, pc);
  std::printf("through window   %.2f s wall, %.2f s cpu\n", w, wc);
  std::printf("window / plain   %.3f wall, %.3f cpu (goal at most 1.05)\n", p > 0 ? w / p : 0.0,
              pc > 0 ? wc / pc : 0.0);
  std::filesystem::remove(plainOut);
  std::filesystem::remove(windowOut);
  return 0;
}

// Lays out the box of the missing files as the program shows it and notes when it was shown;
// answers the Stop question with Yes.
class TMissingBoxTimer : public INotifier {
 public:
  TMissingBoxTimer() { SetNotifier(this); }
  ~TMissingBoxTimer() override { SetNotifier(nullptr); }
  int ShowMessageBox(const std::string& text, int flags) override {
    if (text.rfind(MSG_NOT_ALL_FILES, 0) != 0) return IDYES;
    Asked = Now();
    AskedCpu = CpuNow();
    TMessageBoxForm box(nullptr, text, flags);
    box.show();
    Shown = Now();
    ShownCpu = CpuNow();
    Lines = int(std::count(text.begin(), text.end(), '\n'));
    box.hide();
    return IDOK;
  }
  double Asked = -1, AskedCpu = -1, Shown = -1, ShownCpu = -1;
  int Lines = 0;
};

// Seconds from the Convert click to the box asked for (the check) and on to the box shown (its
// layout), of the wall clock and of the processor.
struct TMissingTimes {
  double Check = -1, Box = -1, CheckCpu = -1, BoxCpu = -1;
  double Total() const { return Check < 0 ? -1 : Check + Box; }
};

// A project of photos photos that are all missing, with no music.
std::string MakeMissingProject(const std::string& dir, int photos) {
  std::vector<std::string> names;
  for (int i = 0; i < photos; ++i) names.push_back(dir + "/away/IMG_" + std::to_string(10000 + i) + ".jpg");
  const std::string project = dir + "/missing.qpz";
  WritePhotoProject(project, names, "", 0, 3000, 1000, 0, 0);
  return project;
}

// The seconds from the Convert click to the missing files' box, shown with its list of them;
// negative when it did not come. The conversion that follows is stopped at once.
TMissingTimes MissingBoxThroughWindow(const std::string& project, int photos, const std::string& out) {
  TQpzForm form(project, false);
  form.show();
  form.FirstActivation();
  form.AskSaveFile = [&](const TSaveRequest&) { return out; };
  TMissingBoxTimer boxes;
  QEventLoop loop;
  bool ended = false;
  form.OnConversionEnd = [&](TPipelineResult) {
    ended = true;
    loop.quit();
  };
  form.OutputButtonClick(TOutputButton::Avi);
  const double start = Now(), startCpu = CpuNow();
  form.ConvertButton->click();
  // Stopped as soon as the window is back in its event loop.
  QTimer::singleShot(0, &form, [&] { form.CloseButtonClick(); });
  if (!ended) loop.exec();
  std::filesystem::remove(out);
  if (boxes.Shown < 0 || boxes.Lines < std::min(photos, 100)) return {};
  return {boxes.Asked - start, boxes.Shown - boxes.Asked, boxes.AskedCpu - startCpu,
          boxes.ShownCpu - boxes.AskedCpu};
}

// 10,000 missing photos: the file check and the box that lists them.
void BM_MissingPhotosCheckAndBox(benchmark::State& state) {
  const test::TScratchDir dir("lumetra-bench-missing");
  const int photos = int(state.range(0));
  const std::string project = MakeMissingProject(dir.Path(), photos);
  for (auto _ : state) {
    const double s = MissingBoxThroughWindow(project, photos, dir / "m.avi").Total();
    if (s < 0) {
      state.SkipWithError("no box of the missing photos");
      break;
    }
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_MissingPhotosCheckAndBox)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

// A small show converted through the window (the quick run).
void BM_ConvertThroughWindow(benchmark::State& state) {
  const test::TScratchDir dir("lumetra-bench-window");
  const std::string project = MakeProject(dir.Path(), 3, 800, 600);
  for (auto _ : state)
    if (ConvertThroughWindow(project, okWeb, 0, dir / "s.mp4").Wall < 0)
      state.SkipWithError("conversion failed");
}
BENCHMARK(BM_ConvertThroughWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace lumetra

int main(int argc, char** argv) {
  using namespace lumetra;
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::string project, make, only;
  int kind = okHD, preset = 0, rounds = 3, slides = 10, missing = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--project")
      project = next();
    else if (a == "--only")
      only = next();
    else if (a == "--make")
      make = next();
    else if (a == "--kind")
      kind = std::atoi(next().c_str());
    else if (a == "--preset")
      preset = std::atoi(next().c_str());
    else if (a == "--rounds")
      rounds = std::max(1, std::atoi(next().c_str()));
    else if (a == "--missing")
      missing = std::max(1, std::atoi(next().c_str()));
    else if (a == "--slides")
      slides = std::max(2, std::atoi(next().c_str()));
  }
  if (!make.empty() && missing > 0) {
    std::filesystem::create_directories(make);
    std::printf("%s\n", MakeMissingProject(make, missing).c_str());
    return 0;
  }
  if (!make.empty()) {
    std::printf("%s\n", MakeProject(make, slides, 4000, 3000).c_str());
    return 0;
  }
  if (missing > 0) {
    const test::TScratchDir dir("lumetra-bench-missing");
    const std::string file = MakeMissingProject(dir.Path(), missing);
    std::vector<double> check, box, checkCpu, boxCpu;
    for (int r = 0; r < rounds; ++r) {
      const TMissingTimes t = MissingBoxThroughWindow(file, missing, dir / "m.avi");
      std::printf("round %d: %d missing photos: check %.3f s (cpu %.3f s), box %.3f s (cpu %.3f s)\n", r + 1,
                  missing, t.Check, t.CheckCpu, t.Box, t.BoxCpu);
      std::fflush(stdout);
      if (t.Total() < 0) return 1;
      check.push_back(t.Check), box.push_back(t.Box), checkCpu.push_back(t.CheckCpu),
          boxCpu.push_back(t.BoxCpu);
    }
    std::printf(
        "medians of %d rounds: check %.3f s (cpu %.3f s), box %.3f s (cpu %.3f s); goal for 10,000: "
        "both within 0.5 s\n",
        rounds, Median(check), Median(checkCpu), Median(box), Median(boxCpu));
    return 0;
  }
  if (!project.empty() && !only.empty()) return RunOnly(only, project, kind, preset);
  if (!project.empty()) return Compare(project, kind, preset, rounds);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
