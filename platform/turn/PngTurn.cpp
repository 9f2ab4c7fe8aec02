#include "platform/turn/PngTurn.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/jpeg/JpegCodec.h"
#include "platform/jpeg/TiffView.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pictures/PngSupport.h"
#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Orientation.h"
#include "platform/pixels/PictureError.h"
#include "platform/turn/TurnedExif.h"
#include "platform/turn/XmpOrientation.h"

namespace lumetra {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

// One chunk of a file in memory: its type and its data.
struct TChunk {
  std::string_view Type;
  const std::uint8_t* Data;
  std::uint32_t Length;
  // The whole chunk as it stands in the file (length, type, data, CRC).
  const std::uint8_t* Whole() const { return Data - 8; }
  std::size_t WholeSize() const { return std::size_t(Length) + 12; }
};

// The chunks of a PNG file up to its IEND. Throws EPictureError when one runs past the end.
std::vector<TChunk> Chunks(const std::uint8_t* data, std::size_t size) {
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) throw EPictureError("PNG: not a PNG file");
  std::vector<TChunk> chunks;
  std::size_t at = 8;
  while (chunks.empty() || chunks.back().Type != "IEND") {
    if (size - at < 12) throw EPictureError("PNG: the file ends early");
    const std::uint32_t length = BigEndian32(data + at);
    if (length > size - at - 12) throw EPictureError("PNG: the file ends early");
    chunks.push_back(
        {std::string_view(reinterpret_cast<const char*>(data + at + 4), 4), data + at + 8, length});
    at += std::size_t(length) + 12;
  }
  return chunks;
}

void AppendChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::uint8_t* data,
                 std::size_t length) {
  AppendBigEndian32(out, std::uint32_t(length));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data, data + length);
  AppendBigEndian32(out, std::uint32_t(crc32(0, out.data() + typeAt, uInt(out.size() - typeAt))));
}

// The chunks that stay true of the same samples turned: they speak of colours, transparency,
// the file or its texts, never of places in the picture. pHYs and eXIf are mended on the way.
bool KeptChunk(std::string_view type) {
  static constexpr std::string_view kKnown[] = {"PLTE", "IEND", "iCCP", "sRGB", "gAMA", "cHRM", "sBIT",
                                                "cICP", "mDCv", "cLLi", "tRNS", "bKGD", "hIST", "sPLT",
                                                "tEXt", "zTXt", "iTXt", "tIME", "pHYs", "eXIf"};
  for (std::string_view k : kKnown)
    if (type == k) return true;
  // Any other: copied only when it says it survives a change of the picture (bit 5 of its last
  // letter, a lower-case letter).
  return (type[3] & 0x20) != 0 && (type[0] & 0x20) != 0;
}

// The time of a change as a tIME chunk holds it: now, in UTC as PNG asks.
void NowAsChunkTime(std::uint8_t out[7]) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  const unsigned year = unsigned(utc.tm_year + 1900);
  out[0] = std::uint8_t(year >> 8), out[1] = std::uint8_t(year);
  out[2] = std::uint8_t(utc.tm_mon + 1), out[3] = std::uint8_t(utc.tm_mday);
  out[4] = std::uint8_t(utc.tm_hour), out[5] = std::uint8_t(utc.tm_min), out[6] = std::uint8_t(utc.tm_sec);
}

// An iTXt chunk of XMP starts with this keyword (and its end).
constexpr std::string_view kXmpKeyword{"XML:com.adobe.xmp\0", 18};
// No XMP packet is near this size; a compressed one that claims more is left as it is.
constexpr std::size_t kMaxXmpPacket = std::size_t(16) << 20;

// The zlib stream inflated; false when damaged or beyond kMaxXmpPacket.
bool Inflate(const std::uint8_t* data, std::size_t size, std::string& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(size);
  char buffer[16384];
  int rc = Z_OK;
  while (rc == Z_OK && out.size() <= kMaxXmpPacket) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END && out.size() <= kMaxXmpPacket;
}

