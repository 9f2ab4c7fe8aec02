// Saves killed at random moments (SIGKILL of a process saving in a loop): the target always
// holds the old or the new content, and the next save leaves no temporary behind. Each test
// prints what the kills left before that next save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "ModelFakes.h"
#include "TestUtil.h"
#include "core/drawing/GR32_TextLayers.h"
#include "core/model/vx_SlideShow.h"
#include "core/show/vx_ExeConverter.h"
#include "core/templates/vx_Templates.h"
#include "platform/SafeFile.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TScopedEnvironment;
using test::TTempDir;
using test::WriteFileBytes;

constexpr int kKills = 30;

// Forks a process that saves variant 0, 1, 0, 1... until it is killed, and kills it (SIGKILL)
// delayUs after its first save began. False when it ended by itself: a save failed.
bool KillWhileSaving(const std::function<bool(int)>& save, int delayUs) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const char started = 's';
    if (::write(fds[1], &started, 1) != 1) ::_exit(2);
    for (int i = 0;; ++i)
      if (!save(i % 2)) ::_exit(3);
  }
  ::close(fds[1]);
  char c = 0;
  const bool started = ::read(fds[0], &c, 1) == 1;
  ::close(fds[0]);
  if (started) std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The temporaries of a folder: how many and their bytes (folders with what they hold).
std::pair<int, std::int64_t> Temporaries(const std::string& folder) {
  int count = 0;
  std::int64_t bytes = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (!IsTemporaryName(e.path().filename().string())) continue;
    ++count;
    if (e.is_directory()) {
      for (const auto& f : fs::recursive_directory_iterator(e.path()))
        if (f.is_regular_file()) bytes += std::int64_t(f.file_size());
    } else if (e.is_regular_file()) {
      bytes += std::int64_t(e.file_size());
    }
  }
  return {count, bytes};
}

struct TKillFigures {
  int Kills = 0;
  int Old = 0, New = 0;  // the target held variant 0 / variant 1 after the kill
  int Left = 0;          // kills after which a temporary was there
  std::int64_t LeftBytes = 0;
  double SaveMs = 0;
};

// kKills rounds of: a child saving in a loop killed at a random moment; the target must hold
// one of the two variants (classify answers 0, 1 or -1); then a save of this process must
// leave no temporary in folder.
TKillFigures KillRounds(const std::string& what, const std::string& folder,
                        const std::function<bool(int)>& save, const std::function<int()>& classify) {
  TKillFigures f;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(save(1));
  EXPECT_TRUE(save(0));
  f.SaveMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 2;
  std::mt19937 random(29);
  // Kills fall anywhere in the first two saves of the child (a child that lives longer only
  // takes longer to end).
  std::uniform_int_distribution<int> delay(0, int(f.SaveMs * 1500) + 500);
  for (int k = 0; k < kKills; ++k) {
    SCOPED_TRACE(what + " kill " + std::to_string(k));
    if (!KillWhileSaving(save, delay(random))) {
      ADD_FAILURE() << "the saving process was not killed (a save failed)";
      break;
    }
    ++f.Kills;
    const int held = classify();
    EXPECT_TRUE(held == 0 || held == 1) << "the target holds neither the old nor the new content";
    (held == 0 ? f.Old : f.New) += held >= 0;
    const auto [count, bytes] = Temporaries(folder);
    f.Left += count > 0;
    f.LeftBytes += bytes;
    EXPECT_TRUE(save(k % 2));
    EXPECT_EQ(Temporaries(folder).first, 0) << "after the next save";
  }
  std::printf(
      "[ figures  ] %s: %d kills (a save takes %.1f ms); target old %d, new %d, damaged %d; "
      "a temporary was left after %d kills (%lld bytes in all); after the next save none\n",
      what.c_str(), f.Kills, f.SaveMs, f.Old, f.New, f.Kills - f.Old - f.New, f.Left, (long long)f.LeftBytes);
  return f;
}

// Unnamed files where the file system allows them, or recognisable names from the start.
class InterruptedSave : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { UseUnnamedFiles(GetParam()); }
  void TearDown() override { UseUnnamedFiles(true); }
  std::string Mode() const { return GetParam() ? "unnamed" : "named"; }
  TTempDir dir;
};

TEST_P(InterruptedSave, Project) {
  // A small project and a larger one (a few hundred kilobytes of text), so that kills land
  // mid-write.
  TSlideShow shows[2];
  for (int v = 0; v < 2; ++v) {
    for (int i = 0; i < (v == 0 ? 1 : 800); ++i) {
      auto slide = std::make_unique<TSlide>();
      slide->Name = "Slide " + std::to_string(i);
      auto picture = std::make_unique<TImageObject>();
      picture->FileName = dir.File("photos/picture " + std::to_string(i) + ".jpg");
      slide->AddObject(std::move(picture));
      shows[v].AddSlide(std::move(slide));
    }
  }
  const std::string target = dir.File("show.qpz");
  std::string variants[2];
  for (int v = 0; v < 2; ++v) {
    ASSERT_TRUE(shows[v].SaveToFile(dir.File("ref" + std::to_string(v))));
    variants[v] = ReadFileBytes(dir.File("ref" + std::to_string(v)));
    fs::remove(dir.File("ref" + std::to_string(v)));
  }
  KillRounds(
      "project (" + Mode() + ")", dir.Path(), [&](int v) { return shows[v].SaveToFile(target); },
      [&] {
        const std::string held = ReadFileBytes(target);
        return held == variants[0] ? 0 : held == variants[1] ? 1 : -1;
      });
  TSlideShow loaded;
  EXPECT_EQ(loaded.LoadFromFile(target), "");
}

