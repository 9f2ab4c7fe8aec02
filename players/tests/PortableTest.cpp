// The built players as their users get them: what they need from the system (readelf), and real
// show files written from them played by the program itself under SDL's dummy drivers.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>

#include "PlayerTestKit.h"
#include "ShowFixture.h"
#include "players/PlayerSdl.h"

namespace lumetra {
namespace {

using test::TTempDir;

std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

const std::vector<std::string> kDummy = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

// The symbols a program or library takes from (undefined) or gives to (defined) others.
std::set<std::string> DynamicSymbols(const std::string& path, bool undefined) {
  std::set<std::string> names;
  std::istringstream lines(Capture("objdump -T '" + path + "'"));
  for (std::string line; std::getline(lines, line);) {
    if ((line.find("*UND*") != std::string::npos) != undefined) continue;
    const auto space = line.find_last_of(' ');
    if (space != std::string::npos && line.find(" SDL_") != std::string::npos)
      names.insert(line.substr(space + 1));
  }
  return names;
}

// Debian 11 and Ubuntu 20.04: glibc 2.31 (where threads are still libpthread's) and SDL 2.0.14.
TEST(PortablePlayers, NeedOnlyTheCLibraryAndSdlOfDebian11) {
  const std::string oldSdl =
      std::string(LUMETRA_PLAYER_SYSROOT) + "/usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0";
  ASSERT_TRUE(std::filesystem::exists(oldSdl)) << "scripts/player-sysroot makes " << LUMETRA_PLAYER_SYSROOT;
  EXPECT_EQ(std::filesystem::canonical(oldSdl).filename(), "libSDL2-2.0.so.0.14.0");
  const std::set<std::string> sdl2014 = DynamicSymbols(oldSdl, false);
  ASSERT_GT(sdl2014.size(), 500u);
  for (const char* stub : {"Playvane1.dat", "Playvane2.dat"}) {
    const std::string path = test::BinDir() + "/" + stub;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const std::string dyn = Capture("readelf -d '" + path + "'");
    std::set<std::string> needed;
    const std::regex lib(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
    for (std::sregex_iterator it(dyn.begin(), dyn.end(), lib), e; it != e; ++it) needed.insert((*it)[1]);
    for (const auto& n : needed)
      EXPECT_TRUE(n == "libc.so.6" || n == "libm.so.6" || n == "libpthread.so.0" || n == "libSDL2-2.0.so.0" ||
                  n.rfind("ld-linux", 0) == 0)
          << stub << " needs " << n;
    EXPECT_TRUE(needed.count("libSDL2-2.0.so.0")) << stub;
    EXPECT_EQ(dyn.find("RPATH"), std::string::npos) << stub;
    EXPECT_EQ(dyn.find("RUNPATH"), std::string::npos) << stub;
    const std::string versions = Capture("readelf -V --wide '" + path + "'");
    const std::regex glibc(R"(GLIBC_2\.(\d+))");
    int newest = 0;
    for (std::sregex_iterator it(versions.begin(), versions.end(), glibc), e; it != e; ++it)
      newest = std::max(newest, std::stoi((*it)[1]));
    EXPECT_GT(newest, 0) << stub;
    EXPECT_LE(newest, 31) << stub << " needs GLIBC_2." << newest;
    const std::set<std::string> wanted = DynamicSymbols(path, true);
    EXPECT_GT(wanted.size(), 20u) << stub;
    for (const auto& name : wanted)
      EXPECT_TRUE(sdl2014.count(name)) << stub << " needs " << name << " (not in SDL 2.0.14)";
    EXPECT_EQ(Capture("readelf -p .comment '" + path + "' 2>/dev/null").find("Qt"), std::string::npos);
  }
}

TEST(PortablePlayers, ShowFileWrittenFromTheStubPlaysToItsEnd) {
  TTempDir dir;
  test::MakeTone(dir.File("a.mp3"), "libmp3lame", 440, 0.5);
  test::MakeTone(dir.File("b.m4a"), "aac", 660, 0.5);
  test::TTestShow testShow;
  testShow.Stub = test::BinDir() + "/Playvane1.dat";
  testShow.Slides = {{0x0000FF, 46, 3, 300, 300}, {0x00FF00, 7, -1, 300, 300}, {0xFF0000, 45, -1, 300, 0}};
  testShow.Tracks = {dir.File("a.mp3"), dir.File("b.m4a")};
  testShow.Settings = [](TSlideShow& s) {
    s.FullScreen = false;
    s.WindowWidth = 320;
    s.WindowHeight = 240;
    s.EventEndShow = 0;
  };
  const std::string show = test::WriteTestShow(dir, testShow);
  EXPECT_EQ(test::RunProcess({show}, kDummy, test::kHungAfterMs), 0);

  // The same show cut short: the message and exit code 1, at once.
  const std::string bytes = test::ReadFileBytes(show);
  test::WriteFileBytes(dir.File("cut"), bytes.substr(0, bytes.size() - 100));
  std::filesystem::permissions(dir.File("cut"), std::filesystem::perms::owner_all);
  EXPECT_EQ(test::RunProcess({dir.File("cut")}, kDummy, test::kHungAfterMs), 1);
  // The bare stub holds no show.
  EXPECT_EQ(test::RunProcess({testShow.Stub}, kDummy, test::kHungAfterMs), 1);
}

TEST(PortablePlayers, ScreensaverCommandLine) {
  TTempDir dir;
  test::TTestShow testShow;
  testShow.Stub = test::BinDir() + "/Playvane2.dat";
  testShow.Screensaver = true;
  testShow.Slides = {{0x0000FF, 45, -1, 200, 0}, {0x00FF00, 45, -1, 200, 0}};
  testShow.Settings = [](TSlideShow& s) { s.EventEndShow = 0; };
  const std::string saver = test::WriteTestShow(dir, testShow, "saver");
  // Commands that end at once.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/p"}, {"/p", "abc"}, {"-window-id", "0xZZ"}, {"-root"}}) {
    std::vector<std::string> argv = {saver};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(test::RunProcess(argv, kDummy, test::kHungAfterMs), 0) << args[0];
  }
  // Showing it: it starts again at its end (forced), so it is still playing when stopped.
  bool timedOut = false;
  test::RunProcess({saver, "/s"}, kDummy, 3000, &timedOut);
  EXPECT_TRUE(timedOut);
}

// Which of SDL's video drivers may play a show: one that draws nowhere only when asked for.
TEST(PortablePlayers, VideoDriversThatDrawNowhereOnlyWhenAskedFor) {
  const struct {
    const char* driver;
    const char* requested;
    bool mayPlay;
  } cases[] = {
      {"x11", nullptr, true},
      {"wayland", nullptr, true},
      {"KMSDRM", nullptr, true},
      {"directfb", "", true},
      {"offscreen", nullptr, false},
      {"offscreen", "", false},
      {"dummy", nullptr, false},
      {"evdev", nullptr, false},
      {"offscreen", "x11", false},
      {"dummy", "dummyish", false},
      {"dummy", "dummy", true},
      {"offscreen", "offscreen", true},
      {"dummy", "x11,wayland,Dummy", true},
      {"evdev", "evdev", true},
      {"", "dummy", false},
      {nullptr, "dummy", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(player::VideoDriverMayPlay(c.driver, c.requested), c.mayPlay)
        << (c.driver ? c.driver : "(none)") << " asked for " << (c.requested ? c.requested : "(none)");
}

// Without a display (none named, or one that refuses the connection) SDL would fall back to a
// driver that draws nowhere: both players say so and end with an error instead of playing unseen.
TEST(PortablePlayers, WithoutADisplayBothPlayersSaySoAndEnd) {
  TTempDir dir;
  test::TTestShow showFile;
  showFile.Stub = test::BinDir() + "/Playvane1.dat";
  showFile.Slides = {{0x0000FF, 45, -1, 300, 0}, {0x00FF00, 45, -1, 300, 0}};
  showFile.Settings = [](TSlideShow& s) { s.EventEndShow = 0; };
  const std::string show = test::WriteTestShow(dir, showFile);
  test::TTestShow saverFile = showFile;
  saverFile.Stub = test::BinDir() + "/Playvane2.dat";
  saverFile.Screensaver = true;
  const std::string saver = test::WriteTestShow(dir, saverFile, "saver");
  // An X display number no server listens on.
  int unused = 4000;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
  const std::vector<std::vector<std::string>> environments = {{}, {"DISPLAY=:" + std::to_string(unused)}};
  const std::vector<std::vector<std::string>> commands = {{show}, {saver, "/s"}, {saver}};
  for (const auto& env : environments)
    for (const auto& command : commands) {
      const std::string what = command.back() + (env.empty() ? " without a display" : " with " + env[0]);
      test::TProcessOptions options;
      options.Unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
      options.Env = env;
      std::string errors;
      options.ErrorOutput = &errors;
      bool timedOut = false;
      // Only a hung player meets the deadline.
      const int status = test::RunProcessWith(command, options, test::kHungAfterMs, &timedOut);
      EXPECT_FALSE(timedOut) << what << ": still running";
      EXPECT_GT(status, 0) << what;
      EXPECT_NE(errors.find(player::kMsgNoDisplay), std::string::npos) << what << ": " << errors;
    }
}

}  // namespace
}  // namespace lumetra
