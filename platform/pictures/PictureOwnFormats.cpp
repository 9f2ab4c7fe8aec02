// BMP, ICO/CUR, TGA, PNM and WBMP: small formats read by our own bounded parsers.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ByteRange.h"
#include "platform/pictures/PictureDecoders.h"

namespace lumetra::picture_detail {

namespace {

using TBytes = TByteRange;

// A channel described by a bit mask, scaled to 8 bits.
struct TMaskChannel {
  // The mask as read from the header; zero means the channel is absent.
  std::uint32_t mask = 0;
  // Count of zero bits below the mask's lowest set bit, used to move the field down to bit 0.
  int shift = 0;
  // The largest raw value of the field after the shift, used as the divisor when scaling to 8
  // bits.
  std::uint32_t max = 0;
  explicit TMaskChannel(std::uint32_t m = 0) : mask(m) {
    // A zero mask leaves shift and max at 0; Get then returns its fallback and never divides by
    // max.
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    max = m >> shift;
  }
  // Scales the field to 0..255 with rounding. Example: mask 0x7C00 gives shift 10 and max 31; a
  // raw 16 gives (16 * 255 + 15) / 31 = 132.
  unsigned Get(std::uint32_t v, unsigned none = 255) const {
    if (!mask) return none;
    return unsigned((std::uint64_t((v & mask) >> shift) * 255 + max / 2) / max);
  }
};

// The BMP compression codes this decoder accepts; any other value is refused below.
constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// Decodes a DIB: its header at dib, its pixels at pixelOffset (0: right after the palette).
// In an icon the height counts the AND mask too and the mask follows the colour rows.
TBitmap32 DecodeDib(const TBytes& b, std::size_t dib, std::size_t pixelOffset, bool icon,
                    const TPictureLimits& limits, TPictureInfo& info) {
  // The first field of a DIB header is its own size in bytes, which selects the layout that
  // follows.
  const std::uint32_t hdr = b.U32(dib);
  std::int64_t w, h;
  unsigned bpp;
  std::uint32_t compression = kBiRgb, colours = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};
  bool core = false;
  // A 12-byte core header holds width and height as unsigned 16-bit values, has no compression
  // field and is therefore always uncompressed.
  if (hdr == 12) {
    core = true;
    w = b.U16(dib + 4);
    h = b.U16(dib + 6);
    bpp = b.U16(dib + 10);
  } else if (hdr >= 40 && hdr <= 4096) {
    w = b.I32(dib + 4);
    h = b.I32(dib + 8);
    bpp = b.U16(dib + 14);
    compression = b.U32(dib + 16);
    colours = b.U32(dib + 32);
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
      // Headers of 52 bytes or more hold the masks inside themselves; a 40-byte header is followed
      // by them.
      const std::size_t at = hdr >= 52 ? dib + 40 : dib + hdr;
      // The alpha mask is read when the header is long enough to hold it or when the compression
      // code says alpha is present.
      const int count = (hdr >= 56 || compression == kBiAlphaBitfields) ? 4 : 3;
      for (int i = 0; i < count; ++i) masks[i] = b.U32(at + std::size_t(i) * 4);
    } else if (hdr >= 56) {
      masks[3] = 0;  // BI_RGB ignores the masks of the longer headers
    }
  } else {
    throw EPictureError("BMP: unknown header size " + std::to_string(hdr));
  }
  // A negative height marks rows stored top-down; the absolute value is the height.
  const bool topDown = h < 0;
  if (topDown) h = -h;
  // An icon's height covers the colour rows and the AND mask together, so a 32x32 icon declares
  // 64.
  if (icon) h /= 2;
  // The size is checked against the limits before it is recorded and before any buffer is made.
  CheckPictureSize(w, h, limits, "BMP");
  info.OriginalWidth = int(w);
  info.OriginalHeight = int(h);
  const bool rle = compression == kBiRle8 || compression == kBiRle4;
  if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32))
    throw EPictureError("BMP: unsupported bit depth " + std::to_string(bpp));
  // Each compression code binds the bit depth: RLE8 needs 8, RLE4 needs 4, bitfields need 16 or
  // 32, and every other code than BI_RGB is refused.
  if (compression == kBiRle8                                            ? bpp != 8
      : compression == kBiRle4                                          ? bpp != 4
      : compression == kBiBitfields || compression == kBiAlphaBitfields ? (bpp != 16 && bpp != 32)
                                                                        : compression != kBiRgb)
    throw EPictureError("BMP: unsupported compression " + std::to_string(compression));
  // Run-length data is decoded with y counting from the bottom, so a negative height is refused
  // for it.
  if (rle && topDown) throw EPictureError("BMP: a compressed picture cannot be top-down");

  // Palette
  std::array<TColor32, 256> palette{};
  // Entries the file does not supply stay black, so an index past the stored palette shows black.
  palette.fill(clBlack32);
  std::size_t paletteAt = dib + hdr;
  // After a 40-byte header the three masks (12 bytes), or four with alpha (16 bytes), sit between
  // the header and the palette.
  if (!core && compression == kBiBitfields && hdr == 40) paletteAt += 12;
  if (!core && compression == kBiAlphaBitfields && hdr == 40) paletteAt += 16;
  std::size_t paletteCount = 0;
  if (bpp <= 8) {
    // A non-zero colour count smaller than 2^bpp limits the palette; otherwise all 2^bpp entries
    // are read. Example: 8 bpp with count 0 reads 256, with count 16 reads 16.
    paletteCount = colours && colours < (1u << bpp) ? colours : (1u << bpp);
    // Core headers use 3-byte palette entries; longer headers use 4 bytes, blue first.
    const std::size_t entry = core ? 3 : 4;
    for (std::size_t i = 0; i < paletteCount; ++i) {
      // A palette cut short by the end of the file stops here; the remaining entries stay black.
      if (!b.Has(paletteAt + i * entry, 3)) break;
      const std::uint8_t* e = b.p + paletteAt + i * entry;
      palette[i] = Color32(e[2], e[1], e[0]);
    }
    paletteAt += paletteCount * entry;
  }
  // An offset of 0, as icons pass, or one beyond the data falls back to the end of the palette.
  if (pixelOffset == 0 || pixelOffset >= b.n) pixelOffset = paletteAt;

  // Rows are padded to whole 32-bit words. Example: width 3 at 24 bpp gives (72 + 31) / 32 * 4 =
  // 12 bytes.
  const std::size_t stride = (std::size_t(w) * bpp + 31) / 32 * 4;
  // Uncompressed data must be present in full before the bitmap is allocated; for RLE only the
  // first command is demanded.
  if (!rle)
    b.Need(pixelOffset, stride * std::size_t(h));  // before allocating anything
  else if (!b.Has(pixelOffset, 2))
    b.Need(pixelOffset, 2);
  TBitmap32 out{int(w), int(h)};
  // Maps a row counted in file order to its scanline: in a bottom-up file row 0 is the last
  // scanline.
  auto rowOf = [&](std::int64_t r) { return out.ScanLine(int(topDown ? r : h - 1 - r)); };

  if (rle) {
    // RLE decodes into palette indices in file row order; the buffer starts at 0, so skipped
    // pixels take palette entry 0.
    std::vector<std::uint8_t> index(std::size_t(w) * std::size_t(h), 0);
    std::size_t pos = pixelOffset;
    std::int64_t x = 0, y = 0;  // y counts from the bottom row
    // Pixels beyond the width or height are dropped while x still advances, so no run can write
    // outside the buffer.
    auto put = [&](unsigned v) {
      if (x < w && y < h) index[std::size_t(y) * std::size_t(w) + std::size_t(x)] = std::uint8_t(v);
      ++x;
    };
    // Decoding stops at the top row, at the end of the data or at an end-of-bitmap code.
    while (y < h && b.Has(pos, 2)) {
      const unsigned count = b.p[pos], code = b.p[pos + 1];
      pos += 2;
      // An encoded run repeats one index; in RLE4 the byte's two nibbles alternate, high first.
      // Example: count 5 with 0x12 gives 1, 2, 1, 2, 1.
      if (count > 0) {
        for (unsigned i = 0; i < count; ++i) put(bpp == 8 ? code : (i & 1 ? code & 15 : code >> 4));
      } else if (code == 0) {
        x = 0, ++y;
      } else if (code == 1) {
        break;
      } else if (code == 2) {
        b.Need(pos, 2);
        x += b.p[pos], y += b.p[pos + 1];
        pos += 2;
      } else {
        const std::size_t bytes = bpp == 8 ? code : (code + 1) / 2;
        b.Need(pos, bytes);
        for (unsigned i = 0; i < code; ++i)
          put(bpp == 8 ? b.p[pos + i] : (i & 1 ? b.p[pos + i / 2] & 15 : b.p[pos + i / 2] >> 4));
        pos += (bytes + 1) & ~std::size_t(1);
      }
    }
    // The indices are turned into colours only after all runs, so deltas and line ends can leave
    // gaps.
    for (std::int64_t r = 0; r < h; ++r) {
      TColor32* d = rowOf(r);
      const std::uint8_t* s = index.data() + std::size_t(r) * std::size_t(w);
      for (std::int64_t i = 0; i < w; ++i) d[i] = palette[s[i]];
    }
    return out;
  }

  // BI_RGB uses fixed masks: 5-5-5 at 16 bpp and 8-8-8 otherwise; at 32 bpp the top byte is alpha.
  // The masks only matter for 16 and 32 bpp.
  const TMaskChannel red(compression == kBiRgb ? (bpp == 16 ? 0x7C00u : 0xFF0000u) : masks[0]);
  const TMaskChannel green(compression == kBiRgb ? (bpp == 16 ? 0x03E0u : 0xFF00u) : masks[1]);
  const TMaskChannel blue(compression == kBiRgb ? (bpp == 16 ? 0x001Fu : 0xFFu) : masks[2]);
  TMaskChannel alpha(compression == kBiRgb ? (bpp == 32 ? 0xFF000000u : 0u) : masks[3]);
  // Records whether any pixel has non-zero alpha, to tell real alpha from a zero filler byte.
  bool anyAlpha = false;
  for (std::int64_t r = 0; r < h; ++r) {
    const std::uint8_t* s = b.p + pixelOffset + std::size_t(r) * stride;
    TColor32* d = rowOf(r);
    switch (bpp) {
      case 1:
      case 4:
      case 8: {
        // Palette indices are packed high bits first. Example: at 4 bpp pixel 3 is in byte 1 with
        // shift 8 - 4 - 4 = 0.
        const unsigned perByte = 8 / bpp, maskBits = (1u << bpp) - 1;
        for (std::int64_t i = 0; i < w; ++i) {
          const unsigned shift = unsigned(8 - bpp - (i % perByte) * bpp);
          d[i] = palette[(s[i / perByte] >> shift) & maskBits];
        }
        break;
      }
      case 24:
        // 24-bit pixels are stored blue, green, red.
        for (std::int64_t i = 0; i < w; ++i) d[i] = Color32(s[i * 3 + 2], s[i * 3 + 1], s[i * 3]);
        break;
      case 16:
      case 32:
        for (std::int64_t i = 0; i < w; ++i) {
          // The pixel value is assembled little-endian from 2 or 4 bytes, then split by the masks.
          const std::uint32_t v = bpp == 16 ? std::uint32_t(s[i * 2]) | std::uint32_t(s[i * 2 + 1]) << 8
                                            : std::uint32_t(s[i * 4]) | std::uint32_t(s[i * 4 + 1]) << 8 |
                                                  std::uint32_t(s[i * 4 + 2]) << 16 |
                                                  std::uint32_t(s[i * 4 + 3]) << 24;
          // Without an alpha mask the pixel is opaque; a missing colour mask gives 0 for that
          // channel below.
          const unsigned a = alpha.Get(v, 255);
          anyAlpha = anyAlpha || (alpha.mask && a != 0);
          d[i] = Color32(std::uint8_t(red.Get(v, 0)), std::uint8_t(green.Get(v, 0)),
                         std::uint8_t(blue.Get(v, 0)), std::uint8_t(a));
        }
        break;
    }
  }
  // Old writers leave the fourth byte zero: such a picture is opaque, not invisible.
  if (alpha.mask && !anyAlpha) out.SetAlpha(255);
  // An icon without real alpha takes its transparency from the AND mask that follows the colour
  // rows.
  if (icon && !(alpha.mask && anyAlpha)) {
    // The AND mask is one bit per pixel with rows padded to 32 bits.
    const std::size_t maskStride = (std::size_t(w) + 31) / 32 * 4;
    const std::size_t maskAt = pixelOffset + stride * std::size_t(h);
    // A missing or short mask is skipped and the pixels stay as decoded.
    if (b.Has(maskAt, maskStride * std::size_t(h)))
      for (std::int64_t r = 0; r < h; ++r) {
        const std::uint8_t* s = b.p + maskAt + std::size_t(r) * maskStride;
        TColor32* d = rowOf(r);
        for (std::int64_t i = 0; i < w; ++i)
          if ((s[i / 8] >> (7 - i % 8)) & 1) d[i] = 0;
      }
  }
  return out;
}

}  // namespace

