#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <sys/stat.h>
#include <zlib.h>

#include <ctime>
#include <memory>
#include <string_view>
#include <system_error>

#include "core/files/vx_ImageUtils.h"
#include "core/lang/NamedTexts.h"
#include "platform/ExifThumbnail.h"
#include "platform/PictureLoader.h"
#include "platform/PictureWriter.h"
#include "platform/SafeFile.h"
#include "platform/jpeg/Orientation.h"
#include "platform/tests/PictureTestUtil.h"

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

std::vector<TPngChunk> PngChunks(const std::vector<std::uint8_t>& png) {
  std::vector<TPngChunk> chunks;
  for (std::size_t at = 8; at + 12 <= png.size();) {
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
// orientation (IFD1 repeating it) and a 160 x 120 preview of the same quadrants.
std::vector<std::uint8_t> PhotoWithPreview(int w, int h, int orientation) {
  TExifValues exif;
  exif.Orientation = orientation;
  exif.PixelX = std::uint32_t(w), exif.PixelY = std::uint32_t(h);
  return JpegWithExif(QuadrantPicture(w, h), exif, 90,
                      TExifPreview{EncodeJpeg(QuadrantPicture(160, 120), 90), orientation, 160, 120});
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
  const TPngChunk lastChange{"tIME", {0x07, 0xD1, 1, 2, 3, 4, 5}};  // 2001-01-02 03:04:05
  TExifValues portrait;
  portrait.Orientation = 6;
  std::vector<std::uint8_t> padded = BuildExif(portrait);
  padded.resize(padded.size() + (std::size_t(11) << 17), 0);  // 1.1 MiB

  const struct {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::vector<int> transforms;
    bool refused;
    std::vector<std::string> sameChunks;  // PNG chunks kept byte for byte
  } cases[] = {
      // A phone's portrait (stored on its side, orientation 6) turned right: lossless.
      {"phone.jpg", PhotoWithPreview(320, 240, 6), {6}, false, {}},
      // A camera's landscape turned right twice.
      {"camera.jpg", PhotoWithPreview(320, 240, 1), {6, 6}, false, {}},
      // Sides that are not whole blocks: recompressed, the preview turned all the same.
      {"cropped.jpg", PhotoWithPreview(328, 248, 6), {8, 6, 6}, false, {}},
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    ASSERT_FALSE(c.bytes.empty());
    const std::string path = dir / c.name;
    WriteBytes(path, c.bytes);
    const TBitmap32 shown = LoadPicture(path);
    const TBitmap32 preview = LoadExifThumbnail(path, 140, 110);
    std::string error;
    TBitmap32 wantShown = shown, wantPreview = preview;
    const std::time_t turnedFrom = std::time(nullptr);
    for (int t : c.transforms) {
      RotateImageFile(path, t, error);
      if (!error.empty()) break;
      const int turn = t == 6 ? 6 : t == 7 ? 3 : 8;
      wantShown = ApplyOrientation(wantShown, turn);
      if (!preview.Empty()) wantPreview = ApplyOrientation(wantPreview, turn);
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{c.name});  // no temporary left behind
    const std::vector<std::uint8_t> after = ReadBytes(path);
    if (c.refused) {
      EXPECT_EQ(error, MSG_ERROR_WRITE + "\r\n" + MSG_NOT_ROTATE_IMAGE);
      EXPECT_EQ(after, c.bytes);
      ::unlink(path.c_str());
      continue;
    }
    EXPECT_EQ(error, "");
    TPictureInfo info;
    EXPECT_LE(CornerDifference(LoadPicture(path, 0, 0, &info), wantShown), 24);
    EXPECT_EQ(info.Orientation, 1);
    if (!preview.Empty()) {
      // The browser's thumbnail shows what the picture shows; so does every reader of IFD1.
      EXPECT_LE(CornerDifference(LoadExifThumbnail(path, 140, 110), wantPreview), 40);
      const auto read = ExifOf(after);
      EXPECT_TRUE(read && read->data);
      if (read && read->data) {
        EXPECT_LE(CornerDifference(LoadPictureFromMemory(read->data, read->size), wantPreview), 40);
      }
      EXPECT_EQ(TagValue(read.get(), EXIF_IFD_1, EXIF_TAG_ORIENTATION), 1);
      EXPECT_EQ(TagValue(read.get(), EXIF_IFD_1, EXIF_TAG_IMAGE_WIDTH), wantPreview.Width());
      EXPECT_EQ(TagValue(read.get(), EXIF_IFD_1, EXIF_TAG_IMAGE_LENGTH), wantPreview.Height());
      EXPECT_EQ(TagValue(read.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION), wantShown.Width());
    }
    if (IsJpegFile(c.name)) {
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
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.png", "b.bmp", "c.jpe"}));
}

TEST(ImageUtils, UnwritableFormatsAndFailuresAreReportedAndLeaveTheFile) {
  TTempDir dir;
  const std::string expectedStart = MSG_ERROR_WRITE + "\r\n";
  // A GIF cannot be written back; a damaged JPEG cannot be read; a missing file.
  const std::vector<std::uint8_t> gif =
      ReadBytes(std::string(LUMETRA_SOURCE_DIR) + "/platform/tests/data/colours.gif");
  ASSERT_FALSE(gif.empty());
  WriteBytes(dir / "a.gif", gif);
  auto broken = EncodeJpeg(QuadrantPicture(32, 16), 90);
  broken.resize(broken.size() / 2);
  WriteBytes(dir / "b.jpg", broken);
  for (const std::string name : {"a.gif", "b.jpg", "missing.jpg"}) {
    std::string error;
    RotateImageFile(dir / name, 6, error);
    EXPECT_EQ(error.rfind(expectedStart, 0), 0u) << name << ": " << error;
    EXPECT_GT(error.size(), expectedStart.size()) << name;
  }
  EXPECT_EQ(ReadBytes(dir / "a.gif"), gif);
  EXPECT_EQ(ReadBytes(dir / "b.jpg"), broken);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.gif", "b.jpg"}));
  // A photo its user made read-only is refused as a project save refuses such a file (also
  // for root, who could write it).
  const auto photo = EncodeJpeg(QuadrantPicture(32, 16), 90);
  WriteBytes(dir / "read-only.jpg", photo);
  ::chmod((dir / "read-only.jpg").c_str(), 0444);
  {
    std::string error;
    RotateImageFile(dir / "read-only.jpg", 6, error);
    EXPECT_EQ(error, MSG_ERROR_WRITE + "\r\n" +
                         std::system_error(EACCES, std::generic_category(), dir / "read-only.jpg").what());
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
    EXPECT_EQ(error, MSG_ERROR_WRITE + "\r\nPNG: the file is too short for a picture of 8192 x 8192");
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
