// A window another program made and we draw into (the screensaver settings' preview area, or the
// window a screensaver daemon hands over). It may go at any moment; the player must then end
// quietly instead of drawing into a window that is no longer there.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace lumetra::player {

class TForeignWindowWatch {
 public:
  TForeignWindowWatch() = default;
  ~TForeignWindowWatch();
  TForeignWindowWatch(const TForeignWindowWatch&) = delete;
  TForeignWindowWatch& operator=(const TForeignWindowWatch&) = delete;

  // Takes the X errors about the X11 window id as "it is gone" from here on, instead of letting
  // Xlib end the program: called before SDL is handed the window, which may be gone already.
  // False when SDL does not draw through X11: nothing is watched then.
  bool Arm(std::uintptr_t id);
  // Starts watching the X11 window behind window (made with SDL_CreateWindowFrom), armed for it
  // here when Arm was not called. False when it is no X11 window: nothing is watched then.
  bool Start(SDL_Window* window);
  // False once the window is gone; asks the X server at most every 200 ms.
  bool Alive();
  // Takes the answers to every request made so far, with the errors still caught, and gives the
  // error handling back. Call after the window's renderer is destroyed, before SDL_Quit.
  void Stop();

 private:
  void* library_ = nullptr;
  void* display_ = nullptr;
  std::int64_t lastCheck_ = 0;
  bool active_ = false;
};

}  // namespace lumetra::player
