#include "platform/turn/TiffTurn.h"

#include <sys/mman.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "platform/jpeg/TiffView.h"
#include "platform/pixels/Orientation.h"
#include "platform/pixels/PictureError.h"
#include "platform/turn/TurnThreads.h"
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
  kDngVersion = 50706,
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
TIfd ReadIfd(const TTurnSource& in, bool little, std::uint32_t at, int depth, std::uint32_t* next) {
  const std::uint64_t size = in.Size();
  std::uint8_t countBytes[2] = {};
  if (at > size || size - at < 2) throw EPictureError("TIFF: a directory lies beyond the end of the file");
  in.Read(at, countBytes, 2);
  const std::size_t count = TTiffView{countBytes, 2, little}.U16(0);
  const std::size_t blockSize = 2 + count * 12 + 4;
  if (size - at < blockSize) throw EPictureError("TIFF: a directory lies beyond the end of the file");
  std::vector<std::uint8_t> block(blockSize);
  in.Read(at, block.data(), blockSize);
  const TTiffView t{block.data(), block.size(), little};
  TIfd ifd;
  std::vector<bool> seen(0x10000, false);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t e = 2 + i * 12;
    const unsigned tag = t.U16(e), type = t.U16(e + 2);
    // A tag named again is left out: libtiff and every reader take its first value, which the
    // rewritten directory, sorted, must keep.
    if (seen[tag]) continue;
    seen[tag] = true;
    const std::size_t unit = TypeSize(type);
    if (unit == 0) Refuse(TPictureLoss::Tag, "tag " + std::to_string(tag) + " is of no known type");
    TEntry entry{tag, type, t.U32(e + 4), {}};
    const std::uint64_t bytes = std::uint64_t(unit) * entry.Count;
    if (bytes <= 4) {
      entry.Value.assign(block.begin() + std::ptrdiff_t(e + 8),
                         block.begin() + std::ptrdiff_t(e + 8 + bytes));
    } else {
      const std::uint64_t from = t.U32(e + 8);
      if (from > size || bytes > size - from)
        throw EPictureError("TIFF: the value of tag " + std::to_string(tag) +
                            " lies beyond the end of the file");
      entry.Value.resize(std::size_t(bytes));
      in.Read(from, entry.Value.data(), entry.Value.size());
    }
    if (IsPointer(tag)) {
      if (entry.Count != 1 || (type != kLong && type != kIfdType) || depth > 2)
        throw EPictureError("TIFF: a damaged directory pointer");
      ifd.Children[tag] = ReadIfd(
          in, little, TTiffView{entry.Value.data(), entry.Value.size(), little}.U32(0), depth + 1, nullptr);
    } else if (type == kIfdType) {
      Refuse(TPictureLoss::Tag, "tag " + std::to_string(tag) + " points to a directory that cannot be kept");
    }
    ifd.Entries.push_back(std::move(entry));
  }
  if (next) *next = t.U32(2 + count * 12);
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
      case kDngVersion:
        Refuse(TPictureLoss::CameraData, "the camera's raw data would be lost");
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
  TWriter(bool little, TTurnSink& out) : little_(little), out_(out) {
    std::uint8_t header[8] = {
        std::uint8_t(little ? 'I' : 'M'), std::uint8_t(little ? 'I' : 'M'), 0, 0, 0, 0, 0, 0};
    TTiffView{header, 8, little}.Put16(2, 42);
    out_.Append(header, 8);
    linkAt_ = 4;
  }
  // Adds data on a word boundary, where values start; returns where it starts.
  std::uint32_t Append(const std::uint8_t* data, std::size_t size) {
    Align();
    return AppendHere(data, size);
  }
  // Brings the end of the file to a word boundary.
  void Align() {
    if (out_.Size() & 1) {
      const std::uint8_t zero = 0;
      out_.Append(&zero, 1);
    }
  }
  // Adds data right after what was written (a page's strips follow each other).
  std::uint32_t AppendHere(const std::uint8_t* data, std::size_t size) {
    const std::uint64_t at = out_.Size();
    if (at + size > 0xFFFFFFF0u) throw EPictureError("TIFF: the turned file would outgrow a TIFF file");
    out_.Append(data, size);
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
    TTiffView b{block.data(), block.size(), little_};
    b.Put16(0, unsigned(ifd.Entries.size()));
    for (std::size_t i = 0; i < ifd.Entries.size(); ++i) {
      const TEntry& e = ifd.Entries[i];
      const std::size_t p = 2 + i * 12;
      b.Put16(p, e.Tag);
      b.Put16(p + 2, e.Type);
      b.Put32(p + 4, e.Count);
      if (e.Value.size() > 4)
        b.Put32(p + 8, offsets[i]);
      else
        std::copy(e.Value.begin(), e.Value.end(), block.begin() + std::ptrdiff_t(p + 8));
    }
    const std::uint32_t at = Append(block.data(), block.size());
    entries_[at] = ifd.Entries.size();
    return at;
  }
  // Puts a page's directory, written by WriteIfd, at the end of the chain.
  void Link(std::uint32_t ifd) {
    const std::vector<std::uint8_t> at = Long(ifd);
    out_.WriteAt(linkAt_, at.data(), at.size());
    linkAt_ = ifd + 2 + std::uint64_t(entries_.at(ifd)) * 12;
  }

  std::vector<std::uint8_t> Long(std::uint32_t v) const {
    std::vector<std::uint8_t> b(4);
    TTiffView t{b.data(), 4, little_};
    t.Put32(0, v);
    return b;
  }

 private:
  bool little_;
  TTurnSink& out_;
  std::uint64_t linkAt_;
  std::map<std::uint32_t, std::size_t> entries_;  // of each directory written, by where it starts
};

