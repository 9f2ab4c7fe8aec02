/*
 * Turns the converter's output options into an FFmpeg setup and writes the video file.
 * ResolveEncoderSetup picks the muxer, picture size, frame rate, codecs and rate control, and
 * replaces encoders the linked libraries lack. TVideoEncoder::Open builds the muxer, the video
 * stream and an optional audio stream from that setup, then writes the header. Each WriteFrame or
 * WriteConverted encodes one YUV 4:2:0 picture and then encodes sound from the WAV track up to
 * that picture's time, which keeps the two streams interleaved. Finish drains both encoders,
 * writes the trailer, syncs the file to disk and tears everything down through TImpl::Close.
 */
#include "converter/VideoEncoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "converter/WaveFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace lumetra {
namespace {

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// An out-of-memory code becomes std::bad_alloc, so callers handle it like any other allocation
// failure; every other code becomes an EEncoderError carrying FFmpeg's message.
[[noreturn]] void Fail(const std::string& what, int code) {
  if (code == AVERROR(ENOMEM)) throw std::bad_alloc();
  throw EEncoderError(what + ": " + AvError(code));
}

bool HaveEncoder(const std::string& name) {
  return avcodec_find_encoder_by_name(name.c_str()) != nullptr;
}

// The container of an output type; the file's suffix plays no part.
std::string MuxerFor(const TVideoOutputOptions& o) {
  // A DVD target overrides whatever output kind is chosen.
  if (o.Target == tgDVD) return "dvd";
  switch (o.OutputKind) {
    case okHD:
    case okWeb:
    case okApple:
    case okVimeo:
      return "mp4";
    case okMobile:
      return o.VideoCodec == "h263" ? "3gp" : "mp4";
    case okPSP:
      return "psp";
    case okDVD:
      return "dvd";
    default:
      return "avi";
  }
}

// A tag that is not exactly four characters gives 0, which means the encoder's own tag is kept.
std::uint32_t FourCC(const std::string& tag) {
  if (tag.size() != 4) return 0;
  return MKTAG(tag[0], tag[1], tag[2], tag[3]);
}

}  // namespace

