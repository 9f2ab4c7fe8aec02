// Stopwatch of the transition engine: pausable elapsed time in milliseconds over an injectable clock.
#pragma once

#include <cstdint>

#include "platform/pixels/Clock.h"

namespace lumetra {

class TTEChrono {
 public:
  explicit TTEChrono(IClock& clock = SystemClock()) : clock_(&clock) {}

  // Stopped or paused: the time collected so far; running: plus the time since the last Start.
  double GetMilliseconds() const;
  // Starts or resumes; no effect while running.
  void Start();
  // Collects the running time and pauses; no effect unless running.
  void Pause();
  // Back to the stopped state with zero time.
  void Reset();

  bool Running() const { return !Stopped && !Paused; }

  double AccumulatedMs = 0;
  int StartCount = 0;
  bool Paused = false;
  int ResetCount = 0;
  bool Stopped = true;

 private:
  IClock* clock_;
  std::int64_t startUs_ = 0;
};

}  // namespace lumetra
