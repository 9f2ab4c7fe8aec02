#include "platform/turn/GifTurn.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/pixels/Orientation.h"
#include "platform/pixels/PictureError.h"
#include "platform/turn/TurnThreads.h"
#include "platform/turn/XmpOrientation.h"

namespace lumetra {

namespace {

constexpr int kPlainTextCode = 0x01;
// What the identifier block of an application extension holding XMP says.
constexpr std::string_view kXmpApplication = "XMP DataXMP";
// The aspect byte of square pixels ((49 + 15) / 64); 0 says nothing of them.
constexpr unsigned kSquarePixels = 49;
// The bytes of the header and logical screen descriptor.
constexpr std::size_t kScreenBytes = 13;
// Rows of a frame decoded at a time.
constexpr std::size_t kBandRows = 64;

std::function<void(std::vector<std::uint8_t>&)>& TurnFault() {
  static std::function<void(std::vector<std::uint8_t>&)> fault;
  return fault;
}

// Bytes read in order through a buffer for giflib: a head given first (a screen made up for a
// frame read alone), then those of a file from a place on to its end, read a buffer at a time.
// What the source throws is kept (it must not cross giflib) and the reading ends there.
class TByteStream {
 public:
  TByteStream(const TTurnSource& source, std::uint64_t at, std::uint64_t end, std::vector<std::uint8_t> head)
      : source_(source), head_(std::move(head)), pos_(at), end_(end) {}
  int Read(std::uint8_t* to, int wanted) noexcept {
    const std::size_t n = std::size_t(std::max(wanted, 0));
    std::size_t done = 0;
    const std::size_t fromHead = std::min(n, head_.size() - headPos_);
    if (fromHead) std::memcpy(to, head_.data() + headPos_, fromHead);
    headPos_ += fromHead, done += fromHead;
    while (done < n && pos_ < end_ && !Error) {
      if (pos_ < bufferAt_ || pos_ >= bufferAt_ + bufferLength_) {
        try {
          bufferLength_ = std::size_t(std::min<std::uint64_t>(kBufferBytes, end_ - pos_));
          if (buffer_.size() < bufferLength_) buffer_.resize(bufferLength_);
          bufferAt_ = pos_;
          source_.Read(pos_, buffer_.data(), bufferLength_);
        } catch (...) {
          Error = std::current_exception();
          bufferLength_ = 0;
          break;
        }
      }
      const std::size_t k = std::min<std::size_t>(n - done, bufferAt_ + bufferLength_ - pos_);
      std::memcpy(to + done, buffer_.data() + (pos_ - bufferAt_), k);
      pos_ += k, done += k;
    }
    return int(done);
  }
  // Of the next byte in the file.
  std::uint64_t Position() const { return pos_; }
  std::exception_ptr Error;

