// Music file decoding: FFmpeg reads any audio it knows (MP3, WMA, OGG, FLAC, WAV, AAC, ...) from a
// file or from a byte range inside one, and resamples it to the output format.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/audio/AudioSink.h"

struct AVFormatContext;

namespace lumetra {

class EAudioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// FFmpeg's demuxer over bytes [start, end) of the regular file `path` (end -1: to the end of the
// file), opened without waiting (OpenRegularFile) and read through I/O of our own: no name is ever
// opened by FFmpeg, taken as a protocol or a URL, and nested files (playlists) are never followed.
// Throws EAudioError when path is not a regular file that can be read, or FFmpeg knows no format
// in it. Stream information is not read yet.
class TMusicFileInput {
 public:
  TMusicFileInput(const std::string& path, std::int64_t start = 0, std::int64_t end = -1);
  ~TMusicFileInput();
  TMusicFileInput(const TMusicFileInput&) = delete;
  TMusicFileInput& operator=(const TMusicFileInput&) = delete;

  AVFormatContext* Format() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class TAudioDecoder {
 public:
  // Opens bytes [start, end) of `path` (end -1: to the end of the file); the decoder reads the
  // file itself through its own I/O, so no name is ever taken as a protocol or a URL.
  // Throws EAudioError when the file cannot be read or holds no decodable audio.
  TAudioDecoder(const std::string& path, std::int64_t start, std::int64_t end, AudioFormat out);
  ~TAudioDecoder();
  TAudioDecoder(const TAudioDecoder&) = delete;
  TAudioDecoder& operator=(const TAudioDecoder&) = delete;

  AudioFormat Format() const;
  // Decodes up to `frames` frames into `out`; fewer only at the end of the music (0 after it).
  int Read(float* out, int frames);
  bool AtEnd() const;
  // Length in milliseconds, -1 when the file does not tell.
  std::int64_t LengthMs() const;
  // Milliseconds of music handed out by Read since the start (or since the seek target).
  std::int64_t PositionMs() const;
  std::int64_t PositionFrames() const;
  // Moves to `ms` (clamped at 0); the next Read starts there, to the sample where the format allows.
  void SeekMs(std::int64_t ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumetra
