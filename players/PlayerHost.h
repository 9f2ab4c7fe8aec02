// What the player window needs of the windowing system: a frame buffer shown on screen, the
// window's placement, the pointer, and the two message boxes. The SDL host implements it; tests
// use their own.
#pragma once

#include <string>

#include "platform/pixels/Bitmap32.h"

namespace lumetra::player {

class TPlayvaneForm;

class IPlayerHost {
 public:
  virtual ~IPlayerHost() = default;
  // Shows rect of screen (the window's frame buffer, client size) in the window. Called for every
  // frame of a transition too.
  virtual void Present(const TBitmap32& screen, const TRect& rect) = 0;
  // Called with every frame of a transition: hands the input that arrived meanwhile to form at
  // once (keys, clicks, the window's close button, the system's request to end), which acts on
  // what ends the program and ignores what would change slides inside the transition. Window
  // changes wait for the transition's end.
  virtual void TakeInputDuringTransition(TPlayvaneForm& /*form*/) {}
  virtual void SetTitle(const std::string& title) = 0;
  // The window's icon (the show's own, when it has one).
  virtual void SetIcon(const TBitmap32& /*icon*/) {}
  // Full screen (borderless, the whole display) or a centred window of that client size.
  virtual void Place(bool fullScreen, int width, int height) = 0;
  virtual void ClientSize(int& width, int& height) = 0;
  // Puts the window on screen before its first picture and returns once it has its final size
  // (a window manager takes a moment to make a window full screen; ClientSize then holds).
  virtual void ShowWindow() {}
  // The room a window has on the screen it opens on; false when unknown.
  virtual bool ScreenSize(int& /*width*/, int& /*height*/) { return false; }
  virtual void ShowPointer(bool visible) = 0;
  // Where the pointer is now, in screen coordinates; false when the host cannot tell.
  virtual bool PointerPosition(int& /*x*/, int& /*y*/) { return false; }
  // Yes/No question with the question icon; true for Yes (No closes the window).
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
  // Information message box: the show cannot be played, the program ends with 1 after it.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // The loading window: plate shown centred on the screen (again with each new look); null
  // hides it for good.
  virtual void ShowLoadWindow(const TBitmap32* /*plate*/) {}
  // Handles what the windowing system has pending while the window's own loop does not run yet.
  virtual void ProcessMessages() {}
};

}  // namespace lumetra::player
