#include "platform/audio/AudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/pixels/RegularFile.h"

namespace lumetra {
namespace {

constexpr int kIoBufferSize = 32 * 1024;
// A run of packets the decoder rejects one after another ends the music: damaged beyond use.
constexpr int kMaxBadPacketsInARow = 1000;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// A window [start, end) of a regular file, read with pread so nothing else moves under it.
struct RangeFile {
  int fd = -1;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t pos = 0;  // relative to start

  static int Read(void* opaque, std::uint8_t* buf, int size) {
    auto* f = static_cast<RangeFile*>(opaque);
    const std::int64_t left = f->end - f->start - f->pos;
    if (left <= 0 || size <= 0) return AVERROR_EOF;
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size, left));
    ssize_t n;
    do {
      n = pread(f->fd, buf, want, static_cast<off_t>(f->start + f->pos));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    f->pos += n;
    return static_cast<int>(n);
  }

  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto* f = static_cast<RangeFile*>(opaque);
    const std::int64_t size = f->end - f->start;
    whence &= ~AVSEEK_FORCE;
    std::int64_t target;
    switch (whence) {
      case AVSEEK_SIZE:
        return size;
      case SEEK_SET:
        target = offset;
        break;
      case SEEK_CUR:
        target = f->pos + offset;
        break;
      case SEEK_END:
        target = size + offset;
        break;
      default:
        return AVERROR(EINVAL);
    }
    if (target < 0 || target > size) return AVERROR(EINVAL);
    f->pos = target;
    return target;
  }
};

// Nested files (playlists, references) are never followed: music is exactly the bytes given.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

}  // namespace

struct TMusicFileInput::Impl {
  RangeFile file;
  AVIOContext* io = nullptr;
  AVFormatContext* fmt = nullptr;

  ~Impl() {
    avformat_close_input(&fmt);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (file.fd >= 0) close(file.fd);
  }

  void OpenFile(const std::string& path, std::int64_t start, std::int64_t end) {
    struct stat st {};
    file.fd = OpenRegularFile(path, &st);
    if (file.fd < 0) throw EAudioError("cannot open " + path + ": " + RegularFileErrorText(errno));
    const std::int64_t size = st.st_size;
    if (end < 0) end = size;
    if (start < 0 || start > end || end > size) throw EAudioError("byte range outside " + path);
    file.start = start;
    file.end = end;
  }

  void Open(const std::string& path, std::int64_t start, std::int64_t end) {
    OpenFile(path, start, end);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) throw EAudioError("out of memory");
    io = avio_alloc_context(buffer, kIoBufferSize, 0, &file, &RangeFile::Read, nullptr, &RangeFile::Seek);
    if (io == nullptr) {
      av_free(buffer);
      throw EAudioError("out of memory");
    }
    fmt = avformat_alloc_context();
    if (fmt == nullptr) throw EAudioError("out of memory");
    fmt->pb = io;
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    fmt->io_open = &RefuseNestedOpen;
    // The bare name helps the format guess by its extension; it is never opened.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const int r = avformat_open_input(&fmt, name.c_str(), nullptr, nullptr);
    if (r < 0) {
      fmt = nullptr;  // freed by avformat_open_input; the I/O context is still ours
      throw EAudioError("not a music file: " + AvError(r));
    }
  }
};

TMusicFileInput::TMusicFileInput(const std::string& path, std::int64_t start, std::int64_t end)
    : impl_(std::make_unique<Impl>()) {
  impl_->Open(path, start, end);
}

TMusicFileInput::~TMusicFileInput() = default;

AVFormatContext* TMusicFileInput::Format() const {
  return impl_->fmt;
}

struct TAudioDecoder::Impl {
  AudioFormat out;
  std::unique_ptr<TMusicFileInput> input;
  AVFormatContext* fmt = nullptr;  // input's
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  AVRational timeBase{1, 1};
  std::int64_t startTs = 0;

  std::vector<float> pending;  // converted samples not yet handed out
  std::size_t pendingPos = 0;  // in samples
  bool inputEnded = false;
  bool drained = false;
  std::int64_t position = 0;  // frames handed out, from the start of the music
  std::int64_t skipTo = -1;   // after a seek: frames before this one are dropped

