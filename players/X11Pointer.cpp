/*
 * Reads the pointer's screen position directly from the X server, calling XQueryPointer and
 * XDefaultRootWindow, looked up at run time in libX11, on the display SDL reports for the window.
 */
#include "players/X11Pointer.h"

#include <SDL_syswm.h>

namespace lumetra::player {

TX11Pointer::~TX11Pointer() {
  if (library_) SDL_UnloadObject(library_);
}

bool TX11Pointer::Position(SDL_Window* window, int& x, int& y) {
  using TQueryPointer = int (*)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned*);
  using TDefaultRootWindow = Window (*)(Display*);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  // Xlib is reached through the library SDL has already loaded: the players link nothing of X.
  if (!tried_) {
    tried_ = true;
    // Loaded at most once per object: a failed load is not retried, and a loaded one is kept until
    // the destructor.
    library_ = SDL_LoadObject("libX11.so.6");
  }
  if (!library_) return false;
  auto query = reinterpret_cast<TQueryPointer>(SDL_LoadFunction(library_, "XQueryPointer"));
  auto root = reinterpret_cast<TDefaultRootWindow>(SDL_LoadFunction(library_, "XDefaultRootWindow"));
  if (!query || !root) return false;
  Display* display = info.info.x11.display;
  Window rootReturn = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned mask = 0;
  // Root-window coordinates are taken; a false return means the pointer is on another screen.
  if (!query(display, root(display), &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask)) return false;
  x = rootX;
  y = rootY;
  return true;
}

}  // namespace lumetra::player
