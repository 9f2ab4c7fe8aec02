// Picture formats read through outside libraries: camera raw files (LibRaw), Windows
// metafiles (libwmf) and medical DICOM pictures (GDCM). Enhanced metafiles are recognised
// only to say clearly that they cannot be read.
#include <gdcmImage.h>
#include <gdcmImageApplyLookupTable.h>
#include <gdcmImageReader.h>
#include <gdcmTrace.h>
#include <libraw/libraw.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/PictureDecoders.h"

namespace lumetra::picture_detail {

namespace {

// True when the buffer holds at least len bytes and they equal magic; a buffer shorter than the
// magic never matches, so callers need no length check of their own for the prefix.
bool Starts(const std::uint8_t* d, std::size_t n, const void* magic, std::size_t len) {
  return n >= len && std::memcmp(d, magic, len) == 0;
}

// Two bytes read little endian whatever the host's order, e.g. bytes 0x34 0x12 give 0x1234.
std::uint32_t Le16(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

std::uint32_t Le32(const std::uint8_t* p) {
  // Four bytes little endian from two halves: bytes 01 00 00 00 give 1.
  return Le16(p) | Le16(p + 2) << 16;
}

// True when the first directory of a TIFF-structured file holds the tag.
bool TiffIfd0HasTag(const std::uint8_t* d, std::size_t n, std::uint32_t tag) {
  // Eight bytes are needed for the byte-order mark and the first directory's offset at byte 4.
  if (n < 8) return false;
  // Any first byte other than 'I' is read as big endian; callers check the "II" or "MM" mark
  // beforehand.
  const bool little = d[0] == 'I';
  auto u16 = [&](std::size_t o) { return little ? Le16(d + o) : (std::uint32_t(d[o]) << 8 | d[o + 1]); };
  auto u32 = [&](std::size_t o) { return little ? Le32(d + o) : (u16(o) << 16 | u16(o + 2)); };
  const std::size_t ifd = u32(4);
  // The directory must lie past the header and leave room for its two-byte entry count; the check
  // against n - 2 cannot wrap because n is at least 8 here.
  if (ifd < 8 || ifd > n - 2) return false;
  const std::size_t count = u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    // Each directory entry is twelve bytes after the count, so with the directory at 8 the second
    // entry (i = 1) starts at 22; the walk stops false at the first entry that would run past the
    // buffer.
    const std::size_t e = ifd + 2 + i * 12;
    if (e + 12 > n) return false;
    if (u16(e) == tag) return true;
  }
  return false;
}

}  // namespace

bool LooksLikeCameraRaw(const std::uint8_t* d, std::size_t n) noexcept {
  // Sixteen bytes cover every fixed offset read below, including bytes 6 to 13 and 8 and 9.
  if (n < 16) return false;
  if ((Starts(d, n, "II", 2) || Starts(d, n, "MM", 2)) && std::memcmp(d + 6, "HEAPCCDR", 8) == 0)
    return true;  // Canon CRW (CIFF)
  if (Starts(d, n, "FUJIFILMCCD-RAW", 15)) return true;
  if (Starts(d, n, "IIRO", 4) || Starts(d, n, "IIRS", 4) || Starts(d, n, "MMOR", 4)) return true;  // Olympus
  if (Starts(d, n, "IIU\0", 4)) return true;  // Panasonic
  // The remaining kinds share the TIFF header, so they are told apart by what follows it.
  const bool tiff = Starts(d, n, "II*\0", 4) || Starts(d, n, "MM\0*", 4);
  if (!tiff) return false;
  if (d[8] == 'C' && d[9] == 'R') return true;  // Canon CR2
  return TiffIfd0HasTag(d, n, 0xC612);          // DNGVersion
}

bool LooksLikeWmf(const std::uint8_t* d, std::size_t n) noexcept {
  // Checked before the length test because Starts guards its own length.
  if (Starts(d, n, "\xD7\xCD\xC6\x9A", 4)) return true;  // placeable metafile
  if (n < 18) return false;
  // The header is read as three little-endian 16-bit fields: a type of 1 or 2, a header size of 9
  // and one of two versions.
  const std::uint32_t type = Le16(d), header = Le16(d + 2), version = Le16(d + 4);
  return (type == 1 || type == 2) && header == 9 && (version == 0x100 || version == 0x300);
}

bool LooksLikeEmf(const std::uint8_t* d, std::size_t n) noexcept {
  // The first record's type must be 1 and the signature sits at byte 40; 88 bytes cover the whole
  // fixed header.
  return n >= 88 && Le32(d) == 1 && std::memcmp(d + 40, " EMF", 4) == 0;
}

bool LooksLikeDicom(const std::uint8_t* d, std::size_t n) noexcept {
  // A DICOM file has a 128-byte preamble followed by the four-byte marker, so 132 bytes are the
  // least.
  return n >= 132 && std::memcmp(d + 128, "DICM", 4) == 0;
}

// ---------------------------------------------------------------------------------------------
// Camera raw

TBitmap32 DecodeCameraRaw(const std::uint8_t* data, std::size_t size, int wantedWidth, int wantedHeight,
                          const TPictureWish* wish, const TPictureLimits& limits, TPictureInfo& info) {
  auto raw = std::make_unique<LibRaw>();  // large object: never on the stack
  auto fail = [](const char* why, int rc) {
    throw EPictureError(std::string("camera raw: ") + why +
                        (rc ? std::string(" (") + libraw_strerror(rc) + ")" : ""));
  };
  // Options are set before open_buffer and before processing, since they take effect when the
  // picture is developed.
  libraw_output_params_t& p = raw->imgdata.params;
  p.use_camera_wb = 1;
  p.output_bps = 8;
  p.output_color = 1;  // sRGB
  // The cast only satisfies LibRaw's signature; the buffer is the caller's and must outlive raw.
  if (int rc = raw->open_buffer(const_cast<std::uint8_t*>(data), size); rc != LIBRAW_SUCCESS)
    fail("the file cannot be read", rc);
  const libraw_image_sizes_t& s = raw->imgdata.sizes;
  // The sensor size is checked against the limits before any unpacking, so a huge raw is refused
  // before its data is read.
  CheckPictureSize(s.width, s.height, limits, "camera raw");
  // Flip values 5 and 6 are taken as a quarter turn: width and height swap for everything reported
  // upright.
  const bool turned = s.flip == 5 || s.flip == 6;
  // A wish replaces the given size; it is asked with the upright size and starts from zero, so a
  // wish that sets nothing means no preferred size.
  if (wish && *wish) {
    wantedWidth = wantedHeight = 0;
    (*wish)(turned ? s.height : s.width, turned ? s.width : s.height, wantedWidth, wantedHeight);
  }
  // A mosaic sensor's picture wanted at half its size or less is developed at half size: four
  // times less work and no loss at that scale.
  const int uprightWidth = turned ? s.height : s.width, uprightHeight = turned ? s.width : s.height;
  // Only a mosaic sensor (nonzero filters) qualifies, and both sides must be at most half: a 6000
  // by 4000 raw wanted at 3000 by 2000 is developed at half size, while 3001 by 2000 is not.
  if (raw->imgdata.idata.filters != 0 && wantedWidth > 0 && wantedHeight > 0 &&
      wantedWidth * 2 <= uprightWidth && wantedHeight * 2 <= uprightHeight)
    p.half_size = 1;
  if (int rc = raw->unpack(); rc != LIBRAW_SUCCESS) fail("the sensor data cannot be read", rc);
  if (int rc = raw->dcraw_process(); rc != LIBRAW_SUCCESS) fail("the picture cannot be developed", rc);
  int rc = 0;
  // The developed image belongs to LibRaw's allocator, so it is freed by dcraw_clear_mem even when
  // fail throws below.
  std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> img(
      raw->dcraw_make_mem_image(&rc), [](libraw_processed_image_t* i) { LibRaw::dcraw_clear_mem(i); });
  if (!img || rc != LIBRAW_SUCCESS) fail("the picture cannot be developed", rc);
  // Only 8-bit bitmaps with three colours or one grey channel are copied; anything else would be
  // misread by the loop.
  if (img->type != LIBRAW_IMAGE_BITMAP || img->bits != 8 || (img->colors != 3 && img->colors != 1))
    fail("the developed picture has an unexpected layout", 0);
  const int w = img->width, h = img->height, c = img->colors;
  // Guards the row reads below: w * h * c bytes must all lie inside the delivered data.
  if (std::size_t(w) * h * c > img->data_size) fail("the developed picture is incomplete", 0);
  TBitmap32 out{w, h};
  for (int y = 0; y < h; ++y) {
    // Rows are packed with no padding, so row y starts at y * w * c bytes.
    const std::uint8_t* src = img->data + std::size_t(y) * w * c;
    TColor32* dst = out.ScanLine(y);
    if (c == 3)
      for (int x = 0; x < w; ++x, src += 3) dst[x] = Color32(src[0], src[1], src[2]);
    else
      for (int x = 0; x < w; ++x) dst[x] = Color32(src[x], src[x], src[x]);
  }
  // The developed picture is already turned upright, so the size reported is the upright one.
  info.OriginalWidth = uprightWidth;
  info.OriginalHeight = uprightHeight;
  const libraw_iparams_t& id = raw->imgdata.idata;
  const libraw_imgother_t& o = raw->imgdata.other;
  info.Make = id.make;
  info.Model = id.model;
  // A zero or negative timestamp means none is known; the date is then left empty and HasExif
  // stays unchanged.
  if (o.timestamp > 0) {
    std::tm tm{};
    const std::time_t t = o.timestamp;
    if (localtime_r(&t, &tm)) {
      char buf[32];
      // The local time is written in the EXIF date form "YYYY:MM:DD HH:MM:SS", which fits the
      // 32-byte buffer.
      std::strftime(buf, sizeof buf, "%Y:%m:%d %H:%M:%S", &tm);
      info.DateTime = buf;
      info.HasExif = true;
    }
  }
  // ISO and focal length are rounded to whole numbers and set only when positive.
  if (o.iso_speed > 0) info.IsoSpeed = std::to_string(int(std::lround(o.iso_speed)));
  if (o.focal_len > 0) info.FocalLength = std::to_string(int(std::lround(o.focal_len)));
  info.MoreThanPixels = true;  // the sensor holds more than 8 bits per sample
  return out;
}

// ---------------------------------------------------------------------------------------------
// Windows metafiles

TBitmap32 DecodeWmf(const std::uint8_t* data, std::size_t size, int wantedWidth, int wantedHeight,
                    const TPictureWish* wish, const TPictureLimits& limits, TPictureInfo& info) {
  wmfAPI_Options options{};
  options.function = wmf_gd_function;
  wmfAPI* api = nullptr;
  // Nonfatal errors are ignored and the library's own error and debug output is switched off.
  const unsigned long flags =
      WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
  // A failed create may still hand back an api, which is destroyed before throwing.
  if (wmf_api_create(&api, flags, &options) != wmf_E_None || !api) {
    if (api) wmf_api_destroy(api);
    throw EPictureError("WMF: the metafile reader cannot start");
  }
  // From here on the reader is closed and destroyed on every exit, throws included.
  std::unique_ptr<wmfAPI, void (*)(wmfAPI*)> guard(api, [](wmfAPI* a) {
    wmf_mem_close(a);
    wmf_api_destroy(a);
  });
  wmf_gd_t* device = WMF_GD_GetData(api);
  // Drawn into a PNG handed to us in pieces: the library's in-memory picture would outlive
  // the reader (nothing public frees it).
  if (!(device->flags & WMF_GD_SUPPORTS_PNG))
    throw EPictureError("WMF: the metafile reader cannot write pictures");
  std::vector<std::uint8_t> png;
  device->type = wmf_gd_png;
  device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
  device->sink.context = &png;
  // The sink appends each piece of the PNG to png and reports every byte taken; a non-positive
  // length is returned without appending.
  device->sink.function = [](void* context, char* buffer, int length) {
    if (length <= 0) return length;
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), buffer, buffer + length);
    return length;
  };
  // The reader only reads the memory it is given; the cast is for its C interface.
  if (wmf_mem_open(api, const_cast<std::uint8_t*>(data), long(size)) != wmf_E_None)
    throw EPictureError("WMF: the file cannot be opened");
  wmfD_Rect box{};
  // The scan fills box with the drawing's bounds, which are reused for playing.
  if (wmf_scan(api, 0, &box) != wmf_E_None) throw EPictureError("WMF: the file is damaged");
  unsigned int w = 0, h = 0;
  // The display size is asked for at 96 dots per inch on both axes; a zero side is refused.
  if (wmf_display_size(api, &w, &h, 96.0, 96.0) != wmf_E_None || w == 0 || h == 0)
    throw EPictureError("WMF: the picture has no size");
  if (wish && *wish) {
    wantedWidth = wantedHeight = 0;
    (*wish)(int(std::min(w, 65535u)), int(std::min(h, 65535u)), wantedWidth, wantedHeight);
  }
  // A metafile is drawn at any size: fit the wish with the drawing's aspect, else its own size
  // (at most 4096 on the long side, enough for any slide).
  const double aspect = double(w) / h;
  // Without a usable wish the drawing keeps its 96 dpi size.
  double tw = w, th = h;
  if (wantedWidth > 0 && wantedHeight > 0) {
    // The width is the larger of the wanted width and the width that gives the wanted height at
    // the drawing's aspect, so the result covers the wished box: 800 by 600 wanted at 1000 by 500
    // gives 1000 by 750.
    tw = std::max(wantedWidth, int(std::lround(wantedHeight * aspect)));
    th = tw / aspect;
  }
  const double longest = std::max(tw, th);
  // Scaled down so that the long side is 4096: 8000 by 6000 becomes 4096 by 3072.
  if (longest > 4096) {
    tw = tw * 4096 / longest;
    th = th * 4096 / longest;
  }
  // Rounded, and at least 1 on each side even for an extremely thin drawing.
  w = unsigned(std::max(1L, std::lround(tw)));
  h = unsigned(std::max(1L, std::lround(th)));
  // The size is checked after sizing, so the limits apply to the picture actually drawn.
  CheckPictureSize(w, h, limits, "WMF");
  device->bbox = box;
  device->width = w;
  device->height = h;
  if (wmf_play(api, 0, &box) != wmf_E_None) throw EPictureError("WMF: the drawing cannot be played");
  if (png.empty()) throw EPictureError("WMF: the drawing gave no picture");
  TPictureInfo pngInfo;
  // The PNG's own info is not kept: the size reported is the drawn one set just below.
  TBitmap32 out = DecodePng(png.data(), png.size(), limits, pngInfo);
  info.OriginalWidth = int(w);
  info.OriginalHeight = int(h);
  return out;
}

