// PNG, GIF, TIFF and JPEG 2000 through their C libraries, each read from memory.
#include <gif_lib.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/pictures/Jpeg2000Support.h"
#include "platform/pictures/PictureDecoders.h"
#include "platform/pictures/PngSupport.h"

namespace lumetra::picture_detail {

namespace {

struct TMemory {
  const std::uint8_t* p;
  std::size_t n;
  std::size_t pos = 0;
};

// ---------------------------------------------------------------------------------- PNG

struct TPngState {
  TMemory in;
  TPngMessage message;  // libpng's error pointer
};

void PngRead(png_structp png, png_bytep out, png_size_t len) {
  auto* s = static_cast<TPngState*>(png_get_io_ptr(png));
  if (len > s->in.n - s->in.pos) png_error(png, "the file ends early");
  std::memcpy(out, s->in.p + s->in.pos, len);
  s->in.pos += len;
}

struct TPngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~TPngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

TBitmap32 DecodePng(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                    TPictureInfo& info, bool pixels) {
  if (const std::string why = PngChunkBeyondFile(data, size, pixels); !why.empty())
    throw EPictureError("PNG: " + why);
  TPngState state{{data, size}, {}};
  TPngRead r;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.message, PngError, PngWarning);
  if (!r.png) throw EPictureError("PNG: out of memory");
  r.info = png_create_info_struct(r.png);
  if (!r.info) throw EPictureError("PNG: out of memory");
  png_set_read_fn(r.png, &state, PngRead);
  png_set_user_limits(r.png, png_uint_32(limits.MaxSide), png_uint_32(limits.MaxSide));
  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0, passes = 1;
  png_uint_32 exifSize = 0;
  png_bytep exif = nullptr;
  if (!PngProtected(r.png, [&] {
        PngSkipTextChunks(r.png);
        png_read_info(r.png, r.info);
        w = png_get_image_width(r.png, r.info);
        h = png_get_image_height(r.png, r.info);
        depth = png_get_bit_depth(r.png, r.info);
        colour = png_get_color_type(r.png, r.info);
        png_set_expand(r.png);
        if (depth == 16) png_set_scale_16(r.png);
        if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.png);
        png_set_bgr(r.png);
        png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
        passes = png_set_interlace_handling(r.png);
        png_read_update_info(r.png, r.info);
        if (png_get_valid(r.png, r.info, PNG_INFO_eXIf)) png_get_eXIf_1(r.png, r.info, &exifSize, &exif);
      }))
    throw EPictureError(std::string("PNG: ") + state.message.Text);
  (void)passes;
  CheckPictureSize(w, h, limits, "PNG");
  CheckPngHoldsPicture(w, h, depth, colour, size);
  info.OriginalWidth = int(w);
  info.OriginalHeight = int(h);
  info.MoreThanPixels = depth == 16;
  if (exif && exifSize) ReadExifBlock(exif, exifSize, info);
  if (!pixels) return {};
  if (png_get_rowbytes(r.png, r.info) != std::size_t(w) * 4)
    throw EPictureError("PNG: unexpected row layout");
  TBitmap32 out{int(w), int(h)};
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(out.ScanLine(int(y)));
  if (!PngProtected(r.png, [&] {
        png_read_image(r.png, rows.data());
        png_read_end(r.png, nullptr);
      }))
    throw EPictureError(std::string("PNG: ") + state.message.Text);
  return out;
}

// ---------------------------------------------------------------------------------- GIF

namespace {

int GifRead(GifFileType* g, GifByteType* buf, int len) {
  auto* m = static_cast<TMemory*>(g->UserData);
  const std::size_t k = std::min<std::size_t>(std::size_t(std::max(len, 0)), m->n - m->pos);
  std::memcpy(buf, m->p + m->pos, k);
  m->pos += k;
  return int(k);
}

struct TGifClose {
  void operator()(GifFileType* g) const {
    int e = 0;
    DGifCloseFile(g, &e);
  }
};

[[noreturn]] void GifFail(int code) {
  const char* s = GifErrorString(code);
  throw EPictureError(std::string("GIF: ") + (s ? s : "damaged file"));
}

}  // namespace