  ~Impl() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    DropResampler();
    avcodec_free_context(&codec);
  }

  // The resampler follows the frames as they come: a stream may change its layout, rate or
  // sample format midway, and the codec's own parameters are only a guess before the first frame.
  int swrFormat = -1;
  int swrRate = 0;
  AVChannelLayout swrLayout{};

  void DropResampler() {
    swr_free(&swr);
    av_channel_layout_uninit(&swrLayout);
    swrFormat = -1;
    swrRate = 0;
  }

  // False when the frame cannot be converted (it is then skipped).
  bool FitResampler(const AVFrame* f) {
    if (f->format < 0 || f->format >= AV_SAMPLE_FMT_NB || f->sample_rate <= 0 ||
        f->ch_layout.nb_channels <= 0 || f->ch_layout.nb_channels > 64) {
      return false;
    }
    if (swr != nullptr && swrFormat == f->format && swrRate == f->sample_rate &&
        av_channel_layout_compare(&swrLayout, &f->ch_layout) == 0) {
      return true;
    }
    DropResampler();
    AVChannelLayout inLayout{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&inLayout, f->ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&inLayout, &f->ch_layout) < 0) {
      return false;
    }
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, out.Channels);
    int r = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_FLT, out.SampleRate, &inLayout,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (r >= 0) r = swr_init(swr);
    if (r < 0 || av_channel_layout_copy(&swrLayout, &f->ch_layout) < 0) {
      DropResampler();
      return false;
    }
    swrFormat = f->format;
    swrRate = f->sample_rate;
    return true;
  }

  void Open(const std::string& path, std::int64_t start, std::int64_t end) {
    if (out.SampleRate <= 0 || out.Channels <= 0 || out.Channels > 8) throw EAudioError("bad output format");
    input = std::make_unique<TMusicFileInput>(path, start, end);
    fmt = input->Format();
    int r = avformat_find_stream_info(fmt, nullptr);
    if (r < 0) throw EAudioError("cannot read the music file: " + AvError(r));
    const AVCodec* decoder = nullptr;
    stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || decoder == nullptr) throw EAudioError("no audio in the file");
    AVStream* st = fmt->streams[stream];
    timeBase = st->time_base;
    startTs = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    codec = avcodec_alloc_context3(decoder);
    if (codec == nullptr) throw EAudioError("out of memory");
    r = avcodec_parameters_to_context(codec, st->codecpar);
    if (r < 0) throw EAudioError("cannot decode the music: " + AvError(r));
    codec->thread_count = 1;
    codec->pkt_timebase = st->time_base;
    r = avcodec_open2(codec, decoder, nullptr);
    if (r < 0) throw EAudioError("cannot decode the music: " + AvError(r));
    if (codec->sample_rate <= 0) throw EAudioError("the music has no sample rate");
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (packet == nullptr || frame == nullptr) throw EAudioError("out of memory");
    // Other streams (cover pictures, video) are never read into packets we keep.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
      if (static_cast<int>(i) != stream) fmt->streams[i]->discard = AVDISCARD_ALL;
  }

  // Appends the converted samples of `frame` (or the resampler's tail when frame is null).
  void Convert(const AVFrame* f) {
    pending.clear();
    pendingPos = 0;
    if (f != nullptr && (f->nb_samples <= 0 || f->extended_data == nullptr || !FitResampler(f))) return;
    if (swr == nullptr) return;
    const int inSamples = f ? f->nb_samples : 0;
    const int room = swr_get_out_samples(swr, inSamples);
    if (room <= 0) return;
    pending.resize(static_cast<std::size_t>(room) * out.Channels);
    auto* dst = reinterpret_cast<std::uint8_t*>(pending.data());
    const int got = swr_convert(swr, &dst, room,
                                f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr, inSamples);
    pending.resize(got > 0 ? static_cast<std::size_t>(got) * out.Channels : 0);
    pendingPos = 0;
    if (skipTo < 0 || pending.empty()) return;
    // Drop what lies before the seek target; without a time stamp the frame counts as reached.
    // The resampler's tail (no frame) belongs to frames that were all dropped.
    std::int64_t first = f == nullptr ? INT64_MIN / 2 : skipTo;
    if (f != nullptr && f->best_effort_timestamp != AV_NOPTS_VALUE) {
      first = av_rescale_q(f->best_effort_timestamp - startTs, timeBase, AVRational{1, out.SampleRate});
    }
    const std::int64_t frames = got;
    const std::int64_t drop = std::clamp<std::int64_t>(skipTo - first, 0, frames);
    pendingPos = static_cast<std::size_t>(drop) * out.Channels;
    if (drop < frames) skipTo = -1;
  }

  // Decodes until there are samples to hand out; false at the end of the music.
  bool Refill() {
    pending.clear();
    pendingPos = 0;
    int badInARow = 0;
    while (!drained) {
      int r = avcodec_receive_frame(codec, frame);
      if (r == 0) {
        Convert(frame);
        av_frame_unref(frame);
        if (pendingPos < pending.size()) return true;
        continue;
      }
      if (r != AVERROR(EAGAIN)) {
        // The decoder is drained (or failed for good): the resampler's tail ends the music.
        drained = true;
        Convert(nullptr);
        return pendingPos < pending.size();
      }
      if (inputEnded) {
        drained = true;
        return false;
      }
      r = av_read_frame(fmt, packet);
      if (r < 0) {
        inputEnded = true;
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet->stream_index == stream) {
        r = avcodec_send_packet(codec, packet);
        if (r < 0 && r != AVERROR(EAGAIN)) {
          if (++badInARow > kMaxBadPacketsInARow) inputEnded = true;
        } else {
          badInARow = 0;
        }
      }
      av_packet_unref(packet);
      if (inputEnded) avcodec_send_packet(codec, nullptr);
    }
    return false;
  }
};

