// The music player component: one music file (or a byte range of one) at a time, with play,
// pause, stop, volume, position, length and an end-of-track event delivered on the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/audio/AudioSink.h"
#include "platform/audio/UiEventQueue.h"

namespace lumetra {

class TAudioChannel;

// Raised by every call that needs the audio output while it is not initialised.
class EBassPlayerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Values of TBassPlayer::State.
enum : std::uint8_t {
  bpsStopped = 0,  // a stream is open and stopped (or not yet started)
  bpsPlaying = 1,
  bpsPaused = 2,
  bpsNoStream = 3,  // nothing open (value at creation)
};

// Opens the audio output a player renders into; nullptr (with *error set) when there is none.
using AudioSinkFactory = std::function<std::unique_ptr<IAudioSink>(std::string* error)>;

// The default output: the SDL device, 44100 Hz float stereo.
std::unique_ptr<IAudioSink> OpenDefaultAudioSink(std::string* error);

// Owned by and used from one thread, the UI thread, except SetVolume, Volume and Loaded, which any
// thread may call (the music clock fades from its own thread).
class TBassPlayer {
 public:
  static constexpr const char* kNotLoadedText = "Не найден компонент для воспроизведения аудио.";

  // `post` hands the end of a track to the UI thread (it must outlive the player's streams);
  // `sinks` opens the output in LoadBass (default: the SDL device).
  explicit TBassPlayer(UiPoster post, AudioSinkFactory sinks = {});
  ~TBassPlayer();
  TBassPlayer(const TBassPlayer&) = delete;
  TBassPlayer& operator=(const TBassPlayer&) = delete;

  // The file Open plays; FileStart and FileEnd give the byte range of the music inside it
  // (FileEnd -1: to the end of the file), so a track stored inside a show file plays in place.
  std::string FileName;
  std::int64_t FileStart = 0;
  std::int64_t FileEnd = -1;
  // Runs on the UI thread after the last sample of a track has been played, with State already
  // bpsNoStream; never for a stream that was stopped or replaced before the report arrived.
  std::function<void(TBassPlayer* sender)> OnEndPlaying;
  // The stored paths of the music library and its WMA plug-in, kept for the forms that set them;
  // decoding is linked in (FFmpeg reads WMA too), so LoadBass does not look at them.
  std::string BassLibrary = "bass.dll";
  std::string BassWMALibrary = "basswma.dll";
  // Free for the owner (the editor marks which window owns the end event).
  int Tag = 0;

  std::uint8_t State() const { return state_; }
  // The stored percentage, as last set (not limited to 0..100).
  int Volume() const { return volume_.load(); }
  // The audio output is initialised.
  bool Loaded() const { return loaded_.load(); }
  // The gain the output applies, Volume / 100 limited to 0..1.
  float AppliedGain() const { return gain_.load(); }
  // Why the last Open or SetPosition failed.
  const std::string& LastError() const { return lastError_; }

  // Opens the audio output (closing any before); the result is Loaded.
  bool LoadBass();
  // Stops the open stream and closes the output.
  void FreeBass();
  // Plays FileName from its start: a non-zero stream handle, or 0 when the file cannot be
  // decoded (State stays bpsNoStream and LastError tells why). Stops an open stream first.
  std::uint32_t Open();
  bool Play();
  bool Pause();
  void Stop();
  void SetVolume(int percent);
  // SetVolume for the music clock's thread, which fades whether or not music could be opened:
  // never raises; without the audio output the percentage is only kept, and Open applies it.
  void KeepVolume(int percent) noexcept;
  // Milliseconds; 0 without a stream; GetLength is -1 when the file does not tell its length.
  // The position is that of the next sample handed to the output (ahead of what is heard by
  // the output's buffer, some 90 ms on a sound card).
  std::int64_t GetPosition();
  std::int64_t GetLength();
  void SetPosition(std::int64_t ms);

  // Raises EBassPlayerError with kNotLoadedText unless Loaded.
  void CheckLoaded() const;

 private:
  void StreamEnded(std::uint32_t generation);
  void DoEndPlaying();

  UiPoster post_;
  AudioSinkFactory sinks_;
  std::unique_ptr<IAudioSink> sink_;
  std::unique_ptr<TAudioChannel> channel_;
  std::uint8_t state_ = bpsNoStream;
  std::atomic<int> volume_{100};
  std::atomic<float> gain_{1.0f};
  std::atomic<bool> loaded_{false};
  // Names the open stream; a report of an older stream's end is ignored.
  std::uint32_t generation_ = 0;
  std::string lastError_;
  // Lets a queued end report find out whether the player still exists.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace lumetra