TBitmap32 DecodeGif(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                    TPictureInfo& info) {
  TMemory m{data, size};
  int err = 0;
  std::unique_ptr<GifFileType, TGifClose> g(DGifOpen(&m, GifRead, &err));
  if (!g) GifFail(err);
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(g.get(), &type) == GIF_ERROR) GifFail(g->Error);
    if (type == TERMINATE_RECORD_TYPE) throw EPictureError("GIF: the file holds no picture");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(g.get(), &code, &ext) == GIF_ERROR) GifFail(g->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) transparent = (ext[1] & 1) ? ext[4] : -1;
      while (ext) {
        if (DGifGetExtensionNext(g.get(), &ext) == GIF_ERROR) GifFail(g->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(g.get()) == GIF_ERROR) GifFail(g->Error);
    const GifImageDesc& d = g->Image;
    CheckPictureSize(d.Width, d.Height, limits, "GIF");
    int cw = g->SWidth, ch = g->SHeight;
    if (cw <= 0 || ch <= 0) cw = d.Left + d.Width, ch = d.Top + d.Height;
    CheckPictureSize(cw, ch, limits, "GIF");
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0)
      throw EPictureError("GIF: the picture has no colour table");
    TColor32 palette[256];
    for (int i = 0; i < 256; ++i) {
      const GifColorType c = i < map->ColorCount ? map->Colors[i] : GifColorType{0, 0, 0};
      palette[i] = i == transparent ? 0 : Color32(c.Red, c.Green, c.Blue);
    }
    info.OriginalWidth = cw;
    info.OriginalHeight = ch;
    TBitmap32 out(cw, ch);
    std::vector<GifPixelType> line(std::size_t(d.Width));
    auto put = [&](int row) {
      const int y = d.Top + row;
      if (y < 0 || y >= ch) return;
      TColor32* dst = out.ScanLine(y);
      const int x0 = std::max(0, -d.Left), x1 = std::min(d.Width, cw - d.Left);
      for (int x = x0; x < x1; ++x) dst[d.Left + x] = palette[line[std::size_t(x)]];
    };
    if (d.Interlace) {
      static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int row = kStart[pass]; row < d.Height; row += kStep[pass]) {
          if (DGifGetLine(g.get(), line.data(), d.Width) == GIF_ERROR) GifFail(g->Error);
          put(row);
        }
    } else {
      for (int row = 0; row < d.Height; ++row) {
        if (DGifGetLine(g.get(), line.data(), d.Width) == GIF_ERROR) GifFail(g->Error);
        put(row);
      }
    }
    return out;
  }
}

// --------------------------------------------------------------------------------- TIFF