// The 14-byte file header precedes the DIB header; its 32-bit field at offset 10 is the pixel
// offset.
TBitmap32 DecodeBmp(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                    TPictureInfo& info) {
  const TBytes b{data, size, "BMP"};
  if (!b.Has(0, 2) || data[0] != 'B' || data[1] != 'M') throw EPictureError("BMP: not a BMP file");
  return DecodeDib(b, 14, b.U32(10), false, limits, info);
}

// Accepts a zero reserved word, type 1 or 2, a non-zero count whose directory fits, and a first
// entry whose data starts past the directory.
bool LooksLikeIco(const std::uint8_t* data, std::size_t size) noexcept {
  if (size < 6 + 16 || data[0] || data[1] || !(data[2] == 1 || data[2] == 2) || data[3]) return false;
  const unsigned count = unsigned(data[4]) | unsigned(data[5]) << 8;
  if (count == 0 || 6 + std::size_t(count) * 16 > size) return false;
  const std::uint8_t* e = data + 6;
  const std::uint32_t off = std::uint32_t(e[12]) | std::uint32_t(e[13]) << 8 | std::uint32_t(e[14]) << 16 |
                            std::uint32_t(e[15]) << 24;
  return off >= 6 + std::size_t(count) * 16;
}

// Picks one directory entry and decodes it either as embedded PNG or as a DIB.
TBitmap32 DecodeIco(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                    TPictureInfo& info) {
  const TBytes b{data, size, "ICO"};
  if (!LooksLikeIco(data, size)) throw EPictureError("ICO: not an icon file");
  const unsigned count = b.U16(4);
  std::size_t best = 0;
  std::uint64_t bestScore = 0;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t e = 6 + std::size_t(i) * 16;
    // A stored width or height of 0 means 256.
    const std::uint64_t w = b.U8(e) ? b.U8(e) : 256, h = b.U8(e + 1) ? b.U8(e + 1) : 256;
    // Area decides first; the 16-bit value at offset 6 of the entry, capped at 255, breaks ties.
    // Example: a 256x256 entry scores 65536 << 8 plus that value.
    const std::uint64_t score = (w * h) << 8 | std::min(b.U16(e + 6), 255u);
    // The first entry is always taken as a start, so an all-zero score still selects something.
    if (score > bestScore || i == 0) bestScore = score, best = e;
  }
  const std::uint32_t len = b.U32(best + 8), off = b.U32(best + 12);
  if (!b.Has(off, 1)) throw EPictureError("ICO: the file ends early");
  // The entry's length is clipped to the bytes actually present after its offset.
  const std::size_t avail = std::min<std::size_t>(len, size - off);
  static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Entries that start with the PNG signature are decoded by DecodePng.
  if (avail >= 8 && std::memcmp(data + off, kPng, 8) == 0) return DecodePng(data + off, avail, limits, info);
  const TBytes sub{data + off, avail, "ICO"};
  // The sub-range starts at the entry's DIB header; pixel offset 0 places the pixels after the
  // palette.
  return DecodeDib(sub, 0, 0, true, limits, info);
}

