#include "platform/playback/MusicDecoders.h"

#include <FLAC/stream_decoder.h>
#include <mad.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace lumetra::player {

namespace {

constexpr int kMaxChannels = 8;

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) {
  return std::uint16_t(p[0] | p[1] << 8);
}

// ---- WAV: PCM 8/16/24/32-bit integers and 32-bit floats.
class TWavDecoder final : public IMusicDecoder {
 public:
  static std::unique_ptr<IMusicDecoder> Open(std::vector<std::uint8_t>& bytes) {
    const std::size_t n = bytes.size();
    if (n < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
      return nullptr;
    int format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::size_t pos = 12;
    while (pos + 8 <= n) {
      const std::uint8_t* h = bytes.data() + pos;
      const std::size_t size = Le32(h + 4);
      const std::size_t body = pos + 8;
      const std::size_t avail = n - body;
      if (std::memcmp(h, "fmt ", 4) == 0 && size >= 16 && avail >= 16) {
        format = Le16(h + 8);
        channels = Le16(h + 10);
        rate = Le32(h + 12);
        bits = Le16(h + 22);
        if (format == 0xFFFE && size >= 40 && avail >= 40) format = Le16(h + 32);  // extensible
      } else if (std::memcmp(h, "data", 4) == 0) {
        if (format == 0 || channels < 1 || channels > kMaxChannels || rate < 1000 || rate > 384000)
          return nullptr;
        if (!((format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
              (format == 3 && bits == 32)))
          return nullptr;
        auto d = std::unique_ptr<TWavDecoder>(new TWavDecoder);
        d->channels_ = channels;
        d->rate_ = int(rate);
        d->float_ = format == 3;
        d->bytesPerSample_ = bits / 8;
        d->data_ = std::move(bytes);
        d->pos_ = body;
        d->end_ = body + std::min(size, avail);
        return d;
      }
      if (size > n) break;
      pos = body + size + (size & 1);
    }
    return nullptr;
  }

  int Read(std::int16_t* out, int frames) override {
    const std::size_t frameBytes = std::size_t(bytesPerSample_) * std::size_t(channels_);
    const std::size_t left = (end_ - pos_) / frameBytes;
    const int count = int(std::min<std::size_t>(left, std::size_t(frames)));
    for (int i = 0; i < count * channels_; ++i) {
      const std::uint8_t* p = data_.data() + pos_;
      std::int32_t v = 0;
      switch (bytesPerSample_) {
        case 1:
          v = (std::int32_t(p[0]) - 128) << 8;
          break;
        case 2:
          v = std::int16_t(Le16(p));
          break;
        case 3:
          v = std::int32_t(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 |
                           std::uint32_t(p[2]) << 24) >>
              16;
          break;
        case 4:
          if (float_) {
            float f;
            std::memcpy(&f, p, 4);
            v = f != f ? 0 : std::int32_t(std::clamp(f, -1.0f, 1.0f) * 32767.0f);
          } else {
            v = std::int32_t(Le32(p)) >> 16;
          }
          break;
      }
      out[i] = std::int16_t(v);
      pos_ += std::size_t(bytesPerSample_);
    }
    return count;
  }

 private:
  std::vector<std::uint8_t> data_;
  std::size_t pos_ = 0, end_ = 0;
  int bytesPerSample_ = 2;
  bool float_ = false;
};

// ---- Ogg Vorbis through memory callbacks.
class TOggDecoder final : public IMusicDecoder {
 public:
  static std::unique_ptr<IMusicDecoder> Open(std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "OggS", 4) != 0) return nullptr;
    auto d = std::unique_ptr<TOggDecoder>(new TOggDecoder);
    d->data_ = std::move(bytes);
    const ov_callbacks cb{&ReadCb, &SeekCb, nullptr, &TellCb};
    if (ov_open_callbacks(d.get(), &d->file_, nullptr, 0, cb) != 0) {
      bytes = std::move(d->data_);
      return nullptr;
    }
    d->open_ = true;
    const vorbis_info* info = ov_info(&d->file_, -1);
    if (!info || info->channels < 1 || info->channels > kMaxChannels || info->rate < 1000 ||
        info->rate > 384000)
      return nullptr;
    d->channels_ = info->channels;
    d->rate_ = int(info->rate);
    return d;
  }
  ~TOggDecoder() override {
    if (open_) ov_clear(&file_);
  }

