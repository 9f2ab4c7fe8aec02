/*
 * Proves a turned picture file by reading it back. The original and the turned file are each split
 * into parts: DCX pages, icon images, or the whole file. Each turned part must decode to the
 * original part's picture turned. For PNM, PNG, TGA, PCX and icon images, whose 8-bit picture
 * could hide a difference, the stored samples are also compared as grids related by one
 * orientation operation. ProvenTurn first lets a test hook damage the turned bytes, then refuses
 * any mismatch with EPictureWouldLose.
 */
#include "platform/turn/TurnProof.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/ByteRange.h"
#include "platform/pixels/Orientation.h"
#include "platform/pixels/PictureError.h"
#include "platform/turn/PngTurn.h"

namespace lumetra {

namespace {

using TIn = picture_detail::TByteRange;

// Atomic, so a hook set by a test on one thread and read by a turn on another do not race.
std::atomic<TTurnDamage> gDamage{nullptr};

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The operation that undoes o.
int InverseOrientation(int o) {
  // Orientations 6 and 8 are the two quarter turns and undo each other. Every other operation
  // (identity, the mirrors, the half turn) is its own inverse.
  o = NormalOrientation(o);
  return o == 6 ? 8 : o == 8 ? 6 : o;
}

// One picture of a file as a file of its own that the viewer reads: a page of a DCX, an image
// of an icon file (a PNG, or a DIB given a directory of its own), or the whole file.
struct TPart {
  const std::uint8_t* Data = nullptr;
  std::size_t Size = 0;
  TPictureFormat Format = TPictureFormat::Unknown;
  std::vector<std::uint8_t> Own;  // the bytes where the part is made here
  // A part built here has Data left null, so its bytes come from Own; a part sliced from the file
  // has Own empty.
  const std::uint8_t* Bytes() const { return Own.empty() ? Data : Own.data(); }
};

// The 6-byte icon file header plus one 16-byte directory entry, so an image copied right after it
// starts at offset 22.
constexpr std::size_t kIconHead = 6 + 16;  // the directory of an icon file of one image

std::vector<TPart> Parts(const std::uint8_t* data, std::size_t size, TPictureFormat format) {
  std::vector<TPart> parts;
  if (format == TPictureFormat::Dcx) {
    for (const TFilePart& page : DcxPages(data, size))
      parts.push_back({data + page.At, page.Size, TPictureFormat::Pcx, {}});
    return parts;
  }
  if (format != TPictureFormat::Ico) {
    parts.push_back({data, size, format, {}});
    return parts;
  }
  const TIn in{data, size, "ICO"};
  // The image count sits at offset 4; the directory of count 16-byte entries follows the 6-byte
  // header and must lie wholly within the file.
  const unsigned count = in.U16(4);
  in.Need(6, std::size_t(count) * 16);
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t entry = 6 + std::size_t(i) * 16;
    // Each entry holds the image's byte length at +8 and its offset at +12; the first 12 bytes
    // (sides, colours, planes, bits, length) are kept for the new directory.
    const std::uint32_t length = in.U32(entry + 8), at = in.U32(entry + 12);
    in.Need(at, length);
    // An image that starts with the PNG signature is proven as a PNG of its own rather than as an
    // icon.
    if (length >= 8 && std::memcmp(data + at, kPngSignature, 8) == 0) {
      parts.push_back({data + at, length, TPictureFormat::Png, {}});
      continue;
    }
    TPart p{nullptr, kIconHead + length, TPictureFormat::Ico, {}};
    p.Own.assign(data, data + 6);
    // Sets the image count, stored little-endian at bytes 4 and 5, to one.
    p.Own[4] = 1, p.Own[5] = 0;
    p.Own.insert(p.Own.end(), data + entry, data + entry + 12);
    // The new entry's offset is kIconHead, pointing just past this one-entry directory.
    p.Own.insert(p.Own.end(), {std::uint8_t(kIconHead), 0, 0, 0});
    p.Own.insert(p.Own.end(), data + at, data + at + length);
    parts.push_back(std::move(p));
  }
  return parts;
}

// A grid of samples as a file stores them, rows Stride bytes apart.
struct TGrid {
  std::vector<std::uint8_t> Own;  // where the samples are read into a grid here
  const std::uint8_t* Rows = nullptr;
  std::size_t Stride = 0, Width = 0, Height = 0;
  unsigned Bits = 0;
};

// Whether turned holds the stored grid turned by op.
bool GridHolds(const TGrid& stored, const TGrid& turned, int op) {
  const TGridTurn t{stored.Width, stored.Height, stored.Bits, op};
  // The bits and the turned sides must agree, and the turned stride must hold a turned row, before
  // any sample is compared.
  return turned.Bits == stored.Bits && turned.Width == t.TurnedWidth() && turned.Height == t.TurnedHeight() &&
         turned.Stride >= t.TurnedRowBytes() &&
         t.Matches(stored.Rows, stored.Stride, 0, stored.Height, turned.Rows, turned.Stride);
}

bool PnmSpace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The cells of a TGA picture, one pixel each, as stored (run-length coding undone).
std::vector<std::uint8_t> TgaCells(const TIn& in, std::size_t& at, std::size_t count, std::size_t px,
                                   bool rle) {
  if (!rle) {
    in.Need(at, count * px);
    at += count * px;
    // Unpacked cells are returned as a copy of the stored bytes, so both paths give the caller an
    // owned vector.
    return std::vector<std::uint8_t>(in.p + at - count * px, in.p + at);
  }
  std::vector<std::uint8_t> cells(count * px);
  for (std::size_t i = 0; i < count;) {
    const unsigned head = in.U8(at++);
    // A packet header's low 7 bits give the run less one, clipped to the cells left. For example,
    // 0x83 gives 4 and with the high bit set means one pixel repeated four times; 0x03 would mean
    // four literal pixels.
    const std::size_t run = std::min<std::size_t>((head & 0x7F) + 1, count - i);
    if (head & 0x80) {
      in.Need(at, px);
      for (std::size_t k = 0; k < run; ++k) std::memcpy(&cells[(i + k) * px], in.p + at, px);
      at += px;
    } else {
      in.Need(at, run * px);
      std::memcpy(&cells[i * px], in.p + at, run * px);
      at += run * px;
    }
    i += run;
  }
  return cells;
}

// The samples of a PNM file at their own precision: raw rows as they stand (1, 8 or 16 bits a
// sample), plain samples read into 16 bits each.
TGrid PnmGrid(const std::uint8_t* d, std::size_t n) {
  if (n < 2 || d[0] != 'P' || d[1] < '1' || d[1] > '6') throw EPictureError("PNM: not a PNM file");
  const int kind = d[1] - '0';
  std::size_t at = 2;
  const auto skip = [&] {
    // Skips white space and '#' comments, which run to the end of their line, wherever a header
    // number or plain sample may start.
    while (at < n && (PnmSpace(d[at]) || d[at] == '#'))
      if (d[at++] == '#')
        while (at < n && d[at] != '\n' && d[at] != '\r') ++at;
  };
  const auto number = [&](std::size_t digits) {
    skip();
    const std::size_t start = at;
    std::uint64_t v = 0;
    // At most digits digits are read and the value is capped just past 2^30, so no number can
    // overflow. Plain P1 passes one digit, letting "0110" read as four samples with no spaces.
    while (at < n && d[at] >= '0' && d[at] <= '9' && at - start < digits && v <= (1u << 30))
      v = v * 10 + unsigned(d[at++] - '0');
    if (at == start || v > (1u << 30)) throw EPictureError("PNM: a number is missing or out of range");
    return std::size_t(v);
  };
  const std::size_t width = number(16), height = number(16);
  const std::size_t maxval = (kind == 1 || kind == 4) ? 1 : number(16);
  CheckPictureSize(std::int64_t(width), std::int64_t(height), PictureLimits(), "PNM");
  const std::size_t channels = (kind == 3 || kind == 6) ? 3 : 1;
  TGrid g;
  g.Width = width, g.Height = height;
  if (kind >= 4) {
    // This step assumes exactly one white-space byte before the raw samples, so a second one would
    // be read as sample data.
    ++at;  // the one white-space character that ends the header
    // For example, P6 with maxval 65535 gives 3 × 16 = 48 bits a pixel, so a width of 10 gives a
    // stride of 60 bytes. P4 is 1 bit, rows padded to a byte.
    g.Bits = kind == 4 ? 1 : unsigned(channels) * (maxval > 255 ? 16 : 8);
    g.Stride = (width * g.Bits + 7) / 8;
    TIn{d, n, "PNM"}.Need(at, g.Stride * height);
    g.Rows = d + at;
    return g;
  }
  // Every plain sample takes at least one byte, so a file too short for width × height × channels
  // is refused before the grid is allocated.
  if (at > n || n - at < width * height * channels) throw EPictureError("PNM: the file ends early");
  g.Bits = unsigned(channels) * 16;
  g.Stride = width * channels * 2;
  g.Own.resize(g.Stride * height);
  for (std::size_t i = 0; i < width * height * channels; ++i) {
    const std::size_t v = number(kind == 1 ? 1 : 16);
    if (v > 65535) throw EPictureError("PNM: a sample is out of range");
    const auto sample = std::uint16_t(v);
    // Plain samples are stored as 16 bits in the machine's own byte order. Both files are read the
    // same way, so the two grids stay comparable.
    std::memcpy(&g.Own[i * 2], &sample, 2);
  }
  g.Rows = g.Own.data();
  return g;
}

TGrid PngGrid(const TPngSamples& s) {
  TGrid g;
  g.Rows = s.Bytes.data(), g.Width = s.Width, g.Height = s.Height;
  // Samples arrive as bytes per channel, one byte each, so rows are packed without padding.
  g.Bits = unsigned(s.Channels) * 8, g.Stride = std::size_t(s.Width) * std::size_t(s.Channels);
  return g;
}

bool PngHolds(const TPart& stored, const TPart& turned, int turn) {
  const TPngSamples a = ReadPngSamples(stored.Bytes(), stored.Size),
                    b = ReadPngSamples(turned.Bytes(), turned.Size);
  // The grid of a is shown through its own orientation and turned, then b's orientation is undone,
  // which gives the operation from a's stored grid to b's.
  const int op =
      ComposeOrientations(ComposeOrientations(a.Orientation, turn), InverseOrientation(b.Orientation));
  // Depth, colour type, channel count and the whole palette must match, so a file that shows the
  // same picture through different samples is still refused.
  return a.Depth == b.Depth && a.Colour == b.Colour && a.Channels == b.Channels && a.Palette == b.Palette &&
         GridHolds(PngGrid(a), PngGrid(b), op);
}

bool TgaHolds(const TPart& stored, const TPart& turned, int turn) {
  const TTgaStored a = ReadTgaStored(stored.Bytes(), stored.Size),
                   b = ReadTgaStored(turned.Bytes(), turned.Size);
  const auto grid = [](const TTgaStored& t) {
    TGrid g;
    g.Rows = t.Cells.data(), g.Stride = t.Width * t.Px, g.Width = t.Width, g.Height = t.Height;
    g.Bits = unsigned(t.Px * 8);
    return g;
  };
  // Mirror is 1 to 4, each its own inverse, so b's can be composed in directly to undo it.
  return GridHolds(grid(a), grid(b), ComposeOrientations(ComposeOrientations(a.Mirror, turn), b.Mirror));
}

// Every plane of a PCX, a picture of its own, its rows a whole scan line apart.
bool PcxHolds(const TPart& stored, const TPart& turned, int turn) {
  const TPcxStored a = ReadPcxStored(stored.Bytes(), stored.Size),
                   b = ReadPcxStored(turned.Bytes(), turned.Size);
  if (a.Planes != b.Planes) return false;
  for (std::size_t p = 0; p < a.Planes; ++p) {
    const auto grid = [p](const TPcxStored& t) {
      TGrid g;
      // Each plane's row begins p × Stride bytes into a scan line, and its next row lies a whole
      // scan line (Planes × Stride) further on.
      g.Rows = t.Scan.data() + p * t.Stride, g.Stride = t.Planes * t.Stride, g.Width = t.Width;
      g.Height = t.Height, g.Bits = t.Bits;
      return g;
    };
    // PCX rows are stored top first with no orientation of their own, so turn alone relates the
    // grids.
    if (!GridHolds(grid(a), grid(b), turn)) return false;
  }
  return true;
}

// The colour rows and AND mask of an icon image, bottom row first, turned as the picture shown.
bool IconHolds(const TPart& stored, const TPart& turned, int turn) {
  const std::uint8_t *s = stored.Bytes() + kIconHead, *t = turned.Bytes() + kIconHead;
  const TIconDibLayout a = IconDibLayout(s, stored.Size - kIconHead),
                       b = IconDibLayout(t, turned.Size - kIconHead);
  // Rows stored bottom first are the vertical mirror, orientation 4, of the picture shown, so that
  // mirror is applied before and after the turn.
  const int op = ComposeOrientations(ComposeOrientations(4, turn), 4);
  const auto grid = [](const std::uint8_t* p, const TIconDibLayout& l, bool mask) {
    TGrid g;
    g.Rows = p + (mask ? l.MaskAt : l.PixelsAt), g.Stride = mask ? l.MaskStride : l.Stride;
    g.Width = l.Width, g.Height = l.Height, g.Bits = mask ? 1 : l.Bits;
    return g;
  };
  return GridHolds(grid(s, a, false), grid(t, b, false), op) &&
         (!a.Mask || (b.Mask && GridHolds(grid(s, a, true), grid(t, b, true), op)));
}

// Whether the turned part shows the stored one turned and, where the picture shown could hide a
// difference, stores its samples turned.
bool PartHolds(const TPart& stored, const TPart& turned, int turn) {
  // Computed outside the try, so an original that cannot be read throws EPictureError to the
  // caller instead of counting as a failed proof.
  const TBitmap32 shown = ApplyOrientation(LoadPictureFromMemory(stored.Bytes(), stored.Size), turn);
  try {
    TPictureInfo info;
    // The decoded pixels are compared first and the format must be kept; a turned file that fails
    // to decode at all is caught below as not holding.
    if (LoadPictureFromMemory(turned.Bytes(), turned.Size, 0, 0, &info) != shown ||
        info.Format != stored.Format)
      return false;
    switch (stored.Format) {
      case TPictureFormat::Pnm:
        return GridHolds(PnmGrid(stored.Bytes(), stored.Size), PnmGrid(turned.Bytes(), turned.Size), turn);
      case TPictureFormat::Png:
        return PngHolds(stored, turned, turn);
      case TPictureFormat::Ico:
        return IconHolds(stored, turned, turn);
      case TPictureFormat::Tga:
        return TgaHolds(stored, turned, turn);
      case TPictureFormat::Pcx:
        return PcxHolds(stored, turned, turn);
      default:
        // Other formats have no stored samples checked beyond the decoded picture compared above.
        return true;
    }
  } catch (const EPictureError&) {
    return false;
  }
}

}  // namespace

