// Photoshop files made here by a small writer: the merged image of RGB, greyscale and CMYK
// documents, raw and PackBits, behind non-empty sections; refused kinds and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/pictures/PictureLoader.h"

namespace lumetra {
namespace {

using TBytes = std::vector<std::uint8_t>;

void Put16(TBytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v >> 8));
  b.push_back(std::uint8_t(v));
}
void Put32(TBytes& b, std::uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}

// PackBits as Photoshop writes it: runs of three or more equal bytes repeated, the rest literal.
TBytes PackBits(const std::uint8_t* p, std::size_t n) {
  TBytes out;
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = 1;
    while (i + run < n && run < 128 && p[i + run] == p[i]) ++run;
    if (run >= 3) {
      out.push_back(std::uint8_t(257 - run));
      out.push_back(p[i]);
      i += run;
      continue;
    }
    std::size_t lit = 0;
    while (i + lit < n && lit < 128) {
      if (i + lit + 2 < n && p[i + lit] == p[i + lit + 1] && p[i + lit] == p[i + lit + 2]) break;
      ++lit;
    }
    out.push_back(std::uint8_t(lit - 1));
    out.insert(out.end(), p + i, p + i + lit);
    i += lit;
  }
  return out;
}

struct TPsd {
  std::uint32_t Mode = 3, Depth = 8, Version = 1, Compression = 0;
  int Width = 0, Height = 0;
  std::vector<TBytes> Planes;  // one per channel, Width x Height bytes
};

TBytes WritePsd(const TPsd& d) {
  TBytes b = {'8', 'B', 'P', 'S'};
  Put16(b, d.Version);
  b.insert(b.end(), 6, 0);
  Put16(b, std::uint32_t(d.Planes.size()));
  Put32(b, std::uint32_t(d.Height));
  Put32(b, std::uint32_t(d.Width));
  Put16(b, d.Depth);
  Put16(b, d.Mode);
  // Sections a reader must step over: colour mode data, image resources, layers.
  Put32(b, 3);
  b.insert(b.end(), {1, 2, 3});
  Put32(b, 12);
  b.insert(b.end(), {'8', 'B', 'I', 'M', 0x04, 0x0C, 0, 0, 0, 0, 0, 0});
  Put32(b, 5);
  b.insert(b.end(), {9, 9, 9, 9, 9});
  Put16(b, d.Compression);
  if (d.Compression == 1) {
    std::vector<TBytes> rows;
    for (const TBytes& plane : d.Planes)
      for (int y = 0; y < d.Height; ++y)
        rows.push_back(PackBits(plane.data() + std::size_t(y) * d.Width, std::size_t(d.Width)));
    for (const TBytes& r : rows) Put16(b, std::uint32_t(r.size()));
    for (const TBytes& r : rows) b.insert(b.end(), r.begin(), r.end());
  } else {
    for (const TBytes& plane : d.Planes) b.insert(b.end(), plane.begin(), plane.end());
  }
  return b;
}