// --------------------------------------------------------------------------- libtiff's files

// A file libtiff reads: the photo, or the turned file read back, through a source (mapped where it
// is held in memory, so that libtiff decodes the strips where they lie). An error of the source
// is kept, to be thrown once libtiff has given up.
struct TReadFile {
  explicit TReadFile(const TTurnSource& in) : In(in) {}
  TTurnSource In;
  std::uint64_t Pos = 0;
  std::string Message;  // libtiff's first error
  std::exception_ptr Error;
};

// A file libtiff writes strips into, none of which is kept but the last strip written, from
// Start on: what it writes before Start (its header, its directory's place) is dropped.
struct TStripFile {
  std::uint64_t Start = 8, Pos = 0;
  std::vector<std::uint8_t> Bytes;
  std::string Message;
  std::uint64_t Length() const { return Start + Bytes.size(); }
};

// The errors of both kinds of file, and whether a handle reads.
struct TFileOf {
  TReadFile* Read = nullptr;
  TStripFile* Write = nullptr;
  std::string& Message() { return Read ? Read->Message : Write->Message; }
};

tmsize_t FileRead(thandle_t h, void* buf, tmsize_t len) {
  auto* f = static_cast<TFileOf*>(h);
  if (!f->Read || len <= 0) return 0;
  TReadFile& r = *f->Read;
  if (r.Pos >= r.In.Size()) return 0;
  const std::size_t k = std::size_t(std::min<std::uint64_t>(std::uint64_t(len), r.In.Size() - r.Pos));
  try {
    r.In.Read(r.Pos, buf, k);
  } catch (...) {
    if (!r.Error) r.Error = std::current_exception();
    return -1;
  }
  r.Pos += k;
  return tmsize_t(k);
}
tmsize_t FileWrite(thandle_t h, void* buf, tmsize_t len) {
  auto* f = static_cast<TFileOf*>(h);
  if (!f->Write || len < 0) return -1;
  TStripFile& w = *f->Write;
  const auto* b = static_cast<const std::uint8_t*>(buf);
  std::uint64_t n = std::uint64_t(len), p = w.Pos;
  w.Pos += n;
  if (p < w.Start) {
    const std::uint64_t skip = std::min(n, w.Start - p);
    b += skip, n -= skip, p += skip;
  }
  if (n == 0) return len;
  const std::size_t at = std::size_t(p - w.Start);
  try {
    if (at + n > w.Bytes.size()) w.Bytes.resize(at + std::size_t(n));
  } catch (const std::bad_alloc&) {
    return -1;  // nothing is thrown through libtiff
  }
  std::memcpy(w.Bytes.data() + at, b, std::size_t(n));
  return len;
}
toff_t FileSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<TFileOf*>(h);
  std::uint64_t& pos = f->Read ? f->Read->Pos : f->Write->Pos;
  const std::uint64_t length = f->Read ? f->Read->In.Size() : f->Write->Length();
  const std::uint64_t base = whence == SEEK_CUR ? pos : whence == SEEK_END ? length : 0;
  const std::uint64_t to = base + off;
  if (to > (std::uint64_t(1) << 40)) return toff_t(-1);
  if (f->Read && to > length) return toff_t(-1);
  pos = to;
  return to;
}
int FileClose(thandle_t) {
  return 0;
}
toff_t FileSize(thandle_t h) {
  auto* f = static_cast<TFileOf*>(h);
  return f->Read ? f->Read->In.Size() : f->Write->Length();
}
int FileMap(thandle_t h, void** base, toff_t* size) {
  auto* f = static_cast<TFileOf*>(h);
  if (!f->Read || !f->Read->In.Data()) return 0;
  *base = const_cast<std::uint8_t*>(f->Read->In.Data());
  *size = f->Read->In.Size();
  return 1;
}
void FileUnmap(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* f = static_cast<TFileOf*>(user);
  if (f && f->Message().empty()) {
    char buf[256];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    f->Message() = (module ? std::string(module) + ": " : std::string()) + buf;
  }
  return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// A libtiff handle with the file it works on.
struct THandle {
  THandle() = default;
  THandle(THandle&&) = delete;
  ~THandle() {
    if (Tiff) TIFFClose(Tiff);
  }
  TIFF* get() const { return Tiff; }
  std::unique_ptr<TReadFile> Read;
  std::unique_ptr<TStripFile> Write;
  TFileOf Of;
  TIFF* Tiff = nullptr;
};

void Open(THandle& h, const char* mode) {
  h.Of.Read = h.Read.get();
  h.Of.Write = h.Write.get();
  struct TFreeOptions {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
  };
  std::unique_ptr<TIFFOpenOptions, TFreeOptions> opts(TIFFOpenOptionsAlloc());
  if (!opts) throw EPictureError("TIFF: out of memory");
  TIFFOpenOptionsSetMaxSingleMemAlloc(
      opts.get(),
      tmsize_t(std::min<std::uint64_t>(PictureLimits().MaxPixels * 8 + (1 << 20), std::uint64_t(1) << 40)));
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), OnError, &h.Of);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), OnWarning, nullptr);
  h.Tiff = TIFFClientOpenExt("picture", mode, &h.Of, FileRead, FileWrite, FileSeek, FileClose, FileSize,
                             FileMap, FileUnmap, opts.get());
  if (h.Read && h.Read->Error) std::rethrow_exception(h.Read->Error);
  if (!h.Tiff)
    throw EPictureError("TIFF: " + (h.Of.Message().empty() ? std::string("damaged header") : h.Of.Message()));
}