TEST_P(InterruptedSave, ShowFile) {
  WriteFileBytes(dir.File("Playvane1.dat"),
                 "\x7f"
                 "ELF player stub");
  // Two tracks of a megabyte or so: the show file is mostly music.
  WriteFileBytes(dir.File("a.mp3"), std::string(3 << 19, 'a'));
  WriteFileBytes(dir.File("b.mp3"), std::string(2 << 19, 'b'));
  fs::create_directories(dir.File("out"));
  test::TFakeRenderer renderer;
  TSlideShow show;
  show.Renderer = &renderer;
  auto slide = std::make_unique<TSlide>();
  slide->EffectMask = -1;
  show.AddSlide(std::move(slide));
  auto track = std::make_unique<TSoundObject>();
  track->Duration = 1000;
  show.Music.push_back(std::move(track));
  TShowWriteEnv env;
  env.StubFolder = dir.Path();
  env.DataFolder = dir.Path();
  env.ExportWidth = 160;
  env.ExportHeight = 120;
  auto save = [&](int v, const std::string& target) {
    show.GetMusic(0)->FileName = dir.File(v == 0 ? "a.mp3" : "b.mp3");
    std::string error;
    return WriteShowExe(show, target, error, env) && error.empty();
  };
  std::string variants[2];
  for (int v = 0; v < 2; ++v) {
    ASSERT_TRUE(save(v, dir.File("ref")));
    variants[v] = ReadFileBytes(dir.File("ref"));
  }
  ASSERT_NE(variants[0], variants[1]);
  const std::string target = dir.File("out/Holiday");
  KillRounds(
      "show file (" + Mode() + ")", dir.File("out"), [&](int v) { return save(v, target); },
      [&] {
        const std::string held = ReadFileBytes(target);
        return held == variants[0] ? 0 : held == variants[1] ? 1 : -1;
      });
}

// A template is built in a private folder that is renamed into place: files inside it are
// written the one way whatever the file system.
TEST(InterruptedTemplateSave, SlideTemplate) {
  TTempDir dir;
  const TScopedEnvironment home{{"HOME", dir.Path()}, {"XDG_DATA_HOME", dir.File("data")}};
  TRandom random{5};
  SetModelRandom(&random);
  // Each variant copies its own photo into the template's folder.
  fs::create_directories(dir.File("photos"));
  WriteFileBytes(dir.File("photos/sea.jpg"), std::string(1 << 19, 's'));
  WriteFileBytes(dir.File("photos/hill.jpg"), std::string(1 << 19, 'h'));
  TLayerCollection view(1600, 900);
  view.CanvasBitmap().SetSize(4, 4);
  view.CanvasBitmap().Clear(0xFF2040A0u);
  std::unique_ptr<TSlide> slides[2];
  for (int v = 0; v < 2; ++v) {
    slides[v] = std::make_unique<TSlide>();
    slides[v]->Name = "Edited";
    auto p = std::make_unique<TImageObject>();
    p->FileName = dir.File(v == 0 ? "photos/sea.jpg" : "photos/hill.jpg");
    slides[v]->AddObject(std::move(p));
  }
  auto save = [&](int v, const std::string& name) {
    std::string error = "stale";
    SaveSlideTemplate(name, view, *slides[v], false, false, TFloatRect{},
                      std::make_unique<TBackgroundObject>(), false, "", true, error);
    return error.empty();
  };
  // A template folder's files and their bytes.
  auto contents = [](const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
      files[e.path().filename().string()] = ReadFileBytes(e.path().string());
    return files;
  };
  EXPECT_EQ(InitSlideTemplates(), "");
  const std::string user = UserTemplateFolder();
  std::map<std::string, std::string> variants[2];
  for (int v = 0; v < 2; ++v) {
    ASSERT_TRUE(save(v, "Ref" + std::to_string(v)));
    variants[v] = contents(user + "Ref" + std::to_string(v));
  }
  ASSERT_EQ(variants[0].size(), 3u);  // the slide, its preview and the photo
  KillRounds(
      "slide template", user, [&](int v) { return save(v, "Trip"); },
      [&] {
        const auto held = contents(user + "Trip");
        return held == variants[0] ? 0 : held == variants[1] ? 1 : -1;
      });
  // The private folder of a save that was killed is never listed, and goes at the next start.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string stale = MakeTemporaryFolder(user, "Trip", true, 0755);
    WriteFileBytes(stale + "/Template.vqtm", "x");
    WriteFileBytes(stale + "/Template.jpg", "x");
    ::_exit(0);
  }
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(Temporaries(user).first, 1);
  ListSlideTemplates();
  EXPECT_EQ(std::count_if(SlideTemplateList.begin(), SlideTemplateList.end(),
                          [](const std::string& f) { return f.find(".lumetra-") != std::string::npos; }),
            0);
  EXPECT_EQ(InitSlideTemplates(), "");
  EXPECT_EQ(Temporaries(user).first, 0);

  SetModelRandom(nullptr);
  SlideTemplateList.clear();
}

INSTANTIATE_TEST_SUITE_P(Files, InterruptedSave, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

}  // namespace
}  // namespace lumetra