namespace {

tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t len) {
  auto* m = static_cast<TMemory*>(h);
  if (len <= 0 || m->pos >= m->n) return 0;
  const std::size_t k = std::min<std::size_t>(std::size_t(len), m->n - m->pos);
  std::memcpy(buf, m->p + m->pos, k);
  m->pos += k;
  return tmsize_t(k);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) {
  return -1;
}
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TMemory*>(h);
  std::uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->n : 0;
  const std::uint64_t to = base + off;
  if (to > m->n && to - m->n > (std::uint64_t(1) << 40)) return toff_t(-1);
  m->pos = std::size_t(std::min<std::uint64_t>(to, m->n));
  return to;
}
int TiffClose(thandle_t) {
  return 0;
}
toff_t TiffSize(thandle_t h) {
  return static_cast<TMemory*>(h)->n;
}
// The file is given to libtiff as mapped: it decodes the strips and tiles where they lie, and takes
// an uncompressed tile's bytes as they are stored (read into a buffer, it would find the buffer's
// rounded size where it checks them against the tile's and refuse tiles of other sizes).
int TiffMap(thandle_t h, void** base, toff_t* size) {
  auto* m = static_cast<TMemory*>(h);
  *base = const_cast<std::uint8_t*>(m->p);
  *size = m->n;
  return 1;
}
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffErrorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* msg = static_cast<std::string*>(user);
  if (msg && msg->empty()) {
    char buf[256];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    *msg = (module ? std::string(module) + ": " : std::string()) + buf;
  }
  return 1;
}
int TiffWarningHandler(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct TTiffClose {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
struct TTiffOptionsFree {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

}  // namespace

TBitmap32 DecodeTiff(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                     TPictureInfo& info) {
  TMemory m{data, size};
  std::string message;
  std::unique_ptr<TIFFOpenOptions, TTiffOptionsFree> opts(TIFFOpenOptionsAlloc());
  if (!opts) throw EPictureError("TIFF: out of memory");
  TIFFOpenOptionsSetMaxSingleMemAlloc(
      opts.get(),
      tmsize_t(std::min<std::uint64_t>(limits.MaxPixels * 4 + (1 << 20), std::uint64_t(1) << 40)));
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), TiffErrorHandler, &message);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), TiffWarningHandler, nullptr);
  std::unique_ptr<TIFF, TTiffClose> tif(TIFFClientOpenExt("picture", "r", &m, TiffRead, TiffWrite, TiffSeek,
                                                          TiffClose, TiffSize, TiffMap, TiffUnmap,
                                                          opts.get()));
  if (!tif) throw EPictureError("TIFF: " + (message.empty() ? std::string("damaged header") : message));
  std::uint32_t w = 0, h = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  CheckPictureSize(w, h, limits, "TIFF");
  info.OriginalWidth = int(w);
  info.OriginalHeight = int(h);
  std::uint16_t bits = 8;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  info.MoreThanPixels = bits > 8 || TIFFNumberOfDirectories(tif.get()) > 1;
  char* text = nullptr;
  if (TIFFGetField(tif.get(), TIFFTAG_DATETIME, &text) && text) info.DateTime = text, info.HasExif = true;
  if (TIFFGetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, &text) && text)
    info.Description = text, info.HasExif = true;
  char why[1024] = {};
  if (!TIFFRGBAImageOK(tif.get(), why)) throw EPictureError(std::string("TIFF: ") + why);
  // The RGBA interface premultiplies unassociated alpha too: every alpha comes back premultiplied.
  bool associated = false;
  std::uint16_t extraCount = 0;
  std::uint16_t* extra = nullptr;
  if (TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extra)
    associated = extraCount > 0;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
  info.Orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
  TBitmap32 out{int(w), int(h)};
  // Read the rows as stored (the RGBA interface turns only some orientations) and apply the
  // orientation like an EXIF one afterwards: TIFF numbers them the same way.
  TIFFRGBAImage img{};
  if (!TIFFRGBAImageBegin(&img, tif.get(), 1, why)) throw EPictureError(std::string("TIFF: ") + why);
  img.orientation = ORIENTATION_TOPLEFT;
  img.req_orientation = ORIENTATION_TOPLEFT;
  const int got = TIFFRGBAImageGet(&img, out.Bits(), w, h);
  TIFFRGBAImageEnd(&img);
  if (!got) throw EPictureError("TIFF: " + (message.empty() ? std::string("damaged data") : message));
  // The RGBA interface packs R in the low byte: swap R and B, and undo premultiplication.
  for (std::size_t i = 0, n = out.PixelCount(); i < n; ++i) {
    const std::uint32_t v = out.Bits()[i];
    unsigned r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF, a = v >> 24;
    if (associated && a != 0 && a != 255) {
      r = std::min(255u, (r * 255 + a / 2) / a);
      g = std::min(255u, (g * 255 + a / 2) / a);
      b = std::min(255u, (b * 255 + a / 2) / a);
    }
    out.Bits()[i] = Color32(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(a));
  }
  return out;
}

// ---------------------------------------------------------------------------- JPEG 2000

namespace {

OPJ_SIZE_T OpjRead(void* buf, OPJ_SIZE_T len, void* user) {
  auto* m = static_cast<TMemory*>(user);
  if (m->pos >= m->n) return OPJ_SIZE_T(-1);
  const std::size_t k = std::min<std::size_t>(len, m->n - m->pos);
  std::memcpy(buf, m->p + m->pos, k);
  m->pos += k;
  return k;
}
OPJ_OFF_T OpjSkip(OPJ_OFF_T off, void* user) {
  auto* m = static_cast<TMemory*>(user);
  if (off < 0) {
    if (std::size_t(-off) > m->pos) return -1;
    m->pos -= std::size_t(-off);
    return off;
  }
  const std::size_t k = std::min<std::size_t>(std::size_t(off), m->n - m->pos);
  m->pos += k;
  return OPJ_OFF_T(k);
}
OPJ_BOOL OpjSeek(OPJ_OFF_T off, void* user) {
  auto* m = static_cast<TMemory*>(user);
  if (off < 0 || std::uint64_t(off) > m->n) return OPJ_FALSE;
  m->pos = std::size_t(off);
  return OPJ_TRUE;
}
}  // namespace