// A plane with runs and noise, so that PackBits writes both kinds of packet.
TBytes Plane(int w, int h, int seed) {
  TBytes p(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[std::size_t(y) * w + x] =
          x < w / 2 ? std::uint8_t(seed * 40 + y) : std::uint8_t((x * 37 + y * 11 + seed) & 0xFF);
  return p;
}

TPsd Document(std::uint32_t mode, int channels, std::uint32_t compression, int w = 150, int h = 5) {
  TPsd d;
  d.Mode = mode;
  d.Compression = compression;
  d.Width = w;
  d.Height = h;
  for (int c = 0; c < channels; ++c) d.Planes.push_back(Plane(w, h, c + 1));
  return d;
}

TColor32 Expected(const TPsd& d, int x, int y) {
  auto at = [&](int c) -> std::uint32_t { return d.Planes[std::size_t(c)][std::size_t(y) * d.Width + x]; };
  if (d.Mode == 1) return 0xFF000000u | at(0) * 0x010101u;
  if (d.Mode == 3) return 0xFF000000u | at(0) << 16 | at(1) << 8 | at(2);
  auto mul = [](std::uint32_t a, std::uint32_t b) { return (a * b + 127) / 255; };
  return 0xFF000000u | mul(at(0), at(3)) << 16 | mul(at(1), at(3)) << 8 | mul(at(2), at(3));
}

TBitmap32 Load(const TBytes& b, TPictureInfo* info = nullptr) {
  return LoadPictureFromMemory(b.data(), b.size(), 0, 0, info);
}

TEST(PsdReader, ReadsTheMergedImageOfEveryKindRawAndPacked) {
  struct TCase {
    const char* name;
    std::uint32_t mode;
    int channels;
  };
  const TCase cases[] = {
      {"rgb", 3, 3}, {"rgb+alpha", 3, 4}, {"grey", 1, 1}, {"grey+spot", 1, 2}, {"cmyk", 4, 4}};
  for (const TCase& c : cases)
    for (std::uint32_t compression : {0u, 1u}) {
      SCOPED_TRACE(std::string(c.name) + (compression ? " packbits" : " raw"));
      const TPsd d = Document(c.mode, c.channels, compression);
      TPictureInfo info;
      const TBitmap32 b = Load(WritePsd(d), &info);
      EXPECT_EQ(info.Format, TPictureFormat::Psd);
      ASSERT_EQ(b.Width(), d.Width);
      ASSERT_EQ(b.Height(), d.Height);
      EXPECT_EQ(info.MoreThanPixels, c.channels > (c.mode == 4 ? 4 : c.mode == 1 ? 1 : 3));
      int wrong = 0;
      for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) wrong += b.Pixel(x, y) != Expected(d, x, y);
      EXPECT_EQ(wrong, 0);
    }
}

TEST(PsdReader, RefusesWhatItDoesNotRead) {
  auto refused = [](TPsd d) {
    const TBytes b = WritePsd(d);
    EXPECT_THROW(Load(b), EPictureError);
  };
  TPsd indexed = Document(2, 1, 0);
  refused(indexed);
  TPsd lab = Document(9, 3, 0);
  refused(lab);
  TPsd deep = Document(3, 3, 0);
  deep.Depth = 16;
  refused(deep);
  TPsd zip = Document(3, 3, 0);
  zip.Compression = 2;
  refused(zip);
  TPsd large = Document(3, 3, 0);
  large.Version = 2;
  refused(large);
  TPsd fewChannels = Document(4, 3, 1);
  refused(fewChannels);
}

TEST(PsdReader, DamagedFilesAreErrorsNeverCrashes) {
  for (std::uint32_t compression : {0u, 1u}) {
    const TBytes good = WritePsd(Document(3, 3, compression, 40, 3));
    ASSERT_NO_THROW(Load(good));
    for (std::size_t cut = 0; cut < good.size(); cut += (cut < 64 ? 1 : 7)) {
      const TBytes shorter(good.begin(), good.begin() + std::ptrdiff_t(cut));
      EXPECT_THROW(Load(shorter), EPictureError) << "cut at " << cut;
    }
  }
  // A row whose run reaches beyond the picture's width.
  TPsd d = Document(1, 1, 1, 4, 1);
  TBytes b = WritePsd(d);
  const TBytes row = {0xFC, 7};  // 5 bytes for a 4-pixel row
  b.resize(b.size() - PackBits(d.Planes[0].data(), 4).size() - 2);
  Put16(b, std::uint32_t(row.size()));
  b.insert(b.end(), row.begin(), row.end());
  EXPECT_THROW(Load(b), EPictureError);

  // Sizes beyond the limits, or more than the rows can hold, are refused before any pixel
  // memory is taken.
  TPsd huge = Document(3, 3, 1, 2, 2);
  TBytes h = WritePsd(huge);
  h[14] = h[15] = 0x7F;  // height 0x7F7F0002
  EXPECT_THROW(Load(h), EPictureError);
  TPsd wide = Document(1, 1, 1, 1, 1);
  TBytes w = WritePsd(wide);
  w[18] = 0x00, w[19] = 0x00, w[20] = 0xEA, w[21] = 0x60;  // 60000 wide: a row of 2 bytes cannot be
  EXPECT_THROW(Load(w), EPictureError);
}

}  // namespace
}  // namespace lumetra