// ---------------------------------------------------------------------------------- TGA

namespace {

// The fields of the 18-byte TGA header, widened to unsigned.
struct TTgaHeader {
  unsigned idLength, mapType, type, mapFirst, mapLength, mapBits, width, height, bpp, descriptor;
  // Bytes of the colour map; 15-bit entries take 2 bytes each.
  std::size_t mapBytes() const { return std::size_t(mapLength) * ((mapBits + 7) / 8); }
};

bool ReadTgaHeader(const std::uint8_t* d, std::size_t size, TTgaHeader& t) {
  if (size < 18) return false;
  auto u16 = [&](int o) { return unsigned(d[o]) | unsigned(d[o + 1]) << 8; };
  // Fields in header order, little-endian, with the id length at byte 0 and the descriptor at byte
  // 17.
  t = {d[0], d[1], d[2], u16(3), u16(5), d[7], u16(12), u16(14), d[16], d[17]};
  return true;
}

// The format has no leading signature, so the header must hold together: low type bits 1, 2 or 3,
// only bit 8 (RLE) besides, and no interleave bits in the descriptor.
bool TgaPlausible(const TTgaHeader& t) {
  const unsigned base = t.type & 7;
  if (t.mapType > 1 || !(base == 1 || base == 2 || base == 3) || (t.type & ~0xBu) || (t.descriptor & 0xC0))
    return false;
  if (t.width == 0 || t.height == 0) return false;
  // Colour-mapped pictures need a non-empty map of a known entry width and 8-bit indices.
  if (base == 1)
    return t.mapType == 1 && t.bpp == 8 && t.mapLength > 0 &&
           (t.mapBits == 15 || t.mapBits == 16 || t.mapBits == 24 || t.mapBits == 32);
  // A file without a map must leave the map fields zero.
  if (t.mapType == 0 && (t.mapFirst || t.mapLength)) return false;
  if (t.mapType == 1 && !(t.mapBits == 15 || t.mapBits == 16 || t.mapBits == 24 || t.mapBits == 32))
    return false;
  if (base == 2) return t.bpp == 15 || t.bpp == 16 || t.bpp == 24 || t.bpp == 32;
  // Grey pictures are 8-bit grey or 16-bit grey plus alpha.
  return t.bpp == 8 || t.bpp == 16;
}

// 15- and 16-bit colours are 5-5-5; the top bit gives alpha only for 16 bits when alpha is wanted.
TColor32 TgaColour(const std::uint8_t* s, unsigned bits, bool alpha) {
  switch (bits) {
    case 15:
    case 16: {
      const unsigned v = unsigned(s[0]) | unsigned(s[1]) << 8;
      // Widens 5 bits by repeating the top bits: 31 gives 255 and 16 gives 128 | 4 = 132.
      auto five = [](unsigned c) { return std::uint8_t((c << 3) | (c >> 2)); };
      return Color32(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31),
                     bits == 16 && alpha ? ((v & 0x8000) ? 255 : 0) : 255);
    }
    case 24:
      return Color32(s[2], s[1], s[0]);
    default:
      return Color32(s[2], s[1], s[0], alpha ? s[3] : 255);
  }
}

}  // namespace

