// Helpers shared by the picture tests: fixture files, temporary folders, EXIF blocks.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/jpeg/JpegCodec.h"
#include "platform/pixels/Bitmap32.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra::test {

using TTempDir = TScratchDir;

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}
inline std::vector<std::uint8_t> Fixture(const std::string& name) {
  auto bytes = ReadBytes(std::string(LUMETRA_TEST_DATA_DIR) + "/" + name);
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}
inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The colours of the fixtures: eight 3 x 3 blocks of pure colours on a 12 x 6 picture.
inline TColor32 FixtureColour(int x, int y) {
  static const TColor32 kColours[8] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                       0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF};
  return kColours[x / 3 + 4 * (y / 3)];
}
inline std::uint8_t FixtureAlpha(int x) {
  static const std::uint8_t kAlpha[4] = {255, 170, 85, 0};
  return kAlpha[x % 4];
}
inline TBitmap32 FixturePicture(bool alpha) {
  TBitmap32 b(12, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x)
      b.SetPixel(x, y, (FixtureColour(x, y) & 0x00FFFFFFu) | TColor32(alpha ? FixtureAlpha(x) : 255) << 24);
  return b;
}

// Largest difference of one channel between two pictures of the same size; 999 when the
// sizes differ.
inline int MaxDifference(const TBitmap32& a, const TBitmap32& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 999;
  int worst = 0;
  for (std::size_t i = 0; i < a.PixelCount(); ++i)
    for (int s = 0; s < 32; s += 8)
      worst = std::max(worst, std::abs(int((a.Bits()[i] >> s) & 255) - int((b.Bits()[i] >> s) & 255)));
  return worst;
}

// A picture of solid 8 x 8-aligned quadrants (red, green / blue, white), so JPEG keeps it
// almost exactly and every orientation is told apart.
inline TBitmap32 QuadrantPicture(int w, int h) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(
          x, y,
          y < h / 2 ? (x < w / 2 ? 0xFFFF0000u : 0xFF00FF00u) : (x < w / 2 ? 0xFF0000FFu : 0xFFFFFFFFu));
  return b;
}

// An EXIF APP1 payload with the given values; empty texts are left out.
struct TExifValues {
  int Orientation = 1;
  std::string DateTime, DateTimeOriginal, Description;
  std::vector<std::uint8_t> UserComment;  // with its 8-byte character code
  std::uint32_t PixelX = 0, PixelY = 0;
  // The TIFF type of the orientation entries: SHORT (3) as EXIF asks, or LONG (4) as some
  // writers store it.
  unsigned OrientationType = 3;
  bool Motorola = false;  // big-endian TIFF ("MM"); little-endian ("II") otherwise
};

// A JPEG preview in IFD1, as cameras store it, with IFD1's own orientation and the preview's
// width (a LONG) and height (a SHORT: cameras write either) when they are not 0.
struct TExifPreview {
  std::vector<std::uint8_t> Jpeg;
  int Orientation = 0;
  std::uint32_t Width = 0, Height = 0;
};

