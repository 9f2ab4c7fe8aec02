#include "platform/turn/TiffTurn.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/jpeg/TiffView.h"
#include "platform/pixels/Orientation.h"
#include "platform/pixels/PictureError.h"
#include "platform/turn/XmpOrientation.h"

namespace lumetra {

namespace {

// Tags read or rewritten here.
enum : unsigned {
  kWidth = 256,
  kLength = 257,
  kCompression = 259,
  kPhotometric = 262,
  kStripOffsets = 273,
  kOrientation = 274,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kXResolution = 282,
  kYResolution = 283,
  kFreeOffsets = 288,
  kFreeByteCounts = 289,
  kTileWidth = 322,
  kTileLength = 323,
  kTileOffsets = 324,
  kTileByteCounts = 325,
  kSubIfds = 330,
  kJpegInterchange = 513,
  kJpegInterchangeLength = 514,
  kXmp = 700,
  kCfaRepeatPatternDim = 33421,
  kCfaPattern = 33422,
  kModelPixelScale = 33550,
  kIntergraphMatrix = 33920,
  kModelTiepoint = 33922,
  kModelTransformation = 34264,
  kExifIfd = 34665,
  kGpsIfd = 34853,
  kMakerNote = 37500,
  kImageSourceData = 37724,  // Photoshop's layers
  kPixelX = 40962,
  kPixelY = 40963,
  kInteropIfd = 40965,
  kRpcCoefficients = 50844,
};
// Colour models of a camera's raw samples.
enum : unsigned { kCfa = 32803, kLinearRaw = 34892 };
constexpr unsigned kLong = 4, kIfdType = 13;

[[noreturn]] void Refuse(TPictureLoss loss, const std::string& why) {
  throw EPictureWouldLose(loss, "TIFF: " + why);
}

std::size_t TypeSize(unsigned type) {
  static constexpr std::size_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  return type < std::size(kSizes) ? kSizes[type] : 0;
}

// ------------------------------------------------------------------------- directories

struct TEntry {
  unsigned Tag = 0, Type = 0;
  std::uint32_t Count = 0;
  std::vector<std::uint8_t> Value;  // in the file's byte order
};

struct TIfd {
  std::vector<TEntry> Entries;
  std::map<unsigned, TIfd> Children;  // the EXIF, GPS and interoperability directories by their tag

