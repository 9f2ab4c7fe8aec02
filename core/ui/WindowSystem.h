// Whether a window program can start at all where it is run.
#pragma once

namespace lumetra {

// True when Qt is given a window system: one named outright by QT_QPA_PLATFORM (offscreen
// included), else an X11 display (DISPLAY) or a Wayland one (WAYLAND_DISPLAY). Null and empty
// values name none. Without one, making the application object aborts the program inside Qt's
// plugin loader: the programs end with MSG_NO_DISPLAY before they make it.
bool WindowSystemNamed(const char* qpaPlatform, const char* display, const char* waylandDisplay);
// The same, read from the environment.
bool WindowSystemNamed();

}  // namespace lumetra
