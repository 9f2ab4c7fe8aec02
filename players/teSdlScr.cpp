#include "players/teSdlScr.h"

#include <algorithm>

#include "transitions/teRender.h"

namespace lumetra::player {

TTESdlScreenDevice::TTESdlScreenDevice(TBitmap32& screen, std::function<void(const TRect&)> present,
                                       std::function<void()> idle)
    : screen_(screen), present_(std::move(present)), idle_(std::move(idle)) {}

TTESdlScreenDevice::~TTESdlScreenDevice() {
  UnPrepare();
}

bool TTESdlScreenDevice::Prepare(const TRect& rect) {
  if (!Transition()) throw ETransitionEffectError("Device's transition is not assigned");
  UnPrepare();
  rect_ = IntersectRect(rect, screen_.BoundsRect());
  if (rect_.IsEmpty() || !CanExecute()) return false;
  try {
    InitializeData();
    Data->Width = rect_.Width();
    Data->Height = rect_.Height();
    Data->SetExternalTiming(false);
    Data->Canvas = &screen_;
    Data->OriginX = rect_.Left;
    Data->OriginY = rect_.Top;
    const int bw = std::max(RunCopy()->GetBitmapsWidth(*Data), rect_.Width());
    // Columns past the rectangle stay clear.
    SourceImage =
        TakeBitmap(bw, rect_.Height(), bw == rect_.Width() ? TPoolFill::ForOverwrite : TPoolFill::Zeroed);
    SourceImage->Draw(0, 0, rect_, screen_);
  } catch (...) {
    UnPrepare();
    throw;
  }
  prepared_ = true;
  return true;
}

void TTESdlScreenDevice::UnPrepare() {
  if (Data) FinalizeData();
  // The images go back to the buffers for the next transition.
  ReleaseImages();
  prepared_ = false;
}

void TTESdlScreenDevice::Play() {
  if (!prepared_) return;
  try {
    Execute(true);
  } catch (...) {
    // The new look is shown whatever happened to the run.
    UnPrepare();
    present_(screen_.BoundsRect());
    throw;
  }
  UnPrepare();
}

bool TTESdlScreenDevice::PresentIfDrawn() {
  if (!Data || Data->FrameCount == lastFrameCount_) return false;
  lastFrameCount_ = Data->FrameCount;
  ++presented_;
  present_(rect_);
  return true;
}

bool TTESdlScreenDevice::CheckAbort(bool CheckTime) {
  // The base calls this before each frame and while waiting between frames: the frame just
  // drawn into the screen buffer is shown at the first of these calls, and the input is looked
  // at in the others.
  if (!PresentIfDrawn() && idle_) idle_();
  return TTETransitionDevice::CheckAbort(CheckTime);
}

void TTESdlScreenDevice::RunTransition() {
  TTransitionEffect& rc = *RunCopy();
  TTETransitionData& D = *Data;
  presented_ = 0;
  lastFrameCount_ = -1;
  const int bw = std::max(rc.GetBitmapsWidth(D), rect_.Width());
  // The new look, then the old one back on screen: the frames go from there.
  TargetImage =
      TakeBitmap(bw, rect_.Height(), bw == rect_.Width() ? TPoolFill::ForOverwrite : TPoolFill::Zeroed);
  TargetImage->Draw(0, 0, rect_, screen_);
  screen_.Draw(rect_.Left, rect_.Top, TRect{0, 0, rect_.Width(), rect_.Height()}, *SourceImage);
  // What lies outside the rectangle changes at once.
  present_(screen_.BoundsRect());
  if (!Pass2Image && rc.GetPassCount(*this) == 2) {
    if (rc.Pass2Options.SolidColor == clNone) rc.Pass2Options.SolidColor = clBlack;
    CreateIntermediateBitmap();
  }
  if (D.PassCount != 2) {
    D.SetSrcBitmap(SourceImage.get());
    D.DstBmp = TargetImage.get();
    PrepareWorkBitmap();
    ExecutePass(1, nullptr, rc.Milliseconds);
  } else {
    const int total = rc.Milliseconds;
    std::unique_ptr<TTEChrono> chrono;
    if (rc.Pass2Options.DistributedTime && total != 0) {
      rc.Milliseconds = total / 2;
      chrono = std::make_unique<TTEChrono>(Clock());
    }
    D.SetSrcBitmap(SourceImage.get());
    D.DstBmp = Pass2Image.get();
    PrepareWorkBitmap();
    ExecutePass(1, chrono.get(), total);
    D.SetSrcBitmap(Pass2Image.get());
    D.DstBmp = TargetImage.get();
    PrepareWorkBitmap();
    ExecutePass(2, chrono.get(), total);
  }
  // The last look stays: the target as a whole.
  screen_.Draw(rect_.Left, rect_.Top, TRect{0, 0, rect_.Width(), rect_.Height()}, *TargetImage);
  present_(rect_);
}

}  // namespace lumetra::player
