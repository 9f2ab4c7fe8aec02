#include <fcntl.h>
#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <string_view>

#include "core/files/vx_ImageUtils.h"
#include "core/lang/NamedTexts.h"
#include "platform/SafeFile.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/pictures/ExifThumbnail.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/pixels/Orientation.h"
#include "platform/testkit/Attributes.h"
#include "platform/tests/PictureTestUtil.h"
#include "platform/turn/GifTurn.h"
#include "platform/turn/TiffTurn.h"

namespace lumetra {
namespace {

using namespace lumetra::test;

TEST(ImageUtils, IsJpegFileByExtension) {
  const struct {
    const char* name;
    bool jpeg;
  } cases[] = {{"a.jpg", true},      {"a.JPG", true},      {"b.jpeg", true}, {"b.JpEg", true},
               {"c.jpe", false},     {"d.png", false},     {"jpg", false},   {"dir.jpg/x", false},
               {"/p/x.y.jpg", true}, {"x.jpg.tmp", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsJpegFile(c.name), c.jpeg) << c.name;
}

// A picture whose every pixel is known in every orientation (solid quadrants).
int CornerDifference(const TBitmap32& got, const TBitmap32& want) {
  if (got.Width() != want.Width() || got.Height() != want.Height()) return 999;
  int worst = 0;
  const int w = got.Width(), h = got.Height();
  for (auto [x, y] : {std::pair{1, 1}, std::pair{w - 2, 1}, std::pair{1, h - 2}, std::pair{w - 2, h - 2},
                      std::pair{0, 0}, std::pair{w - 1, h - 1}, std::pair{w - 1, 0}, std::pair{0, h - 1}})
    worst = std::max(worst, MaxDifference(got.Copy({x, y, x + 1, y + 1}), want.Copy({x, y, x + 1, y + 1})));
  return worst;
}

TEST(ImageUtils, RotatesJpegLosslesslyAndWhole) {
  TTempDir dir;
  const struct {
    int w, h, quality, transform, orientation;
    bool lossless;
  } cases[] = {
      {32, 16, 90, 6, 1, true},  // multiple of the 16 x 16 block: exact transform
      {32, 16, 90, 7, 1, true},
      {32, 16, 90, 8, 1, true},
      {37, 21, 90, 6, 1, false},  // partial blocks at the edges: recompressed, nothing left behind
      {37, 21, 100, 8, 1, false},
      {32, 16, 90, 8, 6, true},  // shown turned by EXIF: the turn applies to what is shown
      {37, 21, 90, 6, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " t" + std::to_string(c.transform) + " o" +
                 std::to_string(c.orientation));
    const std::string path = dir / "photo.jpg";
    const TBitmap32 stored = QuadrantPicture(c.w, c.h);
    TExifValues exif;
    exif.Orientation = c.orientation;
    exif.DateTimeOriginal = "2021:05:06 07:08:09";
    WriteBytes(path, JpegWithExif(stored, exif, c.quality));
    const TBitmap32 shown = LoadPicture(path);
    std::string error = "x";
    RotateImageFile(path, c.transform, error);
    EXPECT_EQ(error, "");
    TPictureInfo info;
    const TBitmap32 turned = LoadPicture(path, 0, 0, &info);
    const int turn = c.transform == 6 ? 6 : c.transform == 7 ? 3 : 8;
    EXPECT_LE(CornerDifference(turned, ApplyOrientation(shown, turn)), 24);
    EXPECT_EQ(info.Orientation, 1);                   // the pixels carry the turn now
    EXPECT_EQ(info.DateTime, "2021:05:06 07:08:09");  // EXIF kept
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"photo.jpg"});
    if (c.lossless) {
      // Turning back restores the very coefficients: no generation loss.
      RotateImageFile(path, c.transform == 6 ? 8 : c.transform == 8 ? 6 : 7, error);
      EXPECT_EQ(error, "");
      EXPECT_LE(MaxDifference(LoadPicture(path), shown),
                c.orientation == 1 ? 0 : 3);  // a transposed IDCT rounds a little differently
    }
  }
}

// ---- Files as users turn them: phone and camera photos with their EXIF preview, PNG files
// with chunks beside their pixels, animations, names as long as a folder allows.

std::vector<std::uint8_t> BigEndian32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

struct TPngChunk {
  std::string Type;
  std::vector<std::uint8_t> Data;
  bool operator==(const TPngChunk&) const = default;
};

std::vector<std::uint8_t> ChunkBytes(const TPngChunk& c) {
  std::vector<std::uint8_t> out = BigEndian32(std::uint32_t(c.Data.size()));
  out.insert(out.end(), c.Type.begin(), c.Type.end());
  out.insert(out.end(), c.Data.begin(), c.Data.end());
  const std::vector<std::uint8_t> crc =
      BigEndian32(std::uint32_t(crc32(0, out.data() + 4, uInt(out.size() - 4))));
  out.insert(out.end(), crc.begin(), crc.end());
  return out;
}

// The chunks of a PNG file up to its IEND.
std::vector<TPngChunk> PngChunks(const std::vector<std::uint8_t>& png) {
  std::vector<TPngChunk> chunks;
  for (std::size_t at = 8; at + 12 <= png.size() && (chunks.empty() || chunks.back().Type != "IEND");) {
    const std::uint32_t n = std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
                            std::uint32_t(png[at + 2]) << 8 | png[at + 3];
    chunks.push_back({std::string(png.begin() + std::ptrdiff_t(at + 4), png.begin() + std::ptrdiff_t(at + 8)),
                      std::vector<std::uint8_t>(png.begin() + std::ptrdiff_t(at + 8),
                                                png.begin() + std::ptrdiff_t(at + 8 + n))});
    at += 12 + n;
  }
  return chunks;
}

const TPngChunk* FindChunk(const std::vector<TPngChunk>& chunks, const std::string& type) {
  for (const auto& c : chunks)
    if (c.Type == type) return &c;
  return nullptr;
}

// The PNG file of chunks (IHDR first, IEND last).
std::vector<std::uint8_t> PngOf(const std::vector<TPngChunk>& chunks) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const auto& c : chunks) {
    const auto b = ChunkBytes(c);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// A plain picture's chunks with more put after its IHDR.
std::vector<std::uint8_t> PngWith(const TBitmap32& picture, const std::vector<TPngChunk>& after) {
  std::vector<TPngChunk> chunks = PngChunks(EncodePng(picture));
  chunks.insert(chunks.begin() + 1, after.begin(), after.end());
  return PngOf(chunks);
}

// The same with the chunks put after the pixels, before IEND.
std::vector<std::uint8_t> PngWithAtEnd(const TBitmap32& picture, const std::vector<TPngChunk>& after) {
  std::vector<TPngChunk> chunks = PngChunks(EncodePng(picture));
  chunks.insert(chunks.end() - 1, after.begin(), after.end());
  return PngOf(chunks);
}

// The eXIf chunk of an EXIF APP1 payload (its TIFF structure without "Exif\0\0").
TPngChunk ExifChunkOf(const std::vector<std::uint8_t>& app1) {
  return {"eXIf", std::vector<std::uint8_t>(app1.begin() + 6, app1.end())};
}

// An EXIF APP1 payload of the orientation whose IFD0 claims 200 entries, more than the block
// holds: libexif reads the entries that are there, a strict reader refuses the block.
std::vector<std::uint8_t> ExifWithOverlongIfd0(int orientation) {
  TExifValues v;
  v.Orientation = orientation;
  std::vector<std::uint8_t> block = BuildExif(v);
  block[6 + 8] = 200, block[6 + 9] = 0;  // the count of IFD0, at offset 8 of the little-endian TIFF
  return block;
}

// The time of a tIME chunk in seconds since 1970 (UTC).
std::time_t ChunkTime(const TPngChunk& c) {
  if (c.Data.size() != 7) return 0;
  std::tm t{};
  t.tm_year = (c.Data[0] << 8 | c.Data[1]) - 1900;
  t.tm_mon = c.Data[2] - 1, t.tm_mday = c.Data[3];
  t.tm_hour = c.Data[4], t.tm_min = c.Data[5], t.tm_sec = c.Data[6];
  return ::timegm(&t);
}

// A colour profile as a display writes it: the header of an RGB monitor profile, no tags.
TPngChunk ProfileChunk() {
  std::vector<std::uint8_t> icc(132, 0);
  auto put = [&icc](std::size_t at, std::vector<std::uint8_t> b) {
    std::copy(b.begin(), b.end(), icc.begin() + std::ptrdiff_t(at));
  };
  put(0, BigEndian32(132));
  put(8, BigEndian32(0x02100000));
  put(12, Bytes("mntr"));
  put(16, Bytes("RGB "));
  put(20, Bytes("XYZ "));
  put(36, Bytes("acsp"));
  put(68, BigEndian32(0xF6D6));  // D50
  put(72, BigEndian32(0x10000));
  put(76, BigEndian32(0xD32D));
  std::vector<std::uint8_t> packed(compressBound(uLong(icc.size())));
  uLongf n = uLongf(packed.size());
  compress(packed.data(), &n, icc.data(), uLong(icc.size()));
  TPngChunk c{"iCCP", Bytes(std::string_view("Studio display\0\0", 16))};
  c.Data.insert(c.Data.end(), packed.begin(), packed.begin() + std::ptrdiff_t(n));
  return c;
}

// An animated PNG of frames pictures of one size (acTL, fcTL and fdAT chunks).
std::vector<std::uint8_t> AnimatedPng(int frames) {
  auto frame = [](int i) {
    TBitmap32 b(16, 8);
    b.Clear(Color32(std::uint8_t(25 * i), 0, std::uint8_t(255 - 25 * i)));
    return b;
  };
  std::uint32_t sequence = 0;
  auto control = [&sequence] {
    std::vector<std::uint8_t> d = BigEndian32(sequence++);
    for (std::uint32_t v : {16u, 8u, 0u, 0u}) {
      const auto b = BigEndian32(v);
      d.insert(d.end(), b.begin(), b.end());
    }
    d.insert(d.end(), {0, 1, 0, 10, 0, 0});  // a tenth of a second each, nothing disposed, no blend
    return TPngChunk{"fcTL", d};
  };
  std::vector<TPngChunk> chunks = PngChunks(EncodePng(frame(0)));
  std::vector<std::uint8_t> actl = BigEndian32(std::uint32_t(frames));
  actl.resize(8, 0);  // played for ever
  chunks.insert(chunks.begin() + 1, {{"acTL", actl}, control()});
  for (int i = 1; i < frames; ++i) {
    const std::vector<TPngChunk> own = PngChunks(EncodePng(frame(i)));
    TPngChunk data{"fdAT", {}};
    const auto c = control();
    data.Data = BigEndian32(sequence++);
    data.Data.insert(data.Data.end(), FindChunk(own, "IDAT")->Data.begin(),
                     FindChunk(own, "IDAT")->Data.end());
    chunks.insert(chunks.end() - 1, {c, data});
  }
  return PngOf(chunks);
}

// A photo as a camera or a phone writes it: 8 x 8 quadrants, an EXIF block with the
// orientation (IFD1 repeating it, both stored as exif asks) and a 160 x 120 preview of the same
// quadrants.
std::vector<std::uint8_t> PhotoWithPreview(int w, int h, int orientation, TExifValues exif = {}) {
  exif.Orientation = orientation;
  exif.PixelX = std::uint32_t(w), exif.PixelY = std::uint32_t(h);
  return JpegWithExif(QuadrantPicture(w, h), exif, 90,
                      TExifPreview{EncodeJpeg(QuadrantPicture(160, 120), 90), orientation, 160, 120});
}

// The JPEG file without its JFIF APP0 marker, as cameras write their photos: the EXIF APP1
// marker first.
std::vector<std::uint8_t> WithoutJfif(std::vector<std::uint8_t> jpeg) {
  for (const TMarkerPlace& m : HeaderMarkers(jpeg))
    if (m.Code == 0xE0 && m.Size >= 5 && std::memcmp(jpeg.data() + m.At, "JFIF", 5) == 0) {
      jpeg.erase(jpeg.begin() + std::ptrdiff_t(m.At - 4), jpeg.begin() + std::ptrdiff_t(m.At + m.Size));
      break;
    }
  return jpeg;
}

// A photo as a camera writes it: its EXIF marker first and no JFIF marker, in it or in its
// 160 x 120 preview.
std::vector<std::uint8_t> CameraPhoto(int w, int h, int orientation) {
  TExifValues exif;
  exif.Orientation = orientation;
  exif.PixelX = std::uint32_t(w), exif.PixelY = std::uint32_t(h);
  const TExifPreview preview{WithoutJfif(EncodeJpeg(QuadrantPicture(160, 120), 90)), orientation, 160, 120};
  return WithoutJfif(JpegWithExif(QuadrantPicture(w, h), exif, 90, preview));
}

// The APPn and COM markers of a JPEG picture in their order, each named by its code and what its
// payload starts with ("E0 JFIF", "E1 Exif", ...).
std::vector<std::string> MarkerNames(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> names;
  const TJpegReader reader(data, size);
  for (const TJpegMarker& m : reader.Markers()) {
    char code[8];
    std::snprintf(code, sizeof code, "%02X ", unsigned(m.Code));
    const auto end = std::find(m.Data.begin(),
                               m.Data.begin() + std::ptrdiff_t(std::min<std::size_t>(m.Data.size(), 32)), 0);
    names.push_back(code + std::string(m.Data.begin(), end));
  }
  return names;
}

struct TExifFree {
  void operator()(ExifData* d) const { exif_data_unref(d); }
};

// The EXIF block of a JPEG file as libexif reads it (null without one).
std::unique_ptr<ExifData, TExifFree> ExifOf(const std::vector<std::uint8_t>& jpeg) {
  TJpegReader reader(jpeg.data(), jpeg.size());
  const TJpegMarker* m = FindExifMarker(reader.Markers());
  if (!m) return nullptr;
  return std::unique_ptr<ExifData, TExifFree>(
      exif_data_new_from_data(m->Data.data(), unsigned(m->Data.size())));
}

// A value of a SHORT or LONG tag of an IFD; -1 without the tag.
long TagValue(ExifData* d, ExifIfd ifd, ExifTag tag) {
  ExifEntry* e = d && d->ifd[ifd] ? exif_content_get_entry(d->ifd[ifd], tag) : nullptr;
  if (!e) return -1;
  const ExifByteOrder order = exif_data_get_byte_order(d);
  return e->format == EXIF_FORMAT_SHORT ? long(exif_get_short(e->data, order))
                                        : long(exif_get_long(e->data, order));
}

// A photo-like picture with colour detail finer than halved chroma keeps.
TBitmap32 DetailedPicture(int w, int h) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y,
                 Color32(std::uint8_t(128 + 90 * std::sin(x * 0.05) * std::cos(y * 0.03)),
                         std::uint8_t(128 + 80 * std::sin((x + y) * 0.02)),
                         std::uint8_t(128 + 60 * std::sin(x * 0.4) * std::sin(y * 0.3))));
  return b;
}

