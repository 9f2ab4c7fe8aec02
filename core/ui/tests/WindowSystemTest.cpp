// Whether a window program finds a display Qt can open before it makes the application object:
// real connections to a compositor that answers, one that nobody serves, an X display with no
// server and an X server of one screen, and X servers and compositors that accept and never
// answer or whose backlog is full (on which Qt would wait for ever); Qt's own plugin folder, and
// one that also holds a plugin offering Wayland; the platform and display given on the command
// line. Qt itself is the judge: a program that makes the application object after the check
// starts where the check says the display is usable, aborts where it says not, and leaves the
// program the same arguments.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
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

// A check that is right ends within this even on a loaded machine; one that waits on a display
// that does not answer is ended then, and the case fails.
constexpr int kCheckEndsWithinMs = 20000;

// How long the displays that never answer are given, in the cases about them.
constexpr int kShortAnswerMs = 300;

// An X display on TCP whose port listens and nobody serves ("127.0.0.1:N", port 6000 + N): it takes
// connections and never answers. Empty when no port was free.
class TSilentTcpDisplay {
 public:
  TSilentTcpDisplay() {
    for (int n = 4800; n < 4900 && fd_ < 0; ++n) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(6000 + n));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
          ::listen(fd, 16) == 0) {
        fd_ = fd;
        display_ = "127.0.0.1:" + std::to_string(n);
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  ~TSilentTcpDisplay() {
    if (fd_ >= 0) ::close(fd_);
  }
  TSilentTcpDisplay(const TSilentTcpDisplay&) = delete;
  TSilentTcpDisplay& operator=(const TSilentTcpDisplay&) = delete;
  const std::string& Display() const { return display_; }

 private:
  int fd_ = -1;
  std::string display_;
};

