// The players' music decoders over a track's bytes in memory: MP3 (libmad), Ogg Vorbis
// (libvorbisfile), FLAC (libFLAC) and WAV (our own reader). Interleaved 16-bit samples out.
#pragma once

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

}  // namespace lumetra::player