std::vector<TFilePart> DcxPages(const std::uint8_t* data, std::size_t size) {
  const TIn in{data, size, "DCX"};
  std::vector<std::uint32_t> starts;
  // The table starts at offset 4 and holds up to 1023 page offsets, ended by a zero entry.
  for (std::size_t at = 4; starts.size() < 1023; at += 4) {
    const std::uint32_t page = in.U32(at);
    if (!page) break;
    // An offset below 8 would point into the file's magic number and first table entry.
    if (page < 8 || page >= size) throw EPictureError("DCX: a page lies outside the file");
    starts.push_back(page);
  }
  if (starts.empty()) throw EPictureError("DCX: the first page is missing");
  std::vector<std::uint32_t> sorted = starts;
  std::sort(sorted.begin(), sorted.end());
  std::vector<TFilePart> pages;
  for (const std::uint32_t start : starts) {
    const auto next = std::upper_bound(sorted.begin(), sorted.end(), start);
    // A page runs to the next larger start, found by upper_bound in the sorted copy, or to the
    // file's end. For example, starts {1000, 200} in a 5000-byte file give sizes 4000 and 800.
    // Equal starts skip to the same next start, so they get the same size.
    pages.push_back({start, (next == sorted.end() ? size : *next) - start});
  }
  return pages;
}

