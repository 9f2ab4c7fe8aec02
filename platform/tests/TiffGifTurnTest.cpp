// TIFF and GIF files turned as they stand: made here by libtiff and giflib, turned, and read back
// by the same libraries, page by page and frame by frame.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/pictures/PictureLoader.h"
#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Orientation.h"
#include "platform/pixels/PictureError.h"
#include "platform/tests/PictureTestUtil.h"
#include "platform/turn/GifTurn.h"
#include "platform/turn/TiffTurn.h"
#include "platform/turn/TurnStreams.h"

namespace lumetra {
namespace {

using namespace lumetra::test;

// The turn of the orientation operation op as each pixel's place: for every pixel of the turned
// picture, the index (y * w + x) of the pixel it came from.
TBitmap32 SourceIndices(int w, int h, int op) {
  TBitmap32 b(w, h);
  for (int i = 0; i < w * h; ++i) b.Bits()[i] = TColor32(i);
  return ApplyOrientation(b, op);
}

// ---------------------------------------------------------------------------------- TIFF

struct TPageSpec {
  int Width = 7, Height = 5;
  std::uint16_t Bits = 8, Samples = 3, Photometric = PHOTOMETRIC_RGB, Compression = COMPRESSION_NONE;
  std::uint16_t Predictor = 1, Planar = PLANARCONFIG_CONTIG, Orientation = 0;  // 0: no tag
  bool Alpha = false, Tiled = false, Exif = false;
  std::uint32_t TileWidth = 16, TileLength = 16;
  std::string Xmp;
  std::vector<std::uint8_t> Icc;
};

// The value of sample s of pixel (x, y) of page p: every pixel told apart.
std::uint32_t SampleValue(int page, int x, int y, int s, int bits) {
  const std::uint32_t v = std::uint32_t(page * 7919 + y * 131 + x * 17 + s * 53);
  return bits >= 32 ? v : v & ((1u << bits) - 1);
}

void PutSample(std::vector<std::uint8_t>& row, int index, int bits, std::uint32_t v) {
  if (bits == 16) {
    std::uint16_t u = std::uint16_t(v);
    std::memcpy(row.data() + index * 2, &u, 2);  // libtiff takes them in the machine's order
  } else if (bits == 8) {
    row[std::size_t(index)] = std::uint8_t(v);
  } else {
    const int bit = index * bits;
    row[std::size_t(bit / 8)] |= std::uint8_t(v << (8 - bits - bit % 8));
  }
}
std::uint32_t GetSample(const std::uint8_t* row, int index, int bits) {
  if (bits == 16) {
    std::uint16_t u;
    std::memcpy(&u, row + index * 2, 2);
    return u;
  }
  if (bits == 8) return row[index];
  const int bit = index * bits;
  return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// The value of tag, a SHORT or LONG, set in every directory of file to value.
void SetEveryPage(std::vector<std::uint8_t>& file, unsigned tag, std::uint32_t value) {
  const bool little = file[0] == 'I';
  const auto get = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint32_t(file[at + std::size_t(little ? i : n - 1 - i)]) << (8 * i);
    return v;
  };
  const auto put = [&](std::size_t at, int n, std::uint32_t v) {
    for (int i = 0; i < n; ++i) file[at + std::size_t(little ? i : n - 1 - i)] = std::uint8_t(v >> (8 * i));
  };
  for (std::uint32_t at = get(4, 4); at != 0;) {
    const std::uint32_t n = get(at, 2);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::size_t e = at + 2 + i * 12;
      if (get(e, 2) == tag) put(e + 8, get(e + 2, 2) == 3 ? 2 : 4, value);
    }
    at = get(at + 2 + n * 12, 4);
  }
}

std::vector<std::uint8_t> MakeTiff(const std::vector<TPageSpec>& pages, bool bigEndian = false,
                                   const std::function<void(TIFF*)>& more = {}) {
  TTempDir dir;
  const std::string path = dir / "made.tif";
  TIFF* t = TIFFOpen(path.c_str(), bigEndian ? "wb" : "wl");
  EXPECT_NE(t, nullptr);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const TPageSpec& s = pages[p];
    std::uint64_t exifAt = 0;
    if (s.Exif) {
      EXPECT_EQ(TIFFCreateEXIFDirectory(t), 0);
      TIFFSetField(t, EXIFTAG_DATETIMEORIGINAL, "2021:05:06 07:08:09");
      TIFFSetField(t, EXIFTAG_PIXELXDIMENSION, std::uint32_t(s.Width));
      TIFFSetField(t, EXIFTAG_PIXELYDIMENSION, std::uint32_t(s.Height));
      EXPECT_TRUE(TIFFWriteCustomDirectory(t, &exifAt));
      TIFFFreeDirectory(t);
      TIFFCreateDirectory(t);
    }
    // libtiff writes tiles only of widths that are multiples of 16 (and reads any, with a
    // warning): narrower ones are written as wide as that, in a page as many tiles wide, and
    // their width and the page's set afterwards. Tiles of 1 bit that are 12 wide or 16 take as
    // many bytes.
    const bool narrow = s.Tiled && s.TileWidth % 16 != 0;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH,
                 narrow ? (s.Width + int(s.TileWidth) - 1) / int(s.TileWidth) * 16 : s.Width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.Height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.Bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.Samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.Photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.Planar);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.Compression);
    if (s.Predictor != 1) TIFFSetField(t, TIFFTAG_PREDICTOR, s.Predictor);
    if (s.Alpha) {
      const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (s.Orientation) TIFFSetField(t, TIFFTAG_ORIENTATION, s.Orientation);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 150.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_ARTIST, "Ada");
    TIFFSetField(t, TIFFTAG_PAGENUMBER, std::uint16_t(p), std::uint16_t(pages.size()));
    if (!s.Xmp.empty()) TIFFSetField(t, TIFFTAG_XMLPACKET, std::uint32_t(s.Xmp.size()), s.Xmp.data());
    if (!s.Icc.empty()) TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(s.Icc.size()), s.Icc.data());
    if (s.Exif) TIFFSetField(t, TIFFTAG_EXIFIFD, exifAt);
    if (s.Photometric == PHOTOMETRIC_PALETTE) {
      std::vector<std::uint16_t> r(1u << s.Bits), g(r.size()), b(r.size());
      for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = std::uint16_t(i * 4000), g[i] = std::uint16_t(65535 - i * 3000), b[i] = std::uint16_t(i * 100);
      TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    if (more) more(t);
    const int planes = s.Planar == PLANARCONFIG_SEPARATE ? s.Samples : 1;
    const int perPixel = s.Planar == PLANARCONFIG_SEPARATE ? 1 : s.Samples;
    const auto row = [&](int y, int plane, int x0, int n) {
      std::vector<std::uint8_t> r(std::size_t((n * perPixel * s.Bits + 7) / 8), 0);
      for (int x = 0; x < n; ++x)
        for (int k = 0; k < perPixel; ++k)
          PutSample(r, x * perPixel + k, s.Bits, SampleValue(int(p), x0 + x, y, plane + k, s.Bits));
      return r;
    };
    if (s.Tiled) {
      // libtiff writes tiles of any width, warning of those not a multiple of 16.
      TIFFSetField(t, TIFFTAG_TILEWIDTH, (s.TileWidth + 15) / 16 * 16);
      TIFFSetField(t, TIFFTAG_TILELENGTH, s.TileLength);
      const int tw = int(s.TileWidth), th = int(s.TileLength);
      for (int plane = 0; plane < planes; ++plane)
        for (int ty = 0; ty < s.Height; ty += th)
          for (int tx = 0; tx < s.Width; tx += tw) {
            std::vector<std::uint8_t> tile(std::size_t(TIFFTileSize(t)), 0);
            const std::size_t tileRow = std::size_t(TIFFTileRowSize(t));
            for (int y = ty; y < std::min(ty + th, s.Height); ++y) {
              const auto r = row(y, plane, tx, std::min(tw, s.Width - tx));
              std::memcpy(tile.data() + std::size_t(y - ty) * tileRow, r.data(), r.size());
            }
            const int x = narrow ? tx / tw * 16 : tx;
            EXPECT_GE(
                TIFFWriteTile(t, tile.data(), std::uint32_t(x), std::uint32_t(ty), 0, std::uint16_t(plane)),
                0);
          }
    } else {
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.Compression == COMPRESSION_JPEG ? 16 : 2);
      for (int plane = 0; plane < planes; ++plane)
        for (int y = 0; y < s.Height; ++y) {
          auto r = row(y, plane, 0, s.Width);
          EXPECT_EQ(TIFFWriteScanline(t, r.data(), std::uint32_t(y), std::uint16_t(plane)), 1);
        }
    }
    EXPECT_TRUE(TIFFWriteDirectory(t));
  }
  TIFFClose(t);
  std::vector<std::uint8_t> file = ReadBytes(path);
  if (!pages.empty() && pages[0].Tiled && pages[0].TileWidth % 16 != 0) {
    SetEveryPage(file, TIFFTAG_IMAGEWIDTH, std::uint32_t(pages[0].Width));
    SetEveryPage(file, TIFFTAG_TILEWIDTH, pages[0].TileWidth);
  }
  return file;
}

