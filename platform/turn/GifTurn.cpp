#include "platform/turn/GifTurn.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/pixels/Bitmap32.h"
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

int WriteToMemory(GifFileType* g, const GifByteType* data, int len) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(g->UserData);
  out->insert(out->end(), data, data + len);
  return len;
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
struct TFreeMap {
  void operator()(ColorMapObject* m) const { GifFreeMapObject(m); }
};
using TColourMap = std::unique_ptr<ColorMapObject, TFreeMap>;

TColourMap CopyOf(const ColorMapObject* map) {
  if (!map) return nullptr;
  TColourMap copy(GifMakeMapObject(map->ColorCount, map->Colors));
  if (!copy) throw EPictureError("GIF: damaged colour table");
  copy->SortFlag = map->SortFlag;
  return copy;
}

// One record of the file in its order: an extension with its blocks, or a frame.
struct TRecord {
  bool Frame = false;
  int Code = 0;
  std::vector<std::vector<std::uint8_t>> Blocks;  // of an extension, without their lengths
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlace = false;
  TColourMap Colours;                 // the frame's own table; null: the global one
  std::vector<GifPixelType> Indices;  // Width x Height, rows top-down
};

// The order in which an interlaced frame stores its rows.
template <class F>
void ForEachStoredRow(int height, bool interlace, F&& f) {
  if (!interlace) {
    for (int row = 0; row < height; ++row) f(row);
    return;
  }
  static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int row = kStart[pass]; row < height; row += kStep[pass]) f(row);
}

// A frame turned with a screen of w x h: its indices, and its rectangle where they now lie.
void TurnFrame(TRecord& f, int w, int h, int op) {
  TBitmap32 b(f.Width, f.Height);
  std::copy(f.Indices.begin(), f.Indices.end(), b.Bits());
  b = ApplyOrientation(b, op);
  std::transform(b.Bits(), b.Bits() + b.PixelCount(), f.Indices.begin(),
                 [](TColor32 v) { return GifPixelType(v); });
  const auto [x0, y0] = TurnedPoint(f.Left, f.Top, w, h, op);
  const auto [x1, y1] = TurnedPoint(f.Left + f.Width - 1, f.Top + f.Height - 1, w, h, op);
  f.Left = std::min(x0, x1), f.Top = std::min(y0, y1);
  f.Width = b.Width(), f.Height = b.Height();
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

struct TGif {
  int Width = 0, Height = 0, ColourResolution = 0, Background = 0;
  unsigned Aspect = 0;
  bool Gif89 = true;
  TColourMap Colours;
  std::vector<TRecord> Records;
  std::size_t End = 0;  // where the trailer ends in the file
};

TRecord ReadExtension(GifFileType* g) {
  TRecord r;
  GifByteType* block = nullptr;
  if (DGifGetExtension(g, &r.Code, &block) == GIF_ERROR) Fail(g->Error);
  while (block) {
    r.Blocks.emplace_back(block + 1, block + 1 + block[0]);
    if (DGifGetExtensionNext(g, &block) == GIF_ERROR) Fail(g->Error);
  }
  switch (r.Code) {
    case GRAPHICS_EXT_FUNC_CODE:
    case COMMENT_EXT_FUNC_CODE:
    case APPLICATION_EXT_FUNC_CODE:
      return r;
    case kPlainTextCode:
      throw EPictureWouldLose(TPictureLoss::Tag, "GIF: text drawn at places of the screen cannot be turned");
    default:
      throw EPictureWouldLose(TPictureLoss::Tag, "GIF: an extension of an unknown kind cannot be kept true");
  }
}

TRecord ReadFrame(GifFileType* g, std::uint64_t& pixels) {
  if (DGifGetImageDesc(g) == GIF_ERROR) Fail(g->Error);
  const GifImageDesc& d = g->Image;
  const TPictureLimits limits = PictureLimits();
  CheckPictureSize(d.Width, d.Height, limits, "GIF");
  pixels += std::uint64_t(d.Width) * std::uint64_t(d.Height);
  if (pixels > limits.MaxPixels) throw EPictureError("GIF: the frames hold more pixels than any picture may");
  TRecord f;
  f.Frame = true;
  f.Left = d.Left, f.Top = d.Top, f.Width = d.Width, f.Height = d.Height;
  f.Interlace = d.Interlace;
  f.Colours = CopyOf(d.ColorMap);
  f.Indices.resize(std::size_t(d.Width) * std::size_t(d.Height));
  ForEachStoredRow(d.Height, d.Interlace, [&](int row) {
    if (DGifGetLine(g, f.Indices.data() + std::size_t(row) * std::size_t(d.Width), d.Width) == GIF_ERROR)
      Fail(g->Error);
  });
  return f;
}

TGif Read(const std::uint8_t* data, std::size_t size) {
  TInput in{data, size, 0};
  int error = 0;
  std::unique_ptr<GifFileType, TCloseReader> g(DGifOpen(&in, ReadFromMemory, &error));
  if (!g) Fail(error);
  TGif gif;
  gif.Width = g->SWidth, gif.Height = g->SHeight;
  gif.ColourResolution = g->SColorResolution, gif.Background = g->SBackGroundColor;
  gif.Aspect = g->AspectByte;
  gif.Gif89 = size >= 6 && std::memcmp(data, "GIF87a", 6) != 0;
  gif.Colours = CopyOf(g->SColorMap);
  std::uint64_t pixels = 0;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(g.get(), &type) == GIF_ERROR) Fail(g->Error);
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE)
      gif.Records.push_back(ReadExtension(g.get()));
    else if (type == IMAGE_DESC_RECORD_TYPE)
      gif.Records.push_back(ReadFrame(g.get(), pixels));
  }
  gif.End = in.pos;
  return gif;
}

