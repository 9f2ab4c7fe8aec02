// The sound card as an audio sink: an SDL2 audio device that pulls float stereo from a renderer
// on SDL's audio thread.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/AudioSink.h"

namespace lumetra {

class TSdlAudioSink final : public IAudioSink {
 public:
  // Opens the default output device in `format` (SDL converts when the device differs).
  // Returns nullptr and sets *error when there is no usable output.
  static std::unique_ptr<TSdlAudioSink> Open(AudioFormat format, std::string* error);
  ~TSdlAudioSink() override;
  TSdlAudioSink(const TSdlAudioSink&) = delete;
  TSdlAudioSink& operator=(const TSdlAudioSink&) = delete;

  AudioFormat Format() const override { return format_; }
  int LatencyFrames() const override { return latency_; }
  void SetRenderer(IAudioRenderer* renderer) override;
  void SetActive(bool active) override;

 private:
  TSdlAudioSink() = default;
  static void Callback(void* user, unsigned char* stream, int len);

  unsigned device_ = 0;
  AudioFormat format_;
  int latency_ = 0;
  // Read by the audio thread only while SDL holds the device lock.
  IAudioRenderer* renderer_ = nullptr;
};

}  // namespace lumetra