// A handle reading in.
std::unique_ptr<THandle> OpenReading(const TTurnSource& in) {
  auto h = std::make_unique<THandle>();
  h->Read = std::make_unique<TReadFile>(in);
  Open(*h, "r");
  return h;
}

[[noreturn]] void Fail(THandle& h, const char* what) {
  if (h.Read && h.Read->Error) std::rethrow_exception(h.Read->Error);
  throw EPictureError("TIFF: " + (h.Of.Message().empty() ? std::string(what) : h.Of.Message()));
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
// band the turn of rows wants at least. Every worker holds a band.
constexpr std::size_t kBandBytes = std::size_t(4) << 20;
constexpr std::uint32_t kBandRows = 64;
// Pages of fewer bytes than this are turned on the calling thread alone.
constexpr std::uint64_t kSharedPageBytes = std::uint64_t(8) << 20;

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

// How a page's stored rows are decoded: in bands of rows, each on its own, plane after plane.
// Strips are decoded whole, as many as make a band of some dozens of rows; tiles a row of tiles at
// a time, placed at their bit in the band's rows; rows one at a time, in order, where a strip is
// larger than a band.
struct TBands {
  enum class TWay { Strips, Tiles, Rows } Way = TWay::Strips;
  std::size_t RowBytes = 0;
  std::uint32_t Height = 0, Rows = 1, PerPlane = 0;  // rows of a band; bands of a plane
  int Planes = 1;
  std::uint32_t PerStrip = 1, Strips = 0;  // strips: rows of one, and of a plane
  std::uint32_t TileWidth = 0, TileLength = 0;
  std::size_t TileRow = 0, TileSize = 0;
  std::size_t Count() const { return std::size_t(PerPlane) * std::size_t(Planes); }
  int Plane(std::size_t band) const { return int(band / PerPlane); }
  std::uint32_t First(std::size_t band) const { return std::uint32_t(band % PerPlane) * Rows; }
  std::uint32_t RowsOf(std::size_t band) const { return std::min(Rows, Height - First(band)); }
  // Whether bands may be decoded and placed side by side: each on a handle of its own, cells of
  // whole bytes (no two bands share a byte of the turned page).
  bool Shared(const TLayout& l) const {
    return Way != TWay::Rows && l.BitsPerPixel() % 8 == 0 &&
           std::uint64_t(RowBytes) * Height * std::uint64_t(Planes) >= kSharedPageBytes;
  }
};

TBands PlanBands(TIFF* t, const TLayout& l) {
  TBands b;
  b.RowBytes = l.RowBytes(l.Width);
  b.Height = l.Height;
  b.Planes = l.Planes();
  if (std::uint64_t(TIFFScanlineSize64(t)) != b.RowBytes) throw EPictureError("TIFF: unexpected row layout");
  if (TIFFIsTiled(t)) {
    b.Way = TBands::TWay::Tiles;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &b.TileWidth);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &b.TileLength);
    b.TileRow = std::size_t(TIFFTileRowSize64(t));
    b.TileSize = std::size_t(TIFFTileSize64(t));
    if (b.TileWidth == 0 || b.TileLength == 0 || b.TileRow != l.RowBytes(b.TileWidth) ||
        b.TileSize < b.TileRow * b.TileLength)
      throw EPictureError("TIFF: unexpected tile layout");
    b.Rows = std::min(b.TileLength, l.Height);
  } else {
    std::uint32_t perStrip = l.Height;
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &perStrip);
    b.PerStrip = std::clamp<std::uint32_t>(perStrip, 1, l.Height);
    b.Strips = (l.Height + b.PerStrip - 1) / b.PerStrip;
    if (TIFFNumberOfStrips(t) < std::uint64_t(b.Strips) * std::uint64_t(b.Planes))
      throw EPictureError("TIFF: strips are missing");
    std::uint64_t rows = 0;
    if (std::uint64_t(b.PerStrip) * b.RowBytes <= kBandBytes) {
      const std::uint64_t stripsOfBand =
          std::min<std::uint64_t>((kBandRows + b.PerStrip - 1) / b.PerStrip,
                                  std::max<std::uint64_t>(1, kBandBytes / (b.PerStrip * b.RowBytes)));
      rows = stripsOfBand * b.PerStrip;
    } else {
      b.Way = TBands::TWay::Rows;
      rows = std::max<std::uint64_t>(1, kBandBytes / b.RowBytes);
    }
    b.Rows = std::uint32_t(std::min<std::uint64_t>(rows, l.Height));
  }
  b.PerPlane = (l.Height + b.Rows - 1) / b.Rows;
  return b;
}

