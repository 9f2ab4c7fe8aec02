// The editor program started where Qt cannot open the display it would try (none named, an X
// display with no server or without the screen named, a compositor whose platform plugin Qt does
// not have, xcb named in any of Qt's spellings, a display given by -display): it says so, naming
// what it tried, and ends with an error, instead of aborting inside Qt's plugin loader (a core dump
// and exit status 134). A display that does not answer (an X server or compositor that accepts and
// never answers, or whose backlog is full) is named as such within seconds instead of the program
// waiting for ever, and a platform nobody makes is named as not installed, in the interface
// language.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/lang/IniLangReader.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "platform/ChildProcess.h"
#include "platform/testkit/AbsentDisplay.h"
#include "platform/testkit/ScratchDir.h"
#include "platform/testkit/ServedDisplays.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

TEST(EditorProgram, WithoutADisplayItCanOpenItSaysSoAndEnds) {
  const test::TScratchDir dir;
  const std::string config = dir.File("config"), german = dir.File("german");
  fs::create_directories(config + "/Velk Software/Lumetra");
  std::ofstream(config + "/Velk Software/Lumetra/Lumetra.conf") << "Language=" << LANGID_ENGLISH << "\n";
  fs::create_directories(german + "/Velk Software/Lumetra");
  std::ofstream(german + "/Velk Software/Lumetra/Lumetra.conf") << "Language=" << LANGID_GERMAN << "\n";
  LoadLanguage(LANG_ENGLISH);
  const std::string told = "lumetra: " + MSG_NO_DISPLAY;
  LoadLanguage(LANG_RUSSIAN);
  const std::string noX = test::AbsentX11Display();
  const test::TX11Server server;  // one screen
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const test::TListeningSocket compositor(dir.File("wayland-live"));
  ASSERT_TRUE(compositor.Ok());
  const test::TServedX11Display silent(test::TServe::Silent, true), full(test::TServe::Full, false);
  ASSERT_FALSE(silent.Display().empty() || full.Display().empty());
  const std::string sX = silent.Display(), fX = full.Display();
  const struct {
    const char* What;
    std::string Platform, Display, Wayland;
    std::vector<std::string> Args;
    std::string Tried;
    // What is said instead of MSG_NO_DISPLAY and the displays tried; empty: that.
    std::string Said = "";
    bool German = false;
  } cases[] = {
      {"none named", "", "", "", {}, ""},
      {"an X display with no server", "", noX, "", {}, "lumetra: DISPLAY=" + noX},
      {"a Wayland socket that is not there",
       "",
       "",
       "wayland-none",
       {},
       "lumetra: WAYLAND_DISPLAY=" + dir.Path() + "/wayland-none"},
      {"a compositor whose platform plugin Qt lacks",
       "",
       "",
       "wayland-live",
       {},
       "lumetra: WAYLAND_DISPLAY=" + dir.Path() + "/wayland-live"},
      {"a screen the server does not have",
       "",
       server.Display() + ".1",
       "",
       {},
       "lumetra: DISPLAY=" + server.Display() + ".1"},
      {"xcb in capitals", "XCB", noX, "", {}, "lumetra: DISPLAY=" + noX},
      {"xcb with a colon", "xcb:", noX, "", {}, "lumetra: DISPLAY=" + noX},
      {"xcb with an argument", "xcb:foo", noX, "", {}, "lumetra: DISPLAY=" + noX},
      {"-display with no server", "", server.Display(), "", {"-display", noX}, "lumetra: -display " + noX},
      {"an X server that does not answer", "", sX, "", {}, "", "lumetra: DISPLAY=" + sX + " does not answer"},
      {"an X server whose backlog is full",
       "",
       fX,
       "",
       {},
       "",
       "lumetra: DISPLAY=" + fX + " does not answer"},
      {"-display of an X server that does not answer",
       "",
       server.Display(),
       "",
       {"-display", sX},
       "",
       "lumetra: -display " + sX + " does not answer"},
      {"in German", "", fX, "", {}, "", "lumetra: DISPLAY=" + fX + " antwortet nicht", true},
      {"a platform nobody makes",
       "nonsense",
       server.Display(),
       "",
       {},
       "",
       "lumetra: No such platform is installed: QT_QPA_PLATFORM=nonsense"},
      {"a list of none",
       ";",
       server.Display(),
       "",
       {},
       "",
       "lumetra: No such platform is installed: QT_QPA_PLATFORM=;"},
      {"-platform with an empty name",
       "",
       server.Display(),
       "",
       {"-platform", ""},
       "",
       "lumetra: No such platform is installed: -platform \"\""},
      {"a platform nobody makes, in German",
       "nonsense",
       server.Display(),
       "",
       {},
       "",
       "lumetra: Diese Plattform ist nicht installiert: QT_QPA_PLATFORM=nonsense",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TChildOptions options;
    options.Args = {LUMETRA_EDITOR};
    options.Args.insert(options.Args.end(), c.Args.begin(), c.Args.end());
    options.WorkingDir = dir.Path();
    options.Env = {"XDG_CONFIG_HOME=" + (c.German ? german : config),
                   "ASAN_OPTIONS=detect_leaks=0",
                   "QT_QPA_PLATFORM=" + c.Platform,
                   "DISPLAY=" + c.Display,
                   "WAYLAND_DISPLAY=" + c.Wayland,
                   "XDG_RUNTIME_DIR=" + dir.Path()};
    std::vector<std::string> lines;
    options.OnLine = [&lines](const std::string& line) { lines.push_back(line); };
    // A display that does not answer is given seconds; a program that waits on it for ever fails
    // within a minute instead of hanging the test.
    options.TimeoutMs = c.Said.empty() ? 300000 : 60000;
    const TChildResult result = RunChild(options);
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    if (result.State != TChildState::csExited) {
      ADD_FAILURE() << (result.State == TChildState::csTimedOut ? "ran past its time limit" : "did not exit")
                    << ": " << result.Error << "\n"
                    << all;
      continue;
    }
    EXPECT_EQ(result.ExitCode, 1) << all;
    EXPECT_EQ(std::find(lines.begin(), lines.end(), told) != lines.end(), c.Said.empty()) << all;
    if (!c.Said.empty()) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.Said), lines.end()) << all;
    }
    if (!c.Tried.empty()) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.Tried), lines.end()) << all;
    }
    EXPECT_EQ(all.find("Qt"), std::string::npos) << all;  // nothing of Qt's plugin loader
  }
}

