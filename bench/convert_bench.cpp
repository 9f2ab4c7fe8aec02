// Video conversion speed.
//
//   bench_convert --project FILE --kind K --preset I --out FILE
//       converts a saved project without a window and prints frames per second, the share of
//       time spent drawing and in transitions, and the file written;
//   bench_convert --compare [--slides N] [--dir DIR]
//       makes N 12-megapixel photos, a music track and a project with cross-fades, converts it
//       to 1920x1080 H.264 and, in the same run, makes the same video with the ffmpeg
//       command-line tool (each photo looped for its time, joined with xfade), and prints both;
//   bench_convert [Google Benchmark flags]
//       a small show converted again and again (the quick run of scripts/test).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "converter/ConvertProject.h"
#include "converter/WaveFile.h"
#include "converter/vx_video.h"
#include "platform/jpeg/JpegCodec.h"
#include "transitions/TransEff.h"
#include "transitions/TransitionTable.h"
#include "transitions/teBlend.h"

namespace lumetra {
namespace {

// The catalogue's alpha blend (a direct instance when the registry does not know it).
std::unique_ptr<TTransitionEffect> CrossFade() {
  if (auto t = CreateTransitionByClassName("TBlendTransition")) return t;
  return std::make_unique<TBlendTransition>();
}

// Entry 0 is the cross-fade, the cut at its place, the others cross-fades as well.
void FillTable(TTransitionList& list) {
  for (int i = 0; i < TransitionTableCount; ++i) {
    if (i == CutEffectIndex)
      list.Add(std::make_unique<TFlickerFreeTransition>());
    else
      list.Add(CrossFade());
  }
}

void WriteBytes(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
}

// A photo-like picture: soft colour fields with fine grain, so that it compresses like a photo.
void WritePhoto(const std::string& path, int width, int height, int seed) {
  TBitmap32 b(width, height);
  std::uint32_t x = 2463534242u ^ std::uint32_t(seed * 7919);
  const double fx = 0.7 + 0.1 * (seed % 5), fy = 0.5 + 0.13 * (seed % 7);
  for (int y = 0; y < height; ++y) {
    TColor32* row = b.ScanLine(y);
    const double v = double(y) / height;
    for (int i = 0; i < width; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      const double u = double(i) / width;
      const int grain = int(x & 15) - 8;
      const int r = int(128 + 100 * std::sin(6.28 * (u * fx + seed * 0.1))) + grain;
      const int g = int(128 + 100 * std::sin(6.28 * (v * fy + u * 0.3))) + grain;
      const int bl = int(128 + 100 * std::cos(6.28 * (u + v) * 0.8)) + grain;
      row[i] = Color32(std::uint8_t(std::clamp(r, 0, 255)), std::uint8_t(std::clamp(g, 0, 255)),
                       std::uint8_t(std::clamp(bl, 0, 255)));
    }
  }
  const auto jpeg = EncodeJpeg(b, 90);
  WriteBytes(path, jpeg.data(), jpeg.size());
}

void WriteMusic(const std::string& path, double seconds) {
  const std::size_t frames = std::size_t(seconds * 44100);
  std::vector<std::int16_t> s(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto v = std::int16_t(6000 * std::sin(6.28318 * 220.0 * double(i) / 44100) +
                                3000 * std::sin(6.28318 * 331.0 * double(i) / 44100));
    s[2 * i] = s[2 * i + 1] = v;
  }
  unsigned char h[44];
  MakeWaveHeader(h, 2, 44100, 16, s.size() * 2);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(h), 44);
  out.write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size() * 2));
}