inline std::vector<std::uint8_t> BuildExif(const TExifValues& v, const TExifPreview& preview = {}) {
  struct TEntry {
    unsigned tag, type;
    std::uint32_t count;
    std::vector<std::uint8_t> data;
  };
  auto ascii = [](unsigned tag, const std::string& s) {
    std::vector<std::uint8_t> d(s.begin(), s.end());
    d.push_back(0);
    return TEntry{tag, 2, std::uint32_t(d.size()), d};
  };
  auto u32 = [](std::uint32_t x) {
    return std::vector<std::uint8_t>{std::uint8_t(x), std::uint8_t(x >> 8), std::uint8_t(x >> 16),
                                     std::uint8_t(x >> 24)};
  };
  std::vector<TEntry> ifd0, exif, ifd1;
  if (!v.Description.empty()) ifd0.push_back(ascii(0x010E, v.Description));
  ifd0.push_back({0x0112, v.OrientationType, 1, {std::uint8_t(v.Orientation), 0, 0, 0}});
  if (!v.DateTime.empty()) ifd0.push_back(ascii(0x0132, v.DateTime));
  ifd0.push_back({0x8769, 4, 1, u32(0)});  // patched below
  if (!v.DateTimeOriginal.empty()) exif.push_back(ascii(0x9003, v.DateTimeOriginal));
  if (!v.UserComment.empty()) exif.push_back({0x9286, 7, std::uint32_t(v.UserComment.size()), v.UserComment});
  if (v.PixelX) exif.push_back({0xA002, 4, 1, u32(v.PixelX)});
  if (v.PixelY) exif.push_back({0xA003, 4, 1, u32(v.PixelY)});
  if (!preview.Jpeg.empty()) {
    if (preview.Width) ifd1.push_back({0x0100, 4, 1, u32(preview.Width)});
    if (preview.Height)
      ifd1.push_back({0x0101, 3, 1, {std::uint8_t(preview.Height), std::uint8_t(preview.Height >> 8), 0, 0}});
    ifd1.push_back({0x0103, 3, 1, {6, 0, 0, 0}});  // JPEG
    if (preview.Orientation)
      ifd1.push_back({0x0112, v.OrientationType, 1, {std::uint8_t(preview.Orientation), 0, 0, 0}});
    ifd1.push_back({0x0201, 4, 1, u32(0)});  // patched below
    ifd1.push_back({0x0202, 4, 1, u32(std::uint32_t(preview.Jpeg.size()))});
  }

  const bool mm = v.Motorola;
  std::vector<std::uint8_t> t = mm ? std::vector<std::uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8}
                                   : std::vector<std::uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0};
  // The byte of a value's bytes (Intel order) that comes at place i of size in the file's order.
  auto at = [mm](int i, int size) { return mm ? size - 1 - i : i; };
  auto put16 = [&](unsigned x) {
    for (int i = 0; i < 2; ++i) t.push_back(std::uint8_t(x >> (8 * at(i, 2))));
  };
  auto put32 = [&](std::uint32_t x) {
    for (int i = 0; i < 4; ++i) t.push_back(std::uint8_t(x >> (8 * at(i, 4))));
  };
  std::size_t exifPointerAt = 0, previewPointerAt = 0, nextPointerAt = 0;
  auto patch32 = [&](std::size_t where, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) t[where + std::size_t(i)] = std::uint8_t(x >> (8 * at(i, 4)));
  };
  // An entry's values, given in Intel order, in the file's order: each SHORT and LONG turned.
  auto ordered = [&](const TEntry& e) {
    std::vector<std::uint8_t> d = e.data;
    const std::size_t unit = e.type == 3 ? 2 : e.type == 4 ? 4 : 1;
    if (mm && unit > 1)
      for (std::size_t i = 0; i + unit <= d.size() && i < std::size_t(e.count) * unit; i += unit)
        std::reverse(d.begin() + std::ptrdiff_t(i), d.begin() + std::ptrdiff_t(i + unit));
    return d;
  };
  auto writeIfd = [&](std::vector<TEntry>& entries) {
    const std::size_t start = t.size();
    std::size_t dataAt = start + 2 + entries.size() * 12 + 4;
    put16(unsigned(entries.size()));
    std::vector<std::uint8_t> extra;
    for (auto& e : entries) {
      put16(e.tag), put16(e.type), put32(e.count);
      if (e.tag == 0x8769) exifPointerAt = t.size();
      if (e.tag == 0x0201) previewPointerAt = t.size();
      if (e.data.size() <= 4) {
        auto d = ordered(e);
        d.resize(4, 0);
        t.insert(t.end(), d.begin(), d.end());
      } else {
        put32(std::uint32_t(dataAt + extra.size()));
        const auto d = ordered(e);
        extra.insert(extra.end(), d.begin(), d.end());
        if (extra.size() & 1) extra.push_back(0);
      }
    }
    nextPointerAt = t.size();
    put32(0);
    t.insert(t.end(), extra.begin(), extra.end());
  };
  writeIfd(ifd0);
  const std::size_t ifd0NextAt = nextPointerAt;
  patch32(exifPointerAt, std::uint32_t(t.size()));
  writeIfd(exif);
  if (!ifd1.empty()) {
    patch32(ifd0NextAt, std::uint32_t(t.size()));
    writeIfd(ifd1);
    patch32(previewPointerAt, std::uint32_t(t.size()));
    t.insert(t.end(), preview.Jpeg.begin(), preview.Jpeg.end());
  }
  std::vector<std::uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
  out.insert(out.end(), t.begin(), t.end());
  return out;
}

inline std::vector<std::uint8_t> JpegWithExif(const TBitmap32& picture, const TExifValues& v,
                                              int quality = 100, const TExifPreview& preview = {}) {
  return EncodeJpeg(picture, quality, {TJpegMarker{0xE1, BuildExif(v, preview)}});
}

}  // namespace lumetra::test
