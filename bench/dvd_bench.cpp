// DVD folder speed: where the time of a DVD goes (title video, menu video, subpictures,
// authoring).
//
//   bench_dvd --full [--slides N] [--rounds R] [--dir DIR]
//       makes N 12-megapixel photos (20 by default), a music track and a project of slides held
//       3 s with a 1 s transition, and makes a PAL DVD folder with a menu of 30 s from it R
//       times; prints the median total and the share of each stage (the time each adds to the
//       run; the menu is made alongside the title video). Goal: authoring and menu together
//       under 15 % of the total;
//   bench_dvd [Google Benchmark flags]
//       a small show made into a DVD folder (the quick run of scripts/test).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchPhoto.h"
#include "bench/BenchMusic.h"
#include "converter/ConvertProject.h"
#include "converter/WaveFile.h"
#include "converter/dvd/DvdServices.h"
#include "converter/dvd/vx_DvdCreator.h"
#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/model/vx_SlideShow.h"
#include "platform/testkit/ScratchDir.h"
#include "transitions/TransEff.h"
#include "transitions/TransitionTable.h"

namespace lumetra {
namespace {

const char* const kStageNames[kDvdStageCount] = {"title video", "menu video", "subpictures", "authoring",
                                                 "image/disc"};

// A project of slides photos of width x height, each held holdMs with a transition of fadeMs.
std::string MakeProject(const std::string& dir, int slides, int width, int height, int holdMs, int fadeMs) {
  std::filesystem::create_directories(dir);
  std::vector<std::string> photos;
  for (int i = 0; i < slides; ++i)
    photos.push_back(MakeBenchPhoto(dir + "/photo" + std::to_string(i) + "-" + std::to_string(width) + ".jpg",
                                    width, height, 12345u + unsigned(i), i * 0.7));
  const double seconds = slides * (holdMs + fadeMs) / 1000.0;
  WriteBenchMusic(dir + "/music.wav", seconds);
  const std::string project = dir + "/show.lmp";
  WritePhotoProject(project, photos, dir + "/music.wav", std::int64_t(seconds * 1000), holdMs, fadeMs, 0, 0);
  return project;
}

TDvdResult MakeDvdFolder(const std::string& project, const std::string& out, int menuSeconds) {
  TSlideShow show;
  TSlideRenderer renderer;
  show.Renderer = &renderer;
  TDvdResult failed;
  if (const std::string e = show.LoadFromFile(project); !e.empty()) {
    failed.Error = e;
    return failed;
  }
  TTransitionList table;
  CreateTransitionTable(table, TTransitionTableKind::Editor);
  TFakeDvdBurner burner;  // a DVD folder writes nothing to a drive
  TDvdPipeline pipeline(show, table, burner);
  TDvdJob job;
  job.Target = TDvdTarget::dtFolders;
  job.Preset = TVideo(show.ScreenProportion).GetPreset(okDVD, 0);
  job.Menu.Duration = menuSeconds;
  job.Menu.Title = "Slide show";
  job.OutputFolder = out;
  std::filesystem::create_directories(out);
  TDvdResult r = pipeline.Run(job);
  if (!r.DvdFolder.empty()) DeleteFolderTree(r.DvdFolder);
  return r;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int Full(int slides, int rounds, std::string dir) {
  if (dir.empty()) dir = test::KeptScratchFolder("lumetra-bench-dvd");  // photos kept for the next run
  std::printf("making %d photos of 4000x3000 in %s\n", slides, dir.c_str());
  const std::string project = MakeProject(dir, slides, 4000, 3000, 3000, 1000);
  std::vector<double> totals;
  std::vector<std::vector<double>> stages(kDvdStageCount);
  std::vector<double> menuWork;
  for (int round = 0; round < rounds; ++round) {
    const TDvdResult r = MakeDvdFolder(project, dir + "/out", 30);
    if (r.Outcome != TDvdOutcome::doDone) {
      std::fprintf(stderr, "failed: %s\n", r.Error.c_str());
      return 1;
    }
    totals.push_back(r.TotalSeconds);
    for (int s = 0; s < kDvdStageCount; ++s) stages[s].push_back(r.StageSeconds[s]);
    menuWork.push_back(r.MenuWorkSeconds);
    std::printf("round %d: %.2f s\n", round + 1, r.TotalSeconds);
  }
  const double total = Median(totals);
  std::printf("total (median of %d)  %.2f s\n", rounds, total);
  for (int s = 0; s < kDvdStageCount; ++s) {
    const double t = Median(stages[s]);
    std::printf("%-20s %.2f s (%.1f %%)\n", kStageNames[s], t, total > 0 ? 100 * t / total : 0.0);
  }
  std::printf(
      "(menu made alongside the title video: %.2f s of its own; the menu stage above is the wait\n"
      " for it after the title)\n",
      Median(menuWork));
  const double menuAndAuthoring = Median(stages[int(TDvdStage::dsMenuVideo)]) +
                                  Median(stages[int(TDvdStage::dsSubpictures)]) +
                                  Median(stages[int(TDvdStage::dsAuthoring)]);
  const double share = total > 0 ? 100 * menuAndAuthoring / total : 0;
  std::printf("menu + authoring     %.1f %% (goal under 15 %%)\n", share);
  return share < 15 ? 0 : 2;
}

// Three small slides into a DVD folder with a 2 s menu.
void BM_DvdFolderSmallShow(benchmark::State& state) {
  const test::TScratchDir scratch("lumetra-bench-dvd-small");
  const std::string& dir = scratch.Path();
  const std::string project = MakeProject(dir, 3, 800, 600, 800, 400);
  for (auto _ : state) {
    const TDvdResult r = MakeDvdFolder(project, dir + "/out", 2);
    if (r.Outcome != TDvdOutcome::doDone) state.SkipWithError(r.Error.c_str());
    for (int s = 0; s < kDvdStageCount; ++s)
      state.counters[kStageNames[s]] = r.TotalSeconds > 0 ? r.StageSeconds[s] / r.TotalSeconds : 0;
  }
}
BENCHMARK(BM_DvdFolderSmallShow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace lumetra

int main(int argc, char** argv) {
  using namespace lumetra;
  bool full = false;
  int slides = 20, rounds = 1;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--full")
      full = true;
    else if (a == "--slides")
      slides = std::max(2, std::atoi(next().c_str()));
    else if (a == "--rounds")
      rounds = std::max(1, std::atoi(next().c_str()));
    else if (a == "--dir")
      dir = next();
  }
  if (full) return Full(slides, rounds, dir);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
