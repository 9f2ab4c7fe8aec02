// Whether a window program can start at all where it is run.
#pragma once

#include <memory>
#include <string>

namespace lumetra {

// What the program found out about the display before making the application object: Qt aborts
// the program inside its plugin loader when the display it tries cannot be opened (no display
// named, DISPLAY naming a server that is not there or refuses us, WAYLAND_DISPLAY naming no
// socket). The programs end with MSG_NO_DISPLAY and Tried instead.
struct TDisplayCheck {
  bool Usable = false;
  // The displays that were tried and could not be opened, as "DISPLAY=:77" and
  // "WAYLAND_DISPLAY=/run/user/1000/wayland-0", separated by ", "; empty when none was named.
  std::string Tried;
  // The connection that showed the display usable, held until the application object has made
  // its own: an X server that resets when its last client leaves would otherwise reset between
  // this check and Qt's connection, and drop it.
  std::shared_ptr<void> Held;
};

// Checks the window system Qt will use: a platform named outright by QT_QPA_PLATFORM (offscreen,
// vnc, ...) is taken as it is; xcb and wayland, whether named there or found through DISPLAY and
// WAYLAND_DISPLAY, are usable only when a connection to them opens. WAYLAND_DISPLAY names a socket
// in XDG_RUNTIME_DIR, or by its full path.
TDisplayCheck CheckWindowSystem(const char* qpaPlatform, const char* display, const char* waylandDisplay,
                                const char* runtimeDir);
// The same, read from the environment.
TDisplayCheck CheckWindowSystem();

}  // namespace lumetra