// The data of an iTXt chunk of XMP (keyword, compression flag and method, language, translated
// keyword, packet) with the packet made to agree with pixels turned by op; a chunk whose packet
// cannot be read comes back as it was.
std::vector<std::uint8_t> TurnedXmpText(const TChunk& c, int op) {
  const std::uint8_t* end = c.Data + c.Length;
  std::vector<std::uint8_t> same(c.Data, end);
  if (c.Length < kXmpKeyword.size() + 2) return same;
  const bool compressed = c.Data[kXmpKeyword.size()] != 0;
  const std::uint8_t* language = c.Data + kXmpKeyword.size() + 2;
  const std::uint8_t* translated = std::find(language, end, 0);
  const std::uint8_t* text = translated == end ? end : std::find(translated + 1, end, 0);
  if (text == end || (compressed && c.Data[kXmpKeyword.size() + 1] != 0)) return same;
  ++text;
  std::string packet;
  if (!compressed)
    packet.assign(text, end);
  else if (!Inflate(text, std::size_t(end - text), packet))
    return same;
  TurnXmpPacket(packet, OrientationSwapsSides(op));
  std::vector<std::uint8_t> out(c.Data, text);
  if (!compressed) {
    out.insert(out.end(), packet.begin(), packet.end());
    return out;
  }
  uLongf n = compressBound(uLong(packet.size()));
  out.resize(out.size() + n);
  if (compress2(out.data() + (text - c.Data), &n, reinterpret_cast<const Bytef*>(packet.data()),
                uLong(packet.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw EPictureError("PNG: out of memory");
  out.resize(std::size_t(text - c.Data) + n);
  return out;
}

struct TPngMemory {
  const std::uint8_t* in = nullptr;
  std::size_t size = 0, pos = 0;
  std::vector<std::uint8_t>* out = nullptr;
  TPngMessage message;  // libpng's error pointer
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t len) {
  auto* m = static_cast<TPngMemory*>(png_get_io_ptr(png));
  if (len > m->size - m->pos) png_error(png, "the file ends early");
  std::memcpy(out, m->in + m->pos, len);
  m->pos += len;
}

void WriteToMemory(png_structp png, png_bytep data, png_size_t len) {
  std::vector<std::uint8_t>& out = *static_cast<TPngMemory*>(png_get_io_ptr(png))->out;
  out.insert(out.end(), data, data + len);
}
void FlushNothing(png_structp) {}

// The samples of a PNG as stored: one byte per sample, also below 8 bits.
struct TSamples {
  png_uint_32 Width = 0, Height = 0;
  int Depth = 0, Colour = 0, Interlace = 0, Channels = 0;
  std::vector<png_color> Palette;
  std::vector<std::uint8_t> Bytes;  // rows of Width * Channels
};

TSamples ReadSamples(const std::uint8_t* data, std::size_t size) {
  TPngMemory io;
  io.in = data, io.size = size;
  struct TRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~TRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
  } r;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io.message, PngError, PngWarning);
  if (!r.png || !(r.info = png_create_info_struct(r.png))) throw EPictureError("PNG: out of memory");
  png_set_read_fn(r.png, &io, ReadFromMemory);
  const TPictureLimits limits = PictureLimits();
  png_set_user_limits(r.png, png_uint_32(limits.MaxSide), png_uint_32(limits.MaxSide));
  TSamples s;
  png_colorp palette = nullptr;
  int colours = 0;
  std::size_t rowBytes = 0;
  if (!PngProtected(r.png, [&] {
        PngSkipTextChunks(r.png);  // the turn copies them as they stand
        png_read_info(r.png, r.info);
        png_get_IHDR(r.png, r.info, &s.Width, &s.Height, &s.Depth, &s.Colour, &s.Interlace, nullptr, nullptr);
        if (s.Depth < 8) png_set_packing(r.png);
        png_set_interlace_handling(r.png);
        png_read_update_info(r.png, r.info);
        s.Channels = png_get_channels(r.png, r.info);
        rowBytes = png_get_rowbytes(r.png, r.info);
        png_get_PLTE(r.png, r.info, &palette, &colours);
      }))
    throw EPictureError(std::string("PNG: ") + io.message.Text);
  if (s.Depth > 8)
    throw EPictureWouldLose(TPictureLoss::Depth, "PNG: the picture holds more than 8 bits per sample");
  CheckPictureSize(s.Width, s.Height, limits, "PNG");
  CheckPngHoldsPicture(s.Width, s.Height, s.Depth, s.Colour, size);
  if (rowBytes != std::size_t(s.Width) * std::size_t(s.Channels))
    throw EPictureError("PNG: unexpected row layout");
  if (palette && colours > 0) s.Palette.assign(palette, palette + colours);
  s.Bytes.resize(rowBytes * s.Height);
  std::vector<png_bytep> rows(s.Height);
  for (png_uint_32 y = 0; y < s.Height; ++y) rows[y] = s.Bytes.data() + rowBytes * y;
  if (!PngProtected(r.png, [&] { png_read_image(r.png, rows.data()); }))
    throw EPictureError(std::string("PNG: ") + io.message.Text);
  return s;
}

// The samples turned by op: each pixel's bytes carried as one 32-bit value.
void TurnSamples(TSamples& s, int op) {
  const std::size_t c = std::size_t(s.Channels);
  TBitmap32 b(int(s.Width), int(s.Height));
  TColor32* p = b.Bits();
  for (std::size_t i = 0, n = b.PixelCount(); i < n; ++i) {
    TColor32 v = 0;
    for (std::size_t k = 0; k < c; ++k) v |= TColor32(s.Bytes[i * c + k]) << (8 * k);
    p[i] = v;
  }
  b = ApplyOrientation(b, op);
  s.Width = png_uint_32(b.Width()), s.Height = png_uint_32(b.Height());
  const TColor32* q = b.Bits();
  for (std::size_t i = 0, n = b.PixelCount(); i < n; ++i)
    for (std::size_t k = 0; k < c; ++k) s.Bytes[i * c + k] = std::uint8_t(q[i] >> (8 * k));
}

// A PNG file of the samples alone (IHDR, PLTE, IDAT, IEND).
std::vector<std::uint8_t> WriteSamples(const TSamples& s) {
  std::vector<std::uint8_t> out;
  TPngMemory io;
  io.out = &out;
  struct TWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~TWrite() { png_destroy_write_struct(&png, info ? &info : nullptr); }
  } w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io.message, PngError, PngWarning);
  if (!w.png || !(w.info = png_create_info_struct(w.png))) throw EPictureError("PNG: out of memory");
  const std::size_t rowBytes = std::size_t(s.Width) * std::size_t(s.Channels);
  std::vector<png_bytep> rows(s.Height);
  for (png_uint_32 y = 0; y < s.Height; ++y) rows[y] = const_cast<png_bytep>(s.Bytes.data() + rowBytes * y);
  if (!PngProtected(w.png, [&] {
        png_set_write_fn(w.png, &io, WriteToMemory, FlushNothing);
        png_set_IHDR(w.png, w.info, s.Width, s.Height, s.Depth, s.Colour, s.Interlace,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!s.Palette.empty())
          png_set_PLTE(w.png, w.info, const_cast<png_colorp>(s.Palette.data()), int(s.Palette.size()));
        png_write_info(w.png, w.info);
        if (s.Depth < 8) png_set_packing(w.png);
        png_write_image(w.png, rows.data());
        png_write_end(w.png, nullptr);
      }))
    throw EPictureError(std::string("PNG: ") + io.message.Text);
  return out;
}

}  // namespace