 private:
  static constexpr std::size_t kBufferBytes = std::size_t(64) << 10;
  TTurnSource source_;
  std::vector<std::uint8_t> head_;
  std::size_t headPos_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t bufferAt_ = 0;
  std::size_t bufferLength_ = 0;
  std::uint64_t pos_, end_;
};

int ReadFromStream(GifFileType* g, GifByteType* buf, int len) {
  return static_cast<TByteStream*>(g->UserData)->Read(buf, len);
}

[[noreturn]] void ThrowGifError(const TByteStream& in, int code) {
  if (in.Error) std::rethrow_exception(in.Error);  // the file could not be read (it shrank, ...)
  const char* s = GifErrorString(code);
  throw EPictureError(std::string("GIF: ") + (s ? s : "damaged file"));
}

struct TCloseReader {
  void operator()(GifFileType* g) const {
    int e = 0;
    DGifCloseFile(g, &e);
  }
};

// giflib reading a GIF record by record from a place of a file; Position says how far it has read.
// It keeps nothing of the frames it has passed.
struct TGifReader {
  TGifReader(const TTurnSource& source, std::uint64_t at, std::uint64_t end,
             std::vector<std::uint8_t> head = {})
      : In(source, at, end, std::move(head)) {
    int error = 0;
    G.reset(DGifOpen(&In, ReadFromStream, &error));
    if (!G) ThrowGifError(In, error);
  }
  TGifReader(const TGifReader&) = delete;  // giflib holds In's address
  TGifReader& operator=(const TGifReader&) = delete;
  [[noreturn]] void Fail() const { ThrowGifError(In, G->Error); }
  GifRecordType NextRecord() {
    GifRecordType type;
    if (DGifGetRecordType(G.get(), &type) == GIF_ERROR) Fail();
    return type;
  }
  // The image descriptor, the frame's own colour table and its LZW code size read: the descriptor
  // in G->Image, no copy kept in G->SavedImages.
  void ReadImageDesc() {
    if (DGifGetImageDesc(G.get()) == GIF_ERROR) Fail();
    GifFreeSavedImages(G.get());
    G->ImageCount = 0;
  }
  // Passes over the frame's coded indices, block by block, to its empty block.
  void SkipPixels() {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(G.get(), &codeSize, &block) == GIF_ERROR) Fail();
    while (block)
      if (DGifGetCodeNext(G.get(), &block) == GIF_ERROR) Fail();
  }
  std::uint64_t Position() const { return In.Position(); }
  GifFileType* operator->() const { return G.get(); }
  TByteStream In;
  std::unique_ptr<GifFileType, TCloseReader> G;
};

// The screen of a frame read alone (TFrameReader): one pixel, no colour table.
std::vector<std::uint8_t> ScreenOfItsOwn() {
  return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
}

// giflib reading the one frame whose separator lies at at in a file of end bytes, as the only
// frame of a screen of its own, from its image descriptor on: a frame of the sides and interlacing
// read there before (the file has not changed since).
struct TFrameReader : TGifReader {
  TFrameReader(const TTurnSource& source, std::uint64_t at, std::uint64_t end, int width, int height,
               bool interlace)
      : TGifReader(source, at, end, ScreenOfItsOwn()) {
    if (NextRecord() != IMAGE_DESC_RECORD_TYPE) throw EPictureError("GIF: damaged frame");
    ReadImageDesc();
    if (G->Image.Width != width || G->Image.Height != height || G->Image.Interlace != interlace)
      throw EPictureError("GIF: the file changed as it was read");
  }
};

// An extension: its code and its blocks, without their lengths.
struct TExtension {
  int Code = 0;
  std::vector<std::vector<std::uint8_t>> Blocks;
};

// An extension read a block at a time: its code, and the block at hand (its length first; null
// after the last).
class TExtensionBlocks {
 public:
  explicit TExtensionBlocks(TGifReader& r) : r_(r) {
    if (DGifGetExtension(r.G.get(), &Code, &block_) == GIF_ERROR) r.Fail();
  }
  const GifByteType* Block() const { return block_; }
  void Advance() {
    if (DGifGetExtensionNext(r_.G.get(), &block_) == GIF_ERROR) r_.Fail();
  }
  int Code = 0;

 private:
  TGifReader& r_;
  GifByteType* block_ = nullptr;
};

// Extensions of more bytes than this (but XMP packets) are not held whole: the rest of their blocks
// are written or compared as they are read.
constexpr std::size_t kHeldExtensionBytes = std::size_t(1) << 20;

// The blocks of x from the one at hand on added to e, without their lengths, until those added
// hold most bytes or more (where they do, x is left at the next).
void ReadBlocks(TExtensionBlocks& x, TExtension& e, std::size_t most) {
  e.Code = x.Code;
  for (std::size_t held = 0; x.Block() && held < most; x.Advance()) {
    const GifByteType* b = x.Block();
    e.Blocks.emplace_back(b + 1, b + 1 + b[0]);
    held += b[0] + std::size_t(1);
  }
}

bool IsXmp(const TExtension& e) {
  return e.Code == APPLICATION_EXT_FUNC_CODE && !e.Blocks.empty() &&
         std::string_view(reinterpret_cast<const char*>(e.Blocks[0].data()), e.Blocks[0].size()) ==
             kXmpApplication;
}

// The extension x as far as it is held: its first blocks, or all of it where it is small or holds
// an XMP packet (which is rewritten whole).
TExtension HeldExtension(TExtensionBlocks& x) {
  TExtension e;
  ReadBlocks(x, e, kHeldExtensionBytes);
  if (IsXmp(e)) ReadBlocks(x, e, SIZE_MAX);
  return e;
}

// An XMP packet stored in a GIF is read as sub-blocks whose lengths are bytes of the packet,
// ending in a trailer on which every such reading lands on the terminator. The blocks are the
// packet and its trailer as they stand; they come back agreeing with the turned pixels, split as a
// reader splits them.
void TurnXmpBlocks(std::vector<std::vector<std::uint8_t>>& blocks, bool swapSides) {
  std::string raw;
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    raw.push_back(char(blocks[i].size()));
    raw.append(blocks[i].begin(), blocks[i].end());
  }
  const std::size_t endTag = raw.find("<?xpacket end");
  const std::size_t close = endTag == std::string::npos ? endTag : raw.find("?>", endTag);
  if (close == std::string::npos) return;  // no packet read here; as it stands
  std::string packet = raw.substr(0, close + 2);
  TurnXmpPacket(packet, swapSides);
  raw.replace(0, close + 2, packet);
  std::vector<std::vector<std::uint8_t>> split(1, blocks[0]);
  std::size_t at = 0;
  while (at < raw.size()) {
    const std::size_t length = std::uint8_t(raw[at]);
    if (length == 0 || length > raw.size() - at - 1)
      throw EPictureWouldLose(TPictureLoss::Tag, "GIF: the XMP packet's trailer is damaged");
    split.emplace_back(raw.begin() + std::ptrdiff_t(at + 1), raw.begin() + std::ptrdiff_t(at + 1 + length));
    at += 1 + length;
  }
  blocks = std::move(split);
}

