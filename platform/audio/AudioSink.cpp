/*
 * Implements the pull sink under one mutex: Pull renders while holding it, so SetRenderer cannot
 * return during a Render and the previous renderer may then be freed.
 */
#include "platform/audio/AudioSink.h"

#include <algorithm>

namespace lumetra {

void TPullAudioSink::SetRenderer(IAudioRenderer* renderer) {
  std::lock_guard lock(mutex_);
  renderer_ = renderer;
}

void TPullAudioSink::SetActive(bool active) {
  std::lock_guard lock(mutex_);
  active_ = active;
}

bool TPullAudioSink::Active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

void TPullAudioSink::Pull(float* out, int frames) {
  if (frames <= 0) return;
  std::lock_guard lock(mutex_);
  if (active_ && renderer_ != nullptr) {
    renderer_->Render(out, frames);
  } else {
    std::fill_n(out, static_cast<std::size_t>(frames) * format_.Channels, 0.0f);
  }
}

std::vector<float> TPullAudioSink::Pull(int frames) {
  // Negative frames give an empty vector; Pull then returns before touching it.
  std::vector<float> out(static_cast<std::size_t>(std::max(frames, 0)) * format_.Channels);
  Pull(out.data(), frames);
  return out;
}

}  // namespace lumetra
