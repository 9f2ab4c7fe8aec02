// The GIF turn on arbitrary bytes, the first byte picking the turn. A file it accepts is read
// back whole by giflib and checked, frame by frame and pixel by pixel (each moved on its own,
// apart from the turn of rows the turner uses), to be the original turned; else abort.
#include <gif_lib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/fuzz/FuzzCommon.h"
#include "platform/pixels/Orientation.h"
#include "platform/turn/GifTurn.h"

namespace {

struct TBytes {
  const std::uint8_t* p;
  std::size_t n, pos;
};

int ReadBytes(GifFileType* g, GifByteType* buf, int len) {
  auto* m = static_cast<TBytes*>(g->UserData);
  const std::size_t k = std::min<std::size_t>(std::size_t(std::max(len, 0)), m->n - m->pos);
  std::memcpy(buf, m->p + m->pos, k);
  m->pos += k;
  return int(k);
}

// The whole file read by giflib, or null.
struct TSlurp {
  TSlurp(const std::uint8_t* data, std::size_t size) : In{data, size, 0} {
    int error = 0;
    G = DGifOpen(&In, ReadBytes, &error);
    if (G && DGifSlurp(G) != GIF_OK) {
      DGifCloseFile(G, &error);
      G = nullptr;
    }
  }
  ~TSlurp() {
    int error = 0;
    if (G) DGifCloseFile(G, &error);
  }
  TBytes In;
  GifFileType* G = nullptr;
};

bool SameColours(const ColorMapObject* a, const ColorMapObject* b) {
  if (!a || !b) return !a && !b;
  return a->ColorCount == b->ColorCount &&
         std::memcmp(a->Colors, b->Colors, sizeof(GifColorType) * std::size_t(a->ColorCount)) == 0;
}

// The extension blocks but those of XMP packets (made to agree with the turn), as giflib keeps
// them: an extension's first block with its code, the others marked as going on.
std::vector<std::vector<std::uint8_t>> KeptBlocks(const ExtensionBlock* blocks, int count) {
  std::vector<std::vector<std::uint8_t>> kept;
  bool xmp = false;
  for (int i = 0; i < count; ++i) {
    const ExtensionBlock& e = blocks[i];
    if (e.Function != CONTINUE_EXT_FUNC_CODE)
      xmp = e.Function == APPLICATION_EXT_FUNC_CODE && e.ByteCount == 11 &&
            std::memcmp(e.Bytes, "XMP DataXMP", 11) == 0;
    if (xmp) continue;
    kept.emplace_back(1, std::uint8_t(e.Function));
    kept.back().insert(kept.back().end(), e.Bytes, e.Bytes + e.ByteCount);
  }
  return kept;
}

// Whether giflib's whole reading (DGifSlurp) reads the file as its records stand: after an
// extension without blocks it reads one block more, the next record's first bytes, and so takes the
// file for another.
bool SlurpReadsItsRecords(const std::uint8_t* data, std::size_t size) {
  TBytes in{data, size, 0};
  int error = 0;
  GifFileType* g = DGifOpen(&in, ReadBytes, &error);
  if (!g) return false;
  bool read = true;
  GifRecordType type;
  while (read && DGifGetRecordType(g, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
    int code = 0;
    GifByteType* block = nullptr;
    if (type == EXTENSION_RECORD_TYPE) {
      read = DGifGetExtension(g, &code, &block) == GIF_OK && block;
      while (read && block) read = DGifGetExtensionNext(g, &block) == GIF_OK;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      read = DGifGetImageDesc(g) == GIF_OK && DGifGetCode(g, &code, &block) == GIF_OK;
      while (read && block) read = DGifGetCodeNext(g, &block) == GIF_OK;
    }
  }
  DGifCloseFile(g, &error);
  return read;
}

// Whether turned is data's file turned by op, frame by frame.
bool IsTurned(const std::uint8_t* data, std::size_t size, const std::vector<std::uint8_t>& turned, int op) {
  // Where giflib's whole reading refuses what the turner read record by record, or reads it as
  // another file, it cannot judge the turn.
  if (!SlurpReadsItsRecords(data, size)) return true;
  TSlurp was(data, size);
  if (!was.G) return true;
  TSlurp now(turned.data(), turned.size());
  if (!now.G) return false;
  const GifFileType &a = *was.G, &b = *now.G;
  const bool swap = lumetra::OrientationSwapsSides(op);
  if (b.SWidth != (swap ? a.SHeight : a.SWidth) || b.SHeight != (swap ? a.SWidth : a.SHeight) ||
      b.SBackGroundColor != a.SBackGroundColor || !SameColours(a.SColorMap, b.SColorMap) ||
      a.ImageCount != b.ImageCount ||
      KeptBlocks(a.ExtensionBlocks, a.ExtensionBlockCount) !=
          KeptBlocks(b.ExtensionBlocks, b.ExtensionBlockCount))
    return false;
  for (int f = 0; f < a.ImageCount; ++f) {
    const SavedImage &x = a.SavedImages[f], &y = b.SavedImages[f];
    const GifImageDesc &dx = x.ImageDesc, &dy = y.ImageDesc;
    if (!SameColours(dx.ColorMap, dy.ColorMap) || dx.Interlace != dy.Interlace ||
        KeptBlocks(x.ExtensionBlocks, x.ExtensionBlockCount) !=
            KeptBlocks(y.ExtensionBlocks, y.ExtensionBlockCount) ||
        dx.Width * dx.Height != dy.Width * dy.Height)
      return false;
    for (int row = 0; row < dx.Height; ++row)
      for (int col = 0; col < dx.Width; ++col) {
        const auto [sx, sy] = lumetra::TurnedPoint(dx.Left + col, dx.Top + row, a.SWidth, a.SHeight, op);
        const int tx = sx - dy.Left, ty = sy - dy.Top;
        if (tx < 0 || ty < 0 || tx >= dy.Width || ty >= dy.Height ||
            y.RasterBits[ty * dy.Width + tx] != x.RasterBits[row * dx.Width + col])
          return false;
      }
  }
  return true;
}

}  // namespace

LUMETRA_PICTURE_FUZZER({
  if (size < 1) return 0;
  const int turn = 1 + data[0] % 8;
  std::vector<std::uint8_t> turned;
  try {
    turned = TurnGif(data + 1, size - 1, turn);
  } catch (const EPictureError&) {
    return 0;
  }
  if (!IsTurned(data + 1, size - 1, turned, turn)) std::abort();
})