// ---------------------------------------------------------------------------------------------
// DICOM

namespace {

// Runs once per process, even when several threads decode at the same time, and switches off
// GDCM's warnings, debug and error output.
void QuietGdcm() {
  static std::once_flag once;
  std::call_once(once, [] {
    gdcm::Trace::SetWarning(false);
    gdcm::Trace::SetDebug(false);
    gdcm::Trace::SetError(false);
  });
}

template <typename T>
void ReadSamples(const char* buf, std::size_t count, std::size_t stride, std::vector<double>& out) {
  out.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    T v;
    // stride counts samples, not bytes: stride 3 reads every third sample of type T, for one
    // channel of interleaved colour; memcpy allows unaligned buffers.
    std::memcpy(&v, buf + i * stride * sizeof(T), sizeof(T));
    out[i] = double(v);
  }
}

// The samples of one channel of the first frame as numbers.
bool Samples(const gdcm::PixelFormat& pf, const char* buf, std::size_t count, std::size_t stride,
             std::vector<double>& out) {
  // An unlisted scalar type makes the caller throw instead of guessing a layout.
  switch (pf.GetScalarType()) {
    case gdcm::PixelFormat::UINT8:
      ReadSamples<std::uint8_t>(buf, count, stride, out);
      return true;
    case gdcm::PixelFormat::INT8:
      ReadSamples<std::int8_t>(buf, count, stride, out);
      return true;
    case gdcm::PixelFormat::UINT16:
      ReadSamples<std::uint16_t>(buf, count, stride, out);
      return true;
    case gdcm::PixelFormat::INT16:
      ReadSamples<std::int16_t>(buf, count, stride, out);
      return true;
    case gdcm::PixelFormat::UINT32:
      ReadSamples<std::uint32_t>(buf, count, stride, out);
      return true;
    case gdcm::PixelFormat::INT32:
      ReadSamples<std::int32_t>(buf, count, stride, out);
      return true;
    case gdcm::PixelFormat::FLOAT32:
      ReadSamples<float>(buf, count, stride, out);
      return true;
    case gdcm::PixelFormat::FLOAT64:
      ReadSamples<double>(buf, count, stride, out);
      return true;
    default:
      return false;
  }
}

