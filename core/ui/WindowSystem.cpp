#include "core/ui/WindowSystem.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace lumetra {

namespace {

bool Named(const char* value) {
  return value && *value;
}

// A connection to the X server DISPLAY names, as Qt's xcb platform opens it; null when it fails.
std::shared_ptr<void> ConnectX11(const char* display) {
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  return std::shared_ptr<void>(connection,
                               [](void* c) { xcb_disconnect(static_cast<xcb_connection_t*>(c)); });
}

// The socket a Wayland client connects to: WAYLAND_DISPLAY as a full path, else in the runtime
// folder; empty when there is none to try.
std::string WaylandSocket(const char* waylandDisplay, const char* runtimeDir) {
  if (waylandDisplay[0] == '/') return waylandDisplay;
  if (!Named(runtimeDir)) return {};
  return std::string(runtimeDir) + "/" + waylandDisplay;
}

// A connection to the Wayland compositor's socket; null when nothing accepts it.
std::shared_ptr<void> ConnectWayland(const std::string& path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return nullptr;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::shared_ptr<void>(new int(fd), [](void* p) {
    ::close(*static_cast<int*>(p));
    delete static_cast<int*>(p);
  });
}

}  // namespace

TDisplayCheck CheckWindowSystem(const char* qpaPlatform, const char* display, const char* waylandDisplay,
                                const char* runtimeDir) {
  bool tryX11 = true, tryWayland = true;
  if (Named(qpaPlatform)) {
    // A list such as "wayland;xcb" is tried in order; an entry may carry arguments after ':'.
    tryX11 = tryWayland = false;
    std::string_view rest(qpaPlatform);
    while (!rest.empty()) {
      const size_t end = rest.find(';');
      std::string_view entry = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      const std::string_view name = entry.substr(0, entry.find(':'));
      if (name.empty()) continue;
      if (name == "xcb" && name.size() == entry.size())
        tryX11 = true;
      else if (name.substr(0, 7) == "wayland" && name.size() == entry.size())
        tryWayland = true;
      else
        return {true, {}, nullptr};  // a platform of its own (offscreen, vnc, ...) or one with arguments
    }
  }
  TDisplayCheck check;
  std::vector<std::string> tried;
  if (tryX11 && Named(display)) {
    if ((check.Held = ConnectX11(display))) {
      check.Usable = true;
      return check;
    }
    tried.push_back(std::string("DISPLAY=") + display);
  }
  if (tryWayland && Named(waylandDisplay)) {
    const std::string socket = WaylandSocket(waylandDisplay, runtimeDir);
    if ((check.Held = ConnectWayland(socket))) {
      check.Usable = true;
      return check;
    }
    tried.push_back(std::string("WAYLAND_DISPLAY=") +
                    (socket.empty() ? std::string(waylandDisplay) : socket));
  }
  for (const std::string& t : tried) check.Tried += (check.Tried.empty() ? "" : ", ") + t;
  return check;
}

TDisplayCheck CheckWindowSystem() {
  return CheckWindowSystem(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                           std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR"));
}

}  // namespace lumetra