TAudioDecoder::TAudioDecoder(const std::string& path, std::int64_t start, std::int64_t end, AudioFormat out)
    : impl_(std::make_unique<Impl>()) {
  impl_->out = out;
  impl_->Open(path, start, end);
}

TAudioDecoder::~TAudioDecoder() = default;

AudioFormat TAudioDecoder::Format() const {
  return impl_->out;
}

int TAudioDecoder::Read(float* out, int frames) {
  Impl& d = *impl_;
  const int ch = d.out.Channels;
  int done = 0;
  while (done < frames) {
    const std::size_t have = (d.pending.size() - d.pendingPos) / ch;
    if (have == 0) {
      if (!d.Refill()) break;
      continue;
    }
    const int n = static_cast<int>(std::min<std::size_t>(have, static_cast<std::size_t>(frames - done)));
    std::memcpy(out + static_cast<std::size_t>(done) * ch, d.pending.data() + d.pendingPos,
                sizeof(float) * n * ch);
    d.pendingPos += static_cast<std::size_t>(n) * ch;
    done += n;
  }
  d.position += done;
  return done;
}

bool TAudioDecoder::AtEnd() const {
  return impl_->drained && impl_->pendingPos >= impl_->pending.size();
}

std::int64_t TAudioDecoder::LengthMs() const {
  const Impl& d = *impl_;
  if (d.fmt->duration != AV_NOPTS_VALUE && d.fmt->duration >= 0)
    return av_rescale(d.fmt->duration, 1000, AV_TIME_BASE);
  const AVStream* st = d.fmt->streams[d.stream];
  if (st->duration != AV_NOPTS_VALUE && st->duration >= 0)
    return av_rescale_q(st->duration, st->time_base, AVRational{1, 1000});
  return -1;
}

std::int64_t TAudioDecoder::PositionFrames() const {
  return impl_->position;
}

std::int64_t TAudioDecoder::PositionMs() const {
  return av_rescale(impl_->position, 1000, impl_->out.SampleRate);
}

void TAudioDecoder::SeekMs(std::int64_t ms) {
  Impl& d = *impl_;
  ms = std::max<std::int64_t>(ms, 0);
  const std::int64_t ts = d.startTs + av_rescale_q(ms, AVRational{1, 1000}, d.timeBase);
  int r = av_seek_frame(d.fmt, d.stream, ts, AVSEEK_FLAG_BACKWARD);
  if (r < 0) {
    // Formats without an index can still restart from their first byte and skip forward.
    r = av_seek_frame(d.fmt, -1, 0, AVSEEK_FLAG_BYTE);
    if (r < 0) throw EAudioError("cannot seek in the music: " + AvError(r));
  }
  avcodec_flush_buffers(d.codec);
  d.DropResampler();  // its buffered tail belongs to the old place
  d.pending.clear();
  d.pendingPos = 0;
  d.inputEnded = false;
  d.drained = false;
  d.skipTo = av_rescale(ms, d.out.SampleRate, 1000);
  d.position = d.skipTo;
}

}  // namespace lumetra