TEncoderSetup ResolveEncoderSetup(const TVideoOutputOptions& o, bool withAudio) {
  TEncoderSetup s;
  s.Muxer = MuxerFor(o);
  const AVOutputFormat* fmt = av_guess_format(s.Muxer.c_str(), nullptr, nullptr);
  if (!fmt) throw EEncoderError("no muxer " + s.Muxer);

  const TRational rate = o.Rate;
  // A frame rate text that did not parse to a positive numerator stops the setup here.
  if (rate.Numerator <= 0) throw EEncoderError("no frame rate in \"" + o.FrameRate + "\"");
  s.FrameRate = rate;

  if (s.Muxer == "dvd") {
    // What a DVD player expects: MPEG-2 at the disc's own size and rate, with the buffer, rates,
    // GOP length and packet size of the DVD-Video standard, and 48 kHz sound.
    const bool pal = o.SecondNorm == nmPAL || (o.SecondNorm == nmAuto && o.Norm == nmPAL);
    s.VideoEncoder = "mpeg2video";
    s.Width = 720;
    s.Height = pal ? 576 : 480;
    s.FrameRate = pal ? TRational{25, 1} : TRational{30000, 1001};
    s.Gop = pal ? 15 : 18;
    s.MaxBFrames = 2;
    s.VideoBitrate = o.VideoBitrate > 0 ? o.VideoBitrate : 6000000;
    s.MaxRate = o.MaxRate > 0 ? o.MaxRate : 9000000;
    // A minimum rate is clamped to the average bitrate; 0 leaves it unset.
    s.MinRate = o.MinRate > 0 ? std::min<std::int64_t>(o.MinRate, s.VideoBitrate) : 0;
    // 224 KiB expressed in bits: 1,835,008.
    s.BufferSize = 224 * 1024 * 8;
    s.PacketSize = 2048;
    s.MuxRate = 10080000;
    // The picture of the preset is stretched to the disc's size and shown at 4:3 or 16:9,
    // whichever is nearer to its own shape.
    const double shape = o.FrameHeight > 0 ? double(o.FrameWidth) / o.FrameHeight : 4.0 / 3.0;
    // The threshold is the midpoint of 4:3 and 16:9, about 1.556; for example, 1280×720 (1.778) is
    // shown wide and 800×600 (1.333) is not.
    const bool wide = shape >= (4.0 / 3.0 + 16.0 / 9.0) / 2;
    const int dw = wide ? 16 : 4, dh = wide ? 9 : 3;
    // SAR = DAR x height / width, reduced.
    int num = dw * s.Height, den = dh * s.Width;
    av_reduce(&num, &den, num, den, 1 << 20);
    s.SampleAspect = {num, den};
    if (withAudio) {
      s.AudioEncoder = o.AudioCodec.empty() ? "ac3" : o.AudioCodec;
      s.SampleRate = 48000;
      s.Channels = 2;
      s.AudioBitrate = o.AudioBitrate > 0 ? o.AudioBitrate : 448000;
    }
  } else {
    // Clearing the low bit rounds each size down to an even number, as 4:2:0 chroma needs, so 721
    // becomes 720; the size never drops below 2.
    s.Width = std::max(2, o.FrameWidth & ~1);
    s.Height = std::max(2, o.FrameHeight & ~1);
    s.VideoBitrate = o.VideoBitrate;
    s.VideoTag = FourCC(o.VideoTag);
    s.VideoEncoder = o.VideoCodec;
    if (s.VideoEncoder.empty()) {
      // With no codec chosen, the muxer's default video encoder is used.
      const AVCodec* c = avcodec_find_encoder(fmt->video_codec);
      if (!c) throw EEncoderError("no video encoder for " + s.Muxer);
      s.VideoEncoder = c->name;
    }
    if (s.VideoEncoder == "libx264") {
      s.X264Preset = "medium";
      s.X264Profile = o.VideoPreset == kX264MobilePreset ? "baseline" : "high";
    }
    if (withAudio) {
      s.AudioEncoder = o.AudioCodec;
      s.SampleRate = o.AudioSampleRate > 0 ? o.AudioSampleRate : 44100;
      // Any channel count other than 1 gives stereo.
      s.Channels = o.AudioChannels == 1 ? 1 : 2;
      s.AudioBitrate = o.AudioBitrate;
      if (s.AudioEncoder.empty()) {
        const AVCodec* c = avcodec_find_encoder(fmt->audio_codec);
        if (c)
          s.AudioEncoder = c->name;
        else if (fmt->audio_codec == AV_CODEC_ID_AMR_NB)
          s.AudioEncoder = "libopencore_amrnb";
      }
    }
  }
  // Pictures 720 lines or taller are tagged and converted as BT.709; smaller ones use BT.601.
  s.HighDefinition = s.Height >= 720;

  // Encoders that Debian's libraries lack, replaced by the nearest one the same players play.
  auto substitute = [&](std::string& name, const std::string& by) {
    s.Substitutions.push_back(name + " -> " + by);
    name = by;
  };
  if (!HaveEncoder(s.VideoEncoder)) {
    if (s.VideoEncoder == "libxvid") {
      substitute(s.VideoEncoder, "mpeg4");
      // Without a chosen tag, an AVI gets the XVID tag so that the mpeg4 stream is labelled as
      // before.
      if (!s.VideoTag && s.Muxer == "avi") s.VideoTag = MKTAG('X', 'V', 'I', 'D');
    } else if (s.VideoEncoder == "libx264" && HaveEncoder("mpeg4")) {
      substitute(s.VideoEncoder, "mpeg4");
      // Preset and profile are options meant only for libx264, so they are dropped for mpeg4.
      s.X264Profile.clear();
      s.X264Preset.clear();
    } else {
      throw EEncoderError("no video encoder " + s.VideoEncoder);
    }
  }
  if (!s.AudioEncoder.empty() && !HaveEncoder(s.AudioEncoder)) {
    if (s.AudioEncoder == "libfaac" || s.AudioEncoder == "libfdk_aac") {
      substitute(s.AudioEncoder, "aac");
    } else if (s.AudioEncoder == "libopencore_amrnb") {
      substitute(s.AudioEncoder, "aac");
      // The AAC stream keeps the AMR-NB shape of mono at 8 kHz, with at least 16 kbit/s.
      s.Channels = 1;
      s.SampleRate = 8000;
      s.AudioBitrate = std::max<std::int64_t>(s.AudioBitrate, 16000);
    } else if (s.AudioEncoder == "libmp3lame" && HaveEncoder("mp2")) {
      substitute(s.AudioEncoder, "mp2");
    } else {
      throw EEncoderError("no audio encoder " + s.AudioEncoder);
    }
  }
  return s;
}

