/*
 * Builds the show's sound track as one WAV file. WriteMusicTrack writes a header with zero data
 * length, then hands each listed file in turn to DecodeFile. DecodeFile decodes the file's best
 * audio stream with FFmpeg and resamples it to 16-bit stereo at kTrackSampleRate. All files write
 * into one TTrackSink, which caps the total frame count at the show's length. Once the sink is
 * full, no further file is opened. At the end the header is rewritten with the real data size, and
 * the file is flushed and closed; a stop request ends the whole track.
 */
#include "converter/MusicTrack.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "converter/WaveFile.h"
#include "platform/audio/AudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace lumetra {
namespace {

// Deleters for std::unique_ptr. The FFmpeg free functions take the address of the pointer, so each
// one frees through its own copy of the argument.
struct TCodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TSwrCloser {
  void operator()(SwrContext* c) const { swr_free(&c); }
};
struct TFrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct TPacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Writes converted samples to the track and keeps count against the limit.
class TTrackSink {
 public:
  // path_ is a reference to the caller's string, so the sink must not outlive it; WriteMusicTrack
  // passes wavPath, which lives for the whole call.
  TTrackSink(std::FILE* f, std::int64_t limit, const std::string& path) : f_(f), limit_(limit), path_(path) {}
  bool Full() const { return frames_ >= limit_; }
  std::int64_t Frames() const { return frames_; }
  void Write(const std::int16_t* samples, std::int64_t frames) {
    // Clips the write to the room left. With a limit of 441000 and 440000 already written, a
    // 1024-frame block writes only 1000 frames and drops the rest.
    frames = std::min(frames, limit_ - frames_);
    if (frames <= 0) return;
    // Samples are interleaved, so the count in int16 values is the frame count times the channel
    // count.
    const std::size_t n = std::size_t(frames) * kTrackChannels;
    // fwrite does not always set errno, so EIO stands in when it is zero.
    if (std::fwrite(samples, sizeof(std::int16_t), n, f_) != n)
      throw std::system_error(errno ? errno : EIO, std::generic_category(), path_);
    frames_ += frames;
  }

