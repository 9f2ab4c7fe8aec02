// Whether a window program finds a display it can open before it makes the application object:
// real connections to a Wayland socket that listens, one that nobody serves, and an X display
// with no server.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/ui/WindowSystem.h"
#include "platform/testkit/AbsentDisplay.h"
#include "platform/testkit/ScopedEnvironment.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra {
namespace {

// A listening Unix socket at path, closed with the object (its file stays, served by nobody).
class TListeningSocket {
 public:
  explicit TListeningSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << path;
    EXPECT_EQ(::listen(fd_, 4), 0);
  }
  ~TListeningSocket() { ::close(fd_); }

 private:
  int fd_;
};

TEST(WindowSystem, UsableOnlyWhereADisplayItWouldTryOpens) {
  const test::TScratchDir dir;
  const std::string runtime = dir.Path();
  const TListeningSocket live(runtime + "/wayland-live");
  { const TListeningSocket gone(runtime + "/wayland-gone"); }  // left behind by a compositor that ended
  const std::string noX = test::AbsentX11Display();
  const std::string liveFull = runtime + "/wayland-live";
  const struct {
    const char *What, *Platform;
    std::string Display;
    std::string Wayland;
    bool Usable;
    std::string Tried;
  } cases[] = {
      {"nothing named", nullptr, "", "", false, ""},
      {"an X display with no server", nullptr, noX, "", false, "DISPLAY=" + noX},
      {"a Wayland socket nobody serves", nullptr, "", "wayland-gone", false,
       "WAYLAND_DISPLAY=" + runtime + "/wayland-gone"},
      {"a Wayland socket that is not there", nullptr, "", "wayland-none", false,
       "WAYLAND_DISPLAY=" + runtime + "/wayland-none"},
      {"neither opens", nullptr, noX, "wayland-none", false,
       "DISPLAY=" + noX + ", WAYLAND_DISPLAY=" + runtime + "/wayland-none"},
      {"a Wayland socket that listens", nullptr, "", "wayland-live", true, ""},
      {"by its full path", nullptr, "", liveFull, true, ""},
      {"an X display with no server beside a live compositor", nullptr, noX, "wayland-live", true, ""},
      {"offscreen named outright", "offscreen", noX, "", true, ""},
      {"a platform with arguments", "vnc:size=800x600", "", "", true, ""},
      {"xcb named outright, with no server", "xcb", noX, "wayland-live", false, "DISPLAY=" + noX},
      {"wayland named outright", "wayland", noX, "wayland-live", true, ""},
      {"a list, the second of which opens", "xcb;wayland", noX, "wayland-live", true, ""},
      {"xcb named with nothing to open", "xcb", "", "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TDisplayCheck check =
        CheckWindowSystem(c.Platform, c.Display.c_str(), c.Wayland.c_str(), runtime.c_str());
    EXPECT_EQ(check.Usable, c.Usable);
    EXPECT_EQ(check.Tried, c.Tried);
  }
  // A Wayland name without a runtime folder names no socket to try.
  EXPECT_FALSE(CheckWindowSystem(nullptr, nullptr, "wayland-live", nullptr).Usable);
}

TEST(WindowSystem, ReadFromTheEnvironment) {
  test::TScopedEnvironment env;
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.Unset(name);
  EXPECT_FALSE(CheckWindowSystem().Usable);
  env.Set("DISPLAY", test::AbsentX11Display());
  EXPECT_FALSE(CheckWindowSystem().Usable);
  env.Set("QT_QPA_PLATFORM", "offscreen");
  EXPECT_TRUE(CheckWindowSystem().Usable);
}

}  // namespace
}  // namespace lumetra