// ---- XMP packets, in JPEG and PNG files.

// An XMP packet around the given description, padded as writers leave room to edit it (with
// padding 0, a line break alone).
std::string XmpPacket(const std::string& description, std::size_t padding = 200) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n" +
         description + "\n</rdf:RDF></x:xmpmeta>\n" + (padding ? std::string(padding, ' ') + "\n" : "") +
         "<?xpacket end=\"w\"?>";
}

constexpr std::string_view kXmpHeader{"http://ns.adobe.com/xap/1.0/\0", 29};
// The keyword, the compression flag and method, no language: uncompressed or compressed.
constexpr std::string_view kXmpKeyword{"XML:com.adobe.xmp\0\0\0\0\0", 22};
constexpr std::string_view kPackedXmpKeyword{"XML:com.adobe.xmp\0\1\0\0\0", 22};

// The XMP packet of a JPEG or PNG file; empty without one.
std::string XmpOf(const std::vector<std::uint8_t>& file) {
  if (IsJpegData(file.data(), file.size())) {
    const TJpegReader reader(file.data(), file.size());
    for (const TJpegMarker& m : reader.Markers())
      if (m.Code == 0xE1 && m.Data.size() >= kXmpHeader.size() &&
          std::memcmp(m.Data.data(), kXmpHeader.data(), kXmpHeader.size()) == 0)
        return std::string(m.Data.begin() + std::ptrdiff_t(kXmpHeader.size()), m.Data.end());
    return {};
  }
  for (const TPngChunk& c : PngChunks(file)) {
    if (c.Type != "iTXt" || c.Data.size() < kXmpKeyword.size()) continue;
    const std::string_view start(reinterpret_cast<const char*>(c.Data.data()), kXmpKeyword.size());
    if (start != kXmpKeyword && start != kPackedXmpKeyword) continue;
    // Found by its bytes with a CRC made here: the turned chunk's own CRC must be right.
    const std::vector<std::uint8_t> whole = ChunkBytes(c);
    EXPECT_NE(std::search(file.begin(), file.end(), whole.begin(), whole.end()), file.end());
    std::string text(c.Data.begin() + std::ptrdiff_t(kXmpKeyword.size()), c.Data.end());
    if (start == kXmpKeyword) return text;
    // Inflated into room made larger until the packet fits.
    std::string packet;
    uLongf n = 0;
    int rc = Z_BUF_ERROR;
    for (std::size_t room = 64 * 1024; rc == Z_BUF_ERROR && room <= (std::size_t(64) << 20); room *= 4) {
      packet.assign(room, '\0');
      n = uLongf(room);
      rc = uncompress(reinterpret_cast<Bytef*>(packet.data()), &n,
                      reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()));
    }
    EXPECT_EQ(rc, Z_OK);
    packet.resize(n);
    return packet;
  }
  return {};
}

// ---- What follows a JPEG's picture: more pictures listed by an MPF index (a large preview, a
// gain map), and a phone's motion-photo video.

// Where the MPF index's entries lie in its APP2 payload as MpfBlock writes it: "MPF\0", an 8-byte
// TIFF header, an IFD of three entries and its link.
constexpr std::size_t kMpfEntriesAt = 4 + 8 + 2 + 3 * 12 + 4;

// An MPF APP2 payload (big-endian, as phones write it) listing pictures, sizes and offsets 0
// (WithFollowers sets them).
std::vector<std::uint8_t> MpfBlock(std::size_t pictures) {
  std::vector<std::uint8_t> b = Bytes(std::string_view("MPF\0MM\0\x2A\0\0\0\x08", 12));
  auto put = [&b](std::vector<std::uint8_t> v) { b.insert(b.end(), v.begin(), v.end()); };
  put({0, 3});
  put({0xB0, 0x00, 0, 7, 0, 0, 0, 4, '0', '1', '0', '0'});                         // version
  put({0xB0, 0x01, 0, 4, 0, 0, 0, 1}), put(BigEndian32(std::uint32_t(pictures)));  // how many
  put({0xB0, 0x02, 0, 7}), put(BigEndian32(std::uint32_t(16 * pictures)));         // the entries
  put(BigEndian32(std::uint32_t(kMpfEntriesAt - 4)));
  put(BigEndian32(0));
  for (std::size_t i = 0; i < pictures; ++i) {
    put(BigEndian32(i == 0 ? 0x20030000u : 0x00010002u));  // primary; a large preview
    put(BigEndian32(0)), put(BigEndian32(0)), put({0, 0, 0, 0});
  }
  return b;
}

// Where the payload of a file's first MPF APP2 marker starts; 0 without one.
std::size_t MpfAt(const std::vector<std::uint8_t>& jpeg) {
  for (std::size_t i = 2; i + 8 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA;
       i += 2 + (std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]))
    if (jpeg[i + 1] == 0xE2 && std::memcmp(&jpeg[i + 4], "MPF", 4) == 0) return i + 4;
  return 0;
}

std::uint32_t ReadBigEndian32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
         b[at + 3];
}

