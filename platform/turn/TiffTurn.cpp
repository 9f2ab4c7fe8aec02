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
  kModelPixelScale = 33550,
  kModelTiepoint = 33922,
  kModelTransformation = 34264,
  kExifIfd = 34665,
  kGpsIfd = 34853,
  kMakerNote = 37500,
  kImageSourceData = 37724,  // Photoshop's layers
  kPixelX = 40962,
  kPixelY = 40963,
  kInteropIfd = 40965,
};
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
  const bool ok = ForEachEntry(t, at, [&](std::size_t e, unsigned tag, unsigned type) {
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

// The tags whose meaning a turn would break, or which a rewrite could not keep where they lead.
void RefuseWhatCannotBeKept(const TIfd& page) {
  for (const TEntry& e : page.Entries) switch (e.Tag) {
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
  explicit TWriter(bool little) : little_(little) {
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
    std::sort(ifd.Entries.begin(), ifd.Entries.end(),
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

struct TMemoryFile {
  std::vector<std::uint8_t> Bytes;
  const std::uint8_t* In = nullptr;  // read-only data, when reading
  std::size_t Size = 0, Pos = 0;
  std::string Message;  // libtiff's first error
  const std::uint8_t* Data() const { return In ? In : Bytes.data(); }
  std::size_t Length() const { return In ? Size : Bytes.size(); }
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t len) {
  auto* m = static_cast<TMemoryFile*>(h);
  if (len <= 0 || m->Pos >= m->Length()) return 0;
  const std::size_t k = std::min<std::size_t>(std::size_t(len), m->Length() - m->Pos);
  std::memcpy(buf, m->Data() + m->Pos, k);
  m->Pos += k;
  return tmsize_t(k);
}
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t len) {
  auto* m = static_cast<TMemoryFile*>(h);
  if (m->In || len < 0) return -1;
  if (m->Pos + std::size_t(len) > m->Bytes.size()) m->Bytes.resize(m->Pos + std::size_t(len));
  std::memcpy(m->Bytes.data() + m->Pos, buf, std::size_t(len));
  m->Pos += std::size_t(len);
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
int MemMap(thandle_t, void**, toff_t*) {
  return 0;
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
  // The samples are held twice while they turn: no more than the largest picture any reader
  // makes (as 32-bit pixels) each time.
  if (std::uint64_t(l.RowBytes(l.Width)) * l.Height * std::uint64_t(l.Planes()) >
      PictureLimits().MaxPixels * 4)
    throw EPictureError("TIFF: the page holds more samples than any picture may");
  return l;
}

// One plane of a page: rows of RowBytes, as decoded.
using TPlane = std::vector<std::uint8_t>;

std::vector<TPlane> ReadPlanes(TIFF* t, const TLayout& l, const TMemoryFile& m) {
  const std::size_t rowBytes = l.RowBytes(l.Width);
  if (TIFFScanlineSize64(t) != rowBytes) throw EPictureError("TIFF: unexpected row layout");
  std::vector<TPlane> planes(std::size_t(l.Planes()), TPlane(rowBytes * l.Height));
  if (TIFFIsTiled(t)) {
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
    const std::size_t tileRow = std::size_t(TIFFTileRowSize64(t));
    if (tw == 0 || th == 0 || tileRow != l.RowBytes(tw)) throw EPictureError("TIFF: unexpected tile layout");
    std::vector<std::uint8_t> tile(tileRow * th);
    for (int p = 0; p < l.Planes(); ++p)
      for (std::uint32_t y = 0; y < l.Height; y += th)
        for (std::uint32_t x = 0; x < l.Width; x += tw) {
          if (TIFFReadEncodedTile(t, TIFFComputeTile(t, x, y, 0, std::uint16_t(p)), tile.data(),
                                  tmsize_t(tile.size())) < 0)
            Fail(m, "damaged tile");
          // Tile sides are multiples of 16, so a tile starts on a byte of the row.
          const std::size_t from = std::size_t(x) * std::size_t(l.BitsPerPixel()) / 8;
          const std::size_t n = std::min(tileRow, rowBytes - from);
          for (std::uint32_t r = 0; r < th && y + r < l.Height; ++r)
            std::memcpy(planes[std::size_t(p)].data() + (y + r) * rowBytes + from, tile.data() + r * tileRow,
                        n);
        }
    return planes;
  }
  std::uint32_t rowsPerStrip = l.Height;
  TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, l.Height);
  const std::uint32_t strips = (l.Height + rowsPerStrip - 1) / rowsPerStrip;
  if (TIFFNumberOfStrips(t) < strips * std::uint32_t(l.Planes()))
    throw EPictureError("TIFF: strips are missing");
  for (int p = 0; p < l.Planes(); ++p)
    for (std::uint32_t s = 0; s < strips; ++s) {
      const std::uint32_t rows = std::min(rowsPerStrip, l.Height - s * rowsPerStrip);
      if (TIFFReadEncodedStrip(t, std::uint32_t(p) * strips + s,
                               planes[std::size_t(p)].data() + std::size_t(s) * rowsPerStrip * rowBytes,
                               tmsize_t(rows * rowBytes)) < 0)
        Fail(m, "damaged strip");
    }
  return planes;
}

// A plane turned by op: pixels of whole bytes moved as they are; pixels of 1, 2 or 4 bits
// unpacked, moved and packed again, the end of each row padded with zero bits.
TPlane TurnPlane(const TPlane& in, const TLayout& l, int op) {
  const std::size_t w = l.Width, h = l.Height;
  const bool swap = OrientationSwapsSides(op);
  const std::size_t tw = swap ? h : w;
  const int bpp = l.BitsPerPixel();
  const std::size_t inRow = l.RowBytes(l.Width), outRow = l.RowBytes(std::uint32_t(tw));
  TPlane out(outRow * (swap ? w : h), 0);
  if (bpp % 8 == 0) {
    const std::size_t n = std::size_t(bpp / 8);
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        const auto [tx, ty] = TurnedPoint(x, y, w, h, op);
        std::memcpy(out.data() + ty * outRow + tx * n, in.data() + y * inRow + x * n, n);
      }
    return out;
  }
  const unsigned mask = (1u << bpp) - 1;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t bit = x * std::size_t(bpp);
      const unsigned v = (in[y * inRow + bit / 8] >> (8 - bpp - bit % 8)) & mask;
      const auto [tx, ty] = TurnedPoint(x, y, w, h, op);
      const std::size_t tbit = tx * std::size_t(bpp);
      out[ty * outRow + tbit / 8] |= std::uint8_t(v << (8 - bpp - tbit % 8));
    }
  return out;
}

// The turned planes compressed as the page was, through libtiff: the strips as they are stored,
// and how many rows each holds.
struct TStrips {
  std::uint32_t RowsPerStrip = 0;
  std::vector<std::vector<std::uint8_t>> Data;
};

TStrips Encode(const std::vector<TPlane>& planes, const TLayout& l, std::uint32_t w, std::uint32_t h,
               bool little) {
  TMemoryFile m;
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
    const std::uint32_t rowsPerStrip = std::clamp<std::uint32_t>(TIFFDefaultStripSize(t.get(), 0), 1, h);
    TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    const std::size_t rowBytes = l.RowBytes(w);
    const std::uint32_t strips = (h + rowsPerStrip - 1) / rowsPerStrip;
    for (std::size_t p = 0; p < planes.size(); ++p)
      for (std::uint32_t s = 0; s < strips; ++s) {
        const std::uint32_t rows = std::min(rowsPerStrip, h - s * rowsPerStrip);
        // libtiff may change the buffer it is given (byte order, predictor): a copy.
        std::vector<std::uint8_t> strip(
            planes[p].begin() + std::ptrdiff_t(std::size_t(s) * rowsPerStrip * rowBytes),
            planes[p].begin() + std::ptrdiff_t(std::size_t(s) * rowsPerStrip * rowBytes + rows * rowBytes));
        if (TIFFWriteEncodedStrip(t.get(), std::uint32_t(p) * strips + s, strip.data(),
                                  tmsize_t(strip.size())) < 0)
          Fail(m, "the strips cannot be written");
      }
    if (!TIFFWriteDirectory(t.get())) Fail(m, "the strips cannot be written");
  }
  m.Pos = 0;
  TTiff t = Open(m, "r");
  TStrips out;
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_ROWSPERSTRIP, &out.RowsPerStrip);
  std::uint64_t* offsets = nullptr;
  std::uint64_t* counts = nullptr;
  if (!TIFFGetField(t.get(), TIFFTAG_STRIPOFFSETS, &offsets) ||
      !TIFFGetField(t.get(), TIFFTAG_STRIPBYTECOUNTS, &counts))
    Fail(m, "the strips cannot be written");
  for (std::uint32_t s = 0, n = TIFFNumberOfStrips(t.get()); s < n; ++s) {
    if (offsets[s] > m.Bytes.size() || counts[s] > m.Bytes.size() - offsets[s])
      Fail(m, "the strips cannot be written");
    out.Data.emplace_back(m.Bytes.begin() + std::ptrdiff_t(offsets[s]),
                          m.Bytes.begin() + std::ptrdiff_t(offsets[s] + counts[s]));
  }
  return out;
}

// ---------------------------------------------------------------------------- the tags

std::uint32_t ValueOf(const TEntry& e, bool little) {
  TTiffView t{const_cast<std::uint8_t*>(e.Value.data()), e.Value.size(), little};
  if (e.Type == 3 && e.Value.size() >= 2) return t.U16(0);
  if (e.Type == kLong && e.Value.size() >= 4) return t.U32(0);
  return 0;
}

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
              const std::vector<std::uint32_t>& offsets, bool swapSides, bool little) {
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
  longs(kStripOffsets, offsets);
  std::vector<std::uint32_t> counts;
  for (const auto& s : strips.Data) counts.push_back(std::uint32_t(s.size()));
  longs(kStripByteCounts, counts);
  if (TEntry* o = page.Find(kOrientation)) {
    // As stored: in its own form, as the viewer reads it (a SHORT, or a single LONG).
    TTiffView t{o->Value.data(), o->Value.size(), little};
    if (o->Type == 3 && o->Count == 1)
      t.Put16(0, 1);
    else if (o->Type == kLong && o->Count == 1)
      t.Put32(0, 1);
    else
      page.Remove(kOrientation);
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
    RefuseWhatCannotBeKept(pages.back());
    at = next;
  }
  if (pages.empty()) throw EPictureError("TIFF: the file holds no picture");

  TMemoryFile in;
  in.In = data, in.Size = size;
  TTiff tif = Open(in, "rm");
  if (TIFFNumberOfDirectories(tif.get()) != pages.size())
    throw EPictureError("TIFF: damaged chain of directories");
  TWriter out(little);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!TIFFSetDirectory(tif.get(), tdir_t(i))) Fail(in, "damaged directory");
    const TLayout layout = LayoutOf(tif.get());
    const TEntry* o = pages[i].Find(kOrientation);
    const int op = ComposeOrientations(o ? NormalOrientation(int(ValueOf(*o, little))) : 1, turn);
    const bool swap = OrientationSwapsSides(op);
    std::vector<TPlane> planes = ReadPlanes(tif.get(), layout, in);
    for (TPlane& p : planes) p = TurnPlane(p, layout, op);
    const std::uint32_t w = swap ? layout.Height : layout.Width, h = swap ? layout.Width : layout.Height;
    const TStrips strips = Encode(planes, layout, w, h, little);
    planes.clear();
    std::vector<std::uint32_t> offsets;
    for (const auto& s : strips.Data) offsets.push_back(out.Append(s.data(), s.size()));
    TurnTags(pages[i], out, w, h, strips, offsets, swap, little);
    out.Link(out.WriteIfd(pages[i]));
  }
  return out.Take();
}

}  // namespace lumetra