// A file in memory opened by libtiff through a temporary file, for the checks.
struct TTiffFile {
  explicit TTiffFile(const std::vector<std::uint8_t>& bytes) {
    WriteBytes(dir / "read.tif", bytes);
    t = TIFFOpen((dir / "read.tif").c_str(), "r");
    EXPECT_NE(t, nullptr);
  }
  ~TTiffFile() {
    if (t) TIFFClose(t);
  }
  TTempDir dir;
  TIFF* t = nullptr;
};

// The turn of before read from a file a part at a time and written into another file, as the
// photo browser's Rotate makes it beside the photo; turner is TurnTiff or TurnGif.
template <class Turner>
std::vector<std::uint8_t> TurnedThroughFiles(const std::vector<std::uint8_t>& before, int turn,
                                             Turner&& turner) {
  TTempDir dir;
  WriteBytes(dir / "photo", before);
  struct TFd {
    int fd;
    ~TFd() {
      if (fd >= 0) ::close(fd);
    }
  } in{::open((dir / "photo").c_str(), O_RDONLY | O_CLOEXEC)},
      out{::open((dir / "turned").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
  EXPECT_GE(in.fd, 0);
  EXPECT_GE(out.fd, 0);
  TFileSink sink(out.fd);
  turner(TTurnSource::File(in.fd, before.size()), turn, sink);
  return SinkBytes(sink);
}

// The samples of the current page, every plane's rows one after the other.
std::vector<std::vector<std::uint8_t>> PageRows(TIFF* t) {
  std::uint32_t w = 0, h = 0;
  std::uint16_t planar = 1, spp = 1;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  const int planes = planar == PLANARCONFIG_SEPARATE ? spp : 1;
  std::vector<std::vector<std::uint8_t>> rows;
  const std::size_t rowBytes = std::size_t(TIFFScanlineSize(t));
  if (!TIFFIsTiled(t)) {
    for (int p = 0; p < planes; ++p)
      for (std::uint32_t y = 0; y < h; ++y) {
        rows.emplace_back(rowBytes);
        EXPECT_EQ(TIFFReadScanline(t, rows.back().data(), y, std::uint16_t(p)), 1);
      }
    return rows;
  }
  std::uint32_t tw = 0, th = 0;
  std::uint16_t bits = 1;
  TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
  const int perPixel = planar == PLANARCONFIG_SEPARATE ? 1 : spp;
  rows.assign(std::size_t(planes) * h, std::vector<std::uint8_t>(rowBytes));
  std::vector<std::uint8_t> tile(std::size_t(TIFFTileSize(t)));
  const std::size_t tileRow = std::size_t(TIFFTileRowSize(t));
  // Sample by sample: a tile need not start on a byte of the row.
  for (int p = 0; p < planes; ++p)
    for (std::uint32_t ty = 0; ty < h; ty += th)
      for (std::uint32_t tx = 0; tx < w; tx += tw) {
        EXPECT_GE(TIFFReadTile(t, tile.data(), tx, ty, 0, std::uint16_t(p)), 0);
        for (std::uint32_t y = ty; y < std::min(ty + th, h); ++y)
          for (std::uint32_t x = tx; x < std::min(tx + tw, w); ++x)
            for (int k = 0; k < perPixel; ++k)
              PutSample(rows[std::size_t(p) * h + y], int(x) * perPixel + k, bits,
                        GetSample(tile.data() + (y - ty) * tileRow, int(x - tx) * perPixel + k, bits));
      }
  return rows;
}

std::string StringTag(TIFF* t, unsigned tag) {
  char* s = nullptr;
  return TIFFGetField(t, tag, &s) && s ? s : "";
}
std::vector<std::uint8_t> BytesTag(TIFF* t, unsigned tag) {
  std::uint32_t n = 0;
  void* p = nullptr;
  if (!TIFFGetField(t, tag, &n, &p) || !p) return {};
  return std::vector<std::uint8_t>(static_cast<std::uint8_t*>(p), static_cast<std::uint8_t*>(p) + n);
}

const std::string kXmp =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" tiff:Orientation=\"6\""
    " tiff:ImageWidth=\"7\" tiff:ImageLength=\"5\"/></rdf:RDF></x:xmpmeta>"
    "                                        <?xpacket end=\"w\"?>";

// Every page turned by its own orientation and the turn, its samples moved exactly, and all it
// holds kept: bit depth, colour model, alpha, planes, compression and predictor, the other tags,
// ICC and EXIF; the resolution and the EXIF and XMP sides follow the turn, the orientation is 1.
TEST(TiffTurn, EveryPageTurnsWithAllItHolds) {
  TPageSpec rgb;
  TPageSpec rgba16 = rgb;
  rgba16.Bits = 16, rgba16.Samples = 4, rgba16.Alpha = true, rgba16.Compression = COMPRESSION_ADOBE_DEFLATE,
  rgba16.Predictor = PREDICTOR_HORIZONTAL;
  TPageSpec grey16 = rgb;
  grey16.Bits = 16, grey16.Samples = 1, grey16.Photometric = PHOTOMETRIC_MINISBLACK,
  grey16.Compression = COMPRESSION_LZW;
  TPageSpec palette4 = rgb;
  palette4.Bits = 4, palette4.Samples = 1, palette4.Photometric = PHOTOMETRIC_PALETTE,
  palette4.Compression = COMPRESSION_PACKBITS;
  TPageSpec bilevel = rgb;
  bilevel.Width = 37, bilevel.Height = 11, bilevel.Bits = 1, bilevel.Samples = 1,
  bilevel.Photometric = PHOTOMETRIC_MINISWHITE, bilevel.Compression = COMPRESSION_CCITTFAX4;
  TPageSpec fax3 = bilevel;
  fax3.Compression = COMPRESSION_CCITTFAX3;
  TPageSpec cmyk = rgb;
  cmyk.Samples = 4, cmyk.Photometric = PHOTOMETRIC_SEPARATED, cmyk.Compression = COMPRESSION_LZW,
  cmyk.Predictor = PREDICTOR_HORIZONTAL;
  TPageSpec planar = rgb;
  planar.Planar = PLANARCONFIG_SEPARATE, planar.Compression = COMPRESSION_DEFLATE;
  TPageSpec tiled = rgb;
  tiled.Width = 40, tiled.Height = 21, tiled.Tiled = true, tiled.Compression = COMPRESSION_LZW;
  TPageSpec tiled12 = bilevel;
  tiled12.Width = 29, tiled12.Height = 19, tiled12.Tiled = true, tiled12.TileWidth = 12,
  tiled12.Photometric = PHOTOMETRIC_MINISBLACK, tiled12.Compression = COMPRESSION_NONE;
  TPageSpec tiled16 = grey16;
  tiled16.Width = 35, tiled16.Height = 20, tiled16.Tiled = true, tiled16.Compression = COMPRESSION_NONE,
  tiled16.Planar = PLANARCONFIG_SEPARATE, tiled16.Samples = 3, tiled16.Photometric = PHOTOMETRIC_RGB;
  TPageSpec oriented = rgb;
  oriented.Orientation = 6, oriented.Exif = true, oriented.Xmp = kXmp,
  oriented.Icc = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Pages large enough to be shared among workers, band by band and strip by strip.
  TPageSpec largeRgb = rgb;
  largeRgb.Width = 2011, largeRgb.Height = 1503, largeRgb.Compression = COMPRESSION_LZW,
  largeRgb.Predictor = PREDICTOR_HORIZONTAL;
  TPageSpec largeTiles16 = tiled16;
  largeTiles16.Width = 1509, largeTiles16.Height = 1001, largeTiles16.TileWidth = 64,
  largeTiles16.TileLength = 48, largeTiles16.Compression = COMPRESSION_ADOBE_DEFLATE;
  TPageSpec largeGrey = rgb;
  largeGrey.Width = 3001, largeGrey.Height = 2897, largeGrey.Samples = 1,
  largeGrey.Photometric = PHOTOMETRIC_MINISBLACK, largeGrey.Compression = COMPRESSION_PACKBITS;
  const struct {
    const char* name;
    std::vector<TPageSpec> pages;
    int turn;
    bool bigEndian = false;
  } cases[] = {
      {"RGB", {rgb}, 6},
      {"RGBA 16 bits, Deflate, predictor", {rgba16}, 8},
      {"grey 16 bits LZW, big-endian", {grey16}, 6, true},
      {"palette 4 bits PackBits", {palette4}, 3},
      {"bilevel G4", {bilevel}, 6},
      {"bilevel G3", {fax3}, 8},
      {"CMYK LZW predictor", {cmyk}, 6},
      {"planar Deflate", {planar}, 8},
      {"tiled LZW", {tiled}, 6},
      {"orientation 6 with EXIF, XMP and ICC", {oriented}, 6},
      {"orientation 6 with EXIF, turned back a quarter", {oriented}, 3},
      {"bilevel in tiles 12 pixels wide", {tiled12}, 6},
      {"bilevel in tiles 12 pixels wide, as it stands", {tiled12}, 1},
      {"16 bits in planes of tiles", {tiled16}, 7},
      {"pages of every kind", {oriented, rgba16, palette4, bilevel, tiled}, 8},
      {"a large RGB page, LZW with predictor", {largeRgb}, 6},
      {"a large 16-bit page in planes of tiles", {largeTiles16}, 8},
      {"a large grey page and a small one", {largeGrey, rgb}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> before = MakeTiff(c.pages, c.bigEndian);
    const TPictureInfo shownInfo = ReadPictureInfoFromMemory(before.data(), before.size());
    std::vector<std::uint8_t> after;
    ASSERT_NO_THROW(after = TurnTiff(before.data(), before.size(), c.turn));
    // Read from a file a part at a time and written into one, the same file is made.
    EXPECT_EQ(
        TurnedThroughFiles(before, c.turn,
                           [](const TTurnSource& in, int turn, TTurnSink& out) { TurnTiff(in, turn, out); }),
        after);
    TTiffFile was(before), now(after);
    ASSERT_EQ(TIFFNumberOfDirectories(now.t), c.pages.size());
    EXPECT_EQ(TIFFIsBigEndian(now.t), c.bigEndian ? 1 : 0);
    for (std::size_t p = 0; p < c.pages.size(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p));
      ASSERT_TRUE(TIFFSetDirectory(was.t, tdir_t(p)));
      ASSERT_TRUE(TIFFSetDirectory(now.t, tdir_t(p)));
      const TPageSpec& s = c.pages[p];
      const int op = ComposeOrientations(s.Orientation ? s.Orientation : 1, c.turn);
      const bool swap = OrientationSwapsSides(op);
      std::uint32_t w = 0, h = 0;
      TIFFGetField(now.t, TIFFTAG_IMAGEWIDTH, &w);
      TIFFGetField(now.t, TIFFTAG_IMAGELENGTH, &h);
      EXPECT_EQ(int(w), swap ? s.Height : s.Width);
      EXPECT_EQ(int(h), swap ? s.Width : s.Height);
      for (unsigned tag :
           {unsigned(TIFFTAG_BITSPERSAMPLE), unsigned(TIFFTAG_SAMPLESPERPIXEL), unsigned(TIFFTAG_PHOTOMETRIC),
            unsigned(TIFFTAG_COMPRESSION), unsigned(TIFFTAG_PLANARCONFIG), unsigned(TIFFTAG_RESOLUTIONUNIT),
            s.Predictor != 1 ? unsigned(TIFFTAG_PREDICTOR) : 0u}) {
        if (tag == 0) continue;
        std::uint16_t a = 0, b = 0;
        TIFFGetFieldDefaulted(was.t, tag, &a);
        TIFFGetFieldDefaulted(now.t, tag, &b);
        EXPECT_EQ(a, b) << "tag " << tag;
      }
      std::uint16_t orientation = 0;
      if (TIFFGetField(now.t, TIFFTAG_ORIENTATION, &orientation)) {
        EXPECT_EQ(orientation, 1);
      }
      float xr = 0, yr = 0;
      TIFFGetField(now.t, TIFFTAG_XRESOLUTION, &xr);
      TIFFGetField(now.t, TIFFTAG_YRESOLUTION, &yr);
      EXPECT_EQ(xr, swap ? 150.0f : 300.0f);
      EXPECT_EQ(yr, swap ? 300.0f : 150.0f);
      EXPECT_EQ(StringTag(now.t, TIFFTAG_ARTIST), "Ada");
      std::uint16_t page = 0, pages = 0;
      TIFFGetField(now.t, TIFFTAG_PAGENUMBER, &page, &pages);
      EXPECT_EQ(page, p);
      EXPECT_EQ(pages, c.pages.size());
      std::uint16_t extraCount = 0;
      std::uint16_t* extra = nullptr;
      TIFFGetField(now.t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
      EXPECT_EQ(extraCount, s.Alpha ? 1 : 0);
      EXPECT_EQ(BytesTag(now.t, TIFFTAG_ICCPROFILE), s.Icc);
      if (s.Photometric == PHOTOMETRIC_PALETTE) {
        std::uint16_t *r0, *g0, *b0, *r1, *g1, *b1;
        ASSERT_TRUE(TIFFGetField(was.t, TIFFTAG_COLORMAP, &r0, &g0, &b0));
        ASSERT_TRUE(TIFFGetField(now.t, TIFFTAG_COLORMAP, &r1, &g1, &b1));
        EXPECT_EQ(std::memcmp(r0, r1, 2u << s.Bits), 0);
        EXPECT_EQ(std::memcmp(b0, b1, 2u << s.Bits), 0);
      }
      const std::vector<std::uint8_t> xmp = BytesTag(now.t, TIFFTAG_XMLPACKET);
      if (!s.Xmp.empty()) {
        const std::string packet(xmp.begin(), xmp.end());
        EXPECT_NE(packet.find("tiff:Orientation=\"1\""), std::string::npos) << packet;
        // The sides of the stored pixels, as the packet gave them before (7 x 5).
        EXPECT_NE(packet.find(swap ? "tiff:ImageWidth=\"5\" tiff:ImageLength=\"7\""
                                   : "tiff:ImageWidth=\"7\" tiff:ImageLength=\"5\""),
                  std::string::npos)
            << packet;
        EXPECT_EQ(packet.size(), s.Xmp.size());
      }
      // Every sample moved exactly to where the turn takes its pixel.
      const auto rowsWas = PageRows(was.t);
      const auto rowsNow = PageRows(now.t);
      const TBitmap32 from = SourceIndices(s.Width, s.Height, op);
      const int planes = s.Planar == PLANARCONFIG_SEPARATE ? s.Samples : 1;
      const int perPixel = s.Planar == PLANARCONFIG_SEPARATE ? 1 : s.Samples;
      int wrong = 0;
      for (int plane = 0; plane < planes; ++plane)
        for (int y = 0; y < int(h); ++y)
          for (int x = 0; x < int(w); ++x) {
            const int i = int(from.ScanLine(y)[x]), sx = i % s.Width, sy = i / s.Width;
            for (int k = 0; k < perPixel; ++k)
              wrong +=
                  GetSample(rowsNow[std::size_t(plane * int(h) + y)].data(), x * perPixel + k, s.Bits) !=
                  GetSample(rowsWas[std::size_t(plane * s.Height + sy)].data(), sx * perPixel + k, s.Bits);
          }
      EXPECT_EQ(wrong, 0);
      if (s.Exif) {
        toff_t exifAt = 0;
        ASSERT_TRUE(TIFFGetField(now.t, TIFFTAG_EXIFIFD, &exifAt));
        ASSERT_TRUE(TIFFReadEXIFDirectory(now.t, exifAt));
        EXPECT_EQ(StringTag(now.t, EXIFTAG_DATETIMEORIGINAL), "2021:05:06 07:08:09");
        std::uint32_t px = 0, py = 0;
        TIFFGetField(now.t, EXIFTAG_PIXELXDIMENSION, &px);
        TIFFGetField(now.t, EXIFTAG_PIXELYDIMENSION, &py);
        EXPECT_EQ(px, std::uint32_t(swap ? s.Height : s.Width));
        EXPECT_EQ(py, std::uint32_t(swap ? s.Width : s.Height));
        ASSERT_TRUE(TIFFSetDirectory(now.t, tdir_t(p)));
      }
    }
    // The viewer shows the first page turned as asked.
    if (c.pages[0].Bits == 8 && c.pages[0].Photometric == PHOTOMETRIC_RGB) {
      const TBitmap32 shown = LoadPictureFromMemory(before.data(), before.size());
      EXPECT_EQ(shownInfo.Orientation, c.pages[0].Orientation ? c.pages[0].Orientation : 1);
      EXPECT_EQ(LoadPictureFromMemory(after.data(), after.size()), ApplyOrientation(shown, c.turn));
    }
  }
}

// A turn that would lose or falsify part of a TIFF is refused with what it would lose.
TEST(TiffTurn, WhatCannotBeKeptIsRefusedWithItsReason) {
  TPageSpec jpeg;
  jpeg.Width = 16, jpeg.Height = 16, jpeg.Compression = COMPRESSION_JPEG;
  const std::uint16_t layers[] = {1, 2, 3};
  const double scale[] = {1.0, 1.0, 0.0};
  TPageSpec cfa;
  cfa.Bits = 16, cfa.Samples = 1, cfa.Photometric = 32803;
  TPageSpec linearRaw = cfa;
  linearRaw.Samples = 3, linearRaw.Photometric = 34892;
  // A tag of its own, of count values of type, each 0.
  const auto tag = [](unsigned number, TIFFDataType type, int count) {
    return [=](TIFF* t) {
      static std::vector<TIFFFieldInfo> infos;
      static char name[] = "Made";
      infos.assign(1, {ttag_t(number), -1, -1, type, FIELD_CUSTOM, 1, 1, name});
      TIFFMergeFieldInfo(t, infos.data(), 1);
      const std::vector<double> values(std::size_t(count), 0.0);
      const std::vector<std::uint8_t> bytes(std::size_t(count), 0);
      TIFFSetField(t, number, count,
                   type == TIFF_DOUBLE ? static_cast<const void*>(values.data()) : bytes.data());
    };
  };
  const struct {
    const char* name;
    std::vector<std::uint8_t> file;
    TPictureLoss loss;
  } cases[] = {
      {"JPEG-compressed", MakeTiff({jpeg}), TPictureLoss::Format},
      {"sub-IFDs",
       MakeTiff({TPageSpec{}}, false,
                [](TIFF* t) {
                  const toff_t none[1] = {0};
                  TIFFSetField(t, TIFFTAG_SUBIFD, 1, none);
                }),
       TPictureLoss::Tag},
      {"Photoshop layers",
       MakeTiff({TPageSpec{}}, false,
                [&](TIFF* t) {
                  static const TIFFFieldInfo info[] = {{37724, -3, -3, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1,
                                                        const_cast<char*>("ImageSourceData")}};
                  TIFFMergeFieldInfo(t, info, 1);
                  TIFFSetField(t, 37724, std::uint32_t(sizeof layers), layers);
                }),
       TPictureLoss::Layers},
      {"GeoTIFF",
       MakeTiff({TPageSpec{}}, false,
                [&](TIFF* t) {
                  static const TIFFFieldInfo info[] = {
                      {33550, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("ModelPixelScale")}};
                  TIFFMergeFieldInfo(t, info, 1);
                  TIFFSetField(t, 33550, 3, scale);
                }),
       TPictureLoss::Tag},
      {"a camera's mosaic (CFA)", MakeTiff({cfa}), TPictureLoss::CameraData},
      {"a camera's linear raw samples", MakeTiff({linearRaw}), TPictureLoss::CameraData},
      {"a colour filter pattern", MakeTiff({TPageSpec{}}, false, tag(33422, TIFF_BYTE, 4)),
       TPictureLoss::CameraData},
      {"RPC coefficients", MakeTiff({TPageSpec{}}, false, tag(50844, TIFF_DOUBLE, 92)), TPictureLoss::Tag},
      {"the older model matrix", MakeTiff({TPageSpec{}}, false, tag(33920, TIFF_DOUBLE, 17)),
       TPictureLoss::Tag},
      // A DNG is known by its content where its first directory lies within what is looked at
      // first; one written with its directories last is known here.
      {"a DNG version",
       MakeTiff({TPageSpec{}}, false,
                [](TIFF* t) {
                  static const std::uint8_t version[4] = {1, 4, 0, 0};
                  TIFFSetField(t, TIFFTAG_DNGVERSION, version);
                }),
       TPictureLoss::CameraData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      TurnTiff(c.file.data(), c.file.size(), 6);
      ADD_FAILURE() << "turned";
    } catch (const EPictureWouldLose& e) {
      EXPECT_EQ(int(e.Loss), int(c.loss)) << e.what();
    }
  }
}

// The first directory of a little-endian file written again at its end with one entry more, of
// tag, type SHORT and value, just after the entries of the same tag.
std::vector<std::uint8_t> WithEntryAgain(std::vector<std::uint8_t> file, std::uint16_t tag,
                                         std::uint16_t value) {
  const auto u16 = [&](std::size_t at) { return unsigned(file[at] | file[at + 1] << 8); };
  const auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at) | u16(at + 2) << 16); };
  const std::uint32_t at = u32(4);
  const unsigned n = u16(at);
  std::vector<std::array<std::uint8_t, 12>> entries(n);
  for (unsigned i = 0; i < n; ++i) std::memcpy(entries[i].data(), &file[at + 2 + i * 12], 12);
  std::size_t place = 0;
  while (place < n && unsigned(entries[place][0] | entries[place][1] << 8) <= tag) ++place;
  const std::array<std::uint8_t, 12> again = {std::uint8_t(tag),   std::uint8_t(tag >> 8),   3, 0, 1, 0, 0, 0,
                                              std::uint8_t(value), std::uint8_t(value >> 8), 0, 0};
  entries.insert(entries.begin() + std::ptrdiff_t(place), again);
  const std::uint32_t next = u32(at + 2 + n * 12);
  if (file.size() & 1) file.push_back(0);
  const std::uint32_t now = std::uint32_t(file.size());
  file.push_back(std::uint8_t(n + 1)), file.push_back(std::uint8_t((n + 1) >> 8));
  for (const auto& e : entries) file.insert(file.end(), e.begin(), e.end());
  for (int i = 0; i < 4; ++i) file.push_back(std::uint8_t(next >> (8 * i)));
  for (int i = 0; i < 4; ++i) file[std::size_t(4 + i)] = std::uint8_t(now >> (8 * i));
  return file;
}

