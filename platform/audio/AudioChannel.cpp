#include "platform/audio/AudioChannel.h"

#include <algorithm>

namespace lumetra {

TAudioChannel::TAudioChannel(std::unique_ptr<TAudioDecoder> decoder, const std::atomic<float>& gain,
                             int latencyFrames, std::function<void()> onEnd)
    : decoder_(std::move(decoder)),
      gain_(gain),
      channels_(decoder_->Format().Channels),
      latencyFrames_(std::max(latencyFrames, 0)),
      onEnd_(std::move(onEnd)),
      lengthMs_(decoder_->LengthMs()) {}

void TAudioChannel::Render(float* out, int frames) {
  const std::size_t samples = static_cast<std::size_t>(frames) * channels_;
  bool report = false;
  {
    std::lock_guard lock(mutex_);
    if (!playing_) {
      std::fill_n(out, samples, 0.0f);
      return;
    }
    int got = 0;
    if (!ended_) {
      try {
        got = decoder_->Read(out, frames);
      } catch (...) {
        got = 0;  // a decoder failure ends the music; the audio thread must go on
      }
      if (got < frames) ended_ = true;
      const float gain = gain_.load(std::memory_order_relaxed);
      const std::size_t n = static_cast<std::size_t>(got) * channels_;
      if (gain != 1.0f) {
        for (std::size_t i = 0; i < n; ++i) out[i] *= gain;
      }
    }
    std::fill(out + static_cast<std::size_t>(got) * channels_, out + samples, 0.0f);
    if (ended_ && !endReported_) {
      silenceAfterEnd_ += frames - got;
      if (silenceAfterEnd_ >= latencyFrames_) report = endReported_ = true;
    }
  }
  if (report && onEnd_) onEnd_();
}

void TAudioChannel::Play() {
  std::lock_guard lock(mutex_);
  playing_ = true;
}

void TAudioChannel::Pause() {
  std::lock_guard lock(mutex_);
  playing_ = false;
}

bool TAudioChannel::Playing() const {
  std::lock_guard lock(mutex_);
  return playing_;
}

bool TAudioChannel::Ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

std::int64_t TAudioChannel::PositionMs() const {
  std::lock_guard lock(mutex_);
  return decoder_->PositionMs();
}

std::int64_t TAudioChannel::LengthMs() const {
  return lengthMs_;
}

void TAudioChannel::SeekMs(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  decoder_->SeekMs(ms);
  // A seek plays on from the new place: an end reported before it no longer holds (the owner
  // checks EndReported when the report reaches it) and the next end is reported anew.
  ended_ = false;
  endReported_ = false;
  silenceAfterEnd_ = 0;
}

bool TAudioChannel::EndReported() const {
  std::lock_guard lock(mutex_);
  return endReported_;
}

}  // namespace lumetra
