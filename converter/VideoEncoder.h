// Our encoder over the FFmpeg libraries: one output file from 32-bit frames and a WAV track.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "converter/vx_video.h"
#include "platform/pixels/Bitmap32.h"

struct AVFrame;
struct SwsContext;

namespace lumetra {

class EEncoderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a preset becomes in the linked libraries: the container by output type, the encoders
// that exist here, and what the command-line tool's targets and presets used to add.
struct TEncoderSetup {
  std::string Muxer;             // "avi", "mp4", "dvd", "3gp", "psp"
  std::string VideoEncoder;      // an encoder present in libavcodec
  std::uint32_t VideoTag = 0;    // FourCC, 0: the container's
  int Width = 0, Height = 0;     // encoded size, even
  TRational FrameRate;           // encoded rate
  TRational SampleAspect{1, 1};  // pixel aspect; DVD: 4:3 or 16:9 on the screen
  std::int64_t VideoBitrate = 0, MaxRate = 0, MinRate = 0, BufferSize = 0;
  int Gop = -1;                 // -1: the encoder's
  int MaxBFrames = -1;          // -1: the encoder's
  std::string X264Profile;      // "high", "baseline"
  std::string X264Preset;       // "medium"
  int PacketSize = 0;           // DVD: 2048
  std::int64_t MuxRate = 0;     // DVD: 10080000
  bool HighDefinition = false;  // BT.709 colours instead of BT.601

  std::string AudioEncoder;  // empty: no audio stream
  int SampleRate = 0, Channels = 0;
  std::int64_t AudioBitrate = 0;

  // One line per encoder the preset names that is replaced here ("libfaac -> aac").
  std::vector<std::string> Substitutions;
};

// The setup of a preset for frames of its own size. withAudio false leaves the audio out.
// Throws EEncoderError when no encoder for it exists or the rate is no rate.
TEncoderSetup ResolveEncoderSetup(const TVideoOutputOptions& options, bool withAudio);

// One picture in the encoder's own format (planar YUV 4:2:0 of the encoded size).
class TEncoderFrame {
 public:
  TEncoderFrame();
  ~TEncoderFrame();
  TEncoderFrame(TEncoderFrame&& other) noexcept;
  TEncoderFrame& operator=(TEncoderFrame&& other) noexcept;
  TEncoderFrame(const TEncoderFrame&) = delete;
  TEncoderFrame& operator=(const TEncoderFrame&) = delete;
  // The libavutil frame; null until a converter filled it.
  AVFrame* Frame() const noexcept { return frame_; }

 private:
  friend class TFrameConverter;
  AVFrame* frame_ = nullptr;
};

// Turns 32-bit frames of any size into the encoder's format of a setup (scaled when the size
// differs), with the colour matrix the stream is tagged with. One per thread that converts;
// independent of the encoder, so the conversion can run beside the encoding.
class TFrameConverter {
 public:
  explicit TFrameConverter(const TEncoderSetup& setup);
  ~TFrameConverter();
  TFrameConverter(const TFrameConverter&) = delete;
  TFrameConverter& operator=(const TFrameConverter&) = delete;
  // Throws EEncoderError for an empty frame or a scaler that cannot be made; std::bad_alloc.
  void Convert(const TBitmap32& frame, TEncoderFrame& out);

 private:
  TEncoderSetup setup_;
  SwsContext* sws_ = nullptr;
  int swsW_ = 0, swsH_ = 0;
};

class TVideoEncoder {
 public:
  TVideoEncoder();
  ~TVideoEncoder();
  TVideoEncoder(const TVideoEncoder&) = delete;
  TVideoEncoder& operator=(const TVideoEncoder&) = delete;

  // Opens the encoders and the muxer, writes the file's header. wavPath: a PCM WAV whose
  // sound goes along with the frames (empty: none). Throws EEncoderError (a size or rate the
  // codec refuses, a file that cannot be written, ...).
  void Open(const TEncoderSetup& setup, const std::string& outputPath, const std::string& wavPath);
  // Converts (any size is scaled to the encoded size) and encodes one frame, with the sound up
  // to its end. Throws EEncoderError on a write or encoder failure; std::bad_alloc.
  void WriteFrame(const TBitmap32& frame);
  // Encodes one frame already converted for this encoder's setup.
  void WriteConverted(const TEncoderFrame& frame);
  // Drains the encoders, writes the sound up to the end of the last frame and the trailer,
  // and closes the file. Throws EEncoderError.
  void Finish();

  std::int64_t FramesWritten() const;
  std::int64_t BytesWritten() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace lumetra