// The extension as the turned file holds it: refused where it cannot be kept true, an XMP packet
// made to agree with the turned pixels, any other as it stands.
TExtension TurnedExtension(TExtension e, bool swapSides) {
  switch (e.Code) {
    case GRAPHICS_EXT_FUNC_CODE:
    case COMMENT_EXT_FUNC_CODE:
      return e;
    case APPLICATION_EXT_FUNC_CODE:
      if (IsXmp(e)) TurnXmpBlocks(e.Blocks, swapSides);
      return e;
    case kPlainTextCode:
      throw EPictureWouldLose(TPictureLoss::Tag, "GIF: text drawn at places of the screen cannot be turned");
    default:
      throw EPictureWouldLose(TPictureLoss::Tag, "GIF: an extension of an unknown kind cannot be kept true");
  }
}

// The bytes of a colour table whose packed field (of a screen or an image descriptor) is packed.
std::size_t ColourTableBytes(std::uint8_t packed) {
  return packed & 0x80 ? std::size_t(3) << ((packed & 7) + 1) : 0;
}

// A frame as its image descriptor states it, with where it lies in the file.
struct TFrame {
  GifImageDesc Desc;                  // its colour table read from Colours, not here
  std::uint64_t At = 0;               // the descriptor's first byte after the separator
  std::vector<std::uint8_t> Colours;  // the packed field and the frame's own colour table, raw
  unsigned CodeSize = 0;
  TGridTurn Turn;
  int Left = 0, Top = 0;  // of the turned rectangle
};

// The frame whose separator r has just read, its head checked and its rectangle turned; r is left
// before its coded indices. r->Image holds its colour table until r reads on.
TFrame ReadFrameHead(TGifReader& r, const TTurnSource& in, int screenWidth, int screenHeight, int op) {
  TFrame f;
  f.At = r.Position();
  r.ReadImageDesc();
  f.Desc = r->Image;
  f.Desc.ColorMap = nullptr;
  const GifImageDesc& d = f.Desc;
  CheckPictureSize(d.Width, d.Height, PictureLimits(), "GIF");
  // giflib has read the descriptor, the frame's own colour table and the LZW code size.
  std::uint8_t packed = 0;
  in.Read(f.At + 8, &packed, 1);
  f.Colours.resize(1 + ColourTableBytes(packed) + 1);
  in.Read(f.At + 8, f.Colours.data(), f.Colours.size());
  if (r.Position() != f.At + 8 + f.Colours.size()) throw EPictureError("GIF: damaged image descriptor");
  f.CodeSize = f.Colours.back();
  f.Colours.pop_back();
  if (d.Left + d.Width > screenWidth || d.Top + d.Height > screenHeight)
    throw EPictureWouldLose(TPictureLoss::Frames, "GIF: a frame reaches beyond the screen");
  f.Turn = TGridTurn{std::size_t(d.Width), std::size_t(d.Height), 8, op};
  const auto [x0, y0] = TurnedPoint(d.Left, d.Top, screenWidth, screenHeight, op);
  const auto [x1, y1] =
      TurnedPoint(d.Left + d.Width - 1, d.Top + d.Height - 1, screenWidth, screenHeight, op);
  f.Left = std::min(x0, x1), f.Top = std::min(y0, y1);
  return f;
}