// Files with the footer in their last 18 bytes (including its terminating zero) are accepted at
// once; others must be long enough for what the header declares.
bool LooksLikeTga(const std::uint8_t* data, std::size_t size) noexcept {
  TTgaHeader t;
  if (!ReadTgaHeader(data, size, t) || !TgaPlausible(t)) return false;
  static const char kFooter[] = "TRUEVISION-XFILE.";
  if (size >= 18 + 26 && std::memcmp(data + size - 18, kFooter, 18) == 0) return true;
  const std::size_t head = 18 + t.idLength + (t.mapType ? t.mapBytes() : 0);
  // RLE data cannot be measured ahead, so one byte past the header and map suffices.
  if (t.type & 8) return size > head;
  return size >= head + std::size_t(t.width) * t.height * ((t.bpp + 7) / 8);
}

TBitmap32 DecodeTga(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                    TPictureInfo& info) {
  TTgaHeader t;
  if (!ReadTgaHeader(data, size, t) || !TgaPlausible(t)) throw EPictureError("TGA: not a TGA file");
  CheckPictureSize(t.width, t.height, limits, "TGA");
  info.OriginalWidth = int(t.width);
  info.OriginalHeight = int(t.height);
  const TBytes b{data, size, "TGA"};
  const unsigned base = t.type & 7;
  // A non-zero count of attribute bits in the descriptor means the pixels carry alpha.
  const bool alphaBits = (t.descriptor & 15) != 0;
  std::size_t pos = 18 + t.idLength;
  std::vector<TColor32> map;
  if (t.mapType == 1) {
    const std::size_t entry = (t.mapBits + 7) / 8;
    b.Need(pos, t.mapBytes());
    // The map is sized so an index addresses it directly; entries below mapFirst stay black.
    map.resize(std::size_t(t.mapFirst) + t.mapLength, clBlack32);
    for (unsigned i = 0; i < t.mapLength; ++i)
      map[t.mapFirst + i] = TgaColour(data + pos + i * entry, t.mapBits, t.mapBits == 32 || alphaBits);
    pos += t.mapBytes();
  }
  const std::size_t px = (t.bpp + 7) / 8;
  auto colourOf = [&](const std::uint8_t* s) -> TColor32 {
    // An index beyond the map gives black.
    if (base == 1) return s[0] < map.size() ? map[s[0]] : clBlack32;
    if (base == 3) return Color32(s[0], s[0], s[0], t.bpp == 16 ? s[1] : 255);
    return TgaColour(s, t.bpp, alphaBits);
  };
  const std::size_t total = std::size_t(t.width) * t.height;
  if (!(t.type & 8)) b.Need(pos, total * px);
  // A packet covers 128 pixels at most and takes its head byte and one pixel at least: a file too
  // short for the picture it declares is refused before its pixels are made (a gigabyte for 22
  // bytes declaring 16384 x 16384 pixels).
  if (t.type & 8) b.Need(pos, (total + 127) / 128 * (1 + px));
  std::vector<TColor32> pixels(total);
  if (t.type & 8) {
    std::size_t i = 0;
    while (i < total) {
      // Bit 7 of the packet head marks a repeated pixel; the low 7 bits hold the count minus 1.
      const unsigned head = b.U8(pos++);
      // The count is clamped to the pixels still missing, so a last packet cannot overrun the
      // buffer.
      const std::size_t count = std::min<std::size_t>((head & 0x7F) + 1, total - i);
      if (head & 0x80) {
        b.Need(pos, px);
        const TColor32 c = colourOf(data + pos);
        pos += px;
        std::fill_n(pixels.begin() + std::ptrdiff_t(i), count, c);
      } else {
        b.Need(pos, count * px);
        for (std::size_t k = 0; k < count; ++k) pixels[i + k] = colourOf(data + pos + k * px);
        pos += count * px;
      }
      i += count;
    }
  } else {
    b.Need(pos, total * px);
    for (std::size_t i = 0; i < total; ++i) pixels[i] = colourOf(data + pos + i * px);
  }
  TBitmap32 out(int(t.width), int(t.height));
  // Descriptor bit 5 marks rows stored top-down and bit 4 pixels stored right to left.
  const bool topDown = t.descriptor & 0x20, rightToLeft = t.descriptor & 0x10;
  for (unsigned r = 0; r < t.height; ++r) {
    const TColor32* s = pixels.data() + std::size_t(r) * t.width;
    TColor32* d = out.ScanLine(int(topDown ? r : t.height - 1 - r));
    if (rightToLeft)
      std::reverse_copy(s, s + t.width, d);
    else
      std::copy(s, s + t.width, d);
  }
  return out;
}

