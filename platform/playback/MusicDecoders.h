// The players' music decoders over a track's bytes in memory: MP3 (libmad), Ogg Vorbis
// (libvorbisfile), FLAC (libFLAC) and WAV (our own reader). Interleaved 16-bit samples out.
// Plain C++ over static archives: the show writer links them too (lumetra_player_decode).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumetra::player {

class IMusicDecoder {
 public:
  virtual ~IMusicDecoder() = default;
  int Channels() const { return channels_; }
  int SampleRate() const { return rate_; }
  // Up to frames frames (each Channels() samples) into out; 0 at the end or on a damaged stream.
  virtual int Read(std::int16_t* out, int frames) = 0;

 protected:
  int channels_ = 0;
  int rate_ = 0;
};

// A decoder for the bytes (kept by the decoder), chosen by their content; null when no decoder
// can read them.
std::unique_ptr<IMusicDecoder> OpenMusicDecoder(std::vector<std::uint8_t> bytes);

// Whether the players play these bytes (a music file, or at least its start) as they are: one of
// the decoders above opens them and decodes their first frames. The show writer stores any
// other track as Ogg Vorbis.
bool IsPlayerMusicFormat(const std::uint8_t* data, std::size_t size);

}  // namespace lumetra::player
