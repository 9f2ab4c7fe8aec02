// The players' window on SDL: the frame buffer shown through a streaming texture, placement,
// pointer and message boxes, and the event loop that drives the player window.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "players/ForeignWindow.h"
#include "players/PlayerHost.h"
#include "players/X11Pointer.h"

namespace lumetra::player {

class TPlayvaneForm;

class TSdlPlayerHost final : public IPlayerHost {
 public:
  TSdlPlayerHost();
  ~TSdlPlayerHost() override;
  TSdlPlayerHost(const TSdlPlayerHost&) = delete;
  TSdlPlayerHost& operator=(const TSdlPlayerHost&) = delete;

  // Draws into an existing window (the screensaver's host window) instead of making one.
  // False when the id names no window.
  bool AttachForeignWindow(std::uintptr_t id);
  bool Embedded() const { return foreign_; }
  // False once the window we draw into is gone (only a foreign window can go by itself).
  bool WindowAlive() { return watch_.Alive(); }

  void Present(const TBitmap32& screen, const TRect& rect) override;
  void TakeInputDuringTransition(TPlayvaneForm& form) override;
  void SetTitle(const std::string& title) override;
  void SetIcon(const TBitmap32& icon) override;
  void Place(bool fullScreen, int width, int height) override;
  void ClientSize(int& width, int& height) override;
  bool ScreenSize(int& width, int& height) override;
  void ShowWindow() override;
  void ShowPointer(bool visible) override;
  bool PointerPosition(int& x, int& y) override;
  // The boxes are SDL's, which run a loop of their own: the system's request to end (SIGTERM,
  // SIGINT) that comes while one is up ends the program at once, box and all, with the status it
  // would end with after the box (0 after the question, as No; 1 after the message). One that came
  // before is not kept waiting: the box is not shown (No).
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void ShowMessage(const std::string& text, const std::string& caption) override;
  void ShowLoadWindow(const TBitmap32* plate) override;
  void ProcessMessages() override;

  SDL_Window* Window() const { return window_; }
  // What shows the message boxes (SDL_ShowMessageBox; tests give their own).
  using TMessageBoxRunner = int (*)(const SDL_MessageBoxData*, int*);
  void SetMessageBoxRunner(TMessageBoxRunner runner) { showBox_ = runner; }
  // Hands one SDL event to the form; false when it asks the program to end.
  void Dispatch(const SDL_Event& e, TPlayvaneForm& form);

 private:
  bool EnsureWindow(int width, int height, Uint32 flags);
  bool EnsureTexture(int width, int height);
  // Shows data and returns the button chosen, -1 when none was.
  int RunMessageBox(const SDL_MessageBoxData& data, int statusOnQuit);
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureW_ = 0, textureH_ = 0;
  bool foreign_ = false;
  bool shown_ = false;  // our own window is made hidden and shown with its first picture
  bool fullScreen_ = false;
  int placedW_ = 0, placedH_ = 0;  // the client size asked for in a window
  std::string title_;
  SDL_Window* loadWindow_ = nullptr;
  TForeignWindowWatch watch_;
  TMessageBoxRunner showBox_ = SDL_ShowMessageBox;
  TX11Pointer xPointer_;
};

// SDL's message boxes draw their texts (UTF-8) in the character set of the locale they take from
// the environment: under a locale of another set (C, POSIX, Latin-1) a text beyond ASCII comes out
// garbled. This points the environment's character set at UTF-8 when it is not, keeping its
// language; false when no UTF-8 locale is installed.
bool UseUtf8ForMessageBoxes();

// Shown on the error output when no display can be opened.
inline constexpr const char* kMsgNoDisplay =
    "Could not open the display: the show needs a graphical desktop (X11 or Wayland).";

// Whether SDL's video driver named driver may play the show. A driver that draws nowhere
// (offscreen, dummy) only when requested (SDL_VIDEODRIVER, a comma-separated list of names) asks
// for it, as the tests do: SDL falls back to it by itself when no display can be opened, and the
// show would then play unseen. A driver that shows the picture (X11, Wayland, a console driver
// such as kmsdrm) always may.
bool VideoDriverMayPlay(const char* driver, const char* requested);

// SDL_Init(flags) with a video driver that may play the show. Otherwise kMsgNoDisplay (and SDL's
// reason when it has one) on the error output, SDL is left closed and the answer is false.
bool StartSdlVideo(Uint32 flags);

// Runs the event loop until the form closes; Tick at least every 10 ms.
void RunEventLoop(TSdlPlayerHost& host, TPlayvaneForm& form);

}  // namespace lumetra::player