// ---------------------------------------------------------------------------------- PNM

namespace {

// Reads the PNM header and plain-text samples; pos starts after the two-byte magic.
struct TPnmParser {
  TBytes b;
  std::size_t pos = 2;

  // Skips white space and comments, which run from '#' to the end of the line.
  void SkipSpace() {
    while (pos < b.n) {
      const char c = char(b.p[pos]);
      if (c == '#') {
        while (pos < b.n && b.p[pos] != '\n' && b.p[pos] != '\r') ++pos;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++pos;
      } else {
        break;
      }
    }
  }
  // Reads a decimal number and refuses it as soon as it exceeds max, so v cannot overflow.
  unsigned Number(unsigned max) {
    SkipSpace();
    if (pos >= b.n || b.p[pos] < '0' || b.p[pos] > '9') throw EPictureError("PNM: a number is missing");
    std::uint64_t v = 0;
    while (pos < b.n && b.p[pos] >= '0' && b.p[pos] <= '9') {
      v = v * 10 + (b.p[pos++] - '0');
      if (v > max) throw EPictureError("PNM: a number is out of range");
    }
    return unsigned(v);
  }
  // Reads one plain P1 pixel; digits may touch each other, so only one character is taken.
  unsigned Bit() {
    SkipSpace();
    if (pos >= b.n || (b.p[pos] != '0' && b.p[pos] != '1')) throw EPictureError("PNM: a pixel is missing");
    return b.p[pos++] - '0';
  }
};

}  // namespace

