/*
 * Decodes a file with TAudioDecoder to interleaved 44.1 kHz stereo floats, splits each block into
 * the planar frame libvorbis takes, and muxes the packets as Ogg into a byte vector through a
 * write callback.
 */
#include "platform/audio/MusicTranscode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/audio/AudioDecoder.h"

namespace lumetra {

namespace {

// FFmpeg's free functions take the pointer's address and null it, so each deleter passes the
// address of its own copy.
struct TCodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TFrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct TPacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Appends every byte the muxer writes to the vector given as opaque and reports all of them
// written.
int WriteToVector(void* opaque, std::uint8_t* buf, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(opaque);
  out->insert(out->end(), buf, buf + size);
  return size;
}

// Negative FFmpeg results become EAudioError naming the step and FFmpeg's message; zero and
// positive results pass.
void Check(int r, const char* what) {
  if (r < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(r, text, sizeof text);
    throw EAudioError(std::string(what) + ": " + text);
  }
}

}  // namespace

std::vector<std::uint8_t> TranscodeToOggVorbis(const std::string& path) {
  // The players play at 44.1 kHz stereo; any other layout is converted once, here.
  const AudioFormat format{44100, 2};
  TAudioDecoder decoder(path, 0, -1, format);

  const AVCodec* codec = avcodec_find_encoder_by_name("libvorbis");
  if (!codec) throw EAudioError("The Ogg Vorbis encoder is missing.");
  std::unique_ptr<AVCodecContext, TCodecDeleter> enc(avcodec_alloc_context3(codec));
  if (!enc) throw EAudioError("Out of memory");
  enc->sample_rate = format.SampleRate;
  enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&enc->ch_layout, format.Channels);
  // QSCALE with global_quality asks for variable bitrate at quality 5; GLOBAL_HEADER asks for the
  // codec headers in extradata.
  enc->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_GLOBAL_HEADER;
  enc->global_quality = 5 * FF_QP2LAMBDA;
  enc->time_base = AVRational{1, format.SampleRate};

  std::vector<std::uint8_t> out;
  AVFormatContext* oc = nullptr;
  Check(avformat_alloc_output_context2(&oc, nullptr, "ogg", nullptr), "ogg");
  // avformat_free_context leaves a custom pb open, so the guard frees it and its buffer itself.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> ocGuard(oc, [](AVFormatContext* c) {
    if (c->pb) {
      av_freep(&c->pb->buffer);
      avio_context_free(&c->pb);
    }
    avformat_free_context(c);
  });
  // Opening sets frame_size and extradata, so it precedes copying the parameters to the stream.
  Check(avcodec_open2(enc.get(), codec, nullptr), "libvorbis");
  AVStream* st = avformat_new_stream(oc, nullptr);
  if (!st) throw EAudioError("Out of memory");
  Check(avcodec_parameters_from_context(st->codecpar, enc.get()), "stream");
  st->time_base = enc->time_base;
  constexpr int kIoBuffer = 65536;
  auto* ioBuf = static_cast<std::uint8_t*>(av_malloc(kIoBuffer));
  oc->pb = avio_alloc_context(ioBuf, kIoBuffer, 1, &out, nullptr, &WriteToVector, nullptr);
  if (!oc->pb) {
    av_free(ioBuf);
    throw EAudioError("Out of memory");
  }
  Check(avformat_write_header(oc, nullptr), "ogg header");

  std::unique_ptr<AVPacket, TPacketDeleter> pkt(av_packet_alloc());
  std::unique_ptr<AVFrame, TFrameDeleter> frame(av_frame_alloc());
  auto drain = [&] {
    for (;;) {
      const int r = avcodec_receive_packet(enc.get(), pkt.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      Check(r, "encode");
      av_packet_rescale_ts(pkt.get(), enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      Check(av_interleaved_write_frame(oc, pkt.get()), "ogg write");
    }
  };
  // An encoder that reports no fixed frame size gets blocks of 1024 frames.
  const int frameSize = enc->frame_size > 0 ? enc->frame_size : 1024;
  std::vector<float> buf(std::size_t(frameSize * format.Channels));
  std::int64_t pts = 0;
  for (;;) {
    const int n = decoder.Read(buf.data(), frameSize);
    if (n <= 0) break;
    av_frame_unref(frame.get());
    frame->nb_samples = n;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = format.SampleRate;
    Check(av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout), "layout");
    Check(av_frame_get_buffer(frame.get(), 0), "frame");
    for (int c = 0; c < format.Channels; ++c) {
      auto* plane = reinterpret_cast<float*>(frame->data[c]);
      // Deinterleaving: sample i of channel c is at i*Channels+c, so with 2 channels sample 3 of
      // channel 1 is buf[7].
      for (int i = 0; i < n; ++i) plane[i] = buf[std::size_t(i * format.Channels + c)];
    }
    // pts counts frames in the 1/44100 time base; after two blocks of 1024 the next starts at
    // 2048.
    frame->pts = pts;
    pts += n;
    Check(avcodec_send_frame(enc.get(), frame.get()), "encode");
    drain();
  }
  // A null frame flushes the encoder, and drain writes the packets it still held before the
  // trailer.
  Check(avcodec_send_frame(enc.get(), nullptr), "encode");
  drain();
  Check(av_write_trailer(oc), "ogg trailer");
  avio_flush(oc->pb);
  return out;
}

}  // namespace lumetra