// How often each tag stands in the first directory of a little-endian file.
std::map<unsigned, int> TagCounts(const std::vector<std::uint8_t>& file) {
  const auto u16 = [&](std::size_t at) { return unsigned(file[at] | file[at + 1] << 8); };
  const std::uint32_t at = std::uint32_t(u16(4) | u16(6) << 16);
  std::map<unsigned, int> counts;
  for (unsigned i = 0, n = u16(at); i < n; ++i) ++counts[u16(at + 2 + i * 12)];
  return counts;
}

// A tag named twice in a directory: libtiff reads its first value, so the turned file keeps that
// one, once, and its samples are the page libtiff read turned.
TEST(TiffTurn, ATagNamedTwiceKeepsItsFirstValue) {
  TPageSpec predicted;
  predicted.Width = 13, predicted.Height = 7, predicted.Compression = COMPRESSION_LZW,
  predicted.Predictor = PREDICTOR_HORIZONTAL;
  TPageSpec turned = predicted;
  turned.Orientation = 6;
  const struct {
    const char* name;
    TPageSpec page;
    std::uint16_t tag, again;
  } cases[] = {
      {"a second predictor of none", predicted, TIFFTAG_PREDICTOR, 1},
      {"a second orientation", turned, TIFFTAG_ORIENTATION, 3},
      {"a second photometric", predicted, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> made = MakeTiff({c.page, c.page});
    const std::vector<std::uint8_t> before = WithEntryAgain(made, c.tag, c.again);
    ASSERT_EQ(TagCounts(before)[c.tag], 2);
    std::vector<std::uint8_t> after;
    ASSERT_NO_THROW(after = TurnTiff(before.data(), before.size(), 8));
    for (const auto& [tag, count] : TagCounts(after)) EXPECT_EQ(count, 1) << "tag " << tag;
    TTiffFile was(made), now(after);
    ASSERT_EQ(TIFFNumberOfDirectories(now.t), 2u);
    const int op = ComposeOrientations(c.page.Orientation ? c.page.Orientation : 1, 8);
    for (tdir_t p = 0; p < 2; ++p) {
      ASSERT_TRUE(TIFFSetDirectory(was.t, p));
      ASSERT_TRUE(TIFFSetDirectory(now.t, p));
      std::uint16_t a = 0, b = 0;
      for (unsigned tag :
           {unsigned(TIFFTAG_BITSPERSAMPLE), unsigned(TIFFTAG_PREDICTOR), unsigned(TIFFTAG_PHOTOMETRIC)}) {
        TIFFGetFieldDefaulted(was.t, tag, &a);
        TIFFGetFieldDefaulted(now.t, tag, &b);
        EXPECT_EQ(a, b) << "tag " << tag;
      }
      const auto rowsWas = PageRows(was.t);
      const auto rowsNow = PageRows(now.t);
      const TBitmap32 from = SourceIndices(c.page.Width, c.page.Height, op);
      int wrong = 0;
      for (int y = 0; y < from.Height(); ++y)
        for (int x = 0; x < from.Width(); ++x) {
          const int i = int(from.ScanLine(y)[x]), sx = i % c.page.Width, sy = i / c.page.Width;
          for (int k = 0; k < 3; ++k)
            wrong += GetSample(rowsNow[std::size_t(y)].data(), x * 3 + k, 8) !=
                     GetSample(rowsWas[std::size_t(sy)].data(), sx * 3 + k, 8);
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// The orientation as libtiff and the viewer take it: one whole number of any size, an orientation
// of two values ignored; the page is turned from where it is shown.
TEST(TiffTurn, TheOrientationIsTakenAsTheViewerTakesIt) {
  const struct {
    const char* name;
    std::uint8_t type, count;
    int shown;
  } cases[] = {
      {"two values", 3, 2, 1},
      {"a BYTE", 1, 1, 6},
      {"an SBYTE", 6, 1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPageSpec page;
    page.Orientation = 6;
    std::vector<std::uint8_t> before = MakeTiff({page});
    const std::uint32_t at = std::uint32_t(before[4] | before[5] << 8 | before[6] << 16 | before[7] << 24);
    for (unsigned i = 0, n = unsigned(before[at] | before[at + 1] << 8); i < n; ++i) {
      const std::size_t e = at + 2 + i * 12;
      if ((before[e] | before[e + 1] << 8) == TIFFTAG_ORIENTATION)
        before[e + 2] = c.type, before[e + 4] = c.count;
    }
    const TPictureInfo info = ReadPictureInfoFromMemory(before.data(), before.size());
    ASSERT_EQ(info.Orientation, c.shown);
    const std::vector<std::uint8_t> after = TurnTiff(before.data(), before.size(), 8);
    EXPECT_EQ(ReadPictureInfoFromMemory(after.data(), after.size()).Orientation, 1);
    EXPECT_EQ(LoadPictureFromMemory(after.data(), after.size()),
              ApplyOrientation(LoadPictureFromMemory(before.data(), before.size()), 8));
  }
}

// What the spoiler changes in the turned file before it is proven.
std::size_t gSpoilAt = 0;
std::uint8_t gSpoilBits = 0;
std::size_t gSpoilLength = 0;  // 0: the whole file kept
void Spoil(std::vector<std::uint8_t>& written) {
  written[gSpoilAt] ^= gSpoilBits;
  if (gSpoilLength) written.resize(gSpoilLength);
}

// A strip that cannot be read, in the middle of a page large enough to be shared among workers,
// refuses the turn as a damaged file, read from memory or from a file, with every worker ended.
TEST(TiffTurn, AStripThatCannotBeReadInASharedPageRefusesTheTurn) {
  TPageSpec large;
  large.Width = 2011, large.Height = 1503, large.Compression = COMPRESSION_LZW,
  large.Predictor = PREDICTOR_HORIZONTAL;
  std::vector<std::uint8_t> file = MakeTiff({large});
  // The offset of strip 400 (of 752, two rows each) moved past the end of the file.
  const auto u16 = [&](std::size_t at) { return unsigned(file[at]) | unsigned(file[at + 1]) << 8; };
  const auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
  const std::size_t ifd = u32(4);
  bool moved = false;
  for (unsigned i = 0; i < u16(ifd); ++i) {
    const std::size_t e = ifd + 2 + i * 12;
    if (u16(e) != TIFFTAG_STRIPOFFSETS) continue;
    ASSERT_EQ(u16(e + 2), 4u);  // LONG
    ASSERT_GT(u32(e + 4), 400u);
    const std::size_t at = u32(e + 8) + 400 * 4;
    for (int k = 0; k < 4; ++k) file[at + std::size_t(k)] = 0xF0;
    moved = true;
  }
  ASSERT_TRUE(moved);
  EXPECT_THROW(TurnTiff(file.data(), file.size(), 6), EPictureError);
  EXPECT_THROW(TurnedThroughFiles(
                   file, 6, [](const TTurnSource& in, int turn, TTurnSink& out) { TurnTiff(in, turn, out); }),
               EPictureError);
}

// Every turned file is read back and compared, sample for sample, with the original turned: a
// file spoilt after it was written is refused, and none is handed back.
TEST(TiffTurn, ATurnedFileThatDoesNotReadBackIsRefused) {
  TPageSpec rgb;
  TPageSpec grey16 = rgb;
  grey16.Bits = 16, grey16.Samples = 1, grey16.Photometric = PHOTOMETRIC_MINISBLACK;
  TPageSpec bilevel = rgb;
  bilevel.Width = 37, bilevel.Height = 11, bilevel.Bits = 1, bilevel.Samples = 1,
  bilevel.Photometric = PHOTOMETRIC_MINISWHITE;
  // The strips of the first page, uncompressed, start right after the header, at 8.
  const struct {
    const char* name;
    std::vector<TPageSpec> pages;
    std::size_t at;
    std::uint8_t bits;
    std::size_t length;
  } cases[] = {
      {"a sample's lowest bit", {rgb}, 8, 0x01, 0},
      {"a 16-bit sample's highest bit", {grey16}, 9, 0x80, 0},
      {"a bilevel pixel", {bilevel}, 8, 0x40, 0},
      {"a sample of the first of two pages", {rgb, rgb}, 9, 0x10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> before = MakeTiff(c.pages);
    gSpoilAt = c.at, gSpoilBits = c.bits, gSpoilLength = c.length;
    TiffTurnSpoilForTests = Spoil;
    try {
      TurnTiff(before.data(), before.size(), 6);
      ADD_FAILURE() << "turned";
    } catch (const EPictureError& e) {
      EXPECT_NE(std::string(e.what()).find("does not read back"), std::string::npos) << e.what();
    }
    TiffTurnSpoilForTests = nullptr;
    // Unspoilt, the same file turns.
    EXPECT_NO_THROW(TurnTiff(before.data(), before.size(), 6));
  }
}

// ----------------------------------------------------------------------------------- GIF

struct TFrameSpec {
  int Left, Top, Width, Height;
  int Delay, Disposal, Transparent;  // Transparent -1: none
  bool Interlace, LocalColours;
};

ColorMapObject* Palette(int seed) {
  GifColorType colours[16];
  for (int i = 0; i < 16; ++i)
    colours[i] = {GifByteType(i * 16 + seed), GifByteType(255 - i * 16), GifByteType(i * 7 + seed * 3)};
  return GifMakeMapObject(16, colours);
}

// Noise: a number for each pixel of each frame, none alike its neighbours.
unsigned Grain(int x, int y, int frame) {
  unsigned v = unsigned(x) + unsigned(y) * 65536u + unsigned(frame) * 2654435761u;
  v = (v ^ (v >> 16)) * 0x45D9F3Bu;
  v = (v ^ (v >> 16)) * 0x45D9F3Bu;
  return v ^ (v >> 16);
}

int WriteGifBytes(GifFileType* g, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(g->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// An animation made by giflib: a screen of w x h, a loop count and a comment, and its frames, each
// with its graphic control and its indices told apart (grainy: as noise, which codes to more bytes).
std::vector<std::uint8_t> MakeGif(int w, int h, const std::vector<TFrameSpec>& frames,
                                  const std::function<void(GifFileType*)>& more = {}, bool grainy = false) {
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* g = EGifOpen(&out, WriteGifBytes, &error);
  EGifSetGifVersion(g, true);
  ColorMapObject* global = Palette(0);
  EXPECT_EQ(EGifPutScreenDesc(g, w, h, 4, 3, global), GIF_OK);
  GifFreeMapObject(global);
  const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  const GifByteType loops[] = {1, 5, 0};  // five times
  EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(g, sizeof netscape, netscape);
  EGifPutExtensionBlock(g, sizeof loops, loops);
  EGifPutExtensionTrailer(g);
  EGifPutComment(g, "made by hand");
  if (more) more(g);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const TFrameSpec& s = frames[f];
    GraphicsControlBlock gcb{s.Disposal, false, s.Delay, s.Transparent};
    GifByteType gce[4];
    EGifGCBToExtension(&gcb, gce);
    EXPECT_EQ(EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, gce), GIF_OK);
    ColorMapObject* local = s.LocalColours ? Palette(int(f) + 1) : nullptr;
    GifFreeMapObject(g->Image.ColorMap);  // which giflib would forget before a frame without one
    g->Image.ColorMap = nullptr;
    EXPECT_EQ(EGifPutImageDesc(g, s.Left, s.Top, s.Width, s.Height, s.Interlace, local), GIF_OK);
    if (local) GifFreeMapObject(local);
    std::vector<std::vector<GifPixelType>> rows(std::size_t(s.Height),
                                                std::vector<GifPixelType>(std::size_t(s.Width)));
    for (int y = 0; y < s.Height; ++y)
      for (int x = 0; x < s.Width; ++x)
        rows[std::size_t(y)][std::size_t(x)] =
            GifPixelType((grainy ? Grain(x, y, int(f)) : unsigned(x * 3 + y * 5 + int(f))) % 16);
    std::vector<int> order;
    if (s.Interlace) {
      for (auto [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
        for (int y = start; y < s.Height; y += step) order.push_back(y);
    } else {
      for (int y = 0; y < s.Height; ++y) order.push_back(y);
    }
    for (int y : order) EXPECT_EQ(EGifPutLine(g, rows[std::size_t(y)].data(), s.Width), GIF_OK);
  }
  EXPECT_EQ(EGifCloseFile(g, &error), GIF_OK);
  return out;
}

int ReadGifBytes(GifFileType* g, GifByteType* buf, int n) {
  auto* in = static_cast<std::pair<const std::vector<std::uint8_t>*, std::size_t>*>(g->UserData);
  const int k = std::min(n, int(in->first->size() - in->second));
  std::memcpy(buf, in->first->data() + in->second, std::size_t(k));
  in->second += std::size_t(k);
  return k;
}

// The whole file read by giflib (frames with their rows in order).
struct TSlurped {
  explicit TSlurped(const std::vector<std::uint8_t>& bytes) : in(&bytes, 0) {
    int error = 0;
    g = DGifOpen(&in, ReadGifBytes, &error);
    EXPECT_NE(g, nullptr);
    EXPECT_EQ(DGifSlurp(g), GIF_OK);
  }
  ~TSlurped() {
    int error = 0;
    DGifCloseFile(g, &error);
  }
  std::pair<const std::vector<std::uint8_t>*, std::size_t> in;
  GifFileType* g = nullptr;
};

std::vector<std::vector<std::uint8_t>> Blocks(const SavedImage& s) {
  std::vector<std::vector<std::uint8_t>> b;
  for (int i = 0; i < s.ExtensionBlockCount; ++i) {
    const ExtensionBlock& e = s.ExtensionBlocks[i];
    b.emplace_back(1, std::uint8_t(e.Function));
    b.back().insert(b.back().end(), e.Bytes, e.Bytes + e.ByteCount);
  }
  return b;
}

// That after is before turned by turn, frame by frame: the screen's sides, every frame's graphic
// control, interlacing and palette kept, and each pixel of a turned frame the one the turn of the
// whole screen brings there.
void ExpectTurnedFrames(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                        int turn) {
  TSlurped was(before), now(after);
  const int w = was.g->SWidth, h = was.g->SHeight;
  const bool swap = OrientationSwapsSides(turn);
  EXPECT_EQ(now.g->SWidth, swap ? h : w);
  EXPECT_EQ(now.g->SHeight, swap ? w : h);
  EXPECT_EQ(now.g->SBackGroundColor, was.g->SBackGroundColor);
  EXPECT_EQ(now.g->SColorResolution, was.g->SColorResolution);
  ASSERT_EQ(now.g->ImageCount, was.g->ImageCount);
  const TBitmap32 screenFrom = SourceIndices(w, h, turn);
  for (int f = 0; f < now.g->ImageCount; ++f) {
    SCOPED_TRACE(f);
    const SavedImage &a = was.g->SavedImages[f], &b = now.g->SavedImages[f];
    EXPECT_EQ(Blocks(a), Blocks(b));  // graphic control: delay, disposal, transparency
    EXPECT_EQ(a.ImageDesc.Interlace, b.ImageDesc.Interlace);
    ASSERT_EQ(a.ImageDesc.ColorMap != nullptr, b.ImageDesc.ColorMap != nullptr);
    if (a.ImageDesc.ColorMap) {
      EXPECT_EQ(std::memcmp(a.ImageDesc.ColorMap->Colors, b.ImageDesc.ColorMap->Colors, 16 * 3), 0);
    }
    const GifImageDesc &da = a.ImageDesc, &db = b.ImageDesc;
    EXPECT_EQ(db.Width * db.Height, da.Width * da.Height);
    int wrong = 0;
    for (int y = 0; y < db.Height; ++y)
      for (int x = 0; x < db.Width; ++x) {
        const int i = int(screenFrom.ScanLine(db.Top + y)[db.Left + x]);
        const int sx = i % w - da.Left, sy = i / w - da.Top;
        wrong += sx < 0 || sy < 0 || sx >= da.Width || sy >= da.Height ||
                 b.RasterBits[y * db.Width + x] != a.RasterBits[sy * da.Width + sx];
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Every frame turned with the screen: its indices moved, its rectangle where they now lie, its
// delay, disposal, transparency, palette and interlacing kept, the loop count and the comment
// kept; four quarter turns, or two half turns, give back the very file.
TEST(GifTurn, EveryFrameTurnsWithTheScreenAndKeepsAllItHolds) {
  const int w = 23, h = 17;
  const std::vector<TFrameSpec> frames = {
      {0, 0, 23, 17, 10, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, false, false},
      {3, 2, 9, 5, 25, DISPOSE_BACKGROUND, 4, true, true},
      {20, 11, 3, 6, 7, DISPOSE_PREVIOUS, 0, false, true},
      {1, 9, 13, 8, 0, DISPOSAL_UNSPECIFIED, 15, true, false},
  };
  const std::vector<std::uint8_t> before = MakeGif(w, h, frames);
  for (const int turn : {6, 3, 8}) {
    SCOPED_TRACE(turn);
    std::vector<std::uint8_t> after;
    ASSERT_NO_THROW(after = TurnGif(before.data(), before.size(), turn));
    ExpectTurnedFrames(before, after, turn);
    EXPECT_EQ(LoadPictureFromMemory(after.data(), after.size()),
              ApplyOrientation(LoadPictureFromMemory(before.data(), before.size()), turn));
  }
  const auto turned = [](std::vector<std::uint8_t> bytes, std::initializer_list<int> turns) {
    for (int t : turns) bytes = TurnGif(bytes.data(), bytes.size(), t);
    return bytes;
  };
  EXPECT_EQ(turned(before, {6, 6, 6, 6}), before);
  EXPECT_EQ(turned(before, {3, 3}), before);
  EXPECT_EQ(turned(before, {6, 8}), before);
}

// An XMP packet kept in a GIF (its bytes read as sub-blocks, closed by its trailer) is made to
// agree with the turned screen and read back whole.
TEST(GifTurn, AnXmpPacketAgreesWithTheTurnedScreen) {
  std::string raw = kXmp;
  raw.push_back(char(1));
  for (int v = 255; v >= 0; --v) raw.push_back(char(v));
  const std::vector<std::uint8_t> before =
      MakeGif(7, 5, {{0, 0, 7, 5, 0, 0, -1, false, false}}, [&](GifFileType* g) {
        const GifByteType id[] = {'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'};
        EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(g, sizeof id, id);
        // Written as it stands, as XMP in a GIF is: its bytes are the blocks' lengths too.
        for (std::size_t at = 0; at < raw.size();) {
          const std::size_t n = std::uint8_t(raw[at]);
          EGifPutExtensionBlock(g, int(n), reinterpret_cast<const GifByteType*>(raw.data() + at + 1));
          at += 1 + n;
        }
        EGifPutExtensionTrailer(g);
      });
  const std::vector<std::uint8_t> after = TurnGif(before.data(), before.size(), 6);
  const std::string text(after.begin(), after.end());
  const std::size_t at = text.find("<?xpacket begin");
  ASSERT_NE(at, std::string::npos);
  const std::string packet = text.substr(at, kXmp.size());
  EXPECT_NE(packet.find("tiff:Orientation=\"1\""), std::string::npos) << packet;
  EXPECT_NE(packet.find("tiff:ImageWidth=\"5\" tiff:ImageLength=\"7\""), std::string::npos) << packet;
  EXPECT_EQ(text.substr(at + kXmp.size(), 257), raw.substr(kXmp.size()));
  EXPECT_EQ(LoadPictureFromMemory(after.data(), after.size()).Width(), 5);
}

// A turn that would falsify part of a GIF is refused with what it would lose.
TEST(GifTurn, WhatCannotBeKeptIsRefusedWithItsReason) {
  const TFrameSpec whole{0, 0, 8, 6, 0, 0, -1, false, false};
  const struct {
    const char* name;
    std::vector<std::uint8_t> file;
    TPictureLoss loss;
  } cases[] = {
      {"plain text",
       MakeGif(8, 6, {whole},
               [](GifFileType* g) {
                 const GifByteType grid[12] = {0, 0, 0, 0, 8, 0, 6, 0, 8, 6, 1, 0};
                 EGifPutExtension(g, 0x01, sizeof grid, grid);
               }),
       TPictureLoss::Tag},
      {"frame beyond the screen", MakeGif(8, 6, {{4, 2, 8, 6, 0, 0, -1, false, false}}),
       TPictureLoss::Frames},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      TurnGif(c.file.data(), c.file.size(), 6);
      ADD_FAILURE() << "turned";
    } catch (const EPictureWouldLose& e) {
      EXPECT_EQ(int(e.Loss), int(c.loss)) << e.what();
    }
  }
}

// ------------------------------------------------------- GIF: indices and the read-back proof

// A GIF of one w x h frame whose indices are given, coded with the LZW code size of a 256-entry
// global table, then cut down to a table of entries colours: its indices reach beyond the table,
// as readers take them (showing black there).
std::vector<std::uint8_t> GifBeyondItsTable(int w, int h, const std::vector<GifPixelType>& indices,
                                            int entries, int transparent = -1) {
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* g = EGifOpen(&out, WriteGifBytes, &error);
  EGifSetGifVersion(g, true);
  GifColorType colours[256] = {};
  for (int i = 0; i < 256; ++i) colours[i] = {GifByteType(255 - i), GifByteType(i), GifByteType(i * 7)};
  ColorMapObject* global = GifMakeMapObject(256, colours);
  EXPECT_EQ(EGifPutScreenDesc(g, w, h, 8, 0, global), GIF_OK);
  GifFreeMapObject(global);
  GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, 10, transparent};
  GifByteType gce[4];
  EGifGCBToExtension(&gcb, gce);
  EXPECT_EQ(EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, gce), GIF_OK);
  EXPECT_EQ(EGifPutImageDesc(g, 0, 0, w, h, false, nullptr), GIF_OK);
  std::vector<GifPixelType> rows = indices;
  EXPECT_EQ(EGifPutLine(g, rows.data(), w * h), GIF_OK);
  EXPECT_EQ(EGifCloseFile(g, &error), GIF_OK);
  int bits = 1;
  while ((1 << bits) < entries) ++bits;
  out[10] = std::uint8_t((out[10] & ~7) | (bits - 1));
  out.erase(out.begin() + 13 + 3 * (1 << bits), out.begin() + 13 + 3 * 256);
  return out;
}

// Indices beyond the colour table are kept as they stand, with the table as it was: the turned
// file shows what the original showed, and turned back is the very file.
TEST(GifTurn, IndicesBeyondTheColourTableAreKeptAsTheyStand) {
  std::vector<GifPixelType> ramp(9 * 7);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = GifPixelType(i * 37 % 256);
  const struct {
    const char* name;
    int w, h, entries, transparent;
    std::vector<GifPixelType> indices;
  } cases[] = {
      {"two colours", 2, 2, 2, -1, {0, 1, 4, 5}},
      {"four colours, indices to 255", 9, 7, 4, -1, ramp},
      {"transparent index beyond the table", 9, 7, 8, 200, ramp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> before = GifBeyondItsTable(c.w, c.h, c.indices, c.entries, c.transparent);
    for (const int turn : {6, 3, 5}) {
      SCOPED_TRACE(turn);
      std::vector<std::uint8_t> after;
      ASSERT_NO_THROW(after = TurnGif(before.data(), before.size(), turn));
      TSlurped was(before), now(after);
      ASSERT_EQ(now.g->ImageCount, 1);
      ASSERT_NE(now.g->SColorMap, nullptr);
      EXPECT_EQ(now.g->SColorMap->ColorCount, was.g->SColorMap->ColorCount);
      EXPECT_EQ(Blocks(now.g->SavedImages[0]), Blocks(was.g->SavedImages[0]));
      const TBitmap32 from = SourceIndices(c.w, c.h, turn);
      std::vector<GifPixelType> due;
      for (int i = 0; i < c.w * c.h; ++i) due.push_back(c.indices[std::size_t(from.Bits()[i])]);
      EXPECT_EQ(std::vector<GifPixelType>(now.g->SavedImages[0].RasterBits,
                                          now.g->SavedImages[0].RasterBits + c.w * c.h),
                due);
      EXPECT_EQ(LoadPictureFromMemory(after.data(), after.size()),
                ApplyOrientation(LoadPictureFromMemory(before.data(), before.size()), turn));
      const std::vector<std::uint8_t> back = TurnGif(after.data(), after.size(), turn == 6 ? 8 : turn);
      EXPECT_EQ(back, before);
    }
  }
}

// Every turned file is read back and proved to be the original turned before it is given out: a
// fault put into the written file (the pixels, a frame's delay, its place, a colour, the bytes
// after the trailer) makes the turn refuse it with the reason.
TEST(GifTurn, ATurnedFileThatDoesNotReadBackAsTheTurnIsRefused) {
  const std::vector<std::uint8_t> before =
      MakeGif(12, 12,
              {{0, 0, 12, 12, 10, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, false, false},
               {2, 3, 6, 5, 25, DISPOSE_BACKGROUND, 4, true, true}});
  std::vector<std::uint8_t> withTail = before;
  withTail.insert(withTail.end(), {'t', 'a', 'i', 'l'});
  // The same screen turned the other way: every record alike but the pixels.
  const std::vector<std::uint8_t> otherWay = TurnGif(before.data(), before.size(), 8);
  // Where the first frame's graphic control and image descriptor begin.
  const auto control = [](const std::vector<std::uint8_t>& b) {
    const std::uint8_t head[] = {0x21, 0xF9, 0x04};
    return std::size_t(std::search(b.begin(), b.end(), std::begin(head), std::end(head)) - b.begin());
  };
  const struct {
    const char* name;
    const std::vector<std::uint8_t>& file;
    std::function<void(std::vector<std::uint8_t>&)> fault;
    const char* reason;
  } cases[] = {
      {"pixels", before, [&](std::vector<std::uint8_t>& out) { out = otherWay; }, "pixels of frame 1"},
      {"delay", before, [&](std::vector<std::uint8_t>& out) { ++out[control(out) + 4]; },
       "extension before frame 1"},
      {"place", before, [&](std::vector<std::uint8_t>& out) { ++out[control(out) + 9]; }, "place, size"},
      {"colour", before, [](std::vector<std::uint8_t>& out) { out[13] ^= 1; }, "global colour table"},
      {"tail", withTail, [](std::vector<std::uint8_t>& out) { out.pop_back(); }, "after the trailer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetGifTurnFault(c.fault);
    try {
      TurnGif(c.file.data(), c.file.size(), 6);
      ADD_FAILURE() << "turned";
    } catch (const EPictureWouldLose& e) {
      EXPECT_EQ(e.Loss, TPictureLoss::Unspecified);
      EXPECT_NE(std::string(e.what()).find("does not read back"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    SetGifTurnFault({});
    EXPECT_NO_THROW(TurnGif(c.file.data(), c.file.size(), 6));
  }
}

// ------------------------------------------------------ GIF: read and written as files

// A file open through its descriptor for the test's life.
struct TOpenFile {
  TOpenFile(const std::string& path, int flags) : Fd(::open(path.c_str(), flags | O_CLOEXEC, 0600)) {
    EXPECT_GE(Fd, 0) << path;
  }
  ~TOpenFile() {
    if (Fd >= 0) ::close(Fd);
  }
  TOpenFile(const TOpenFile&) = delete;
  TOpenFile& operator=(const TOpenFile&) = delete;
  int Fd;
};

// The turn of the photo file at path (read through its descriptor, of size bytes as it was
// opened) written into the file at turnedPath through its descriptor.
void TurnGifFile(const std::string& path, std::uint64_t size, int turn, const std::string& turnedPath) {
  const TOpenFile photo(path, O_RDONLY), turned(turnedPath, O_RDWR | O_CREAT | O_TRUNC);
  TFileSink sink(turned.Fd);
  TurnGif(TTurnSource::File(photo.Fd, size), turn, sink);
  sink.Flush();
}

// An animation of count frames on a screen of w x h, the first the whole screen, the others told
// apart by their places and sizes, every third interlaced, every other with colours of its own.
std::vector<std::uint8_t> ManyFrames(int count, int w, int h, bool grainy = false) {
  std::vector<TFrameSpec> frames;
  for (int f = 0; f < count; ++f)
    frames.push_back({f % 7, f % 5, w - f % 7 - f % 3, h - f % 5 - f % 4, f, f % 4, f % 2 ? f % 16 : -1,
                      f % 3 == 1, f % 2 == 0});
  return MakeGif(w, h, frames, {}, grainy);
}

// The files the turn reads and writes through descriptors: whatever the frames' shapes (one frame,
// small ones turned where they are read, large ones turned on threads of their own, interlaced,
// with colours of their own, indices beyond the colour table, bytes after the trailer), the file
// written is, byte for byte, the turn made in memory.
TEST(GifTurn, ATurnThroughFilesWritesTheBytesOfTheTurnInMemory) {
  TTempDir dir;
  std::vector<std::uint8_t> withTail =
      MakeGif(12, 12, {{0, 0, 12, 12, 10, DISPOSE_DO_NOT, -1, false, false}});
  withTail.insert(withTail.end(), 70000, 't');
  std::vector<GifPixelType> ramp(9 * 7);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = GifPixelType(i * 37 % 256);
  const struct {
    const char* name;
    std::vector<std::uint8_t> file;
  } cases[] = {
      {"one frame", MakeGif(7, 5, {{0, 0, 7, 5, 0, 0, -1, false, false}})},
      {"small frames", MakeGif(23, 17,
                               {{0, 0, 23, 17, 10, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, false, false},
                                {3, 2, 9, 5, 25, DISPOSE_BACKGROUND, 4, true, true},
                                {20, 11, 3, 6, 7, DISPOSE_PREVIOUS, 0, false, true}})},
      {"large frames", ManyFrames(12, 190, 130)},
      {"indices beyond the table", GifBeyondItsTable(9, 7, ramp, 4)},
      {"bytes after the trailer", withTail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir / "photo.gif", c.file);
    for (int turn = 1; turn <= 8; ++turn) {
      SCOPED_TRACE(turn);
      ASSERT_NO_THROW(TurnGifFile(dir / "photo.gif", c.file.size(), turn, dir / "turned.gif"));
      EXPECT_EQ(ReadBytes(dir / "turned.gif"), TurnGif(c.file.data(), c.file.size(), turn));
    }
    EXPECT_EQ(ReadBytes(dir / "photo.gif"), c.file);
  }
}

// A photo cut short as it is read (it shrank since it was opened: at its screen, its colour table,
// inside a frame, at its trailer, in what follows the trailer) is refused as a picture that cannot
// be read, with what befell it, and nothing is given out as its turn.
TEST(GifTurn, APhotoCutShortAsItIsReadIsRefused) {
  TTempDir dir;
  std::vector<std::uint8_t> file = ManyFrames(6, 190, 130);
  const std::size_t trailer = file.size() - 1;
  file.insert(file.end(), 5000, 't');
  for (const std::size_t cut : {std::size_t(10), std::size_t(40), file.size() / 3, file.size() / 2, trailer,
                                trailer + 1, file.size() - 1}) {
    SCOPED_TRACE(cut);
    WriteBytes(dir / "photo.gif", file);
    const TOpenFile photo(dir / "photo.gif", O_RDONLY),
        turned(dir / "turned.gif", O_RDWR | O_CREAT | O_TRUNC);
    const TTurnSource source = TTurnSource::File(photo.Fd, file.size());
    ASSERT_EQ(::truncate((dir / "photo.gif").c_str(), off_t(cut)), 0);
    TFileSink sink(turned.Fd);
    try {
      TurnGif(source, 6, sink);
      ADD_FAILURE() << "turned";
    } catch (const EPictureWouldLose& e) {
      ADD_FAILURE() << e.what();
    } catch (const EPictureError& e) {
      EXPECT_NE(std::string(e.what()).find("ends early"), std::string::npos) << e.what();
    }
  }
}

// A turned file that gets the sink's bytes only through Append and WriteAt, and tells the largest
// piece written at once; before its first bytes are written, first is done.
class TWatchedSink final : public TTurnSink {
 public:
  explicit TWatchedSink(std::function<void()> first) : first_(std::move(first)) {}
  void Append(const void* data, std::size_t n) override {
    if (first_) std::exchange(first_, {})();
    largest = std::max(largest, n);
    bytes_.Append(data, n);
    size_ = bytes_.Size();
  }
  void WriteAt(std::uint64_t at, const void* data, std::size_t n) override { bytes_.WriteAt(at, data, n); }
  void ReadAt(std::uint64_t at, void* to, std::size_t n) override { bytes_.ReadAt(at, to, n); }
  TTurnSource Written() override { return bytes_.Written(); }
  void Truncate(std::uint64_t size) override {
    bytes_.Truncate(size);
    size_ = bytes_.Size();
  }
  std::vector<std::uint8_t> Take() { return bytes_.Take(); }
  std::size_t largest = 0;

 private:
  std::function<void()> first_;
  TMemorySink bytes_;
};

// The turned file is written as the photo is read, frame by frame: its first bytes are written
// before the photo's last are read (here the photo is still being written until then), and no
// piece written at once holds more than a frame.
TEST(GifTurn, TheTurnedFileIsWrittenAsThePhotoIsRead) {
  TTempDir dir;
  const std::vector<std::uint8_t> file = ManyFrames(16, 190, 130, true);
  ASSERT_GT(file.size(), std::size_t(200000));  // half of it more than a buffer of reading
  const std::size_t half = file.size() / 2;
  WriteBytes(dir / "photo.gif", std::vector<std::uint8_t>(file.begin(), file.begin() + std::ptrdiff_t(half)));
  const TOpenFile photo(dir / "photo.gif", O_RDWR);
  TWatchedSink sink([&] {
    ASSERT_EQ(::pwrite(photo.Fd, file.data() + half, file.size() - half, off_t(half)),
              ssize_t(file.size() - half));
  });
  ASSERT_NO_THROW(TurnGif(TTurnSource::File(photo.Fd, file.size()), 6, sink));
  EXPECT_LE(sink.largest, std::size_t(190 * 130 * 2));
  EXPECT_EQ(sink.Take(), TurnGif(file.data(), file.size(), 6));
}

// A comment of more than a megabyte is not held whole: it is written as it is read, once the frames
// before it are, kept byte for byte (the turn turned back is the very file), and a byte of it
// spoilt in the turned file is found.
TEST(GifTurn, ALongCommentIsWrittenAsItIsRead) {
  std::string comment(3 << 19, ' ');
  for (std::size_t i = 0; i < comment.size(); ++i) comment[i] = char('a' + i * 7 % 26);
  const auto withComment = [&](GifFileType* g) {
    EGifPutExtensionLeader(g, COMMENT_EXT_FUNC_CODE);
    for (std::size_t at = 0; at < comment.size(); at += 255)
      EGifPutExtensionBlock(g, int(std::min<std::size_t>(255, comment.size() - at)), comment.data() + at);
    EGifPutExtensionTrailer(g);
  };
  std::vector<TFrameSpec> frames;
  for (int f = 0; f < 6; ++f) frames.push_back({0, 0, 160, 120, f, DISPOSE_DO_NOT, -1, f % 2 == 1, false});
  const std::vector<std::uint8_t> before = MakeGif(160, 120, frames, withComment);
  TWatchedSink sink({});
  ASSERT_NO_THROW(TurnGif(TTurnSource::Memory(before.data(), before.size()), 6, sink));
  EXPECT_LT(sink.largest, comment.size());
  const std::vector<std::uint8_t> after = sink.Take();
  EXPECT_EQ(TurnGif(after.data(), after.size(), 8), before);
  const std::size_t deep =
      std::size_t(std::search(after.begin(), after.end(), comment.begin(), comment.begin() + 200) -
                  after.begin()) +
      comment.size() * 5 / 6;
  ASSERT_LT(deep, after.size());
  SetGifTurnFault([deep](std::vector<std::uint8_t>& out) { out[deep] ^= 1; });
  try {
    TurnGif(before.data(), before.size(), 6);
    ADD_FAILURE() << "turned";
  } catch (const EPictureWouldLose& e) {
    EXPECT_NE(std::string(e.what()).find("extension before frame 1"), std::string::npos) << e.what();
  }
  SetGifTurnFault({});
}

// Through files too, a turned file spoilt before it is read back (a colour, the pixels) is refused
// with the reason, and the same photo unspoilt turns.
TEST(GifTurn, ASpoiltTurnThroughFilesIsRefused) {
  TTempDir dir;
  const std::vector<std::uint8_t> file = ManyFrames(5, 190, 130);
  WriteBytes(dir / "photo.gif", file);
  const std::vector<std::uint8_t> otherWay = TurnGif(file.data(), file.size(), 8);
  const struct {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> fault;
    const char* reason;
  } cases[] = {
      {"colour", [](std::vector<std::uint8_t>& out) { out[13] ^= 1; }, "global colour table"},
      {"pixels", [&](std::vector<std::uint8_t>& out) { out = otherWay; }, "pixels of frame 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetGifTurnFault(c.fault);
    try {
      TurnGifFile(dir / "photo.gif", file.size(), 6, dir / "turned.gif");
      ADD_FAILURE() << "turned";
    } catch (const EPictureWouldLose& e) {
      EXPECT_NE(std::string(e.what()).find("does not read back"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    SetGifTurnFault({});
  }
  EXPECT_NO_THROW(TurnGifFile(dir / "photo.gif", file.size(), 6, dir / "turned.gif"));
}

// ----------------------------------------------------------- GIF: frames turned at once

// An animation of many large frames, turned and proved on several threads at once: every frame
// turned as the screen is, and what is wrong told as the file holds it, the first frame first
// (the frames turned the other way: frame 1; a frame's indices damaged before a later extension
// that would be refused: the damage).
TEST(GifTurn, ManyFramesTurnedAtOnceComeOutInTheirOrder) {
  const std::vector<std::uint8_t> before = ManyFrames(40, 160, 120);
  for (const int turn : {6, 3, 5}) {
    SCOPED_TRACE(turn);
    std::vector<std::uint8_t> after;
    ASSERT_NO_THROW(after = TurnGif(before.data(), before.size(), turn));
    ExpectTurnedFrames(before, after, turn);
  }
  const std::vector<std::uint8_t> otherWay = TurnGif(before.data(), before.size(), 8);
  SetGifTurnFault([&](std::vector<std::uint8_t>& out) { out = otherWay; });
  try {
    TurnGif(before.data(), before.size(), 6);
    ADD_FAILURE() << "turned";
  } catch (const EPictureWouldLose& e) {
    EXPECT_NE(std::string(e.what()).find("pixels of frame 1)"), std::string::npos) << e.what();
  }
  SetGifTurnFault({});
  // The second frame's first block of coded indices made codes no encoder gives, and plain text
  // drawn after the last frame.
  std::vector<std::uint8_t> damaged = ManyFrames(3, 160, 120);
  const std::uint8_t control[] = {0x21, 0xF9, 0x04};
  auto at = damaged.begin();
  for (int i = 0; i < 2; ++i) at = std::search(at + 1, damaged.end(), std::begin(control), std::end(control));
  ASSERT_NE(at, damaged.end());
  const std::size_t desc = std::size_t(at - damaged.begin()) + 8;
  ASSERT_EQ(damaged[desc], 0x2C);
  const std::size_t block = desc + 11 + (damaged[desc + 9] & 0x80 ? 3u << ((damaged[desc + 9] & 7) + 1) : 0u);
  std::fill_n(damaged.begin() + std::ptrdiff_t(block + 1), damaged[block], 0xFF);
  damaged.pop_back();
  const std::uint8_t text[] = {0x21, 0x01, 12, 0, 0, 0, 0, 8, 0, 6, 0, 8, 6, 1, 0, 0, 0x3B};
  damaged.insert(damaged.end(), std::begin(text), std::end(text));
  try {
    TurnGif(damaged.data(), damaged.size(), 6);
    ADD_FAILURE() << "turned";
  } catch (const EPictureWouldLose& e) {
    ADD_FAILURE() << e.what();
  } catch (const EPictureError& e) {
    EXPECT_NE(std::string(e.what()).find("GIF: "), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace lumetra
