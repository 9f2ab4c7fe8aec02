/*
 * Checks that pictures decode to known pixels across many formats, that the writers round-trip,
 * and that JPEG and EXIF details are honoured. Inputs come either from stored fixtures via Fixture
 * and FixturePicture, or are built on the spot with raw bytes, libjpeg, TurboJPEG, giflib or
 * libtiff. Each is then decoded through LoadPictureFromMemory, LoadPicture, LoadJpegFile or
 * TJpegReader and compared with an expected bitmap, exactly or within a per-case tolerance.
 * Orientation is first checked on its own through ApplyOrientation and ComposeOrientations. Later
 * tests use those results as the expectation for EXIF- and TIFF-tagged files. Tests that touch
 * disk work inside their own TTempDir, so no state is shared between tests.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <turbojpeg.h>

#include <array>
#include <cstdio>
#include <cstdlib>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "platform/jpeg/JpegCodec.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/pixels/Orientation.h"
#include "platform/tests/PictureTestUtil.h"

namespace lumetra {
namespace {

using namespace lumetra::test;

// Every fixture holds the same 12 x 6 picture, so one expected bitmap, with or without alpha,
// serves all formats and only the tolerance differs per case.
TEST(PictureLoader, EveryFormatDecodesTheKnownPicture) {
  const struct {
    const char* file;
    TPictureFormat format;
    bool alpha;
    int tolerance;  // ffmpeg's 8-bit palette stores 255 as 252
  } cases[] = {
      {"colours.gif", TPictureFormat::Gif, false, 3},
      {"colours.tif", TPictureFormat::Tiff, false, 0},
      {"alpha.tif", TPictureFormat::Tiff, true, 0},
      {"colours.j2k", TPictureFormat::Jpeg2000, false, 0},
      {"colours.jp2", TPictureFormat::Jpeg2000, false, 0},
      {"colours24.bmp", TPictureFormat::Bmp, false, 0},
      {"colours8.bmp", TPictureFormat::Bmp, false, 3},
      {"alpha32.bmp", TPictureFormat::Bmp, true, 0},
      {"colours.ico", TPictureFormat::Ico, false, 3},
      {"alpha-png.ico", TPictureFormat::Ico, true, 0},
      {"colours.tga", TPictureFormat::Tga, false, 0},
      {"alpha-rle.tga", TPictureFormat::Tga, true, 0},
      {"colours16bit.png", TPictureFormat::Png, false, 1},
      {"colours-palette.png", TPictureFormat::Png, false, 3},
      {"colours.ppm", TPictureFormat::Pnm, false, 0},
      {"colours.pcx", TPictureFormat::Pcx, false, 0},
      {"colours.sgi", TPictureFormat::Sgi, false, 0},
      {"colours.ras", TPictureFormat::Other, false, 0},
  };
  // SCOPED_TRACE adds the file name to any failure inside this iteration, since the loop would
  // otherwise hide which case broke.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto bytes = Fixture(c.file);
    TPictureInfo info;
    TBitmap32 got;
    // Passing 0, 0 asks for no size limit, as the scaled-decode test below shows, and the info
    // pointer receives format and size. ASSERT_NO_THROW returns from the whole test on an
    // exception, so later cases are then skipped.
    ASSERT_NO_THROW(got = LoadPictureFromMemory(bytes.data(), bytes.size(), 0, 0, &info));
    EXPECT_EQ(info.Format, c.format);
    EXPECT_EQ(info.OriginalWidth, 12);
    EXPECT_EQ(info.OriginalHeight, 6);
    TBitmap32 want = FixturePicture(c.alpha);
    // Only pixels whose alpha is 0 are cleared, and the whole word becomes 0, so opaque pictures
    // are compared unchanged.
    if (c.format == TPictureFormat::Tiff)  // libtiff premultiplies: no colour survives alpha 0
      for (std::size_t i = 0; i < want.PixelCount(); ++i)
        if (AlphaComponent(want.Bits()[i]) == 0) want.Bits()[i] = 0;
    EXPECT_LE(MaxDifference(got, want), c.tolerance);
  }
}

TEST(PictureLoader, GreyFormatsAndGreyWithAlpha) {
  // The weights add to 256, so the shift divides by 256. For example, pure red gives 255 * 77 =
  // 19635, and 19635 >> 8 = 76; white gives 255.
  auto grey = [](TColor32 c) {
    // ffmpeg's grey of the pure colours (BT.601, limited precision): compare loosely.
    return std::uint8_t((RedComponent(c) * 77 + GreenComponent(c) * 150 + BlueComponent(c) * 29) >> 8);
  };
  for (const char* file : {"grey.pgm", "grey-alpha.png"}) {
    SCOPED_TRACE(file);
    const auto bytes = Fixture(file);
    const TBitmap32 got = LoadPictureFromMemory(bytes.data(), bytes.size());
    ASSERT_EQ(got.Width(), 12);
    // Only a file whose name contains "alpha" is expected to carry the fixture's alpha; the others
    // must come out fully opaque at 255.
    const bool alpha = std::string(file).find("alpha") != std::string::npos;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 12; ++x) {
        const TColor32 p = got.Pixel(x, y);
        // A grey source must fill the colour channels alike; red and green are compared here.
        EXPECT_EQ(RedComponent(p), GreenComponent(p));
        EXPECT_NEAR(RedComponent(p), grey(FixtureColour(x, y)), 2);
        // FixtureAlpha depends on the column alone, and 1 step of slack is allowed.
        EXPECT_NEAR(AlphaComponent(p), alpha ? FixtureAlpha(x) : 255, 1);
      }
  }
}

TEST(PictureLoader, SmallFormatsBuiltByBytes) {
  // WBMP 10 x 2: first row white from x = 8 on, second row all white.
  const std::vector<std::uint8_t> wbmp = {0, 0, 10, 2, 0x00, 0xC0, 0xFF, 0xC0};
  // PNM in ASCII and binary forms, with a comment.
  const std::string p1 = "P1\n# c\n3 2\n101\n0 1 0\n";
  // Width 2, height 1, maxval 15: the samples (15,0,0) and (0,0,15) scale to full red and full
  // blue.
  const std::string p3 = "P3 2 1 15 15 0 0 0 0 15";
  std::string p4 = "P4 3 2\n";
  // 0xA0 is 10100000 and 0x40 is 01000000: the same 3 x 2 picture as the P1 text, each row padded
  // to one byte. The comma operator appends both bytes.
  p4 += char(0xA0), p4 += char(0x40);
  auto load = [](const std::vector<std::uint8_t>& b) { return LoadPictureFromMemory(b.data(), b.size()); };
  auto bytesOf = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };

  const TBitmap32 w = load(wbmp);
  ASSERT_EQ(w.Width(), 10);
  EXPECT_EQ(w.Pixel(7, 0), clBlack32);
  EXPECT_EQ(w.Pixel(8, 0), clWhite32);
  EXPECT_EQ(w.Pixel(0, 1), clWhite32);
  // Both PBM forms must decode to the same picture.
  for (const auto& bitmap : {bytesOf(p1), bytesOf(p4)}) {
    const TBitmap32 b = load(bitmap);
    ASSERT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Pixel(0, 0), clBlack32);
    EXPECT_EQ(b.Pixel(1, 0), clWhite32);
    EXPECT_EQ(b.Pixel(1, 1), clBlack32);
  }
  const TBitmap32 c = load(bytesOf(p3));
  // The expectations read TColor32 as alpha, red, green, blue from the high byte down.
  EXPECT_EQ(c.Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(c.Pixel(1, 0), 0xFF0000FFu);
}

// A BMP header for a 4 x 2, 8-bit picture with a palette of four colours.
std::vector<std::uint8_t> Bmp8(std::uint32_t compression, std::int32_t height,
                               const std::vector<std::uint8_t>& pixels) {
  // 54 bytes of header (14 for the file, 40 for the info block) plus four 4-byte palette entries.
  std::vector<std::uint8_t> b(54 + 16, 0);
  // put writes the n low bytes of v little-endian, as BMP fields are stored.
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  // Pixel data starts at 70 = 54 + 16; then come info size 40, width 4, the signed height (its
  // two's-complement bytes survive the cast), 1 plane and 8 bits per pixel.
  put(10, 70, 4), put(14, 40, 4), put(18, 4, 4), put(22, std::uint32_t(height), 4), put(26, 1, 2),
      put(28, 8, 2);
  // Offset 46 holds the count of palette colours used, 4.
  put(30, compression, 4), put(46, 4, 4);
  // Entries are stored blue, green, red, reserved, so entry 1 = 0, 0, 255 is red and entry 3 =
  // 255, 0, 0 is blue.
  const std::uint8_t palette[16] = {0, 0,   0, 0, 0,   0, 255, 0,
                                    0, 255, 0, 0, 255, 0, 0,   0};  // black, red, green, blue
  std::copy(palette, palette + 16, b.begin() + 54);
  b.insert(b.end(), pixels.begin(), pixels.end());
  // The file size is written last so it counts the appended pixel bytes.
  put(2, std::uint32_t(b.size()), 4);
  return b;
}

TEST(PictureLoader, BmpRleAndRowOrder) {
  // Bottom-up RLE8: bottom row = 2 red, 2 green; top row = 4 blue.
  const auto rle = Bmp8(1, 2, {2, 1, 2, 2, 0, 0, 4, 3, 0, 1});
  // Uncompressed, top-down (negative height): top row red..., bottom row blue...
  const auto topDown = Bmp8(0, -2, {1, 1, 1, 1, 3, 3, 3, 3});
  const TBitmap32 a = LoadPictureFromMemory(rle.data(), rle.size());
  ASSERT_EQ(a.Height(), 2);
  EXPECT_EQ(a.Pixel(0, 1), 0xFFFF0000u);
  EXPECT_EQ(a.Pixel(3, 1), 0xFF00FF00u);
  EXPECT_EQ(a.Pixel(2, 0), 0xFF0000FFu);
  const TBitmap32 b = LoadPictureFromMemory(topDown.data(), topDown.size());
  EXPECT_EQ(b.Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(b.Pixel(0, 1), 0xFF0000FFu);
}

TEST(PictureLoader, Bmp16WithAndWithoutMasks) {
  // 2 x 1: red, blue; 5-5-5 by default, 5-6-5 through BI_BITFIELDS.
  for (bool bitfields : {false, true}) {
    // 12 more bytes hold the three 32-bit masks that follow the info block when bitfields are
    // used.
    std::vector<std::uint8_t> b(bitfields ? 66 : 54, 0);
    auto put = [&](std::size_t at, std::uint32_t v, int n) {
      for (int i = 0; i < n; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    // The data offset is taken before the pixels are appended, so it equals the header length, 54
    // or 66.
    put(10, std::uint32_t(b.size()), 4), put(14, 40, 4), put(18, 2, 4), put(22, 1, 4), put(26, 1, 2),
        put(28, 16, 2);
    // Compression 3 is BI_BITFIELDS; the masks give red 5 bits, green 6, blue 5.
    if (bitfields) put(30, 3, 4), put(54, 0xF800, 4), put(58, 0x07E0, 4), put(62, 0x001F, 4);
    // In 5-5-5, red's top bits are 0x7C00, while the 5-6-5 mask puts them at 0xF800; blue is
    // 0x001F in both.
    const std::uint16_t red = bitfields ? 0xF800 : 0x7C00, blue = 0x001F;
    // Each 16-bit pixel is pushed low byte first; two pixels fill 4 bytes, so the row needs no
    // padding.
    for (std::uint16_t v : {red, blue}) b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8));
    const TBitmap32 got = LoadPictureFromMemory(b.data(), b.size());
    ASSERT_EQ(got.Width(), 2);
    EXPECT_EQ(got.Pixel(0, 0), 0xFFFF0000u) << bitfields;
    EXPECT_EQ(got.Pixel(1, 0), 0xFF0000FFu) << bitfields;
  }
}

TEST(PictureWriter, PngAndBmpRoundTripExactlyWithAlpha) {
  for (bool alpha : {false, true}) {
    const TBitmap32 p = FixturePicture(alpha);
    // Both encoders must keep every pixel, alpha included, since the comparison is exact.
    for (const auto& bytes : {EncodePng(p), EncodeBmp(p)}) {
      TPictureInfo info;
      EXPECT_EQ(LoadPictureFromMemory(bytes.data(), bytes.size(), 0, 0, &info), p)
          << PictureFormatName(info.Format) << " alpha " << alpha;
    }
  }
}

TEST(JpegCodec, FullChromaAtQualityHundredOnly) {
  const TBitmap32 p = QuadrantPicture(32, 16);
  for (int quality : {100, 90}) {
    // At quality 100 the encoder must keep full chroma (4:4:4); at 90 it must subsample to 4:2:0.
    // The header is read with TurboJPEG to check.
    const auto bytes = EncodeJpeg(p, quality);
    tjhandle h = tjInitDecompress();
    int w = 0, hh = 0, sub = -1, cs = -1;
    ASSERT_EQ(tjDecompressHeader3(h, bytes.data(), bytes.size(), &w, &hh, &sub, &cs), 0);
    tjDestroy(h);
    EXPECT_EQ(sub, quality == 100 ? TJSAMP_444 : TJSAMP_420);
    const TBitmap32 back = LoadPictureFromMemory(bytes.data(), bytes.size());
    if (quality == 100) {
      // Only at quality 100 must the whole picture stay within 2 of the source.
      EXPECT_LE(MaxDifference(back, p), 2);
    }
    // The points (8,4), (24,4), (8,12) and (24,12) are the centres of the four 16 x 8 quarters of
    // the 32 x 16 picture, away from its middle lines, and are held to a looser 12 at both
    // qualities.
    for (int y : {4, 12})
      for (int x : {8, 24})
        EXPECT_LE(MaxDifference(back.Copy({x, y, x + 1, y + 1}), p.Copy({x, y, x + 1, y + 1})), 12);
    TJpegReader r(bytes.data(), bytes.size());
    // EstimateQuality works from the file alone and must land within 1 of the quality used to
    // encode.
    EXPECT_NEAR(r.EstimateQuality(), quality, 1);
  }
}

TEST(JpegCodec, GreyJpegFromGreyBitmap) {
  TGreyBitmap g(16, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) g.SetPixel(x, y, x < 8 ? 40 : 200);
  const auto bytes = EncodeJpeg(g, 100);
  TJpegReader r(bytes.data(), bytes.size());
  EXPECT_TRUE(r.IsGrey());
  const TBitmap32 back = LoadPictureFromMemory(bytes.data(), bytes.size());
  // (2,2) lies in the left half (level 40) and (12,5) in the right (level 200); the grey decode
  // must be opaque.
  EXPECT_NEAR(RedComponent(back.Pixel(2, 2)), 40, 1);
  EXPECT_EQ(back.Pixel(12, 5) & 0xFF000000u, 0xFF000000u);
  EXPECT_NEAR(BlueComponent(back.Pixel(12, 5)), 200, 1);
}

TEST(JpegCodec, CmykJpegWithAdobeMarker) {
  // TurboJPEG writes CMYK with an Adobe marker and inverted samples (255 = no ink).
  std::vector<std::uint8_t> cmyk(16 * 8 * 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      std::uint8_t* p = &cmyk[std::size_t(y * 16 + x) * 4];
      if (x < 8)
        p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;  // magenta
      else
        p[0] = 255, p[1] = 255, p[2] = 255, p[3] = 128;  // grey
    }
  tjhandle h = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // Pitch 0 means rows are tightly packed at 16 * 4 bytes; TurboJPEG allocates the output, which
  // is copied and then released with tjFree.
  ASSERT_EQ(tjCompress2(h, cmyk.data(), 16, 0, 8, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 100, 0), 0);
  std::vector<std::uint8_t> bytes(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(h);
  TJpegReader r(bytes.data(), bytes.size());
  EXPECT_TRUE(r.IsCmyk());
  const TBitmap32 got = LoadPictureFromMemory(bytes.data(), bytes.size());
  const TColor32 m = got.Pixel(3, 3), g = got.Pixel(12, 3);
  EXPECT_NEAR(RedComponent(m), 255, 3);
  EXPECT_NEAR(GreenComponent(m), 0, 3);
  EXPECT_NEAR(BlueComponent(m), 255, 3);
  EXPECT_NEAR(RedComponent(g), 128, 3);
  EXPECT_EQ(AlphaComponent(g), 255);
}

// A 16 x 8 JPEG, its left half one colour and its right half another, coded by libjpeg in space
// with 1 x 1 sampling (CMYK and YCCK from the samples R, G, B, 255, as an Adobe file inverts
// them) and the component identifiers given (three components); no JFIF or Adobe marker of the
// encoder's: the markers given are all the file holds, in their order.
std::vector<std::uint8_t> LibjpegFile(J_COLOR_SPACE space, std::array<int, 3> ids,
                                      const std::vector<TJpegMarker>& markers, TColor32 left,
                                      TColor32 right) {
  // CMYK and YCCK take four input samples and the others three RGB samples, which sets the input
  // layout below.
  const bool four = space == JCS_CMYK || space == JCS_YCCK;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = 16;
  c.image_height = 8;
  c.input_components = four ? 4 : 3;
  c.in_color_space = four ? JCS_CMYK : JCS_RGB;
  // jpeg_set_defaults must come before jpeg_set_colorspace, and the component ids are set after
  // both, since these calls assign default ids.
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, space);
  jpeg_set_quality(&c, 100, TRUE);
  for (int i = 0; i < c.num_components; ++i) {
    // 1 x 1 sampling on every component avoids chroma subsampling, so the solid halves decode
    // close to exact.
    c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    // The ids are applied only for three components; the four-component cases pass an empty array
    // that is never read.
    if (!four) c.comp_info[i].component_id = ids[std::size_t(i)];
  }
  // Set after jpeg_set_colorspace, which can switch these markers on, so the file holds only the
  // caller's markers.
  c.write_JFIF_header = FALSE;
  c.write_Adobe_marker = FALSE;
  jpeg_start_compress(&c, TRUE);
  // libjpeg accepts markers only after jpeg_start_compress and before the first scanline, which
  // keeps them in the given order ahead of the image data.
  for (const TJpegMarker& m : markers) jpeg_write_marker(&c, m.Code, m.Data.data(), unsigned(m.Data.size()));
  std::vector<std::uint8_t> row;
  // One row serves all 8 lines: 8 pixels of the left colour, then 8 of the right.
  for (int x = 0; x < 16; ++x) {
    const TColor32 p = x < 8 ? left : right;
    row.insert(row.end(), {RedComponent(p), GreenComponent(p), BlueComponent(p)});
    // The fourth sample 255 means no black ink, since an Adobe file stores the samples inverted.
    if (four) row.push_back(255);
  }
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  // jpeg_mem_dest allocates the output with malloc and leaves it to the caller, so it is freed
  // after copying, once the compressor is destroyed.
  std::free(buffer);
  return bytes;
}

// 3,000 markers of every APPn and of COM, empty, small and of the largest size, among them an
// APP0 that is not JFIF and an APP14 too short for Adobe; telling (a JFIF or Adobe marker, which
// tells how the file is coded) in their middle.
std::vector<TJpegMarker> ManyMarkers(const TJpegMarker& telling) {
  std::vector<TJpegMarker> markers;
  for (int i = 0; i < 3000; ++i) {
    // i % 17 picks APP0 to APP15 (0xE0 to 0xEF) for 0 to 15, and COM (0xFE) for 16. The payload is
    // i % 23 bytes, so lengths vary from empty to 22.
    TJpegMarker m{i % 17 == 16 ? 0xFE : 0xE0 + i % 17, {}};
    for (int k = 0; k < i % 23; ++k) m.Data.push_back(std::uint8_t(i * 7 + k));
    markers.push_back(m);
  }
  // Marker 5 (code 0xE5) gets a payload that begins unlike JFIF.
  markers[5].Data = {'J', 'F', 'X', 'X', 0, 0x10, 1, 2};
  // 65533 bytes plus the 2-byte length field reach 65535, the most a length field can hold.
  markers[10].Data.assign(65533, 'c');
  // Marker 14 is APP14 (0xEE) with 7 bytes, shorter than the 12-byte Adobe payload built in the
  // test below.
  markers[14].Data = {'A', 'd', 'o', 'b', 'e', 0, 100};
  // Inserting at 1500 makes 3001 markers, with the telling one in the middle.
  markers.insert(markers.begin() + 1500, telling);
  return markers;
}

TEST(JpegCodec, ThousandsOfMarkersAreKeptAndJfifAndAdobeStillTellTheColourSpace) {
  const TJpegMarker jfif{0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 72, 0, 72, 0, 0}};
  // The last byte is the Adobe transform: 0 for untransformed RGB or CMYK, 1 for YCbCr, 2 for
  // YCCK.
  const auto adobe = [](std::uint8_t transform) {
    return TJpegMarker{0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform}};
  };
  const TColor32 left = 0xFFE67828, right = 0xFF285AC8;
  // Each file would be read in the wrong colours if its JFIF or Adobe marker went unseen: the
  // identifiers, or four components alone, tell otherwise.
  const struct {
    const char* name;
    J_COLOR_SPACE space;
    std::array<int, 3> ids;
    TJpegMarker telling;
  } cases[] = {
      {"JFIF, YCbCr with identifiers R G B", JCS_YCbCr, {'R', 'G', 'B'}, jfif},
      {"Adobe, RGB with identifiers 1 2 3", JCS_RGB, {1, 2, 3}, adobe(0)},
      {"Adobe, YCbCr with identifiers R G B", JCS_YCbCr, {'R', 'G', 'B'}, adobe(1)},
      {"Adobe, CMYK", JCS_CMYK, {}, adobe(0)},
      {"Adobe, YCCK", JCS_YCCK, {}, adobe(2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TJpegMarker> markers = ManyMarkers(c.telling);
    const auto bytes = LibjpegFile(c.space, c.ids, markers, left, right);
    TJpegReader r(bytes.data(), bytes.size());
    // The reader must keep every marker, the telling one included, in file order.
    ASSERT_EQ(r.Markers().size(), markers.size());
    // The loop stops at the first mismatch so that one bad marker does not flood the output with
    // thousands of failures.
    for (std::size_t i = 0; i < markers.size(); ++i)
      if (r.Markers()[i].Code != markers[i].Code || r.Markers()[i].Data != markers[i].Data) {
        ADD_FAILURE() << "marker " << i << " differs";
        break;
      }
    EXPECT_EQ(r.IsCmyk(), c.space == JCS_CMYK || c.space == JCS_YCCK);
    const TBitmap32 got = r.Decode();
    TBitmap32 want(16, 8);
    want.Clear(left);
    // The right half spans x = 8 to 15, since the rectangle's right edge is excluded.
    want.FillRect({8, 0, 16, 8}, right);
    EXPECT_LE(MaxDifference(got, want), 3);
  }
  // A marker whose length field says less than the field's own 2 bytes is passed over as libjpeg
  // passes it over; a file that ends inside a marker is refused.
  const std::vector<TJpegMarker> markers = ManyMarkers(jfif);
  const auto bytes = LibjpegFile(JCS_YCbCr, {1, 2, 3}, markers, left, right);
  auto bogus = bytes;
  // Inserted right after SOI: an APP5 whose length field reads 1. It must add no marker and must
  // change nothing in the decode.
  bogus.insert(bogus.begin() + 2, {0xFF, 0xE5, 0x00, 0x01});
  TJpegReader r(bogus.data(), bogus.size());
  EXPECT_EQ(r.Markers().size(), markers.size());
  EXPECT_EQ(r.Decode(), LoadPictureFromMemory(bytes.data(), bytes.size()));
  // The first ten markers take about 85 bytes, so marker 10's 65533-byte payload runs from near
  // byte 90 to past 65000, and byte 40000 falls inside it.
  const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + 40000);
  EXPECT_THROW(TJpegReader(cut.data(), cut.size()), EPictureError);
}

// The decoder scales by eighths and picks the smallest scale whose size meets every nonzero wished
// side. For {201, 150}, 2/8 gives 200 < 201, so 3/8 (300 x 225) is chosen.
TEST(JpegCodec, ScaledDecodePicksTheSmallestCoveringScale) {
  const TBitmap32 p = QuadrantPicture(800, 600);
  const auto bytes = EncodeJpeg(p, 85);
  const struct {
    int wantW, wantH, w, h;
  } cases[] = {
      {0, 0, 800, 600},        // no wish: full size
      {200, 150, 200, 150},    // exactly 1/4
      {201, 150, 300, 225},    // just over 1/4: 3/8
      {100, 10, 100, 75},      // 1/8
      {0, 400, 600, 450},      // height alone: 6/8
      {1920, 1080, 800, 600},  // larger than the picture: full size, never enlarged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.wantW) + "x" + std::to_string(c.wantH));
    const TBitmap32 got = LoadPictureFromMemory(bytes.data(), bytes.size(), c.wantW, c.wantH);
    EXPECT_EQ(got.Width(), c.w);
    EXPECT_EQ(got.Height(), c.h);
  }
  // A quarter turn in EXIF: the wish applies to the picture as shown.
  const auto turned = JpegWithExif(p, TExifValues{6, {}, {}, {}, {}, 0, 0}, 85);
  TPictureInfo info;
  const TBitmap32 got = LoadPictureFromMemory(turned.data(), turned.size(), 150, 200, &info);
  EXPECT_EQ(got.Width(), 150);
  EXPECT_EQ(got.Height(), 200);
  EXPECT_EQ(info.OriginalWidth, 800);
  // The original size stays the stored one; DisplayWidth swaps it for a quarter turn.
  EXPECT_EQ(info.DisplayWidth(), 600);
}

TEST(Orientation, QuarterTurnsAndMirrors) {
  // 3 x 2: a b c / d e f
  TBitmap32 s(3, 2);
  // Values 1 to 6 stand for a to f, row-major, so each want list reads the result row by row.
  for (int i = 0; i < 6; ++i) s.Bits()[i] = TColor32(i + 1);
  const struct {
    int o, w;
    std::vector<TColor32> want;
  } cases[] = {
      {1, 3, {1, 2, 3, 4, 5, 6}}, {2, 3, {3, 2, 1, 6, 5, 4}}, {3, 3, {6, 5, 4, 3, 2, 1}},
      {4, 3, {4, 5, 6, 1, 2, 3}}, {5, 2, {1, 4, 2, 5, 3, 6}}, {6, 2, {4, 1, 5, 2, 6, 3}},
      {7, 2, {6, 3, 5, 2, 4, 1}}, {8, 2, {3, 6, 2, 5, 1, 4}},
  };
  for (const auto& c : cases) {
    const TBitmap32 d = ApplyOrientation(s, c.o);
    ASSERT_EQ(d.Width(), c.w) << c.o;
    // Every orientation keeps six pixels, so the first six words are the whole result.
    EXPECT_EQ(std::vector<TColor32>(d.Bits(), d.Bits() + 6), c.want) << c.o;
  }
  // Two quarter turns make a half turn (3); a quarter turn and orientation 8 cancel (1); mirroring
  // twice cancels; a quarter plus a half turn gives 8.
  EXPECT_EQ(ComposeOrientations(6, 6), 3);
  EXPECT_EQ(ComposeOrientations(6, 8), 1);
  EXPECT_EQ(ComposeOrientations(2, 2), 1);
  EXPECT_EQ(ComposeOrientations(6, 3), 8);
}

TEST(Exif, EveryOrientationIsAppliedOnLoad) {
  const TBitmap32 p = QuadrantPicture(32, 16);
  const auto plain = EncodeJpeg(p, 100);
  // The plain file is decoded once so that each oriented result can be compared exactly against
  // ApplyOrientation of the same decode.
  const TBitmap32 stored = LoadPictureFromMemory(plain.data(), plain.size());
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const auto bytes = JpegWithExif(p, TExifValues{o, {}, {}, {}, {}, 0, 0});
    TPictureInfo info;
    const TBitmap32 got = LoadPictureFromMemory(bytes.data(), bytes.size(), 0, 0, &info);
    EXPECT_EQ(info.Orientation, o);
    EXPECT_EQ(info.OriginalWidth, 32);
    EXPECT_EQ(got, ApplyOrientation(stored, o));
    int w = 0, h = 0;
    // The header read must report the display size without decoding: orientations 5 to 8 swap
    // width and height.
    const TPictureInfo header = ReadPictureInfoFromMemory(bytes.data(), bytes.size());
    w = header.DisplayWidth(), h = header.DisplayHeight();
    EXPECT_EQ(w, o >= 5 ? 16 : 32);
    EXPECT_EQ(h, o >= 5 ? 32 : 16);
  }
}

TEST(Exif, DateCommentAndDescription) {
  TExifValues v;
  v.DateTime = "2020:01:01 00:00:00";
  v.DateTimeOriginal = "2019:07:14 18:30:05";
  v.Description = "Sea";
  // The first 8 bytes name the character code; the trailing spaces of "Hi  " must be trimmed.
  v.UserComment = {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'H', 'i', ' ', ' '};
  const auto bytes = JpegWithExif(QuadrantPicture(16, 16), v);
  const TPictureInfo info = ReadPictureInfoFromMemory(bytes.data(), bytes.size());
  EXPECT_TRUE(info.HasExif);
  // DateTimeOriginal is preferred over DateTime when both are present.
  EXPECT_EQ(info.DateTime, "2019:07:14 18:30:05");  // the moment the photo was taken wins
  EXPECT_EQ(info.Description, "Sea");
  EXPECT_EQ(info.Comment, "Hi");
  // A Unicode comment in the block's byte order.
  v.UserComment = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 0x1F, 0x04, 0x40, 0x04, 0x38, 0x04};
  const auto uni = JpegWithExif(QuadrantPicture(16, 16), v);
  EXPECT_EQ(ReadPictureInfoFromMemory(uni.data(), uni.size()).Comment, "При");
  // No EXIF at all.
  const auto none = EncodeJpeg(QuadrantPicture(16, 16), 90);
  const TPictureInfo empty = ReadPictureInfoFromMemory(none.data(), none.size());
  EXPECT_FALSE(empty.HasExif);
  // Without EXIF the orientation defaults to 1, meaning no change.
  EXPECT_EQ(empty.Orientation, 1);
}

TEST(Exif, ResetOrientationSwapsThePixelSize) {
  TExifValues v;
  v.Orientation = 6;
  v.PixelX = 32;
  v.PixelY = 16;
  auto exif = BuildExif(v);
  // The reset works in place on the built block and must report success; the bitmap is then made
  // 16 x 32 to match the swapped pixel size.
  ASSERT_TRUE(ResetExifOrientation(exif.data(), exif.size(), true));
  auto bytes = EncodeJpeg(QuadrantPicture(16, 32), 90, {TJpegMarker{0xE1, exif}});
  const TPictureInfo info = ReadPictureInfoFromMemory(bytes.data(), bytes.size());
  EXPECT_EQ(info.Orientation, 1);
  // Damaged blocks are left alone.
  std::vector<std::uint8_t> junk = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_FALSE(ResetExifOrientation(junk.data(), junk.size(), true));
}

TEST(PictureWriter, SaveReplacesTheFileAndKeepsItsMode) {
  TTempDir dir;
  const std::string path = dir / "a.png";
  WriteBytes(path, {'o', 'l', 'd'});
  ::chmod(path.c_str(), 0640);
  SavePicturePng(path, FixturePicture(true));
  // Only a.png may remain, so a save must leave no side file in the folder.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.png"});
  struct stat st {};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(LoadPicture(path), FixturePicture(true));
  SavePictureBmp(dir / "b.bmp", FixturePicture(false));
  SavePictureJpeg(dir / "c.jpg", QuadrantPicture(16, 16), 100);
  EXPECT_EQ(LoadPicture(dir / "b.bmp"), FixturePicture(false));
  EXPECT_LE(MaxDifference(LoadPicture(dir / "c.jpg"), QuadrantPicture(16, 16)), 2);
  // A file in a folder that does not exist, or an empty bitmap, must throw EPictureError.
  EXPECT_THROW(SavePictureBmp(dir / "missing/x.bmp", FixturePicture(false)), EPictureError);
  EXPECT_THROW(SavePicturePng(dir / "e.png", TBitmap32()), EPictureError);
}

TEST(PictureLoader, MissingFileAndFolderAreErrors) {
  TTempDir dir;
  EXPECT_THROW(LoadPicture(dir / "nothing.jpg"), EPictureError);
  // Both a name that does not exist and an empty name must throw rather than return a bitmap.
  EXPECT_THROW(LoadPicture(dir / ""), EPictureError);
}

}  // namespace
}  // namespace lumetra

namespace lumetra {
namespace {

// giflib calls this for each chunk of output; UserData is the vector given to EGifOpen. Returning
// len reports every byte as written.
int GifWrite(GifFileType* g, const GifByteType* data, int len) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(g->UserData);
  out->insert(out->end(), data, data + len);
  return len;
}

// A 4 x 8 GIF: row y holds palette index y % 4 in every pixel; index 2 is transparent.
std::vector<std::uint8_t> MakeGif(bool interlaced) {
  std::vector<std::uint8_t> out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, GifWrite, &err);
  GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // Screen of 4 x 8 with colour resolution 8, background index 0 and the four-colour global map.
  EGifPutScreenDesc(g, 4, 8, 8, 0, map);
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = 2;
  GifByteType ext[4];
  // The control block, with transparent index 2, is packed into the 4-byte graphics control
  // extension that comes before the image.
  EGifGCBToExtension(&gcb, ext);
  EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
  EGifPutImageDesc(g, 0, 0, 4, 8, interlaced, nullptr);
  std::vector<int> order;
  if (interlaced) {
    // Rows must be written in file order; for 8 rows, the four interlace passes give 0, 4, 2, 6,
    // 1, 3, 5, 7.
    for (int pass = 0, starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2}; pass < 4; ++pass)
      for (int y = starts[pass]; y < 8; y += steps[pass]) order.push_back(y);
  } else {
    for (int y = 0; y < 8; ++y) order.push_back(y);
  }
  for (int y : order) {
    GifPixelType row[4];
    std::fill_n(row, 4, GifPixelType(y % 4));
    EGifPutLine(g, row, 4);
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

TEST(PictureLoader, GifTransparencyAndInterlace) {
  // Index 2 is transparent and must decode to 0 in every channel, alpha included.
  const TColor32 want[4] = {0xFFFF0000u, 0xFF00FF00u, 0u, 0xFFFFFFFFu};
  for (bool interlaced : {false, true}) {
    const auto bytes = MakeGif(interlaced);
    const TBitmap32 got = LoadPictureFromMemory(bytes.data(), bytes.size());
    ASSERT_EQ(got.Height(), 8);
    for (int y = 0; y < 8; ++y)
      EXPECT_EQ(got.Pixel(1, y), want[y % 4]) << "row " << y << " interlaced " << interlaced;
  }
}

}  // namespace
}  // namespace lumetra

namespace lumetra {
namespace {

TEST(PictureLoader, TiffOrientationTagIsApplied) {
  TTempDir dir;
  const TBitmap32 stored = QuadrantPicture(8, 4);
  for (int o = 1; o <= 8; ++o) {
    const std::string path = dir / ("o" + std::to_string(o) + ".tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, o);
    // 4 rows per strip puts the whole 8 x 4 picture in one strip.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
    for (int y = 0; y < 4; ++y) {
      std::uint8_t row[24];
      for (int x = 0; x < 8; ++x) {
        const TColor32 c = stored.Pixel(x, y);
        row[x * 3] = RedComponent(c), row[x * 3 + 1] = GreenComponent(c), row[x * 3 + 2] = BlueComponent(c);
      }
      TIFFWriteScanline(t, row, std::uint32_t(y), 0);
    }
    TIFFClose(t);
    TPictureInfo info;
    // The file is uncompressed, so the exact result of ApplyOrientation on the stored pixels is
    // expected for every tag value.
    EXPECT_EQ(LoadPicture(path, 0, 0, &info), ApplyOrientation(stored, o)) << o;
    EXPECT_EQ(info.Orientation, o);
  }
}

// Uncompressed tiles smaller than a kilobyte, as tiffcp -t -w 16 -l 16 -c none writes them: bits
// packed, grey bytes and RGB; every pixel read as stored.
TEST(PictureLoader, SmallUncompressedTilesAreRead) {
  TTempDir dir;
  const struct { std::uint16_t bits, samples; } cases[] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}};
  // With 16 x 16 tiles, 40 x 30 needs 3 x 2 tiles, the last column holding 8 real pixels and the
  // last row 14; tiles are still written whole.
  const std::uint32_t w = 40, h = 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.samples) + " samples");
    const std::string path = dir / "tiles.tif";
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    // A sample's value: its highest level where x + y is even, none where odd.
    const unsigned top = (1u << c.bits) - 1;
    const auto value = [&](std::uint32_t x, std::uint32_t y) { return (x + y) % 2 ? 0u : top; };
    // TIFFTileSize gives a full tile's bytes and TIFFTileRowSize one tile row's bytes; a 1-bit row
    // of 16 pixels takes 2.
    std::vector<std::uint8_t> tile(std::size_t(TIFFTileSize(t)));
    const std::size_t tileRow = std::size_t(TIFFTileRowSize(t));
    for (std::uint32_t ty = 0; ty < h; ty += 16)
      for (std::uint32_t tx = 0; tx < w; tx += 16) {
        // Cleared for each tile because samples are ORed in below.
        std::fill(tile.begin(), tile.end(), 0);
        for (std::uint32_t y = 0; y < 16; ++y)
          for (std::uint32_t x = 0; x < 16; ++x)
            for (std::uint32_t k = 0; k < c.samples; ++k) {
              // Samples are packed first bit highest. For 4 bits at x = 1, bit = 4, giving byte 0
              // with a shift of 8 - 4 - 4 = 0, the low nibble.
              const std::size_t bit = (x * c.samples + k) * c.bits;
              tile[y * tileRow + bit / 8] |=
                  std::uint8_t(value(tx + x, ty + y) << (8 - c.bits - unsigned(bit % 8)));
            }
        // TIFFWriteTile returns -1 on failure.
        ASSERT_GE(TIFFWriteTile(t, tile.data(), tx, ty, 0, 0), 0);
      }
    TIFFClose(t);
    TBitmap32 read;
    ASSERT_NO_THROW(read = LoadPicture(path));
    ASSERT_EQ(read.Width(), int(w));
    ASSERT_EQ(read.Height(), int(h));
    int wrong = 0;
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        wrong += GreenComponent(read.Pixel(int(x), int(y))) != (value(x, y) ? 255 : 0);
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace lumetra

namespace lumetra {
namespace {

TEST(JpegCodec, JpegOnlyLoaderMatchesTheGeneralOne) {
  TTempDir dir;
  const TBitmap32 p = QuadrantPicture(64, 32);
  // The orientation as EXIF stores it (a SHORT), and as a LONG in either byte order, as some
  // writers store it: both loaders read it alike.
  const struct {
    unsigned type;
    bool motorola;
  } forms[] = {{3, false}, {3, true}, {4, false}, {4, true}};
  for (const auto& form : forms) {
    for (int o : {1, 3, 6, 7}) {
      SCOPED_TRACE(std::to_string(form.type) + (form.motorola ? " MM " : " II ") + std::to_string(o));
      TExifValues values;
      values.Orientation = o;
      values.OrientationType = form.type;
      values.Motorola = form.motorola;
      const std::vector<std::uint8_t> exif = BuildExif(values);
      WriteBytes(dir / "a.jpg", EncodeJpeg(p, 90, {TJpegMarker{0xE1, exif}}));
      TPictureInfo info;
      // The JPEG-only loader with a 16 x 32 wish must produce exactly what the general loader
      // gives for the same wish.
      EXPECT_EQ(LoadJpegFile(dir / "a.jpg", 16, 32), LoadPicture(dir / "a.jpg", 16, 32, &info));
      EXPECT_EQ(info.Orientation, o);
      // ExifOrientation reads the raw block on its own and must agree with the loaders.
      EXPECT_EQ(ExifOrientation(exif.data(), exif.size()), o);
    }
  }
  EXPECT_THROW(LoadJpegFile(dir / "none.jpg"), EPictureError);
}

}  // namespace
}  // namespace lumetra