// The order in which an interlaced frame stores its rows.
template <class F>
void ForEachStoredRow(std::size_t height, bool interlace, F&& f) {
  if (!interlace) {
    for (std::size_t row = 0; row < height; ++row) f(row);
    return;
  }
  static constexpr std::size_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (std::size_t row = kStart[pass]; row < height; row += kStep[pass]) f(row);
}

// The frame's indices decoded a band of rows at a time (a row at a time where interlaced, its
// rows not being stored in order): f(rows, first, count).
template <class F>
void ForEachBand(TGifReader& r, const GifImageDesc& d, std::vector<std::uint8_t>& band, F&& f) {
  const std::size_t w = std::size_t(d.Width), h = std::size_t(d.Height);
  band.resize(w * std::min(h, kBandRows));
  if (d.Interlace) {
    ForEachStoredRow(h, true, [&](std::size_t row) {
      if (DGifGetLine(r.G.get(), band.data(), int(w)) == GIF_ERROR) r.Fail();
      f(band.data(), row, std::size_t(1));
    });
    return;
  }
  for (std::size_t first = 0; first < h; first += kBandRows) {
    const std::size_t count = std::min(kBandRows, h - first);
    if (DGifGetLine(r.G.get(), band.data(), int(w * count)) == GIF_ERROR) r.Fail();
    f(band.data(), first, count);
  }
}

void PutWord(std::vector<std::uint8_t>& out, int v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}

// The extension's introducer, code and blocks; its terminator where whole.
void PutExtension(std::vector<std::uint8_t>& out, const TExtension& e, bool whole) {
  out.push_back(0x21);
  out.push_back(std::uint8_t(e.Code));
  for (const auto& b : e.Blocks) {
    out.push_back(std::uint8_t(b.size()));
    out.insert(out.end(), b.begin(), b.end());
  }
  if (whole) out.push_back(0);
}

// The LZW coding of a frame's indices as GIF stores them, with the minimum code size given (so
// that every index is kept as it is, whatever the size of its colour table), in sub-blocks ending
// in an empty one. Strings are found in a hash of (prefix, index); the code size grows and the
// table is cleared at the points where every GIF decoder expects it.
class TLzwWriter {
 public:
  TLzwWriter(std::vector<std::uint8_t>& out, unsigned minCodeSize)
      : Out(out), MinSize(std::max(2u, minCodeSize)), Clear(1u << MinSize) {
    Out.push_back(std::uint8_t(MinSize));
    Reset();
    Code(Clear);
  }
  void Put(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned v = p[i];
      if (v >= Clear) throw EPictureError("GIF: an index beyond the LZW code size");
      if (Prefix < 0) {
        Prefix = int(v);
        continue;
      }
      const std::uint32_t key = (std::uint32_t(Prefix) << 8 | v) + 1;
      std::uint32_t slot = (key * 2654435761u) >> (32 - kHashBits);
      while (Keys[slot] != 0 && Keys[slot] != key) slot = (slot + 1) & (kHashSize - 1);
      if (Keys[slot] == key) {
        Prefix = Codes[slot];
        continue;
      }
      Code(unsigned(Prefix));
      Grow();
      Keys[slot] = key;
      Codes[slot] = std::uint16_t(Last);
      if (Last == kMaxCode) {
        Code(Clear);
        Reset();
      }
      Prefix = int(v);
    }
  }
  void Finish() {
    if (Prefix >= 0) {
      Code(unsigned(Prefix));
      Grow();  // as a decoder counts the code read
    }
    Code(Clear + 1);
    if (Count) Byte(std::uint8_t(Bits));
    if (BlockLength) EndBlock();
    Out.push_back(0);
  }

 private:
  static constexpr unsigned kMaxCode = 4095, kHashBits = 13, kHashSize = 1u << kHashBits;
  void Reset() {
    std::fill(std::begin(Keys), std::end(Keys), 0u);
    Size = MinSize + 1;
    Last = Clear + 1;
  }
  // A code's entry counted: the next code is a bit wider once this one fills its width.
  void Grow() {
    ++Last;
    if (Last >= (1u << Size) && Size < 12) ++Size;
  }
  void Code(unsigned c) {
    Bits |= std::uint64_t(c) << Count;
    Count += Size;
    while (Count >= 8) {
      Byte(std::uint8_t(Bits));
      Bits >>= 8;
      Count -= 8;
    }
  }
  void Byte(std::uint8_t b) {
    Block[BlockLength++] = b;
    if (BlockLength == 255) EndBlock();
  }
  void EndBlock() {
    Out.push_back(std::uint8_t(BlockLength));
    Out.insert(Out.end(), Block, Block + BlockLength);
    BlockLength = 0;
  }
  std::vector<std::uint8_t>& Out;
  const unsigned MinSize, Clear;
  unsigned Size = 0, Last = 0;
  int Prefix = -1;
  std::uint64_t Bits = 0;
  unsigned Count = 0;
  std::uint8_t Block[255];
  std::size_t BlockLength = 0;
  std::uint32_t Keys[kHashSize];
  std::uint16_t Codes[kHashSize];
};

