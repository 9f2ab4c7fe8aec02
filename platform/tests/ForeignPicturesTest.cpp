// Camera raw, Windows and enhanced metafile and DICOM pictures, each made here by the test: a
// linear DNG written byte by byte, metafiles written record by record, DICOM files written through
// GDCM. Broken
// and unreadable variants give EPictureError, never a crash; they are read by the picture reader
// program, whose crashes, hangs and bad answers are tested with stand-in programs.
#include <gdcmImageReader.h>
#include <gdcmTrace.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/pictures/PictureDecodeChild.h"
#include "platform/pictures/PictureDecoders.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/testkit/DicomFile.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra {
namespace {

using TBytes = std::vector<std::uint8_t>;

void Put16(TBytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
void Put32(TBytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void Set32(TBytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

std::uint8_t R(TColor32 c) {
  return std::uint8_t(c >> 16);
}
std::uint8_t G(TColor32 c) {
  return std::uint8_t(c >> 8);
}
std::uint8_t B(TColor32 c) {
  return std::uint8_t(c);
}

// A little-endian DNG, 16 bits per sample, whose left half is red and right half blue in the
// camera's (here: linear sRGB) colours: a mosaic (red, green / green, blue) or three samples
// per pixel (linear).
TBytes Dng(int w, int h, bool mosaic) {
  struct TEntry {
    std::uint16_t tag, type;
    std::uint32_t count;
    TBytes value;  // inline when 4 bytes or less
  };
  auto shorts = [](std::initializer_list<std::uint32_t> v) {
    TBytes b;
    for (auto x : v) Put16(b, x);
    return b;
  };
  auto longs = [](std::initializer_list<std::uint32_t> v) {
    TBytes b;
    for (auto x : v) Put32(b, x);
    return b;
  };
  auto text = [](const char* s) { return TBytes(s, s + std::strlen(s) + 1); };
  auto srationals = [](std::initializer_list<double> v) {
    TBytes b;
    for (double x : v) {
      Put32(b, std::uint32_t(std::int32_t(x * 10000)));
      Put32(b, 10000);
    }
    return b;
  };
  TBytes pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool left = x < w / 2;
      const std::uint32_t red = left ? 50000 : 2000, green = 2000, blue = left ? 2000 : 50000;
      if (!mosaic) {
        Put16(pixels, red);
        Put16(pixels, green);
        Put16(pixels, blue);
      } else {
        Put16(pixels, y % 2 == 0 ? (x % 2 == 0 ? red : green) : (x % 2 == 0 ? green : blue));
      }
    }
  const std::uint32_t samples = mosaic ? 1 : 3;
  std::vector<TEntry> e = {
      {254, 4, 1, longs({0})},
      {256, 3, 1, shorts({std::uint32_t(w), 0})},
      {257, 3, 1, shorts({std::uint32_t(h), 0})},
      mosaic ? TEntry{258, 3, 1, shorts({16, 0})} : TEntry{258, 3, 3, shorts({16, 16, 16})},
      {259, 3, 1, shorts({1, 0})},
      {262, 3, 1, shorts({mosaic ? 32803u : 34892u, 0})},  // colour filter array or linear raw
      {271, 2, 8, text("Lumetra")},
      {272, 2, 5, text("Test")},
      {273, 4, 1, longs({0})},  // strip offset, set below
      {274, 3, 1, shorts({1, 0})},
      {277, 3, 1, shorts({samples, 0})},
      {278, 3, 1, shorts({std::uint32_t(h), 0})},
      {279, 4, 1, longs({std::uint32_t(pixels.size())})},
      {284, 3, 1, shorts({1, 0})},
      {33421, 3, 2, shorts({2, 2})},      // mosaic repeat
      {33422, 1, 4, TBytes{0, 1, 1, 2}},  // red green / green blue
      {50706, 1, 4, TBytes{1, 4, 0, 0}},  // DNG version
      {50708, 2, 13, text("Lumetra Test")},
      {50717, 4, 1, longs({65535})},  // white level
      {50721, 10, 9,
       srationals({3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570})},
      {50728, 5, 3, TBytes{}},         // as-shot neutral 1 1 1
      {50778, 3, 1, shorts({21, 0})},  // calibration illuminant D65
  };
  for (TEntry& x : e)
    if (x.tag == 50728) x.value = longs({1, 1, 1, 1, 1, 1});
  if (!mosaic)
    e.erase(
        std::remove_if(e.begin(), e.end(), [](const TEntry& x) { return x.tag == 33421 || x.tag == 33422; }),
        e.end());
  TBytes out = {'I', 'I', 42, 0};
  Put32(out, 8);
  const std::size_t ifdSize = 2 + e.size() * 12 + 4;
  std::size_t extra = 8 + ifdSize;
  TBytes tail;
  Put16(out, std::uint32_t(e.size()));
  std::size_t stripField = 0;
  for (const TEntry& x : e) {
    Put16(out, x.tag);
    Put16(out, x.type);
    Put32(out, x.count);
    if (x.tag == 273) stripField = out.size();
    if (x.value.size() <= 4) {
      TBytes v = x.value;
      v.resize(4, 0);
      out.insert(out.end(), v.begin(), v.end());
    } else {
      Put32(out, std::uint32_t(extra + tail.size()));
      tail.insert(tail.end(), x.value.begin(), x.value.end());
      if (tail.size() % 2) tail.push_back(0);
    }
  }
  Put32(out, 0);
  out.insert(out.end(), tail.begin(), tail.end());
  Set32(out, stripField, std::uint32_t(out.size()));
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

TEST(ForeignPictures, DngIsDevelopedWithItsColours) {
  for (bool mosaic : {true, false}) {
    SCOPED_TRACE(mosaic ? "mosaic" : "linear");
    const TBytes dng = Dng(64, 48, mosaic);
    EXPECT_EQ(DetectPictureFormat(dng.data(), dng.size()), TPictureFormat::CameraRaw);
    TPictureInfo info;
    const TBitmap32 full = LoadPictureFromMemory(dng.data(), dng.size(), 0, 0, &info);
    ASSERT_EQ(full.Width(), 64);
    ASSERT_EQ(full.Height(), 48);
    EXPECT_EQ(info.Format, TPictureFormat::CameraRaw);
    EXPECT_EQ(info.Make, "Lumetra");
    const TColor32 left = full.Pixel(8, 24), right = full.Pixel(56, 24);
    EXPECT_GT(R(left), B(left) + 80) << std::hex << left;
    EXPECT_GT(B(right), R(right) + 80) << std::hex << right;
    EXPECT_EQ(left >> 24, 0xFFu);
    // A small wish develops a mosaic at half size (a linear file has nothing to halve), with the
    // same colours.
    const TBitmap32 small = LoadPictureFromMemory(dng.data(), dng.size(), 16, 12);
    EXPECT_EQ(small.Width(), mosaic ? 32 : 64);
    EXPECT_EQ(small.Height(), mosaic ? 24 : 48);
    EXPECT_GT(R(small.Pixel(small.Width() / 8, small.Height() / 2)),
              B(small.Pixel(small.Width() / 8, small.Height() / 2)) + 80);
  }
}

// A placeable metafile of 2 x 1 inches: a red square on the left, a blue one on the right.
TBytes TwoSquaresWmf() {
  TBytes b;
  const std::uint16_t head[10] = {0xCDD7, 0x9AC6, 0, 0, 0, 2880, 1440, 1440, 0, 0};
  std::uint16_t sum = 0;
  for (std::uint16_t w : head) {
    Put16(b, w);
    sum ^= w;
  }
  Put16(b, sum);
  const std::size_t headerAt = b.size();
  Put16(b, 1);      // in memory
  Put16(b, 9);      // header words
  Put16(b, 0x300);  // version
  Put32(b, 0);      // file size in words, set below
  Put16(b, 1);      // objects
  Put32(b, 7);      // largest record
  Put16(b, 0);
  auto record = [&](std::uint16_t function, std::initializer_list<std::uint16_t> params) {
    Put32(b, std::uint32_t(3 + params.size()));
    Put16(b, function);
    for (auto p : params) Put16(b, p);
  };
  record(0x020B, {0, 0});                  // window origin
  record(0x020C, {100, 200});              // window extent (y, x)
  record(0x02FC, {0, 0x00FF, 0x0000, 0});  // solid red brush
  record(0x012D, {0});                     // select it
  record(0x041B, {100, 100, 0, 0});        // rectangle (bottom, right, top, left)
  record(0x01F0, {0});                     // delete the red brush
  record(0x02FC, {0, 0x0000, 0x00FF, 0});  // solid blue brush
  record(0x012D, {0});
  record(0x041B, {100, 200, 0, 100});
  record(0x0000, {});  // end
  Set32(b, headerAt + 6, std::uint32_t((b.size() - headerAt) / 2));
  return b;
}

TEST(ForeignPictures, MetafileIsDrawnAtItsSizeAndAtAWish) {
  const TBytes wmf = TwoSquaresWmf();
  EXPECT_EQ(DetectPictureFormat(wmf.data(), wmf.size()), TPictureFormat::Wmf);
  const TBitmap32 own = LoadPictureFromMemory(wmf.data(), wmf.size());
  ASSERT_FALSE(own.Empty());
  EXPECT_NEAR(double(own.Width()) / own.Height(), 2.0, 0.05);
  const TColor32 inside = own.Pixel(own.Width() / 4, own.Height() / 2);
  const TColor32 right = own.Pixel(own.Width() * 3 / 4, own.Height() / 2);
  EXPECT_EQ(inside & 0xFFFFFF, 0xFF0000u) << std::hex << inside;
  EXPECT_EQ(right & 0xFFFFFF, 0x0000FFu) << std::hex << right;
  // Drawn big enough to cover the wish, with the drawing's shape.
  const TBitmap32 big = LoadPictureFromMemory(wmf.data(), wmf.size(), 800, 300);
  EXPECT_EQ(big.Width(), 800);
  EXPECT_EQ(big.Height(), 400);
  EXPECT_EQ(big.Pixel(200, 200) & 0xFFFFFF, 0xFF0000u);
}

// An enhanced metafile of 64 x 32 device pixels: a red square on the left, a blue one on the
// right, each filled with a solid brush of its own and drawn without a pen.
TBytes TwoSquaresEmf() {
  TBytes b;
  int records = 0;
  auto record = [&](std::uint32_t type, std::initializer_list<std::uint32_t> params) {
    Put32(b, type);
    Put32(b, std::uint32_t(8 + 4 * params.size()));
    for (auto p : params) Put32(b, p);
    ++records;
  };
  record(1, {0,          0,       63,   31,     // bounds: inclusive device pixels
             0,          0,       1693, 846,    // frame: 0.01 mm at 96 dpi
             0x464D4520, 0x10000, 0,    0,      // " EMF", version, bytes and records (set below)
             3,          0,       0,    0,      // handles, no description, no palette
             1024,       768,     270,  203});  // the device in pixels and in millimetres
  record(39, {1, 0, 0x0000FF, 0});              // solid brush 1, red (0x00BBGGRR)
  record(37, {1});                              // select it
  record(37, {0x80000008});                     // select the stock null pen
  record(43, {0, 0, 32, 32});                   // rectangle (left, top, right, bottom)
  record(39, {2, 0, 0xFF0000, 0});              // solid brush 2, blue
  record(37, {2});
  record(43, {32, 0, 64, 32});
  record(14, {0, 16, 20});  // end of file
  Set32(b, 48, std::uint32_t(b.size()));
  Set32(b, 52, std::uint32_t(records));
  return b;
}

TEST(ForeignPictures, EnhancedMetafileIsDrawnWithItsColoursAtItsSizeAndAtAWish) {
  const TBytes emf = TwoSquaresEmf();
  EXPECT_EQ(DetectPictureFormat(emf.data(), emf.size()), TPictureFormat::Emf);
  const struct {
    int wantedW, wantedH;  // 0 x 0: its own size
    int width, height;
  } cases[] = {{0, 0, 64, 32}, {256, 64, 256, 128}, {20, 20, 40, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wantedW << " x " << c.wantedH);
    const TBitmap32 b = LoadPictureFromMemory(emf.data(), emf.size(), c.wantedW, c.wantedH);
    ASSERT_EQ(b.Width(), c.width);
    ASSERT_EQ(b.Height(), c.height);
    const TColor32 left = b.Pixel(c.width / 4, c.height / 2), right = b.Pixel(c.width * 3 / 4, c.height / 2);
    EXPECT_EQ(left, 0xFFFF0000u) << std::hex << left;
    EXPECT_EQ(right, 0xFF0000FFu) << std::hex << right;
  }
}

TBytes WriteDicom(unsigned w, unsigned h, const gdcm::PixelFormat& pf,
                  gdcm::PhotometricInterpretation::PIType pi, const std::vector<char>& pixels,
                  gdcm::TransferSyntax::TSType syntax = gdcm::TransferSyntax::ExplicitVRLittleEndian) {
  const std::string s = test::WriteDicomFile(w, h, pf, pi, pixels, syntax);
  return TBytes(s.begin(), s.end());
}

TEST(ForeignPictures, DicomGreyAndColourFirstFrame) {
  // 16-bit grey from 1000 to 1300: shown over its full range, darkest black, brightest white.
  std::vector<char> grey;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::uint16_t v = std::uint16_t(1000 + x * 100);
      grey.push_back(char(v & 0xFF));
      grey.push_back(char(v >> 8));
    }
  const struct {
    gdcm::PhotometricInterpretation::PIType pi;
    std::uint8_t first, last;
  } cases[] = {{gdcm::PhotometricInterpretation::MONOCHROME2, 0, 255},
               {gdcm::PhotometricInterpretation::MONOCHROME1, 255, 0}};
  for (const auto& c : cases) {
    const TBytes file = WriteDicom(4, 2, gdcm::PixelFormat::UINT16, c.pi, grey);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(DetectPictureFormat(file.data(), file.size()), TPictureFormat::Dicom);
    TPictureInfo info;
    const TBitmap32 b = LoadPictureFromMemory(file.data(), file.size(), 0, 0, &info);
    ASSERT_EQ(b.Width(), 4);
    ASSERT_EQ(b.Height(), 2);
    EXPECT_EQ(b.Pixel(0, 1), Color32(c.first, c.first, c.first));
    EXPECT_EQ(b.Pixel(3, 0), Color32(c.last, c.last, c.last));
    EXPECT_EQ(G(b.Pixel(1, 0)), c.first < c.last ? 85 : 170);
    EXPECT_TRUE(info.MoreThanPixels);
  }
  // 8-bit RGB, interleaved.
  std::vector<char> rgb = {char(255), 0, 0, 0, char(200), 0, 0, 0, char(100), 10, 20, 30};
  gdcm::PixelFormat pf(gdcm::PixelFormat::UINT8);
  pf.SetSamplesPerPixel(3);
  const TBytes colour = WriteDicom(2, 2, pf, gdcm::PhotometricInterpretation::RGB, rgb);
  ASSERT_FALSE(colour.empty());
  const TBitmap32 c = LoadPictureFromMemory(colour.data(), colour.size());
  EXPECT_EQ(c.Pixel(0, 0), Color32(255, 0, 0));
  EXPECT_EQ(c.Pixel(1, 0), Color32(0, 200, 0));
  EXPECT_EQ(c.Pixel(0, 1), Color32(0, 0, 100));
  EXPECT_EQ(c.Pixel(1, 1), Color32(10, 20, 30));
}

TEST(ForeignPictures, BrokenAndUnreadableFilesGiveAPictureError) {
  TBytes crw = {'I', 'I', 0x1A, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'};
  crw.resize(64, 0);
  TBytes emf(100, 0);
  emf[0] = 1;
  std::memcpy(emf.data() + 40, " EMF", 4);
  TBytes shortDng = Dng(64, 48, true);
  shortDng.resize(shortDng.size() / 2);
  TBytes shortWmf = TwoSquaresWmf();
  shortWmf.resize(30);
  TBytes shortEmf = TwoSquaresEmf();
  shortEmf.resize(120);
  TBytes hugeEmf = TwoSquaresEmf();
  Set32(hugeEmf, 16, 2000000000);  // bounds' right and bottom
  Set32(hugeEmf, 20, 2000000000);
  TBytes upsideDownEmf = TwoSquaresEmf();
  Set32(upsideDownEmf, 16, std::uint32_t(-5));
  TBytes emptyBoundsEmf = TwoSquaresEmf();
  for (std::size_t at : {16, 20}) Set32(emptyBoundsEmf, at, 0);  // bounds 0, 0, 0, 0; the frame kept
  TBytes emptyEmf = emptyBoundsEmf;
  for (std::size_t at : {32, 36}) Set32(emptyEmf, at, 0);  // frame 0, 0, 0, 0 too
  TBytes dicom(132, 0);
  std::memcpy(dicom.data() + 128, "DICM", 4);
  TBytes noPixels = dicom;
  const char meta[] = "\x02\x00\x10\x00UI\x04\x001.2\x00";  // a transfer syntax and nothing else
  noPixels.insert(noPixels.end(), meta, meta + sizeof meta - 1);
  const struct {
    const char* name;
    const TBytes& bytes;
    TPictureFormat format;
  } cases[] = {{"crw header only", crw, TPictureFormat::CameraRaw},
               {"emf", emf, TPictureFormat::Emf},
               {"dng cut in half", shortDng, TPictureFormat::CameraRaw},
               {"wmf cut short", shortWmf, TPictureFormat::Wmf},
               {"emf cut short", shortEmf, TPictureFormat::Emf},
               {"emf of 2 billion pixels a side", hugeEmf, TPictureFormat::Emf},
               {"emf with its right before its left", upsideDownEmf, TPictureFormat::Emf},
               {"emf with empty bounds", emptyBoundsEmf, TPictureFormat::Emf},
               {"emf with empty bounds and frame", emptyEmf, TPictureFormat::Emf},
               {"dicom preamble only", dicom, TPictureFormat::Dicom},
               {"dicom without pixels", noPixels, TPictureFormat::Dicom}};
  for (const auto& c : cases) {
    EXPECT_EQ(DetectPictureFormat(c.bytes.data(), c.bytes.size()), c.format) << c.name;
    try {
      const TBitmap32 b = LoadPictureFromMemory(c.bytes.data(), c.bytes.size());
      // A cut raw file may still develop (the missing rows stay black); it must have its size.
      EXPECT_EQ(c.format, TPictureFormat::CameraRaw) << c.name << " loaded";
      EXPECT_FALSE(b.Empty()) << c.name;
    } catch (const EPictureError& e) {
      EXPECT_STRNE(e.what(), "") << c.name;
    }
  }
}

TBytes GreyDicom() {
  std::vector<char> grey(64 * 2);
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = char(i * 7);
  return WriteDicom(8, 8, gdcm::PixelFormat::UINT16, gdcm::PhotometricInterpretation::MONOCHROME2, grey);
}

// The 128 bytes before "DICM" may hold anything, also what another format's header looks like:
// a DICOM file that holds together stays one.
TEST(ForeignPictures, DicomWhosePreambleLooksLikeAnotherHeader) {
  const TBytes tgaHead{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0x20};
  const TBytes icoHead{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0, 4, 0, 0, 22, 0, 0, 0};
  const std::string text = "written by a scanner";
  const TBytes preambles[] = {tgaHead, icoHead, TBytes(text.begin(), text.end())};
  for (std::size_t i = 0; i < std::size(preambles); ++i) {
    TBytes file = GreyDicom();
    ASSERT_GE(file.size(), 132u);
    std::copy(preambles[i].begin(), preambles[i].end(), file.begin());
    ASSERT_TRUE(picture_detail::DicomStructureProblem(file.data(), file.size()).empty());
    if (i == 0) EXPECT_TRUE(picture_detail::LooksLikeTga(file.data(), file.size()));
    if (i == 1) EXPECT_TRUE(picture_detail::LooksLikeIco(file.data(), file.size()));
    EXPECT_EQ(DetectPictureFormat(file.data(), file.size()), TPictureFormat::Dicom) << i;
    EXPECT_EQ(LoadPictureFromMemory(file.data(), file.size()).Width(), 8) << i;
  }
}

std::uint32_t Le16At(const TBytes& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8;
}

std::uint32_t Le32At(const TBytes& b, std::size_t at) {
  return Le16At(b, at) | Le16At(b, at + 2) << 16;
}

// A sample file and where its parts end: the ends of its headers, directories and records, and
// the start of its pixels.
struct TSampleFile {
  const char* name;
  TBytes bytes;
  std::vector<std::size_t> ends;
  std::size_t headerAt;  // DICOM's header starts after its 128-byte preamble, which no reader looks at
};

TSampleFile DngSample() {
  TBytes b = Dng(64, 48, true);
  // The file's header, the directory's count, six of its entries, all of them, the next
  // directory's place, the values beyond the directory, the first row of pixels.
  const std::size_t entries = 10 + 12 * Le16At(b, 8), strip = b.size() - 64 * 48 * 2;
  return {"dng", std::move(b), {8, 10, 10 + 12 * 6, entries, entries + 4, strip, strip + 64 * 2}, 0};
}

TSampleFile WmfSample() {
  TBytes b = TwoSquaresWmf();
  const std::size_t n = b.size();
  // The placeable header, the metafile's own header, its first record, all but the end record.
  return {"wmf", std::move(b), {22, 40, 50, n - 6}, 0};
}

TSampleFile EmfSample() {
  TBytes b = TwoSquaresEmf();
  const std::size_t n = b.size();
  // The header record, the first brush, all but the end record.
  return {"emf", std::move(b), {8, 88, 112, n - 20}, 0};
}

TSampleFile DicomSample() {
  TBytes b = GreyDicom();
  // The preamble and magic, the meta group (its length is its first element's value), the pixel
  // data element's header.
  const std::size_t meta = 144 + Le32At(b, 140);
  const std::uint8_t tag[] = {0xE0, 0x7F, 0x10, 0x00};
  const std::size_t pixels =
      std::size_t(std::find_end(b.begin(), b.end(), std::begin(tag), std::end(tag)) - b.begin());
  return {"dicom", std::move(b), {128, 132, meta, pixels, pixels + 12}, 128};
}

// A damaged variant of a sample file.
struct TDamagedFile {
  std::string name;
  TBytes bytes;
};

// Most of these files cost a reader process each (some half a second under the sanitizers), so a
// sample does not get every cut and every header byte changed: it is cut at each end of its parts
// and at eight places spread over it, has header bytes changed at a prime step (so that the
// changes fall on every place in the fields of fixed-size records) to nothing, everything and one
// more, and gets a few random changes anywhere.
std::vector<TDamagedFile> DamagedVariants(const TSampleFile& s, std::mt19937& random) {
  const std::size_t n = s.bytes.size();
  std::vector<TDamagedFile> out;
  std::vector<std::size_t> cuts = s.ends;
  for (std::size_t k = 1; k < 8; ++k) cuts.push_back(n * k / 8);
  cuts.push_back(n - 1);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  for (std::size_t cut : cuts)
    if (cut > 0 && cut < n)
      out.push_back(
          {"cut at " + std::to_string(cut), TBytes(s.bytes.begin(), s.bytes.begin() + std::ptrdiff_t(cut))});
  int k = 0;
  for (std::size_t i = s.headerAt; i < std::min<std::size_t>(n, s.headerAt + 200); i += 13, ++k) {
    const std::uint8_t value = k % 3 == 0 ? 0 : k % 3 == 1 ? 0xFF : std::uint8_t(s.bytes[i] + 1);
    out.push_back({"byte " + std::to_string(i) + " set to " + std::to_string(value), s.bytes});
    out.back().bytes[i] = value;
  }
  for (int r = 0; r < 8; ++r) {
    out.push_back({"random changes " + std::to_string(r), s.bytes});
    for (int j = 0; j < 1 + r % 4; ++j) out.back().bytes[random() % n] = std::uint8_t(random());
  }
  return out;
}

// A damaged file in a user's folder must never take the program down: cut anywhere or with
// bytes changed, each of these gives a picture or EPictureError.
TEST(ForeignPictures, CutAndCorruptedFilesNeverCrash) {
  std::mt19937 random(2024);
  std::vector<TDamagedFile> files;
  // The raw developer is the slowest reader: its files go first.
  for (const TSampleFile& s : {DngSample(), WmfSample(), EmfSample(), DicomSample()}) {
    for (std::size_t end : s.ends) ASSERT_LT(end, s.bytes.size()) << s.name;
    for (TDamagedFile& f : DamagedVariants(s, random))
      files.push_back({s.name + (": " + f.name), std::move(f.bytes)});
  }
  // A changed size field must not make each case develop a huge picture of nothing.
  const TPictureLimits saved = PictureLimits();
  SetPictureLimits({1024, std::uint64_t(1) << 18});
  // Read by several threads at once, as the photo browser's thumbnail workers do; the files are
  // shared out among as many threads as the machine has processors, each waiting on its readers.
  std::vector<std::string> outcome(files.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 3u, 16u);
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (std::size_t k; (k = next++) < files.size();) {
        try {
          if (LoadPictureFromMemory(files[k].bytes.data(), files[k].bytes.size()).Empty())
            outcome[k] = "an empty picture";
        } catch (const EPictureError&) {
        } catch (const std::exception& e) {
          outcome[k] = std::string("another error: ") + e.what();
        }
      }
    });
  for (std::thread& w : workers) w.join();
  SetPictureLimits(saved);
  for (std::size_t k = 0; k < files.size(); ++k) EXPECT_EQ(outcome[k], "") << files[k].name;
}

// A wish is asked with the picture's size, which the reader reads in a first short run; reading
// the details alone brings no pixels.
TEST(ForeignPictures, WishesAndDetailsThroughTheReader) {
  const TBytes dng = Dng(64, 48, true), wmf = TwoSquaresWmf(), emf = TwoSquaresEmf(), dicom = GreyDicom();
  const struct {
    const char* name;
    const TBytes& bytes;
    int wishW, wishH;        // what the wish asks for
    int displayW, displayH;  // the picture's own size, which the wish is asked with
    int width, height;       // the picture that comes back
  } cases[] = {{"dng", dng, 16, 12, 64, 48, 32, 24},
               {"wmf", wmf, 800, 300, 192, 96, 800, 400},
               {"emf", emf, 256, 64, 64, 32, 256, 128},
               // Always read whole: the wish is not asked.
               {"dicom", dicom, 4, 4, 8, 8, 8, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int askedW = -1, askedH = -1;
    const TPictureWish wish = [&](int dw, int dh, int& w, int& h) {
      askedW = dw, askedH = dh;
      w = c.wishW, h = c.wishH;
    };
    TPictureInfo info;
    const TBitmap32 b = LoadPictureFromMemoryFor(c.bytes.data(), c.bytes.size(), wish, &info);
    const bool dicomCase = c.bytes == dicom;
    EXPECT_EQ(askedW, dicomCase ? -1 : c.displayW);
    EXPECT_EQ(askedH, dicomCase ? -1 : c.displayH);
    EXPECT_EQ(b.Width(), c.width);
    EXPECT_EQ(b.Height(), c.height);
    const TPictureInfo details = ReadPictureInfoFromMemory(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(details.Format, DetectPictureFormat(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(details.DisplayWidth(), c.displayW);
    EXPECT_EQ(details.DisplayHeight(), c.displayH);
  }
  EXPECT_EQ(ReadPictureInfoFromMemory(dng.data(), dng.size()).Model, "Test");
}

// The first 64 x 48 grey picture of the DICOM library's tests, RLE compressed by the library.
TBytes RleDicom() {
  std::vector<char> px(64 * 48);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = char((i * 7 + (i / 64) * 13) ^ (i >> 3));
  return WriteDicom(64, 48, gdcm::PixelFormat::UINT8, gdcm::PhotometricInterpretation::MONOCHROME2, px,
                    gdcm::TransferSyntax::RLELossless);
}

// Decodes with the DICOM library in this process, as the programs did before the reader.
void DecodeWithTheLibraryHere(const TBytes& b) {
  gdcm::Trace::SetWarning(false);
  gdcm::Trace::SetError(false);
  std::istringstream in(std::string(b.begin(), b.end()));
  gdcm::ImageReader reader;
  reader.SetStream(in);
  if (reader.Read()) {
    std::vector<char> buf(reader.GetImage().GetBufferLength());
    reader.GetImage().GetBuffer(buf.data());
  }
  std::exit(0);
}

// Well-formed DICOM files whose compressed pixel data makes the library stop the process (an
// assertion, a bad memory access): the picture is refused, and this process lives on.
TEST(ForeignPictures, CompressedDicomThatKillsTheLibraryIsOnlyAnError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TBytes good = RleDicom();
  ASSERT_FALSE(good.empty());
  const TBitmap32 picture = LoadPictureFromMemory(good.data(), good.size());
  EXPECT_EQ(picture.Width(), 64);
  EXPECT_EQ(picture.Height(), 48);
  // The pixel data element, then 8 bytes of its empty offset table and 8 of the first
  // fragment's item header: the fragment opens with the RLE header's count of segments.
  const std::uint8_t tag[] = {0xE0, 0x7F, 0x10, 0x00};
  const auto at = std::find_end(good.begin(), good.end(), std::begin(tag), std::end(tag));
  ASSERT_NE(at, good.end());
  const std::size_t segments = std::size_t(at - good.begin()) + 28;
  ASSERT_EQ(good[segments], 1);  // one segment: grey, 8 bits
  const struct {
    const char* name;
    std::size_t byte;
    std::uint8_t value;
  } cases[] = {{"4353 segments", segments + 1, 0x11}, {"1114113 segments", segments + 2, 0x11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBytes bad = good;
    bad[c.byte] = c.value;
    // Our own structure check passes it on: only the library can see the damage.
    EXPECT_EQ(picture_detail::DicomStructureProblem(bad.data(), bad.size()), "");
    EXPECT_DEATH(DecodeWithTheLibraryHere(bad), "");
    try {
      LoadPictureFromMemory(bad.data(), bad.size());
      ADD_FAILURE() << "decoded";
    } catch (const EPictureError& e) {
      EXPECT_STREQ(e.what(), "DICOM: the picture is damaged and cannot be decoded");
    }
  }
}

// The reader program as the picture loader meets it: stand-ins that crash, hang, are missing or
// answer with a header that does not hold together. Each answer is refused with a clear error.
TEST(ForeignPictures, ReaderThatCrashesHangsOrAnswersBadlyIsRefused) {
  test::TScratchDir dir("lumetra-reader");
  const std::string wholeHeader = "lumetra-picture 1\\npixels 2 1\\noriginal 2 1\\nmore 0\\nexif 0\\nend\\n";
  const struct {
    const char* name;
    std::string script;  // run by /bin/sh; empty: no program at all
    const char* error;   // what the error says (a part of it)
  } cases[] = {
      {"missing", "", "is missing"},
      {"crash", "kill -SEGV $$", "WMF: the picture is damaged and cannot be decoded"},
      {"silent failure", "exit 1", "WMF: the picture is damaged and cannot be decoded"},
      {"its own verdict", "echo 'error: WMF: the file is damaged' >&2; exit 2", "WMF: the file is damaged"},
      {"hang", "exec sleep 30", "took too long"},
      {"nothing", "exit 0", "damaged answer"},
      {"other magic", "printf 'lumetra-picture 2\\nend\\n'", "damaged answer"},
      {"short pixels", "printf '" + wholeHeader + "'; head -c 7 /dev/zero", "damaged answer"},
      {"extra bytes", "printf '" + wholeHeader + "'; head -c 9 /dev/zero", "damaged answer"},
      {"no end", "printf 'lumetra-picture 1\\npixels 2 1\\noriginal 2 1\\n'", "damaged answer"},
      {"twice a size",
       "printf 'lumetra-picture 1\\npixels 2 1\\npixels 2 1\\noriginal 2 1\\nend\\n'; head -c 8 /dev/zero",
       "damaged answer"},
      {"not a number", "printf 'lumetra-picture 1\\npixels 2 -1\\noriginal 2 1\\nend\\n'", "damaged answer"},
      {"unknown line", "printf 'lumetra-picture 1\\npixels 0 0\\noriginal 2 1\\nsize 9\\nend\\n'",
       "damaged answer"},
      {"beyond the limits",
       "printf 'lumetra-picture 1\\npixels 5000 1\\noriginal 5000 1\\nend\\n'; head -c 20000 /dev/zero",
       "too large"},
  };
  const TPictureLimits limits{4096, std::uint64_t(1) << 20};
  const TBytes wmf = TwoSquaresWmf();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = dir / ("reader" + std::to_string(n++));
    if (!c.script.empty()) {
      test::WriteFileBytes(program, "#!/bin/sh\n" + c.script + "\n");
      ::chmod(program.c_str(), 0700);
    }
    TPictureDecodeOptions options;
    options.Program = program;
    // Only the stand-in that hangs meets the time limit: the others end by themselves, however
    // slowly a busy machine starts them.
    options.TimeoutMs = std::strcmp(c.error, "took too long") == 0 ? 500 : 30000;
    const auto start = std::chrono::steady_clock::now();
    try {
      TPictureInfo info;
      DecodePictureInChild(TPictureFormat::Wmf, wmf.data(), wmf.size(), 0, 0, nullptr, limits, info, true,
                           options);
      ADD_FAILURE() << "accepted";
    } catch (const EPictureError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
  // The same stand-in with a whole answer is taken, pixels as they come.
  const std::string good = dir / "good";
  test::WriteFileBytes(
      good, "#!/bin/sh\nprintf '" + wholeHeader + "'; printf '\\001\\002\\003\\377\\004\\005\\006\\377'\n");
  ::chmod(good.c_str(), 0700);
  TPictureDecodeOptions options;
  options.Program = good;
  TPictureInfo info;
  const TBitmap32 b = DecodePictureInChild(TPictureFormat::Wmf, wmf.data(), wmf.size(), 0, 0, nullptr, limits,
                                           info, true, options);
  ASSERT_EQ(b.Width(), 2);
  ASSERT_EQ(b.Height(), 1);
  EXPECT_EQ(b.Pixel(0, 0), 0xFF030201u);
  EXPECT_EQ(b.Pixel(1, 0), 0xFF060504u);
  EXPECT_EQ(info.OriginalWidth, 2);
}

}  // namespace
}  // namespace lumetra