 private:
  std::FILE* f_;
  std::int64_t limit_;
  std::int64_t frames_ = 0;
  const std::string& path_;
};

// Decodes one file into the sink; false when it gave nothing because it could not be read.
bool DecodeFile(const std::string& file, TTrackSink& sink, const std::atomic<bool>& stop,
                const std::function<void(std::int64_t)>& progress, bool& stopped) {
  // Read through our own I/O: a FIFO or a device in the music list is refused, never waited on.
  std::unique_ptr<TMusicFileInput> input;
  // A file that cannot be opened makes DecodeFile return false, so it is reported as skipped
  // rather than thrown on.
  try {
    input = std::make_unique<TMusicFileInput>(file);
  } catch (const EAudioError&) {
    return false;
  }
  AVFormatContext* const fmt = input->Format();
  // Probing the streams fills in the codec parameters that are copied into the decoder below.
  if (avformat_find_stream_info(fmt, nullptr) < 0) return false;
  const AVCodec* codec = nullptr;
  // av_find_best_stream also hands back the matching decoder in codec.
  const int si = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (si < 0 || !codec) return false;
  std::unique_ptr<AVCodecContext, TCodecCloser> dec(avcodec_alloc_context3(codec));
  if (!dec || avcodec_parameters_to_context(dec.get(), fmt->streams[si]->codecpar) < 0) return false;
  if (avcodec_open2(dec.get(), codec, nullptr) < 0) return false;

  std::unique_ptr<AVPacket, TPacketCloser> pkt(av_packet_alloc());
  std::unique_ptr<AVFrame, TFrameCloser> frame(av_frame_alloc());
  // An allocation failure is thrown rather than reported as an unreadable file, so it ends the
  // whole track.
  if (!pkt || !frame) throw std::bad_alloc();
  std::unique_ptr<SwrContext, TSwrCloser> swr;
  // These record the input the current resampler was built for, so it is rebuilt only when a frame
  // differs from them.
  int swrFormat = -1, swrRate = 0;
  AVChannelLayout swrLayout{};
  std::vector<std::int16_t> out;
  // The frames the sink held before this file; the return value compares against it to tell
  // whether this file added any sound.
  const std::int64_t before = sink.Frames();

  // Converts one decoded frame into the sink. A null frame instead flushes the samples the
  // resampler still holds.
  auto convert = [&](const AVFrame* f) {
    AVChannelLayout inLayout{};
    // A layout with unspecified order or no channels is replaced by the default layout for its
    // channel count, or by stereo when even that count is zero.
    if (f && f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && f->ch_layout.nb_channels > 0)
      av_channel_layout_copy(&inLayout, &f->ch_layout);
    else if (f)
      av_channel_layout_default(&inLayout, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : 2);
    // A flush call never rebuilds the resampler; it only drains the existing one.
    if (f && (!swr || f->format != swrFormat || f->sample_rate != swrRate ||
              av_channel_layout_compare(&inLayout, &swrLayout) != 0)) {
      // A stream may change its layout midway; the resampler follows it.
      SwrContext* s = nullptr;
      AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO;
      const bool ok = swr_alloc_set_opts2(&s, &outLayout, AV_SAMPLE_FMT_S16, kTrackSampleRate, &inLayout,
                                          AVSampleFormat(f->format), f->sample_rate, 0, nullptr) >= 0;
      // A mono track plays at full level on both sides, as players do, not 3 dB lower.
      static const double kMonoToStereo[2] = {1.0, 1.0};
      // With stride 1, the matrix has one input column and two output rows, both 1.0.
      if (ok && inLayout.nb_channels == 1) swr_set_matrix(s, kMonoToStereo, 1);
      // The runtime_error is caught by the catch-all below, so this file stops but keeps the
      // frames it already wrote.
      if (!ok || swr_init(s) < 0) {
        swr_free(&s);
        av_channel_layout_uninit(&inLayout);
        throw std::runtime_error("resampler");
      }
      swr.reset(s);
      swrFormat = f->format;
      swrRate = f->sample_rate;
      // swrLayout may own an allocated channel map, so it is released before the copy overwrites
      // it.
      av_channel_layout_uninit(&swrLayout);
      av_channel_layout_copy(&swrLayout, &inLayout);
    }
    av_channel_layout_uninit(&inLayout);
    if (!swr) return;
    const int inSamples = f ? f->nb_samples : 0;
    // The estimate covers the new samples plus those buffered inside the resampler, with 32 frames
    // of margin. On a flush inSamples is 0, so only the buffered remainder counts.
    const int capacity = swr_get_out_samples(swr.get(), inSamples) + 32;
    if (capacity <= 0) return;
    out.resize(std::size_t(capacity) * kTrackChannels);
    std::uint8_t* dst = reinterpret_cast<std::uint8_t*>(out.data());
    // The output is packed S16, so a single plane pointer receives both channels.
    const int n = swr_convert(swr.get(), &dst, capacity,
                              f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr, inSamples);
    if (n > 0) sink.Write(out.data(), n);
  };

  try {
    while (!sink.Full()) {
      if (stop.load(std::memory_order_relaxed)) {
        stopped = true;
        break;
      }
      const int r = av_read_frame(fmt, pkt.get());
      if (r < 0) {
        // At end of input or on a read error, a null packet puts the decoder into draining mode.
        // The receive loop then yields the remaining frames and finally AVERROR_EOF.
        avcodec_send_packet(dec.get(), nullptr);
      } else if (pkt->stream_index != si) {
        av_packet_unref(pkt.get());
        continue;
      } else {
        // AVERROR(EAGAIN) falls through to the receive loop below, which empties the decoder's
        // output.
        const int s = avcodec_send_packet(dec.get(), pkt.get());
        av_packet_unref(pkt.get());
        // A damaged packet is dropped; the decoder picks up at the next one.
        if (s < 0 && s != AVERROR(EAGAIN)) continue;
      }
      int g;
      while ((g = avcodec_receive_frame(dec.get(), frame.get())) >= 0) {
        convert(frame.get());
        av_frame_unref(frame.get());
        if (sink.Full()) break;
      }
      // After the null packet the drain loop has already run, so the file is done; g equal to
      // AVERROR_EOF means the same.
      if (r < 0 || g == AVERROR_EOF) break;
      // Progress is reported once per packet with the running total across all files.
      if (progress) progress(sink.Frames());
    }
    // The resampler's delayed tail is written only when the file ended normally and the track
    // still has room.
    if (!stopped && !sink.Full()) convert(nullptr);
  } catch (const std::system_error&) {
    // Write errors from the sink and allocation failures end the whole track. The layout copy may
    // own memory, so it is released before rethrowing.
    av_channel_layout_uninit(&swrLayout);
    throw;
  } catch (const std::bad_alloc&) {
    av_channel_layout_uninit(&swrLayout);
    throw;
  } catch (...) {
    // A file that breaks midway keeps what it gave.
  }
  av_channel_layout_uninit(&swrLayout);
  if (progress) progress(sink.Frames());
  // A file that gave no sound at all counts as skipped, whether it failed or was empty.
  return sink.Frames() > before;
}

}  // namespace

