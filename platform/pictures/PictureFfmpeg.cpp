// Picture formats we have no reader of, through FFmpeg's still-picture decoders.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/pictures/PictureDecoders.h"

namespace lumetra::picture_detail {

namespace {

// Deleters for unique_ptr; each FFmpeg free function takes the pointer's address and nulls it, so
// it is given the local copy.
struct TCodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TPacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TFrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct TSwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// FFmpeg's message for an error code; the zeroed buffer gives an empty string if nothing is
// written.
std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// The image demuxer FFmpeg's probing picks ("webp_pipe", ...), or null.
const AVInputFormat* ProbeImageFormat(const std::uint8_t* data, std::size_t size) {
  // Empty files and files over 1 GiB are not probed. At most the first 1 MiB is copied into a
  // buffer with AVPROBE_PADDING_SIZE zero bytes after it, as the probe functions expect.
  if (size == 0 || size > (1u << 30)) return nullptr;
  const std::size_t n = std::min<std::size_t>(size, 1 << 20);
  std::vector<std::uint8_t> buf(n + AVPROBE_PADDING_SIZE, 0);
  std::memcpy(buf.data(), data, n);
  AVProbeData pd{};
  pd.filename = "";
  pd.buf = buf.data();
  pd.buf_size = int(n);
  int score = 0;
  // is_opened 1 leaves out formats that open files themselves; a score under a quarter of the
  // maximum counts as no match, and only image demuxers whose names end in _pipe are returned.
  const AVInputFormat* f = av_probe_input_format3(&pd, 1, &score);
  if (!f || score < AVPROBE_SCORE_MAX / 4) return nullptr;
  const std::string name = f->name;
  if (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0) return f;
  return nullptr;
}

// PCX (and DCX, whose pages are PCX) and SGI have fixed decoders; any other format uses the probed
// demuxer's name without _pipe as the decoder name, for example webp_pipe gives webp.
const AVCodec* DecoderFor(TPictureFormat format, const std::uint8_t* data, std::size_t size) {
  switch (format) {
    case TPictureFormat::Pcx:
    case TPictureFormat::Dcx:
      return avcodec_find_decoder(AV_CODEC_ID_PCX);
    case TPictureFormat::Sgi:
      return avcodec_find_decoder(AV_CODEC_ID_SGI);
    default: {
      const AVInputFormat* f = ProbeImageFormat(data, size);
      if (!f) return nullptr;
      std::string name = f->name;
      // ProbeImageFormat returns only names longer than five characters ending in _pipe, so at
      // least one character remains.
      name.resize(name.size() - 5);
      if (name == "sunrast") name = "sunrast";
      return avcodec_find_decoder_by_name(name.c_str());
    }
  }
}

// 16-bit header fields, little and big endian.
std::uint32_t Le16(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}
std::uint32_t Be16(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 8 | p[1];
}

// FFmpeg makes the whole frame a PCX or SGI header declares before it reads a byte of the data,
// and clears it: 144 bytes declaring 16000 x 16000 pixels cost 800 MB and seconds. A file too
// short for the samples its header declares is refused first. PCX packs at most 63 bytes into a
// run of two; an SGI file holds its samples, or, compressed, where each row of each channel
// starts. Headers FFmpeg itself refuses are left to it.
void CheckHoldsDeclaredSamples(const std::uint8_t* d, std::size_t n, TPictureFormat format) {
  std::uint64_t need = 0;
  if (format == TPictureFormat::Pcx && n >= 128) {
    // Bytes 4 to 10 are the inclusive window, byte 65 the plane count and 66 the bytes per line.
    // Example: 100 rows, 3 planes, 640 bytes is 192000 bytes; with byte 2 set, need is 128 +
    // 192000 / 63 * 2 = 6222.
    const std::uint32_t x0 = Le16(d + 4), y0 = Le16(d + 6), x1 = Le16(d + 8), y1 = Le16(d + 10);
    if (x1 < x0 || y1 < y0) return;
    const std::uint64_t bytes = std::uint64_t(y1 - y0 + 1) * d[65] * Le16(d + 66);
    need = 128 + (d[2] ? bytes / 63 * 2 : bytes);
  } else if (format == TPictureFormat::Sgi && n >= 512) {
    // Bytes 6, 8 and 10 are width, height and channels, and byte 3 the bytes per sample. Example:
    // 1000 x 1000 x 3 needs 512 + 3000000 raw, or 512 + 12000 when byte 2 is set.
    const std::uint64_t rows = std::uint64_t(Be16(d + 8)) * Be16(d + 10);
    need = 512 + (d[2] ? rows * 4 : rows * Be16(d + 6) * d[3]);
  }
  if (need > n)
    throw EPictureError(std::string(PictureFormatName(format)) +
                        ": the file is too short for the picture its header declares");
}

}  // namespace

// The same probe as DecoderFor's default case; any exception, such as a failed allocation, gives
// false so the function can stay noexcept. True only when this FFmpeg build has the decoder.
bool FfmpegRecognises(const std::uint8_t* data, std::size_t size) noexcept {
  try {
    const AVInputFormat* f = ProbeImageFormat(data, size);
    if (!f) return false;
    std::string name = f->name;
    name.resize(name.size() - 5);
    return avcodec_find_decoder_by_name(name.c_str()) != nullptr;
  } catch (...) {
    return false;
  }
}

TBitmap32 DecodeWithFfmpeg(const std::uint8_t* data, std::size_t size, TPictureFormat format,
                           const TPictureLimits& limits, TPictureInfo& info) {
  // The page table starts at byte 4. The second entry ends the first page when the file is over 12
  // bytes and that entry lies past the first and within the file; otherwise the page runs to the
  // file's end. Example: 0x1000 and 0x5000 in a 0x9000-byte file give a 0x4000-byte page.
  if (format == TPictureFormat::Dcx) {
    // A page table of little-endian offsets; the first page is a PCX file.
    if (size < 8) throw EPictureError("DCX: the file ends early");
    const std::uint32_t off = std::uint32_t(data[4]) | std::uint32_t(data[5]) << 8 |
                              std::uint32_t(data[6]) << 16 | std::uint32_t(data[7]) << 24;
    if (off < 8 || off >= size) throw EPictureError("DCX: the first page is missing");
    std::uint32_t end = size > 12 ? std::uint32_t(data[8]) | std::uint32_t(data[9]) << 8 |
                                        std::uint32_t(data[10]) << 16 | std::uint32_t(data[11]) << 24
                                  : 0;
    const std::size_t len = end > off && end <= size ? end - off : size - off;
    return DecodeWithFfmpeg(data + off, len, TPictureFormat::Pcx, limits, info);
  }
  const char* name = PictureFormatName(format);
  // The 1 GiB cap also keeps int(size) for av_new_packet in range.
  if (size > (std::size_t(1) << 30)) throw EPictureError(std::string(name) + ": the file is too large");
  CheckHoldsDeclaredSamples(data, size, format);
  const AVCodec* codec = DecoderFor(format, data, size);
  if (!codec) throw EPictureError("the picture format is not supported");
  // Probed formats have no name of their own, so messages name the codec.
  if (format == TPictureFormat::Other) name = codec->name;
  std::unique_ptr<AVCodecContext, TCodecFree> ctx(avcodec_alloc_context3(codec));
  std::unique_ptr<AVPacket, TPacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, TFrameFree> frame(av_frame_alloc());
  if (!ctx || !packet || !frame) throw EPictureError(std::string(name) + ": out of memory");
  // max_pixels makes FFmpeg refuse a frame over the pixel limit before allocating it; one thread
  // keeps decoding on the caller's thread.
  ctx->max_pixels = std::int64_t(std::min<std::uint64_t>(limits.MaxPixels, std::uint64_t(INT64_MAX)));
  ctx->thread_count = 1;
  if (int rc = avcodec_open2(ctx.get(), codec, nullptr); rc < 0)
    throw EPictureError(std::string(name) + ": " + AvError(rc));
  // av_new_packet adds zeroed padding past size, which decoders may read.
  if (av_new_packet(packet.get(), int(size)) < 0) throw EPictureError(std::string(name) + ": out of memory");
  std::memcpy(packet->data, data, size);
  int rc = avcodec_send_packet(ctx.get(), packet.get());
  if (rc < 0) throw EPictureError(std::string(name) + ": " + AvError(rc));
  // Sending null after the single packet flushes the decoder, so a frame it holds back is still
  // given out; the first frame received is the picture.
  avcodec_send_packet(ctx.get(), nullptr);
  rc = avcodec_receive_frame(ctx.get(), frame.get());
  if (rc < 0) throw EPictureError(std::string(name) + ": " + AvError(rc));
  CheckPictureSize(frame->width, frame->height, limits, name);
  info.OriginalWidth = frame->width;
  info.OriginalHeight = frame->height;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  if (!desc) throw EPictureError(std::string(name) + ": unknown pixel format");
  // MoreThanPixels marks sources whose first component has more than 8 bits, detail the 8-bit BGRA
  // copy loses.
  info.MoreThanPixels = desc->comp[0].depth > 8;
  // Point sampling at the same size only converts the pixel format; the result goes straight into
  // out with a tight stride of width * 4.
  std::unique_ptr<SwsContext, TSwsFree> sws(
      sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width, frame->height,
                     AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr));
  if (!sws) throw EPictureError(std::string(name) + ": cannot convert the pixel format");
  TBitmap32 out(frame->width, frame->height);
  std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(out.Bits()), nullptr, nullptr, nullptr};
  int dstStride[4] = {frame->width * 4, 0, 0, 0};
  sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride);
  // Formats with neither alpha nor palette get opaque alpha; palette formats keep the alpha the
  // conversion took from the palette.
  if (!(desc->flags & AV_PIX_FMT_FLAG_ALPHA) && !(desc->flags & AV_PIX_FMT_FLAG_PAL)) out.SetAlpha(255);
  return out;
}

}  // namespace lumetra::picture_detail
