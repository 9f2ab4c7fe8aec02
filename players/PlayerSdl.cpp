#include "players/PlayerSdl.h"

#include <langinfo.h>
#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "players/PlayvaneMain.h"

namespace lumetra::player {

namespace {

// While a message box is up: the status a request to end leaves with, and the program that shows
// the box (SDL shows it on X11 in a process it forks).
volatile sig_atomic_t gBoxUp = 0;
volatile sig_atomic_t gStatusOnQuit = 0;
volatile pid_t gBoxOwner = 0;

extern "C" void EndDuringBox(int) {
  _exit(gStatusOnQuit);
}

// A process forked while a box is up is the box: it ends with the program.
extern "C" void BoxForked() {
  if (!gBoxUp) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != gBoxOwner) _exit(0);  // the program ended before the line above
}

}  // namespace

bool VideoDriverMayPlay(const char* driver, const char* requested) {
  if (!driver || !*driver) return false;
  // SDL's drivers without a screen: the dummy one (also with the console's input, evdev) and
  // the offscreen one.
  bool drawsNowhere = false;
  for (const char* name : {"dummy", "evdev", "offscreen"})
    drawsNowhere = drawsNowhere || strcasecmp(driver, name) == 0;
  if (!drawsNowhere) return true;
  for (std::string_view rest = requested ? requested : ""; !rest.empty();) {
    const std::size_t comma = rest.find(',');
    const std::string name(rest.substr(0, comma));
    if (strcasecmp(name.c_str(), driver) == 0) return true;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return false;
}

bool StartSdlVideo(Uint32 flags) {
  if (SDL_Init(flags | SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "%s\n%s\n", kMsgNoDisplay, SDL_GetError());
    return false;
  }
  if (!VideoDriverMayPlay(SDL_GetCurrentVideoDriver(), getenv("SDL_VIDEODRIVER"))) {
    SDL_Quit();
    std::fprintf(stderr, "%s\n", kMsgNoDisplay);
    return false;
  }
  return true;
}

TSdlPlayerHost::TSdlPlayerHost() = default;

TSdlPlayerHost::~TSdlPlayerHost() {
  ShowLoadWindow(nullptr);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);  // a foreign window is only let go of
  // What SDL asked of a foreign window that is gone is answered now, while its errors are caught.
  watch_.Stop();
}

bool TSdlPlayerHost::AttachForeignWindow(std::uintptr_t id) {
  if (id == 0) return false;
  // X11's own framebuffer, not one made through OpenGL: drawing into a window that has gone then
  // only fails (and the watch notices), where the OpenGL path may work on a bogus size.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The window may be gone before SDL first asks about it: that error must not end the program.
  watch_.Arm(id);
  SDL_Window* w = SDL_CreateWindowFrom(reinterpret_cast<const void*>(id));
  if (w) watch_.Start(w);
  if (!w || !watch_.Alive()) {
    if (w) SDL_DestroyWindow(w);
    watch_.Stop();  // the answers to what SDL asked are taken while the errors are still caught
    return false;
  }
  window_ = w;
  foreign_ = true;
  return true;
}

bool TSdlPlayerHost::EnsureWindow(int width, int height, Uint32 flags) {
  if (!window_) {
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               flags | SDL_WINDOW_HIDDEN);
    if (!window_) return false;
  }
  if (!renderer_) {
    // Into a foreign window SDL's own drawing only: it fails quietly when the window goes.
    if (!foreign_)
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  return renderer_ != nullptr;
}

bool TSdlPlayerHost::EnsureTexture(int width, int height) {
  if (texture_ && textureW_ == width && textureH_ == height) return true;
  if (texture_) SDL_DestroyTexture(texture_);
  // 0xAARRGGBB words: SDL's ARGB8888 on every byte order.
  texture_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  textureW_ = texture_ ? width : 0;
  textureH_ = texture_ ? height : 0;
  return texture_ != nullptr;
}

void TSdlPlayerHost::Present(const TBitmap32& screen, const TRect& rect) {
  if (!window_ || !renderer_ || screen.Empty()) return;
  if (!foreign_ && !shown_) {
    SDL_ShowWindow(window_);
    shown_ = true;
  }
  if (!EnsureTexture(screen.Width(), screen.Height())) return;
  const TRect r = IntersectRect(rect, screen.BoundsRect());
  if (r.IsEmpty()) return;
  const SDL_Rect sr{r.Left, r.Top, r.Width(), r.Height()};
  SDL_UpdateTexture(texture_, &sr, screen.ScanLine(r.Top) + r.Left, screen.Width() * 4);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

void TSdlPlayerHost::TakeInputDuringTransition(TPlayvaneForm& form) {
  SDL_PumpEvents();
  SDL_Event e;
  // The system's request to end (SIGTERM, SIGINT), keys and the pointer.
  while (!form.Closed() && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) == 1) Dispatch(e, form);
  while (!form.Closed() && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_MOUSEWHEEL) == 1)
    Dispatch(e, form);
  // The close button at once; a new size or position after the transition, in its order.
  SDL_Event windowEvents[64];
  const int n = SDL_PeepEvents(windowEvents, 64, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    if (windowEvents[i].window.event == SDL_WINDOWEVENT_CLOSE)
      Dispatch(windowEvents[i], form);
    else
      windowEvents[kept++] = windowEvents[i];
  }
  if (kept > 0) SDL_PeepEvents(windowEvents, kept, SDL_ADDEVENT, 0, 0);
}

