#include "platform/turn/GifTurn.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/pixels/Orientation.h"
#include "platform/pixels/PictureError.h"
#include "platform/turn/XmpOrientation.h"

namespace lumetra {

namespace {

constexpr int kPlainTextCode = 0x01;
// What the identifier block of an application extension holding XMP says.
constexpr std::string_view kXmpApplication = "XMP DataXMP";
// The aspect byte of square pixels ((49 + 15) / 64); 0 says nothing of them.
constexpr unsigned kSquarePixels = 49;
// The bytes of the header and logical screen descriptor, and of an image descriptor after its
// separator.
constexpr std::size_t kScreenBytes = 13, kImageBytes = 9;
// Rows of a frame decoded at a time.
constexpr std::size_t kBandRows = 64;

std::function<void(std::vector<std::uint8_t>&)>& TurnFault() {
  static std::function<void(std::vector<std::uint8_t>&)> fault;
  return fault;
}

struct TInput {
  const std::uint8_t* p;
  std::size_t n, pos;
};

int ReadFromMemory(GifFileType* g, GifByteType* buf, int len) {
  auto* m = static_cast<TInput*>(g->UserData);
  const std::size_t k = std::min<std::size_t>(std::size_t(std::max(len, 0)), m->n - m->pos);
  std::memcpy(buf, m->p + m->pos, k);
  m->pos += k;
  return int(k);
}

[[noreturn]] void Fail(int code) {
  const char* s = GifErrorString(code);
  throw EPictureError(std::string("GIF: ") + (s ? s : "damaged file"));
}

struct TCloseReader {
  void operator()(GifFileType* g) const {
    int e = 0;
    DGifCloseFile(g, &e);
  }
};

// giflib reading a GIF held in memory, record by record; Position says how far it has read.
struct TGifReader {
  TGifReader(const std::uint8_t* data, std::size_t size) : In{data, size, 0} {
    int error = 0;
    G.reset(DGifOpen(&In, ReadFromMemory, &error));
    if (!G) Fail(error);
  }
  GifRecordType NextRecord() {
    GifRecordType type;
    if (DGifGetRecordType(G.get(), &type) == GIF_ERROR) Fail(G->Error);
    return type;
  }
  GifFileType* operator->() const { return G.get(); }
  TInput In;
  std::unique_ptr<GifFileType, TCloseReader> G;
};

// An extension: its code and its blocks, without their lengths.
struct TExtension {
  int Code = 0;
  std::vector<std::vector<std::uint8_t>> Blocks;
};

TExtension ReadExtension(TGifReader& r) {
  TExtension e;
  GifByteType* block = nullptr;
  if (DGifGetExtension(r.G.get(), &e.Code, &block) == GIF_ERROR) Fail(r->Error);
  while (block) {
    e.Blocks.emplace_back(block + 1, block + 1 + block[0]);
    if (DGifGetExtensionNext(r.G.get(), &block) == GIF_ERROR) Fail(r->Error);
  }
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
TExtension TurnedExtension(TGifReader& r, bool swapSides) {
  TExtension e = ReadExtension(r);
  switch (e.Code) {
    case GRAPHICS_EXT_FUNC_CODE:
    case COMMENT_EXT_FUNC_CODE:
      return e;
    case APPLICATION_EXT_FUNC_CODE:
      if (!e.Blocks.empty() && std::string_view(reinterpret_cast<const char*>(e.Blocks[0].data()),
                                                e.Blocks[0].size()) == kXmpApplication)
        TurnXmpBlocks(e.Blocks, swapSides);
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

// A frame as its image descriptor states it, with where its raw descriptor lies in the file.
struct TFrame {
  GifImageDesc Desc;
  std::size_t At = 0;  // the descriptor's first byte after the separator
  unsigned CodeSize = 0;
  TGridTurn Turn;
  int Left = 0, Top = 0;  // of the turned rectangle
};

TFrame ReadFrameHead(TGifReader& r, int screenWidth, int screenHeight, int op) {
  TFrame f;
  f.At = r.In.pos;
  if (DGifGetImageDesc(r.G.get()) == GIF_ERROR) Fail(r->Error);
  f.Desc = r->Image;
  const GifImageDesc& d = f.Desc;
  CheckPictureSize(d.Width, d.Height, PictureLimits(), "GIF");
  // giflib has read the descriptor, the frame's own colour table and the LZW code size.
  const std::size_t tableEnd = f.At + kImageBytes + ColourTableBytes(r.In.p[f.At + 8]);
  if (r.In.pos != tableEnd + 1) throw EPictureError("GIF: damaged image descriptor");
  f.CodeSize = r.In.p[tableEnd];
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
      if (DGifGetLine(r.G.get(), band.data(), int(w)) == GIF_ERROR) Fail(r->Error);
      f(band.data(), row, std::size_t(1));
    });
    return;
  }
  for (std::size_t first = 0; first < h; first += kBandRows) {
    const std::size_t count = std::min(kBandRows, h - first);
    if (DGifGetLine(r.G.get(), band.data(), int(w * count)) == GIF_ERROR) Fail(r->Error);
    f(band.data(), first, count);
  }
}

void PutWord(std::vector<std::uint8_t>& out, int v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}

void PutExtension(std::vector<std::uint8_t>& out, const TExtension& e) {
  out.push_back(0x21);
  out.push_back(std::uint8_t(e.Code));
  for (const auto& b : e.Blocks) {
    out.push_back(std::uint8_t(b.size()));
    out.insert(out.end(), b.begin(), b.end());
  }
  out.push_back(0);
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
// colour table as they stand, and its indices, placed band by band into one turned grid.
void PutTurnedFrame(std::vector<std::uint8_t>& out, TGifReader& r, const TFrame& f,
                    std::vector<std::uint8_t>& turned, std::vector<std::uint8_t>& band) {
  const TGridTurn& t = f.Turn;
  const std::size_t w = t.TurnedWidth(), h = t.TurnedHeight();
  turned.resize(w * h);  // every cell is placed
  ForEachBand(r, f.Desc, band, [&](const std::uint8_t* rows, std::size_t first, std::size_t count) {
    t.Place(rows, t.Width, first, count, turned.data(), w);
  });
  out.push_back(0x2C);
  PutWord(out, f.Left);
  PutWord(out, f.Top);
  PutWord(out, int(w));
  PutWord(out, int(h));
  const std::uint8_t* packed = r.In.p + f.At + 8;
  out.insert(out.end(), packed, packed + 1 + ColourTableBytes(*packed));
  auto lzw = std::make_unique<TLzwWriter>(out, f.CodeSize);
  ForEachStoredRow(h, f.Desc.Interlace, [&](std::size_t row) { lzw->Put(turned.data() + row * w, w); });
  lzw->Finish();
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

// Reads the turned file back with giflib, record by record beside the original, and proves that
// it is the original turned: the screen, every extension (graphic control: delay, disposal,
// transparency; loop count, comments) as the turn leaves it, every frame's rectangle, interlacing
// and colour table, every frame's indices where the turn puts them (the original's decoded a
// band at a time against the turned frame decoded whole), and the bytes after the trailer.
void Prove(const std::uint8_t* data, std::size_t size, const std::vector<std::uint8_t>& out, int op) {
  TGifReader was(data, size), now(out.data(), out.size());
  const bool swap = OrientationSwapsSides(op);
  if (std::memcmp(data, out.data(), 6) != 0) Unproven("header");
  if (now->SWidth != (swap ? was->SHeight : was->SWidth) ||
      now->SHeight != (swap ? was->SWidth : was->SHeight) || now->SColorResolution != was->SColorResolution ||
      now->SBackGroundColor != was->SBackGroundColor || now->AspectByte != was->AspectByte ||
      !SameColours(now->SColorMap, was->SColorMap))
    Unproven("the screen or global colour table");
  std::vector<std::uint8_t> turned, band;
  for (int frame = 0;;) {
    const GifRecordType type = was.NextRecord();
    if (now.NextRecord() != type) Unproven("records");
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      const TExtension a = TurnedExtension(was, swap), b = ReadExtension(now);
      if (a.Code != b.Code || a.Blocks != b.Blocks)
        Unproven("extension before frame " + std::to_string(frame + 1));
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    ++frame;
    const TFrame f = ReadFrameHead(was, was->SWidth, was->SHeight, op);
    if (DGifGetImageDesc(now.G.get()) == GIF_ERROR) Fail(now->Error);
    const GifImageDesc& d = now->Image;
    const TGridTurn& t = f.Turn;
    const std::size_t w = t.TurnedWidth(), h = t.TurnedHeight();
    if (d.Left != f.Left || d.Top != f.Top || std::size_t(d.Width) != w || std::size_t(d.Height) != h ||
        d.Interlace != f.Desc.Interlace || !SameColours(d.ColorMap, f.Desc.ColorMap))
      Unproven("the place, size, interlacing or colour table of frame " + std::to_string(frame));
    turned.resize(w * h);
    ForEachStoredRow(h, d.Interlace, [&](std::size_t row) {
      if (DGifGetLine(now.G.get(), turned.data() + row * w, int(w)) == GIF_ERROR) Fail(now->Error);
    });
    ForEachBand(was, f.Desc, band, [&](const std::uint8_t* rows, std::size_t first, std::size_t count) {
      if (!t.Matches(rows, t.Width, first, count, turned.data(), w))
        Unproven("the pixels of frame " + std::to_string(frame));
    });
  }
  if (size - was.In.pos != out.size() - now.In.pos ||
      !std::equal(data + was.In.pos, data + size, out.begin() + std::ptrdiff_t(now.In.pos)))
    Unproven("the bytes after the trailer");
}

}  // namespace

void SetGifTurnFault(std::function<void(std::vector<std::uint8_t>&)> fault) {
  TurnFault() = std::move(fault);
}

std::vector<std::uint8_t> TurnGif(const std::uint8_t* data, std::size_t size, int turn) {
  TGifReader r(data, size);
  const int op = NormalOrientation(turn);
  const bool swap = OrientationSwapsSides(op);
  if (swap && r->AspectByte != 0 && r->AspectByte != kSquarePixels)
    throw EPictureWouldLose(TPictureLoss::Tag, "GIF: a quarter turn would change the shape of its pixels");
  // The header and screen as they stand but for its sides, and the global colour table.
  const std::size_t globalEnd = kScreenBytes + ColourTableBytes(data[10]);
  if (r.In.pos != globalEnd) throw EPictureError("GIF: damaged screen descriptor");
  std::vector<std::uint8_t> out;
  out.reserve(size + size / 4 + 4096);
  out.insert(out.end(), data, data + 6);
  PutWord(out, swap ? r->SHeight : r->SWidth);
  PutWord(out, swap ? r->SWidth : r->SHeight);
  out.insert(out.end(), data + 10, data + globalEnd);
  std::vector<std::uint8_t> turned, band;
  std::uint64_t pixels = 0;
  const std::uint64_t maxPixels = PictureLimits().MaxPixels;
  for (;;) {
    const GifRecordType type = r.NextRecord();
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      PutExtension(out, TurnedExtension(r, swap));
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      const TFrame f = ReadFrameHead(r, r->SWidth, r->SHeight, op);
      pixels += std::uint64_t(f.Desc.Width) * std::uint64_t(f.Desc.Height);
      if (pixels > maxPixels) throw EPictureError("GIF: the frames hold more pixels than any picture may");
      PutTurnedFrame(out, r, f, turned, band);
    }
  }
  out.push_back(0x3B);
  // What follows the trailer (another program's data) stays after it.
  out.insert(out.end(), data + r.In.pos, data + size);
  if (TurnFault()) TurnFault()(out);
  Prove(data, size, out, op);
  return out;
}

void TurnGif(const TTurnSource& in, int turn, TTurnSink& out) {
  std::vector<std::uint8_t> bytes(std::size_t(in.Size()));
  in.Read(0, bytes.data(), bytes.size());
  const std::vector<std::uint8_t> turned = TurnGif(bytes.data(), bytes.size(), turn);
  out.Append(turned.data(), turned.size());
}

}  // namespace lumetra
