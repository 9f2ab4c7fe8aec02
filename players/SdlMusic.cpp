/*
 * Plays a show's music tracks through one SDL audio device. Open reads a track's bytes from the
 * container, makes a decoder for them, and makes an audio stream that converts the decoder's rate
 * and channels to 16-bit stereo at the device's rate. The device's callback thread decodes into
 * that stream and fills each buffer. lock_ guards the decoder and stream that this thread and the
 * caller share, and playing_ decides between music and silence.
 */
#include "players/SdlMusic.h"

#include <cstring>
#include <vector>

namespace lumetra::player {

TSdlMusic::TSdlMusic(const TShowContainer& container, bool openDevice)
    : container_(container), openDevice_(openDevice) {}

TSdlMusic::~TSdlMusic() {
  // Closed before the stream is freed, so the callback no longer runs once the stream is gone.
  if (device_) SDL_CloseAudioDevice(device_);
  std::lock_guard g(lock_);
  if (stream_) SDL_FreeAudioStream(stream_);
}

bool TSdlMusic::EnsureDevice() {
  if (!openDevice_ || device_) return true;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = kOutputRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 2048;
  want.callback = &TSdlMusic::Callback;
  want.userdata = this;
  // SDL may grant a different rate; outputRate_ keeps the one granted, and each new stream
  // converts to it.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!device_) return false;
  outputRate_ = have.freq;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

bool TSdlMusic::Open(const TSoundObject& track) {
  Stop();
  if (!EnsureDevice()) return false;
  // A range larger than kMaxTrackBytes is refused before any byte is read.
  if (track.Range.End - track.Range.Start > kMaxTrackBytes) return false;
  std::vector<std::uint8_t> bytes;
  if (!container_.ReadRange(track.Range, bytes)) return false;
  std::unique_ptr<IMusicDecoder> d = OpenMusicDecoder(std::move(bytes));
  if (!d) return false;
  SDL_AudioStream* s =
      SDL_NewAudioStream(AUDIO_S16SYS, Uint8(d->Channels()), d->SampleRate(), AUDIO_S16SYS, 2, outputRate_);
  if (!s) return false;
  std::lock_guard g(lock_);
  decoder_ = std::move(d);
  stream_ = s;
  decoderDone_ = false;
  ended_ = false;
  return true;
}

bool TSdlMusic::Loaded() const {
  std::lock_guard g(lock_);
  return decoder_ != nullptr;
}

void TSdlMusic::Play() {
  if (Loaded()) playing_ = true;
}

void TSdlMusic::Pause() {
  playing_ = false;
}

void TSdlMusic::Stop() {
  playing_ = false;
  std::lock_guard g(lock_);
  decoder_.reset();
  if (stream_) SDL_FreeAudioStream(stream_);
  stream_ = nullptr;
}

void TSdlMusic::Callback(void* self, Uint8* stream, int len) {
  // len is in bytes and each stereo 16-bit frame takes 4, so 4096 bytes make 1024 frames.
  static_cast<TSdlMusic*>(self)->Mix(reinterpret_cast<std::int16_t*>(stream), len / 4);
}

void TSdlMusic::Mix(std::int16_t* out, int frames) {
  // Zeroed first, so each early return plays silence.
  std::memset(out, 0, std::size_t(frames) * 4);
  if (!playing_) return;
  std::lock_guard g(lock_);
  if (!decoder_ || !stream_) return;
  const int want = frames * 4;
  std::vector<std::int16_t> chunk(std::size_t(1024 * decoder_->Channels()));
  while (SDL_AudioStreamAvailable(stream_) < want && !decoderDone_) {
    const int n = decoder_->Read(chunk.data(), 1024);
    if (n <= 0) {
      decoderDone_ = true;
      SDL_AudioStreamFlush(stream_);
      break;
    }
    // One frame is Channels() samples of 2 bytes each.
    if (SDL_AudioStreamPut(stream_, chunk.data(), n * decoder_->Channels() * 2) != 0) {
      decoderDone_ = true;
      break;
    }
  }
  const int got = SDL_AudioStreamGet(stream_, out, want);
  const int vol = volume_;
  if (got > 0 && vol < 100)
    for (int i = 0; i < got / 2; ++i) out[i] = std::int16_t(out[i] * vol / 100);
  // The track ends only once the last converted bytes have been played out.
  if (decoderDone_ && SDL_AudioStreamAvailable(stream_) == 0) {
    playing_ = false;
    ended_ = true;
  }
}

std::unique_ptr<IPlayerMusic> CreateSdlMusic(const TShowContainer& container) {
  return std::make_unique<TSdlMusic>(container);
}

}  // namespace lumetra::player