  TEntry* Find(unsigned tag) {
    for (TEntry& e : Entries)
      if (e.Tag == tag) return &e;
    return nullptr;
  }
  void Remove(unsigned tag) {
    std::erase_if(Entries, [tag](const TEntry& e) { return e.Tag == tag; });
  }
};

bool IsPointer(unsigned tag) {
  return tag == kExifIfd || tag == kGpsIfd || tag == kInteropIfd;
}

// A directory (and those it points to) read from the file; depth bounds a file that points
// back at itself.
TIfd ReadIfd(const TTiffView& t, std::uint32_t at, int depth, std::uint32_t* next) {
  if (!t.In(at, 2) || !t.In(at + 2, std::size_t(t.U16(at)) * 12 + 4))
    throw EPictureError("TIFF: a directory lies beyond the end of the file");
  TIfd ifd;
  std::vector<bool> seen(0x10000, false);
  const bool ok = ForEachEntry(t, at, [&](std::size_t e, unsigned tag, unsigned type) {
    // A tag named again is left out: libtiff and every reader take its first value, which the
    // rewritten directory, sorted, must keep.
    if (seen[tag]) return;
    seen[tag] = true;
    const std::size_t unit = TypeSize(type);
    if (unit == 0) Refuse(TPictureLoss::Tag, "tag " + std::to_string(tag) + " is of no known type");
    TEntry entry{tag, type, t.U32(e + 4), {}};
    const std::uint64_t bytes = std::uint64_t(unit) * entry.Count;
    const std::size_t from = bytes <= 4 ? e + 8 : t.U32(e + 8);
    if (bytes > t.n || !t.In(from, std::size_t(bytes)))
      throw EPictureError("TIFF: the value of tag " + std::to_string(tag) +
                          " lies beyond the end of the file");
    entry.Value.assign(t.p + from, t.p + from + bytes);
    if (IsPointer(tag)) {
      if (entry.Count != 1 || (type != kLong && type != kIfdType) || depth > 2)
        throw EPictureError("TIFF: a damaged directory pointer");
      ifd.Children[tag] = ReadIfd(t, t.U32(from), depth + 1, nullptr);
    } else if (type == kIfdType) {
      Refuse(TPictureLoss::Tag, "tag " + std::to_string(tag) + " points to a directory that cannot be kept");
    }
    ifd.Entries.push_back(std::move(entry));
  });
  if (!ok) throw EPictureError("TIFF: damaged directory");
  if (next) *next = t.U32(at + 2 + std::size_t(t.U16(at)) * 12);
  return ifd;
}

// The first value of an entry of whole numbers, of any size, as libtiff takes it; 0 for others.
std::uint32_t ValueOf(const TEntry& e, bool little) {
  TTiffView t{const_cast<std::uint8_t*>(e.Value.data()), e.Value.size(), little};
  const std::size_t unit = TypeSize(e.Type);
  const bool whole =
      e.Type == 1 || e.Type == 3 || e.Type == kLong || e.Type == 6 || e.Type == 8 || e.Type == 9;
  if (!whole || e.Value.size() < unit) return 0;
  return unit == 1 ? e.Value[0] : unit == 2 ? t.U16(0) : t.U32(0);
}

// The tags whose meaning a turn would break, or which a rewrite could not keep where they lead.
void RefuseWhatCannotBeKept(const TIfd& page, bool little) {
  for (const TEntry& e : page.Entries) switch (e.Tag) {
      case kPhotometric:
        // A sensor's mosaic turned no longer fits the pattern of its colour filters, and a raw
        // developer reads such pages whatever their name.
        if (const std::uint32_t model = ValueOf(e, little); model == kCfa || model == kLinearRaw)
          Refuse(TPictureLoss::CameraData, "the camera's raw data would no longer fit its sensor");
        break;
      case kCfaRepeatPatternDim:
      case kCfaPattern:
        Refuse(TPictureLoss::CameraData, "the camera's colour filter pattern would no longer fit its pixels");
      case kSubIfds:
        Refuse(TPictureLoss::Tag, "pictures in sub-directories cannot be kept");
      case kJpegInterchange:
      case kJpegInterchangeLength:
        Refuse(TPictureLoss::Format, "old-style JPEG data cannot be written again");
      case kImageSourceData:
        Refuse(TPictureLoss::Layers, "the layers of an image editor would be lost");
      case kModelPixelScale:
      case kModelTiepoint:
      case kModelTransformation:
      case kIntergraphMatrix:
      case kRpcCoefficients:
        Refuse(TPictureLoss::Tag, "the places of its pixels on the Earth would no longer be true");
      default:
        break;
    }
  if (auto exif = page.Children.find(kExifIfd); exif != page.Children.end())
    for (const TEntry& e : exif->second.Entries)
      if (e.Tag == kMakerNote)
        Refuse(TPictureLoss::Tag, "the camera's maker note could not be kept where it leads");
}

// ---------------------------------------------------------------------- the file written

class TWriter {
 public:
  // size: about the bytes the file will take.
  TWriter(bool little, std::size_t size) : little_(little) {
    out_.reserve(size + size / 8 + (64 << 10));
    const std::uint8_t header[8] = {
        std::uint8_t(little ? 'I' : 'M'), std::uint8_t(little ? 'I' : 'M'), 0, 0, 0, 0, 0, 0};
    out_.assign(header, header + 8);
    Put16(2, 42);
    linkAt_ = 4;
  }
  std::uint32_t Append(const std::uint8_t* data, std::size_t size) {
    if (out_.size() & 1) out_.push_back(0);  // values start on a word boundary
    const std::size_t at = out_.size();
    if (at + size > 0xFFFFFFF0u) throw EPictureError("TIFF: the turned file would outgrow a TIFF file");
    out_.insert(out_.end(), data, data + size);
    return std::uint32_t(at);
  }
  // Writes ifd (and the directories it points to); returns where it starts.
  std::uint32_t WriteIfd(TIfd& ifd) {
    for (auto& [tag, child] : ifd.Children) {
      const std::uint32_t at = WriteIfd(child);
      if (TEntry* e = ifd.Find(tag)) e->Value = Long(at);
    }
    std::stable_sort(ifd.Entries.begin(), ifd.Entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
    std::vector<std::uint32_t> offsets(ifd.Entries.size(), 0);
    for (std::size_t i = 0; i < ifd.Entries.size(); ++i)
      if (ifd.Entries[i].Value.size() > 4)
        offsets[i] = Append(ifd.Entries[i].Value.data(), ifd.Entries[i].Value.size());
    std::vector<std::uint8_t> block(2 + ifd.Entries.size() * 12 + 4, 0);
    const std::uint32_t at = Append(block.data(), block.size());
    Put16(at, unsigned(ifd.Entries.size()));
    for (std::size_t i = 0; i < ifd.Entries.size(); ++i) {
      const TEntry& e = ifd.Entries[i];
      const std::size_t p = at + 2 + i * 12;
      Put16(p, e.Tag);
      Put16(p + 2, e.Type);
      Put32(p + 4, e.Count);
      if (e.Value.size() > 4)
        Put32(p + 8, offsets[i]);
      else
        std::copy(e.Value.begin(), e.Value.end(), out_.begin() + std::ptrdiff_t(p + 8));
    }
    return at;
  }
  // Puts a page's directory at the end of the chain.
  void Link(std::uint32_t ifd) {
    Put32(linkAt_, ifd);
    linkAt_ = ifd + 2 + std::size_t(U16(ifd)) * 12;
  }
  std::vector<std::uint8_t> Take() { return std::move(out_); }
  // The file as written so far, to be added to at its end (on a word boundary).
  std::vector<std::uint8_t>& Bytes() {
    if (out_.size() & 1) out_.push_back(0);
    return out_;
  }

  std::vector<std::uint8_t> Long(std::uint32_t v) const {
    std::vector<std::uint8_t> b(4);
    TTiffView t{b.data(), 4, little_};
    t.Put32(0, v);
    return b;
  }

 private:
  void Put16(std::size_t at, unsigned v) { TTiffView{out_.data(), out_.size(), little_}.Put16(at, v); }
  void Put32(std::size_t at, std::uint32_t v) { TTiffView{out_.data(), out_.size(), little_}.Put32(at, v); }
  unsigned U16(std::size_t at) { return TTiffView{out_.data(), out_.size(), little_}.U16(at); }
  bool little_;
  std::vector<std::uint8_t> out_;
  std::size_t linkAt_;
};

// --------------------------------------------------------------------- libtiff in memory

// libtiff's header of the files it writes, which is left out.
constexpr std::size_t kHeader = 8;

// A file libtiff reads from memory (mapped, so that it decodes the strips where they lie), or one
// it writes at the end of the turned file: what it writes at its place p >= kHeader lands at
// Into[Base + p - kHeader], its own directory being cut off afterwards.
struct TMemoryFile {
  const std::uint8_t* In = nullptr;  // read-only data, when reading
  std::size_t Size = 0;
  std::vector<std::uint8_t>* Into = nullptr;  // when writing
  std::size_t Base = 0, Pos = 0;
  std::string Message;  // libtiff's first error
  std::size_t Length() const { return In ? Size : kHeader + (Into->size() - Base); }
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t len) {
  auto* m = static_cast<TMemoryFile*>(h);
  if (len <= 0 || m->Pos >= m->Length()) return 0;
  const std::size_t k = std::min<std::size_t>(std::size_t(len), m->Length() - m->Pos);
  auto* b = static_cast<std::uint8_t*>(buf);
  if (m->In) {
    std::memcpy(b, m->In + m->Pos, k);
  } else {
    const std::size_t head = m->Pos < kHeader ? std::min(k, kHeader - m->Pos) : 0;
    std::memset(b, 0, head);
    std::memcpy(b + head, m->Into->data() + m->Base + m->Pos + head - kHeader, k - head);
  }
  m->Pos += k;
  return tmsize_t(k);
}
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t len) {
  auto* m = static_cast<TMemoryFile*>(h);
  if (m->In || len < 0) return -1;
  const auto* b = static_cast<const std::uint8_t*>(buf);
  std::size_t n = std::size_t(len), p = m->Pos;
  m->Pos += n;
  if (p < kHeader) {
    const std::size_t skip = std::min(n, kHeader - p);
    b += skip, n -= skip, p += skip;
  }
  if (n == 0) return len;
  const std::size_t at = m->Base + p - kHeader;
  if (at + n > m->Into->size()) m->Into->resize(at + n);
  std::memcpy(m->Into->data() + at, b, n);
  return len;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TMemoryFile*>(h);
  const std::uint64_t base = whence == SEEK_CUR ? m->Pos : whence == SEEK_END ? m->Length() : 0;
  const std::uint64_t to = base + off;
  if (to > (std::uint64_t(1) << 40)) return toff_t(-1);
  if (m->In && to > m->Size) return toff_t(-1);
  m->Pos = std::size_t(to);
  return to;
}
int MemClose(thandle_t) {
  return 0;
}
toff_t MemSize(thandle_t h) {
  return static_cast<TMemoryFile*>(h)->Length();
}
int MemMap(thandle_t h, void** base, toff_t* size) {
  auto* m = static_cast<TMemoryFile*>(h);
  if (!m->In) return 0;
  *base = const_cast<std::uint8_t*>(m->In);
  *size = m->Size;
  return 1;
}
void MemUnmap(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* m = static_cast<TMemoryFile*>(user);
  if (m && m->Message.empty()) {
    char buf[256];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    m->Message = (module ? std::string(module) + ": " : std::string()) + buf;
  }
  return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct TClose {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TTiff = std::unique_ptr<TIFF, TClose>;

TTiff Open(TMemoryFile& m, const char* mode) {
  struct TFreeOptions {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
  };
  std::unique_ptr<TIFFOpenOptions, TFreeOptions> opts(TIFFOpenOptionsAlloc());
  if (!opts) throw EPictureError("TIFF: out of memory");
  TIFFOpenOptionsSetMaxSingleMemAlloc(
      opts.get(),
      tmsize_t(std::min<std::uint64_t>(PictureLimits().MaxPixels * 8 + (1 << 20), std::uint64_t(1) << 40)));
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), OnError, &m);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), OnWarning, nullptr);
  TTiff t(TIFFClientOpenExt("picture", mode, &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                            MemUnmap, opts.get()));
  if (!t) throw EPictureError("TIFF: " + (m.Message.empty() ? std::string("damaged header") : m.Message));
  return t;
}