// ---------------------------------------------------------------------------------------------

TEncoderFrame::TEncoderFrame() = default;
TEncoderFrame::~TEncoderFrame() {
  av_frame_free(&frame_);
}
// The moved-from object is left empty, so its destructor frees nothing.
TEncoderFrame::TEncoderFrame(TEncoderFrame&& other) noexcept : frame_(std::exchange(other.frame_, nullptr)) {}
// Frees any frame it already holds before taking the other one; self-assignment leaves it
// unchanged.
TEncoderFrame& TEncoderFrame::operator=(TEncoderFrame&& other) noexcept {
  if (this != &other) {
    av_frame_free(&frame_);
    frame_ = std::exchange(other.frame_, nullptr);
  }
  return *this;
}

TFrameConverter::TFrameConverter(const TEncoderSetup& setup) : setup_(setup) {}

TFrameConverter::~TFrameConverter() {
  sws_freeContext(sws_);
}

void TFrameConverter::Convert(const TBitmap32& frame, TEncoderFrame& out) {
  if (frame.Empty()) throw EEncoderError("empty frame");
  // Bicubic filtering is used when the picture must be resized; bilinear is used for a plain
  // format change.
  const bool scale = frame.Width() != setup_.Width || frame.Height() != setup_.Height;
  // The cached context is kept when the parameters match and replaced when they differ, for
  // example when a differently sized bitmap arrives.
  sws_ =
      sws_getCachedContext(sws_, frame.Width(), frame.Height(), AV_PIX_FMT_BGRA, setup_.Width, setup_.Height,
                           AV_PIX_FMT_YUV420P, scale ? SWS_BICUBIC : SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws_) throw EEncoderError("scaler");
  // A replaced context loses its colour settings, so they are applied again whenever the source
  // size changes.
  if (swsW_ != frame.Width() || swsH_ != frame.Height()) {
    // BGRA in full range to limited-range YUV with the matrix the stream is tagged with.
    const int* table = sws_getCoefficients(setup_.HighDefinition ? SWS_CS_ITU709 : SWS_CS_ITU601);
    // The arguments are: full-range source with the default table, limited-range destination with
    // the chosen table, brightness 0, and contrast and saturation of 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(sws_, sws_getCoefficients(SWS_CS_DEFAULT), 1, table, 0, 0, 1 << 16, 1 << 16);
    swsW_ = frame.Width();
    swsH_ = frame.Height();
  }
  AVFrame*& f = out.frame_;
  // A frame of another size is freed and allocated again at the encoder's size.
  if (f && (f->width != setup_.Width || f->height != setup_.Height)) av_frame_free(&f);
  if (!f) {
    f = av_frame_alloc();
    if (!f) throw std::bad_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = setup_.Width;
    f->height = setup_.Height;
    if (av_frame_get_buffer(f, 0) < 0) throw std::bad_alloc();
  }
  // The encoder may still hold the last picture of this frame.
  if (av_frame_make_writable(f) < 0) throw std::bad_alloc();
  const std::uint8_t* src[1] = {reinterpret_cast<const std::uint8_t*>(frame.Bits())};
  // Rows are read as packed 4-byte pixels with no padding between them.
  const int stride[1] = {frame.Width() * 4};
  sws_scale(sws_, src, stride, 0, frame.Height(), f->data, f->linesize);
}

