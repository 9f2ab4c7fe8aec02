/*
 * Implements the stopwatch. Start records the clock's microseconds, and Pause folds the running
 * span into AccumulatedMs. Reset pauses, then zeroes the time and StartCount, and counts a reset
 * only when leaving a running or paused state.
 */
#include "transitions/teChrono.h"

namespace lumetra {

double TTEChrono::GetMilliseconds() const {
  if (!Running()) return AccumulatedMs;
  return AccumulatedMs + double(clock_->NowUs() - startUs_) / 1000.0;
}

void TTEChrono::Start() {
  if (Running()) return;
  startUs_ = clock_->NowUs();
  ++StartCount;
  Stopped = false;
  Paused = false;
}

void TTEChrono::Pause() {
  if (!Running()) return;
  AccumulatedMs = GetMilliseconds();
  Paused = true;
  startUs_ = 0;
}

void TTEChrono::Reset() {
  Pause();
  if (!Stopped) ++ResetCount;
  AccumulatedMs = 0;
  StartCount = 0;
  Stopped = true;
  Paused = false;
}

}  // namespace lumetra
