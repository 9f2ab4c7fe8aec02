#include "players/PlayerSdl.h"

#include <cstdio>

#include "players/PlayvaneMain.h"

namespace lumetra::player {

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
  SDL_Window* w = SDL_CreateWindowFrom(reinterpret_cast<const void*>(id));
  if (!w) return false;
  window_ = w;
  foreign_ = true;
  watch_.Start(w);
  return watch_.Alive();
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

void TSdlPlayerHost::DropPendingInput() {
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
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

void TSdlPlayerHost::ClientSize(int& width, int& height) {
  width = height = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &width, &height);
  if ((width <= 0 || height <= 0) && window_) SDL_GetWindowSize(window_, &width, &height);
}

void TSdlPlayerHost::ShowPointer(bool visible) {
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool TSdlPlayerHost::PointerPosition(int& x, int& y) {
  // The screen's coordinates: the same before the window has the pointer's focus as after.
  x = y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  return true;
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
  int answer = 0;
  if (SDL_ShowMessageBox(&data, &answer) != 0) return false;  // no box can be shown: No
  return answer == 1;
}

void TSdlPlayerHost::ShowMessage(const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "%s\n", text.c_str());
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), text.c_str(), nullptr);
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
        form.FormResize(w, h);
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