// The pictures an MPF index written by MpfBlock lists: where each starts in the file, its size.
std::vector<std::pair<std::size_t, std::size_t>> MpfPictures(const std::vector<std::uint8_t>& jpeg) {
  std::vector<std::pair<std::size_t, std::size_t>> pictures;
  const std::size_t at = MpfAt(jpeg);
  if (!at) return pictures;
  const std::size_t base = at + 4, count = ReadBigEndian32(jpeg, at + 4 + 8 + 2 + 12 + 8);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t e = at + kMpfEntriesAt + 16 * i;
    const std::size_t offset = ReadBigEndian32(jpeg, e + 8);
    pictures.emplace_back(offset ? base + offset : 0, ReadBigEndian32(jpeg, e + 4));
  }
  return pictures;
}

// A photo (with an MPF index when followers are given) followed by those pictures and then by
// tail, as a phone writes a motion photo's video.
std::vector<std::uint8_t> WithFollowers(std::vector<std::uint8_t> first,
                                        const std::vector<std::vector<std::uint8_t>>& followers,
                                        const std::vector<std::uint8_t>& tail) {
  if (!followers.empty()) {
    const std::size_t at = MpfAt(first), base = at + 4;
    auto patch = [&first](std::size_t where, std::uint32_t v) {
      const auto b = BigEndian32(v);
      std::copy(b.begin(), b.end(), first.begin() + std::ptrdiff_t(where));
    };
    patch(at + kMpfEntriesAt + 4, std::uint32_t(first.size()));
    std::size_t next = first.size();
    for (std::size_t i = 0; i < followers.size(); ++i) {
      patch(at + kMpfEntriesAt + 16 * (i + 1) + 4, std::uint32_t(followers[i].size()));
      patch(at + kMpfEntriesAt + 16 * (i + 1) + 8, std::uint32_t(next - base));
      next += followers[i].size();
    }
  }
  for (const auto& f : followers) first.insert(first.end(), f.begin(), f.end());
  first.insert(first.end(), tail.begin(), tail.end());
  return first;
}

// The picture of a part of a file; empty when it is none.
TBitmap32 PictureIn(const std::vector<std::uint8_t>& file, std::size_t at, std::size_t size) {
  try {
    return LoadPictureFromMemory(file.data() + at, size);
  } catch (const EPictureError&) {
    return {};
  }
}

// A phone's photo with an MPF index of pictures + 1 entries.
std::vector<std::uint8_t> PhotoWithMpf(int w, int h, int orientation, std::size_t pictures) {
  TExifValues exif;
  exif.Orientation = orientation;
  return EncodeJpeg(QuadrantPicture(w, h), 90,
                    {TJpegMarker{0xE1, BuildExif(exif)}, TJpegMarker{0xE2, MpfBlock(pictures + 1)}});
}

// The start of a video file as a phone appends it (an MP4 "ftyp" box and some data).
std::vector<std::uint8_t> VideoTail() {
  std::vector<std::uint8_t> v =
      Bytes(std::string_view("\0\0\0\x18"
                             "ftypmp42\0\0\0\0mp42isom",
                             24));
  for (int i = 0; i < 3000; ++i) v.push_back(std::uint8_t(i * 7 + (i >> 5)));
  return v;
}

// An item of a container directory after the primary picture: what it is and its length.
struct TContainerItem {
  std::string semantic, mime;
  std::size_t length;
};

// An XMP APP1 payload with a container directory, as Ultra HDR photos and motion photos give
// their items at the file's end: the primary, then items; as attributes or as elements.
std::vector<std::uint8_t> ContainerXmp(const std::vector<TContainerItem>& items, bool elements,
                                       std::size_t padding) {
  std::string li;
  auto item = [&li, elements](const std::string& semantic, const std::string& mime, std::string length) {
    if (elements) {
      li +=
          " <rdf:li rdf:parseType=\"Resource\"><Container:Item rdf:parseType=\"Resource\">\n"
          "  <Item:Semantic>" +
          semantic + "</Item:Semantic><Item:Mime>" + mime + "</Item:Mime>" +
          (length.empty() ? "" : "\n  <Item:Length>" + length + "</Item:Length>") +
          "\n </Container:Item></rdf:li>\n";
    } else {
      li += " <rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Semantic=\"" + semantic +
            "\" Item:Mime=\"" + mime + "\"" + (length.empty() ? "" : " Item:Length=\"" + length + "\"") +
            "/></rdf:li>\n";
    }
  };
  item("Primary", "image/jpeg", "");
  for (const TContainerItem& i : items) item(i.semantic, i.mime, std::to_string(i.length));
  const std::string packet = XmpPacket(
      "<rdf:Description rdf:about=\"\" xmlns:Container=\"http://ns.google.com/photos/1.0/container/\" "
      "xmlns:Item=\"http://ns.google.com/photos/1.0/container/item/\">\n<Container:Directory><rdf:Seq>\n" +
          li + "</rdf:Seq></Container:Directory>\n</rdf:Description>",
      padding);
  std::vector<std::uint8_t> app1(kXmpHeader.begin(), kXmpHeader.end());
  app1.insert(app1.end(), packet.begin(), packet.end());
  return app1;
}

// The lengths a container directory as ContainerXmp writes it gives its items after the primary.
std::vector<std::size_t> ContainerLengths(const std::string& xmp) {
  std::vector<std::size_t> lengths;
  for (std::size_t at = xmp.find("Item:Length"); at != std::string::npos;
       at = xmp.find("Item:Length", at + 1))
    if (xmp[at - 1] != '/')
      lengths.push_back(std::strtoul(xmp.c_str() + xmp.find_first_of("0123456789", at), nullptr, 10));
  return lengths;
}

// A photo whose first picture's XMP gives a container directory of the followers and the tail,
// their lengths as written there (by default their sizes); MPF lists the followers.
std::vector<std::uint8_t> PhotoWithContainer(int w, int h,
                                             const std::vector<std::vector<std::uint8_t>>& followers,
                                             const std::vector<std::uint8_t>& tail, bool elements,
                                             std::size_t padding = 200, std::size_t lengthError = 0) {
  std::vector<TContainerItem> items;
  for (const auto& f : followers) items.push_back({"GainMap", "image/jpeg", f.size() + lengthError});
  if (!tail.empty()) items.push_back({"MotionPhoto", "video/mp4", tail.size()});
  std::vector<TJpegMarker> markers = {TJpegMarker{0xE1, ContainerXmp(items, elements, padding)}};
  if (!followers.empty()) markers.push_back(TJpegMarker{0xE2, MpfBlock(followers.size() + 1)});
  return WithFollowers(EncodeJpeg(QuadrantPicture(w, h), 90, markers), followers, tail);
}