// The check run in a child of the test, so that a check that waits for ever fails its case in
// seconds instead of hanging the test: nullopt when it has not ended within kCheckEndsWithinMs.
std::optional<TDisplayCheck> CheckInChild(const TWindowSystemSetting& setting) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const TDisplayCheck check = CheckWindowSystem(setting);
    std::string told = std::string(check.Usable ? "1" : "0") + "\n" + check.Tried + "\n" + check.Unanswered +
                       "\n" + check.NotInstalled + "\n";
    for (const std::string& a : check.Arguments) told += a + "\n";
    for (size_t at = 0; at < told.size();) {
      const ssize_t n = ::write(out[1], told.data() + at, told.size() - at);
      if (n <= 0) ::_exit(2);
      at += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string told;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCheckEndsWithinMs);
  bool ended = false;
  while (pid > 0 && !ended) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    pollfd p{out[0], POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0) break;
    char bytes[4096];
    const ssize_t n = ::read(out[0], bytes, sizeof(bytes));
    if (n > 0) told.append(bytes, static_cast<size_t>(n));
    ended = n == 0;
  }
  ::close(out[0]);
  if (pid <= 0) return std::nullopt;
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::istringstream lines(told);
  TDisplayCheck check;
  std::string usable;
  std::getline(lines, usable);
  check.Usable = usable == "1";
  std::getline(lines, check.Tried);
  std::getline(lines, check.Unanswered);
  std::getline(lines, check.NotInstalled);
  for (std::string a; std::getline(lines, a);) check.Arguments.push_back(a);
  return check;
}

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
  const test::TServedSocket live(runtime + "/wayland-live", test::TServe::Answer);
  ASSERT_TRUE(live.Ok());
  { const test::TListeningSocket gone(runtime + "/wayland-gone"); }  // left behind by a compositor that ended
  const std::string noX = test::AbsentX11Display();
  const std::string liveFull = runtime + "/wayland-live";
  // Displays that take a connection and never answer, and that no longer take one.
  const test::TServedSocket silent(runtime + "/wayland-silent", test::TServe::Silent);
  const test::TServedSocket full(runtime + "/wayland-full", test::TServe::Full);
  ASSERT_TRUE(silent.Ok() && full.Ok());
  const test::TServedX11Display silentFile(test::TServe::Silent, false), fullFile(test::TServe::Full, false);
  const test::TServedX11Display silentAbstract(test::TServe::Silent, true),
      fullAbstract(test::TServe::Full, true);
  const std::string sF = silentFile.Display(), fF = fullFile.Display(), sA = silentAbstract.Display(),
                    fA = fullAbstract.Display();
  ASSERT_FALSE(sF.empty() || fF.empty() || sA.empty() || fA.empty());
  const std::string silentWayland = runtime + "/wayland-silent", fullWayland = runtime + "/wayland-full";
  const std::string sA0 = sA + ".0", unixF = "unix" + sF;
  const TSilentTcpDisplay silentTcp;
  const std::string sT = silentTcp.Display();
  ASSERT_FALSE(sT.empty());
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
    std::string Unanswered = "";
    std::string NotInstalled = "";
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
      {"a platform no plugin offers", "offscren", nullptr, x.c_str(), nullptr, pQt, {}, false, "", {}, "",
       "QT_QPA_PLATFORM=offscren"},
      {"no plugin at all", "offscreen", nullptr, nullptr, nullptr, pNone, {}, false, "", {}, "",
       "QT_QPA_PLATFORM=offscreen"},
      {"xcb named, with no server", "xcb", nullptr, noX.c_str(), "wayland-live", pQtAndWayland, {}, false,
       "DISPLAY=" + noX, {}},
      {"xcb in capitals, with no server", "XCB", nullptr, noX.c_str(), nullptr, pQt, {}, false, "DISPLAY=" + noX, {}},
      {"xcb with no arguments after its colon", "xcb:", nullptr, noX.c_str(), nullptr, pQt, {}, false,
       "DISPLAY=" + noX, {}},
      {"xcb with an argument, with no server", "xcb:foo", nullptr, noX.c_str(), nullptr, pQt, {}, false,
       "DISPLAY=" + noX, {}},
      {"xcb in capitals, with a server", "XCB", nullptr, x.c_str(), nullptr, pQt, {}, true, "", {}},
      {"wayland named, without its plugin", "wayland", nullptr, x.c_str(), "wayland-live", pQt, {}, false,
       "WAYLAND_DISPLAY=" + liveFull, {}, "", "QT_QPA_PLATFORM=wayland"},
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
      {"an X server that does not answer, on its socket file", nullptr, nullptr, sF.c_str(), nullptr, pQt, {},
       false, "", {}, "DISPLAY=" + sF},
      {"an X server that does not answer, on its abstract socket", nullptr, nullptr, sA.c_str(), nullptr, pQt,
       {}, false, "", {}, "DISPLAY=" + sA},
      {"its screen named", nullptr, nullptr, sA0.c_str(), nullptr, pQt, {}, false, "", {},
       "DISPLAY=" + sA + ".0"},
      {"an X server whose backlog is full, on its socket file", nullptr, nullptr, fF.c_str(), nullptr, pQt, {},
       false, "", {}, "DISPLAY=" + fF},
      {"an X server whose backlog is full, on its abstract socket", nullptr, nullptr, fA.c_str(), nullptr, pQt,
       {}, false, "", {}, "DISPLAY=" + fA},
      {"-display of an X server that does not answer", nullptr, nullptr, x.c_str(), nullptr, pQt,
       {"-display", sA, "show.qpz"}, false, "", {"show.qpz"}, "-display " + sA},
      {"an X server on TCP that does not answer", nullptr, nullptr, sT.c_str(), nullptr, pQt, {}, false, "", {},
       "DISPLAY=" + sT},
      {"unix:N of an X server that does not answer", nullptr, nullptr, unixF.c_str(), nullptr, pQt, {},
       false, "", {}, "DISPLAY=unix" + sF},
      {"an X display with no server, then a compositor that does not answer", "xcb;wayland", nullptr,
       noX.c_str(), "wayland-silent", pQtAndWayland, {}, false, "DISPLAY=" + noX, {},
       "WAYLAND_DISPLAY=" + silentWayland},
      {"a compositor that does not answer", nullptr, nullptr, nullptr, "wayland-silent", pQtAndWayland, {},
       false, "", {}, "WAYLAND_DISPLAY=" + silentWayland},
      {"a compositor whose backlog is full", nullptr, nullptr, nullptr, fullWayland.c_str(), pQtAndWayland, {},
       false, "", {}, "WAYLAND_DISPLAY=" + fullWayland},
      {"a compositor that does not answer, before an X server", nullptr, nullptr, x.c_str(), "wayland-silent",
       pQtAndWayland, {}, false, "", {}, "WAYLAND_DISPLAY=" + silentWayland},
      {"a compositor that does not answer, without its plugin, beside an X server", nullptr, nullptr, x.c_str(),
       "wayland-silent", pQt, {}, true, "", {}},
      {"an X server that does not answer, after a compositor", nullptr, "wayland", sF.c_str(), "wayland-live",
       pQtAndWayland, {}, true, "", {}},
      {"a platform nobody makes, beside an X server", "nonsense", nullptr, x.c_str(), nullptr, pQt, {}, false,
       "", {}, "", "QT_QPA_PLATFORM=nonsense"},
      {"a list of none", ";", nullptr, x.c_str(), nullptr, pQt, {}, false, "", {}, "", "QT_QPA_PLATFORM=;"},
      {"-platform with an empty name", nullptr, nullptr, x.c_str(), nullptr, pQt, {"-platform", "", "show.qpz"},
       false, "", {"show.qpz"}, "", "-platform \"\""},
      {"-platform nobody makes over xcb", "xcb", nullptr, x.c_str(), nullptr, pQt, {"-platform", "no such"},
       false, "", {}, "", "-platform \"no such\""},
      {"a list of which one is made, with no server", "nonsense;xcb", nullptr, noX.c_str(), nullptr, pQt, {},
       false, "DISPLAY=" + noX, {}},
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
    if (!c.Unanswered.empty()) setting.AnswerMs = kShortAnswerMs;
    const std::optional<TDisplayCheck> check = CheckInChild(setting);
    if (!check) {
      ADD_FAILURE() << "the check did not end within " << kCheckEndsWithinMs << " ms";
      continue;
    }
    EXPECT_EQ(check->Usable, c.Usable);
    EXPECT_EQ(check->Tried, c.Tried);
    EXPECT_EQ(check->Arguments, c.Left);
    EXPECT_EQ(check->Unanswered, c.Unanswered);
    EXPECT_EQ(check->NotInstalled, c.NotInstalled);
  }
  // A plugin named by the platform plugin path is found there.
  TWindowSystemSetting setting;
  setting.WaylandDisplay = "wayland-live";
  setting.RuntimeDir = runtime.c_str();
  setting.LibraryPaths = {qtPlugins};
  const std::string direct = withWayland + "/platforms";
  setting.PlatformPluginPath = direct.c_str();
  const auto usable = [&setting] {
    const std::optional<TDisplayCheck> check = CheckInChild(setting);
    EXPECT_TRUE(check) << "the check did not end within " << kCheckEndsWithinMs << " ms";
    return check && check->Usable;
  };
  EXPECT_TRUE(usable());
  setting.PlatformPluginPath = nullptr;
  setting.Arguments = {"-platformpluginpath", direct};
  EXPECT_TRUE(usable());
  // A Wayland name without a runtime folder names no socket to try.
  setting.RuntimeDir = nullptr;
  EXPECT_FALSE(usable());
}