void OpjError(const char* msg, void* user) {
  auto* s = static_cast<std::string*>(user);
  if (s->empty()) {
    *s = msg;
    while (!s->empty() && (s->back() == '\n' || s->back() == '\r')) s->pop_back();
  }
}
void OpjQuiet(const char*, void*) {}

bool IsJpeg2000Codestream(const std::uint8_t* data, std::size_t size) noexcept {
  return size >= 4 && data[0] == 0xFF && data[1] == 0x4F && data[2] == 0xFF && data[3] == 0x51;
}

bool IsJpeg2000MainHeaderSegment(std::uint32_t marker) noexcept {
  static constexpr std::uint32_t kKnown[] = {0xFF50, 0xFF51, 0xFF52, 0xFF53, 0xFF55, 0xFF57,
                                             0xFF59, 0xFF5C, 0xFF5D, 0xFF5E, 0xFF5F, 0xFF60,
                                             0xFF63, 0xFF64, 0xFF74, 0xFF75, 0xFF77, 0xFF78};
  return std::find(std::begin(kKnown), std::end(kKnown), marker) != std::end(kKnown);
}

namespace {

std::uint32_t Be16(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 8 | p[1];
}
std::uint32_t Be32(const std::uint8_t* p) {
  return Be16(p) << 16 | Be16(p + 2);
}

// Where the codestream starts: at once in a bare codestream, else in the JP2 file's codestream
// box; size when there is none.
std::size_t Jpeg2000Codestream(const std::uint8_t* d, std::size_t n, bool codestream) {
  if (codestream) return 0;
  std::size_t at = 0;
  while (n - at >= 8) {
    std::uint64_t length = Be32(d + at);
    std::size_t header = 8;
    if (length == 1) {
      if (n - at < 16) break;
      length = std::uint64_t(Be32(d + at + 8)) << 32 | Be32(d + at + 12);
      header = 16;
    } else if (length == 0) {
      length = n - at;  // the last box
    }
    if (std::memcmp(d + at + 4, "jp2c", 4) == 0) return at + header;
    if (length < header || length > n - at) break;
    at += std::size_t(length);
  }
  return n;
}

// The tile-parts of the codestream from at in d[0, n), walked by their lengths: whether each lies
// within the data, and how many of them each of tiles tiles has (false when it reaches past the
// end). Where the walk meets what it cannot follow (a header segment running past the end, or
// neither a tile-part nor the end of the codestream where one was to start), the counts are
// cleared and the file is left to the decoder.
bool WalkJpeg2000TileParts(const std::uint8_t* d, std::size_t n, std::size_t at, std::int64_t tiles,
                           std::vector<std::uint32_t>& parts) {
  parts.assign(std::size_t(tiles), 0);
  std::vector<std::uint32_t> declared(std::size_t(tiles), 0);
  for (at += 2; n - at >= 4 && Be16(d + at) != 0xFF90;) {
    const std::uint32_t marker = Be16(d + at);
    const bool alone = marker >= 0xFF30 && marker <= 0xFF3F;
    if (!alone && !IsJpeg2000MainHeaderSegment(marker)) return parts.clear(), true;
    const std::size_t length = alone ? 0 : Be16(d + at + 2);
    if (!alone && (length < 2 || length > n - at - 2)) return parts.clear(), true;
    at += 2 + length;
  }
  while (n - at >= 2 && Be16(d + at) != 0xFFD9) {
    if (n - at < 12 || Be16(d + at) != 0xFF90 || Be16(d + at + 2) != 10 || Be16(d + at + 4) >= tiles)
      return parts.clear(), true;
    const std::size_t tile = Be16(d + at + 4);
    const std::size_t length = Be32(d + at + 6);
    ++parts[tile];
    if (d[at + 11]) declared[tile] = d[at + 11];
    if (length == 0) break;  // the last tile-part, to the end of the codestream
    if (length < 14 || length > n - at) return false;
    at += length;
  }
  for (std::size_t t = 0; t < parts.size(); ++t)
    if (parts[t] < declared[t]) parts[t] = 0;
  return true;
}

// The decoder sets up every tile while it reads the header, before the picture's size can be
// checked: a damaged size or tile size in a file of a few hundred bytes would cost gigabytes of
// memory and seconds. The sizes the codestream declares are checked first: the picture within the
// limits, one to four components, and no more tiles than the file can hold. Every tile has at
// least one tile-part, which takes at least 14 bytes (its SOT and SOD markers) after the main
// header, so a file declaring more tiles than its size allows is damaged, while a picture made of
// many small tiles is as legitimate as one made of a few large ones. Padding passes that bound,
// though, and the decoder spends more than 10 kB and some time on each tile whatever its size, so
// the tiles have a fixed bound too: as many as 2048 x 2048 pixels in tiles of 16 x 16 make, far
// more than pictures are cut into. Then the tile-parts themselves: one reaching past the end of the
// data, a tile without any, or with fewer than its tile-parts say it has, is a codestream cut
// short, which the decoder refuses only after it has made and decoded the tiles before the cut (a
// file of 282 bytes claiming 9472 x 24583 pixels cost a gigabyte that way). The bytes present do
// not bound the pixels otherwise: a flat picture of 8192 x 8192 pixels is coded in 141 bytes, its
// packets all empty, just as a damaged file's would be. A file whose size segment is not found
// here is left to the decoder, which refuses it.
void CheckJpeg2000Header(const std::uint8_t* d, std::size_t n, bool codestream,
                         const TPictureLimits& limits) {
  const std::size_t at = Jpeg2000Codestream(d, n, codestream);
  if (at >= n || n - at < 42 || Be16(d + at) != 0xFF4F || Be16(d + at + 2) != 0xFF51) return;
  const std::uint8_t* siz = d + at + 8;
  const std::int64_t x1 = Be32(siz), y1 = Be32(siz + 4), x0 = Be32(siz + 8), y0 = Be32(siz + 12);
  const std::int64_t tileW = Be32(siz + 16), tileH = Be32(siz + 20), tileX0 = Be32(siz + 24),
                     tileY0 = Be32(siz + 28);
  CheckPictureSize(x1 - x0, y1 - y0, limits, "JPEG 2000");
  const std::uint32_t components = Be16(siz + 32);
  if (components == 0 || components > 4) throw EPictureError("JPEG 2000: unsupported number of components");
  if (tileW == 0 || tileH == 0 || tileX0 > x0 || tileY0 > y0 || tileX0 + tileW <= x0 || tileY0 + tileH <= y0)
    throw EPictureError("JPEG 2000: damaged header");
  const std::int64_t tiles = ((x1 - tileX0 + tileW - 1) / tileW) * ((y1 - tileY0 + tileH - 1) / tileH);
  // What follows the start of codestream and the size segment (two markers, then Lsiz bytes).
  const std::int64_t tileBytes = std::int64_t(n - at) - 4 - std::int64_t(Be16(d + at + 4));
  constexpr std::int64_t kLeastTilePart = 12 + 2;  // SOT segment, SOD marker
  constexpr std::int64_t kMostTiles = 128 * 128;
  if (tiles > kMostTiles || tiles > tileBytes / kLeastTilePart)
    throw EPictureError("JPEG 2000: the picture has too many tiles (" + std::to_string(tiles) + ")");
  // Every tile holds pixels: the first starts at or before the picture's origin and ends after it.
  std::vector<std::uint32_t> parts;
  if (!WalkJpeg2000TileParts(d, n, at, tiles, parts))
    throw EPictureError("JPEG 2000: a tile-part reaches past the end of the data");
  for (std::size_t t = 0; t < parts.size(); ++t)
    if (!parts[t])
      throw EPictureError("JPEG 2000: tile " + std::to_string(t + 1) + " of " + std::to_string(tiles) +
                          " is missing or cut short");
}

}  // namespace