TEST(ImageUtils, ATurnedFileHoldsAllItHeldAndNothingContradictsIt) {
  TTempDir dir;
  const TPngChunk comment{"tEXt", Bytes(std::string_view("Comment\0Grandmother's garden", 29))};
  const TPngChunk gamma{"gAMA", BigEndian32(45455)};
  TPngChunk density{"pHYs", BigEndian32(3780)};  // 96 x 72 dots per inch
  for (auto b : {BigEndian32(2835), std::vector<std::uint8_t>{1}})
    density.Data.insert(density.Data.end(), b.begin(), b.end());
  TExifValues upsideDown;
  upsideDown.Orientation = 3;
  upsideDown.PixelX = 32, upsideDown.PixelY = 16;
  const std::vector<std::uint8_t> exif = BuildExif(upsideDown);
  const TPngChunk exifChunk{"eXIf", std::vector<std::uint8_t>(exif.begin() + 6, exif.end())};
  const std::string longName = std::string(251, 'y') + ".jpg";
  const std::vector<std::uint8_t> video = VideoTail();
  // An MPF index that lists a picture beyond the file, one that lists bytes that are no
  // picture, one whose entries run past its block.
  const std::vector<std::uint8_t> beyond = [] {
    std::vector<std::uint8_t> b =
        WithFollowers(PhotoWithMpf(32, 16, 1, 1), {EncodeJpeg(QuadrantPicture(16, 8), 90)}, {});
    b.resize(b.size() - 100);
    return b;
  }();
  const std::vector<std::uint8_t> notAPicture = WithFollowers(
      PhotoWithMpf(32, 16, 1, 1), {std::vector<std::uint8_t>(video.begin(), video.begin() + 500)}, {});
  std::vector<std::uint8_t> damaged =
      WithFollowers(PhotoWithMpf(32, 16, 1, 1), {EncodeJpeg(QuadrantPicture(16, 8), 90)}, video);
  damaged[MpfAt(damaged) + 4 + 8 + 2 + 24 + 7] = 0xF0;              // 15 entries in a block of two
  const TPngChunk lastChange{"tIME", {0x07, 0xD1, 1, 2, 3, 4, 5}};  // 2001-01-02 03:04:05
  TExifValues portrait;
  portrait.Orientation = 6;
  std::vector<std::uint8_t> padded = BuildExif(portrait);
  padded.resize(padded.size() + (std::size_t(11) << 17), 0);  // 1.1 MiB
  const std::vector<std::uint8_t> gainMap = EncodeJpeg(QuadrantPicture(160, 120), 85);
  // Its coding made as small as can be (mirrored twice, exactly), turned it is coded as our encoder
  // does and takes a digit more to write its size: 998 bytes, then 1009.
  const std::vector<std::uint8_t> smallGainMap = [] {
    const std::vector<std::uint8_t> coded = EncodeJpeg(DetailedPicture(64, 46), 95);
    std::vector<std::uint8_t> mirrored, back;
    EXPECT_TRUE(TransformJpegLossless(coded.data(), coded.size(), 2, mirrored));
    EXPECT_TRUE(TransformJpegLossless(mirrored.data(), mirrored.size(), 2, back));
    EXPECT_EQ(back.size(), 998u);
    return back;
  }();
  // A photo whose XMP container directory names gain maps after it: those of listed, which its
  // MPF index lists as well, then unlisted, which no index lists.
  auto namedGainMaps = [](const std::vector<std::vector<std::uint8_t>>& listed,
                          const std::vector<std::uint8_t>& unlisted) {
    std::vector<TContainerItem> items;
    for (const auto& f : listed) items.push_back({"GainMap", "image/jpeg", f.size()});
    items.push_back({"GainMap", "image/jpeg", unlisted.size()});
    std::vector<TJpegMarker> markers = {TJpegMarker{0xE1, ContainerXmp(items, false, 200)}};
    if (!listed.empty()) markers.push_back(TJpegMarker{0xE2, MpfBlock(listed.size() + 1)});
    return WithFollowers(EncodeJpeg(QuadrantPicture(320, 240), 90, markers), listed, unlisted);
  };
  // What some programs leave after a PNG's end: it stays there.
  std::vector<std::uint8_t> afterEnd(840);
  for (std::size_t i = 0; i < afterEnd.size(); ++i) afterEnd[i] = std::uint8_t(i * 13 + (i >> 4));
  std::vector<std::uint8_t> endedPng = PngWith(QuadrantPicture(32, 16), {gamma});
  endedPng.insert(endedPng.end(), afterEnd.begin(), afterEnd.end());
  // The orientation stored as a LONG, as some writers store it, in either byte order.
  TExifValues longIntel, longMotorola;
  longIntel.OrientationType = longMotorola.OrientationType = 4;
  longMotorola.Motorola = true;
  longIntel.Orientation = 6, longMotorola.Orientation = 8;

  const struct {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::vector<int> transforms;
    bool refused;
    std::vector<std::string> sameChunks;  // PNG chunks kept byte for byte
    std::vector<std::uint8_t> tail = {};  // what follows the pictures, kept at the file's end
  } cases[] = {
      // A phone's portrait (stored on its side, orientation 6) turned right: lossless.
      {"phone.jpg", PhotoWithPreview(320, 240, 6), {6}, false, {}},
      // A camera's landscape turned right twice.
      {"camera.jpg", PhotoWithPreview(320, 240, 1), {6, 6}, false, {}},
      // Sides that are not whole blocks: recompressed, the preview turned all the same.
      {"cropped.jpg", PhotoWithPreview(328, 248, 6), {8, 6, 6}, false, {}},
      // A camera's photo, its EXIF marker first and no JFIF marker: none is added, exactly or
      // recompressed, to it or to the pictures its MPF index lists.
      {"camera-exif-first.jpg", CameraPhoto(320, 240, 6), {6}, false, {}},
      {"camera-exif-first-cropped.jpg", CameraPhoto(328, 248, 1), {8}, false, {}},
      {"preview-exif-first.jpg",
       WithFollowers(WithoutJfif(PhotoWithMpf(320, 240, 6, 2)),
                     {WithoutJfif(EncodeJpeg(QuadrantPicture(80, 60), 90)),
                      WithoutJfif(EncodeJpeg(QuadrantPicture(64, 48), 95))},
                     {}),
       {6},
       false,
       {}},
      // An orientation stored as a LONG is read and reset as one stored as a SHORT.
      {"long-intel.jpg", PhotoWithPreview(320, 240, 6, longIntel), {6}, false, {}},
      {"long-motorola.jpg", PhotoWithPreview(328, 248, 8, longMotorola), {6}, false, {}},
      {"long-intel.png",
       PngWith(QuadrantPicture(32, 16), {ExifChunkOf(BuildExif(longIntel))}),
       {6},
       false,
       {}},
      {"long-motorola.png",
       PngWith(QuadrantPicture(32, 16), {ExifChunkOf(BuildExif(longMotorola))}),
       {8},
       false,
       {}},
      // A PNG's colour profile, gamma, comment kept; its density turned; its EXIF made to agree.
      {"profile.png",
       PngWith(QuadrantPicture(32, 16), {ProfileChunk(), gamma, density, exifChunk, comment, lastChange}),
       {6},
       false,
       {"iCCP", "gAMA", "tEXt"}},
      // The orientation the viewer shows is the one turned: an eXIf after the pixels or larger
      // than it reads says nothing to it, and an IFD0 longer than its block says what libexif
      // reads of it. Afterwards none says anything but 1.
      {"exif-at-end.png",
       PngWithAtEnd(QuadrantPicture(32, 16), {ExifChunkOf(BuildExif(portrait))}),
       {6},
       false,
       {}},
      {"exif-padded.png", PngWith(QuadrantPicture(32, 16), {ExifChunkOf(padded)}), {6}, false, {}},
      {"mirrored.png",
       PngWith(QuadrantPicture(32, 16), {ExifChunkOf(ExifWithOverlongIfd0(2))}),
       {6},
       false,
       {}},
      {"overlong.jpg",
       EncodeJpeg(QuadrantPicture(32, 16), 90, {TJpegMarker{0xE1, ExifWithOverlongIfd0(6)}}),
       {6},
       false,
       {}},
      // Bytes after the PNG's end stay after it, as a JPEG's do.
      {"after-end.png", endedPng, {6}, false, {"gAMA"}, afterEnd},
      // A palette stays a palette.
      {"palette.png",
       ReadBytes(std::string(LUMETRA_SOURCE_DIR) + "/platform/tests/data/colours-palette.png"),
       {8},
       false,
       {"PLTE"}},
      // Ten frames: one of them alone would be turned. Refused, the file left as it was.
      {"animated.png", AnimatedPng(10), {6}, true, {}},
      // A name as long as a folder allows.
      {longName, EncodeJpeg(QuadrantPicture(32, 16), 90), {6}, false, {}},
      // A motion photo: its video follows the picture, found from the file's end.
      {"motion.jpg", WithFollowers(PhotoWithPreview(320, 240, 6), {}, video), {6}, false, {}, video},
      {"motion-cropped.jpg", WithFollowers(PhotoWithPreview(328, 248, 1), {}, video), {8}, false, {}, video},
      // A large preview listed by MPF, then a video: both pictures turned, the index made true.
      {"preview.jpg",
       WithFollowers(PhotoWithMpf(320, 240, 6, 1), {EncodeJpeg(QuadrantPicture(160, 120), 90)}, video),
       {6},
       false,
       {},
       video},
      {"preview-cropped.jpg",
       WithFollowers(PhotoWithMpf(328, 248, 1, 2),
                     {EncodeJpeg(QuadrantPicture(80, 60), 90), EncodeJpeg(QuadrantPicture(64, 48), 95)}, {}),
       {6, 8, 8},
       false,
       {}},
      // A gain map (Ultra HDR) found by the lengths of the XMP's container directory, and a
      // motion photo's video after it: the gain map's length made its new size, the video's kept.
      {"ultra-hdr.jpg", PhotoWithContainer(320, 240, {gainMap}, {}, false), {6}, false, {}},
      {"ultra-hdr-elements.jpg", PhotoWithContainer(328, 248, {gainMap}, {}, true), {6, 8, 8}, false, {}},
      {"hdr-motion.jpg", PhotoWithContainer(320, 240, {gainMap}, video, false), {6}, false, {}, video},
      {"motion-directory.jpg", PhotoWithContainer(320, 240, {}, video, true), {6}, false, {}, video},
      // What an index claims but no turn can keep true: refused, the file as it was.
      {"beyond.jpg", beyond, {6}, true, {}},
      {"not-a-picture.jpg", notAPicture, {6}, true, {}},
      {"damaged-index.jpg", damaged, {6}, true, {}},
      // A directory that cannot be kept true: no room in the packet for longer lengths, or
      // lengths that do not match the pictures that follow.
      {"hdr-no-room.jpg", PhotoWithContainer(320, 240, {smallGainMap}, {}, false, 0), {6}, true, {}},
      {"hdr-mismatched.jpg", PhotoWithContainer(320, 240, {gainMap}, {}, false, 200, 1), {6}, true, {}},
      // A gain map the directory names but no MPF index lists would stay as stored while the
      // picture turns.
      {"hdr-unlisted.jpg", namedGainMaps({}, gainMap), {6}, true, {}},
      {"hdr-half-listed.jpg", namedGainMaps({gainMap}, smallGainMap), {6}, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    ASSERT_FALSE(c.bytes.empty());
    const std::string path = dir / c.name;
    WriteBytes(path, c.bytes);
    TPictureInfo shownBy;
    const TBitmap32 shown = LoadPicture(path, 0, 0, &shownBy);
    if (IsJpegData(c.bytes.data(), c.bytes.size())) {
      // The viewer shows the photo by the orientation other programs read in it.
      const long orientation = TagValue(ExifOf(c.bytes).get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION);
      EXPECT_EQ(shownBy.Orientation, orientation == -1 ? 1 : orientation);
    }
    const TBitmap32 preview = LoadExifThumbnail(path, 140, 110);
    std::string error;
    TBitmap32 wantShown = shown, wantPreview = preview;
    std::vector<TBitmap32> wantFollowers;
    const auto listed = c.refused ? std::vector<std::pair<std::size_t, std::size_t>>{} : MpfPictures(c.bytes);
    // Stored as the first picture is, they are shown by its orientation.
    for (std::size_t i = 1; i < listed.size(); ++i)
      wantFollowers.push_back(
          ApplyOrientation(PictureIn(c.bytes, listed[i].first, listed[i].second), shownBy.Orientation));
    const std::time_t turnedFrom = std::time(nullptr);
    for (int t : c.transforms) {
      RotateImageFile(path, t, error);
      if (!error.empty()) break;
      const int turn = t == 6 ? 6 : t == 7 ? 3 : 8;
      wantShown = ApplyOrientation(wantShown, turn);
      if (!preview.Empty()) wantPreview = ApplyOrientation(wantPreview, turn);
      for (TBitmap32& f : wantFollowers) f = ApplyOrientation(f, turn);
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{c.name});  // no temporary left behind
    const std::vector<std::uint8_t> after = ReadBytes(path);
    if (c.refused) {
      // Named, with what it would lose: an animation's frames, or an index no turn keeps true.
      EXPECT_EQ(error, MSG_ERROR_WRITE + "\r\n" + c.name + "\r\n" +
                           (c.name == "animated.png" ? MSG_NOT_ROTATE_FRAMES : MSG_NOT_ROTATE_TAG));
      EXPECT_EQ(after, c.bytes);
      ::unlink(path.c_str());
      continue;
    }
    EXPECT_EQ(error, "");
    TPictureInfo info;
    EXPECT_LE(CornerDifference(LoadPicture(path, 0, 0, &info), wantShown), 24);
    EXPECT_EQ(info.Orientation, 1);
    // What followed the pictures ends the file still.
    EXPECT_EQ(std::vector<std::uint8_t>(after.end() - std::ptrdiff_t(std::min(c.tail.size(), after.size())),
                                        after.end()),
              c.tail);
    if (!preview.Empty()) {
      // The browser's thumbnail shows what the picture shows; so does every reader of IFD1.
      EXPECT_LE(CornerDifference(LoadExifThumbnail(path, 140, 110), wantPreview), 40);
      const auto read = ExifOf(after);
      EXPECT_TRUE(read && read->data);
      if (read && read->data) {
        EXPECT_LE(CornerDifference(LoadPictureFromMemory(read->data, read->size), wantPreview), 40);
        // The preview holds the markers it held, and no other.
        const auto was = ExifOf(c.bytes);
        if (was && was->data) {
          EXPECT_EQ(MarkerNames(read->data, read->size), MarkerNames(was->data, was->size));
        }
      }
      EXPECT_EQ(TagValue(read.get(), EXIF_IFD_1, EXIF_TAG_ORIENTATION), 1);
      EXPECT_EQ(TagValue(read.get(), EXIF_IFD_1, EXIF_TAG_IMAGE_WIDTH), wantPreview.Width());
      EXPECT_EQ(TagValue(read.get(), EXIF_IFD_1, EXIF_TAG_IMAGE_LENGTH), wantPreview.Height());
      EXPECT_EQ(TagValue(read.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION), wantShown.Width());
    }
    if (IsJpegFile(c.name)) {
      // Nothing reads another orientation in it than the pixels'.
      const long orientation = TagValue(ExifOf(after).get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION);
      EXPECT_TRUE(orientation == -1 || orientation == 1) << orientation;
      // Each picture holds the markers it held, in their order, and no other.
      EXPECT_EQ(MarkerNames(after.data(), after.size()), MarkerNames(c.bytes.data(), c.bytes.size()));
      // The pictures follow one another as listed, each turned, and the tail ends the file.
      const auto now = MpfPictures(after);
      EXPECT_EQ(now.size(), listed.size());
      std::size_t end = now.empty() ? 0 : now[0].second;
      for (std::size_t i = 1; i < now.size() && i < listed.size(); ++i) {
        EXPECT_EQ(now[i].first, end) << i;
        if (now[i].first + now[i].second > after.size()) {
          ADD_FAILURE() << "picture " << i << " runs past the file";
          break;
        }
        EXPECT_LE(CornerDifference(PictureIn(after, now[i].first, now[i].second), wantFollowers[i - 1]), 24)
            << i;
        EXPECT_EQ(MarkerNames(after.data() + now[i].first, now[i].second),
                  MarkerNames(c.bytes.data() + listed[i].first, listed[i].second))
            << i;
        end = now[i].first + now[i].second;
      }
      if (!now.empty()) {
        EXPECT_LE(CornerDifference(PictureIn(after, 0, now[0].second), wantShown), 24);
        EXPECT_EQ(end + c.tail.size(), after.size());
      }
      // A container directory locates each item from the file's end by the lengths it gives.
      const std::string xmp = XmpOf(after);
      EXPECT_EQ(xmp.size(), XmpOf(c.bytes).size());  // nothing else moves
      if (!ContainerLengths(xmp).empty()) {
        std::vector<std::size_t> sizes;
        for (std::size_t i = 1; i < now.size(); ++i) sizes.push_back(now[i].second);
        if (!c.tail.empty()) sizes.push_back(c.tail.size());
        EXPECT_EQ(ContainerLengths(xmp), sizes);
      }
      ::unlink(path.c_str());
      continue;
    }
    EXPECT_EQ(LoadPicture(path), wantShown);  // PNG: every sample as it was
    const std::vector<TPngChunk> before = PngChunks(c.bytes), now = PngChunks(after);
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(
        std::vector<std::uint8_t>(now[0].Data.begin() + 8, now[0].Data.end()),
        std::vector<std::uint8_t>(before[0].Data.begin() + 8, before[0].Data.end()));  // depth, colour type
    for (const std::string& type : c.sameChunks) {
      EXPECT_TRUE(FindChunk(now, type)) << type;
      if (FindChunk(now, type)) {
        EXPECT_EQ(*FindChunk(now, type), *FindChunk(before, type));
      }
    }
    // Every PNG case turns a quarter: the density's sides trade places.
    const TPngChunk* d = FindChunk(before, "pHYs");
    EXPECT_EQ(!d, !FindChunk(now, "pHYs"));
    if (d && FindChunk(now, "pHYs")) {
      const auto& n = FindChunk(now, "pHYs")->Data;
      EXPECT_EQ(std::vector<std::uint8_t>(n.begin(), n.begin() + 4),
                std::vector<std::uint8_t>(d->Data.begin() + 4, d->Data.begin() + 8));
      EXPECT_EQ(std::vector<std::uint8_t>(n.begin() + 4, n.begin() + 8),
                std::vector<std::uint8_t>(d->Data.begin(), d->Data.begin() + 4));
    }
    EXPECT_EQ(!FindChunk(before, "eXIf"), !FindChunk(now, "eXIf"));
    for (const TPngChunk& chunk : now) {
      if (chunk.Type != "eXIf") continue;
      // Neither a strict reader nor libexif finds another orientation in any of them.
      std::vector<std::uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
      block.insert(block.end(), chunk.Data.begin(), chunk.Data.end());
      EXPECT_EQ(ExifOrientation(block.data(), block.size()), 1);
      const std::unique_ptr<ExifData, TExifFree> read(
          exif_data_new_from_data(block.data(), unsigned(block.size())));
      const long orientation = TagValue(read.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION);
      EXPECT_TRUE(orientation == -1 || orientation == 1) << orientation;
    }
    // The time of the last change is the turn's.
    EXPECT_EQ(!FindChunk(before, "tIME"), !FindChunk(now, "tIME"));
    if (FindChunk(now, "tIME")) {
      EXPECT_GE(ChunkTime(*FindChunk(now, "tIME")), turnedFrom);
    }
    ::unlink(path.c_str());
  }
}

// ---- A recompressed or transformed JPEG is coded as its source was.

}  // namespace

