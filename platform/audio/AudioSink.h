// Where decoded music goes: the output format, the renderer a sink pulls samples from, the
// sink interface, and a pull sink that tests (and off-line consumers) read samples from.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace lumetra {

// Interleaved 32-bit float samples, in [-1, 1].
struct AudioFormat {
  int SampleRate = 44100;
  int Channels = 2;
};

// Fills audio buffers. Render runs on the sink's audio thread (or on the thread that pulls a
// pull sink) and must fill all `frames` frames of `out`, with silence where it has nothing.
class IAudioRenderer {
 public:
  virtual ~IAudioRenderer() = default;
  virtual void Render(float* out, int frames) = 0;
};

// An audio output. Owned by one thread (the UI thread of a player); only Render runs elsewhere.
class IAudioSink {
 public:
  virtual ~IAudioSink() = default;
  virtual AudioFormat Format() const = 0;
  // Frames the output still holds after a Render returned them and before they are heard.
  virtual int LatencyFrames() const = 0;
  // Installs the renderer (nullptr removes it). When this returns, the audio thread is not inside
  // the previous renderer and will never call it again, so the caller may free it.
  virtual void SetRenderer(IAudioRenderer* renderer) = 0;
  // Starts or stops pulling from the renderer (a stopped output plays silence or nothing).
  virtual void SetActive(bool active) = 0;
};

// A sink without a device: whoever calls Pull plays the part of the audio thread.
class TPullAudioSink final : public IAudioSink {
 public:
  explicit TPullAudioSink(AudioFormat format = {}, int latencyFrames = 0)
      : format_(format), latency_(latencyFrames) {}

  AudioFormat Format() const override { return format_; }
  int LatencyFrames() const override { return latency_; }
  void SetRenderer(IAudioRenderer* renderer) override;
  void SetActive(bool active) override;

  // Renders `frames` frames into `out` (silence when inactive or without a renderer).
  void Pull(float* out, int frames);
  // The same into a new vector of frames * channels samples.
  std::vector<float> Pull(int frames);
  bool Active() const;

 private:
  AudioFormat format_;
  int latency_;
  mutable std::mutex mutex_;
  IAudioRenderer* renderer_ = nullptr;
  bool active_ = false;
};

}  // namespace lumetra
