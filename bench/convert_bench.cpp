// Video conversion speed.
//
//   bench_convert --project FILE --kind K --preset I --out FILE
//       converts a saved project without a window and prints frames per second, the share of
//       time spent drawing and in transitions, and the file written;
//   bench_convert --compare [--slides N] [--rounds R] [--dir DIR]
//       makes N 12-megapixel photos, a music track and a project with cross-fades, converts it
//       to 1920x1080 H.264 and, in the same run, makes the same video with the ffmpeg
//       command-line tool (each photo decoded once, repeated by the loop filter, joined with
//       xfade) and encodes our own finished frames with x264 alone (the ffmpeg tool reading
//       them raw from a pipe, fed from memory, the same encoder settings); R rounds, medians
//       printed with the processor count and the load averages. Goals: our wall time
//       at most 1.15 times x264 alone and at least 15 % below the ffmpeg graph;
//   bench_convert [Google Benchmark flags]
//       a small show converted again and again (the quick run of scripts/test).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchMusic.h"
#include "converter/ConvertProject.h"
#include "converter/VideoEncoder.h"
#include "converter/vx_video.h"
#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/model/vx_SlideShow.h"
#include "platform/StopSignals.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/testkit/ScratchDir.h"

extern "C" {
#include <libavutil/frame.h>
}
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
  test::WriteFileBytes(path, std::string(jpeg.begin(), jpeg.end()));
}

void WriteMusic(const std::string& path, double seconds) {
  const std::size_t frames = std::size_t(seconds * 44100);
  std::vector<std::int16_t> s(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto v = std::int16_t(6000 * std::sin(6.28318 * 220.0 * double(i) / 44100) +
                                3000 * std::sin(6.28318 * 331.0 * double(i) / 44100));
    s[2 * i] = s[2 * i + 1] = v;
  }
  WriteBenchWave(path, s);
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
    case TPipelineResult::prNothingToShow:
      return "nothing to show";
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
  // A failed conversion may leave no file, or a name that is a folder.
  std::error_code ec;
  const auto size = std::filesystem::file_size(out, ec);
  std::printf("file         %s (%lld bytes)\n", out.c_str(), ec ? 0LL : (long long)size);
}

int ConvertOne(const std::string& project, int kind, int preset, const std::string& out) {
  // A real project plays the transitions its slides name.
  TTransitionList table;
  CreateTransitionTable(table, TTransitionTableKind::Editor);
  // Ctrl+C and SIGTERM stop the conversion as the stop button does: the video made so far is
  // finished and the temporaries removed before the program ends.
  std::atomic<bool> stop{false};
  TStopSignals signals([&] { stop = true; });
  const TConvertReport r = ConvertProjectFile(project, kind, preset, out, table, &stop);
  PrintReport(r, out);
  return r.Result == TPipelineResult::prDone ? 0 : 1;
}

// Our finished frames in the encoder's own format, each distinct frame kept once in memory,
// with the order in which the encoder gets them.
class TFrameRecorder final : public IFrameEncoder {
 public:
  explicit TFrameRecorder(const TEncoderSetup& setup) : converter_(setup) {}
  TEncodeResult AddFrame(const TBitmap32& b) override {
    const bool same = previous_.Width() == b.Width() && previous_.Height() == b.Height() &&
                      std::equal(b.Bits(), b.Bits() + b.PixelCount(), previous_.Bits());
    if (!same) {
      previous_ = b;
      converter_.Convert(b, frame_);
      const AVFrame* f = frame_.Frame();
      std::string& raw = Frames.emplace_back();
      for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? f->width / 2 : f->width, h = plane ? f->height / 2 : f->height;
        for (int y = 0; y < h; ++y)
          raw.append(reinterpret_cast<const char*>(f->data[plane] + std::ptrdiff_t(y) * f->linesize[plane]),
                     std::size_t(w));
      }
    }
    Order.push_back(int(Frames.size()) - 1);
    return TEncodeResult::erOk;
  }
  std::int64_t FrameAdded() const override { return std::int64_t(Order.size()); }
  bool Stoped() const override { return false; }
  std::vector<std::string> Frames;  // the distinct frames, planes one after another
  std::vector<int> Order;

 private:
  TFrameConverter converter_;
  TEncoderFrame frame_;
  TBitmap32 previous_;
};

