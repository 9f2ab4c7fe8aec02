#include "platform/playback/vx_threadtimer.h"

#include <algorithm>
#include <cmath>

#include "platform/pixels/Rounding.h"

namespace lumetra::player {

TMyThread::TMyThread(std::function<void(int)> setVolume, IClock& clock)
    : setVolume_(std::move(setVolume)), clock_(clock) {}

TMyThread::~TMyThread() {
  StopLoop();
}

void TMyThread::Start() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] {
    try {
      while (!stop_) {
        clock_.SleepUs(kStepMs * 1000);
        if (!stop_) Tick(clock_.NowMs());
      }
    } catch (...) {
      // An exception leaving a thread ends the program: the owner hears of it instead.
      try {
        if (OnFailure) OnFailure(std::current_exception());
      } catch (...) {
      }
    }
  });
}

void TMyThread::StopLoop() {
  stop_ = true;
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TMyThread::Tick(std::int64_t nowMs) {
  int steps = 0;
  {
    std::lock_guard g(lock_);
    if (lastTick_ < 0) lastTick_ = nowMs;  // the first look sets the origin
    // A late wake-up still counts every step it missed, so the fades keep to the show's time.
    steps = int(std::clamp<std::int64_t>((nowMs - lastTick_) / kStepMs, 0, 1000));
    lastTick_ += std::int64_t(steps) * kStepMs;
  }
  for (int i = 0; i < steps; ++i) Step();
}

void TMyThread::Step() {
  {
    std::lock_guard g(lock_);
    StepLocked();
  }
  Flush();
}

void TMyThread::Flush() {
  int v;
  {
    std::lock_guard g(lock_);
    v = pendingVolume_;
    pendingVolume_ = -1;
  }
  // The music is told without the clock's lock held: it has a lock of its own.
  if (v >= 0 && setVolume_) setVolume_(v);
}

void TMyThread::StepLocked() {
  if (paused_ || rewinding_) return;
  elapsed_ += kStepMs;
  if (fadeOut_ > 0 && totalTime_ - elapsed_ <= fadeOut_) {
    if (fadeState_ != 3) fadeState_ = 1;
    FadeStep();
  } else if (fadeIn_ > 0 && elapsed_ < fadeIn_) {
    FadeStep();
  } else if (fadeIn_ > 0 && !fadeInDone_ && fadeState_ != 1 && fadeState_ != 3) {
    // The steps stop short of full volume (or never begin for a short fade-in): the fade-in
    // ends at 100 percent.
    fadeInDone_ = true;
    fadeState_ = 2;
    volume_ = 100.0;
    Apply(volume_);
  }
}

void TMyThread::FadeStep() {
  switch (fadeState_) {
    case 0:
      Apply(0);
      fadeState_ = 2;
      step_ = 100.0 / std::max(1, fadeIn_ / kStepMs);
      break;
    case 1:
      fadeState_ = 3;
      step_ = 100.0 / std::max(1, fadeOut_ / kStepMs);
      break;
    case 2:
      if (volume_ < 100) {
        volume_ += step_;
        Apply(volume_);
      }
      break;
    case 3:
      if (volume_ > 0) {
        volume_ -= step_;
        Apply(volume_);
      }
      break;
  }
}

void TMyThread::Apply(double percent) {
  pendingVolume_ = std::clamp(Round(percent), 0, 100);
}

void TMyThread::Rewind() {
  std::lock_guard g(lock_);
  rewinding_ = true;
  fadeState_ = 0;
  fadeInDone_ = false;
  elapsed_ = 0;
}

void TMyThread::Pause() {
  std::lock_guard g(lock_);
  paused_ = true;
}

void TMyThread::Unpause() {
  std::lock_guard g(lock_);
  paused_ = false;
  rewinding_ = false;
}

void TMyThread::SetFades(int fadeInMs, int fadeOutMs) {
  std::lock_guard g(lock_);
  fadeIn_ = std::max(0, fadeInMs);
  fadeOut_ = std::max(0, fadeOutMs);
}

void TMyThread::SetTotalTime(std::int64_t ms) {
  std::lock_guard g(lock_);
  totalTime_ = ms;
}

void TMyThread::SetVolume(double percent) {
  std::lock_guard g(lock_);
  volume_ = percent;
}

void TMyThread::Seek(std::int64_t elapsedMs, int fadeState, double volumePercent) {
  std::lock_guard g(lock_);
  elapsed_ = std::max<std::int64_t>(0, elapsedMs);
  volume_ = volumePercent;
  fadeInDone_ = false;
  switch (fadeState) {
    case 2:
      fadeState_ = 2;
      step_ = 100.0 / std::max(1, fadeIn_ / kStepMs);
      break;
    case 3:
      fadeState_ = 3;
      fadeInDone_ = true;
      step_ = 100.0 / std::max(1, fadeOut_ / kStepMs);
      break;
    default:
      fadeState_ = 0;
      step_ = 0;
      break;
  }
}

void TMyThread::SetElapsed(std::int64_t ms) {
  std::lock_guard g(lock_);
  elapsed_ = std::max<std::int64_t>(0, ms);
}

void TMyThread::SetFade(int fadeState, double step) {
  std::lock_guard g(lock_);
  fadeState_ = std::clamp(fadeState, 0, 3);
  step_ = step;
  // A fade-in taken up in the middle ends at full volume like one begun at the start.
  fadeInDone_ = false;
}

std::int64_t TMyThread::Elapsed() const {
  std::lock_guard g(lock_);
  return elapsed_;
}

int TMyThread::FadeState() const {
  std::lock_guard g(lock_);
  return fadeState_;
}

double TMyThread::Volume() const {
  std::lock_guard g(lock_);
  return volume_;
}

}  // namespace lumetra::player