[[noreturn]] void Fail(const TMemoryFile& m, const char* what) {
  throw EPictureError("TIFF: " + (m.Message.empty() ? std::string(what) : m.Message));
}

// ------------------------------------------------------------------------------ samples

// How a page stores its samples.
struct TLayout {
  std::uint32_t Width = 0, Height = 0;
  std::uint16_t Bits = 1, Samples = 1, Planar = PLANARCONFIG_CONTIG, Photometric = 0, Compression = 1;
  std::uint16_t Predictor = 1, SampleFormat = SAMPLEFORMAT_UINT, FillOrder = FILLORDER_MSB2LSB;
  std::uint32_t T4 = 0, T6 = 0;
  bool HasT4 = false, HasT6 = false;
  int Planes() const { return Planar == PLANARCONFIG_SEPARATE ? Samples : 1; }
  int BitsPerPixel() const { return Bits * (Planar == PLANARCONFIG_SEPARATE ? 1 : Samples); }
  std::size_t RowBytes(std::uint32_t width) const {
    return (std::size_t(width) * std::size_t(BitsPerPixel()) + 7) / 8;
  }
  bool SameSamples(const TLayout& o) const {
    return Bits == o.Bits && Samples == o.Samples && Planar == o.Planar && Photometric == o.Photometric &&
           Compression == o.Compression && Predictor == o.Predictor && SampleFormat == o.SampleFormat &&
           FillOrder == o.FillOrder;
  }
};