// GDCM stops the whole process on some malformed files (its release build keeps its
// assertions), so a file goes to it only after this walk has found every element, item and
// sequence of the file inside the file and properly closed, with a known value
// representation and a pixel data element.
class TDicomWalk {
 public:
  TDicomWalk(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}

  // Empty when the file is sound, else why not.
  std::string Check() {
    // The meta elements (group 2) start right after the preamble and marker; the loop stops at the
    // first element of another group.
    std::size_t pos = 132;
    std::string syntax;
    while (pos + 8 <= n_ && Le16(d_ + pos) == 0x0002) {
      const std::size_t at = pos;
      std::uint32_t len = 0;
      if (!Element(pos, n_, 0, &len)) return "the file meta information is damaged";
      // After Element, pos sits just past the value, so the transfer syntax's len bytes end at
      // pos.
      if (Le16(d_ + at + 2) == 0x0010) syntax.assign(reinterpret_cast<const char*>(d_ + pos - len), len);
    }
    while (!syntax.empty() && (syntax.back() == '\0' || syntax.back() == ' ')) syntax.pop_back();
    if (syntax.empty()) return "the file names no transfer syntax";
    if (syntax == "1.2.840.10008.1.2.1.99") return "deflated files are not supported";
    // Only the syntax named here is read as implicit; each other syntax is read as explicit, and
    // only the one checked next as big endian.
    explicit_ = syntax != "1.2.840.10008.1.2";
    big_ = syntax == "1.2.840.10008.1.2.2";
    // The data set must run exactly to the end of the file.
    if (!Dataset(pos, n_, false, 0)) return "the data set is damaged";
    if (!pixels_) return "the file holds no picture";
    return {};
  }