// Runs a program with its arguments (no shell); its exit status.
int Run(const std::vector<std::string>& args, bool quiet) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (quiet) {
      std::FILE* null = std::fopen("/dev/null", "w");
      if (null) dup2(fileno(null), 1);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char* ResultName(TPipelineResult r) {
  switch (r) {
    case TPipelineResult::prDone:
      return "done";
    case TPipelineResult::prStopped:
      return "stopped";
    case TPipelineResult::prEncoderFailed:
      return "failed";
    case TPipelineResult::prOutOfMemory:
      return "out of memory";
  }
  return "?";
}

void PrintReport(const TConvertReport& r, const std::string& out) {
  const auto& t = r.Times;
  std::printf("result       %s%s%s\n", ResultName(r.Result), r.Error.empty() ? "" : ": ", r.Error.c_str());
  std::printf("frames       %lld (show %lld)\n", (long long)t.Frames, (long long)r.TotalVideoFrames);
  std::printf("wall time    %.2f s\n", t.Total);
  std::printf("speed        %.1f frames/s\n", t.Total > 0 ? double(t.Frames) / t.Total : 0.0);
  std::printf("drawing      %.2f s (%.1f %%)\n", t.Drawing, t.Total > 0 ? 100 * t.Drawing / t.Total : 0.0);
  std::printf("transitions  %.2f s (%.1f %%)\n", t.Transitions,
              t.Total > 0 ? 100 * t.Transitions / t.Total : 0.0);
  std::printf("sound track  %.2f s\n", t.Audio);
  for (const auto& s : r.Substitutions) std::printf("encoder      %s\n", s.c_str());
  std::printf("file         %s (%lld bytes)\n", out.c_str(),
              (long long)(std::filesystem::exists(out) ? std::filesystem::file_size(out) : 0));
}

int ConvertOne(const std::string& project, int kind, int preset, const std::string& out) {
  // A real project plays the transitions its slides name.
  TTransitionList table;
  CreateTransitionTable(table, TTransitionTableKind::Editor);
  const TConvertReport r = ConvertProjectFile(project, kind, preset, out, table);
  PrintReport(r, out);
  return r.Result == TPipelineResult::prDone ? 0 : 1;
}

int Compare(int slides, std::string dir) {
  constexpr int kHoldMs = 3000, kFadeMs = 1000, kW = 4000, kH = 3000;
  if (dir.empty()) dir = (std::filesystem::temp_directory_path() / "lumetra-bench-convert").string();
  std::filesystem::create_directories(dir);
  const double showSeconds = slides * (kHoldMs + kFadeMs) / 1000.0;
  std::printf("making %d photos of %dx%d and %.0f s of music in %s\n", slides, kW, kH, showSeconds,
              dir.c_str());
  std::vector<std::string> photos;
  for (int i = 0; i < slides; ++i) {
    photos.push_back(dir + "/photo" + std::to_string(i) + ".jpg");
    if (!std::filesystem::exists(photos.back())) WritePhoto(photos.back(), kW, kH, i);
  }
  const std::string music = dir + "/music.wav";
  WriteMusic(music, showSeconds);
  const std::string project = dir + "/show.qpz";
  if (!WritePhotoProject(project, photos, music, std::int64_t(showSeconds * 1000), kHoldMs, kFadeMs, 0, 2)) {
    std::fprintf(stderr, "cannot write %s\n", project.c_str());
    return 1;
  }

  // Ours: HD 1920x1080, H.264 5500 kbit/s, AAC 256 kbit/s 48 kHz, x264 "medium".
  std::printf("\n== Lumetra\n");
  const std::string ours = dir + "/lumetra.mp4";
  TTransitionList table;
  FillTable(table);
  const TConvertReport r = ConvertProjectFile(project, okHD, 0, ours, table);
  PrintReport(r, ours);

  // The ffmpeg command-line tool: each photo looped for its time, fitted into 1920x1080,
  // joined with xfade, the same codecs, rates, x264 preset and length.
  std::printf("\n== ffmpeg command-line tool\n");
  const std::string base = dir + "/ffmpeg.mp4";
  const double clip = (kHoldMs + 2.0 * kFadeMs) / 1000.0, fade = kFadeMs / 1000.0;
  std::vector<std::string> args = {"ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-nostats"};
  for (const auto& p : photos) {
    for (const char* a : {"-loop", "1", "-framerate", "30", "-t"}) args.push_back(a);
    args.push_back(std::to_string(clip));
    args.push_back("-i");
    args.push_back(p);
  }
  args.push_back("-i");
  args.push_back(music);
  // Appended piece by piece: g++ 12 warns wrongly about "literal" + std::string chains.
  std::string graph;
  auto add = [&graph](std::initializer_list<std::string_view> parts) {
    for (auto p : parts) graph.append(p);
  };
  for (int i = 0; i < slides; ++i)
    add({"[", std::to_string(i),
         ":v]scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2,"
         "setsar=1,format=yuv420p,fps=30[v",
         std::to_string(i), "];"});
  std::string last = "v0";
  for (int i = 1; i < slides; ++i) {
    std::string out = "x";
    out += std::to_string(i);
    char offset[32];
    std::snprintf(offset, sizeof offset, "%.3f", i * (kHoldMs + kFadeMs) / 1000.0);
    add({"[", last, "][v", std::to_string(i), "]xfade=transition=fade:duration=", std::to_string(fade),
         ":offset=", offset, "[", out, "];"});
    last = out;
  }
  // xfade may hand on a fuller chroma format than the profile takes.
  add({"[", last, "]format=yuv420p[out]"});
  last = "out";
  for (const std::string& a : {std::string("-filter_complex"),
                               graph,
                               std::string("-map"),
                               "[" + last + "]",
                               std::string("-map"),
                               std::to_string(slides) + ":a",
                               std::string("-c:v"),
                               std::string("libx264"),
                               std::string("-preset"),
                               std::string("medium"),
                               std::string("-profile:v"),
                               std::string("high"),
                               std::string("-b:v"),
                               std::string("5500k"),
                               std::string("-c:a"),
                               std::string("aac"),
                               std::string("-b:a"),
                               std::string("256k"),
                               std::string("-ar"),
                               std::string("48000"),
                               std::string("-t"),
                               std::to_string(showSeconds),
                               base})
    args.push_back(a);
  const double t0 = Now();
  const int status = Run(args, false);
  const double baseline = Now() - t0;
  std::printf("result       %s\n", status == 0 ? "done" : "failed");
  std::printf("wall time    %.2f s\n", baseline);
  std::printf("speed        %.1f frames/s\n", baseline > 0 ? showSeconds * 30 / baseline : 0.0);
  std::printf("file         %s (%lld bytes)\n", base.c_str(),
              (long long)(std::filesystem::exists(base) ? std::filesystem::file_size(base) : 0));

  std::printf("\n== Lumetra %.2f s against ffmpeg %.2f s (%.2fx); drawing and transitions %.1f %% of ours\n",
              r.Times.Total, baseline, baseline > 0 ? r.Times.Total / baseline : 0.0,
              r.Times.Total > 0 ? 100 * (r.Times.Drawing + r.Times.Transitions) / r.Times.Total : 0.0);
  return r.Result == TPipelineResult::prDone && status == 0 ? 0 : 1;
}

// A small show of three slides at 320x240 (the quick run).
void BM_ConvertSmallShow(benchmark::State& state) {
  const std::string dir = (std::filesystem::temp_directory_path() / "lumetra-bench-small").string();
  std::filesystem::create_directories(dir);
  std::vector<std::string> photos;
  for (int i = 0; i < 3; ++i) {
    photos.push_back(dir + "/p" + std::to_string(i) + ".jpg");
    WritePhoto(photos.back(), 800, 600, i);
  }
  WriteMusic(dir + "/m.wav", 4);
  WritePhotoProject(dir + "/s.qpz", photos, dir + "/m.wav", 4000, 800, 500, 0, 0);
  TTransitionList table;
  FillTable(table);
  std::int64_t frames = 0;
  for (auto _ : state) {
    const auto r = ConvertProjectFile(dir + "/s.qpz", okWeb, 0, dir + "/s.mp4", table);
    if (r.Result != TPipelineResult::prDone) state.SkipWithError(r.Error.c_str());
    frames += r.Times.Frames;
  }
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ConvertSmallShow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace lumetra

int main(int argc, char** argv) {
  using namespace lumetra;
  std::string project, out, dir;
  int kind = okHD, preset = 0, slides = 20;
  bool compare = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--project")
      project = next();
    else if (a == "--out")
      out = next();
    else if (a == "--kind")
      kind = std::atoi(next().c_str());
    else if (a == "--preset")
      preset = std::atoi(next().c_str());
    else if (a == "--compare")
      compare = true;
    else if (a == "--slides")
      slides = std::max(2, std::atoi(next().c_str()));
    else if (a == "--dir")
      dir = next();
  }
  if (compare) return Compare(slides, dir);
  if (!project.empty()) {
    if (out.empty()) out = project + ".video";
    return ConvertOne(project, kind, preset, out);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