// Holds all FFmpeg objects of one output file. Close frees every raw pointer, and both the
// destructor and Open call it.
struct TVideoEncoder::TImpl {
  TEncoderSetup setup;
  std::string path;
  AVFormatContext* oc = nullptr;
  AVCodecContext* venc = nullptr;
  AVCodecContext* aenc = nullptr;
  AVStream* vst = nullptr;
  AVStream* ast = nullptr;
  std::unique_ptr<TFrameConverter> converter;  // for WriteFrame
  // The frame WriteFrame converts into, reused from picture to picture.
  TEncoderFrame own;
  AVFrame* aframe = nullptr;
  AVPacket* pkt = nullptr;
  // Counts the pictures sent so far; it also serves as the next picture's pts.
  std::int64_t frames = 0;
  bool headerWritten = false;
  bool finished = false;

  // Sound: the WAV track read in order, resampled into a FIFO of the encoder's samples.
  std::FILE* wav = nullptr;
  TWaveLayout wavLayout;
  // wavFramesTotal comes from the WAV header and is lowered when the file turns out shorter.
  std::int64_t wavFramesTotal = 0, wavFramesRead = 0;
  SwrContext* swr = nullptr;
  AVAudioFifo* fifo = nullptr;
  int audioFrameSize = 0;
  // Counts in encoder samples, which matches the audio time base of 1/sample_rate.
  std::int64_t audioPts = 0;
  // Set once the resampler has been flushed at the end of the track; FillAudio then reads no more.
  bool swrDrained = false;
  std::vector<std::uint8_t> wavBuf;

  ~TImpl() { Close(); }

  void Close() {
    if (oc) {
      // Muxers flagged AVFMT_NOFILE have no I/O context of their own to close.
      if (oc->pb && !(oc->oformat->flags & AVFMT_NOFILE)) avio_closep(&oc->pb);
      avformat_free_context(oc);
      oc = nullptr;
    }
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    converter.reset();
    // Assigning an empty frame frees the held one.
    own = TEncoderFrame();
    av_frame_free(&aframe);
    av_packet_free(&pkt);
    swr_free(&swr);
    if (fifo) av_audio_fifo_free(fifo);
    fifo = nullptr;
    if (wav) std::fclose(wav);
    wav = nullptr;
  }

  void CheckIo() {
    // pb->error keeps an earlier write failure, so it is checked after writes that report success.
    if (oc && oc->pb && oc->pb->error < 0) Fail("writing " + path, oc->pb->error);
  }

  void WritePackets(AVCodecContext* enc, AVStream* st) {
    for (;;) {
      const int r = avcodec_receive_packet(enc, pkt);
      // EAGAIN means the encoder needs more input; EOF means it has been fully drained.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) Fail("encoding", r);
      // The muxer may choose its own stream time base in write_header, so each packet is converted
      // from the encoder's base.
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      const int w = av_interleaved_write_frame(oc, pkt);
      if (w < 0) Fail("writing " + path, w);
      CheckIo();
    }
  }

  void Send(AVCodecContext* enc, AVStream* st, const AVFrame* f) {
    const int r = avcodec_send_frame(enc, f);
    // EOF is accepted, so sending to an encoder that is already flushed is harmless.
    if (r < 0 && r != AVERROR_EOF) Fail("encoding", r);
    WritePackets(enc, st);
  }