 private:
  std::uint32_t Read16(std::size_t p) const {
    return big_ ? (std::uint32_t(d_[p]) << 8 | d_[p + 1]) : Le16(d_ + p);
  }
  std::uint32_t Read32(std::size_t p) const {
    return big_ ? (Read16(p) << 16 | Read16(p + 2)) : Le32(d_ + p);
  }

  static bool LongVr(const std::uint8_t* v) {
    static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                        "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* k : kLong)
      if (v[0] == k[0] && v[1] == k[1]) return true;
    return false;
  }
  static bool KnownVr(const std::uint8_t* v) {
    static const char* const kShort[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS", "LO",
                                         "LT", "PN", "SH", "SL", "SS", "ST", "TM", "UI", "UL", "US"};
    if (LongVr(v)) return true;
    for (const char* k : kShort)
      if (v[0] == k[0] && v[1] == k[1]) return true;
    return false;
  }

  // One element at pos (not an item or delimiter); pos moves past it. The file meta
  // information is always explicit little endian: meta is then true.
  bool Element(std::size_t& pos, std::size_t end, int depth, std::uint32_t* valueLength = nullptr) {
    // Only meta elements are read with valueLength, and those are always explicit little endian
    // whatever the transfer syntax says.
    const bool meta = valueLength != nullptr;
    const bool expl = meta || explicit_;
    const bool bigHere = big_ && !meta;
    if (pos + 8 > end) return false;
    const std::uint32_t group = bigHere ? Read16(pos) : Le16(d_ + pos);
    const std::uint32_t element = bigHere ? Read16(pos + 2) : Le16(d_ + pos + 2);
    // An item or delimiter tag in place of an element makes the walk fail.
    if (group == 0xFFFE) return false;
    std::uint32_t len;
    std::size_t header;
    bool sequence = false;
    if (expl) {
      const std::uint8_t* vr = d_ + pos + 4;
      if (!KnownVr(vr)) return false;
      // Long-VR elements have a 12-byte header with a 32-bit length after two reserved bytes; the
      // others have an 8-byte header with a 16-bit length.
      if (LongVr(vr)) {
        if (pos + 12 > end) return false;
        len = bigHere ? Read32(pos + 8) : Le32(d_ + pos + 8);
        header = 12;
      } else {
        len = bigHere ? Read16(pos + 6) : Le16(d_ + pos + 6);
        header = 8;
      }
      // Both SQ and UN may hold an undefined-length sequence; only SQ is walked inside when its
      // length is given.
      sequence = (vr[0] == 'S' && vr[1] == 'Q') || (vr[0] == 'U' && vr[1] == 'N');
    } else {
      // Implicit elements carry no value representation: tag, then a 32-bit length.
      len = Read32(pos + 4);
      header = 8;
      sequence = true;  // an undefined length can only be a sequence here
    }
    pos += header;
    const bool pixelData = group == 0x7FE0 && element == 0x0010;
    // Pixel data counts only at the top level, not inside a sequence's items.
    if (pixelData && depth == 0) pixels_ = true;
    // An undefined length is allowed only for encapsulated pixel data (fragments) and sequences,
    // never in the meta information.
    if (len == 0xFFFFFFFFu) {
      if (meta) return false;
      if (pixelData) return Fragments(pos, end);
      if (!sequence) return false;
      return Sequence(pos, end, true, depth + 1);
    }
    // Written as len > end - pos so the sum cannot overflow; pos is already known to be within
    // end.
    if (len > end - pos) return false;
    if (valueLength) *valueLength = len;
    if (expl && sequence && d_[pos - header + 4] == 'S' && len > 0) {
      std::size_t inner = pos;
      // The sequence is walked on a copy of pos bounded by its length, then pos is moved past the
      // whole value below.
      if (!Sequence(inner, pos + len, false, depth + 1)) return false;
    }
    pos += len;
    return true;
  }