TBitmap32 DecodePnm(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                    TPictureInfo& info) {
  if (size < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '6')
    throw EPictureError("PNM: not a PNM file");
  const int kind = data[1] - '0';
  TPnmParser p{{data, size, "PNM"}};
  // Width and height are bounded by 2^30 before the picture limits are checked.
  const unsigned w = p.Number(1u << 30), h = p.Number(1u << 30);
  // P1 and P4 have no maximum value in their header and use 1.
  const unsigned maxval = (kind == 1 || kind == 4) ? 1 : p.Number(65535);
  if (maxval == 0) throw EPictureError("PNM: the maximum value is 0");
  CheckPictureSize(w, h, limits, "PNM");
  info.OriginalWidth = int(w);
  info.OriginalHeight = int(h);
  info.MoreThanPixels = maxval > 255;
  const unsigned channels = (kind == 3 || kind == 6) ? 3 : 1;
  // Each sample takes at least one byte, so a short file is refused before allocating.
  if (kind <= 3 && std::uint64_t(size - std::min(size, p.pos)) < std::uint64_t(w) * h * channels)
    throw EPictureError("PNM: the file ends early");
  // Binary data starts one byte after the header's last number, hence the extra byte.
  if (kind >= 4)
    p.b.Need(p.pos + 1,
             (kind == 4 ? (std::size_t(w) + 7) / 8 : std::size_t(w) * channels * (maxval > 255 ? 2 : 1)) * h);
  TBitmap32 out{int(w), int(h)};
  // Scales a sample to 0..255 with rounding; values above maxval are clamped. Example: maxval
  // 65535 and 32768 give 128.
  auto scale = [&](unsigned v) { return std::uint8_t((std::min(v, maxval) * 255u + maxval / 2) / maxval); };
  if (kind <= 3) {
    for (unsigned y = 0; y < h; ++y) {
      TColor32* d = out.ScanLine(int(y));
      for (unsigned x = 0; x < w; ++x) {
        if (kind == 1) {
          // In PBM a 1 is black.
          d[x] = p.Bit() ? clBlack32 : clWhite32;
        } else if (kind == 2) {
          const std::uint8_t v = scale(p.Number(65535));
          d[x] = Color32(v, v, v);
        } else {
          const std::uint8_t r = scale(p.Number(65535)), g = scale(p.Number(65535)),
                             bl = scale(p.Number(65535));
          d[x] = Color32(r, g, bl);
        }
      }
    }
    return out;
  }
  // Binary: exactly one white-space character ends the header.
  if (p.pos >= size) throw EPictureError("PNM: the file ends early");
  // Only this one white-space byte is skipped, since the following binary data may begin with
  // white-space bytes.
  ++p.pos;
  const std::size_t sampleBytes = maxval > 255 ? 2 : 1;
  const std::size_t stride = kind == 4 ? (std::size_t(w) + 7) / 8 : std::size_t(w) * channels * sampleBytes;
  p.b.Need(p.pos, stride * h);
  for (unsigned y = 0; y < h; ++y) {
    const std::uint8_t* s = data + p.pos + std::size_t(y) * stride;
    TColor32* d = out.ScanLine(int(y));
    auto at = [&](std::size_t i) -> unsigned {
      // 16-bit samples are big-endian.
      return sampleBytes == 2 ? unsigned(s[i * 2]) << 8 | s[i * 2 + 1] : s[i];
    };
    for (unsigned x = 0; x < w; ++x) {
      if (kind == 4) {
        d[x] = (s[x / 8] >> (7 - x % 8)) & 1 ? clBlack32 : clWhite32;
      } else if (kind == 5) {
        const std::uint8_t v = scale(at(x));
        d[x] = Color32(v, v, v);
      } else {
        d[x] = Color32(scale(at(x * 3)), scale(at(x * 3 + 1)), scale(at(x * 3 + 2)));
      }
    }
  }
  return out;
}