TTgaStored ReadTgaStored(const std::uint8_t* data, std::size_t size) {
  const TIn in{data, size, "TGA"};
  in.Need(0, 18);
  const unsigned idLength = data[0], mapType = data[1], type = data[2], mapLength = in.U16(5);
  const unsigned mapBits = data[7], bits = data[16], descriptor = data[17];
  TTgaStored t;
  // Px rounds the bits a pixel up to whole bytes: 15 or 16 bits give 2, 24 give 3.
  t.Width = in.U16(12), t.Height = in.U16(14), t.Px = (bits + 7) / 8;
  const std::size_t mapBytes = mapType ? std::size_t(mapLength) * ((mapBits + 7) / 8) : 0;
  // The pixels follow the 18-byte header, the image ID field and the colour map, which counts only
  // when mapType is set.
  std::size_t at = 18 + idLength + mapBytes;
  in.Need(0, at);
  t.PixelsAt = at;
  // Bit 8 of the image type marks run-length coding.
  t.Cells = TgaCells(in, at, t.Width * t.Height, t.Px, type & 8);
  t.PixelsEnd = at;
  const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
  // Descriptor bit 0x20 means rows top first and 0x10 means pixels right to left. Top-down
  // left-to-right is 1, top-down mirrored is 2, bottom-up mirrored is the half turn 3, and the
  // common bottom-up left-to-right is 4.
  t.Mirror = topDown ? (rightToLeft ? 2 : 1) : (rightToLeft ? 3 : 4);
  return t;
}

