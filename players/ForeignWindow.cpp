#include "players/ForeignWindow.h"

#include <SDL_syswm.h>

#include <atomic>
#include <cstring>

#include "platform/pixels/Clock.h"

namespace lumetra::player {

namespace {

// Xlib is reached through the library SDL has already loaded: the players link nothing of X.
using TXErrorHandler = int (*)(Display*, XErrorEvent*);
using TSetErrorHandler = TXErrorHandler (*)(TXErrorHandler);
using TGetWindowAttributes = int (*)(Display*, Window, XWindowAttributes*);
using TSync = int (*)(Display*, int);

struct TXlib {
  TSetErrorHandler SetErrorHandler = nullptr;
  TGetWindowAttributes GetWindowAttributes = nullptr;
  TSync Sync = nullptr;
};

// Xlib's error handler is one for the process and takes no context.
TXlib gX;
std::atomic<Window> gWatched{0};
std::atomic<bool> gGone{false};
TXErrorHandler gPrevious = nullptr;

int OnXError(Display* display, XErrorEvent* e) {
  if (e->resourceid == gWatched.load()) {
    gGone = true;
    return 0;
  }
  // Requests SDL made on the window before we learnt it is gone may name its other resources.
  if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
  return gPrevious ? gPrevious(display, e) : 0;
}

}  // namespace

TForeignWindowWatch::~TForeignWindowWatch() {
  Stop();
}

bool TForeignWindowWatch::Arm(std::uintptr_t id) {
  if (active_) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0 || id == 0) return false;
  library_ = SDL_LoadObject("libX11.so.6");
  if (!library_) return false;
  gX.SetErrorHandler = reinterpret_cast<TSetErrorHandler>(SDL_LoadFunction(library_, "XSetErrorHandler"));
  gX.GetWindowAttributes =
      reinterpret_cast<TGetWindowAttributes>(SDL_LoadFunction(library_, "XGetWindowAttributes"));
  gX.Sync = reinterpret_cast<TSync>(SDL_LoadFunction(library_, "XSync"));
  if (!gX.SetErrorHandler || !gX.GetWindowAttributes || !gX.Sync) {
    SDL_UnloadObject(library_);
    library_ = nullptr;
    return false;
  }
  gWatched = Window(id);
  gGone = false;
  gPrevious = gX.SetErrorHandler(OnXError);
  active_ = true;
  lastCheck_ = SystemClock().NowMs();
  return true;
}

bool TForeignWindowWatch::Start(SDL_Window* window) {
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    Stop();
    return false;
  }
  if (!active_ && !Arm(info.info.x11.window)) return false;
  display_ = info.info.x11.display;
  gWatched = info.info.x11.window;
  return true;
}

bool TForeignWindowWatch::Alive() {
  if (!active_) return true;
  if (gGone) return false;
  const std::int64_t now = SystemClock().NowMs();
  if (now - lastCheck_ < 200 || !display_) return true;
  lastCheck_ = now;
  XWindowAttributes attributes;
  // A window that is gone answers with an error, which OnXError notes.
  if (gX.GetWindowAttributes(static_cast<Display*>(display_), gWatched.load(), &attributes) == 0)
    gGone = true;
  return !gGone;
}

void TForeignWindowWatch::Stop() {
  if (!active_) return;
  if (display_) gX.Sync(static_cast<Display*>(display_), 0);
  display_ = nullptr;
  gX.SetErrorHandler(gPrevious);
  gPrevious = nullptr;
  gWatched = 0;
  active_ = false;
  SDL_UnloadObject(library_);
  library_ = nullptr;
}

}  // namespace lumetra::player
