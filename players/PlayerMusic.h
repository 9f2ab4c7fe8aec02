// What the player window asks of its music: open a track stored in the show, play, pause, stop,
// set the volume, and learn (on its own thread) that a track has ended.
#pragma once

#include <atomic>
#include <memory>

#include "players/ShowContainer.h"
#include "players/vx_SlideShow.h"

namespace lumetra::player {

class IPlayerMusic {
 public:
  virtual ~IPlayerMusic() = default;
  // Opens the track's bytes; false when it cannot be decoded (the window then skips it).
  virtual bool Open(const TSoundObject& track) = 0;
  virtual bool Loaded() const = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  // Stops and forgets the track.
  virtual void Stop() = 0;
  // 0..100 percent; any thread.
  virtual void SetVolume(int percent) = 0;
  // True once after a track played to its end (the window polls it on its own thread).
  virtual bool TakeEnded() = 0;
};

// No audio output: every track fails to open, so the show plays silently.
class TSilentMusic final : public IPlayerMusic {
 public:
  bool Open(const TSoundObject&) override { return false; }
  bool Loaded() const override { return false; }
  void Play() override {}
  void Pause() override {}
  void Stop() override {}
  void SetVolume(int) override {}
  bool TakeEnded() override { return false; }
};

}  // namespace lumetra::player