// What a worker decodes with: its handle, and its band and tile.
struct TDecoder {
  THandle* Tiff = nullptr;
  std::vector<std::uint8_t> Band, Tile;
};

// Band i of the page decoded into d.Band, its rows RowBytes apart.
void DecodeBand(TDecoder& d, const TLayout& l, const TBands& b, std::size_t i) {
  TIFF* t = d.Tiff->get();
  const std::uint16_t p = std::uint16_t(b.Plane(i));
  const std::uint32_t y = b.First(i), rows = b.RowsOf(i);
  if (d.Band.size() < b.RowBytes * b.Rows) d.Band.assign(b.RowBytes * b.Rows, 0);
  switch (b.Way) {
    case TBands::TWay::Tiles: {
      if (d.Tile.size() < b.TileSize) d.Tile.resize(b.TileSize);
      const std::size_t bpp = std::size_t(l.BitsPerPixel());
      for (std::uint32_t x = 0; x < l.Width; x += b.TileWidth) {
        const tmsize_t got =
            TIFFReadEncodedTile(t, TIFFComputeTile(t, x, y, 0, p), d.Tile.data(), tmsize_t(b.TileSize));
        if (got < 0) Fail(*d.Tiff, "damaged tile");
        std::fill(d.Tile.begin() + got, d.Tile.begin() + std::ptrdiff_t(b.TileSize), std::uint8_t(0));
        const std::size_t cells = std::min(b.TileWidth, l.Width - x);
        for (std::uint32_t r = 0; r < rows; ++r)
          CopyBits(d.Band.data() + r * b.RowBytes, x * bpp, d.Tile.data() + r * b.TileRow, cells * bpp);
      }
      return;
    }
    case TBands::TWay::Rows:
      for (std::uint32_t r = 0; r < rows; ++r)
        if (TIFFReadScanline(t, d.Band.data() + r * b.RowBytes, y + r, p) < 0) Fail(*d.Tiff, "damaged strip");
      return;
    case TBands::TWay::Strips:
      for (std::uint32_t s = y; s < y + rows; s += b.PerStrip) {
        std::uint8_t* to = d.Band.data() + std::size_t(s - y) * b.RowBytes;
        const std::size_t want = std::min(b.PerStrip, l.Height - s) * b.RowBytes;
        const tmsize_t got =
            TIFFReadEncodedStrip(t, std::uint32_t(p) * b.Strips + s / b.PerStrip, to, tmsize_t(want));
        if (got < 0) Fail(*d.Tiff, "damaged strip");
        std::memset(to + got, 0, want - std::size_t(got));
      }
      return;
  }
}

