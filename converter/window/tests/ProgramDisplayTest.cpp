// The converter program where Qt cannot open the display it would try (a compositor whose platform
// plugin Qt does not have, an X server without the screen named, xcb named in Qt's other spellings,
// a display given by -display): it says so in the interface language, naming what it tried, and
// ends with an error instead of aborting inside Qt. Qt's own -platform and -display are followed
// and never taken for the project's name. A display that does not answer (a compositor or X server
// that accepts and never answers, or whose backlog is full) is named as such within seconds, and a
// platform nobody makes as not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QpzFormFixture.h"
#include "converter/window/QpzConvert.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "platform/ChildProcess.h"
#include "platform/testkit/AbsentDisplay.h"
#include "platform/testkit/ScratchDir.h"
#include "platform/testkit/ServedDisplays.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// The project and scratch folder of the window's tests, for the program started as a user would.
class VidorixProgram : public QpzForm {};

TEST_F(VidorixProgram, ADisplayQtCannotOpenIsToldAndTheProgramFails) {
  Project();
  const std::string here = fs::canonical(dir.Path()).string();
  const std::string config = dir.File("config");
  fs::create_directories(config + "/Velk Software/Lumetra");
  std::ofstream(config + "/Velk Software/Lumetra/Lumetra.conf") << "Language=" << LANGID_ENGLISH << "\n";
  const std::string noX = test::AbsentX11Display();
  const test::TX11Server server;  // one screen
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const std::string x = server.Display();
  const test::TListeningSocket compositor(here + "/wayland-live");
  ASSERT_TRUE(compositor.Ok());
  const test::TServedX11Display silent(test::TServe::Silent, false), full(test::TServe::Full, true);
  ASSERT_FALSE(silent.Display().empty() || full.Display().empty());
  const std::string sX = silent.Display(), fX = full.Display();
  struct TRun {
    const char* What;
    std::string Platform, Display, Wayland;  // QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY
    std::vector<std::string> Args;
    int Exit;
    int Page;           // the page the window showed; -1: no window
    std::string Tried;  // the display named after the message; empty: no message
    // What is said instead of MSG_NO_DISPLAY and the displays tried; empty: nothing.
    std::string Said = "";
  };
  const TRun runs[] = {
      {"a compositor whose platform plugin Qt lacks",
       "",
       "",
       "wayland-live",
       {"show.qpz"},
       1,
       -1,
       "vidorix: WAYLAND_DISPLAY=" + here + "/wayland-live"},
      {"a screen the server does not have",
       "",
       x + ".1",
       "",
       {"show.qpz"},
       1,
       -1,
       "vidorix: DISPLAY=" + x + ".1"},
      {"xcb in capitals", "XCB", noX, "", {"show.qpz"}, 1, -1, "vidorix: DISPLAY=" + noX},
      {"xcb with a colon", "xcb:", noX, "", {"show.qpz"}, 1, -1, "vidorix: DISPLAY=" + noX},
      {"xcb with an argument", "xcb:foo", noX, "", {"show.qpz"}, 1, -1, "vidorix: DISPLAY=" + noX},
      {"-display with no server",
       "",
       x,
       "",
       {"-display", noX, "show.qpz"},
       1,
       -1,
       "vidorix: -display " + noX},
      {"-display with a server", "", noX, "", {"-display", x, "show.qpz"}, 0, qpChoice, ""},
      {"-platform offscreen without a display",
       "",
       "",
       "",
       {"-platform", "offscreen", "show.qpz"},
       0,
       qpChoice,
       ""},
      {"-platform offscreen and no project", "", "", "", {"-platform", "offscreen"}, 0, -1, ""},
      {"an X server that does not answer",
       "",
       sX,
       "",
       {"show.qpz"},
       1,
       -1,
       "",
       "vidorix: DISPLAY=" + sX + " does not answer"},
      {"an X server whose backlog is full",
       "",
       fX,
       "",
       {"show.qpz"},
       1,
       -1,
       "",
       "vidorix: DISPLAY=" + fX + " does not answer"},
      {"-display of an X server that does not answer",
       "",
       x,
       "",
       {"-display", sX, "show.qpz"},
       1,
       -1,
       "",
       "vidorix: -display " + sX + " does not answer"},
      {"a platform nobody makes",
       "nonsense",
       x,
       "",
       {"show.qpz"},
       1,
       -1,
       "",
       "vidorix: No such platform is installed: QT_QPA_PLATFORM=nonsense"},
      {"-platform with an empty name",
       "",
       x,
       "",
       {"-platform", "", "show.qpz"},
       1,
       -1,
       "",
       "vidorix: No such platform is installed: -platform \"\""},
  };
  for (const TRun& r : runs) {
    SCOPED_TRACE(r.What);
    const std::string hook = dir.File(std::string("hook ") + r.What);
    fs::create_directories(hook);
    TChildOptions options;
    options.Args = {LUMETRA_VIDORIX};
    options.Args.insert(options.Args.end(), r.Args.begin(), r.Args.end());
    options.WorkingDir = dir.Path();
    options.Env = {"XDG_CONFIG_HOME=" + config,   "LUMETRA_TEST_HOOK=" + hook,
                   "ASAN_OPTIONS=detect_leaks=0", "QT_QPA_PLATFORM=" + r.Platform,
                   "DISPLAY=" + r.Display,        "WAYLAND_DISPLAY=" + r.Wayland,
                   "XDG_RUNTIME_DIR=" + here};
    std::vector<std::string> lines;
    options.OnLine = [&lines](const std::string& line) { lines.push_back(line); };
    // The window is closed once it has shown its page.
    options.OnPoll = [&hook] {
      if (fs::exists(hook + "/report") && !fs::exists(hook + "/close")) std::ofstream(hook + "/close");
    };
    // A display that does not answer is given seconds; a program that waits on it for ever fails
    // within a minute instead of hanging the test.
    options.TimeoutMs = r.Said.empty() ? 300000 : 60000;
    const TChildResult result = RunChild(options);
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    if (result.State != TChildState::csExited) {
      ADD_FAILURE() << (result.State == TChildState::csTimedOut ? "ran past its time limit" : "did not exit")
                    << ": " << result.Error << "\n"
                    << all;
      continue;
    }
    EXPECT_EQ(result.ExitCode, r.Exit) << all;
    if (r.Page < 0) {
      EXPECT_FALSE(fs::exists(hook + "/report"));
    } else {
      ASSERT_TRUE(fs::exists(hook + "/report")) << all;
      EXPECT_NE(test::ReadFileBytes(hook + "/report").find("page=" + std::to_string(r.Page) + "\n"),
                std::string::npos)
          << test::ReadFileBytes(hook + "/report");
    }
    const bool noDisplay = std::find(lines.begin(), lines.end(), "vidorix: " + MSG_NO_DISPLAY) != lines.end();
    EXPECT_EQ(noDisplay, !r.Tried.empty()) << all;
    if (!r.Tried.empty()) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), r.Tried), lines.end()) << all;
    }
    if (!r.Said.empty()) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), r.Said), lines.end()) << all;
    }
    // The project is show.qpz, never one of Qt's options.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "vidorix: " + MSG_FILE_NOT_FOUND), lines.end()) << all;
    if (r.Exit != 0) {
      EXPECT_EQ(all.find("Qt"), std::string::npos) << all;  // nothing of Qt's plugin loader
    }
  }
}

}  // namespace
}  // namespace lumetra
