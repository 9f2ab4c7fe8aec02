// The loading window: a small plate shown while a player opens its show and decodes the first
// pictures, with a light that bounces over four places and a bar of how far the opening has come.
// Plain logic and drawing; the host puts the plate on screen.
#pragma once

#include <string>

#include "platform/pixels/Bitmap32.h"
#include "players/PlayerHost.h"

namespace lumetra::player {

class TLoadForm {
 public:
  static constexpr int kWidth = 261;
  static constexpr int kHeight = 52;
  static constexpr int kFrames = 4;
  // The steps of the opening before the pictures: file opened, show read, settings applied.
  static constexpr int kOpeningSteps = 3;

  // One step of the light: frames 0, 1, 2, 3, 2, 1, 0, 1, ... (-1 before the first step).
  int Animate();
  int Frame() const { return frame_; }

  // What has been done: opening steps and decoded pictures out of those waited for.
  void SetProgress(int stepsDone, int picturesReady, int picturesWanted);
  // How far the opening has come, 0..1000.
  int Permille() const;

  // The plate of the current frame and progress, with title written on it.
  void Draw(TBitmap32& plate, const std::string& title) const;

 private:
  int frame_ = -1;
  bool up_ = true;
  int steps_ = 0, ready_ = 0, wanted_ = 0;
};

// One step of the loading window on host: the light moves on, the plate is drawn with the progress
// and the players' title and shown, and what the windowing system has pending is handled.
void StepLoadWindow(IPlayerHost& host, TLoadForm& load, int steps, int ready, int wanted);

// How many decoded pictures the show waits for before it starts: as many as the slide store keeps
// ready, but no more than the show has unless it starts again at its end.
int PicturesToWaitFor(int slideCount, int bufferSize, bool wrap);

}  // namespace lumetra::player