// Started with its display named by -display alone (DISPLAY empty), the editor gives the programs
// it starts that display: the video maker F9 starts opens it, where it would otherwise find none
// and end. One that ends with a failure before its window comes up is said in the editor, in its
// interface language, with why.
TEST(EditorProgram, TheVideoMakerItStartsGetsTheDisplayNamedByDashDisplay) {
  const test::TScratchDir dir;
  const std::string config = dir.File("config");
  fs::create_directories(config + "/Velk Software/Lumetra");
  std::ofstream(config + "/Velk Software/Lumetra/Lumetra.conf") << "Language=" << LANGID_ENGLISH << "\n";
  const test::TX11Server server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const std::string project = dir.File("Trip.qpz");
  std::ofstream(project) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<LumetraProject>\r\n"
                            "<Slide><Name>one</Name></Slide>\r\n</LumetraProject>\r\n";
  // A stand-in for the video maker: it records the display it was given, then fails as the real
  // one does where it can open none.
  const std::string converter = dir.File("vidorix");
  const std::string recorded = dir.File("display");
  std::ofstream(converter) << "#!/bin/sh\nprintf '%s' \"${DISPLAY-unset}\" > '" << recorded << ".part'\nmv '"
                           << recorded << ".part' '" << recorded
                           << "'\necho 'vidorix: no display for us' >&2\nexit 1\n";
  fs::permissions(converter, fs::perms::owner_all);
  const std::string hook = dir.File("hook");
  fs::create_directories(hook);
  TChildOptions options;
  options.Args = {LUMETRA_EDITOR, "-display", server.Display(), project};
  options.WorkingDir = dir.Path();
  options.Env = {"XDG_CONFIG_HOME=" + config, "ASAN_OPTIONS=detect_leaks=0",
                 "QT_QPA_PLATFORM=",          "DISPLAY=",
                 "WAYLAND_DISPLAY=",          "XDG_RUNTIME_DIR=" + dir.Path(),
                 "LUMETRA_TEST_HOOK=" + hook, "HOME=" + dir.Path()};
  std::vector<std::string> lines;
  options.OnLine = [&lines](const std::string& line) { lines.push_back(line); };
  // Once the window is up, F9 with the stand-in; once the failure is said, the box and then the
  // window are closed.
  std::string said;
  bool asked = false;
  options.OnPoll = [&] {
    const std::string report = hook + "/report";
    if (!fs::exists(report)) return;
    const std::string text = test::ReadFileBytes(report);
    if (!asked) {
      asked = true;
      std::ofstream(hook + "/save-video.part") << converter;
      fs::rename(hook + "/save-video.part", hook + "/save-video");
    }
    // A video maker given another display ends at once, and nothing is said: the window closes.
    if (fs::exists(recorded) && test::ReadFileBytes(recorded) != server.Display())
      std::ofstream(hook + "/close");
    const std::size_t box = text.find("box=");
    if (box != std::string::npos && said.empty()) {
      said = text.substr(box + 4, text.find('\n', box) - box - 4);
      std::ofstream(hook + "/close");
    }
    fs::remove(report);  // written again with what is shown now
  };
  options.TimeoutMs = 300000;  // ends only a hung test
  const TChildResult result = RunChild(options);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  ASSERT_EQ(result.State, TChildState::csExited) << result.Error << "\n" << all;
  ASSERT_TRUE(fs::exists(recorded)) << "the video maker was not started\n" << all;
  EXPECT_EQ(test::ReadFileBytes(recorded), server.Display());
  EXPECT_EQ(said, "The video maker could not be started: | " + converter + " | vidorix: no display for us")
      << all;
}

}  // namespace
}  // namespace lumetra
