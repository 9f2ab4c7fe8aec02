// The program bodies of the show player and the screensaver, and the screensaver's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumetra::player {

enum class TSaverMode {
  Show,      // full screen, closes on input
  InWindow,  // the show drawn into a window the screensaver daemon made (XScreenSaver)
  Preview,   // the built-in picture inside the settings dialog's window
  Quit,      // end at once, quietly
  About,     // the about box
};

struct TSaverCommand {
  TSaverMode Mode = TSaverMode::About;
  std::uintptr_t Window = 0;
  friend bool operator==(const TSaverCommand&, const TSaverCommand&) = default;
};

// A window id as XScreenSaver hands it out: decimal or "0x" hex; 0 when it is not one.
std::uintptr_t ParseWindowId(const std::string& text);

// args without the program name; xscreensaverWindow is $XSCREENSAVER_WINDOW (null when unset).
// The XScreenSaver options come first (-root, -window-id N), then the screensaver option's rule on the
// second character of the first argument (S show, P preview with the window as second argument).
TSaverCommand ParseScreensaverArgs(const std::vector<std::string>& args, const char* xscreensaverWindow);

// The program's own file, where its show is.
std::string ProgramFile();

int RunShowPlayer(int argc, char** argv);
int RunScreensaver(int argc, char** argv);

}  // namespace lumetra::player