  void OpenVideo() {
    const AVCodec* codec = avcodec_find_encoder_by_name(setup.VideoEncoder.c_str());
    if (!codec) throw EEncoderError("no video encoder " + setup.VideoEncoder);
    vst = avformat_new_stream(oc, nullptr);
    venc = avcodec_alloc_context3(codec);
    if (!vst || !venc) throw std::bad_alloc();
    venc->width = setup.Width;
    venc->height = setup.Height;
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->framerate = {setup.FrameRate.Numerator, setup.FrameRate.Denominator};
    // The time base is the inverse of the frame rate, so a picture's pts is simply its index; 25
    // fps gives 1/25.
    venc->time_base = {setup.FrameRate.Denominator, setup.FrameRate.Numerator};
    venc->sample_aspect_ratio = {setup.SampleAspect.Numerator, setup.SampleAspect.Denominator};
    if (setup.VideoBitrate > 0) venc->bit_rate = setup.VideoBitrate;
    if (setup.MaxRate > 0) venc->rc_max_rate = setup.MaxRate;
    if (setup.MinRate > 0) venc->rc_min_rate = setup.MinRate;
    if (setup.BufferSize > 0) venc->rc_buffer_size = int(setup.BufferSize);
    if (setup.Gop >= 0) venc->gop_size = setup.Gop;
    if (setup.MaxBFrames >= 0) venc->max_b_frames = setup.MaxBFrames;
    if (setup.VideoTag) venc->codec_tag = setup.VideoTag;
    // A thread count of 0 lets the encoder choose its own.
    venc->thread_count = 0;
    venc->color_range = AVCOL_RANGE_MPEG;
    if (setup.HighDefinition) {
      venc->colorspace = AVCOL_SPC_BT709;
      venc->color_primaries = AVCOL_PRI_BT709;
      venc->color_trc = AVCOL_TRC_BT709;
    } else {
      venc->colorspace = AVCOL_SPC_SMPTE170M;
      // Standard-definition pictures with 576 lines get PAL primaries; all others get SMPTE 170M.
      venc->color_primaries = setup.Height == 576 ? AVCOL_PRI_BT470BG : AVCOL_PRI_SMPTE170M;
      venc->color_trc = AVCOL_TRC_SMPTE170M;
    }
    // Containers that need codec headers up front, such as MP4, ask the encoder for global
    // headers.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    if (!setup.X264Preset.empty()) av_dict_set(&opts, "preset", setup.X264Preset.c_str(), 0);
    if (!setup.X264Profile.empty()) av_dict_set(&opts, "profile", setup.X264Profile.c_str(), 0);
    const int r = avcodec_open2(venc, codec, &opts);
    // Options the encoder did not use stay in the dictionary and are freed here along with it.
    av_dict_free(&opts);
    if (r < 0)
      Fail("video encoder " + setup.VideoEncoder + " refuses " + std::to_string(setup.Width) + "x" +
               std::to_string(setup.Height) + " at " + std::to_string(setup.FrameRate.Numerator) + "/" +
               std::to_string(setup.FrameRate.Denominator),
           r);
    if (avcodec_parameters_from_context(vst->codecpar, venc) < 0) throw std::bad_alloc();
    if (setup.VideoTag) vst->codecpar->codec_tag = setup.VideoTag;
    // These stream values are hints; the muxer may adjust the time base when it writes the header.
    vst->time_base = venc->time_base;
    vst->avg_frame_rate = venc->framerate;
    vst->r_frame_rate = venc->framerate;
    vst->sample_aspect_ratio = venc->sample_aspect_ratio;
  }

  // Returns the wanted rate if the encoder lists it, else the closest listed one; for example,
  // 44100 against {48000, 32000} gives 48000.
  static int NearestRate(const AVCodec* c, int want) {
    if (!c->supported_samplerates) return want;
    int best = 0;
    for (const int* r = c->supported_samplerates; *r; ++r)
      if (*r == want)
        return want;
      else if (!best || std::abs(*r - want) < std::abs(best - want))
        best = *r;
    return best ? best : want;
  }

