// The programs the GUI programs start and that go on by themselves (the converter and the show
// program the editor starts, the desktop's opener): each opens the display we run on, and its end
// is followed without anyone waiting for it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

namespace lumetra {

// The entries of the environment that name the display this application runs on, for the
// programs it starts: on X11 the display Qt opened (DISPLAY, also where it was named by -display
// alone), on Wayland the compositor's socket (WAYLAND_DISPLAY). None on other platforms (offscreen)
// and without an application object.
std::vector<std::string> DisplayEnvironment();

// How long after its start a program that ends with a failure is said to the user: a later one
// came up and tells the user itself (the converter's page of a project it could not read).
inline constexpr int kProgramStartMs = 30000;

// Why a program ended with a failure, for the user: the last line of its error output where it
// wrote one, else its exit status (MSG_EXIT_STATUS) or the signal that ended it
// (MSG_ENDED_BY_SIGNAL) in words.
std::string FailureReason(const TChildEnd& end);

// Starts child on our display (DisplayEnvironment over child.Env) and follows it to its end: when
// it ends with a failure (an exit status other than 0, or a signal) within startMs of its start
// (-1: whenever; 0: never), failed is called with how it ended, on the GUI thread, also after the window
// that started it has closed. Without an event loop to tell (no application, or a thread other
// than its own) it is only reaped. "" when it started, else why it could not be started (the
// system's words, after the program's path).
std::string StartFollowedProgram(TDetachedChild child, std::function<void(const TChildEnd&)> failed,
                                 int startMs = kProgramStartMs);

}  // namespace lumetra
