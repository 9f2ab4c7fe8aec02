// One playing stream: a decoder rendered into a sink with a gain, paused or playing, that tells
// once when its last sample has left the output.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioSink.h"

namespace lumetra {

class TAudioChannel final : public IAudioRenderer {
 public:
  // `gain` (0..1) is read on every buffer and may be changed by any thread; it must outlive the
  // channel. `onEnd` runs once on the audio thread when the music has ended and `latencyFrames`
  // frames of silence have followed it (so the last sample has been heard); it must not block.
  TAudioChannel(std::unique_ptr<TAudioDecoder> decoder, const std::atomic<float>& gain, int latencyFrames,
                std::function<void()> onEnd);

  void Render(float* out, int frames) override;

  void Play();
  void Pause();
  bool Playing() const;
  // True once the decoder ran out (the end may not have been reported yet).
  bool Ended() const;
  // True from the moment onEnd is due until the next seek.
  bool EndReported() const;
  std::int64_t PositionMs() const;
  std::int64_t LengthMs() const;
  // Throws EAudioError when the format cannot seek.
  void SeekMs(std::int64_t ms);

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<TAudioDecoder> decoder_;
  const std::atomic<float>& gain_;
  const int channels_;
  const std::int64_t latencyFrames_;
  const std::function<void()> onEnd_;
  bool playing_ = false;
  bool ended_ = false;
  bool endReported_ = false;
  std::int64_t silenceAfterEnd_ = 0;
  const std::int64_t lengthMs_;
};

}  // namespace lumetra