TOpjImage DecodeJpeg2000Image(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits) {
  TMemory m{data, size};
  std::string message;
  const bool codestream = IsJpeg2000Codestream(data, size);
  std::unique_ptr<opj_stream_t, TOpjStreamFree> stream(opj_stream_create(1 << 16, OPJ_TRUE));
  std::unique_ptr<opj_codec_t, TOpjCodecFree> codec(
      opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
  if (!stream || !codec) throw EPictureError("JPEG 2000: out of memory");
  opj_stream_set_user_data(stream.get(), &m, nullptr);
  opj_stream_set_user_data_length(stream.get(), size);
  opj_stream_set_read_function(stream.get(), OpjRead);
  opj_stream_set_skip_function(stream.get(), OpjSkip);
  opj_stream_set_seek_function(stream.get(), OpjSeek);
  opj_set_error_handler(codec.get(), OpjError, &message);
  opj_set_warning_handler(codec.get(), OpjQuiet, nullptr);
  opj_set_info_handler(codec.get(), OpjQuiet, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  auto fail = [&](const char* what) -> EPictureError {
    return EPictureError("JPEG 2000: " + (message.empty() ? std::string(what) : message));
  };
  if (!opj_setup_decoder(codec.get(), &params)) throw fail("decoder set-up failed");
  opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);  // a truncated codestream is an error
  CheckJpeg2000Header(data, size, codestream, limits);
  opj_image_t* raw = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &raw)) {
    opj_image_destroy(raw);
    throw fail("damaged header");
  }
  TOpjImage image(raw);
  const std::int64_t w = std::int64_t(image->x1) - image->x0, h = std::int64_t(image->y1) - image->y0;
  CheckPictureSize(w, h, limits, "JPEG 2000");
  if (image->numcomps == 0 || image->numcomps > 4)
    throw EPictureError("JPEG 2000: unsupported number of components");
  for (OPJ_UINT32 c = 0; c < image->numcomps; ++c)
    CheckPictureSize(std::int64_t(image->comps[c].w) + 1, std::int64_t(image->comps[c].h) + 1, limits,
                     "JPEG 2000");
  if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
    throw fail("damaged data");
  for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
    const opj_image_comp_t& k = image->comps[c];
    if (!k.data || k.w == 0 || k.h == 0 || k.prec == 0 || k.prec > 31)
      throw EPictureError("JPEG 2000: a component has no samples");
  }
  return image;
}