void PrintTo(const TJpegLayout& layout, std::ostream* out) {
  for (const auto& [h, v] : layout.Sampling) *out << h << "x" << v << " ";
  *out << (layout.Progressive ? "progressive" : "sequential");
}

namespace {

TJpegLayout LayoutOf(const std::vector<std::uint8_t>& jpeg) {
  return TJpegReader(jpeg.data(), jpeg.size()).Layout();
}

TEST(ImageUtils, ATurnedJpegKeepsItsSamplingItsProgressionAndItsSize) {
  TTempDir dir;
  using S = std::vector<std::pair<int, int>>;
  const struct {
    const char* name;
    TJpegLayout layout;
  } sources[] = {
      {"4:4:4", {S{{1, 1}, {1, 1}, {1, 1}}, false}},
      {"4:2:2", {S{{2, 1}, {1, 1}, {1, 1}}, false}},
      {"4:2:0", {S{{2, 2}, {1, 1}, {1, 1}}, false}},
      {"grey", {S{{1, 1}}, false}},
      {"progressive 4:2:2", {S{{2, 1}, {1, 1}, {1, 1}}, true}},
  };
  for (const auto& source : sources) {
    // 48 x 32 holds whole blocks at every sampling: turned exactly; 37 x 21 is recompressed.
    for (auto [w, h] : {std::pair{48, 32}, std::pair{37, 21}}) {
      SCOPED_TRACE(std::string(source.name) + " " + std::to_string(w));
      const std::string path = dir / "photo.jpg";
      const TBitmap32 picture = DetailedPicture(w, h);
      std::vector<std::uint8_t> bytes;
      if (source.layout.Sampling.size() == 1) {
        TGreyBitmap grey(w, h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) grey.SetPixel(x, y, GreenComponent(picture.Pixel(x, y)));
        bytes = EncodeJpeg(grey, 90, {}, source.layout);
      } else {
        bytes = EncodeJpeg(picture, 90, {}, source.layout);
      }
      ASSERT_EQ(LayoutOf(bytes), source.layout);
      WriteBytes(path, bytes);
      std::string error;
      RotateImageFile(path, 6, error);
      EXPECT_EQ(error, "");
      const std::vector<std::uint8_t> after = ReadBytes(path);
      // A quarter turn lays each component's sampling on its side, as the exact transform does.
      TJpegLayout want = source.layout;
      for (auto& f : want.Sampling) std::swap(f.first, f.second);
      EXPECT_EQ(LayoutOf(after), want);
      if (w == 48) {
        EXPECT_LE(after.size(), bytes.size() + 16) << bytes.size();
      }
    }
  }
}

// The root mean square difference of two pictures' colour samples, in per cent of full scale.
double RmsePercent(const TBitmap32& a, const TBitmap32& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 100;
  double sum = 0;
  for (std::size_t i = 0; i < a.PixelCount(); ++i)
    for (int s = 0; s < 24; s += 8) {
      const double d = double((a.Bits()[i] >> s) & 255) - double((b.Bits()[i] >> s) & 255);
      sum += d * d;
    }
  return std::sqrt(sum / double(a.PixelCount() * 3)) / 255.0 * 100.0;
}

// A 4:4:4 photo whose sides are not whole blocks loses, recompressed, about what a picture
// compressed at its own sampling loses, not what halved chroma loses.
TEST(ImageUtils, ARecompressedPhotoLosesNoMoreThanItsOwnSamplingDoes) {
  TTempDir dir;
  const std::string path = dir / "photo.jpg";
  const TJpegLayout full{{{1, 1}, {1, 1}, {1, 1}}, false}, halved{{{2, 2}, {1, 1}, {1, 1}}, false};
  WriteBytes(path, EncodeJpeg(DetailedPicture(1001, 777), 90, {}, full));
  const TBitmap32 want = ApplyOrientation(LoadPicture(path), 6);
  auto lossAt = [&want](const TJpegLayout& layout) {
    const std::vector<std::uint8_t> again = EncodeJpeg(want, 90, {}, layout);
    return RmsePercent(LoadPictureFromMemory(again.data(), again.size()), want);
  };
  std::string error;
  RotateImageFile(path, 6, error);
  EXPECT_EQ(error, "");
  const double loss = RmsePercent(LoadPicture(path), want), own = lossAt(full), half = lossAt(halved);
  EXPECT_LT(loss, own * 1.2) << "halved chroma would lose " << half;
  EXPECT_LT(own * 1.5, half);  // the picture tells the two apart
}

// ---- The orientation an XMP packet states is reset with EXIF's, in a JPEG and in a PNG.

TEST(ImageUtils, ATurnResetsTheOrientationXmpStatesAsItDoesEXIFs) {
  TTempDir dir;
  const std::string tiff = "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"";
  const std::string exif = "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"";
  const struct {
    const char* name;
    int orientation;            // of the picture, in EXIF and XMP
    std::string before, after;  // the descriptions in the packets; after empty: refused
  } packets[] = {
      {"attribute", 6, "<rdf:Description rdf:about=\"\" " + tiff + " tiff:Orientation=\"6\"/>",
       "<rdf:Description rdf:about=\"\" " + tiff + " tiff:Orientation=\"1\"/>"},
      {"element", 6,
       "<rdf:Description rdf:about=\"\" " + tiff +
           ">\n <tiff:Orientation>6</tiff:Orientation>\n</rdf:Description>",
       "<rdf:Description rdf:about=\"\" " + tiff +
           ">\n <tiff:Orientation>1</tiff:Orientation>\n</rdf:Description>"},
      // Upside down: the stored pixels take a quarter turn, so their sides trade places.
      {"sizes", 3,
       "<rdf:Description rdf:about=\"\" " + tiff + " " + exif +
           " tiff:Orientation='3' tiff:ImageWidth=\"1001\" tiff:ImageLength=\"777\">\n"
           " <exif:PixelXDimension>1001</exif:PixelXDimension><exif:PixelYDimension>777</"
           "exif:PixelYDimension>\n"
           "</rdf:Description>",
       "<rdf:Description rdf:about=\"\" " + tiff + " " + exif +
           " tiff:Orientation='1' tiff:ImageWidth=\"777\" tiff:ImageLength=\"1001\">\n"
           " <exif:PixelXDimension>777</exif:PixelXDimension><exif:PixelYDimension>1001</"
           "exif:PixelYDimension>\n"
           "</rdf:Description>"},
      // Each namespace declared again in a description of its own, as some writers do.
      {"two descriptions", 3,
       "<rdf:Description rdf:about=\"\" " + tiff +
           " tiff:Orientation=\"3\"/>\n<rdf:Description rdf:about=\"\" " + tiff +
           "><tiff:ImageWidth>1001</tiff:ImageWidth><tiff:ImageLength>777</tiff:ImageLength></"
           "rdf:Description>",
       "<rdf:Description rdf:about=\"\" " + tiff +
           " tiff:Orientation=\"1\"/>\n<rdf:Description rdf:about=\"\" " + tiff +
           "><tiff:ImageWidth>777</tiff:ImageWidth><tiff:ImageLength>1001</tiff:ImageLength></"
           "rdf:Description>"},
      {"none", 6,
       "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
       "dc:format=\"image/jpeg\"/>",
       "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
       "dc:format=\"image/jpeg\"/>"},
      {"unreadable", 6,
       "<rdf:Description rdf:about=\"\" " + tiff +
           "><tiff:Orientation "
           "rdf:parseType=\"Resource\"><rdf:value>6</rdf:value></tiff:Orientation></rdf:Description>",
       ""},
  };
  for (const auto& packet : packets) {
    TExifValues values;
    values.Orientation = packet.orientation;
    const std::vector<std::uint8_t> exifBlock = BuildExif(values);
    const std::string xmp = XmpPacket(packet.before);
    std::vector<std::uint8_t> xmpMarker(kXmpHeader.begin(), kXmpHeader.end());
    xmpMarker.insert(xmpMarker.end(), xmp.begin(), xmp.end());
    std::vector<std::uint8_t> itxt(kXmpKeyword.begin(), kXmpKeyword.end());
    itxt.insert(itxt.end(), xmp.begin(), xmp.end());
    std::vector<std::uint8_t> packed(compressBound(uLong(xmp.size())));
    uLongf n = uLongf(packed.size());
    compress(packed.data(), &n, reinterpret_cast<const Bytef*>(xmp.data()), uLong(xmp.size()));
    packed.resize(n);
    packed.insert(packed.begin(), kPackedXmpKeyword.begin(), kPackedXmpKeyword.end());
    const struct {
      const char* name;
      std::vector<std::uint8_t> bytes;
    } files[] = {
        {"exact.jpg", EncodeJpeg(QuadrantPicture(32, 16), 90, {{0xE1, exifBlock}, {0xE1, xmpMarker}})},
        {"cropped.jpg", EncodeJpeg(QuadrantPicture(37, 21), 90, {{0xE1, exifBlock}, {0xE1, xmpMarker}})},
        {"photo.png", PngWith(QuadrantPicture(32, 16),
                              {{"eXIf", std::vector<std::uint8_t>(exifBlock.begin() + 6, exifBlock.end())},
                               {"iTXt", itxt}})},
        {"packed.png", PngWith(QuadrantPicture(32, 16),
                               {{"eXIf", std::vector<std::uint8_t>(exifBlock.begin() + 6, exifBlock.end())},
                                {"iTXt", packed}})},
    };
    for (const auto& file : files) {
      SCOPED_TRACE(std::string(packet.name) + " " + file.name);
      const std::string path = dir / file.name;
      WriteBytes(path, file.bytes);
      ASSERT_EQ(XmpOf(file.bytes), xmp);
      const TBitmap32 shown = LoadPicture(path);
      std::string error;
      RotateImageFile(path, 6, error);
      const std::vector<std::uint8_t> after = ReadBytes(path);
      if (packet.after.empty()) {
        EXPECT_EQ(error, MSG_ERROR_WRITE + "\r\n" + file.name + "\r\n" + MSG_NOT_ROTATE_TAG);
        EXPECT_EQ(after, file.bytes);
        continue;
      }
      EXPECT_EQ(error, "");
      TPictureInfo info;
      EXPECT_LE(CornerDifference(LoadPicture(path, 0, 0, &info), ApplyOrientation(shown, 6)), 24);
      EXPECT_EQ(info.Orientation, 1);
      EXPECT_EQ(XmpOf(after), XmpPacket(packet.after));  // of the same length: nothing else moves
    }
  }
}

// A packet far larger than cameras write, stating the orientation thousands of times: under
// thousands of prefixes bound to the tiff namespace, or over and over in one description (with a
// leading zero, so that each value gets shorter); or once beside a name of "xmlns:" over and over,
// as a label's value or as the name that binds the tiff prefix. Every value is reset, the sides
// trade places, and the packet keeps its length: the room the values give up goes into its
// padding.
TEST(ImageUtils, ATurnResetsEveryOrientationOfAPacketOfManyValues) {
  TTempDir dir;
  const std::string tiff = "\"http://ns.adobe.com/tiff/1.0/\"";
  const auto sizes = [&tiff](const char* width, const char* height) {
    return "<rdf:Description rdf:about=\"\" xmlns:tiff=" + tiff +
           " xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" exif:PixelXDimension=\"" + width +
           "\" exif:PixelYDimension=\"" + height + "\"><tiff:ImageWidth>" + width +
           "</tiff:ImageWidth><tiff:ImageLength>" + height + "</tiff:ImageLength></rdf:Description>\n";
  };
  struct TDescriptions {
    std::string before, after;
    std::size_t shortened = 0;  // bytes the values give up
  };
  // count descriptions, each binding a prefix of its own.
  const auto prefixes = [&](int count) {
    TDescriptions d{sizes("1001", "777"), sizes("777", "1001")};
    for (int i = 0; i < count; ++i) {
      const std::string p = "t" + std::to_string(i),
                        head = "<rdf:Description rdf:about=\"\" xmlns:" + p + "=" + tiff;
      d.before += head + " " + p + ":Orientation=\"3\"/>\n";
      d.after += head + " " + p + ":Orientation=\"1\"/>\n";
    }
    return d;
  };
  // One description of about size bytes.
  const auto repeated = [&](std::size_t size) {
    const std::string head = "<rdf:Description rdf:about=\"\" xmlns:tiff=" + tiff;
    TDescriptions d{sizes("1001", "777") + head, sizes("777", "1001") + head};
    for (; d.before.size() < size; ++d.shortened) {
      d.before += " tiff:Orientation=\"03\"";
      d.after += " tiff:Orientation=\"1\"";
    }
    d.before += "/>";
    d.after += "/>";
    return d;
  };
  // One description of about size bytes, most of them "xmlns:" again and again: in the value of a
  // label, or in the name that binds the prefix t to the tiff namespace (as it binds the name after
  // each "xmlns:" in it).
  const auto xmlns = [&](std::size_t size, bool declaring) {
    std::string run;
    while (run.size() < size) run += "xmlns:";
    const std::string head =
        "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" " +
        (declaring ? "xmp:Label=\"x\" " + run + "t=" + tiff : "xmp:Label=\"" + run + "\" xmlns:t=" + tiff);
    return TDescriptions{sizes("1001", "777") + head + " t:Orientation=\"03\"/>",
                         sizes("777", "1001") + head + " t:Orientation=\"1\"/>", 1};
  };
  const struct {
    const char* name;
    TDescriptions descriptions;
  } cases[] = {
      {"prefixes.jpg", prefixes(600)},  // as many as its marker holds
      {"prefixes.png", prefixes(8000)},
      {"repeated.png", repeated(std::size_t(2) << 20)},
      {"label.jpg", xmlns(64000, false)},
      {"label.png", xmlns(std::size_t(1) << 20, false)},
      {"declaring.png", xmlns(std::size_t(1) << 20, true)},
  };
  // Where two packets first differ; empty when they are equal.
  const auto difference = [](const std::string& got, const std::string& want) -> std::string {
    if (got == want) return "";
    const std::size_t at =
        std::size_t(std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
    return "at " + std::to_string(at) + " of " + std::to_string(got.size()) + ": got \"" +
           got.substr(at, 60) + "\", want \"" + want.substr(at, 60) + "\"";
  };
  TExifValues values;
  values.Orientation = 3;  // upside down: the turn is a quarter turn of the stored pixels
  const std::vector<std::uint8_t> exifBlock = BuildExif(values);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xmp = XmpPacket(c.descriptions.before);
    std::string want = XmpPacket(c.descriptions.after);
    want.insert(want.find("</x:xmpmeta>") + 12, c.descriptions.shortened, ' ');
    ASSERT_EQ(want.size(), xmp.size());
    std::vector<std::uint8_t> bytes;
    if (std::string_view(c.name).ends_with(".jpg")) {
      std::vector<std::uint8_t> marker(kXmpHeader.begin(), kXmpHeader.end());
      marker.insert(marker.end(), xmp.begin(), xmp.end());
      ASSERT_LE(marker.size(), 65533u);
      bytes = EncodeJpeg(QuadrantPicture(32, 16), 90, {{0xE1, exifBlock}, {0xE1, marker}});
    } else {
      std::vector<std::uint8_t> packed(compressBound(uLong(xmp.size())));
      uLongf n = uLongf(packed.size());
      compress(packed.data(), &n, reinterpret_cast<const Bytef*>(xmp.data()), uLong(xmp.size()));
      packed.resize(n);
      packed.insert(packed.begin(), kPackedXmpKeyword.begin(), kPackedXmpKeyword.end());
      bytes = PngWith(QuadrantPicture(32, 16), {ExifChunkOf(exifBlock), {"iTXt", packed}});
    }
    const std::string path = dir / c.name;
    WriteBytes(path, bytes);
    ASSERT_EQ(difference(XmpOf(bytes), xmp), "");
    std::string error;
    RotateImageFile(path, 6, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(difference(XmpOf(ReadBytes(path)), want), "");
  }
}

// Where a file system cannot make unnamed files, the temporary's name is cut to fit beside a name
// at the folder's limit, and goes when the turn is done.
TEST(ImageUtils, ALongNameTurnsAlsoThroughANamedTemporary) {
  TTempDir dir;
  UseUnnamedFiles(false);
  const std::string name = std::string(251, 'y') + ".jpg";
  WriteBytes(dir / name, EncodeJpeg(QuadrantPicture(32, 16), 90));
  std::string error;
  RotateImageFile(dir / name, 8, error);
  UseUnnamedFiles(true);
  EXPECT_EQ(error, "");
  EXPECT_EQ(LoadPicture(dir / name).Width(), 16);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{name});
}

// A file named as the temporary of the old way of turning is someone else's: left as it was.
TEST(ImageUtils, AFileNamedLikeTheTurnedOnesTemporaryIsLeftAsItWas) {
  TTempDir dir;
  const std::string path = dir / "a.jpg";
  WriteBytes(path, EncodeJpeg(QuadrantPicture(32, 16), 90));
  WriteBytes(path + ".tmp", {'k', 'e', 'e', 'p'});
  std::string error;
  RotateImageFile(path, 6, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadBytes(path + ".tmp"), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.jpg", "a.jpg.tmp"}));
  EXPECT_EQ(LoadPicture(path).Width(), 16);
}

// A picture reached through a symbolic link is turned where it is; the link stays.
TEST(ImageUtils, TurningThroughALinkKeepsTheLink) {
  TTempDir dir;
  ::mkdir((dir / "real").c_str(), 0755);
  WriteBytes(dir / "real/a.jpg", EncodeJpeg(QuadrantPicture(32, 16), 90));
  ASSERT_EQ(::symlink("real/a.jpg", (dir / "b.jpg").c_str()), 0);
  std::string error;
  RotateImageFile(dir / "b.jpg", 6, error);
  EXPECT_EQ(error, "");
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "b.jpg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(LoadPicture(dir / "real/a.jpg").Width(), 16);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"b.jpg", "real"}));
}

TEST(ImageUtils, OtherFormatsAreRewrittenInTheirOwnFormat) {
  TTempDir dir;
  // PNG and BMP exactly; a JPEG named .jpe is not a JPEG name and is recompressed.
  const TBitmap32 p = FixturePicture(true);
  WriteBytes(dir / "a.png", EncodePng(p));
  WriteBytes(dir / "b.bmp", EncodeBmp(FixturePicture(false)));
  WriteBytes(dir / "c.jpe", EncodeJpeg(QuadrantPicture(32, 16), 95));
  ::chmod((dir / "a.png").c_str(), 0600);
  std::string error;
  RotateImageFile(dir / "a.png", 8, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(LoadPicture(dir / "a.png"), ApplyOrientation(p, 8));
  struct stat st {};
  ::stat((dir / "a.png").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  RotateImageFile(dir / "b.bmp", 7, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(LoadPicture(dir / "b.bmp"), ApplyOrientation(FixturePicture(false), 3));
  TPictureInfo info;
  RotateImageFile(dir / "c.jpe", 6, error);
  EXPECT_EQ(error, "");
  const TBitmap32 c = LoadPicture(dir / "c.jpe", 0, 0, &info);
  EXPECT_EQ(info.Format, TPictureFormat::Jpeg);
  EXPECT_LE(CornerDifference(c, ApplyOrientation(QuadrantPicture(32, 16), 6)), 24);
  // GIF and TIFF (an alpha channel too) exactly, in their own format.
  for (const std::string name : {"colours.gif", "colours.tif", "alpha.tif"}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes =
        ReadBytes(std::string(LUMETRA_SOURCE_DIR) + "/platform/tests/data/" + name);
    ASSERT_FALSE(bytes.empty());
    WriteBytes(dir / name, bytes);
    const TBitmap32 shown = LoadPicture(dir / name);
    RotateImageFile(dir / name, 6, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(LoadPicture(dir / name, 0, 0, &info), ApplyOrientation(shown, 6));
    EXPECT_EQ(info.Format, DetectPictureFormat(bytes.data(), bytes.size()));
  }
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{"a.png", "alpha.tif", "b.bmp", "c.jpe", "colours.gif", "colours.tif"}));
}

// A picture a turn would rob of part of what it holds, or that cannot be written back at all, is
// refused with a message of its own that names the file (on one line, as the browser shows it)
// and says what it would lose; the file stays as it was.
TEST(ImageUtils, ARefusedTurnNamesTheFileAndWhatItWouldLose) {
  const auto bytes = [](std::initializer_list<std::uint8_t> head, std::size_t size) {
    std::vector<std::uint8_t> b(head);
    b.resize(std::max(b.size(), size), 0);
    return b;
  };
  std::vector<std::uint8_t> dicom(132, 0);
  std::memcpy(dicom.data() + 128, "DICM", 4);
  // A Photoshop document: its header, empty colour data and resources, then its layer section.
  const auto psd = [](std::uint8_t layerInfo) {
    std::vector<std::uint8_t> b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                   3,   0,   0,   0,   4, 0, 0, 0, 4, 0, 8, 0, 3};
    for (std::uint8_t v : {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
      b.push_back(v);  // colour mode data, image resources, layer section: empty
    b[37] = std::uint8_t(layerInfo ? 4 + layerInfo : 0), b[41] = layerInfo;
    b.resize(64, 0);
    return b;
  };
  const struct {
    std::string name, shown;
    std::vector<std::uint8_t> file;
    const std::string& why;
  } cases[] = {
      {"drawing.wmf", "drawing.wmf", bytes({0xD7, 0xCD, 0xC6, 0x9A}, 64), MSG_NOT_ROTATE_DRAWING},
      {"raw.cr2", "raw.cr2", bytes({'I', 'I', '*', 0, 16, 0, 0, 0, 'C', 'R', 2, 0}, 64),
       MSG_NOT_ROTATE_CAMERA_DATA},
      {"layers.psd", "layers.psd", psd(2), MSG_NOT_ROTATE_LAYERS},
      {"flat.psd", "flat.psd", psd(0), MSG_NOT_ROTATE_FORMAT},
      {"scan.dcm", "scan.dcm", dicom, MSG_NOT_ROTATE_FORMAT},
      {"two\nlines.png", "two\u23CElines.png", AnimatedPng(2), MSG_NOT_ROTATE_FRAMES},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    WriteBytes(dir / c.name, c.file);
    std::string error;
    RotateImageFile(dir / c.name, 6, error);
    EXPECT_EQ(error, MSG_ERROR_WRITE + "\r\n" + c.shown + "\r\n" + c.why);
    EXPECT_EQ(ReadBytes(dir / c.name), c.file);
  }
  EXPECT_EQ(dir.Names().size(), std::size(cases));
}

TEST(ImageUtils, UnwritableFormatsAndFailuresAreReportedAndLeaveTheFile) {
  TTempDir dir;
  const std::string expectedStart = MSG_ERROR_WRITE + "\r\n";
  // An SGI picture cannot be written back; a damaged JPEG cannot be read; a missing file.
  const std::vector<std::uint8_t> sgi =
      ReadBytes(std::string(LUMETRA_SOURCE_DIR) + "/platform/tests/data/colours.sgi");
  ASSERT_FALSE(sgi.empty());
  WriteBytes(dir / "a.sgi", sgi);
  auto broken = EncodeJpeg(QuadrantPicture(32, 16), 90);
  broken.resize(broken.size() / 2);
  WriteBytes(dir / "b.jpg", broken);
  const struct {
    const char* name;
    const std::string& why;
  } failures[] = {{"a.sgi", MSG_NOT_ROTATE_FORMAT},
                  {"b.jpg", MSG_NOT_ROTATE_DAMAGED},
                  {"missing.jpg", MSG_NOT_ROTATE_MISSING}};
  for (const auto& f : failures) {
    std::string error;
    RotateImageFile(dir / f.name, 6, error);
    EXPECT_EQ(error, expectedStart + f.name + "\r\n" + f.why);
  }
  EXPECT_EQ(ReadBytes(dir / "a.sgi"), sgi);
  EXPECT_EQ(ReadBytes(dir / "b.jpg"), broken);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.sgi", "b.jpg"}));
  // A photo its user made read-only is refused as a project save refuses such a file (also
  // for root, who could write it).
  const auto photo = EncodeJpeg(QuadrantPicture(32, 16), 90);
  WriteBytes(dir / "read-only.jpg", photo);
  ::chmod((dir / "read-only.jpg").c_str(), 0444);
  {
    std::string error;
    RotateImageFile(dir / "read-only.jpg", 6, error);
    EXPECT_EQ(error, MSG_ERROR_WRITE + "\r\nread-only.jpg\r\n" + MSG_NOT_ROTATE_READ_ONLY);
    EXPECT_EQ(ReadBytes(dir / "read-only.jpg"), photo);
  }
  // A PNG of less than 100 bytes that claims 8192 x 8192 pixels is refused by the viewer's check of its
  // size before anything is made for its pixels.
  std::vector<std::uint8_t> claim = BigEndian32(8192);
  for (auto b : {BigEndian32(8192), std::vector<std::uint8_t>{8, 2, 0, 0, 0}})
    claim.insert(claim.end(), b.begin(), b.end());
  std::vector<std::uint8_t> rows(1000, 0), packed(compressBound(uLong(rows.size())));
  uLongf packedSize = uLongf(packed.size());
  compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), 9);
  packed.resize(packedSize);
  const auto bomb = PngOf({{"IHDR", claim}, {"IDAT", packed}, {"IEND", {}}});
  EXPECT_LT(bomb.size(), 100u);
  WriteBytes(dir / "claims.png", bomb);
  {
    std::string error;
    RotateImageFile(dir / "claims.png", 6, error);
    EXPECT_EQ(error, MSG_ERROR_WRITE + "\r\nclaims.png\r\n" + MSG_NOT_ROTATE_DAMAGED);
    EXPECT_EQ(ReadBytes(dir / "claims.png"), bomb);
  }
  ::unlink((dir / "read-only.jpg").c_str());
  ::unlink((dir / "claims.png").c_str());
  // A transform that is no turn leaves the file alone, without an error.
  const auto jpeg = EncodeJpeg(QuadrantPicture(32, 16), 90);
  WriteBytes(dir / "c.jpg", jpeg);
  std::string error = "x";
  RotateImageFile(dir / "c.jpg", 5, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadBytes(dir / "c.jpg"), jpeg);
}

// A turned GIF that does not read back as the photo turned is not put in the photo's place: the
// turn is refused with the reason and the photo stays as it was.
TEST(ImageUtils, AGifTurnThatDoesNotReadBackLeavesThePhoto) {
  TTempDir dir;
  const std::vector<std::uint8_t> gif =
      ReadBytes(std::string(LUMETRA_SOURCE_DIR) + "/platform/tests/data/colours.gif");
  ASSERT_FALSE(gif.empty());
  WriteBytes(dir / "a.gif", gif);
  SetGifTurnFault([](std::vector<std::uint8_t>& out) { out[13] ^= 1; });  // a colour of the table
  std::string error;
  RotateImageFile(dir / "a.gif", 6, error);
  SetGifTurnFault({});
  EXPECT_EQ(error, MSG_ERROR_WRITE + "\r\na.gif\r\n" + MSG_NOT_ROTATE_IMAGE);
  EXPECT_EQ(ReadBytes(dir / "a.gif"), gif);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.gif"});
  RotateImageFile(dir / "a.gif", 6, error);
  EXPECT_EQ(error, "");
}

// A photo that another program changes while it is turned keeps what that program left: a copy
// renamed over its name (as importers and sync tools write), its EXIF rewritten in place at the
// same size with its time put back (as exiv2 -k does), or its mode made read-only. The turn is
// refused with its reason and leaves nothing of its own, whether its file was unnamed or had a
// temporary name.
TEST(ImageUtils, APhotoChangedWhileItIsTurnedKeepsWhatTheOtherProgramLeft) {
  TExifValues exif;
  exif.Description = "AAAA";
  const std::vector<std::uint8_t> photo = JpegWithExif(QuadrantPicture(32, 16), exif, 90);
  exif.Description = "BBBB";
  const std::vector<std::uint8_t> edited = JpegWithExif(QuadrantPicture(32, 16), exif, 90);
  ASSERT_EQ(edited.size(), photo.size());
  const std::vector<std::uint8_t> newer = EncodeJpeg(QuadrantPicture(48, 16), 90);
  const struct {
    const char* name;
    void (*change)(const std::string& path, const std::vector<std::uint8_t>& bytes);
    const std::vector<std::uint8_t>& left;
    unsigned mode;
  } cases[] = {
      {"replaced by a rename",
       [](const std::string& path, const std::vector<std::uint8_t>& bytes) {
         WriteBytes(path + ".tmp", bytes);
         ASSERT_EQ(::rename((path + ".tmp").c_str(), path.c_str()), 0);
       },
       newer, 0644},
      {"rewritten at its size, its time put back",
       [](const std::string& path, const std::vector<std::uint8_t>& bytes) {
         struct stat before {};
         ASSERT_EQ(::stat(path.c_str(), &before), 0);
         WriteBytes(path, bytes);
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       },
       edited, 0644},
      {"made read-only",
       [](const std::string& path, const std::vector<std::uint8_t>&) {
         ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
       },
       photo, 0444},
  };
  for (const auto& c : cases) {
    for (const bool unnamed : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (unnamed ? ", unnamed" : ", named"));
      TTempDir dir;
      const std::string path = dir / "photo.jpg";
      WriteBytes(path, photo);
      ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
      UseUnnamedFiles(unnamed);
      // The other program's change lands between the read of the photo and the rename of the turn.
      SetBeforeReplaceHook([&](const std::string& replaced) {
        EXPECT_EQ(replaced, path);
        c.change(path, &c.left == &newer ? newer : edited);
      });
      std::string error;
      RotateImageFile(path, 6, error);
      SetBeforeReplaceHook(nullptr);
      UseUnnamedFiles(true);
      EXPECT_EQ(error, MSG_ERROR_WRITE + "\r\nphoto.jpg\r\n" + MSG_FILE_CHANGED_WHILE_TURNED);
      EXPECT_EQ(ReadBytes(path), c.left);
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.mode);
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"photo.jpg"});
    }
  }
}

