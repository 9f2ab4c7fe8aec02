// Whether a window program finds a display Qt can open before it makes the application object:
// real connections to a Wayland socket that listens, one that nobody serves, an X display with
// no server and an X server of one screen; Qt's own plugin folder, and one that also holds a
// plugin offering Wayland; the platform and display given on the command line. Qt itself is the
// judge: a program that makes the application object after the check starts where the check
// says the display is usable, aborts where it says not, and leaves the program the same
// arguments.
#include <gtest/gtest.h>

#include <QLibraryInfo>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/ui/WindowSystem.h"
#include "platform/ChildProcess.h"
#include "platform/testkit/AbsentDisplay.h"
#include "platform/testkit/ScopedEnvironment.h"
#include "platform/testkit/ScratchDir.h"
#include "platform/testkit/ServedDisplays.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// The places plugins are found in, beside a compositor's sockets in a runtime folder.
class WindowSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(runtime);
    // A folder holding a plugin that offers Wayland, and one holding a file of that name that
    // is no plugin.
    fs::create_directories(withWayland + "/platforms");
    fs::copy_file(FAKE_WAYLAND_PLATFORM, withWayland + "/platforms/libqwayland-generic.so");
    fs::create_directories(nameOnly + "/platforms");
    std::ofstream(nameOnly + "/platforms/libqwayland-generic.so") << "not a plugin";
  }
  const test::TScratchDir dir;
  const std::string runtime = dir.File("run");
  const std::string withWayland = dir.File("with wayland");
  const std::string nameOnly = dir.File("name only");
  const std::string qtPlugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
};