bool CanWrite(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD:
      return TIFFIsCODECConfigured(compression) != 0;
    default:
      return false;
  }
}

TLayout LayoutOf(TIFF* t) {
  TLayout l;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &l.Width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l.Height);
  CheckPictureSize(l.Width, l.Height, PictureLimits(), "TIFF");
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.Bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.Samples);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &l.Planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &l.Compression);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &l.SampleFormat);
  TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &l.FillOrder);
  if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.Photometric)) throw EPictureError("TIFF: no colour model");
  if (l.Compression == COMPRESSION_JPEG || l.Compression == COMPRESSION_OJPEG)
    Refuse(TPictureLoss::Format, "JPEG-compressed pages would be compressed again, with loss");
  if (!CanWrite(l.Compression))
    Refuse(TPictureLoss::Format, "compression " + std::to_string(l.Compression) + " cannot be written");
  if (l.Photometric == PHOTOMETRIC_YCBCR) Refuse(TPictureLoss::Unspecified, "YCbCr samples are not turned");
  if (l.Compression == COMPRESSION_LZW || l.Compression == COMPRESSION_ADOBE_DEFLATE ||
      l.Compression == COMPRESSION_DEFLATE || l.Compression == COMPRESSION_LZMA ||
      l.Compression == COMPRESSION_ZSTD)
    TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &l.Predictor);
  l.HasT4 = TIFFGetField(t, TIFFTAG_T4OPTIONS, &l.T4) != 0;
  l.HasT6 = TIFFGetField(t, TIFFTAG_T6OPTIONS, &l.T6) != 0;
  const int bpp = l.BitsPerPixel();
  if (l.Bits == 0 || l.Samples == 0 || (bpp % 8 != 0 && bpp != 1 && bpp != 2 && bpp != 4))
    Refuse(TPictureLoss::Depth, "samples of " + std::to_string(l.Bits) + " bits cannot be turned");
  // The turned page is held whole: no more than the largest picture any reader makes (as 32-bit
  // pixels).
  if (std::uint64_t(l.RowBytes(l.Width)) * l.Height * std::uint64_t(l.Planes()) >
      PictureLimits().MaxPixels * 4)
    throw EPictureError("TIFF: the page holds more samples than any picture may");
  return l;
}

// The most bytes of stored rows decoded at a time where the strips allow it, and the rows of a
// band the turn of rows wants at least.
constexpr std::size_t kBandBytes = std::size_t(8) << 20;
constexpr std::uint32_t kBandRows = 64;