TPcxStored ReadPcxStored(const std::uint8_t* data, std::size_t size) {
  const TIn in{data, size, "PCX"};
  in.Need(0, 128);
  TPcxStored t;
  t.Bits = data[3], t.Planes = data[65], t.Stride = in.U16(66);
  const bool rle = data[2] == 1;
  const unsigned x1 = in.U16(8), y1 = in.U16(10);
  t.X0 = in.U16(4), t.Y0 = in.U16(6);
  if (x1 < t.X0 || y1 < t.Y0 || t.Planes == 0) throw EPictureError("PCX: damaged header");
  t.Width = x1 - t.X0 + 1, t.Height = y1 - t.Y0 + 1;
  const std::size_t line = t.Planes * t.Stride;
  // Each plane row of Stride bytes must hold Width samples of Bits; for example, a width of 100 at
  // 1 bit needs a stride of at least 13.
  if (t.Stride * 8 < t.Width * t.Bits) throw EPictureError("PCX: damaged header");
  CheckPictureSize(std::int64_t(t.Width), std::int64_t(t.Height), PictureLimits(), "PCX");
  // Every coded byte stands for 63 at most: a file far too short is refused before allocating.
  if (!rle) in.Need(128, line * t.Height);
  if (rle && (size - 128) * 63 < line * t.Height) throw EPictureError("PCX: the file ends early");
  t.Scan.resize(line * t.Height);
  std::size_t at = 128;
  if (!rle) {
    std::memcpy(t.Scan.data(), data + at, t.Scan.size());
    at += t.Scan.size();
  }
  for (std::size_t i = 0; rle && i < t.Scan.size();) {
    const unsigned b = in.U8(at++);
    // A byte whose top two bits are set is a count (its low 6 bits, 0 to 63) for the byte after
    // it, so 0xC5 0x00 gives five zeros. Any other byte stands for itself.
    if ((b & 0xC0) == 0xC0) {
      const std::size_t run = std::min<std::size_t>(b & 0x3F, t.Scan.size() - i);
      std::fill_n(t.Scan.begin() + std::ptrdiff_t(i), run, std::uint8_t(in.U8(at++)));
      i += run;
    } else {
      t.Scan[i++] = std::uint8_t(b);
    }
  }
  t.PixelsEnd = at;
  return t;
}