TEST_F(WindowSystem, UsableOnlyWhereQtCanOpenWhatItTries) {
  const test::TX11Server server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const std::string x = server.Display(), x0 = x + ".0", x1 = x + ".1";
  const test::TListeningSocket live(runtime + "/wayland-live");
  ASSERT_TRUE(live.Ok());
  { const test::TListeningSocket gone(runtime + "/wayland-gone"); }  // left behind by a compositor that ended
  const std::string noX = test::AbsentX11Display();
  const std::string liveFull = runtime + "/wayland-live";
  enum TPlugins { pQt, pQtAndWayland, pQtAndNameOnly, pNone };
  const struct {
    const char* What;
    const char* Platform;  // QT_QPA_PLATFORM; null: not set
    const char* Session;   // XDG_SESSION_TYPE
    const char* Display;
    const char* Wayland;  // WAYLAND_DISPLAY; null: not set
    TPlugins Plugins;
    std::vector<std::string> Args;
    bool Usable;
    std::string Tried;
    std::vector<std::string> Left;  // the program's own arguments
    // clang-format off
  } cases[] = {
      {"nothing named", nullptr, nullptr, nullptr, nullptr, pQt, {}, false, "", {}},
      {"an X display with no server", nullptr, nullptr, noX.c_str(), nullptr, pQt, {}, false, "DISPLAY=" + noX, {}},
      {"an X server", nullptr, nullptr, x.c_str(), nullptr, pQt, {}, true, "", {}},
      {"its first screen", nullptr, nullptr, x0.c_str(), nullptr, pQt, {}, true, "", {}},
      {"a screen it does not have", nullptr, nullptr, x1.c_str(), nullptr, pQt, {}, false, "DISPLAY=" + x1, {}},
      {"a compositor, but no Wayland plugin", nullptr, nullptr, nullptr, "wayland-live", pQt, {}, false,
       "WAYLAND_DISPLAY=" + liveFull, {}},
      {"a compositor, and a file named as the plugin", nullptr, nullptr, "", "wayland-live", pQtAndNameOnly, {},
       false, "WAYLAND_DISPLAY=" + liveFull, {}},
      {"a compositor and its plugin", nullptr, nullptr, nullptr, "wayland-live", pQtAndWayland, {}, true, "", {}},
      {"by its full path", nullptr, nullptr, nullptr, liveFull.c_str(), pQtAndWayland, {}, true, "", {}},
      {"a Wayland socket nobody serves", nullptr, nullptr, nullptr, "wayland-gone", pQtAndWayland, {}, false,
       "WAYLAND_DISPLAY=" + runtime + "/wayland-gone", {}},
      {"a Wayland socket that is not there", nullptr, nullptr, nullptr, "wayland-none", pQtAndWayland, {}, false,
       "WAYLAND_DISPLAY=" + runtime + "/wayland-none", {}},
      {"a Wayland session without a compositor", nullptr, "wayland", nullptr, nullptr, pQtAndWayland, {}, false,
       "WAYLAND_DISPLAY=" + runtime + "/wayland-0", {}},
      {"a compositor without its plugin beside an X display with no server", nullptr, nullptr, noX.c_str(),
       "wayland-live", pQt, {}, false, "WAYLAND_DISPLAY=" + liveFull + ", DISPLAY=" + noX, {}},
      {"a compositor without its plugin beside an X server", nullptr, nullptr, x.c_str(), "wayland-live", pQt,
       {}, true, "", {}},
      {"offscreen named outright", "offscreen", nullptr, noX.c_str(), nullptr, pQt, {}, true, "", {}},
      {"a platform with arguments", "vnc:size=800x600", nullptr, nullptr, nullptr, pQt, {}, true, "", {}},
      {"a platform no plugin offers", "offscren", nullptr, x.c_str(), nullptr, pQt, {}, false, "", {}},
      {"no plugin at all", "offscreen", nullptr, nullptr, nullptr, pNone, {}, false, "", {}},
      {"xcb named, with no server", "xcb", nullptr, noX.c_str(), "wayland-live", pQtAndWayland, {}, false,
       "DISPLAY=" + noX, {}},
      {"xcb in capitals, with no server", "XCB", nullptr, noX.c_str(), nullptr, pQt, {}, false, "DISPLAY=" + noX, {}},
      {"xcb with no arguments after its colon", "xcb:", nullptr, noX.c_str(), nullptr, pQt, {}, false,
       "DISPLAY=" + noX, {}},
      {"xcb with an argument, with no server", "xcb:foo", nullptr, noX.c_str(), nullptr, pQt, {}, false,
       "DISPLAY=" + noX, {}},
      {"xcb in capitals, with a server", "XCB", nullptr, x.c_str(), nullptr, pQt, {}, true, "", {}},
      {"wayland named, without its plugin", "wayland", nullptr, x.c_str(), "wayland-live", pQt, {}, false,
       "WAYLAND_DISPLAY=" + liveFull, {}},
      {"a list, the second of which opens", "xcb;wayland", nullptr, noX.c_str(), "wayland-live", pQtAndWayland,
       {}, true, "", {}},
      {"-platform offscreen without a display", nullptr, nullptr, nullptr, nullptr, pQt,
       {"-platform", "offscreen"}, true, "", {}},
      {"--platform before the project", nullptr, nullptr, nullptr, nullptr, pQt,
       {"--platform", "offscreen", "show.qpz", "dvd"}, true, "", {"show.qpz", "dvd"}},
      {"-platform xcb over offscreen, with no server", "offscreen", nullptr, noX.c_str(), nullptr, pQt,
       {"show.qpz", "-platform", "xcb"}, false, "DISPLAY=" + noX, {"show.qpz"}},
      {"-display with no server", nullptr, nullptr, x.c_str(), nullptr, pQt, {"-display", noX, "show.qpz"},
       false, "-display " + noX, {"show.qpz"}},
      {"-display with a server", nullptr, nullptr, noX.c_str(), nullptr, pQt, {"-display", x}, true, "", {}},
      {"--display of a screen it does not have", nullptr, nullptr, x.c_str(), nullptr, pQt,
       {"--display", x1}, false, "-display " + x1, {}},
      {"-display last, left to the program", nullptr, nullptr, x.c_str(), nullptr, pQt, {"-display"}, true, "",
       {"-display"}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TWindowSystemSetting setting;
    setting.QpaPlatform = c.Platform;
    setting.SessionType = c.Session;
    setting.Display = c.Display;
    setting.WaylandDisplay = c.Wayland;
    setting.RuntimeDir = runtime.c_str();
    if (c.Plugins != pNone) setting.LibraryPaths = {qtPlugins};
    if (c.Plugins == pQtAndWayland) setting.LibraryPaths.push_back(withWayland);
    if (c.Plugins == pQtAndNameOnly) setting.LibraryPaths.push_back(nameOnly);
    setting.Arguments = c.Args;
    const TDisplayCheck check = CheckWindowSystem(setting);
    EXPECT_EQ(check.Usable, c.Usable);
    EXPECT_EQ(check.Tried, c.Tried);
    EXPECT_EQ(check.Arguments, c.Left);
  }
  // A plugin named by the platform plugin path is found there.
  TWindowSystemSetting setting;
  setting.WaylandDisplay = "wayland-live";
  setting.RuntimeDir = runtime.c_str();
  setting.LibraryPaths = {qtPlugins};
  const std::string direct = withWayland + "/platforms";
  setting.PlatformPluginPath = direct.c_str();
  EXPECT_TRUE(CheckWindowSystem(setting).Usable);
  setting.PlatformPluginPath = nullptr;
  setting.Arguments = {"-platformpluginpath", direct};
  EXPECT_TRUE(CheckWindowSystem(setting).Usable);
  // A Wayland name without a runtime folder names no socket to try.
  setting.RuntimeDir = nullptr;
  EXPECT_FALSE(CheckWindowSystem(setting).Usable);
}

// The programs' own check, from their environment and command line, beside Qt's start in the same
// program: each display the check calls usable Qt opens, each it does not Qt aborts on, and Qt
// leaves the program the arguments the check left it.
TEST_F(WindowSystem, ForetellsQtsOwnStart) {
  const test::TX11Server server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const std::string x = server.Display();
  const test::TListeningSocket live(runtime + "/wayland-live");
  ASSERT_TRUE(live.Ok());
  const std::string noX = test::AbsentX11Display();
  const struct {
    const char* What;
    std::vector<std::string> Env;
    std::vector<std::string> Args;
    bool Usable;
  } cases[] = {
      {"an X server", {"DISPLAY=" + x}, {"show.qpz"}, true},
      {"a screen it does not have", {"DISPLAY=" + x + ".1"}, {"show.qpz"}, false},
      {"a compositor without its plugin", {"DISPLAY=", "WAYLAND_DISPLAY=wayland-live"}, {"show.qpz"}, false},
      {"a compositor without its plugin, beside an X server",
       {"DISPLAY=" + x, "WAYLAND_DISPLAY=wayland-live"},
       {"show.qpz"},
       true},
      {"a Wayland session on X", {"DISPLAY=" + x, "XDG_SESSION_TYPE=wayland"}, {"show.qpz"}, true},
      {"xcb in capitals", {"DISPLAY=" + noX, "QT_QPA_PLATFORM=XCB"}, {"show.qpz"}, false},
      {"xcb:", {"DISPLAY=" + noX, "QT_QPA_PLATFORM=xcb:"}, {"show.qpz"}, false},
      {"xcb:foo", {"DISPLAY=" + noX, "QT_QPA_PLATFORM=xcb:foo"}, {"show.qpz"}, false},
      {"xcb:foo with a server", {"DISPLAY=" + x, "QT_QPA_PLATFORM=xcb:foo"}, {"show.qpz"}, true},
      {"-platform offscreen without a display", {"DISPLAY="}, {"-platform", "offscreen", "show.qpz"}, true},
      {"-display with no server", {"DISPLAY=" + x}, {"-display", noX, "show.qpz"}, false},
      {"-display with a server",
       {"DISPLAY=" + noX},
       {"-display", x, "-name", "n", "-nograb", "-title", "T", "-geometry", "10x10", "show.qpz", "dvd"},
       true},
      {"Qt's options around the project's",
       {"DISPLAY=" + x},
       {"-style", "fusion", "-reverse", "show.qpz", "-session", "s_1", "-qwindowtitle", "T", "-", "", "dvd",
        "--style=fusion", "-plugin", "none", "-widgetcount", "-stylesheet"},
       true},
      {"X11's names not taken off X11",
       {"QT_QPA_PLATFORM=offscreen"},
       {"-display", noX, "-title", "T", "-geometry", "10x10", "show.qpz", "-platform"},
       true},
      {"offscreen named by its options", {"QT_QPA_PLATFORM=offscreen"}, {"-qwindowgeometry", "10x10"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TChildOptions options;
    options.Args = {QT_START_CHECK};
    options.Args.insert(options.Args.end(), c.Args.begin(), c.Args.end());
    // Qt's own plugins only, and none of the environment's displays but those of the case.
    options.Env = c.Env;
    for (const std::string& e : std::vector<std::string>{"ASAN_OPTIONS=detect_leaks=0", "QT_QPA_PLATFORM=",
                                                         "XDG_SESSION_TYPE=", "XDG_RUNTIME_DIR=" + runtime,
                                                         "QT_PLUGIN_PATH=", "QT_QPA_PLATFORM_PLUGIN_PATH="}) {
      const std::string name = e.substr(0, e.find('=') + 1);
      if (std::none_of(c.Env.begin(), c.Env.end(),
                       [&](const std::string& v) { return v.rfind(name, 0) == 0; }))
        options.Env.push_back(e);
    }
    std::vector<std::string> ours, left;
    std::string usable, all;
    options.OnLine = [&](const std::string& line) {
      all += line + "\n";
      if (line.rfind("usable=", 0) == 0) usable = line.substr(7);
      if (line.rfind("ours:", 0) == 0) ours.push_back(line.substr(5));
      if (line.rfind("left:", 0) == 0) left.push_back(line.substr(5));
    };
    options.TimeoutMs = 300000;  // ends only a hung test
    const TChildResult result = RunChild(options);
    EXPECT_EQ(usable, c.Usable ? "1" : "0") << all;
    EXPECT_EQ(result.Succeeded(), c.Usable) << all;  // Qt aborts where the check says it cannot start
    if (result.Succeeded()) {
      EXPECT_EQ(ours, left) << all;
    }
  }
}

TEST_F(WindowSystem, ReadFromTheEnvironmentAndTheCommandLine) {
  test::TScopedEnvironment env;
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
    env.Unset(name);
  char program[] = "program", platform[] = "-platform", offscreen[] = "offscreen", project[] = "show.qpz";
  char* plain[] = {program, project, nullptr};
  EXPECT_FALSE(CheckWindowSystem(2, plain).Usable);
  env.Set("DISPLAY", test::AbsentX11Display());
  EXPECT_FALSE(CheckWindowSystem(2, plain).Usable);
  char* named[] = {program, platform, offscreen, project, nullptr};
  const TDisplayCheck check = CheckWindowSystem(4, named);
  EXPECT_TRUE(check.Usable);
  EXPECT_EQ(check.Arguments, std::vector<std::string>{"show.qpz"});
  env.Set("QT_QPA_PLATFORM", "offscreen");
  EXPECT_TRUE(CheckWindowSystem(2, plain).Usable);
}

}  // namespace
}  // namespace lumetra