// Writes the frame turned: its descriptor with the turned rectangle, its packed field and own
// colour table as they stand, and its indices, placed band by band into one turned grid. r stands
// before the frame's coded indices.
void PutTurnedFrame(std::vector<std::uint8_t>& out, TGifReader& r, const TFrame& f) {
  const TGridTurn& t = f.Turn;
  const std::size_t w = t.TurnedWidth(), h = t.TurnedHeight();
  const auto turned = std::make_unique_for_overwrite<std::uint8_t[]>(w * h);  // every cell is placed
  std::vector<std::uint8_t> band;
  ForEachBand(r, f.Desc, band, [&](const std::uint8_t* rows, std::size_t first, std::size_t count) {
    t.Place(rows, t.Width, first, count, turned.get(), w);
  });
  out.push_back(0x2C);
  PutWord(out, f.Left);
  PutWord(out, f.Top);
  PutWord(out, int(w));
  PutWord(out, int(h));
  out.insert(out.end(), f.Colours.begin(), f.Colours.end());
  auto lzw = std::make_unique<TLzwWriter>(out, f.CodeSize);
  ForEachStoredRow(h, f.Desc.Interlace, [&](std::size_t row) { lzw->Put(turned.get() + row * w, w); });
  lzw->Finish();
}

// The threads that turn or prove frames: the turn's workers; none on one processor.
std::size_t FrameThreads() {
  const int n = TurnWorkers();
  return n <= 1 ? 0 : std::size_t(n);
}

// Frames of fewer pixels are turned or proved where they are read: a thread would cost more.
constexpr std::uint64_t kPixelsAside = 16384;

bool WorthAThread(const TFrame& f) {
  return std::uint64_t(f.Desc.Width) * std::uint64_t(f.Desc.Height) >= kPixelsAside;
}

// Runs body, handing its frames to work; where body throws, the error of a frame given before is
// thrown in its place.
template <class F>
void InFileOrder(TOrderedWork& work, F&& body) {
  try {
    body();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    work.ThrowEarlier();
    std::rethrow_exception(error);
  }
  work.Finish();
}

bool SameColours(const ColorMapObject* a, const ColorMapObject* b) {
  if (!a || !b) return !a && !b;
  return a->ColorCount == b->ColorCount && a->SortFlag == b->SortFlag &&
         std::memcmp(a->Colors, b->Colors, sizeof(GifColorType) * std::size_t(a->ColorCount)) == 0;
}

[[noreturn]] void Unproven(const std::string& what) {
  throw EPictureWouldLose(
      TPictureLoss::Unspecified,
      "GIF: the turned file does not read back as the picture turned (" + what + "); it was not written");
}

// Whether the bytes of a from at on are those of b from bAt on, to both ends.
bool SameTail(const TTurnSource& a, std::uint64_t at, const TTurnSource& b, std::uint64_t bAt) {
  if (a.Size() - at != b.Size() - bAt) return false;
  std::vector<std::uint8_t> x(std::size_t(64) << 10), y(x.size());
  while (at < a.Size()) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(x.size(), a.Size() - at));
    a.Read(at, x.data(), n);
    b.Read(bAt, y.data(), n);
    if (std::memcmp(x.data(), y.data(), n) != 0) return false;
    at += n, bAt += n;
  }
  return true;
}