TIconDibLayout IconDibLayout(const std::uint8_t* data, std::size_t size) {
  const TIn in{data, size, "ICO"};
  const std::uint32_t header = in.U32(0), compression = in.U32(16), colours = in.U32(32);
  const std::int32_t w = in.I32(4), doubleHeight = in.I32(8);
  const unsigned bits = in.U16(14);
  // The stored height covers both the colour rows and the mask, so it must be positive and even;
  // for example, 64 stands for a 32-row image.
  if (header < 40 || header > 4096 || w <= 0 || doubleHeight <= 0 || doubleHeight % 2)
    throw EPictureError("ICO: damaged picture header");
  if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) ||
      !(compression == 0 || (compression == 3 && (bits == 16 || bits == 32))))
    throw EPictureError("ICO: unsupported picture of " + std::to_string(bits) + " bits");
  const std::int32_t h = doubleHeight / 2;
  CheckPictureSize(w, h, PictureLimits(), "ICO");
  TIconDibLayout l;
  l.Width = std::size_t(w), l.Height = std::size_t(h), l.Bits = bits;
  // Where the rows start, as the viewer finds them.
  l.PixelsAt = header + (compression == 3 && header == 40 ? 12 : 0);
  // For example, a 32 × 32 image at 4 bits with no colour count has 16 palette entries, so
  // PixelsAt is 40 + 64 = 104. The stride is 16, the mask stride 4, and MaskAt is 104 + 16 × 32 =
  // 616.
  if (bits <= 8) l.PixelsAt += std::size_t(colours && colours < (1u << bits) ? colours : 1u << bits) * 4;
  l.Stride = (l.Width * bits + 31) / 32 * 4, l.MaskStride = (l.Width + 31) / 32 * 4;
  in.Need(l.PixelsAt, l.Stride * l.Height);
  l.MaskAt = l.PixelsAt + l.Stride * l.Height;
  // The mask may be missing or cut short; then Mask is false and only the colour rows are proven.
  l.Mask = in.Has(l.MaskAt, l.MaskStride * l.Height);
  return l;
}

