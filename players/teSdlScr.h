// The players' screen device: plays a transition inside the window's frame buffer between the
// look it had when prepared and the look it has when executed, showing every frame as it is drawn.
#pragma once

#include <functional>

#include "transitions/TransEff.h"

namespace lumetra::player {

class TTESdlScreenDevice : public TTETransitionDevice {
 public:
  // screen: the window's frame buffer; present(rect) shows that part of it on screen (and may
  // look at the user's input, which a run ignores). idle, when given, is called at every abort
  // check that has no new frame to show, in particular all through the waits between frames
  // (every few milliseconds however long a step lasts): it looks at the input meanwhile, and
  // may Abort the run.
  TTESdlScreenDevice(TBitmap32& screen, std::function<void(const TRect&)> present,
                     std::function<void()> idle = {});
  ~TTESdlScreenDevice() override;

  // Takes the current look inside rect (clipped to the screen) as the source. False when the
  // transition cannot run there (nothing is then played).
  bool Prepare(const TRect& rect);
  // Plays from the prepared look to the screen's present look inside the rectangle.
  void Play();
  void UnPrepare();
  bool Prepared() const { return prepared_; }

  void RunTransition() override;
  bool CheckAbort(bool CheckTime) override;
  bool UsesPalette() const override { return false; }
  TPixelFormat GetPixelFormat() const override { return pf32bit; }
  bool SupportsTwoPasses() const override { return true; }
  // Frames presented in the last run.
  int PresentedFrames() const { return presented_; }

 private:
  // Shows the frame drawn since the last call; false when there is none.
  bool PresentIfDrawn();
  TBitmap32& screen_;
  std::function<void(const TRect&)> present_;
  std::function<void()> idle_;
  TRect rect_;
  bool prepared_ = false;
  int lastFrameCount_ = -1;
  int presented_ = 0;
};

}  // namespace lumetra::player
