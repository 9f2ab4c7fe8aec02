// A conversion ended by SIGINT or SIGTERM at moments spread over its run: the program stops as
// by the stop button, keeps the old video and removes its temporaries; only a finished
// conversion replaces the video. The test prints what the runs left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "TestMedia.h"
#include "TestTransitions.h"
#include "converter/ConvertProject.h"
#include "platform/SafeFile.h"
#include "platform/StopSignals.h"
#include "platform/jpeg/JpegCodec.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using test::TScratchDir;

constexpr int kRuns = 10;

// The conversion as a program runs it: SIGINT and SIGTERM set its stop. Exit code 0 done,
// 1 stopped, 2 failed. Tells the parent through ready once the signals are routed.
[[noreturn]] void ConvertAndExit(const std::string& project, const std::string& out, int ready) {
  std::atomic<bool> stop{false};
  TStopSignals signals([&] { stop = true; });
  const char c = 'r';
  if (::write(ready, &c, 1) != 1) ::_exit(4);
  ::close(ready);
  auto table = test::MakeTestTransitionTable();
  const TConvertReport r = ConvertProjectFile(project, okMobile, 0, out, *table, &stop);
  std::fflush(nullptr);
  // Still inside the signals' scope: a late signal changes nothing.
  ::_exit(r.Result == TPipelineResult::prDone ? 0 : r.Result == TPipelineResult::prStopped ? 1 : 2);
}

struct TRun {
  int Status = 0;  // waitpid's
  double Seconds = 0;
};

// Runs the conversion in a child process; sends it signal delayMs after it is ready (never when
// delayMs < 0).
TRun RunConversion(const std::string& project, const std::string& out, int delayMs, int signal = SIGTERM) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ConvertAndExit(project, out, fds[1]);
  }
  ::close(fds[1]);
  char c = 0;
  const bool ready = ::read(fds[0], &c, 1) == 1;
  ::close(fds[0]);
  if (ready && delayMs >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ::kill(pid, signal);
  }
  TRun run;
  ::waitpid(pid, &run.Status, 0);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return run;
}

void WritePhoto(const std::string& path, int seed) {
  TBitmap32 b(320, 240);
  b.Clear(Color32(std::uint8_t(60 * seed), 120, 200));
  const auto jpeg = EncodeJpeg(b, 85);
  test::WriteFileBytes(path, std::string(jpeg.begin(), jpeg.end()));
}