// bits bits of s put into d from its bit at on (the high bit of a byte first); d's other bits stay.
void CopyBits(std::uint8_t* d, std::size_t at, const std::uint8_t* s, std::size_t bits) {
  if (at % 8 == 0) {
    std::memcpy(d + at / 8, s, bits / 8);
    if (const unsigned rest = unsigned(bits % 8)) {
      const unsigned mask = (0xFF00u >> rest) & 0xFFu;
      std::uint8_t& b = d[at / 8 + bits / 8];
      b = std::uint8_t((b & ~mask) | (s[bits / 8] & mask));
    }
    return;
  }
  for (std::size_t i = 0; i < bits; ++i, ++at) {
    const unsigned bit = (s[i >> 3] >> (7 - (i & 7))) & 1u;
    const unsigned shift = 7 - unsigned(at & 7);
    std::uint8_t& b = d[at >> 3];
    b = std::uint8_t((b & ~(1u << shift)) | (bit << shift));
  }
}

// The page's stored rows decoded a band at a time, plane after plane: use(band, stride, first,
// count, plane) is given each band, its rows of RowBytes as decoded. Strips are decoded whole,
// as many as make a band of some dozens of rows, or row by row where one is larger than a band;
// tiles a row of tiles at a time, placed at their bit in the band's rows.
template <class Use>
void ForEachBand(TIFF* t, const TLayout& l, const TMemoryFile& m, Use&& use) {
  const std::size_t rowBytes = l.RowBytes(l.Width);
  const std::uint16_t planes = std::uint16_t(l.Planes());
  if (std::uint64_t(TIFFScanlineSize64(t)) != rowBytes) throw EPictureError("TIFF: unexpected row layout");
  std::vector<std::uint8_t> band;
  if (TIFFIsTiled(t)) {
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
    const std::size_t tileRow = std::size_t(TIFFTileRowSize64(t));
    const std::size_t tileSize = std::size_t(TIFFTileSize64(t));
    if (tw == 0 || th == 0 || tileRow != l.RowBytes(tw) || tileSize < tileRow * th)
      throw EPictureError("TIFF: unexpected tile layout");
    std::vector<std::uint8_t> tile(tileSize);
    band.assign(rowBytes * std::min(th, l.Height), 0);
    const std::size_t bpp = std::size_t(l.BitsPerPixel());
    for (std::uint16_t p = 0; p < planes; ++p)
      for (std::uint32_t y = 0; y < l.Height; y += th) {
        const std::uint32_t rows = std::min(th, l.Height - y);
        for (std::uint32_t x = 0; x < l.Width; x += tw) {
          const tmsize_t got =
              TIFFReadEncodedTile(t, TIFFComputeTile(t, x, y, 0, p), tile.data(), tmsize_t(tile.size()));
          if (got < 0) Fail(m, "damaged tile");
          std::fill(tile.begin() + got, tile.end(), std::uint8_t(0));
          const std::size_t cells = std::min(tw, l.Width - x);
          for (std::uint32_t r = 0; r < rows; ++r)
            CopyBits(band.data() + r * rowBytes, x * bpp, tile.data() + r * tileRow, cells * bpp);
        }
        use(band.data(), rowBytes, std::size_t(y), std::size_t(rows), p);
      }
    return;
  }
  std::uint32_t perStrip = l.Height;
  TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &perStrip);
  perStrip = std::clamp<std::uint32_t>(perStrip, 1, l.Height);
  const std::uint32_t strips = (l.Height + perStrip - 1) / perStrip;
  if (TIFFNumberOfStrips(t) < std::uint64_t(strips) * planes) throw EPictureError("TIFF: strips are missing");
  const bool whole = std::uint64_t(perStrip) * rowBytes <= kBandBytes;
  std::uint64_t bandRows = 0;
  if (whole) {
    const std::uint64_t stripsOfBand =
        std::min<std::uint64_t>((kBandRows + perStrip - 1) / perStrip,
                                std::max<std::uint64_t>(1, kBandBytes / (perStrip * rowBytes)));
    bandRows = stripsOfBand * perStrip;
  } else {
    bandRows = std::max<std::uint64_t>(1, kBandBytes / rowBytes);
  }
  bandRows = std::min<std::uint64_t>(bandRows, l.Height);
  band.assign(rowBytes * bandRows, 0);
  for (std::uint16_t p = 0; p < planes; ++p)
    for (std::uint32_t y = 0; y < l.Height; y += std::uint32_t(bandRows)) {
      const std::uint32_t rows = std::uint32_t(std::min<std::uint64_t>(bandRows, l.Height - y));
      for (std::uint32_t s = y; s < y + rows; s += whole ? perStrip : 1) {
        std::uint8_t* to = band.data() + std::size_t(s - y) * rowBytes;
        if (!whole) {
          if (TIFFReadScanline(t, to, s, p) < 0) Fail(m, "damaged strip");
          continue;
        }
        const std::size_t want = std::min(perStrip, l.Height - s) * rowBytes;
        const tmsize_t got =
            TIFFReadEncodedStrip(t, std::uint32_t(p) * strips + s / perStrip, to, tmsize_t(want));
        if (got < 0) Fail(m, "damaged strip");
        std::memset(to + got, 0, want - std::size_t(got));
      }
      use(band.data(), rowBytes, std::size_t(y), std::size_t(rows), p);
    }
}