  int Read(std::int16_t* out, int frames) override {
    int done = 0;
    const int want = frames * channels_ * 2;
    auto* bytes = reinterpret_cast<char*>(out);
    while (done < want) {
      int section = 0;
      const long n = ov_read(&file_, bytes + done, want - done, 0, 2, 1, &section);
      if (n == OV_HOLE) continue;
      if (n <= 0) break;
      // A chained stream may change its layout: what follows such a change is left out.
      const vorbis_info* info = ov_info(&file_, -1);
      if (!info || info->channels != channels_) break;
      done += int(n);
    }
    return done / (channels_ * 2);
  }

 private:
  static size_t ReadCb(void* ptr, size_t size, size_t nmemb, void* src) {
    auto* d = static_cast<TOggDecoder*>(src);
    if (size == 0) return 0;
    const std::size_t left = d->data_.size() - d->pos_;
    const std::size_t n = std::min(left / size, nmemb);
    std::memcpy(ptr, d->data_.data() + d->pos_, n * size);
    d->pos_ += n * size;
    return n;
  }
  static int SeekCb(void* src, ogg_int64_t offset, int whence) {
    auto* d = static_cast<TOggDecoder*>(src);
    std::int64_t base = whence == SEEK_SET   ? 0
                        : whence == SEEK_CUR ? std::int64_t(d->pos_)
                                             : std::int64_t(d->data_.size());
    const std::int64_t p = base + offset;
    if (p < 0 || p > std::int64_t(d->data_.size())) return -1;
    d->pos_ = std::size_t(p);
    return 0;
  }
  static long TellCb(void* src) { return long(static_cast<TOggDecoder*>(src)->pos_); }

  std::vector<std::uint8_t> data_;
  std::size_t pos_ = 0;
  OggVorbis_File file_{};
  bool open_ = false;
};

// ---- MP3 through libmad's frame decoder.

// The ID3v2 tags at the start of the bytes: where what follows them begins.
std::size_t SkipId3v2(const std::vector<std::uint8_t>& b) {
  std::size_t pos = 0;
  while (b.size() - pos >= 10 && b[pos] == 'I' && b[pos + 1] == 'D' && b[pos + 2] == '3') {
    const std::uint8_t* h = b.data() + pos;
    const std::size_t size = std::size_t(h[6] & 0x7F) << 21 | std::size_t(h[7] & 0x7F) << 14 |
                             std::size_t(h[8] & 0x7F) << 7 | std::size_t(h[9] & 0x7F);
    pos += std::min(b.size() - pos, 10 + size + ((h[5] & 0x10) ? 10 : 0));
  }
  return pos;
}

// Where the MP3 frames of p[0, size) begin, size when they do not. Layer III frame headers are
// common in other data (another format behind an ID3 tag, cover art), so a stream is taken for
// MP3 only where kRun frames follow one another with nothing between them (or a shorter run
// reaches the end), starting within kMaxJunk bytes. size includes MAD_BUFFER_GUARD.
std::size_t FindMp3Frames(const std::uint8_t* p, std::size_t size) {
  constexpr int kRun = 4;
  constexpr std::size_t kMaxJunk = 64 * 1024;
  mad_stream s;
  mad_header h;
  mad_stream_init(&s);
  mad_header_init(&h);
  mad_stream_buffer(&s, p, size);
  const unsigned char* first = nullptr;
  const unsigned char* expected = nullptr;
  int run = 0;
  std::size_t found = size;
  for (;;) {
    if (mad_header_decode(&h, &s) == 0) {
      if (h.layer != MAD_LAYER_III || (run > 0 && s.this_frame != expected)) run = 0;
      if (h.layer != MAD_LAYER_III) continue;
      if (run == 0) first = s.this_frame;
      if (std::size_t(first - p) > kMaxJunk) break;
      expected = s.next_frame;
      if (++run == kRun) {
        found = std::size_t(first - p);
        break;
      }
      continue;
    }
    if (s.error == MAD_ERROR_BUFLEN) {
      // The end: a short track whose frames all followed one another up to it.
      if (run > 0 && std::size_t(expected - p) + MAD_BUFFER_GUARD >= size) found = std::size_t(first - p);
      break;
    }
    if (!MAD_RECOVERABLE(s.error)) break;
    run = 0;
    if (s.this_frame && std::size_t(s.this_frame - p) > kMaxJunk) break;
  }
  mad_header_finish(&h);
  mad_stream_finish(&s);
  return found;
}