// Every band of a page decoded and given to use(band, rows, first, count, plane, worker), by
// workers side by side where the bands allow it (each on a handle of its own, opened by open()
// and set to the page; worker 0 on main), else one after the other on main.
template <class OpenPage, class Use>
void ForEachBand(THandle& main, const TLayout& l, const TBands& b, int workers, OpenPage&& open, Use&& use) {
  if (!b.Shared(l)) workers = 1;
  workers = int(std::min<std::size_t>(std::size_t(workers), b.Count()));
  std::vector<TDecoder> decoders(std::size_t(std::max(workers, 1)));
  std::vector<std::unique_ptr<THandle>> own(decoders.size());
  decoders[0].Tiff = &main;
  ParallelFor(b.Count(), workers, [&](std::size_t i, int w) {
    TDecoder& d = decoders[std::size_t(w)];
    if (!d.Tiff) {
      own[std::size_t(w)] = open();
      d.Tiff = own[std::size_t(w)].get();
    }
    DecodeBand(d, l, b, i);
    use(d.Band.data(), b.RowBytes, std::size_t(b.First(i)), std::size_t(b.RowsOf(i)), b.Plane(i));
  });
}

// A page's turned planes, one after the other, each of TurnedRowBytes rows; zeroed where the cells
// leave bits of a row unused. A large one is mapped in pages of two megabytes where the system
// gives them, so that it is not faulted in four kilobytes at a time.
struct TTurnedPage {
  TTurnedPage(const TGridTurn& turn, int planes)
      : RowBytes(turn.TurnedRowBytes()), PlaneBytes(RowBytes * turn.TurnedHeight()) {
    Size = PlaneBytes * std::size_t(planes);
    if (Size >= kSharedPageBytes) {
      void* m = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (m == MAP_FAILED) throw std::bad_alloc();
      ::madvise(m, Size, MADV_HUGEPAGE);
      Bytes = static_cast<std::uint8_t*>(m);  // zero, as mapped
      Mapped = true;
    } else {
      Owned = std::make_unique<std::uint8_t[]>(Size);
      Bytes = Owned.get();
    }
  }
  ~TTurnedPage() {
    if (Mapped) ::munmap(Bytes, Size);
  }
  TTurnedPage(const TTurnedPage&) = delete;
  TTurnedPage& operator=(const TTurnedPage&) = delete;
  std::uint8_t* Plane(int p) const { return Bytes + PlaneBytes * std::size_t(p); }
  std::size_t RowBytes, PlaneBytes, Size = 0;
  std::uint8_t* Bytes = nullptr;
  bool Mapped = false;
  std::unique_ptr<std::uint8_t[]> Owned;
};