struct TCloseWriter {
  void operator()(GifFileType* g) const {
    int e = 0;
    EGifCloseFile(g, &e);
  }
};

// giflib keeps a copy of the last frame's own colour table and forgets it, without freeing it,
// when the next frame has none: freed here first.
void ReleaseFrameColours(GifFileType* g) {
  GifFreeMapObject(g->Image.ColorMap);
  g->Image.ColorMap = nullptr;
}

std::vector<std::uint8_t> Write(TGif& gif) {
  std::vector<std::uint8_t> out;
  int error = 0;
  std::unique_ptr<GifFileType, TCloseWriter> g(EGifOpen(&out, WriteToMemory, &error));
  if (!g) Fail(error);
  EGifSetGifVersion(g.get(), gif.Gif89);
  g->AspectByte = GifByteType(gif.Aspect);
  if (EGifPutScreenDesc(g.get(), gif.Width, gif.Height, gif.ColourResolution, gif.Background,
                        gif.Colours.get()) == GIF_ERROR)
    Fail(g->Error);
  for (TRecord& r : gif.Records) {
    if (!r.Frame) {
      if (EGifPutExtensionLeader(g.get(), r.Code) == GIF_ERROR) Fail(g->Error);
      for (const auto& b : r.Blocks)
        if (EGifPutExtensionBlock(g.get(), int(b.size()), b.data()) == GIF_ERROR) Fail(g->Error);
      if (EGifPutExtensionTrailer(g.get()) == GIF_ERROR) Fail(g->Error);
      continue;
    }
    ReleaseFrameColours(g.get());
    if (EGifPutImageDesc(g.get(), r.Left, r.Top, r.Width, r.Height, r.Interlace, r.Colours.get()) ==
        GIF_ERROR)
      Fail(g->Error);
    ForEachStoredRow(r.Height, r.Interlace, [&](int row) {
      if (EGifPutLine(g.get(), r.Indices.data() + std::size_t(row) * std::size_t(r.Width), r.Width) ==
          GIF_ERROR)
        Fail(g->Error);
    });
  }
  GifFileType* done = g.release();
  if (EGifCloseFile(done, &error) == GIF_ERROR) Fail(error);
  return out;
}

}  // namespace

std::vector<std::uint8_t> TurnGif(const std::uint8_t* data, std::size_t size, int turn) {
  TGif gif = Read(data, size);
  const int op = NormalOrientation(turn);
  const bool swap = OrientationSwapsSides(op);
  if (swap && gif.Aspect != 0 && gif.Aspect != kSquarePixels)
    throw EPictureWouldLose(TPictureLoss::Tag, "GIF: a quarter turn would change the shape of its pixels");
  for (TRecord& r : gif.Records) {
    if (r.Frame) {
      if (r.Left + r.Width > gif.Width || r.Top + r.Height > gif.Height)
        throw EPictureWouldLose(TPictureLoss::Frames, "GIF: a frame reaches beyond the screen");
      TurnFrame(r, gif.Width, gif.Height, op);
    } else if (r.Code == APPLICATION_EXT_FUNC_CODE && !r.Blocks.empty() &&
               std::string_view(reinterpret_cast<const char*>(r.Blocks[0].data()), r.Blocks[0].size()) ==
                   kXmpApplication) {
      TurnXmpBlocks(r.Blocks, swap);
    }
  }
  if (swap) std::swap(gif.Width, gif.Height);
  std::vector<std::uint8_t> out = Write(gif);
  // What follows the trailer (another program's data) stays after it.
  out.insert(out.end(), data + gif.End, data + size);
  return out;
}

}  // namespace lumetra