// A photo cut short by another program while it is read, a part at a time as it is turned, is
// said to have changed, not to be damaged, and is left as the other program made it.
TEST(ImageUtils, APhotoCutShortWhileItIsTurnedIsSaidToHaveChanged) {
  TTempDir dir;
  static std::string path;
  path = dir / "photo.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  const std::vector<std::uint8_t> row(64, 0x5A);
  for (int page = 0; page < 2; ++page) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 64);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 48);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8);
    for (std::uint32_t y = 0; y < 48; ++y)
      EXPECT_EQ(TIFFWriteScanline(t, const_cast<std::uint8_t*>(row.data()), y, 0), 1);
    EXPECT_TRUE(TIFFWriteDirectory(t));
  }
  TIFFClose(t);
  // Once the first page is turned, the other program keeps only the first hundred bytes.
  TiffTurnSpoilForTests = [](std::vector<std::uint8_t>&) { EXPECT_EQ(::truncate(path.c_str(), 100), 0); };
  std::string error;
  RotateImageFile(path, 6, error);
  TiffTurnSpoilForTests = nullptr;
  EXPECT_EQ(error, MSG_ERROR_WRITE + "\r\nphoto.tif\r\n" + MSG_FILE_CHANGED_WHILE_TURNED);
  EXPECT_EQ(ReadBytes(path).size(), 100u);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"photo.tif"});
}