TMusicTrackResult WriteMusicTrack(const std::vector<std::string>& files, const std::string& wavPath,
                                  std::int64_t lengthMs, const std::atomic<bool>& stop,
                                  const std::function<void(std::int64_t)>& progress) {
  TMusicTrackResult result;
  // The 'e' in the mode asks glibc to open the file close-on-exec.
  std::FILE* f = std::fopen(wavPath.c_str(), "wbe");
  if (!f) throw std::system_error(errno, std::generic_category(), wavPath);
  // Closes the file if anything below throws. The success path releases it instead, so that the
  // result of fclose can be checked.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(f, &std::fclose);
  unsigned char header[44];
  // The header first goes out with a data size of 0 and is rewritten once the frame count is
  // known.
  MakeWaveHeader(header, kTrackChannels, kTrackSampleRate, 16, 0);
  if (std::fwrite(header, 1, 44, f) != 44) throw std::system_error(errno, std::generic_category(), wavPath);

  // For example, 60000 ms gives 60000 × 44100 / 1000 = 2,646,000 frames. A negative length gives
  // 0, so the sink is full at once and no file is decoded.
  const std::int64_t limit = std::max<std::int64_t>(0, lengthMs) * kTrackSampleRate / 1000;
  TTrackSink sink(f, limit, wavPath);
  for (const auto& name : files) {
    if (sink.Full()) break;
    bool stopped = false;
    // A file that was stopped or cut midway after producing some frames is not listed as skipped.
    if (!DecodeFile(name, sink, stop, progress, stopped)) result.Skipped.push_back(name);
    // The second check also catches a stop that arrives after DecodeFile's loop has finished.
    if (stopped || stop.load()) {
      result.Stopped = true;
      break;
    }
  }
  result.Frames = sink.Frames();
  // Data bytes are frames × 2 channels × 2 bytes, so 2,646,000 frames give 10,584,000 bytes.
  MakeWaveHeader(header, kTrackChannels, kTrackSampleRate, 16,
                 std::uint64_t(result.Frames) * kTrackChannels * 2);
  if (std::fseek(f, 0, SEEK_SET) != 0 || std::fwrite(header, 1, 44, f) != 44 || std::fflush(f) != 0)
    throw std::system_error(errno ? errno : EIO, std::generic_category(), wavPath);
  // Releasing first keeps the deleter from closing the file a second time.
  if (std::fclose(file.release()) != 0)
    throw std::system_error(errno ? errno : EIO, std::generic_category(), wavPath);
  return result;
}

}  // namespace lumetra