// A page's turned planes, one after the other, each of TurnedRowBytes rows; zeroed where the cells
// leave bits of a row unused.
struct TTurnedPage {
  TTurnedPage(const TGridTurn& turn, int planes)
      : RowBytes(turn.TurnedRowBytes()), PlaneBytes(RowBytes * turn.TurnedHeight()) {
    const std::size_t n = PlaneBytes * std::size_t(planes);
    Bytes = std::make_unique_for_overwrite<std::uint8_t[]>(n);
    if (turn.Bits % 8 != 0) std::memset(Bytes.get(), 0, n);
  }
  std::uint8_t* Plane(int p) const { return Bytes.get() + PlaneBytes * std::size_t(p); }
  std::size_t RowBytes, PlaneBytes;
  std::unique_ptr<std::uint8_t[]> Bytes;
};

[[noreturn]] void Unproven(const char* why) {
  throw EPictureError(std::string("TIFF: the turned file does not read back as the picture turned (") + why +
                      ")");
}

// The page turned by op: its stored rows decoded a band at a time, each placed at once and
// proven to stand where the turn puts it.
TTurnedPage TurnPage(TIFF* t, const TLayout& l, const TMemoryFile& m, int op) {
  const TGridTurn turn{l.Width, l.Height, unsigned(l.BitsPerPixel()), op};
  TTurnedPage page(turn, l.Planes());
  ForEachBand(t, l, m,
              [&](const std::uint8_t* band, std::size_t stride, std::size_t first, std::size_t count, int p) {
                turn.Place(band, stride, first, count, page.Plane(p), page.RowBytes);
                if (!turn.Matches(band, stride, first, count, page.Plane(p), page.RowBytes))
                  Unproven("samples");
              });
  return page;
}

// Where a page's strips went in the turned file, and how many rows each holds.
struct TStrips {
  std::uint32_t RowsPerStrip = 0;
  std::vector<std::uint32_t> Offsets, Counts;
};

// The turned page compressed as it was, through libtiff, at the end of into, in strips of about
// stripBytes. libtiff may change the buffer it is given (byte order, predictor): each strip is
// copied to it in turn.
TStrips Encode(const TTurnedPage& page, const TLayout& l, std::uint32_t w, std::uint32_t h,
               std::size_t stripBytes, bool little, std::vector<std::uint8_t>& into) {
  TMemoryFile m;
  m.Into = &into;
  m.Base = into.size();
  TStrips out;
  std::vector<std::uint64_t> offsets, counts;
  {
    TTiff t = Open(m, little ? "wl" : "wb");
    TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, l.Bits);
    TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, l.Samples);
    TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, l.Planar);
    TIFFSetField(t.get(), TIFFTAG_SAMPLEFORMAT, l.SampleFormat);
    TIFFSetField(t.get(), TIFFTAG_FILLORDER, l.FillOrder);
    // The codecs look at the samples alone; a palette is told as grey so that none is asked for.
    TIFFSetField(
        t.get(), TIFFTAG_PHOTOMETRIC,
        l.Photometric == PHOTOMETRIC_PALETTE ? std::uint16_t(PHOTOMETRIC_MINISBLACK) : l.Photometric);
    if (!TIFFSetField(t.get(), TIFFTAG_COMPRESSION, l.Compression))
      Fail(m, "the compression cannot be written");
    if (l.Predictor != 1 && !TIFFSetField(t.get(), TIFFTAG_PREDICTOR, l.Predictor))
      Refuse(TPictureLoss::Format, "its predictor cannot be written");
    if (l.HasT4) TIFFSetField(t.get(), TIFFTAG_T4OPTIONS, l.T4);
    if (l.HasT6) TIFFSetField(t.get(), TIFFTAG_T6OPTIONS, l.T6);
    const std::size_t rowBytes = page.RowBytes;
    out.RowsPerStrip =
        std::uint32_t(std::clamp<std::size_t>(stripBytes / std::max<std::size_t>(rowBytes, 1), 1, h));
    TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, out.RowsPerStrip);
    const std::uint32_t strips = (h + out.RowsPerStrip - 1) / out.RowsPerStrip;
    std::vector<std::uint8_t> strip(std::size_t(out.RowsPerStrip) * rowBytes);
    for (int p = 0; p < l.Planes(); ++p)
      for (std::uint32_t s = 0; s < strips; ++s) {
        const std::size_t bytes = std::min(out.RowsPerStrip, h - s * out.RowsPerStrip) * rowBytes;
        std::memcpy(strip.data(), page.Plane(p) + std::size_t(s) * out.RowsPerStrip * rowBytes, bytes);
        if (TIFFWriteEncodedStrip(t.get(), std::uint32_t(p) * strips + s, strip.data(), tmsize_t(bytes)) < 0)
          Fail(m, "the strips cannot be written");
      }
    std::uint64_t* o = nullptr;
    std::uint64_t* c = nullptr;
    if (!TIFFGetField(t.get(), TIFFTAG_STRIPOFFSETS, &o) ||
        !TIFFGetField(t.get(), TIFFTAG_STRIPBYTECOUNTS, &c) || !o || !c)
      Fail(m, "the strips cannot be written");
    offsets.assign(o, o + TIFFNumberOfStrips(t.get()));
    counts.assign(c, c + offsets.size());
  }  // libtiff writes its directory after the strips, which is cut off
  std::size_t end = m.Base;
  for (std::size_t s = 0; s < offsets.size(); ++s) {
    const std::uint64_t at = m.Base + offsets[s] - kHeader;
    if (offsets[s] < kHeader || at + counts[s] > into.size() || at + counts[s] > 0xFFFFFFF0u)
      throw EPictureError("TIFF: the turned file would outgrow a TIFF file");
    out.Offsets.push_back(std::uint32_t(at));
    out.Counts.push_back(std::uint32_t(counts[s]));
    end = std::max(end, std::size_t(at + counts[s]));
  }
  into.resize(end);
  return out;
}