std::vector<std::uint8_t> TurnPng(const std::uint8_t* data, std::size_t size, int turn) {
  const std::vector<TChunk> chunks = Chunks(data, size);
  for (const TChunk& c : chunks)
    if (c.Type == "acTL")
      throw EPictureWouldLose(TPictureLoss::Frames, "PNG: of an animation, one frame alone would be turned");
  // The turn applies to the picture as the viewer shows it: by the EXIF it reads, and only that.
  const int op = ComposeOrientations(ReadPictureInfoFromMemory(data, size).Orientation, turn);
  TSamples samples = ReadSamples(data, size);
  TurnSamples(samples, op);
  const std::vector<std::uint8_t> encoded = WriteSamples(samples);
  const std::vector<TChunk> fresh = Chunks(encoded.data(), encoded.size());

  std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
  auto append = [&out](const TChunk& c) { out.insert(out.end(), c.Whole(), c.Whole() + c.WholeSize()); };
  bool pixelsWritten = false;
  for (const TChunk& c : chunks) {
    if (c.Type == "IHDR") {
      append(fresh.front());
    } else if (c.Type == "IDAT") {
      if (!pixelsWritten)
        for (const TChunk& f : fresh)
          if (f.Type == "IDAT") append(f);
      pixelsWritten = true;
    } else if (c.Type == "pHYs" && c.Length == 9 && OrientationSwapsSides(op)) {
      std::uint8_t phys[9];
      std::memcpy(phys, c.Data + 4, 4);
      std::memcpy(phys + 4, c.Data, 4);
      phys[8] = c.Data[8];
      AppendChunk(out, c.Type, phys, sizeof phys);
    } else if (c.Type == "tIME" && c.Length == 7) {
      std::uint8_t now[7];
      NowAsChunkTime(now);
      AppendChunk(out, c.Type, now, sizeof now);
    } else if (c.Type == "eXIf") {
      // Every eXIf is made to agree, also one the viewer does not read (after the pixels, or
      // larger than it reads): other programs read it.
      std::vector<std::uint8_t> block(std::begin(kExifHeader), std::end(kExifHeader));
      block.insert(block.end(), c.Data, c.Data + c.Length);
      if (TurnExifBlock(block, op))
        AppendChunk(out, c.Type, block.data() + 6, block.size() - 6);
      else
        append(c);
    } else if (c.Type == "iTXt" && c.Length >= kXmpKeyword.size() &&
               std::memcmp(c.Data, kXmpKeyword.data(), kXmpKeyword.size()) == 0) {
      const std::vector<std::uint8_t> text = TurnedXmpText(c, op);
      AppendChunk(out, c.Type, text.data(), text.size());
    } else if (KeptChunk(c.Type)) {
      append(c);
    }
  }
  // What follows the IEND (another program's data) stays after it, as it follows a JPEG's end.
  const std::uint8_t* end = chunks.back().Whole() + chunks.back().WholeSize();
  out.insert(out.end(), end, data + size);
  return out;
}

TPngSamples ReadPngSamples(const std::uint8_t* data, std::size_t size) {
  TSamples s = ReadSamples(data, size);
  TPngSamples out;
  out.Width = s.Width, out.Height = s.Height, out.Depth = s.Depth, out.Colour = s.Colour;
  out.Channels = s.Channels, out.Orientation = ReadPictureInfoFromMemory(data, size).Orientation;
  for (const png_color& c : s.Palette) out.Palette.insert(out.Palette.end(), {c.red, c.green, c.blue});
  out.Bytes = std::move(s.Bytes);
  return out;
}

}  // namespace lumetra