class TMp3Decoder final : public IMusicDecoder {
 public:
  static std::unique_ptr<IMusicDecoder> Open(std::vector<std::uint8_t>& bytes) {
    auto d = std::unique_ptr<TMp3Decoder>(new TMp3Decoder);
    const std::size_t begin = SkipId3v2(bytes);
    d->data_ = std::move(bytes);
    // libmad reads up to MAD_BUFFER_GUARD bytes past the last frame.
    d->data_.resize(d->data_.size() + MAD_BUFFER_GUARD, 0);
    const std::size_t rest = d->data_.size() - begin;
    const std::size_t frames = FindMp3Frames(d->data_.data() + begin, rest);
    if (frames < rest) mad_stream_buffer(&d->stream_, d->data_.data() + begin + frames, rest - frames);
    if (frames >= rest || !d->DecodeFrame()) {
      d->data_.erase(d->data_.end() - MAD_BUFFER_GUARD, d->data_.end());
      bytes = std::move(d->data_);
      return nullptr;
    }
    d->channels_ = MAD_NCHANNELS(&d->frame_.header);
    d->rate_ = int(d->frame_.header.samplerate);
    return d;
  }
  TMp3Decoder() {
    mad_stream_init(&stream_);
    mad_frame_init(&frame_);
    mad_synth_init(&synth_);
  }
  ~TMp3Decoder() override {
    mad_synth_finish(&synth_);
    mad_frame_finish(&frame_);
    mad_stream_finish(&stream_);
  }

  int Read(std::int16_t* out, int frames) override {
    int done = 0;
    while (done < frames) {
      if (pcmPos_ >= synth_.pcm.length) {
        if (!DecodeFrame()) break;
        // Frames of another layout (a damaged or joined file) end the track.
        if (MAD_NCHANNELS(&frame_.header) != channels_ || int(frame_.header.samplerate) != rate_) break;
      }
      const mad_pcm& pcm = synth_.pcm;
      while (pcmPos_ < pcm.length && done < frames) {
        for (int c = 0; c < channels_; ++c) *out++ = Scale(pcm.samples[c][pcmPos_]);
        ++pcmPos_;
        ++done;
      }
    }
    return done;
  }

 private:
  static std::int16_t Scale(mad_fixed_t s) {
    s += (1L << (MAD_F_FRACBITS - 16));
    if (s >= MAD_F_ONE)
      s = MAD_F_ONE - 1;
    else if (s < -MAD_F_ONE)
      s = -MAD_F_ONE;
    return std::int16_t(s >> (MAD_F_FRACBITS + 1 - 16));
  }
  // The next frame synthesised into synth_; false at the end.
  bool DecodeFrame() {
    for (int errors = 0; errors < 4096;) {
      if (mad_frame_decode(&frame_, &stream_) == 0) {
        mad_synth_frame(&synth_, &frame_);
        pcmPos_ = 0;
        return true;
      }
      if (stream_.error == MAD_ERROR_BUFLEN) return false;
      if (!MAD_RECOVERABLE(stream_.error)) return false;
      if (stream_.error != MAD_ERROR_LOSTSYNC) ++errors;  // lost sync: tags and junk between frames
    }
    return false;
  }

  std::vector<std::uint8_t> data_;
  mad_stream stream_{};
  mad_frame frame_{};
  mad_synth synth_{};
  unsigned pcmPos_ = 0;
};

