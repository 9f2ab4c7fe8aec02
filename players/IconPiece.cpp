/*
 * Finds and decodes the picture of the show's icon. ReadShowIcon reads a bounded byte range from
 * the container. DecodeIconFile walks the icon directory and picks the widest entry whose bytes
 * lie inside the data. It then hands that entry to the PNG or DIB decoder according to its first
 * four bytes. Each decoder returns an empty bitmap when any check fails and caps both sides at
 * 1024 pixels, so every failure reaches the caller as an empty picture.
 */
#include "players/IconPiece.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "platform/pictures/PngSupport.h"

namespace lumetra::player {

namespace {

constexpr int kMaxIconSide = 1024;

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) {
  return std::uint16_t(p[0] | p[1] << 8);
}

// The PNG without its text chunks: they say nothing an icon needs, and the simplified reader
// cannot be told to skip them (see PngSkipTextChunks). Every chunk lies inside the file.
std::vector<std::uint8_t> WithoutTextChunks(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out(data, data + 8);
  // The loop runs while a whole chunk frame (length, type, CRC: 12 bytes) remains. The stored
  // length is big-endian and excludes the frame, so an IHDR chunk of length 13 gives whole = 25.
  for (std::size_t at = 8; size - at >= 12;) {
    const std::size_t whole = 12 + (std::size_t(data[at]) << 24 | std::size_t(data[at + 1]) << 16 |
                                    std::size_t(data[at + 2]) << 8 | data[at + 3]);
    const bool text = std::memcmp(data + at + 4, "tEXt", 4) == 0 ||
                      std::memcmp(data + at + 4, "zTXt", 4) == 0 ||
                      std::memcmp(data + at + 4, "iTXt", 4) == 0;
    // A chunk that runs past the end stops the copy; what was kept so far is returned.
    if (whole > size - at) break;
    if (!text) out.insert(out.end(), data + at, data + at + whole);
    // Copying ends at IEND, so any bytes after it are dropped.
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) break;
    at += whole;
  }
  return out;
}

TBitmap32 DecodePng(const std::uint8_t* given, std::size_t givenSize) {
  // The chunk check runs on the given bytes, so WithoutTextChunks only walks files that passed it.
  if (givenSize < 8 || !PngChunkBeyondFile(given, givenSize, true).empty()) return {};
  const std::vector<std::uint8_t> plain = WithoutTextChunks(given, givenSize);
  const std::uint8_t* data = plain.data();
  const std::size_t size = plain.size();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return {};
  // The header alone gives the size, so oversized or zero-sized pictures are refused before any
  // pixel memory is allocated.
  if (image.width == 0 || image.height == 0 || image.width > kMaxIconSide || image.height > kMaxIconSide) {
    png_image_free(&image);
    return {};
  }
  image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB words in memory on little-endian machines
  TBitmap32 b(int(image.width), int(image.height));
  // A row stride of 0 makes libpng use width * 4 bytes per row, which matches a contiguous bitmap.
  if (!png_image_finish_read(&image, nullptr, b.Bits(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  return b;
}

// A 32-bit bottom-up device-independent bitmap whose height counts the AND mask too.
TBitmap32 DecodeDib(const std::uint8_t* data, std::size_t size) {
  if (size < 40) return {};
  const std::uint32_t header = Le32(data);
  // The height field counts the colour rows plus the mask rows. For example, h2 = 64 gives 32
  // picture rows; h2 = 1 halves to 0 and is refused below.
  const auto w = std::int32_t(Le32(data + 4)), h2 = std::int32_t(Le32(data + 8));
  const int bpp = Le16(data + 14);
  if (header < 40 || header > size || bpp != 32 || w <= 0 || w > kMaxIconSide || h2 <= 0 ||
      h2 > 2 * kMaxIconSide)
    return {};
  const int h = h2 / 2;
  if (h <= 0) return {};
  // At 32 bits there is no palette, so the pixels start right after the header. Only the colour
  // rows are checked, because the mask that follows is never read.
  const std::size_t need = std::size_t(header) + std::size_t(w) * std::size_t(h) * 4;
  if (need > size) return {};
  TBitmap32 b(w, h);
  // The rows are stored bottom-up, so file row y goes to scanline h - 1 - y.
  for (int y = 0; y < h; ++y)
    std::memcpy(b.ScanLine(h - 1 - y), data + header + std::size_t(y) * std::size_t(w) * 4,
                std::size_t(w) * 4);
  return b;
}

}  // namespace

TBitmap32 DecodeIconFile(const std::uint8_t* data, std::size_t size) {
  // Reserved word 0 and type 1 mark an icon file; a cursor file (type 2) is refused.
  if (!data || size < 6 || Le16(data) != 0 || Le16(data + 2) != 1) return {};
  const int count = Le16(data + 4);
  // The 6-byte header is followed by 16 bytes per directory entry, and all of them must be
  // present.
  if (size < 6 + std::size_t(count) * 16) return {};
  int best = -1, bestSide = -1;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* e = data + 6 + i * 16;
    const int side = e[0] == 0 ? 256 : e[0];
    // Both values are 64-bit, so offset + bytes cannot wrap past size.
    const std::uint64_t bytes = Le32(e + 8), offset = Le32(e + 12);
    if (offset + bytes > size || bytes == 0) continue;
    // The comparison is strict, so among entries of equal width the first one wins; the height
    // byte is never looked at.
    if (side > bestSide) {
      best = i;
      bestSide = side;
    }
  }
  if (best < 0) return {};
  const std::uint8_t* e = data + 6 + best * 16;
  const std::uint8_t* image = data + Le32(e + 12);
  const std::size_t bytes = Le32(e + 8);
  static const std::uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
  // The first four bytes of the PNG signature choose PNG; anything else is read as a DIB.
  if (bytes >= 4 && std::memcmp(image, kPng, 4) == 0) return DecodePng(image, bytes);
  return DecodeDib(image, bytes);
}

TBitmap32 ReadShowIcon(const TShowContainer& container, const TByteRange& range) {
  // Negative starts, empty ranges and pieces over 1 MiB are refused before any byte is read.
  if (range.Start < 0 || range.End <= range.Start || range.End - range.Start > kMaxIconFileSize) return {};
  std::vector<std::uint8_t> bytes;
  if (!container.ReadRange(range, bytes)) return {};
  return DecodeIconFile(bytes.data(), bytes.size());
}

}  // namespace lumetra::player