TBitmap32 DecodeJpeg2000(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                         TPictureInfo& info) {
  const TOpjImage image = DecodeJpeg2000Image(data, size, limits);
  const std::int64_t w = std::int64_t(image->x1) - image->x0, h = std::int64_t(image->y1) - image->y0;
  info.OriginalWidth = int(w);
  info.OriginalHeight = int(h);
  const OPJ_UINT32 nc = image->numcomps;
  for (OPJ_UINT32 c = 0; c < nc; ++c) {
    if (image->comps[c].prec > 8) info.MoreThanPixels = true;
  }
  TBitmap32 out{int(w), int(h)};
  const bool colour = nc >= 3;
  const bool alpha = nc == 2 || nc == 4;
  const bool sycc = colour && image->color_space == OPJ_CLRSPC_SYCC;
  // One column map per component: components may be subsampled against the picture grid.
  std::vector<std::vector<std::uint32_t>> columns(nc);
  for (OPJ_UINT32 c = 0; c < nc; ++c) {
    columns[c].resize(std::size_t(w));
    for (std::int64_t x = 0; x < w; ++x)
      columns[c][std::size_t(x)] =
          std::uint32_t(std::min<std::int64_t>(x * image->comps[c].w / w, image->comps[c].w - 1));
  }
  auto sample = [&](OPJ_UINT32 c, std::int64_t x, std::int64_t y) -> int {
    const opj_image_comp_t& k = image->comps[c];
    const std::uint32_t ky = std::uint32_t(std::min<std::int64_t>(y * k.h / h, k.h - 1));
    std::int64_t v = k.data[std::size_t(ky) * k.w + columns[c][std::size_t(x)]];
    if (k.sgnd) v += std::int64_t(1) << (k.prec - 1);
    const std::int64_t maxv = (std::int64_t(1) << k.prec) - 1;
    v = std::clamp<std::int64_t>(v, 0, maxv);
    return int((v * 255 + maxv / 2) / maxv);
  };
  for (std::int64_t y = 0; y < h; ++y) {
    TColor32* d = out.ScanLine(int(y));
    for (std::int64_t x = 0; x < w; ++x) {
      int r, g, b;
      if (colour) {
        r = sample(0, x, y), g = sample(1, x, y), b = sample(2, x, y);
        if (sycc) {
          const double yy = r, cb = g - 128.0, cr = b - 128.0;
          r = std::clamp(int(yy + 1.402 * cr + 0.5), 0, 255);
          g = std::clamp(int(yy - 0.344136 * cb - 0.714136 * cr + 0.5), 0, 255);
          b = std::clamp(int(yy + 1.772 * cb + 0.5), 0, 255);
        }
      } else {
        r = g = b = sample(0, x, y);
      }
      const int a = alpha ? sample(nc - 1, x, y) : 255;
      d[x] = Color32(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(a));
    }
  }
  return out;
}

}  // namespace lumetra::picture_detail