// ---- FLAC through the stream decoder over memory.
class TFlacDecoder final : public IMusicDecoder {
 public:
  static std::unique_ptr<IMusicDecoder> Open(std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "fLaC", 4) != 0) return nullptr;
    auto d = std::unique_ptr<TFlacDecoder>(new TFlacDecoder);
    d->data_ = std::move(bytes);
    d->dec_ = FLAC__stream_decoder_new();
    if (!d->dec_ ||
        FLAC__stream_decoder_init_stream(d->dec_, &ReadCb, &SeekCb, &TellCb, &LengthCb, &EofCb, &WriteCb,
                                         &MetaCb, &ErrorCb, d.get()) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
      return nullptr;
    if (!FLAC__stream_decoder_process_until_end_of_metadata(d->dec_) || d->channels_ < 1 ||
        d->channels_ > kMaxChannels || d->rate_ < 1000 || d->rate_ > 655350 || d->bits_ < 4 || d->bits_ > 32)
      return nullptr;
    return d;
  }
  ~TFlacDecoder() override {
    if (dec_) FLAC__stream_decoder_delete(dec_);
  }

  int Read(std::int16_t* out, int frames) override {
    int done = 0;
    while (done < frames) {
      if (pending_.empty()) {
        if (failed_ || FLAC__stream_decoder_get_state(dec_) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
        if (!FLAC__stream_decoder_process_single(dec_)) break;
        if (pending_.empty() && FLAC__stream_decoder_get_state(dec_) >= FLAC__STREAM_DECODER_END_OF_STREAM)
          break;
        continue;
      }
      const std::size_t n =
          std::min<std::size_t>(pending_.size() / std::size_t(channels_), std::size_t(frames - done));
      for (std::size_t i = 0; i < n * std::size_t(channels_); ++i) {
        *out++ = pending_.front();
        pending_.pop_front();
      }
      done += int(n);
    }
    return done;
  }

 private:
  static FLAC__StreamDecoderReadStatus ReadCb(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                              void* c) {
    auto* d = static_cast<TFlacDecoder*>(c);
    const std::size_t n = std::min(*bytes, d->data_.size() - d->pos_);
    std::memcpy(buffer, d->data_.data() + d->pos_, n);
    d->pos_ += n;
    *bytes = n;
    return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                  : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }
  static FLAC__StreamDecoderSeekStatus SeekCb(const FLAC__StreamDecoder*, FLAC__uint64 off, void* c) {
    auto* d = static_cast<TFlacDecoder*>(c);
    if (off > d->data_.size()) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    d->pos_ = std::size_t(off);
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
  }
  static FLAC__StreamDecoderTellStatus TellCb(const FLAC__StreamDecoder*, FLAC__uint64* off, void* c) {
    *off = static_cast<TFlacDecoder*>(c)->pos_;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  }
  static FLAC__StreamDecoderLengthStatus LengthCb(const FLAC__StreamDecoder*, FLAC__uint64* len, void* c) {
    *len = static_cast<TFlacDecoder*>(c)->data_.size();
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
  }
  static FLAC__bool EofCb(const FLAC__StreamDecoder*, void* c) {
    auto* d = static_cast<TFlacDecoder*>(c);
    return d->pos_ >= d->data_.size();
  }
  static FLAC__StreamDecoderWriteStatus WriteCb(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* c) {
    auto* d = static_cast<TFlacDecoder*>(c);
    if (int(frame->header.channels) != d->channels_ || d->bits_ <= 0) {
      d->failed_ = true;
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const int shift = d->bits_ - 16;
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
      for (int ch = 0; ch < d->channels_; ++ch) {
        const FLAC__int32 s = buffer[ch][i];
        d->pending_.push_back(std::int16_t(shift >= 0 ? s >> shift : s << -shift));
      }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  static void MetaCb(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* c) {
    auto* d = static_cast<TFlacDecoder*>(c);
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    d->channels_ = int(m->data.stream_info.channels);
    d->rate_ = int(m->data.stream_info.sample_rate);
    d->bits_ = int(m->data.stream_info.bits_per_sample);
  }
  static void ErrorCb(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

  std::vector<std::uint8_t> data_;
  std::size_t pos_ = 0;
  FLAC__StreamDecoder* dec_ = nullptr;
  std::deque<std::int16_t> pending_;
  int bits_ = 0;
  bool failed_ = false;
};

}  // namespace

bool IsPlayerMusicFormat(const std::uint8_t* data, std::size_t size) {
  auto d = OpenMusicDecoder({data, data + size});
  if (!d) return false;
  // The first frames decode: up to a quarter of a second.
  std::vector<std::int16_t> buf(std::size_t(d->Channels()) * 1024);
  int frames = 0;
  for (int n; frames < d->SampleRate() / 4 && (n = d->Read(buf.data(), 1024)) > 0;) frames += n;
  return frames > 0;
}

std::unique_ptr<IMusicDecoder> OpenMusicDecoder(std::vector<std::uint8_t> bytes) {
  if (auto d = TWavDecoder::Open(bytes)) return d;
  if (auto d = TOggDecoder::Open(bytes)) return d;
  if (auto d = TFlacDecoder::Open(bytes)) return d;
  // MP3 has no reliable signature: it comes last, on what the others did not take.
  const bool looksLikeMp3 = bytes.size() >= 3 && ((bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') ||
                                                  (bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0));
  if (looksLikeMp3) return TMp3Decoder::Open(bytes);
  return nullptr;
}

}  // namespace lumetra::player