// The bytes of a strip or tile as the page stores them: strips of the turned page hold about as
// many, within bounds that keep the codecs at their pace (they set up anew for every strip,
// LZW clearing tables of some hundred kilobytes).
std::size_t StoredStripBytes(TIFF* t, const TLayout& l) {
  std::uint64_t bytes = 0;
  if (TIFFIsTiled(t)) {
    bytes = std::uint64_t(TIFFTileSize64(t));
  } else {
    std::uint32_t perStrip = l.Height;
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &perStrip);
    bytes = std::uint64_t(std::clamp<std::uint32_t>(perStrip, 1, l.Height)) * l.RowBytes(l.Width);
  }
  return std::size_t(std::clamp<std::uint64_t>(bytes, 256 << 10, 1 << 20));
}

// The page just written, its directory at ifd of the file as written so far, read back by libtiff
// against the page turned, sample for sample, a band at a time: its layout that of the stored
// page (was) turned by op, and every sample as the turned page holds it.
void ProvePage(const std::vector<std::uint8_t>& written, std::uint32_t ifd, const TLayout& was, int op,
               const TTurnedPage& page) {
  TMemoryFile back;
  back.In = written.data();
  back.Size = written.size();
  try {
    TTiff t = Open(back, "r");
    if (!TIFFSetSubDirectory(t.get(), ifd)) Unproven("directory");
    const TGridTurn turn{was.Width, was.Height, unsigned(was.BitsPerPixel()), op};
    const TLayout now = LayoutOf(t.get());
    if (!now.SameSamples(was) || now.Width != turn.TurnedWidth() || now.Height != turn.TurnedHeight())
      Unproven("layout");
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_ORIENTATION, &orientation);
    if (orientation != ORIENTATION_TOPLEFT) Unproven("orientation");
    const TGridTurn as{now.Width, now.Height, turn.Bits, 1};
    ForEachBand(
        t.get(), now, back,
        [&](const std::uint8_t* band, std::size_t stride, std::size_t first, std::size_t count, int p) {
          if (!as.Matches(band, stride, first, count, page.Plane(p), page.RowBytes)) Unproven("samples");
        });
  } catch (const EPictureWouldLose&) {
    Unproven("layout");
  }
}

// The whole turned file read back: as many pages as the original.
void ProvePages(const std::vector<std::uint8_t>& written, std::size_t pages) {
  TMemoryFile back;
  back.In = written.data();
  back.Size = written.size();
  TTiff t = Open(back, "r");
  if (TIFFNumberOfDirectories(t.get()) != pages) Unproven("pages");
}

// ---------------------------------------------------------------------------- the tags

void SwapValues(TIfd& ifd, unsigned a, unsigned b) {
  TEntry* x = ifd.Find(a);
  TEntry* y = ifd.Find(b);
  if (x && y) {
    std::swap(x->Type, y->Type);
    std::swap(x->Count, y->Count);
    std::swap(x->Value, y->Value);
  }
}