// A turned photo keeps the comment a file manager stored with it and its access list.
TEST(ImageUtils, ATurnedPhotoKeepsItsAttributesAndAccessList) {
  TTempDir dir;
  const std::string path = dir / "photo.jpg";
  WriteBytes(path, EncodeJpeg(QuadrantPicture(32, 16), 90));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const std::string acl = AccessAclValue(06, {{65534, 06}}, 04, 0);  // u:nobody:rw
  if (const int err = SetAttribute(path, "user.comment", "Lighthouse"))
    GTEST_SKIP() << "the file system of TMPDIR keeps no user attributes: " << std::strerror(err);
  if (const int err = SetAttribute(path, "system.posix_acl_access", acl))
    GTEST_SKIP() << "the file system of TMPDIR keeps no access lists: " << std::strerror(err);
  std::string error;
  RotateImageFile(path, 6, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(LoadPicture(path).Width(), 16);
  EXPECT_EQ(Attribute(path, "user.comment"), "Lighthouse");
  EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
}

// A turn replaces the file: its owner and group stay, so its owner can still read it.
TEST(ImageUtils, ATurnedPhotoKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TTempDir dir;
  const std::string path = dir / "photo.png";
  WriteBytes(path, EncodePng(QuadrantPicture(32, 16)));
  ASSERT_EQ(::chown(path.c_str(), 1234, 2345), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  std::string error;
  RotateImageFile(path, 6, error);
  EXPECT_EQ(error, "");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 2345u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(LoadPicture(path).Width(), 16);
}

TEST(ImageUtils, LoadMaskBitmapGivesGreyOrLeavesTheBitmap) {
  TTempDir dir;
  TGreyBitmap mask(3, 3);
  mask.Clear(77);
  const TGreyBitmap before = mask;
  LoadMaskBitmap(dir / "missing.jpg", mask);
  EXPECT_EQ(mask, before);
  WriteBytes(dir / "bad.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 2});
  LoadMaskBitmap(dir / "bad.jpg", mask);
  EXPECT_EQ(mask, before);

  TGreyBitmap grey(16, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) grey.SetPixel(x, y, x < 8 ? 30 : 220);
  WriteBytes(dir / "1.jpg", EncodeJpeg(grey, 100));
  LoadMaskBitmap(dir / "1.jpg", mask);
  ASSERT_EQ(mask.Width(), 16);
  EXPECT_NEAR(mask.Pixel(3, 3), 30, 1);
  EXPECT_NEAR(mask.Pixel(12, 3), 220, 1);
  // A colour picture in another format becomes its luminance.
  WriteBytes(dir / "2.png", EncodePng(FixturePicture(false)));
  LoadMaskBitmap(dir / "2.png", mask);
  ASSERT_EQ(mask.Width(), 12);
  EXPECT_EQ(mask.Pixel(0, 0), 0);
  EXPECT_EQ(mask.Pixel(11, 5), 255);
  EXPECT_EQ(mask.Pixel(3, 0), 76);  // red
}

}  // namespace
}  // namespace lumetra