// Reads the turned file back from out with giflib, record by record beside the original read again
// from in, and proves that it is the original turned: the screen, every extension (graphic
// control: delay, disposal, transparency; loop count, comments) as the turn leaves it, every
// frame's rectangle, interlacing and colour table, every frame's indices where the turn puts them
// (the original's decoded a band at a time against the turned frame decoded whole, frames proved
// on threads of their own), and the bytes after the trailer.
void Prove(const TTurnSource& in, TTurnSink& out, int op) {
  const TTurnSource back = out.Written();  // read from the frames' threads too
  const std::uint64_t outSize = back.Size();
  std::uint8_t header[2][6];
  in.Read(0, header[0], 6);
  back.Read(0, header[1], 6);
  if (std::memcmp(header[0], header[1], 6) != 0) Unproven("header");
  TGifReader was(in, 0, in.Size()), now(back, 0, outSize);
  const bool swap = OrientationSwapsSides(op);
  if (now->SWidth != (swap ? was->SHeight : was->SWidth) ||
      now->SHeight != (swap ? was->SWidth : was->SHeight) || now->SColorResolution != was->SColorResolution ||
      now->SBackGroundColor != was->SBackGroundColor || now->AspectByte != was->AspectByte ||
      !SameColours(now->SColorMap, was->SColorMap))
    Unproven("the screen or global colour table");
  TOrderedWork work(FrameThreads());
  InFileOrder(work, [&] {
    for (int frame = 0;;) {
      const GifRecordType type = was.NextRecord();
      if (now.NextRecord() != type) Unproven("records");
      if (type == TERMINATE_RECORD_TYPE) break;
      if (type == EXTENSION_RECORD_TYPE) {
        TExtensionBlocks x(was), y(now);
        const TExtension a = TurnedExtension(HeldExtension(x), swap), b = HeldExtension(y);
        bool same = a.Code == b.Code && a.Blocks == b.Blocks;
        // The rest of a long one, block by block.
        while (same && (x.Block() || y.Block())) {
          same =
              x.Block() && y.Block() && std::memcmp(x.Block(), y.Block(), x.Block()[0] + std::size_t(1)) == 0;
          if (same) x.Advance(), y.Advance();
        }
        if (!same) Unproven("extension before frame " + std::to_string(frame + 1));
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) continue;
      ++frame;
      const std::uint64_t nowAt = now.Position();
      const TFrame f = ReadFrameHead(was, in, was->SWidth, was->SHeight, op);
      now.ReadImageDesc();
      const GifImageDesc& d = now->Image;
      const TGridTurn& t = f.Turn;
      const std::size_t w = t.TurnedWidth(), h = t.TurnedHeight();
      if (d.Left != f.Left || d.Top != f.Top || std::size_t(d.Width) != w || std::size_t(d.Height) != h ||
          d.Interlace != f.Desc.Interlace || !SameColours(d.ColorMap, was->Image.ColorMap))
        Unproven("the place, size, interlacing or colour table of frame " + std::to_string(frame));
      was.SkipPixels();
      now.SkipPixels();
      work.Add(
          [&, f, nowAt, frame] {
            const TGridTurn& t = f.Turn;
            const std::size_t w = t.TurnedWidth(), h = t.TurnedHeight();
            TFrameReader a(in, f.At - 1, in.Size(), f.Desc.Width, f.Desc.Height, f.Desc.Interlace),
                b(back, nowAt - 1, outSize, int(w), int(h), f.Desc.Interlace);
            const auto turned = std::make_unique_for_overwrite<std::uint8_t[]>(w * h);  // every row read
            std::vector<std::uint8_t> band;
            ForEachStoredRow(h, f.Desc.Interlace, [&](std::size_t row) {
              if (DGifGetLine(b.G.get(), turned.get() + row * w, int(w)) == GIF_ERROR) b.Fail();
            });
            ForEachBand(a, f.Desc, band, [&](const std::uint8_t* rows, std::size_t first, std::size_t count) {
              if (!t.Matches(rows, t.Width, first, count, turned.get(), w))
                Unproven("the pixels of frame " + std::to_string(frame));
            });
          },
          {}, WorthAThread(f));
    }
  });
  if (!SameTail(in, was.Position(), back, now.Position())) Unproven("the bytes after the trailer");
}

}  // namespace