[[noreturn]] void Unproven(const char* why) {
  throw EPictureError(std::string("TIFF: the turned file does not read back as the picture turned (") + why +
                      ")");
}

// The page turned by op: its stored rows decoded a band at a time, each placed at once and
// proven to stand where the turn puts it. open() gives a further handle set to the page.
template <class OpenPage>
void TurnPage(THandle& main, const TLayout& l, int op, int workers, OpenPage&& open, TTurnedPage& page) {
  const TGridTurn turn{l.Width, l.Height, unsigned(l.BitsPerPixel()), op};
  ForEachBand(main, l, PlanBands(main.get(), l), workers, open,
              [&](const std::uint8_t* band, std::size_t stride, std::size_t first, std::size_t count, int p) {
                turn.Place(band, stride, first, count, page.Plane(p), page.RowBytes);
                if (!turn.Matches(band, stride, first, count, page.Plane(p), page.RowBytes))
                  Unproven("samples");
              });
}

// Where a page's strips went in the turned file, and how many rows each holds.
struct TStrips {
  std::uint32_t RowsPerStrip = 0;
  std::vector<std::uint32_t> Offsets, Counts;
};

// A handle that compresses strips of the turned page as the page stores them.
std::unique_ptr<THandle> OpenStripWriter(const TLayout& l, std::uint32_t w, std::uint32_t h,
                                         std::uint32_t rowsPerStrip, bool little) {
  auto handle = std::make_unique<THandle>();
  handle->Write = std::make_unique<TStripFile>();
  Open(*handle, little ? "wl" : "wb");
  TIFF* t = handle->get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.Bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.Samples);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, l.Planar);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, l.SampleFormat);
  TIFFSetField(t, TIFFTAG_FILLORDER, l.FillOrder);
  // The codecs look at the samples alone; a palette is told as grey so that none is asked for.
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
               l.Photometric == PHOTOMETRIC_PALETTE ? std::uint16_t(PHOTOMETRIC_MINISBLACK) : l.Photometric);
  if (!TIFFSetField(t, TIFFTAG_COMPRESSION, l.Compression))
    Fail(*handle, "the compression cannot be written");
  if (l.Predictor != 1 && !TIFFSetField(t, TIFFTAG_PREDICTOR, l.Predictor))
    Refuse(TPictureLoss::Format, "its predictor cannot be written");
  if (l.HasT4) TIFFSetField(t, TIFFTAG_T4OPTIONS, l.T4);
  if (l.HasT6) TIFFSetField(t, TIFFTAG_T6OPTIONS, l.T6);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  return handle;
}

// What a worker compresses with: its handle, and a strip of the page to hand libtiff (which may
// change the buffer it is given: byte order, predictor).
struct TEncoder {
  std::unique_ptr<THandle> Tiff;
  std::vector<std::uint8_t> Strip;
};