  void OpenAudio(const std::string& wavPath) {
    wav = std::fopen(wavPath.c_str(), "rbe");
    if (!wav) throw EEncoderError("cannot read the sound track " + wavPath + ": " + std::strerror(errno));
    if (!ReadWaveLayout(wav, wavLayout) || !wavLayout.IsPcm() || wavLayout.BitsPerSample != 16 ||
        (wavLayout.Channels != 1 && wavLayout.Channels != 2) || wavLayout.SampleRate <= 0)
      throw EEncoderError("the sound track is no 16-bit PCM file");
    // Frames are data bytes over 2 bytes × channels; for example, 10,584,000 bytes of stereo give
    // 2,646,000 frames.
    wavFramesTotal = std::int64_t(wavLayout.DataBytes / std::uint64_t(2 * wavLayout.Channels));
    if (std::fseek(wav, long(wavLayout.DataOffset), SEEK_SET) != 0)
      throw EEncoderError("cannot read the sound track");

    const AVCodec* codec = avcodec_find_encoder_by_name(setup.AudioEncoder.c_str());
    if (!codec) throw EEncoderError("no audio encoder " + setup.AudioEncoder);
    ast = avformat_new_stream(oc, nullptr);
    aenc = avcodec_alloc_context3(codec);
    if (!ast || !aenc) throw std::bad_alloc();
    // The encoder's first listed sample format is taken, with S16 when it lists none.
    aenc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    aenc->sample_rate = NearestRate(codec, setup.SampleRate);
    av_channel_layout_default(&aenc->ch_layout, setup.Channels);
    // When the encoder lists layouts and the default for Channels is not among them, its first
    // listed layout is used instead.
    if (codec->ch_layouts) {
      bool found = false;
      for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l)
        if (av_channel_layout_compare(l, &aenc->ch_layout) == 0) found = true;
      if (!found) {
        av_channel_layout_uninit(&aenc->ch_layout);
        av_channel_layout_copy(&aenc->ch_layout, &codec->ch_layouts[0]);
      }
    }
    if (setup.AudioBitrate > 0) aenc->bit_rate = setup.AudioBitrate;
    aenc->time_base = {1, aenc->sample_rate};
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int r = avcodec_open2(aenc, codec, nullptr);
    if (r < 0) Fail("audio encoder " + setup.AudioEncoder, r);
    if (avcodec_parameters_from_context(ast->codecpar, aenc) < 0) throw std::bad_alloc();
    ast->time_base = aenc->time_base;

    AVChannelLayout inLayout{};
    av_channel_layout_default(&inLayout, wavLayout.Channels);
    // Resamples from the WAV's rate and channels in S16 to exactly the format, rate and layout the
    // encoder opened with.
    const int s = swr_alloc_set_opts2(&swr, &aenc->ch_layout, aenc->sample_fmt, aenc->sample_rate, &inLayout,
                                      AV_SAMPLE_FMT_S16, wavLayout.SampleRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    if (s < 0 || swr_init(swr) < 0) throw EEncoderError("sound resampler");
    // Encoders with variable frame size, or ones that report none, are fed 1024 samples at a time.
    audioFrameSize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || aenc->frame_size <= 0
                         ? 1024
                         : aenc->frame_size;
    // The FIFO starts with room for four frames; av_audio_fifo_write enlarges it as needed.
    fifo = av_audio_fifo_alloc(aenc->sample_fmt, aenc->ch_layout.nb_channels, audioFrameSize * 4);
    aframe = av_frame_alloc();
    if (!fifo || !aframe) throw std::bad_alloc();
  }

