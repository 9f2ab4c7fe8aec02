#include "platform/audio/BassPlayer.h"

#include <algorithm>

#include "platform/audio/AudioChannel.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/SdlAudioSink.h"

namespace lumetra {

std::unique_ptr<IAudioSink> OpenDefaultAudioSink(std::string* error) {
  return TSdlAudioSink::Open(AudioFormat{44100, 2}, error);
}

TBassPlayer::TBassPlayer(UiPoster post, AudioSinkFactory sinks)
    : post_(std::move(post)), sinks_(sinks ? std::move(sinks) : AudioSinkFactory(&OpenDefaultAudioSink)) {}

TBassPlayer::~TBassPlayer() {
  Stop();
  FreeBass();
}

void TBassPlayer::CheckLoaded() const {
  if (!loaded_.load()) throw EBassPlayerError(kNotLoadedText);
}

bool TBassPlayer::LoadBass() {
  FreeBass();
  std::string error;
  sink_ = sinks_(&error);
  if (!sink_) lastError_ = error;
  loaded_.store(sink_ != nullptr);
  return loaded_.load();
}

void TBassPlayer::FreeBass() {
  // The stream goes first: it renders into the output that is about to close.
  if (state_ != bpsNoStream) Stop();
  loaded_.store(false);
  sink_.reset();
}

std::uint32_t TBassPlayer::Open() {
  CheckLoaded();
  if (state_ != bpsNoStream) Stop();
  std::unique_ptr<TAudioDecoder> decoder;
  try {
    decoder = std::make_unique<TAudioDecoder>(FileName, FileStart, FileEnd, sink_->Format());
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return 0;
  }
  if (++generation_ == 0) ++generation_;
  const std::uint32_t generation = generation_;
  // The audio thread only queues the report: the stop and the owner's handler run on the UI
  // thread, where the player lives, and only if the player still exists then.
  auto report = [post = post_, alive = std::weak_ptr<int>(alive_), self = this, generation] {
    if (!post) return;
    post([alive, self, generation] {
      if (alive.lock()) self->StreamEnded(generation);
    });
  };
  channel_ = std::make_unique<TAudioChannel>(std::move(decoder), gain_, sink_->LatencyFrames(), report);
  sink_->SetRenderer(channel_.get());
  SetVolume(volume_.load());
  state_ = bpsStopped;
  lastError_.clear();
  return generation;
}

bool TBassPlayer::Play() {
  CheckLoaded();
  if (state_ == bpsNoStream) return false;
  SetVolume(volume_.load());
  channel_->Play();
  sink_->SetActive(true);
  state_ = bpsPlaying;
  return true;
}

bool TBassPlayer::Pause() {
  CheckLoaded();
  if (state_ == bpsNoStream) return false;
  // Pausing a stream that is not playing yet (or already paused) succeeds and changes nothing
  // audible; Play continues from where the stream is.
  channel_->Pause();
  state_ = bpsPaused;
  return true;
}

void TBassPlayer::Stop() {
  if (state_ == bpsNoStream) return;
  CheckLoaded();
  // After SetRenderer returns, the audio thread no longer touches the channel.
  sink_->SetRenderer(nullptr);
  sink_->SetActive(false);
  channel_.reset();
  if (++generation_ == 0) ++generation_;
  state_ = bpsNoStream;
}

void TBassPlayer::SetVolume(int percent) {
  CheckLoaded();
  KeepVolume(percent);
}

void TBassPlayer::KeepVolume(int percent) noexcept {
  volume_.store(percent);
  // Only the applied gain is limited; the stored percentage stays as given.
  gain_.store(std::clamp(static_cast<float>(percent) / 100.0f, 0.0f, 1.0f));
}

std::int64_t TBassPlayer::GetPosition() {
  CheckLoaded();
  if (state_ == bpsNoStream) return 0;
  return channel_->PositionMs();
}

std::int64_t TBassPlayer::GetLength() {
  CheckLoaded();
  if (state_ == bpsNoStream) return 0;
  return channel_->LengthMs();
}

void TBassPlayer::SetPosition(std::int64_t ms) {
  CheckLoaded();
  if (state_ == bpsNoStream) return;
  if (ms == channel_->PositionMs()) return;
  ms = std::max<std::int64_t>(ms, 0);
  const std::int64_t length = channel_->LengthMs();
  if (length >= 0) ms = std::min(ms, length);
  try {
    channel_->SeekMs(ms);
  } catch (const std::exception& e) {
    lastError_ = e.what();
  }
}

void TBassPlayer::StreamEnded(std::uint32_t generation) {
  // Stale: the stream was stopped or replaced, or a seek moved it away from its end, after the
  // audio thread queued this report.
  if (generation != generation_ || state_ == bpsNoStream || !channel_->EndReported()) return;
  DoEndPlaying();
}

void TBassPlayer::DoEndPlaying() {
  Stop();
  if (OnEndPlaying) OnEndPlaying(this);
}

}  // namespace lumetra