  bool Dataset(std::size_t& pos, std::size_t end, bool untilItemEnd, int depth) {
    // Depth is capped at 16 so a deeply nested file cannot exhaust the stack.
    if (depth > 16) return false;
    while (pos < end) {
      if (pos + 8 > end) return false;
      if (Read16(pos) == 0xFFFE) {
        // An item end is accepted only while reading an undefined-length item; any other 0xFFFE
        // tag fails.
        if (!untilItemEnd || Read16(pos + 2) != 0xE00D) return false;
        pos += 8;
        return true;
      }
      if (!Element(pos, end, depth)) return false;
    }
    // A defined-length data set must end exactly at its bound; an undefined-length item that
    // reaches its bound without an item end fails.
    return !untilItemEnd && pos == end;
  }

  bool Sequence(std::size_t& pos, std::size_t end, bool undefined, int depth) {
    if (depth > 16) return false;
    while (pos < end) {
      // Each entry of a sequence must be an item tag of group 0xFFFE.
      if (pos + 8 > end || Read16(pos) != 0xFFFE) return false;
      const std::uint32_t what = Read16(pos + 2), len = Read32(pos + 4);
      pos += 8;
      // The sequence end tag is allowed only in an undefined-length sequence.
      if (what == 0xE0DD) return undefined;
      if (what != 0xE000) return false;
      if (len == 0xFFFFFFFFu) {
        if (!Dataset(pos, end, true, depth + 1)) return false;
      } else {
        if (len > end - pos) return false;
        std::size_t inner = pos;
        if (!Dataset(inner, pos + len, false, depth + 1)) return false;
        pos += len;
      }
    }
    // A defined-length sequence must be filled exactly; an undefined one that runs out before its
    // end tag fails.
    return !undefined && pos == end;
  }