// --------------------------------------------------------------------------------- WBMP

namespace {

// Reads a multi-byte integer of 7 bits per byte, the high bit meaning more follows; at most 4
// bytes. Example: 0x81 0x00 gives 128.
bool WbmpVarint(const std::uint8_t* d, std::size_t size, std::size_t& pos, std::uint32_t& v) {
  v = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= size) return false;
    const std::uint8_t c = d[pos++];
    v = v << 7 | (c & 0x7F);
    if (!(c & 0x80)) return true;
  }
  return false;
}

bool WbmpHeader(const std::uint8_t* d, std::size_t size, std::uint32_t& w, std::uint32_t& h,
                std::size_t& pos) {
  pos = 0;
  std::uint32_t type = 0;
  // Type 0 and a fixed zero header byte must precede width and height.
  if (!WbmpVarint(d, size, pos, type) || type != 0 || pos >= size || d[pos++] != 0) return false;
  return WbmpVarint(d, size, pos, w) && WbmpVarint(d, size, pos, h);
}

}  // namespace

// With no signature, only a header of non-zero size whose packed rows exactly fill the rest of the
// file is accepted.
bool LooksLikeWbmp(const std::uint8_t* data, std::size_t size) noexcept {
  std::uint32_t w, h;
  std::size_t pos;
  if (!WbmpHeader(data, size, w, h, pos) || w == 0 || h == 0) return false;
  // No signature: only a file of exactly the declared size counts.
  return (std::uint64_t(w) + 7) / 8 * h == size - pos;
}

TBitmap32 DecodeWbmp(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                     TPictureInfo& info) {
  std::uint32_t w = 0, h = 0;
  std::size_t pos = 0;
  if (!WbmpHeader(data, size, w, h, pos)) throw EPictureError("WBMP: damaged header");
  CheckPictureSize(w, h, limits, "WBMP");
  info.OriginalWidth = int(w);
  info.OriginalHeight = int(h);
  const std::size_t stride = (std::size_t(w) + 7) / 8;
  // All packed rows must be present before the bitmap is allocated.
  TBytes{data, size, "WBMP"}.Need(pos, stride * h);
  TBitmap32 out{int(w), int(h)};
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* s = data + pos + std::size_t(y) * stride;
    TColor32* d = out.ScanLine(int(y));
    // In WBMP a set bit is white, the reverse of PBM.
    for (std::uint32_t x = 0; x < w; ++x) d[x] = (s[x / 8] >> (7 - x % 8)) & 1 ? clWhite32 : clBlack32;
  }
  return out;
}

}  // namespace lumetra::picture_detail