TEST(InterruptedConversion, ASignalKeepsTheOldVideoAndLeavesNoTemporary) {
  TScratchDir dir;
  fs::create_directories(dir.File("in"));
  fs::create_directories(dir.File("out"));
  fs::create_directories(dir.File("tmp"));
  // The children's temporary folders go here, apart from everyone else's.
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string savedTmp = oldTmp ? oldTmp : "";
  ::setenv("TMPDIR", dir.File("tmp").c_str(), 1);

  std::vector<std::string> photos;
  for (int i = 0; i < 2; ++i) {
    photos.push_back(dir.File("in/photo" + std::to_string(i) + ".jpg"));
    WritePhoto(photos.back(), i);
  }
  test::WriteSineWav(dir.File("in/music.wav"), 2.0);
  const std::string project = dir.File("in/show.qpz");
  ASSERT_TRUE(WritePhotoProject(project, photos, dir.File("in/music.wav"), 2000, 600, 300, 0, 0));
  const std::string video = dir.File("out/video.mp4");
  const std::string old = "the old video";

  // A whole run first: how long a conversion takes here.
  test::WriteFileBytes(video, old);
  const TRun whole = RunConversion(project, video, -1);
  ASSERT_TRUE(WIFEXITED(whole.Status));
  ASSERT_EQ(WEXITSTATUS(whole.Status), 0);
  ASSERT_NE(test::ReadFileBytes(video), old);

  int kept = 0, done = 0;
  for (int k = 0; k < kRuns; ++k) {
    // From the very start to past the end, evenly, so that every stage is hit.
    const int delayMs = int(whole.Seconds * 1000 * k / (kRuns - 1));
    const int signal = k % 2 ? SIGINT : SIGTERM;
    SCOPED_TRACE(std::string(signal == SIGINT ? "SIGINT" : "SIGTERM") + " after " + std::to_string(delayMs) +
                 " ms");
    test::WriteFileBytes(video, old);
    const TRun run = RunConversion(project, video, delayMs, signal);
    ASSERT_TRUE(WIFEXITED(run.Status)) << "the program did not end by itself";
    const int code = WEXITSTATUS(run.Status);
    EXPECT_TRUE(code == 0 || code == 1) << code;
    // Nothing but the video beside it, nothing in the temporary folder.
    EXPECT_EQ(test::ListFolder(dir.File("out")), std::vector<std::string>{"video.mp4"});
    EXPECT_EQ(test::ListFolder(dir.File("tmp")), std::vector<std::string>{});
    const std::string held = test::ReadFileBytes(video);
    if (code == 1) {
      // However far it got, a stopped conversion leaves the old video in place.
      EXPECT_EQ(held, old) << "a stopped conversion replaced the video";
      ++kept;
      continue;
    }
    EXPECT_NE(held, old) << "a finished conversion must replace the video";
    const auto p = test::Probe(video);
    ASSERT_NE(p.First("video"), nullptr);
    EXPECT_GE(std::stoi(p.First("video")->at("nb_read_frames")), 1);
    ++done;
  }
  EXPECT_GE(kept, 1);  // the first run is stopped before its first frame
  std::printf(
      "[ figures  ] conversion: a run takes %.2f s; %d runs with SIGINT or SIGTERM: stopped with "
      "the old video kept %d, finished %d; temporaries left: none\n",
      whole.Seconds, kRuns, kept, done);

  if (oldTmp)
    ::setenv("TMPDIR", savedTmp.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

// A killed conversion (SIGKILL: no chance to clean up) leaves its temporaries; the next
// conversion removes them.
TEST(InterruptedConversion, TheNextConversionRemovesWhatAKilledOneLeft) {
  TScratchDir dir;
  fs::create_directories(dir.File("tmp"));
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string savedTmp = oldTmp ? oldTmp : "";
  ::setenv("TMPDIR", dir.File("tmp").c_str(), 1);
  UseUnnamedFiles(false);  // a named file beside the video, as where unnamed files are not had
  const pid_t pid = ::fork();
  if (pid == 0) {
    TSafeFile part(dir.File("video.mp4"));
    MakeTemporaryFolder(dir.File("tmp"), "lumetra-video", false);
    ::kill(::getpid(), SIGKILL);
  }
  ::waitpid(pid, nullptr, 0);
  UseUnnamedFiles(true);
  EXPECT_EQ(test::ListFolder(dir.File("tmp")).size(), 1u);
  EXPECT_EQ(test::ListFolder(dir.Path()).size(), 2u);

  std::vector<std::string> photos{dir.File("photo.jpg")};
  WritePhoto(photos[0], 1);
  test::WriteSineWav(dir.File("music.wav"), 1.0);
  ASSERT_TRUE(WritePhotoProject(dir.File("show.qpz"), photos, dir.File("music.wav"), 1000, 300, 200, 0, 0));
  const TRun run = RunConversion(dir.File("show.qpz"), dir.File("video.mp4"), -1);
  ASSERT_TRUE(WIFEXITED(run.Status));
  EXPECT_EQ(WEXITSTATUS(run.Status), 0);
  EXPECT_EQ(test::ListFolder(dir.File("tmp")), std::vector<std::string>{});
  auto names = test::ListFolder(dir.Path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"music.wav", "photo.jpg", "show.qpz", "tmp", "video.mp4"}));

  if (oldTmp)
    ::setenv("TMPDIR", savedTmp.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace lumetra
