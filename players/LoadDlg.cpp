/*
 * Keeps the loading window's state and draws its plate. Animate moves the light, SetProgress
 * clamps the counts, and Permille turns them into a bar length; Draw paints the plate from all
 * three. StepLoadWindow runs them in that order on each progress report and hands the plate to the
 * host.
 */
#include "players/LoadDlg.h"

#include <algorithm>

#include "players/PlayerFont.h"
#include "players/vx_SlideShow.h"

namespace lumetra::player {

namespace {

constexpr int kMargin = 12;
constexpr int kLampW = 14, kLampH = 6, kLampGap = 6;
constexpr int kBarTop = 38, kBarHeight = 4;

}  // namespace

int TLoadForm::Animate() {
  // With frame_ starting at -1, the first call gives 0. Going up from 3 overshoots to 4 and turns
  // back to 2; going down from 0 reaches -1 and turns to 1.
  if (up_) {
    if (++frame_ > kFrames - 1) {
      frame_ = kFrames - 2;
      up_ = false;
    }
  } else if (--frame_ < 0) {
    frame_ = 1;
    up_ = true;
  }
  return frame_;
}

void TLoadForm::SetProgress(int stepsDone, int picturesReady, int picturesWanted) {
  // wanted_ is clamped first because ready_ is clamped against it; a negative count becomes 0.
  wanted_ = std::max(0, picturesWanted);
  steps_ = std::clamp(stepsDone, 0, kOpeningSteps);
  ready_ = std::clamp(picturesReady, 0, wanted_);
}

int TLoadForm::Permille() const {
  // The opening steps fill the first half, the pictures the second: the count of pictures is
  // known only once the show is read, and the bar must not run back then.
  const int opening = steps_ * 500 / kOpeningSteps;
  // For example, 3 steps and 2 of 8 pictures give 500 + 2 * 500 / 8 = 625.
  if (wanted_ > 0) return opening + ready_ * 500 / wanted_;
  // When no pictures are awaited, the bar fills only once every opening step is done.
  return steps_ == kOpeningSteps ? 1000 : opening;
}

void TLoadForm::Draw(TBitmap32& plate, const std::string& title) const {
  plate.SetSize(kWidth, kHeight);
  plate.Clear(Color32(28, 30, 38));
  const TColor32 edge = Color32(86, 92, 112);
  plate.FillRect({0, 0, kWidth, 1}, edge);
  plate.FillRect({0, kHeight - 1, kWidth, kHeight}, edge);
  plate.FillRect({0, 0, 1, kHeight}, edge);
  plate.FillRect({kWidth - 1, 0, kWidth, kHeight}, edge);
  DrawText(&plate, kMargin, 26, title, 15, Color32(236, 236, 242), true);
  // The four lamps at the right, the current one lit.
  const int lampsLeft = kWidth - kMargin - kFrames * kLampW - (kFrames - 1) * kLampGap;
  for (int i = 0; i < kFrames; ++i) {
    const int l = lampsLeft + i * (kLampW + kLampGap);
    plate.FillRect({l, 16, l + kLampW, 16 + kLampH},
                   i == frame_ ? Color32(250, 200, 70) : Color32(64, 68, 84));
  }
  // The bar.
  const int barW = kWidth - 2 * kMargin;
  plate.FillRect({kMargin, kBarTop, kMargin + barW, kBarTop + kBarHeight}, Color32(52, 56, 70));
  // The bar is 237 pixels wide; at 625 permille it fills 237 * 625 / 1000 = 148 pixels.
  plate.FillRect({kMargin, kBarTop, kMargin + barW * Permille() / 1000, kBarTop + kBarHeight},
                 Color32(110, 170, 250));
}

void StepLoadWindow(IPlayerHost& host, TLoadForm& load, int steps, int ready, int wanted) {
  load.Animate();
  load.SetProgress(steps, ready, wanted);
  TBitmap32 plate;
  load.Draw(plate, PlayerTexts().CAPTION_TITLE);
  host.ShowLoadWindow(&plate);
  host.ProcessMessages();
}

// A show without slides awaits nothing; otherwise at least 1 picture. For example, 3 slides with a
// buffer of 5 await 3, or 5 when the show wraps.
int PicturesToWaitFor(int slideCount, int bufferSize, bool wrap) {
  if (slideCount <= 0) return 0;
  return std::max(1, wrap ? bufferSize : std::min(bufferSize, slideCount));
}

}  // namespace lumetra::player