void TSdlPlayerHost::SetTitle(const std::string& title) {
  title_ = title;
  if (window_ && !foreign_) SDL_SetWindowTitle(window_, title.c_str());
}

void TSdlPlayerHost::SetIcon(const TBitmap32& icon) {
  if (!window_ || foreign_ || icon.Empty()) return;
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<TColor32*>(icon.Bits()), icon.Width(), icon.Height(), 32,
                                         icon.Width() * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return;
  SDL_SetWindowIcon(window_, s);
  SDL_FreeSurface(s);
}

void TSdlPlayerHost::Place(bool fullScreen, int width, int height) {
  if (foreign_) {
    EnsureWindow(width, height, 0);
    return;
  }
  fullScreen_ = fullScreen;
  // Full screen, the window is made as large as the screen: without a window manager nobody
  // else makes it so.
  SDL_DisplayMode mode;
  if (fullScreen && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    width = mode.w;
    height = mode.h;
  }
  placedW_ = width;
  placedH_ = height;
  const Uint32 flags =
      fullScreen ? (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS) : SDL_WINDOW_RESIZABLE;
  if (!EnsureWindow(width, height, flags)) return;
  if (fullScreen) {
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, width, height);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
}

void TSdlPlayerHost::ShowWindow() {
  if (!window_ || foreign_ || shown_) return;
  SDL_ShowWindow(window_);
  shown_ = true;
  // Until the window has the size it was placed with (the screen's, in full screen), at most 1 s:
  // a window manager may give it another.
  int wantW = placedW_, wantH = placedH_;
  SDL_DisplayMode mode;
  if (fullScreen_ && SDL_GetDesktopDisplayMode(std::max(SDL_GetWindowDisplayIndex(window_), 0), &mode) == 0) {
    wantW = mode.w;
    wantH = mode.h;
  }
  const Uint32 end = SDL_GetTicks() + 1000;  // SDL_GetTicks64 is younger than the SDLs we run on
  for (;;) {
    // Handling the window's events here keeps the renderer's idea of the window's size true.
    SDL_PumpEvents();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if ((w == wantW && h == wantH) || SDL_TICKS_PASSED(SDL_GetTicks(), end)) break;
    SDL_Delay(10);
  }
}

void TSdlPlayerHost::ClientSize(int& width, int& height) {
  width = height = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &width, &height);
  if ((width <= 0 || height <= 0) && window_) SDL_GetWindowSize(window_, &width, &height);
}

bool TSdlPlayerHost::ScreenSize(int& width, int& height) {
  SDL_Rect r{};
  if (SDL_GetDisplayUsableBounds(0, &r) != 0 && SDL_GetDisplayBounds(0, &r) != 0) return false;
  width = r.w;
  height = r.h;
  return width > 0 && height > 0;
}

void TSdlPlayerHost::ShowPointer(bool visible) {
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool TSdlPlayerHost::PointerPosition(int& x, int& y) {
  // The screen's coordinates: the same before the window has the pointer's focus as after. On
  // X11 the server's own answer: SDL's may be stale (TX11Pointer).
  x = y = 0;
  if (xPointer_.Position(window_, x, y)) return true;
  SDL_GetGlobalMouseState(&x, &y);
  return true;
}

bool UseUtf8ForMessageBoxes() {
  const std::string ours = setlocale(LC_ALL, nullptr);
  auto utf8 = [] {
    const char* set = nl_langinfo(CODESET);
    return set && (strcasecmp(set, "UTF-8") == 0 || strcasecmp(set, "utf8") == 0);
  };
  bool ok = setlocale(LC_ALL, "") && utf8();
  // Only the character set is overridden: messages and numbers keep the user's settings.
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (ok) break;
    // LC_ALL would override LC_CTYPE: what it says holds for the rest through LANG.
    if (const char* all = getenv("LC_ALL"); all && *all) {
      setenv("LANG", all, 1);
      unsetenv("LC_ALL");
    }
    setenv("LC_CTYPE", name, 1);
    ok = setlocale(LC_ALL, "") && utf8();
  }
  setlocale(LC_ALL, ours.c_str());
  return ok;
}