  // Reads and resamples sound until the FIFO reaches outTarget samples (or the track ends).
  void FillAudio(std::int64_t outTarget) {
    constexpr int kChunk = 4096;
    // Stops once the FIFO covers the target or the track is fully flushed.
    while (audioPts + av_audio_fifo_size(fifo) < outTarget && !swrDrained) {
      // Reads only as far as the target plus one encoder frame, converted to WAV frames. For
      // example, a target of 48000 with frames of 1024 at 48 kHz from a 44.1 kHz WAV gives 49024 ×
      // 44100 / 48000 ≈ 45041.
      const std::int64_t inLimit =
          av_rescale(outTarget + audioFrameSize, wavLayout.SampleRate, aenc->sample_rate);
      const std::int64_t left = std::min(wavFramesTotal, inLimit) - wavFramesRead;
      const int bytesPerFrame = 2 * wavLayout.Channels;
      int n = 0;
      if (left > 0) {
        n = int(std::min<std::int64_t>(left, kChunk));
        wavBuf.resize(std::size_t(n) * bytesPerFrame);
        n = int(std::fread(wavBuf.data(), std::size_t(bytesPerFrame), std::size_t(n), wav));
        wavFramesRead += n;
      }
      // A read that ends short of what the header promised means the file is shorter, so the total
      // adopts what was read and the end is reached.
      if (n <= 0 && wavFramesRead < std::min(wavFramesTotal, inLimit))
        wavFramesTotal = wavFramesRead;  // short file
      const bool end = n <= 0 && wavFramesRead >= wavFramesTotal;
      // Nothing was read only because the read limit was reached; later pictures will raise the
      // target.
      if (n <= 0 && !end) return;
      const int cap = swr_get_out_samples(swr, n) + 64;
      std::uint8_t** out = nullptr;
      if (av_samples_alloc_array_and_samples(&out, nullptr, aenc->ch_layout.nb_channels, cap,
                                             aenc->sample_fmt, 0) < 0)
        throw std::bad_alloc();
      const std::uint8_t* in = wavBuf.data();
      // A null input flushes the samples the resampler still buffers.
      const int got = swr_convert(swr, out, cap, n > 0 ? &in : nullptr, n);
      if (got > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(out), got) < got) {
        av_freep(&out[0]);
        av_freep(&out);
        throw std::bad_alloc();
      }
      av_freep(&out[0]);
      av_freep(&out);
      if (end) swrDrained = true;
    }
  }

  // Encodes one frame of the given size from the FIFO, filling any shortfall with silence, and
  // advances audioPts by the full size.
  void EncodeAudioFrame(int samples) {
    av_frame_unref(aframe);
    aframe->nb_samples = samples;
    aframe->format = aenc->sample_fmt;
    aframe->sample_rate = aenc->sample_rate;
    // The frame gets fresh buffers each time, because the encoder may still hold a reference to
    // the last ones.
    if (av_channel_layout_copy(&aframe->ch_layout, &aenc->ch_layout) < 0 ||
        av_frame_get_buffer(aframe, 0) < 0)
      throw std::bad_alloc();
    const int have = std::min(samples, av_audio_fifo_size(fifo));
    if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(aframe->data), have) < have)
      throw EEncoderError("sound");
    if (have < samples)
      av_samples_set_silence(aframe->data, have, samples - have, aenc->ch_layout.nb_channels,
                             aenc->sample_fmt);
    aframe->pts = audioPts;
    audioPts += samples;
    Send(aenc, ast, aframe);
  }

  // Encodes the sound up to the time of the given number of video frames.
  void EncodeAudioUntil(std::int64_t videoFrames, bool final) {
    if (!aenc) return;
    // The target is the video time in samples; for example, 10 pictures at 25 fps and 48 kHz give
    // 10 × 48000 × 1 / 25 = 19,200.
    const std::int64_t target =
        av_rescale(videoFrames, std::int64_t(aenc->sample_rate) * setup.FrameRate.Denominator,
                   setup.FrameRate.Numerator);
    FillAudio(target);
    // Only full frames that end at or before the target are encoded here.
    while (av_audio_fifo_size(fifo) >= audioFrameSize && audioPts + audioFrameSize <= target)
      EncodeAudioFrame(audioFrameSize);
    if (!final) return;
    // The last, short piece: as it is where the encoder takes one, else padded with silence.
    const int rest =
        int(std::min<std::int64_t>(av_audio_fifo_size(fifo), std::max<std::int64_t>(0, target - audioPts)));
    if (rest > 0) {
      const bool small =
          aenc->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
      EncodeAudioFrame(small ? rest : audioFrameSize);
    }
    // The null frame drains the audio encoder.
    Send(aenc, ast, nullptr);
  }
};

TVideoEncoder::TVideoEncoder() : impl_(std::make_unique<TImpl>()) {}
TVideoEncoder::~TVideoEncoder() = default;