void SetGifTurnFault(std::function<void(std::vector<std::uint8_t>&)> fault) {
  TurnFault() = std::move(fault);
}

std::vector<std::uint8_t> TurnGif(const std::uint8_t* data, std::size_t size, int turn) {
  TMemorySink out;
  TurnGif(TTurnSource::Memory(data, size), turn, out);
  return out.Take();
}

void TurnGif(const TTurnSource& in, int turn, TTurnSink& out) {
  TGifReader r(in, 0, in.Size());
  const int op = NormalOrientation(turn);
  const bool swap = OrientationSwapsSides(op);
  if (swap && r->AspectByte != 0 && r->AspectByte != kSquarePixels)
    throw EPictureWouldLose(TPictureLoss::Tag, "GIF: a quarter turn would change the shape of its pixels");
  // The header and screen as they stand but for its sides, and the global colour table.
  std::vector<std::uint8_t> head(kScreenBytes);
  in.Read(0, head.data(), head.size());
  head.resize(kScreenBytes + ColourTableBytes(head[10]));
  if (r.Position() != head.size()) throw EPictureError("GIF: damaged screen descriptor");
  in.Read(kScreenBytes, head.data() + kScreenBytes, head.size() - kScreenBytes);
  if (swap) {
    std::swap(head[6], head[8]);
    std::swap(head[7], head[9]);
  }
  out.Append(head.data(), head.size());
  std::uint64_t pixels = 0;
  const std::uint64_t maxPixels = PictureLimits().MaxPixels;
  TOrderedWork work(FrameThreads());
  InFileOrder(work, [&] {
    for (;;) {
      const GifRecordType type = r.NextRecord();
      if (type == TERMINATE_RECORD_TYPE) break;
      if (type == EXTENSION_RECORD_TYPE) {
        TExtensionBlocks x(r);
        auto bytes = std::make_shared<std::vector<std::uint8_t>>();
        const TExtension e = TurnedExtension(HeldExtension(x), swap);
        PutExtension(*bytes, e, !x.Block());
        if (!x.Block()) {
          work.Add(
              {}, [bytes, &out] { out.Append(bytes->data(), bytes->size()); }, false);
          continue;
        }
        // A long one is written through once what comes before it is written.
        work.Finish();
        out.Append(bytes->data(), bytes->size());
        for (; x.Block(); x.Advance()) out.Append(x.Block(), x.Block()[0] + std::size_t(1));
        const std::uint8_t terminator = 0;
        out.Append(&terminator, 1);
      } else if (type == IMAGE_DESC_RECORD_TYPE) {
        const TFrame f = ReadFrameHead(r, in, r->SWidth, r->SHeight, op);
        pixels += std::uint64_t(f.Desc.Width) * std::uint64_t(f.Desc.Height);
        if (pixels > maxPixels) throw EPictureError("GIF: the frames hold more pixels than any picture may");
        const std::uint64_t codedAt = r.Position();
        r.SkipPixels();
        // The frame coded again takes about the bytes it took.
        const std::size_t coded = std::size_t(r.Position() - codedAt);
        auto bytes = std::make_shared<std::vector<std::uint8_t>>();
        work.Add(
            [&in, f, bytes, coded] {
              bytes->reserve(16 + f.Colours.size() + coded + coded / 8);
              TFrameReader frame(in, f.At - 1, in.Size(), f.Desc.Width, f.Desc.Height, f.Desc.Interlace);
              PutTurnedFrame(*bytes, frame, f);
            },
            [bytes, &out] {
              out.Append(bytes->data(), bytes->size());
              *bytes = {};
            },
            WorthAThread(f));
      }
    }
  });
  const std::uint8_t trailer = 0x3B;
  out.Append(&trailer, 1);
  // What follows the trailer (another program's data) stays after it.
  std::vector<std::uint8_t> chunk(std::size_t(64) << 10);
  for (std::uint64_t at = r.Position(); at < in.Size();) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(chunk.size(), in.Size() - at));
    in.Read(at, chunk.data(), n);
    out.Append(chunk.data(), n);
    at += n;
  }
  if (TurnFault()) {
    std::vector<std::uint8_t> bytes = SinkBytes(out);
    TurnFault()(bytes);
    ReplaceSinkBytes(out, bytes);
  }
  Prove(in, out, op);
}

}  // namespace lumetra