int TSdlPlayerHost::RunMessageBox(const SDL_MessageBoxData& data, int statusOnQuit) {
  static const bool forkWatched = pthread_atfork(nullptr, nullptr, BoxForked) == 0;
  (void)forkWatched;
  gStatusOnQuit = statusOnQuit;
  gBoxOwner = getpid();
  struct sigaction endAtOnce = {}, term = {}, interrupt = {};
  endAtOnce.sa_handler = EndDuringBox;
  sigemptyset(&endAtOnce.sa_mask);
  sigaction(SIGTERM, &endAtOnce, &term);
  sigaction(SIGINT, &endAtOnce, &interrupt);
  gBoxUp = 1;
  // A request SDL noted before is in its queue once it is pumped.
  SDL_PumpEvents();
  SDL_Event e;
  int button = -1;
  if (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) < 1) {
    UseUtf8ForMessageBoxes();
    if (showBox_(&data, &button) != 0) button = -1;  // no box can be shown
  }
  gBoxUp = 0;
  sigaction(SIGTERM, &term, nullptr);
  sigaction(SIGINT, &interrupt, nullptr);
  return button;
}

bool TSdlPlayerHost::AskYesNo(const std::string& text, const std::string& caption) {
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
  };
  const SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION,
                                foreign_ ? nullptr : window_,
                                caption.c_str(),
                                text.c_str(),
                                2,
                                buttons,
                                nullptr};
  return RunMessageBox(data, 0) == 1;
}

void TSdlPlayerHost::ShowMessage(const std::string& text, const std::string& caption) {
  // On the error output too, before the box.
  std::fprintf(stderr, "%s\n", text.c_str());
  const SDL_MessageBoxButtonData ok{
      SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
  const SDL_MessageBoxData data{
      SDL_MESSAGEBOX_INFORMATION, nullptr, caption.c_str(), text.c_str(), 1, &ok, nullptr};
  RunMessageBox(data, 1);
}

void TSdlPlayerHost::ShowLoadWindow(const TBitmap32* plate) {
  if (!plate) {
    if (loadWindow_) SDL_DestroyWindow(loadWindow_);
    loadWindow_ = nullptr;
    return;
  }
  // Drawing into someone else's window, the player shows no window of its own.
  if (foreign_ || plate->Empty()) return;
  if (!loadWindow_) {
    loadWindow_ =
        SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, plate->Width(), plate->Height(),
                         SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
    if (!loadWindow_) return;
  }
  SDL_Surface* s = SDL_GetWindowSurface(loadWindow_);
  if (!s || s->w < plate->Width() || s->h < plate->Height()) return;
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  SDL_ConvertPixels(plate->Width(), plate->Height(), SDL_PIXELFORMAT_ARGB8888, plate->Bits(),
                    plate->Width() * 4, s->format->format, s->pixels, s->pitch);
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  SDL_UpdateWindowSurface(loadWindow_);
}

void TSdlPlayerHost::ProcessMessages() {
  SDL_PumpEvents();
  // Nothing takes keys or clicks before the show is on screen.
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
}

void TSdlPlayerHost::Dispatch(const SDL_Event& e, TPlayvaneForm& form) {
  // Only the show's window speaks to the form (the loading window may leave events behind).
  if (e.type == SDL_WINDOWEVENT && window_ && e.window.windowID != SDL_GetWindowID(window_)) return;
  switch (e.type) {
    case SDL_QUIT:
      form.FormClose();
      break;
    case SDL_KEYDOWN:
      switch (e.key.keysym.sym) {
        case SDLK_ESCAPE:
          form.FormKeyDown(kKeyEscape);
          break;
        case SDLK_SPACE:
          form.FormKeyDown(kKeySpace);
          break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
          form.FormKeyDown(kKeyEnter);
          break;
        default:
          form.FormKeyDown(int(e.key.keysym.sym & 0xFFFF) + 0x10000);
          break;
      }
      break;
    case SDL_MOUSEMOTION:
      form.MouseMove(e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.clicks >= 2)
        form.ImageDblClick();
      else
        form.ImageClick(e.button.x, e.button.y);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        int w = 0, h = 0;
        ClientSize(w, h);
        // A window manager may move and size the window back and forth while making it full
        // screen: what the window shows is drawn again for its last state, same size or not.
        if (w == form.Screen().Width() && h == form.Screen().Height())
          form.Repaint();
        else
          form.FormResize(w, h);
      } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        form.Repaint();
      } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        form.FormClose();
      }
      break;
    default:
      break;
  }
}

void RunEventLoop(TSdlPlayerHost& host, TPlayvaneForm& form) {
  while (!form.Closed()) {
    if (!host.WindowAlive()) {
      form.FormClose();
      break;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 10)) {
      host.Dispatch(e, form);
      while (!form.Closed() && SDL_PollEvent(&e)) host.Dispatch(e, form);
    }
    form.Tick();
  }
}

}  // namespace lumetra::player