// The programs' own check, from their environment and command line, beside Qt's start in the same
// program: each display the check calls usable Qt opens, each it does not Qt aborts on, and Qt
// leaves the program the arguments the check left it.
// An authority file of one cookie for every display (family "wild"), as xauth writes it.
void WriteCookie(const std::string& path, const std::string& cookie) {
  const auto counted = [](const std::string& s) {
    return std::string{static_cast<char>(s.size() >> 8), static_cast<char>(s.size() & 0xff)} + s;
  };
  std::ofstream(path, std::ios::binary) << std::string("\xff\xff", 2) << counted("") << counted("")
                                        << counted("MIT-MAGIC-COOKIE-1") << counted(cookie);
}

TEST_F(WindowSystem, ForetellsQtsOwnStart) {
  const test::TX11Server server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const std::string x = server.Display();
  // A server that takes only clients with its cookie.
  const std::string cookie = dir.File("cookie"), otherCookie = dir.File("other cookie");
  WriteCookie(cookie, "0123456789abcdef");
  WriteCookie(otherCookie, "fedcba9876543210");
  const test::TX11Server guarded("640x480x24", cookie);
  ASSERT_FALSE(guarded.Display().empty()) << "Xvfb did not start";
  const std::string xa = guarded.Display();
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
      {"an X server's cookie", {"DISPLAY=" + xa, "XAUTHORITY=" + cookie}, {"show.qpz"}, true},
      {"a cookie the X server does not know",
       {"DISPLAY=" + xa, "XAUTHORITY=" + otherCookie},
       {"show.qpz"},
       false},
      {"a platform nobody makes, beside an X server",
       {"DISPLAY=" + x, "QT_QPA_PLATFORM=nonsense"},
       {},
       false},
      {"a list of none, beside an X server", {"DISPLAY=" + x, "QT_QPA_PLATFORM=;"}, {}, false},
      {"-platform with an empty name, beside an X server", {"DISPLAY=" + x}, {"-platform", ""}, false},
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