// The turned page compressed as it was, through libtiff, strip by strip at the end of the file,
// in strips of about stripBytes, by workers side by side where the page is large; the strips are
// written in their order as they are done, a few ahead at most.
TStrips Encode(const TTurnedPage& page, const TLayout& l, std::uint32_t w, std::uint32_t h,
               std::size_t stripBytes, bool little, int workers, TWriter& out) {
  TStrips strips;
  const std::size_t rowBytes = page.RowBytes;
  strips.RowsPerStrip =
      std::uint32_t(std::clamp<std::size_t>(stripBytes / std::max<std::size_t>(rowBytes, 1), 1, h));
  const std::uint32_t perPlane = (h + strips.RowsPerStrip - 1) / strips.RowsPerStrip;
  const std::size_t count = std::size_t(perPlane) * std::size_t(l.Planes());
  if (page.Size < kSharedPageBytes) workers = 1;
  workers = int(std::min<std::size_t>(std::size_t(workers), count));
  // The first strip starts on a word boundary, the others right after it.
  out.Align();
  strips.Offsets.reserve(count);
  strips.Counts.reserve(count);
  // Handles are made as the workers want them, and passed on from strip to strip.
  std::mutex spareLock;
  std::vector<std::unique_ptr<TEncoder>> spare;
  std::vector<std::vector<std::uint8_t>> made(count);
  const auto encode = [&](std::size_t i) {
    std::unique_ptr<TEncoder> e;
    {
      const std::lock_guard<std::mutex> hold(spareLock);
      if (!spare.empty()) {
        e = std::move(spare.back());
        spare.pop_back();
      }
    }
    if (!e) {
      e = std::make_unique<TEncoder>();
      e->Tiff = OpenStripWriter(l, w, h, strips.RowsPerStrip, little);
    }
    const int p = int(i / perPlane);
    const std::uint32_t s = std::uint32_t(i % perPlane);
    const std::size_t bytes = std::min(strips.RowsPerStrip, h - s * strips.RowsPerStrip) * rowBytes;
    e->Strip.assign(page.Plane(p) + std::size_t(s) * strips.RowsPerStrip * rowBytes,
                    page.Plane(p) + std::size_t(s) * strips.RowsPerStrip * rowBytes + bytes);
    TStripFile& f = *e->Tiff->Write;
    f.Bytes.clear();
    if (TIFFWriteEncodedStrip(e->Tiff->get(), std::uint32_t(i), e->Strip.data(), tmsize_t(bytes)) < 0)
      Fail(*e->Tiff, "the strips cannot be written");
    // libtiff adds each strip at the end of its file, where this one is to begin.
    std::uint64_t* o = nullptr;
    std::uint64_t* c = nullptr;
    if (!TIFFGetField(e->Tiff->get(), TIFFTAG_STRIPOFFSETS, &o) ||
        !TIFFGetField(e->Tiff->get(), TIFFTAG_STRIPBYTECOUNTS, &c) || !o || !c || o[i] != f.Start ||
        c[i] != f.Bytes.size())
      Fail(*e->Tiff, "the strips cannot be written");
    f.Start += f.Bytes.size();
    made[i] = std::move(f.Bytes);
    const std::lock_guard<std::mutex> hold(spareLock);
    spare.push_back(std::move(e));
  };
  TOrderedWork work(workers > 1 ? std::size_t(workers) : 0);
  for (std::size_t i = 0; i < count; ++i)
    work.Add([&encode, i] { encode(i); },
             [&, i] {
               strips.Offsets.push_back(out.AppendHere(made[i].data(), made[i].size()));
               strips.Counts.push_back(std::uint32_t(made[i].size()));
               std::vector<std::uint8_t>().swap(made[i]);
             },
             workers > 1);
  work.Finish();
  return strips;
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
void ProvePage(const TTurnSource& written, std::uint32_t ifd, const TLayout& was, int op,
               const TTurnedPage& page, int workers) {
  try {
    const auto open = [&] {
      std::unique_ptr<THandle> h = OpenReading(written);
      if (!TIFFSetSubDirectory(h->get(), ifd)) Unproven("directory");
      return h;
    };
    std::unique_ptr<THandle> back = open();
    const TGridTurn turn{was.Width, was.Height, unsigned(was.BitsPerPixel()), op};
    const TLayout now = LayoutOf(back->get());
    if (!now.SameSamples(was) || now.Width != turn.TurnedWidth() || now.Height != turn.TurnedHeight())
      Unproven("layout");
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(back->get(), TIFFTAG_ORIENTATION, &orientation);
    if (orientation != ORIENTATION_TOPLEFT) Unproven("orientation");
    const TGridTurn as{now.Width, now.Height, turn.Bits, 1};
    ForEachBand(
        *back, now, PlanBands(back->get(), now), workers, open,
        [&](const std::uint8_t* band, std::size_t stride, std::size_t first, std::size_t count, int p) {
          if (!as.Matches(band, stride, first, count, page.Plane(p), page.RowBytes)) Unproven("samples");
        });
  } catch (const EPictureWouldLose&) {
    Unproven("layout");
  }
}

// The whole turned file read back: as many pages as the original.
void ProvePages(const TTurnSource& written, std::size_t pages) {
  std::unique_ptr<THandle> t = OpenReading(written);
  if (TIFFNumberOfDirectories(t->get()) != pages) Unproven("pages");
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

void TurnTiff(const TTurnSource& in, int turn, TTurnSink& sink) {
  std::uint8_t header[8] = {};
  if (in.Size() < 8) throw EPictureError("TIFF: the file ends early");
  in.Read(0, header, 8);
  const bool little = header[0] == 'I';
  const TTiffView view{header, 8, little};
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
    pages.push_back(ReadIfd(in, little, at, 0, &next));
    RefuseWhatCannotBeKept(pages.back(), little);
    at = next;
  }
  if (pages.empty()) throw EPictureError("TIFF: the file holds no picture");

  std::unique_ptr<THandle> tif = OpenReading(in);
  if (TIFFNumberOfDirectories(tif->get()) != pages.size())
    throw EPictureError("TIFF: damaged chain of directories");
  const int workers = TurnWorkers();
  TWriter out(little, sink);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!TIFFSetDirectory(tif->get(), tdir_t(i))) Fail(*tif, "damaged directory");
    const TLayout layout = LayoutOf(tif->get());
    const TEntry* o = pages[i].Find(kOrientation);
    // An orientation of other than one value libtiff ignores, and so does the viewer.
    const int op =
        ComposeOrientations(o && o->Count == 1 ? NormalOrientation(int(ValueOf(*o, little))) : 1, turn);
    const bool swap = OrientationSwapsSides(op);
    const std::uint32_t w = swap ? layout.Height : layout.Width, h = swap ? layout.Width : layout.Height;
    TTurnedPage page(TGridTurn{layout.Width, layout.Height, unsigned(layout.BitsPerPixel()), op},
                     layout.Planes());
    TurnPage(
        *tif, layout, op, workers,
        [&] {
          std::unique_ptr<THandle> h = OpenReading(in);
          if (!TIFFSetDirectory(h->get(), tdir_t(i))) Fail(*h, "damaged directory");
          return h;
        },
        page);
    const TStrips strips =
        Encode(page, layout, w, h, StoredStripBytes(tif->get(), layout), little, workers, out);
    TurnTags(pages[i], out, w, h, strips, swap, little);
    const std::uint32_t ifd = out.WriteIfd(pages[i]);
    out.Link(ifd);
    if (TiffTurnSpoilForTests) {
      std::vector<std::uint8_t> written = SinkBytes(sink);
      TiffTurnSpoilForTests(written);
      ReplaceSinkBytes(sink, written);
    }
    ProvePage(sink.Written(), ifd, layout, op, page, workers);
  }
  ProvePages(sink.Written(), pages.size());
}

std::vector<std::uint8_t> TurnTiff(const std::uint8_t* data, std::size_t size, int turn) {
  TMemorySink out;
  TurnTiff(TTurnSource::Memory(data, size), turn, out);
  return out.Take();
}

void (*TiffTurnSpoilForTests)(std::vector<std::uint8_t>& written) = nullptr;

}  // namespace lumetra
