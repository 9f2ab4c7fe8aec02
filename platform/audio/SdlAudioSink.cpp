#include "platform/audio/SdlAudioSink.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace lumetra {

std::unique_ptr<TSdlAudioSink> TSdlAudioSink::Open(AudioFormat format, std::string* error) {
  // Each sink holds one reference to SDL's audio subsystem; SDL counts them.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<TSdlAudioSink> sink(new TSdlAudioSink());
  sink->format_ = format;
  SDL_AudioSpec want{};
  want.freq = format.SampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(format.Channels);
  want.samples = 2048;
  want.callback = &TSdlAudioSink::Callback;
  want.userdata = sink.get();
  SDL_AudioSpec have{};
  // No allowed changes: SDL converts to whatever the device really runs at.
  sink->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (sink->device_ == 0) {
    if (error) *error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // SDL keeps about two buffers queued between the callback and the speaker.
  sink->latency_ = 2 * std::max<int>(have.samples, 1);
  return sink;
}

TSdlAudioSink::~TSdlAudioSink() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void TSdlAudioSink::Callback(void* user, unsigned char* stream, int len) {
  auto* self = static_cast<TSdlAudioSink*>(user);
  const int frameBytes = static_cast<int>(sizeof(float)) * self->format_.Channels;
  if (self->renderer_ != nullptr && len >= frameBytes) {
    try {
      self->renderer_->Render(reinterpret_cast<float*>(stream), len / frameBytes);
      return;
    } catch (...) {
      // Nothing may leave SDL's audio thread: this buffer plays silent.
    }
  }
  std::memset(stream, 0, static_cast<std::size_t>(len));
}

void TSdlAudioSink::SetRenderer(IAudioRenderer* renderer) {
  // The callback runs with the device lock held, so after the lock is taken it is not inside.
  SDL_LockAudioDevice(device_);
  renderer_ = renderer;
  SDL_UnlockAudioDevice(device_);
}

void TSdlAudioSink::SetActive(bool active) {
  SDL_PauseAudioDevice(device_, active ? 0 : 1);
}

}  // namespace lumetra