void TVideoEncoder::Open(const TEncoderSetup& setup, const std::string& outputPath,
                         const std::string& wavPath) {
  auto& m = *impl_;
  // Opening again closes any file already open.
  m.Close();
  m.setup = setup;
  m.path = outputPath;
  const int r = avformat_alloc_output_context2(&m.oc, nullptr, setup.Muxer.c_str(), outputPath.c_str());
  // A failure that reports no code but leaves no context is treated as a missing muxer.
  if (r < 0 || !m.oc) Fail("muxer " + setup.Muxer, r < 0 ? r : AVERROR_MUXER_NOT_FOUND);
  m.pkt = av_packet_alloc();
  if (!m.pkt) throw std::bad_alloc();
  m.OpenVideo();
  // Audio is set up only when there is both a sound track and an audio encoder.
  if (!wavPath.empty() && !setup.AudioEncoder.empty()) m.OpenAudio(wavPath);
  // Packet size and mux rate must be set before avformat_write_header, which reads them.
  if (setup.PacketSize > 0) m.oc->packet_size = unsigned(setup.PacketSize);
  if (setup.MuxRate > 0) av_opt_set_int(m.oc->priv_data, "muxrate", setup.MuxRate, 0);
  // Sets the muxer's maximum delay to 0.7 seconds, in AV_TIME_BASE units.
  m.oc->max_delay = int(0.7 * AV_TIME_BASE);
  const int o = avio_open(&m.oc->pb, outputPath.c_str(), AVIO_FLAG_WRITE);
  if (o < 0) Fail("cannot write " + outputPath, o);
  const int h = avformat_write_header(m.oc, nullptr);
  if (h < 0) Fail("muxer " + setup.Muxer + " refuses the streams", h);
  m.headerWritten = true;
  m.CheckIo();
}

void TVideoEncoder::WriteFrame(const TBitmap32& frame) {
  auto& m = *impl_;
  if (!m.headerWritten || m.finished) throw EEncoderError("encoder not open");
  // The converter is created on first use, for callers that pass bitmaps.
  if (!m.converter) m.converter = std::make_unique<TFrameConverter>(m.setup);
  m.converter->Convert(frame, m.own);
  WriteConverted(m.own);
}

void TVideoEncoder::WriteConverted(const TEncoderFrame& frame) {
  auto& m = *impl_;
  if (!m.headerWritten || m.finished) throw EEncoderError("encoder not open");
  AVFrame* f = frame.Frame();
  if (!f || f->width != m.setup.Width || f->height != m.setup.Height || f->format != AV_PIX_FMT_YUV420P)
    throw EEncoderError("frame not converted for this encoder");
  // Stamps the frame with its index, which the video time base turns into its display time.
  f->pts = m.frames;
  m.Send(m.venc, m.vst, f);
  ++m.frames;
  // Sound is encoded up to the end of this picture after each frame, keeping the two streams
  // interleaved in the file.
  m.EncodeAudioUntil(m.frames, false);
}

void TVideoEncoder::Finish() {
  auto& m = *impl_;
  // A second call, or a call without an open file, does nothing.
  if (!m.headerWritten || m.finished) return;
  m.finished = true;
  // The video encoder is drained before the final audio, then the trailer is written.
  m.Send(m.venc, m.vst, nullptr);
  m.EncodeAudioUntil(m.frames, true);
  const int t = av_write_trailer(m.oc);
  if (t < 0) Fail("writing " + m.path, t);
  m.CheckIo();
  // Closing flushes the remaining buffered output, so any write error shows up here.
  const int c = avio_closep(&m.oc->pb);
  if (c < 0) Fail("writing " + m.path, c);
  // The file is complete only once it is on the disk.
  const int fd = ::open(m.path.c_str(), O_RDONLY | O_CLOEXEC);
  // If the file cannot be reopened, the sync is skipped without an error.
  if (fd >= 0) {
    const int s = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    if (s != 0) Fail("writing " + m.path, AVERROR(e));
  }
  // pb is already null, so Close frees the muxer without closing the file a second time.
  m.Close();
}

std::int64_t TVideoEncoder::FramesWritten() const {
  return impl_->frames;
}

std::int64_t TVideoEncoder::BytesWritten() const {
  const auto& m = *impl_;
  // Returns 0 once Finish or Close has released the muxer.
  return m.oc && m.oc->pb ? avio_tell(m.oc->pb) : 0;
}

}  // namespace lumetra
