// Where the pointer is, asked of the X server itself. SDL's own global position is a copy it renews
// only on XInput2's raw motion events, which a pointer moved by another program (a warp, and on
// some servers XTest) does not bring: such a pointer would read as where it was before.
#pragma once

#include <SDL.h>

namespace lumetra::player {

class TX11Pointer {
 public:
  TX11Pointer() = default;
  ~TX11Pointer();
  TX11Pointer(const TX11Pointer&) = delete;
  TX11Pointer& operator=(const TX11Pointer&) = delete;

  // The pointer's position on the screen of window's X display. False when window is not drawn
  // through X11 or the pointer is on another screen of the display.
  bool Position(SDL_Window* window, int& x, int& y);

 private:
  void* library_ = nullptr;
  bool tried_ = false;
};

}  // namespace lumetra::player