// Runs args with frames (in order) written from memory to its standard input; exit status.
// Nothing is read from a disk while it runs: the baseline measures the encoder alone.
int RunFeeding(const std::vector<std::string>& args, const std::vector<std::string>& frames,
               const std::vector<int>& order) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[0], 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  ::close(pipeFds[0]);
  for (const int i : order) {
    const std::string& frame = frames[std::size_t(i)];
    const char* p = frame.data();
    std::size_t left = frame.size();
    while (left > 0) {
      const ssize_t n = ::write(pipeFds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= std::size_t(n);
    }
    if (left > 0) break;
  }
  ::close(pipeFds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The processors this process may run on and the system's load averages (1, 5 and 15
// minutes): a baseline taken on a busy machine measures the others too.
std::string MachineLoad() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cores =
      sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(sysconf(_SC_NPROCESSORS_ONLN));
  double load[3] = {-1, -1, -1};
  char text[128];
  if (getloadavg(load, 3) == 3)
    std::snprintf(text, sizeof text, "%d cores, load average %.2f %.2f %.2f", cores, load[0], load[1],
                  load[2]);
  else
    std::snprintf(text, sizeof text, "%d cores, load average unknown", cores);
  return text;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int Compare(int slides, int rounds, std::string dir) {
  constexpr int kHoldMs = 3000, kFadeMs = 1000, kW = 4000, kH = 3000, kRate = 30;
  if (dir.empty()) dir = test::KeptScratchFolder("lumetra-bench-convert");  // photos kept for the next run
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
  TTransitionList table;
  FillTable(table);

  // Our finished frames, for x264 alone: the same frames our encoder gets, converted the same
  // way, kept in memory.
  TEncoderSetup setup;
  std::vector<int> order;
  std::vector<std::string> distinctFrames;
  {
    TSlideShow show;
    TSlideRenderer renderer;
    show.Renderer = &renderer;
    if (!show.LoadFromFile(project).empty()) return 1;
    const TVideoOutputOptions preset = TVideo(show.ScreenProportion).GetPreset(okHD, 0);
    setup = ResolveEncoderSetup(preset, false);
    TAviConverter converter(show, table);
    TFramePipeline pipeline = converter.MakePipeline(preset);
    TFrameRecorder recorder(setup);
    if (converter.RunPipeline(pipeline, recorder) != TPipelineResult::prDone) return 1;
    order = std::move(recorder.Order);
    distinctFrames = std::move(recorder.Frames);
  }
  std::size_t bytes = 0;
  for (const auto& f : distinctFrames) bytes += f.size();
  std::printf("%zu frames, %zu distinct (%zu MB in memory), recorded for x264 alone\n", order.size(),
              distinctFrames.size(), bytes >> 20);

  // The ffmpeg command-line tool: each photo decoded once, fitted into 1920x1080 once, repeated
  // by the loop filter for its time, joined with xfade; the same codecs, rates, x264 settings.
  const std::string base = dir + "/ffmpeg.mp4";
  const int clipFrames = (kHoldMs + 2 * kFadeMs) * kRate / 1000;
  std::vector<std::string> graphArgs = {"ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-nostats"};
  for (const auto& p : photos) {
    for (const char* a : {"-framerate", "30", "-i"}) graphArgs.push_back(a);
    graphArgs.push_back(p);
  }
  graphArgs.push_back("-i");
  graphArgs.push_back(music);
  // Appended piece by piece: g++ 12 warns wrongly about "literal" + std::string chains.
  std::string graph;
  auto add = [&graph](std::initializer_list<std::string_view> parts) {
    for (auto p : parts) graph.append(p);
  };
  for (int i = 0; i < slides; ++i)
    add({"[", std::to_string(i),
         ":v]scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2,"
         "setsar=1,format=yuv420p,loop=loop=",
         std::to_string(clipFrames - 1), ":size=1:start=0,setpts=N/30/TB,fps=30[v", std::to_string(i), "];"});
  std::string last = "v0";
  for (int i = 1; i < slides; ++i) {
    std::string out = "x";
    out += std::to_string(i);
    char offset[32];
    std::snprintf(offset, sizeof offset, "%.3f", i * (kHoldMs + kFadeMs) / 1000.0);
    add({"[", last, "][v", std::to_string(i), "]xfade=transition=fade:duration=",
         std::to_string(kFadeMs / 1000.0), ":offset=", offset, "[", out, "];"});
    last = out;
  }
  // xfade may hand on a fuller chroma format than the profile takes.
  add({"[", last, "]format=yuv420p[out]"});
  const std::string vb = std::to_string(setup.VideoBitrate / 1000) + "k";
  for (const std::string& a : {std::string("-filter_complex"),
                               graph,
                               std::string("-map"),
                               std::string("[out]"),
                               std::string("-map"),
                               std::to_string(slides) + ":a",
                               std::string("-c:v"),
                               std::string("libx264"),
                               std::string("-preset"),
                               std::string("medium"),
                               std::string("-profile:v"),
                               std::string("high"),
                               std::string("-b:v"),
                               vb,
                               std::string("-c:a"),
                               std::string("aac"),
                               std::string("-b:a"),
                               std::string("256k"),
                               std::string("-ar"),
                               std::string("48000"),
                               std::string("-t"),
                               std::to_string(showSeconds),
                               base})
    graphArgs.push_back(a);

  // x264 alone on our frames, with our encoder's settings.
  const std::string alone = dir + "/x264.mp4";
  std::vector<std::string> aloneArgs = {
      "ffmpeg",       "-y",
      "-hide_banner", "-loglevel",
      "error",        "-nostats",
      "-f",           "rawvideo",
      "-pix_fmt",     "yuv420p",
      "-s",           std::to_string(setup.Width) + "x" + std::to_string(setup.Height),
      "-r",           "30",
      "-i",           "pipe:0",
      "-c:v",         "libx264",
      "-preset",      setup.X264Preset.empty() ? "medium" : setup.X264Preset,
      "-profile:v",   setup.X264Profile.empty() ? "high" : setup.X264Profile,
      "-b:v",         vb};
  if (setup.MaxRate > 0) aloneArgs.insert(aloneArgs.end(), {"-maxrate", std::to_string(setup.MaxRate)});
  if (setup.BufferSize > 0) aloneArgs.insert(aloneArgs.end(), {"-bufsize", std::to_string(setup.BufferSize)});
  if (setup.HighDefinition)
    aloneArgs.insert(aloneArgs.end(),
                     {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"});
  aloneArgs.insert(aloneArgs.end(), {"-an", alone});

  std::vector<double> ours, graphTimes, aloneTimes;
  bool ok = true;
  const std::string loadBefore = MachineLoad();
  std::printf("machine      %s\n", loadBefore.c_str());
  for (int round = 1; round <= rounds; ++round) {
    std::printf("\n== round %d of %d\n-- Lumetra\n", round, rounds);
    const std::string ourFile = dir + "/lumetra.mp4";
    const TConvertReport r = ConvertProjectFile(project, okHD, 0, ourFile, table);
    PrintReport(r, ourFile);
    ok = ok && r.Result == TPipelineResult::prDone;
    ours.push_back(r.Times.Total);

    std::printf("-- ffmpeg graph, each photo decoded once\n");
    double t0 = Now();
    int status = Run(graphArgs, false);
    graphTimes.push_back(Now() - t0);
    std::printf("result       %s\nwall time    %.2f s\n", status == 0 ? "done" : "failed", graphTimes.back());
    ok = ok && status == 0;

    std::printf("-- x264 alone on our frames\n");
    t0 = Now();
    status = RunFeeding(aloneArgs, distinctFrames, order);
    aloneTimes.push_back(Now() - t0);
    std::printf("result       %s\nwall time    %.2f s\n", status == 0 ? "done" : "failed", aloneTimes.back());
    ok = ok && status == 0;
  }
  const double o = Median(ours), g = Median(graphTimes), x = Median(aloneTimes);
  const double frames = double(order.size());
  std::printf("\n== medians of %d rounds (%zu frames)\n", rounds, order.size());
  std::printf("machine      before: %s\n             after:  %s\n", loadBefore.c_str(),
              MachineLoad().c_str());
  std::printf("Lumetra      %.2f s  %.2f ms/frame\n", o, 1000 * o / frames);
  std::printf("ffmpeg graph %.2f s  %.2f ms/frame\n", g, 1000 * g / frames);
  std::printf("x264 alone   %.2f s  %.2f ms/frame\n", x, 1000 * x / frames);
  std::printf("Lumetra / x264 alone   %.3f (goal at most 1.15)\n", x > 0 ? o / x : 0.0);
  std::printf("Lumetra below graph    %.1f %% (goal at least 15 %%)\n", g > 0 ? 100 * (1 - o / g) : 0.0);
  return ok ? 0 : 1;
}

// A small show of three slides at 320x240 (the quick run).
void BM_ConvertSmallShow(benchmark::State& state) {
  const test::TScratchDir scratch("lumetra-bench-small");
  const std::string& dir = scratch.Path();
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
}
BENCHMARK(BM_ConvertSmallShow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace lumetra

int main(int argc, char** argv) {
  using namespace lumetra;
  std::string project, out, dir;
  int kind = okHD, preset = 0, slides = 10, rounds = 1;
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
    else if (a == "--rounds")
      rounds = std::max(1, std::atoi(next().c_str()));
    else if (a == "--dir")
      dir = next();
  }
  if (compare) return Compare(slides, rounds, dir);
  if (!project.empty()) {
    if (out.empty()) out = project + ".video";
    return ConvertOne(project, kind, preset, out);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
