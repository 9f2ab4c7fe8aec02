// JPEG 2000 turned: decoded whole, every component turned, coded again without loss.
#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pictures/Jpeg2000Support.h"
#include "platform/pixels/Orientation.h"
#include "platform/turn/OwnFormatTurn.h"

namespace lumetra {

using picture_detail::TOpjCodecFree;
using picture_detail::TOpjImage;
using picture_detail::TOpjStreamFree;

namespace {

std::uint32_t Be16(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 8 | p[1];
}
std::uint32_t Be32(const std::uint8_t* p) {
  return Be16(p) << 16 | Be16(p + 2);
}

// A box of a JP2 file: its type and where its contents lie.
struct TBox {
  std::string_view Type;
  std::size_t Start, Contents, End;  // Start: its length field
};

std::vector<TBox> Boxes(const std::uint8_t* d, std::size_t from, std::size_t to) {
  std::vector<TBox> boxes;
  for (std::size_t at = from; at < to;) {
    if (to - at < 8) throw EPictureError("JPEG 2000: damaged box");
    std::uint64_t length = Be32(d + at);
    std::size_t header = 8;
    if (length == 1) {
      if (to - at < 16) throw EPictureError("JPEG 2000: damaged box");
      length = std::uint64_t(Be32(d + at + 8)) << 32 | Be32(d + at + 12);
      header = 16;
    } else if (length == 0) {
      length = to - at;
    }
    if (length < header || length > to - at) throw EPictureError("JPEG 2000: damaged box");
    boxes.push_back({std::string_view(reinterpret_cast<const char*>(d + at + 4), 4), at, at + header,
                     at + std::size_t(length)});
    at += std::size_t(length);
  }
  return boxes;
}

// The boxes a JP2 file holds besides its codestream are those the coder writes again from the
// picture: the signature, the file type, and a header of the picture's size, sample depths and
// one colour box naming sRGB, grey or sYCC. Anything else (an ICC profile, which OpenJPEG cannot
// write, a space of printing inks or another named one, which it writes as none, resolution,
// palette, channel definitions, XML, UUID, IPR) would be lost: refused. Returns where the
// codestream lies.
TBox CheckKeptBoxes(const std::vector<TBox>& boxes, const std::uint8_t* d) {
  const TBox* codestream = nullptr;
  for (const TBox& b : boxes) {
    if (b.Type == "jp2h") {
      int colours = 0;
      for (const TBox& h : Boxes(d, b.Contents, b.End)) {
        if (h.Type == "colr") {
          const std::size_t n = h.End - h.Contents;
          const std::uint8_t* c = d + h.Contents;
          const std::uint32_t space = n >= 7 && c[0] == 1 ? Be32(c + 3) : 0;
          if (space == 12)
            throw EPictureWouldLose(TPictureLoss::Inks, "JPEG 2000: a CMYK picture would lose its inks");
          if (n >= 3 && c[0] == 2)
            throw EPictureWouldLose(TPictureLoss::Tag, "JPEG 2000: an ICC profile that would not be kept");
          if (++colours > 1 || (space != 16 && space != 17 && space != 18))
            throw EPictureWouldLose(TPictureLoss::Tag, "JPEG 2000: a colour box that would not be kept");
        } else if (h.Type != "ihdr" && h.Type != "bpcc") {
          throw EPictureWouldLose(TPictureLoss::Tag, "JPEG 2000: the picture header's box \"" +
                                                         std::string(h.Type) + "\" would not be kept");
        }
      }
    } else if (b.Type == "jp2c") {
      if (codestream)
        throw EPictureWouldLose(TPictureLoss::Frames, "JPEG 2000: the file holds more than one codestream");
      codestream = &b;
    } else if (b.Type == "ftyp") {
      if (b.End - b.Contents < 4 || std::memcmp(d + b.Contents, "jp2 ", 4) != 0)
        throw EPictureWouldLose(TPictureLoss::Format, "JPEG 2000: a file of the extended format");
    } else if (b.Type != "jP  ") {
      throw EPictureWouldLose(TPictureLoss::Tag,
                              "JPEG 2000: the box \"" + std::string(b.Type) + "\" would not be kept");
    }
  }
  if (!codestream) throw EPictureError("JPEG 2000: the file holds no codestream");
  return *codestream;
}

// Where the comment of the main header of the codestream from .. to lies (its marker), or 0 when
// it has none. More than one, or one that is not text, would not be kept; nor would a marker the
// header may not hold, which the decoder reads past and the coder does not write again. A segment
// reaching past the codestream is damage.
std::size_t MainHeaderComment(const std::uint8_t* d, std::size_t from, std::size_t to) {
  if (to - from < 2 || Be16(d + from) != 0xFF4F) throw EPictureError("JPEG 2000: damaged header");
  std::size_t comment = 0;
  for (std::size_t at = from + 2;;) {
    if (to - at < 2) throw EPictureError("JPEG 2000: damaged header");
    const std::uint32_t marker = Be16(d + at);
    if (marker == 0xFF90) break;  // the first tile-part
    if (marker >= 0xFF30 && marker <= 0xFF3F) {
      at += 2;
      continue;
    }
    if ((marker & 0xFF00) != 0xFF00) throw EPictureError("JPEG 2000: damaged header");
    if (!picture_detail::IsJpeg2000MainHeaderSegment(marker)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X", unsigned(marker));
      throw EPictureWouldLose(TPictureLoss::Tag, std::string("JPEG 2000: the marker ") + hex +
                                                     " of the main header would not be kept");
    }
    if (to - at < 4) throw EPictureError("JPEG 2000: damaged header");
    const std::size_t length = Be16(d + at + 2);
    if (length < 2 || length > to - at - 2) throw EPictureError("JPEG 2000: damaged header");
    if (marker == 0xFF64) {
      if (comment || length < 4 || Be16(d + at + 4) != 1 || std::memchr(d + at + 6, 0, length - 4))
        throw EPictureWouldLose(TPictureLoss::Tag, "JPEG 2000: a comment that would not be kept");
      comment = at;
    }
    at += 2 + length;
  }
  return comment;
}

struct TSink {
  std::vector<std::uint8_t> Bytes;
  std::size_t Pos = 0;
};
OPJ_SIZE_T SinkWrite(void* buf, OPJ_SIZE_T len, void* user) {
  auto* s = static_cast<TSink*>(user);
  if (s->Bytes.size() < s->Pos + len) s->Bytes.resize(s->Pos + len);
  std::memcpy(s->Bytes.data() + s->Pos, buf, len);
  s->Pos += len;
  return len;
}
OPJ_BOOL SinkSeek(OPJ_OFF_T off, void* user) {
  auto* s = static_cast<TSink*>(user);
  if (off < 0) return OPJ_FALSE;
  s->Pos = std::size_t(off);
  if (s->Bytes.size() < s->Pos) s->Bytes.resize(s->Pos);
  return OPJ_TRUE;
}
OPJ_OFF_T SinkSkip(OPJ_OFF_T off, void* user) {
  auto* s = static_cast<TSink*>(user);
  return SinkSeek(OPJ_OFF_T(s->Pos) + off, user) ? off : -1;
}

// The decoded picture turned: each component's samples moved, its sampling factors and the
// picture's place on the grid exchanged on a quarter turn. Subsampled components turn only
// where their samples cover the picture whole; others would shift against the full ones.
TOpjImage TurnedImage(const opj_image_t& src, int turn) {
  const bool swaps = OrientationSwapsSides(turn);
  std::vector<opj_image_cmptparm_t> parameters(src.numcomps);
  for (OPJ_UINT32 c = 0; c < src.numcomps; ++c) {
    const opj_image_comp_t& k = src.comps[c];
    if (src.x0 % k.dx || src.x1 % k.dx || src.y0 % k.dy || src.y1 % k.dy)
      throw EPictureWouldLose(TPictureLoss::Unspecified,
                              "JPEG 2000: a subsampled component does not cover the picture whole");
    opj_image_cmptparm_t& p = parameters[c];
    p = {};
    p.dx = swaps ? k.dy : k.dx, p.dy = swaps ? k.dx : k.dy;
    p.w = swaps ? k.h : k.w, p.h = swaps ? k.w : k.h;
    p.x0 = swaps ? k.y0 : k.x0, p.y0 = swaps ? k.x0 : k.y0;
    p.prec = k.prec, p.sgnd = k.sgnd;
  }
  TOpjImage out(opj_image_create(src.numcomps, parameters.data(), src.color_space));
  if (!out) throw EPictureError("JPEG 2000: out of memory");
  out->x0 = swaps ? src.y0 : src.x0, out->y0 = swaps ? src.x0 : src.y0;
  out->x1 = out->x0 + (swaps ? src.y1 - src.y0 : src.x1 - src.x0);
  out->y1 = out->y0 + (swaps ? src.x1 - src.x0 : src.y1 - src.y0);
  for (OPJ_UINT32 c = 0; c < src.numcomps; ++c) {
    const opj_image_comp_t& k = src.comps[c];
    const std::vector<std::uint8_t> turned =
        TurnGrid(TGridTurn{k.w, k.h, sizeof(OPJ_INT32) * 8, turn},
                 reinterpret_cast<const std::uint8_t*>(k.data), std::size_t(k.w) * sizeof(OPJ_INT32));
    std::memcpy(out->comps[c].data, turned.data(), turned.size());
    out->comps[c].alpha = k.alpha;
  }
  return out;
}

}  // namespace

namespace picture_detail {

std::vector<std::uint8_t> EncodeJpeg2000Image(opj_image_t& image, bool codestream, bool reversible,
                                              const std::string* comment) {
  opj_cparameters_t p;
  opj_set_default_encoder_parameters(&p);
  // One quality layer at no set rate: with the reversible wavelet, every sample comes back.
  p.tcp_numlayers = 1;
  p.tcp_rates[0] = reversible ? 0 : 20;
  p.cp_disto_alloc = 1;
  p.irreversible = !reversible;
  OPJ_UINT32 least = ~OPJ_UINT32(0);
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c)
    least = std::min({least, image.comps[c].w, image.comps[c].h});
  p.numresolution = 1;
  while (p.numresolution < 6 && (least >> p.numresolution) > 0) ++p.numresolution;
  // The colour transform joins the first three components where they are alike: over samples
  // of different precisions it would not come back exactly.
  const opj_image_comp_t* k = image.comps;
  auto alike = [&](int i) {
    return k[i].dx == k[0].dx && k[i].dy == k[0].dy && k[i].prec == k[0].prec && k[i].sgnd == k[0].sgnd;
  };
  p.tcp_mct = image.numcomps >= 3 && alike(1) && alike(2) && image.color_space != OPJ_CLRSPC_SYCC &&
              image.color_space != OPJ_CLRSPC_EYCC;
  std::string text = comment ? *comment : std::string();
  if (comment) p.cp_comment = text.data();
  std::string message;
  std::unique_ptr<opj_codec_t, TOpjCodecFree> codec(
      opj_create_compress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
  std::unique_ptr<opj_stream_t, TOpjStreamFree> stream(opj_stream_create(1 << 16, OPJ_FALSE));
  if (!codec || !stream) throw EPictureError("JPEG 2000: out of memory");
  opj_set_error_handler(codec.get(), picture_detail::OpjError, &message);
  opj_set_warning_handler(codec.get(), picture_detail::OpjQuiet, nullptr);
  opj_set_info_handler(codec.get(), picture_detail::OpjQuiet, nullptr);
  TSink sink;
  opj_stream_set_user_data(stream.get(), &sink, nullptr);
  opj_stream_set_write_function(stream.get(), SinkWrite);
  opj_stream_set_seek_function(stream.get(), SinkSeek);
  opj_stream_set_skip_function(stream.get(), SinkSkip);
  if (!opj_setup_encoder(codec.get(), &p, &image) || !opj_start_compress(codec.get(), &image, stream.get()) ||
      !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
    throw EPictureError("JPEG 2000: " +
                        (message.empty() ? std::string("the picture cannot be coded") : message));
  stream.reset();
  return std::move(sink.Bytes);
}

}  // namespace picture_detail

std::vector<std::uint8_t> TurnJpeg2000(const std::uint8_t* data, std::size_t size, int turn) {
  const bool codestream = picture_detail::IsJpeg2000Codestream(data, size);
  std::size_t from = 0, to = size;
  if (!codestream) {
    const TBox c = CheckKeptBoxes(Boxes(data, 0, size), data);
    from = c.Contents, to = c.End;
  }
  const std::size_t commentAt = MainHeaderComment(data, from, to);
  std::string comment;
  if (commentAt)
    comment.assign(reinterpret_cast<const char*>(data + commentAt + 6), Be16(data + commentAt + 2) - 4);
  const TOpjImage image = picture_detail::DecodeJpeg2000Image(data, size, PictureLimits());
  const TOpjImage turned = TurnedImage(*image, turn);
  std::vector<std::uint8_t> out =
      picture_detail::EncodeJpeg2000Image(*turned, codestream, true, commentAt ? &comment : nullptr);
  if (commentAt) return out;
  // The coder signs the codestream with a comment of its own: a file that had none gets none.
  std::size_t outFrom = 0, outTo = out.size(), box = 0;
  if (!codestream)
    for (const TBox& b : Boxes(out.data(), 0, out.size()))
      if (b.Type == "jp2c") outFrom = b.Contents, outTo = b.End, box = b.Start;
  if (const std::size_t at = MainHeaderComment(out.data(), outFrom, outTo)) {
    const std::size_t length = 2 + Be16(out.data() + at + 2);
    out.erase(out.begin() + std::ptrdiff_t(at), out.begin() + std::ptrdiff_t(at + length));
    if (!codestream && Be32(out.data() + box) > 1) {
      const std::uint32_t n = Be32(out.data() + box) - std::uint32_t(length);
      for (int i = 0; i < 4; ++i) out[box + std::size_t(i)] = std::uint8_t(n >> (24 - 8 * i));
    }
  }
  return out;
}

}  // namespace lumetra