  bool Fragments(std::size_t& pos, std::size_t end) {
    // Each fragment must fit inside the file; running out before the end tag fails.
    while (pos + 8 <= end && Read16(pos) == 0xFFFE) {
      const std::uint32_t what = Read16(pos + 2), len = Read32(pos + 4);
      pos += 8;
      if (what == 0xE0DD) return true;
      if (what != 0xE000 || len > end - pos) return false;
      pos += len;
    }
    return false;
  }

  const std::uint8_t* d_;
  std::size_t n_;
  // Until Check reads the transfer syntax, the data is taken as explicit little endian.
  bool explicit_ = true, big_ = false, pixels_ = false;
};

std::uint8_t Level(double v, double lo, double range) {
  // A flat picture (zero range) or a NaN range gives mid grey.
  if (!(range > 0)) return 128;
  // Scaled with rounding and clamped: with lo 0 and range 4095, the value 2047.5 gives 128.
  return std::uint8_t(std::clamp((v - lo) * 255.0 / range + 0.5, 0.0, 255.0));
}

}  // namespace

TBitmap32 DecodeDicom(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                      TPictureInfo& info) {
  // The structure is checked before GDCM sees the file.
  if (const std::string why = TDicomWalk(data, size).Check(); !why.empty())
    throw EPictureError("DICOM: " + why);
  QuietGdcm();
  // GDCM reads from a stream, so the whole file is copied into one.
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  gdcm::ImageReader reader;
  reader.SetStream(stream);
  if (!reader.Read()) throw EPictureError("DICOM: the file holds no picture that can be read");
  gdcm::Image image = reader.GetImage();
  const unsigned w = image.GetDimension(0), h = image.GetDimension(1);
  CheckPictureSize(w, h, limits, "DICOM");
  // A missing or zero third dimension counts as one frame.
  const unsigned frames = image.GetNumberOfDimensions() >= 3 ? std::max(1u, image.GetDimension(2)) : 1u;
  if (image.GetPhotometricInterpretation() == gdcm::PhotometricInterpretation::PALETTE_COLOR) {
    gdcm::ImageApplyLookupTable lut;
    lut.SetInput(image);
    if (!lut.Apply()) throw EPictureError("DICOM: the colour table cannot be applied");
    // A palette picture is turned into its colours before the pixel format is read, so the format
    // describes the applied output.
    image = lut.GetOutput();
  }
  const gdcm::PixelFormat pf = image.GetPixelFormat();
  const unsigned spp = pf.GetSamplesPerPixel();
  const unsigned bytes = pf.GetBitsAllocated() / 8;
  // Only grey or three-sample pixels of whole bytes are handled; fewer than eight bits allocated
  // give zero bytes and are refused.
  if ((spp != 1 && spp != 3) || bytes == 0) throw EPictureError("DICOM: the sample layout is not supported");
  const std::uint64_t frameBytes = std::uint64_t(w) * h * spp * bytes;
  const std::uint64_t length = image.GetBufferLength();
  // The buffer must hold at least one frame, at most one frame more than the frame count, and no
  // more than 2^31 bytes.
  if (length < frameBytes || length / frameBytes > frames + 1u || length > (std::uint64_t(1) << 31))
    throw EPictureError("DICOM: the picture data does not match its size");
  std::vector<char> buf(length);
  if (!image.GetBuffer(buf.data())) throw EPictureError("DICOM: the picture data cannot be decoded");
  // Only the first frame is converted.
  const std::size_t n = std::size_t(w) * h;
  TBitmap32 out{int(w), int(h)};
  TColor32* dst = out.Bits();
  const auto pi = image.GetPhotometricInterpretation();
  std::vector<double> v;
  if (spp == 1) {
    if (!Samples(pf, buf.data(), n, 1, v)) throw EPictureError("DICOM: the sample type is not supported");
    // Without a viewer's window the full range of the picture is shown.
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    const double low = *lo, range = *hi - *lo;
    // MONOCHROME1 shows low values bright, so its grey levels are turned over.
    const bool inverted = pi == gdcm::PhotometricInterpretation::MONOCHROME1;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t g = Level(v[i], low, range);
      if (inverted) g = std::uint8_t(255 - g);
      dst[i] = Color32(g, g, g);
    }
  } else {
    const bool planar = image.GetPlanarConfiguration() == 1;
    std::vector<double> ch[3];
    for (unsigned c = 0; c < 3; ++c) {
      // Planar data holds each channel whole, one after another (channel c at c * n samples);
      // interleaved data starts channel c at sample c with a stride of three.
      const char* start = buf.data() + (planar ? c * n * bytes : c * bytes);
      if (!Samples(pf, start, n, planar ? 1 : 3, ch[c]))
        throw EPictureError("DICOM: the sample type is not supported");
    }
    const double maxValue =
        bytes == 1 ? 255.0 : double((1u << std::min(16u, unsigned(pf.GetBitsStored()))) - 1);
    const bool ybr = pi == gdcm::PhotometricInterpretation::YBR_FULL;
    for (std::size_t i = 0; i < n; ++i) {
      double r = ch[0][i], g = ch[1][i], b = ch[2][i];
      if (ybr) {
        // The colour-difference channels are centred on half the full scale, 128 for 8-bit
        // samples, before the full-range YCbCr to RGB conversion.
        const double y = r, cb = g - (maxValue + 1) / 2, cr = b - (maxValue + 1) / 2;
        r = y + 1.402 * cr;
        g = y - 0.344136 * cb - 0.714136 * cr;
        b = y + 1.772 * cb;
      }
      dst[i] = Color32(Level(r, 0, maxValue), Level(g, 0, maxValue), Level(b, 0, maxValue));
    }
  }
  info.OriginalWidth = int(w);
  info.OriginalHeight = int(h);
  // Reported when samples are wider than a byte or the file holds more than one frame.
  info.MoreThanPixels = bytes > 1 || frames > 1;
  return out;
}

}  // namespace lumetra::picture_detail