// The page's directory made to describe its turned samples in strips.
void TurnTags(TIfd& page, const TWriter& w, std::uint32_t width, std::uint32_t height, const TStrips& strips,
              bool swapSides, bool little) {
  for (unsigned tag : {kTileWidth, kTileLength, kTileOffsets, kTileByteCounts, kStripOffsets,
                       kStripByteCounts, kRowsPerStrip, kFreeOffsets, kFreeByteCounts, kWidth, kLength})
    page.Remove(tag);
  const auto longs = [&](unsigned tag, const std::vector<std::uint32_t>& values) {
    TEntry e{tag, kLong, std::uint32_t(values.size()), {}};
    for (std::uint32_t v : values) {
      const std::vector<std::uint8_t> b = w.Long(v);
      e.Value.insert(e.Value.end(), b.begin(), b.end());
    }
    page.Entries.push_back(std::move(e));
  };
  longs(kWidth, {width});
  longs(kLength, {height});
  longs(kRowsPerStrip, {strips.RowsPerStrip});
  longs(kStripOffsets, strips.Offsets);
  longs(kStripByteCounts, strips.Counts);
  if (TEntry* o = page.Find(kOrientation)) {
    // As stored: in its own form, as the viewer reads it (a single whole number of any size).
    if (o->Count == 1 && ValueOf(*o, little) != 0) {
      std::fill(o->Value.begin(), o->Value.end(), std::uint8_t(0));
      TTiffView t{o->Value.data(), o->Value.size(), little};
      if (o->Value.size() == 1)
        o->Value[0] = 1;
      else if (o->Value.size() == 2)
        t.Put16(0, 1);
      else
        t.Put32(0, 1);
    } else {
      page.Remove(kOrientation);
    }
  }
  if (TEntry* x = page.Find(kXmp)) {
    std::string packet(x->Value.begin(), x->Value.end());
    TurnXmpPacket(packet, swapSides);
    x->Value.assign(packet.begin(), packet.end());
    x->Count = std::uint32_t(x->Value.size());
  }
  if (swapSides) {
    SwapValues(page, kXResolution, kYResolution);
    if (auto exif = page.Children.find(kExifIfd); exif != page.Children.end())
      SwapValues(exif->second, kPixelX, kPixelY);
  }
}

}  // namespace

std::vector<std::uint8_t> TurnTiff(const std::uint8_t* data, std::size_t size, int turn) {
  if (size < 8) throw EPictureError("TIFF: the file ends early");
  const bool little = data[0] == 'I';
  TTiffView view{const_cast<std::uint8_t*>(data), size, little};
  if (view.U16(2) == 43) Refuse(TPictureLoss::Format, "BigTIFF files are not written");
  if (view.U16(2) != 42) throw EPictureError("TIFF: not a TIFF file");
  // Every directory of the chain, each once.
  std::vector<TIfd> pages;
  std::vector<std::uint32_t> seen;
  for (std::uint32_t at = view.U32(4); at != 0;) {
    if (std::find(seen.begin(), seen.end(), at) != seen.end() || seen.size() >= 4096)
      throw EPictureError("TIFF: the chain of directories loops");
    seen.push_back(at);
    std::uint32_t next = 0;
    pages.push_back(ReadIfd(view, at, 0, &next));
    RefuseWhatCannotBeKept(pages.back(), little);
    at = next;
  }
  if (pages.empty()) throw EPictureError("TIFF: the file holds no picture");

  TMemoryFile in;
  in.In = data, in.Size = size;
  TTiff tif = Open(in, "r");
  if (TIFFNumberOfDirectories(tif.get()) != pages.size())
    throw EPictureError("TIFF: damaged chain of directories");
  TWriter out(little, size);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!TIFFSetDirectory(tif.get(), tdir_t(i))) Fail(in, "damaged directory");
    const TLayout layout = LayoutOf(tif.get());
    const TEntry* o = pages[i].Find(kOrientation);
    // An orientation of other than one value libtiff ignores, and so does the viewer.
    const int op =
        ComposeOrientations(o && o->Count == 1 ? NormalOrientation(int(ValueOf(*o, little))) : 1, turn);
    const bool swap = OrientationSwapsSides(op);
    const std::uint32_t w = swap ? layout.Height : layout.Width, h = swap ? layout.Width : layout.Height;
    {
      const TTurnedPage page = TurnPage(tif.get(), layout, in, op);
      const TStrips strips =
          Encode(page, layout, w, h, StoredStripBytes(tif.get(), layout), little, out.Bytes());
      TurnTags(pages[i], out, w, h, strips, swap, little);
      const std::uint32_t ifd = out.WriteIfd(pages[i]);
      out.Link(ifd);
      if (TiffTurnSpoilForTests) TiffTurnSpoilForTests(out.Bytes());
      ProvePage(out.Bytes(), ifd, layout, op, page);
    }
  }
  std::vector<std::uint8_t> written = out.Take();
  ProvePages(written, pages.size());
  return written;
}

void (*TiffTurnSpoilForTests)(std::vector<std::uint8_t>& written) = nullptr;

void TurnTiff(const TTurnSource& in, int turn, TTurnSink& out) {
  std::vector<std::uint8_t> bytes(std::size_t(in.Size()));
  in.Read(0, bytes.data(), bytes.size());
  const std::vector<std::uint8_t> turned = TurnTiff(bytes.data(), bytes.size(), turn);
  out.Append(turned.data(), turned.size());
}

}  // namespace lumetra