void ProveTurn(const std::uint8_t* data, std::size_t size, const std::vector<std::uint8_t>& turned,
               TPictureFormat format, int turn) {
  const auto refuse = [format] {
    throw EPictureWouldLose(
        TPictureLoss::Unspecified,
        std::string(PictureFormatName(format)) + ": the turned file would not show the picture turned");
  };
  // Checked before parsing, so the turned file is read as the format the original claims.
  if (DetectPictureFormat(turned.data(), turned.size()) != format) refuse();
  // A damaged original throws EPictureError from here rather than being reported as a refused
  // turn.
  const std::vector<TPart> before = Parts(data, size, format);
  std::vector<TPart> after;
  try {
    // The turned file's parts must be readable; a damaged table or directory means the turn is
    // refused.
    after = Parts(turned.data(), turned.size(), format);
  } catch (const EPictureError&) {
    refuse();
  }
  if (after.size() != before.size()) refuse();
  for (std::size_t i = 0; i < before.size(); ++i)
    if (!PartHolds(before[i], after[i], turn)) refuse();
}

std::vector<std::uint8_t> ProvenTurn(const std::uint8_t* data, std::size_t size,
                                     std::vector<std::uint8_t> turned, TPictureFormat format, int turn) {
  // The hook runs on the copy about to be proven and returned, so a test sees the proof judge
  // exactly the bytes it would get.
  if (const TTurnDamage damage = gDamage.load()) damage(turned);
  ProveTurn(data, size, turned, format, turn);
  return turned;
}

void SetTurnDamageForTests(TTurnDamage damage) noexcept {
  gDamage.store(damage);
}

}  // namespace lumetra
