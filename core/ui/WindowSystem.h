// Whether a window program can start at all where it is run.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace lumetra {

// How long a display has to take a connection and answer its first request: an X server or a
// compositor that accepts and then says nothing (a stopped session, a dead SSH forward) or no
// longer accepts at all (its backlog full) would keep Qt waiting for ever.
inline constexpr int kDisplayAnswerMs = 3000;

// What the program found out about the display before making the application object: Qt aborts
// the program inside its plugin loader when none of the platforms it tries can be opened (no
// display named, DISPLAY naming a server that is not there, refuses us or has no such screen,
// WAYLAND_DISPLAY naming no socket, a platform whose plugin is not installed), and waits for ever
// on a display that does not answer. The programs end with what WhyNoDisplay tells instead.
struct TDisplayCheck {
  bool Usable = false;
  // The displays that were tried and could not be opened, as "DISPLAY=:77", "-display :77" and
  // "WAYLAND_DISPLAY=/run/user/1000/wayland-0", separated by ", "; empty when none was named.
  std::string Tried;
  // The display that did not answer within the deadline, named as in Tried: the check stops
  // there, as Qt would hang there.
  std::string Unanswered;
  // The platforms asked for where no plugin offers any of them, as they were asked for:
  // "QT_QPA_PLATFORM=nonsense", "-platform \"\"", "QT_QPA_PLATFORM=;".
  std::string NotInstalled;
  // The connection that showed the display usable, held until the application object has made
  // its own: an X server that resets when its last client leaves would otherwise reset between
  // this check and Qt's connection, and drop it.
  std::shared_ptr<void> Held;
  // The program's own arguments (without the program's name): the command line less those that
  // the application object takes for itself (-platform NAME, -display NAME, -style NAME, ...).
  std::vector<std::string> Arguments;
};

// What Qt reads to choose its platform and open it. A null value is a variable that is not set.
struct TWindowSystemSetting {
  const char* QpaPlatform = nullptr;         // QT_QPA_PLATFORM
  const char* PlatformPluginPath = nullptr;  // QT_QPA_PLATFORM_PLUGIN_PATH
  const char* SessionType = nullptr;         // XDG_SESSION_TYPE
  const char* Display = nullptr;             // DISPLAY
  const char* WaylandDisplay = nullptr;      // WAYLAND_DISPLAY: a socket in RuntimeDir, or a full path
  const char* RuntimeDir = nullptr;          // XDG_RUNTIME_DIR
  // The folders Qt takes plugins from (each holding a folder "platforms").
  std::vector<std::string> LibraryPaths;
  // The command line without the program's name.
  std::vector<std::string> Arguments;
  // How long each display has to answer, in milliseconds.
  int AnswerMs = kDisplayAnswerMs;
};

// Foretells whether Qt will open a platform with this setting, and with which of the program's
// arguments it leaves: it follows Qt's own choice (the platforms QT_QPA_PLATFORM, -platform or the
// session names, in Qt's order) and never picks one itself. A platform is tried only when a plugin
// offers it; xcb is usable when a connection opens to the display -display or DISPLAY names and
// the server has the screen it names, wayland when the compositor's socket accepts a connection
// and the compositor answers; any other platform (offscreen, vnc, ...) is taken as it is. A
// display that does not answer within AnswerMs ends the check.
TDisplayCheck CheckWindowSystem(const TWindowSystemSetting& setting);
// The same for this program: its command line, the environment and Qt's plugin folders.
TDisplayCheck CheckWindowSystem(int argc, char** argv);

// Why the program cannot start, in the interface language, a line each: the display that does not
// answer (MSG_NO_ANSWER), else the platforms asked for that are not installed (MSG_NO_PLATFORM),
// else MSG_NO_DISPLAY and the displays tried.
std::vector<std::string> WhyNoDisplay(const TDisplayCheck& check);

}  // namespace lumetra
