// The players' music output: a track's bytes from the show decoded and played through SDL audio,
// with an atomic volume and the end of a track reported to the window.
#pragma once

#include <SDL.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/playback/MusicDecoders.h"
#include "players/PlayerMusic.h"

namespace lumetra::player {

class TSdlMusic final : public IPlayerMusic {
 public:
  // The largest track read into memory.
  static constexpr std::int64_t kMaxTrackBytes = std::int64_t(512) << 20;
  static constexpr int kOutputRate = 44100;

  // With openDevice false nothing is played: the caller pulls the samples with Mix (tests).
  TSdlMusic(const TShowContainer& container, bool openDevice = true);
  ~TSdlMusic() override;

  bool Open(const TSoundObject& track) override;
  bool Loaded() const override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  void SetVolume(int percent) override { volume_ = percent < 0 ? 0 : percent > 100 ? 100 : percent; }
  int Volume() const { return volume_; }
  bool TakeEnded() override { return ended_.exchange(false); }

  // frames stereo frames at the output rate into out (silence when nothing plays).
  void Mix(std::int16_t* out, int frames);
  bool Playing() const { return playing_; }

 private:
  static void Callback(void* self, Uint8* stream, int len);
  bool EnsureDevice();
  const TShowContainer& container_;
  bool openDevice_;
  SDL_AudioDeviceID device_ = 0;
  int outputRate_ = kOutputRate;
  mutable std::mutex lock_;
  std::unique_ptr<IMusicDecoder> decoder_;
  SDL_AudioStream* stream_ = nullptr;
  bool decoderDone_ = false;
  std::atomic<bool> playing_{false};
  std::atomic<bool> ended_{false};
  std::atomic<int> volume_{100};
};

std::unique_ptr<IPlayerMusic> CreateSdlMusic(const TShowContainer& container);

}  // namespace lumetra::player
