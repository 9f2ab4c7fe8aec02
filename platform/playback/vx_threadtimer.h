// The players' music clock: counts the show's time in 50 ms steps and fades the music in at the
// start and out before the planned end. Tick is the whole logic: the player window calls it from
// its loop and between the frames of a transition; Start runs it on a thread of its own instead.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/pixels/Clock.h"

namespace lumetra::player {

class TMyThread {
 public:
  static constexpr int kStepMs = 50;
  // setVolume receives the music volume in percent (0..100), on the clock's thread.
  explicit TMyThread(std::function<void(int)> setVolume, IClock& clock = SystemClock());
  ~TMyThread();
  TMyThread(const TMyThread&) = delete;
  TMyThread& operator=(const TMyThread&) = delete;

  // Runs on the clock's thread when a step fails there (the volume cannot be set, say); the
  // thread then ends. Nothing ever leaves the thread: without a handler the failure is dropped.
  // Set before Start.
  std::function<void(std::exception_ptr)> OnFailure;

  // Starts the thread (once); it calls Tick every 50 ms until StopLoop, destruction or a failure.
  void Start();
  bool Started() const { return thread_.joinable(); }
  void StopLoop();

  // One look at the clock: every whole 50 ms since the last tick is one step (the first call
  // only sets the origin).
  void Tick(std::int64_t nowMs);
  // One 50 ms step of the count and the fade.
  void Step();

  void Rewind();
  void Pause();
  void Unpause();

  // Written by the window before and while the clock runs.
  void SetFades(int fadeInMs, int fadeOutMs);
  void SetTotalTime(std::int64_t ms);
  void SetVolume(double percent);
  // Starts the count in the middle of the show (the editor's preview from a later slide):
  // elapsed time, fade state (2 fading in, 3 fading out, else none begun) and the volume
  // reached; the step follows from the fade lengths, which are set first.
  void Seek(std::int64_t elapsedMs, int fadeState, double volumePercent);
  // The count jumps to ms (a preview resumed after a pause, a show started in the middle).
  void SetElapsed(std::int64_t ms);
  // The fade under way at a start in the middle (fadeState as FadeState(), step the change of
  // volume per 50 ms).
  void SetFade(int fadeState, double step);

  std::int64_t Elapsed() const;
  int FadeState() const;
  double Volume() const;

 private:
  void StepLocked();
  void FadeStep();
  void Apply(double percent);
  // Runs after every step, outside the lock: the volume the step chose, if any.
  void Flush();
  int pendingVolume_ = -1;
  std::function<void(int)> setVolume_;
  IClock& clock_;
  mutable std::mutex lock_;
  std::int64_t elapsed_ = 0;
  std::int64_t totalTime_ = 0;
  std::int64_t lastTick_ = -1;
  int fadeState_ = 0;  // 0 fade-in not begun, 1 fade-out to begin, 2 fading in, 3 fading out
  bool fadeInDone_ = false;
  int fadeIn_ = 0, fadeOut_ = 0;
  double volume_ = 100.0;
  double step_ = 0;
  bool paused_ = false, rewinding_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace lumetra::player
