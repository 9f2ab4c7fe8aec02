// The small formats and JPEG 2000 turned in their own format: files of every kind made here,
// turned, and read back as the picture turned with all they held.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/pictures/Jpeg2000Support.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/pixels/Orientation.h"
#include "platform/turn/OwnFormatTurn.h"
#include "platform/turn/PictureTurn.h"
#include "platform/turn/TurnProof.h"

namespace lumetra {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Little-endian 16-bit write, low byte first, as TGA, PCX, ICO and BMP headers store their
// numbers.
void Add16(TBytes& b, unsigned v) {
  b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8));
}
// Little-endian 32-bit write as two 16-bit halves, low half first.
void Add32(TBytes& b, std::uint32_t v) {
  Add16(b, v & 0xFFFF), Add16(b, v >> 16);
}
// Reads back a little-endian 16-bit value; at + 1 must lie inside b.
unsigned At16(const TBytes& b, std::size_t at) {
  return unsigned(b[at]) | unsigned(b[at + 1]) << 8;
}
std::uint32_t At32(const TBytes& b, std::size_t at) {
  return At16(b, at) | std::uint32_t(At16(b, at + 2)) << 16;
}
// Appends the text's bytes without a terminating zero.
void AddText(TBytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
}

// A sample of a test picture: every pixel and channel its own value below limit.
unsigned Sample(unsigned x, unsigned y, unsigned k, unsigned limit) {
  // For example, Sample(1, 2, 0, 256) = (37 + 202 + 0 + 14) % 256 = 253; limit keeps the value
  // within a sample's depth or a colour map's length.
  return (x * 37 + y * 101 + k * 53 + x * y * 7) % limit;
}

// Where the pixel (x, y) of the turned picture comes from in a w x h picture, for the three turns.
void SourceOf(int op, int x, int y, int w, int h, int& sx, int& sy) {
  // With w and h the source's size, op 6 takes the turned (0, 0) from the source's bottom-left (0,
  // h - 1), which is a clockwise quarter turn; op 3 is the half turn and op 8 the
  // counter-clockwise quarter turn. Any other op leaves sx and sy untouched.
  if (op == 6) sx = y, sy = h - 1 - x;
  if (op == 3) sx = w - 1 - x, sy = h - 1 - y;
  if (op == 8) sx = w - 1 - y, sy = x;
}

// ---------------------------------------------------------------------------------- TGA

struct TTgaSpec {
  // The TGA header's image type, its pixel depth in bits and its image descriptor byte.
  unsigned Type, Bits, Descriptor;
  // Colour map entry size in bits and entry count; a length of 0 writes no colour map.
  unsigned MapBits = 0, MapLength = 0;
  std::string Id;
  bool Extension = false;  // with a postage stamp, a scan line table and a colour correction table
  // Puts a developer area before the extension's tables; Tga writes the extension tables whenever
  // either flag is set.
  bool Developer = false;
};

// Builds a TGA file of w x h pixels: the 18-byte header, the ID, the colour map, and the pixels
// raw or run-length coded. With Extension or Developer set, it also writes the developer area, the
// tables, the extension area and the footer that points at them.
TBytes Tga(const TTgaSpec& s, unsigned w, unsigned h) {
  TBytes b{std::uint8_t(s.Id.size()), std::uint8_t(s.MapLength ? 1 : 0), std::uint8_t(s.Type)};
  // Colour map first index 0, then the map's length and entry size.
  Add16(b, 0), Add16(b, s.MapLength), b.push_back(std::uint8_t(s.MapBits));
  // Origin fields 3 and 4, then width and height.
  Add16(b, 3), Add16(b, 4), Add16(b, w), Add16(b, h);
  b.push_back(std::uint8_t(s.Bits)), b.push_back(std::uint8_t(s.Descriptor));
  AddText(b, s.Id);
  // Map entries are filled with a byte pattern; their size rounds up to whole bytes, so 15 or 16
  // bits take 2.
  for (unsigned i = 0; i < s.MapLength * ((s.MapBits + 7) / 8); ++i) b.push_back(std::uint8_t(i * 29));
  // px is the bytes per pixel, 2 for 15 or 16 bits; mapped pictures keep their indices below the
  // map length, and others use any byte.
  const unsigned px = (s.Bits + 7) / 8, limit = s.MapLength ? s.MapLength : 256;
  TBytes cells;
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x)
      for (unsigned k = 0; k < px; ++k) cells.push_back(std::uint8_t(Sample(x / 2, y, k, limit)));
  const std::size_t pixelsAt = b.size();
  // Bit 8 of the image type marks the run-length coded types 9, 10 and 11.
  if (s.Type & 8) {
    // Runs of two and literal packets of three, running over the rows' ends as old writers do.
    for (std::size_t i = 0, n = std::size_t(w) * h, k = 0; i < n; ++k) {
      // Only even-numbered packets try a run, and only when the next pixel repeats this one; the
      // rest are literals, so both packet kinds occur.
      const bool run = k % 2 == 0 && i + 1 < n && std::memcmp(&cells[i * px], &cells[(i + 1) * px], px) == 0;
      const std::size_t count = run ? 2 : std::min<std::size_t>(3, n - i);
      // 0x81 is the run flag with a count of 2 - 1; a literal's header holds count - 1 with the
      // flag clear.
      b.push_back(std::uint8_t(run ? 0x81 : count - 1));
      // A run stores its one pixel and a literal all count pixels; i counts pixels across the
      // whole picture, so packets run over row ends.
      b.insert(b.end(), cells.begin() + std::ptrdiff_t(i * px),
               cells.begin() + std::ptrdiff_t((run ? i + 1 : i + count) * px));
      i += count;
    }
  } else {
    b.insert(b.end(), cells.begin(), cells.end());
  }
  // Without an extension or developer area the file ends right after the pixels, with no footer.
  if (!s.Extension && !s.Developer) return b;
  const std::size_t developerAt = b.size();
  if (s.Developer) AddText(b, "private data of a paint program");
  const std::size_t correctionAt = b.size();
  // A colour correction table of 1024 16-bit entries, 2048 bytes, which a turn must copy
  // unchanged.
  for (unsigned i = 0; i < 1024; ++i) Add16(b, i * 61);
  const std::size_t stampAt = b.size();
  // A postage stamp 3 wide and 2 high, followed by its six pixels of px bytes each.
  b.push_back(3), b.push_back(2);
  for (unsigned i = 0; i < 6 * px; ++i) b.push_back(std::uint8_t(Sample(i, 1, 0, limit)));
  const std::size_t linesAt = b.size();
  // Scan line table: each row's offset, computed as if the pixels were stored raw from pixelsAt.
  for (unsigned y = 0; y < h; ++y) Add32(b, std::uint32_t(pixelsAt + y * w * px));
  const std::size_t extensionAt = b.size();
  TBytes area;
  // The extension area starts with its own size, 495; the author field is padded up to offset 43
  // and the comment up to 474.
  Add16(area, 495);
  AddText(area, "An Author");
  area.resize(43, 0);
  AddText(area, "A comment");
  area.resize(474, 0);
  Add16(area, 4), Add16(area, 3);    // pixel aspect 4:3
  Add16(area, 22), Add16(area, 10);  // gamma 2.2
  Add32(area, std::uint32_t(correctionAt)), Add32(area, std::uint32_t(stampAt)),
      Add32(area, std::uint32_t(linesAt));
  area.push_back(3);  // attributes: straight alpha
  // The sizes add up to 474 + 4 + 4 + 12 + 1 = 495, the value in the area's first field.
  b.insert(b.end(), area.begin(), area.end());
  // Footer: the extension offset, the developer offset or 0, then the signature and a zero byte,
  // 26 bytes in all; this is why the turn test reads the extension offset 26 bytes from the end.
  Add32(b, std::uint32_t(extensionAt)), Add32(b, s.Developer ? std::uint32_t(developerAt) : 0);
  AddText(b, "TRUEVISION-XFILE."), b.push_back(0);
  return b;
}

// Header fields that must survive a turn: ID length, map type and image type, map length and entry
// size, the origin, pixel depth and descriptor, then the ID and colour map. Width and height, at
// bytes 12 to 15, are left out because they swap; keeping the descriptor means the turned file
// keeps its row order setting and reorders the pixels instead.
std::string DescribeTga(const TBytes& b) {
  std::string d(b.begin(), b.begin() + 3);
  d += std::string(b.begin() + 5, b.begin() + 12) + char(b[16]) + char(b[17]);
  // The ID and map together span the ID length plus the map length times the bytes per entry,
  // starting at byte 18.
  d += std::string(b.begin() + 18, b.begin() + 18 + b[0] + std::ptrdiff_t(At16(b, 5)) * ((b[7] + 7) / 8));
  return d;
}

// ---------------------------------------------------------------------------------- PCX

TBytes Pcx(unsigned bits, unsigned planes, bool rle, unsigned w, unsigned h) {
  // Builds a PCX of w x h pixels with the given bits per pixel and planes: manufacturer byte 0x0A,
  // version 5, the run-coding flag, then the bits.
  TBytes b{0x0A, 5, std::uint8_t(rle), std::uint8_t(bits)};
  // Window from (2, 1) to (2 + w - 1, 1 + h - 1), both ends inclusive, then a resolution of 300 by
  // 150, which a quarter turn must swap.
  Add16(b, 2), Add16(b, 1), Add16(b, 2 + w - 1), Add16(b, 1 + h - 1), Add16(b, 300), Add16(b, 150);
  // The 48-byte 16-colour palette.
  for (unsigned i = 0; i < 48; ++i) b.push_back(std::uint8_t(i * 5));
  b.push_back(0), b.push_back(std::uint8_t(planes));
  // Bytes per plane row, rounded up to an even count: 13 pixels of 1 bit need 2 bytes, and 13 of 8
  // bits need 14.
  const unsigned stride = ((w * bits + 7) / 8 + 1) & ~1u;
  Add16(b, stride), Add16(b, 1), Add16(b, 640), Add16(b, 480);
  // The header is padded with zeros to its fixed 128 bytes.
  b.resize(128, 0);
  // Each row stores its planes one after the other.
  for (unsigned y = 0; y < h; ++y)
    for (unsigned p = 0; p < planes; ++p) {
      TBytes row(stride, 0);
      for (unsigned x = 0; x < w; ++x) {
        const unsigned v = Sample(x / 2, y, p, 1u << bits);
        // Pixels are packed from the high bits down; at 2 bits, pixel x = 1 is shifted by 8 - 2 -
        // 2 = 4.
        row[x * bits / 8] |= std::uint8_t(v << (8 - bits - x * bits % 8));
      }
      for (const std::uint8_t v : row) {
        // In run coding, a byte of 0xC0 or above would read as a run count, so it goes out as a
        // run of one; no other runs are written.
        if (rle && v >= 0xC0) b.push_back(0xC1);
        b.push_back(v);
      }
    }
  // Only 8-bit single-plane files get the 256-colour palette after the marker byte 0x0C, 769 bytes
  // at the end.
  if (bits == 8 && planes == 1) {
    b.push_back(0x0C);
    for (unsigned i = 0; i < 768; ++i) b.push_back(std::uint8_t(i * 7));
  }
  return b;
}

// Keeps bytes 0 to 3, bytes 16 to 65 (the 16-colour palette, the reserved byte and the plane
// count), bytes 68 to 73 and any trailing palette. The window, resolution and bytes per line are
// left out because a turn changes them.
std::string DescribePcx(const TBytes& b) {
  std::string d(b.begin(), b.begin() + 4);
  d += std::string(b.begin() + 16, b.begin() + 66) + std::string(b.begin() + 68, b.begin() + 74);
  if (b[3] == 8 && b[65] == 1) d += std::string(b.end() - 769, b.end());
  return d;
}

// DCX: a magic number, one 32-bit offset per page and a zero that ends the list, then the pages;
// with three pages, the first starts at 4 + 4 * 4 = 20.
TBytes Dcx(const std::vector<TBytes>& pages) {
  TBytes b;
  Add32(b, 0x3ADE68B1);
  std::uint32_t at = std::uint32_t(4 + 4 * (pages.size() + 1));
  for (const TBytes& p : pages) Add32(b, at), at += std::uint32_t(p.size());
  Add32(b, 0);
  for (const TBytes& p : pages) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// ---------------------------------------------------------------------------------- ICO

TBitmap32 IconPicture(int w, int h) {
  // A 32-bit picture whose four channels each follow their own Sample pattern, used for the PNG
  // images inside icons.
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y,
                 Color32(std::uint8_t(Sample(x, y, 0, 256)), std::uint8_t(Sample(x, y, 1, 256)),
                         std::uint8_t(Sample(x, y, 2, 256)), std::uint8_t(Sample(x, y, 3, 256))));
  return b;
}

// A DIB of an icon: colour rows and AND mask, bottom row first.
TBytes IconDib(unsigned bits, unsigned w, unsigned h) {
  // The 40-byte info header, with the height doubled for the colour rows plus the mask, one plane,
  // no compression and different x and y resolutions.
  TBytes b;
  Add32(b, 40), Add32(b, w), Add32(b, 2 * h), Add16(b, 1), Add16(b, bits), Add32(b, 0), Add32(b, 0);
  Add32(b, 2835), Add32(b, 1417), Add32(b, 0), Add32(b, 0);
  // Depths of 8 bits or fewer get a palette of 2^bits entries.
  if (bits <= 8)
    for (unsigned i = 0; i < (1u << bits); ++i) Add32(b, 0x00102030u * (i + 1) & 0x00FFFFFFu);
  // Colour and mask rows are padded to multiples of 4 bytes: 33 pixels of 32 bits take 132 bytes,
  // and a mask of 33 pixels takes 8.
  const unsigned stride = (w * bits + 31) / 32 * 4, maskStride = (w + 31) / 32 * 4;
  // Row r = 0, written first, is the bottom row of the image.
  for (unsigned r = 0; r < h; ++r) {
    TBytes row(stride, 0);
    for (unsigned x = 0; x < w; ++x)
      if (bits < 8)
        row[x * bits / 8] |= std::uint8_t(Sample(x, r, 0, 1u << bits) << (8 - bits - x * bits % 8));
      else
        for (unsigned k = 0; k < bits / 8; ++k) row[x * bits / 8 + k] = std::uint8_t(Sample(x, r, k, 256));
    b.insert(b.end(), row.begin(), row.end());
  }
  for (unsigned r = 0; r < h; ++r) {
    TBytes row(maskStride, 0);
    for (unsigned x = 0; x < w; ++x)
      if ((x + r) % 3 == 0) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// One image of an icon file: the size its directory gives, its data as a DIB or PNG, and, for
// cursors, the hot spot.
struct TIconImage {
  unsigned W, H;
  TBytes Data;
  unsigned HotX = 0, HotY = 0;
};

// Builds an ICO or CUR file: the 6-byte header with type 1 or 2 and the image count, one 16-byte
// entry per image, then the images in order.
TBytes Ico(bool cursor, const std::vector<TIconImage>& images) {
  TBytes b;
  Add16(b, 0), Add16(b, cursor ? 2 : 1), Add16(b, unsigned(images.size()));
  // Image data begins after the header and the directory, at 6 + 16 bytes per image, and each
  // entry points at its image.
  std::uint32_t at = std::uint32_t(6 + 16 * images.size());
  for (const TIconImage& i : images) {
    // Width and height as single bytes, no colour count, and a reserved zero.
    b.push_back(std::uint8_t(i.W)), b.push_back(std::uint8_t(i.H)), b.push_back(0), b.push_back(0);
    if (cursor)
      Add16(b, i.HotX), Add16(b, i.HotY);
    else
      Add16(b, 1), Add16(b, At16(i.Data, 14) ? At16(i.Data, 14) : 32);
    Add32(b, std::uint32_t(i.Data.size())), Add32(b, at);
    at += std::uint32_t(i.Data.size());
  }
  for (const TIconImage& i : images) b.insert(b.end(), i.Data.begin(), i.Data.end());
  return b;
}

// Collects an icon file's header and, per entry, its colour count and reserved byte. From a PNG
// image it takes IHDR bytes 24 to 28; from a DIB it takes the planes, bit count and compression,
// with any palette. Sizes and hot spots are left out because a turn changes them.
std::string DescribeIco(const TBytes& b) {
  std::string d(b.begin(), b.begin() + 6);
  for (unsigned i = 0; i < At16(b, 4); ++i) {
    const std::size_t e = 6 + 16 * std::size_t(i), at = At32(b, e + 12);
    d += std::string(b.begin() + std::ptrdiff_t(e) + 2, b.begin() + std::ptrdiff_t(e) + 4);
    // A PNG image is told from a DIB by its first signature byte, 0x89.
    if (b[at] == 0x89)
      d += std::string(b.begin() + std::ptrdiff_t(at) + 24,
                       b.begin() + std::ptrdiff_t(at) + 29);  // depth, colour
    else
      d += std::string(b.begin() + std::ptrdiff_t(at) + 12, b.begin() + std::ptrdiff_t(at) + 20) +
           std::string(b.begin() + std::ptrdiff_t(at) + 40,
                       b.begin() + std::ptrdiff_t(at) + 40 + (b[at + 14] <= 8 ? 4 << b[at + 14] : 0));
  }
  return d;
}

// ---------------------------------------------------------------------------------- PNM

TBytes Pnm(int kind, unsigned maxval, unsigned w, unsigned h) {
  // P3 and P6 are colour, with three samples per pixel; the others have one.
  const unsigned channels = kind == 3 || kind == 6 ? 3 : 1;
  TBytes b;
  // Comments go after the magic and after the width, so the test can check that header comments
  // come through a turn.
  AddText(b, "P" + std::to_string(kind) + "\n# made by a scanner\n" + std::to_string(w) + " # wide\n" +
                 std::to_string(h) + "\n");
  // The bitmap kinds P1 and P4 have no maximum value.
  if (kind != 1 && kind != 4) AddText(b, "# deep\n" + std::to_string(maxval) + "\n");
  const unsigned limit = maxval + 1;
  for (unsigned y = 0; y < h; ++y) {
    if (kind == 4) {
      // P4 packs eight pixels per byte from the high bit, with each row padded to whole bytes.
      TBytes row((w + 7) / 8, 0);
      for (unsigned x = 0; x < w; ++x) row[x / 8] |= std::uint8_t(Sample(x, y, 0, 2) << (7 - x % 8));
      b.insert(b.end(), row.begin(), row.end());
      continue;
    }
    for (unsigned x = 0; x < w; ++x)
      for (unsigned k = 0; k < channels; ++k) {
        const unsigned v = Sample(x, y, k, limit);
        if (kind <= 3)
          AddText(b, std::to_string(v) + (kind == 1 ? "" : " "));
        else if (maxval > 255)
          b.push_back(std::uint8_t(v >> 8)), b.push_back(std::uint8_t(v));
        else
          b.push_back(std::uint8_t(v));
      }
    // Plain rows end with a newline.
    if (kind <= 3) b.push_back('\n');
  }
  return b;
}

// The header's magic, maximum value and comments, and the samples as numbers.
struct TPnmRead {
  std::string Magic, Comments;
  // Max stays 1 for the bitmap kinds, whose header has no maximum.
  unsigned W = 0, H = 0, Max = 1;
  std::vector<unsigned> Samples;
};

// Parses a file made by Pnm: the magic, size, maximum and comments, then all samples in row order
// with each pixel's channels together.
TPnmRead ReadPnm(const TBytes& b) {
  TPnmRead r;
  r.Magic = std::string(b.begin(), b.begin() + 2);
  const int kind = b[1] - '0';
  std::size_t at = 2;
  // Skips whitespace and comments, collecting comment text up to but not including each newline,
  // then reads one number; with bit set it reads a single digit, because P1 samples may touch.
  auto number = [&](bool bit) {
    while (at < b.size() && (std::isspace(b[at]) || b[at] == '#'))
      if (b[at] == '#')
        while (b[at] != '\n') r.Comments += char(b[at++]);
      else
        ++at;
    unsigned v = 0;
    do v = v * 10 + unsigned(b[at++] - '0');
    while (!bit && at < b.size() && std::isdigit(b[at]));
    return v;
  };
  r.W = number(false), r.H = number(false);
  if (kind != 1 && kind != 4) r.Max = number(false);
  const unsigned channels = kind == 3 || kind == 6 ? 3 : 1, n = r.W * r.H * channels;
  // Steps over the one whitespace byte after the header so that binary samples start at at; plain
  // samples skip whitespace anyway.
  ++at;
  for (unsigned i = 0; i < n; ++i)
    if (kind <= 3)
      r.Samples.push_back(number(kind == 1));
    else if (kind == 4)
      r.Samples.push_back((b[at + (i / r.W) * ((r.W + 7) / 8) + i % r.W / 8] >> (7 - i % r.W % 8)) & 1);
    else if (r.Max > 255)
      r.Samples.push_back(unsigned(b[at + 2 * i]) << 8 | b[at + 2 * i + 1]);
    else
      r.Samples.push_back(b[at + i]);
  return r;
}

// ---------------------------------------------------------------------------------- WBMP

TBytes Wbmp(unsigned w, unsigned h) {
  // Type 0 and the fixed header byte 0.
  TBytes b{0, 0};
  // Width is a multi-byte number of 7 bits per byte, with the high bit set on all but the last
  // byte: 130 becomes 0x81, 0x02. Height takes one byte, so it must stay below 128.
  if (w > 127) b.push_back(std::uint8_t(0x80 | w >> 7));
  b.push_back(std::uint8_t(w & 0x7F));
  b.push_back(std::uint8_t(h));
  for (unsigned y = 0; y < h; ++y) {
    TBytes row((w + 7) / 8, 0);
    // One bit per pixel from the high bit, with rows padded to whole bytes.
    for (unsigned x = 0; x < w; ++x) row[x / 8] |= std::uint8_t(Sample(x, y, 0, 2) << (7 - x % 8));
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// ----------------------------------------------------------------------------- JPEG 2000

struct TJ2kSpec {
  // A raw codestream rather than a JP2 file.
  bool Codestream;
  // Reversible (lossless) coding rather than irreversible.
  bool Reversible;
  std::vector<unsigned> Precisions;  // one per component
  // Whether all components are signed.
  bool Signed = false;
  unsigned Dx = 1, Dy = 1;  // of the components after the first
  // The colour space handed to the encoder.
  OPJ_COLOR_SPACE Space = OPJ_CLRSPC_SRGB;
  // A comment to write; when it is empty, none is passed.
  std::string Comment;
};

// Builds a w x h JPEG 2000 file with OpenJPEG, with one component per precision and samples from
// Sample within each component's range.
TBytes J2k(const TJ2kSpec& s, unsigned w, unsigned h) {
  std::vector<opj_image_cmptparm_t> p(s.Precisions.size());
  for (std::size_t c = 0; c < p.size(); ++c) {
    p[c] = {};
    p[c].dx = c ? s.Dx : 1, p[c].dy = c ? s.Dy : 1;
    // Subsampled components round up: 12 wide with Dx 2 gives 6 columns, and 11 wide also gives 6,
    // the case that does not fit the picture.
    p[c].w = (w + p[c].dx - 1) / p[c].dx, p[c].h = (h + p[c].dy - 1) / p[c].dy;
    p[c].prec = s.Precisions[c], p[c].sgnd = s.Signed;
  }
  picture_detail::TOpjImage image(opj_image_create(OPJ_UINT32(p.size()), p.data(), s.Space));
  // The image extent is set to the full picture after creation.
  image->x1 = w, image->y1 = h;
  for (std::size_t c = 0; c < p.size(); ++c)
    for (unsigned i = 0; i < p[c].w * p[c].h; ++i) {
      const unsigned limit = 1u << p[c].prec;
      // Signed samples are shifted down by half the range, so 8 bits span -128 to 127.
      image->comps[c].data[i] = OPJ_INT32(Sample(i % p[c].w, i / p[c].w, unsigned(c), limit)) -
                                (s.Signed ? OPJ_INT32(limit / 2) : 0);
    }
  return picture_detail::EncodeJpeg2000Image(*image, s.Codestream, s.Reversible,
                                             s.Comment.empty() ? nullptr : &s.Comment);
}

// What a turn must not change: the container kind, the colour space, and each component's
// precision, sign and subsampling, plus any comment not written by the coder.
std::string DescribeJ2k(const TBytes& b) {
  const picture_detail::TOpjImage i =
      picture_detail::DecodeJpeg2000Image(b.data(), b.size(), PictureLimits());
  std::string d = std::string(picture_detail::IsJpeg2000Codestream(b.data(), b.size()) ? "J2K" : "JP2") +
                  " space " + std::to_string(i->color_space);
  for (OPJ_UINT32 c = 0; c < i->numcomps; ++c)
    d += " " + std::to_string(i->comps[c].prec) + (i->comps[c].sgnd ? "s" : "u") +
         std::to_string(i->comps[c].dx) + "x" + std::to_string(i->comps[c].dy);
  // A comment other than the coder's own.
  const std::string text(b.begin(), b.end());
  // Finds the comment marker FF64. Its text starts six bytes on, after the marker, the length and
  // the registration value, and runs for the length minus the four bytes that the length counts
  // for itself and the registration.
  const std::size_t at = text.find("\xFF\x64");
  // A file that holds the text OpenJPEG anywhere gets no comment in its description, so the
  // coder's own comment does not count.
  if (at != std::string::npos && text.find("OpenJPEG") == std::string::npos)
    d += " comment " + text.substr(at + 6, (unsigned(b[at + 2]) << 8 | b[at + 3]) - 4);
  return d;
}

// ----------------------------------------------------------------------------- the table

struct TCase {
  // A name for SCOPED_TRACE, the expected detected format, the file, and a function that returns
  // what a turn must keep.
  std::string Name;
  TPictureFormat Format;
  TBytes File;
  std::function<std::string(const TBytes&)> Describe;
};

// Every file the turn tests go through, each paired with the properties its Describe must find
// unchanged.
std::vector<TCase> Cases() {
  std::vector<TCase> c;
  // TGA: every depth, mapped and grey, coded in runs or not, each origin, with an ID.
  const TTgaSpec tga[] = {
      {1, 8, 0x20, 24, 40, "mapped"}, {9, 8, 0x00, 16, 20, ""},  {1, 8, 0x00, 32, 12, ""},
      {3, 8, 0x20, 0, 0, "grey"},     {11, 8, 0x10, 0, 0, ""},   {3, 16, 0x28, 0, 0, ""},
      {2, 15, 0x20, 0, 0, ""},        {2, 16, 0x01, 0, 0, "a1"}, {10, 16, 0x21, 0, 0, ""},
      {2, 24, 0x00, 0, 0, ""},        {10, 24, 0x30, 0, 0, ""},  {2, 32, 0x08, 0, 0, "alpha"},
      {10, 32, 0x28, 0, 0, ""},       {2, 32, 0x18, 0, 0, ""},
  };
  // TGA rows give type, bits, descriptor, map bits, map length and ID; each picture is 7 x 5.
  for (const TTgaSpec& s : tga)
    c.push_back({"TGA type " + std::to_string(s.Type) + " " + std::to_string(s.Bits) + " bits, descriptor " +
                     std::to_string(s.Descriptor),
                 TPictureFormat::Tga, Tga(s, 7, 5), DescribeTga});
  // Type 10 at 24 bits, with the extension area, its tables and the footer.
  TTgaSpec extended{10, 24, 0x00, 0, 0, "", true};
  c.push_back({"TGA with an extension area", TPictureFormat::Tga, Tga(extended, 7, 5), DescribeTga});
  // PCX: 1 bit, 2 bits, 4 bits packed, 16 colours in four planes, 8 colours in three, 256 colours
  // with the palette after the pixels, 24 bits in three planes; one not coded in runs.
  const unsigned pcx[][3] = {{1, 1, 1}, {2, 1, 1}, {4, 1, 1}, {1, 4, 1},
                             {1, 3, 1}, {8, 1, 1}, {8, 3, 1}, {8, 3, 0}};
  // PCX rows give bits, planes and run coding; each picture is 13 x 6.
  for (const auto& s : pcx)
    c.push_back(
        {"PCX " + std::to_string(s[0]) + " bits x " + std::to_string(s[1]) + (s[2] ? "" : " not coded"),
         TPictureFormat::Pcx, Pcx(s[0], s[1], s[2], 13, 6), DescribePcx});
  // Pages of different sizes and depths; the description cuts each page out by the offset table,
  // with the last page ending at the file's end.
  c.push_back({"DCX of three pages", TPictureFormat::Dcx,
               Dcx({Pcx(8, 1, 1, 13, 6), Pcx(1, 4, 1, 5, 9), Pcx(8, 3, 1, 3, 3)}), [](const TBytes& b) {
                 std::string d;
                 for (int i = 0; i < 3; ++i) {
                   const std::uint32_t at = At32(b, 4 + 4 * std::size_t(i)),
                                       end =
                                           i < 2 ? At32(b, 8 + 4 * std::size_t(i)) : std::uint32_t(b.size());
                   d += DescribePcx(TBytes(b.begin() + at, b.begin() + end));
                 }
                 return d;
               }});
  // ICO: sizes of their own, every depth, a PNG image; a cursor's hot spots.
  c.push_back({"ICO of five sizes and depths", TPictureFormat::Ico,
               Ico(false, {{16, 8, IconDib(4, 16, 8)},
                           {7, 5, IconDib(1, 7, 5)},
                           {9, 6, IconDib(8, 9, 6)},
                           {20, 12, EncodePng(IconPicture(20, 12))},
                           {33, 10, IconDib(32, 33, 10)},
                           {3, 17, IconDib(24, 3, 17)}}),
               DescribeIco});
  // Hot spots (2, 5) and (5, 0), which WhatSpeaksOfPlacesTurnsWithThePicture checks per turn.
  c.push_back({"CUR of two sizes", TPictureFormat::Ico,
               Ico(true, {{12, 7, IconDib(4, 12, 7), 2, 5}, {6, 4, IconDib(32, 6, 4), 5, 0}}), DescribeIco});
  // PNM: each kind, maximum values of 1, 15, 255 and of 16 bits.
  const std::pair<int, unsigned> pnm[] = {{1, 1},   {2, 15}, {2, 65535}, {3, 255}, {4, 1},
                                          {5, 255}, {5, 7},  {5, 1000},  {6, 255}, {6, 65535}};
  // Each PNM is 11 x 4; its description is the magic, the maximum and the comment text.
  for (const auto& [kind, maxval] : pnm)
    c.push_back({"PNM P" + std::to_string(kind) + " to " + std::to_string(maxval), TPictureFormat::Pnm,
                 Pnm(kind, maxval, 11, 4), [](const TBytes& b) {
                   const TPnmRead r = ReadPnm(b);
                   return r.Magic + " " + std::to_string(r.Max) + r.Comments;
                 }});
  // A WBMP's description is its type byte and its fixed header byte.
  c.push_back({"WBMP", TPictureFormat::Wbmp, Wbmp(13, 6),
               [](const TBytes& b) { return std::string(b.begin(), b.begin() + 2); }});
  // 130 columns need a two-byte width.
  c.push_back({"WBMP of a long side", TPictureFormat::Wbmp, Wbmp(130, 3),
               [](const TBytes& b) { return std::string(b.begin(), b.begin() + 2); }});
  // JPEG 2000: codestream and JP2, lossless and lossy, 8 to 16 bits, signed, with alpha, grey,
  // subsampled, with an ICC profile, with a comment.
  const TJ2kSpec j2k[] = {
      {true, true, {8, 8, 8}},
      {false, true, {8, 8, 8}},
      {false, false, {8, 8, 8}},
      {false, true, {12}, false, 1, 1, OPJ_CLRSPC_GRAY},
      {true, true, {16}, true, 1, 1, OPJ_CLRSPC_GRAY},
      {false, true, {8, 8, 8, 8}},
      {false, true, {10, 10, 10}, false, 2, 2, OPJ_CLRSPC_SYCC},
      {false, true, {8, 5, 6}},
      {true, false, {8, 8, 8}, false, 1, 1, OPJ_CLRSPC_SRGB, "made by hand"},
  };
  // Each file is 12 x 8; the name gives the container, the loss, the component count and the first
  // precision.
  for (const TJ2kSpec& s : j2k)
    c.push_back({std::string("JPEG 2000 ") + (s.Codestream ? "codestream" : "JP2") +
                     (s.Reversible ? "" : " lossy") + " of " + std::to_string(s.Precisions.size()) + " x " +
                     std::to_string(s.Precisions[0]) + " bits",
                 TPictureFormat::Jpeg2000, J2k(s, 12, 8), DescribeJ2k});
  return c;
}

// For every case: the format is detected, the file is turned in its own format by ops 6, 3 and 8,
// and the result reads back as the picture turned with its description unchanged. Four turns by
// the same op must give back the picture first read.
TEST(OwnFormatTurn, EveryKindTurnsWhole) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    // The format must be detected before the turn, because the turn is given the format.
    ASSERT_EQ(DetectPictureFormat(c.File.data(), c.File.size()), c.Format);
    ASSERT_TRUE(IsOwnFormatTurned(c.Format));
    const TBitmap32 before = LoadPictureFromMemory(c.File.data(), c.File.size());
    for (const int op : {6, 3, 8}) {
      SCOPED_TRACE(op);
      TBytes turned;
      ASSERT_NO_THROW(turned = TurnOwnFormat(c.File.data(), c.File.size(), c.Format, op));
      EXPECT_EQ(DetectPictureFormat(turned.data(), turned.size()), c.Format);
      EXPECT_EQ(LoadPictureFromMemory(turned.data(), turned.size()), ApplyOrientation(before, op));
      EXPECT_EQ(c.Describe(turned), c.Describe(c.File));
      // Four quarter turns are none: the same picture with the same properties.
      TBytes round = c.File;
      // For the half turn this is two full turns; either way, the result must read as before.
      for (int i = 0; i < 4; ++i) round = TurnOwnFormat(round.data(), round.size(), c.Format, op);
      EXPECT_EQ(LoadPictureFromMemory(round.data(), round.size()), before);
    }
  }
}

// Checks fields that name positions or sizes in turned files: the TGA extension area, the PCX
// header and a cursor's directory.
TEST(OwnFormatTurn, WhatSpeaksOfPlacesTurnsWithThePicture) {
  // A TGA's pixel aspect, postage stamp and scan line table; its colour correction table kept.
  const TBytes tga = Tga({2, 24, 0x00, 0, 0, "", true}, 7, 5);
  const TBytes t = TurnOwnFormat(tga.data(), tga.size(), TPictureFormat::Tga, 6);
  // The footer is 26 bytes, and its first field is the extension area's offset.
  const std::size_t ext = At32(t, t.size() - 26), oldExt = At32(tga, tga.size() - 26);
  // The turned extension area still starts with the size 495.
  EXPECT_EQ(At16(t, ext), 495u);
  // Bytes 2 to 366, the author and comment fields, are copied unchanged.
  EXPECT_EQ(
      std::string(t.begin() + std::ptrdiff_t(ext) + 2, t.begin() + std::ptrdiff_t(ext) + 367),
      std::string(tga.begin() + std::ptrdiff_t(oldExt) + 2, tga.begin() + std::ptrdiff_t(oldExt) + 367));
  // The aspect 4:3 becomes 3:4 after a quarter turn.
  EXPECT_EQ(At16(t, ext + 474), 3u);
  EXPECT_EQ(At16(t, ext + 476), 4u);
  EXPECT_EQ(At32(t, ext + 478), At32(tga, oldExt + 478));  // gamma
  // The attributes byte stays 3, straight alpha.
  EXPECT_EQ(t[ext + 494], 3);
  // The 2048-byte colour correction table, found through each file's own offset, is copied
  // unchanged.
  EXPECT_EQ(TBytes(t.begin() + At32(t, ext + 482), t.begin() + At32(t, ext + 482) + 2048),
            TBytes(tga.begin() + At32(tga, oldExt + 482), tga.begin() + At32(tga, oldExt + 482) + 2048));
  const std::size_t stamp = At32(t, ext + 486), oldStamp = At32(tga, oldExt + 486);
  // The 3 x 2 stamp becomes 2 wide and 3 high.
  ASSERT_EQ(t[stamp], 2);
  ASSERT_EQ(t[stamp + 1], 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) {
      // The stamp is stored bottom row first, as the picture is: a quarter turn clockwise of
      // what is shown is a quarter turn counter-clockwise of the stored rows.
      int sx = 0, sy = 0;
      // The source is the original 3 x 2 stamp.
      SourceOf(8, x, y, 3, 2, sx, sy);
      EXPECT_EQ(TBytes(t.begin() + std::ptrdiff_t(stamp + 2 + (y * 2 + x) * 3),
                       t.begin() + std::ptrdiff_t(stamp + 5 + (y * 2 + x) * 3)),
                TBytes(tga.begin() + std::ptrdiff_t(oldStamp + 2 + (sy * 3 + sx) * 3),
                       tga.begin() + std::ptrdiff_t(oldStamp + 5 + (sy * 3 + sx) * 3)));
    }
  const std::size_t lines = At32(t, ext + 490);
  // The turned picture is 5 wide and 7 high, with raw pixels from byte 18 (no ID and no map), so
  // row y starts at 18 + y * 5 * 3; row 2 starts at 48.
  for (std::size_t y = 0; y < 7; ++y) EXPECT_EQ(At32(t, lines + 4 * y), 18 + y * 5 * 3);

  // A PCX's resolution.
  const TBytes pcx = Pcx(8, 3, 1, 13, 6);
  // Turned by 8, the 13 x 6 picture becomes 6 x 13.
  const TBytes p = TurnOwnFormat(pcx.data(), pcx.size(), TPictureFormat::Pcx, 8);
  // The resolution of 300 by 150 is swapped.
  EXPECT_EQ(At16(p, 12), 150u);
  EXPECT_EQ(At16(p, 14), 300u);
  // The window keeps its origin (2, 1), and its right end becomes 2 + 6 - 1 = 7 for the new width
  // of 6.
  EXPECT_EQ(At16(p, 4), 2u);
  EXPECT_EQ(At16(p, 8), 2u + 6 - 1);

  // A cursor's hot spots, and the sizes its directory gives.
  const TBytes cur = Ico(true, {{12, 7, IconDib(4, 12, 7), 2, 5}, {6, 4, IconDib(32, 6, 4), 5, 0}});
  const struct {
    int Op;
    unsigned X0, Y0, X1, Y1;
  } spots[] = {{6, 1, 2, 3, 5}, {3, 9, 1, 0, 3}, {8, 5, 9, 0, 0}};
  for (const auto& s : spots) {
    const TBytes c = TurnOwnFormat(cur.data(), cur.size(), TPictureFormat::Ico, s.Op);
    // Width, height and hot spot of the first directory entry at bytes 6 to 13, then the same for
    // the second entry at bytes 22 to 29; widths and heights swap except for the half turn.
    EXPECT_EQ(
        std::vector<unsigned>({c[6], c[7], At16(c, 10), At16(c, 12), c[22], c[23], At16(c, 26), At16(c, 28)}),
        std::vector<unsigned>({s.Op == 3 ? 12u : 7u, s.Op == 3 ? 7u : 12u, s.X0, s.Y0, s.Op == 3 ? 6u : 4u,
                               s.Op == 3 ? 4u : 6u, s.X1, s.Y1}))
        << s.Op;
  }
}

// Samples deeper than 8 bits must survive a turn exactly, not just as the 8-bit picture shows
// them.
TEST(OwnFormatTurn, SamplesOfMoreThanEightBitsComeBackExactly) {
  // A binary PNM up to 1000, a colour PNM up to 65535 and a plain PNM up to 4095.
  for (const auto& [kind, maxval] : {std::pair{5, 1000u}, std::pair{6, 65535u}, std::pair{2, 4095u}}) {
    const TBytes pnm = Pnm(kind, maxval, 11, 4);
    const TPnmRead before = ReadPnm(pnm),
                   after = ReadPnm(TurnOwnFormat(pnm.data(), pnm.size(), TPictureFormat::Pnm, 6));
    const unsigned channels = kind == 6 ? 3 : 1;
    // Turned by 6, the 11 x 4 picture becomes 4 x 11.
    ASSERT_EQ(after.W, 4u);
    ASSERT_EQ(after.H, 11u);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 4; ++x) {
        int sx = 0, sy = 0;
        // The source is the original 11 x 4 picture.
        SourceOf(6, x, y, 11, 4, sx, sy);
        for (unsigned k = 0; k < channels; ++k)
          ASSERT_EQ(after.Samples[(std::size_t(y) * 4 + x) * channels + k],
                    before.Samples[(std::size_t(sy) * 11 + sx) * channels + k]);
      }
  }
  // Components of different precisions too: the colour transform joins only equal ones.
  for (const TJ2kSpec& s : {TJ2kSpec{true, true, {16}, true, 1, 1, OPJ_CLRSPC_GRAY},
                            TJ2kSpec{false, true, {12, 12, 12}, false, 2, 2, OPJ_CLRSPC_SYCC},
                            TJ2kSpec{false, false, {8, 8, 8}}, TJ2kSpec{false, true, {8, 16, 8}},
                            TJ2kSpec{true, true, {16, 8, 16}}, TJ2kSpec{false, true, {12, 16, 12}},
                            TJ2kSpec{false, true, {8, 8, 16, 8}}, TJ2kSpec{true, true, {10, 12, 12}, true}}) {
    // Each component is compared in its own grid, so subsampled ones are checked at their own
    // size.
    const TBytes file = J2k(s, 12, 8);
    for (const int op : {6, 3, 8}) {
      SCOPED_TRACE(DescribeJ2k(file) + " turned by " + std::to_string(op));
      TBytes turned;
      ASSERT_NO_THROW(turned = TurnOwnFormat(file.data(), file.size(), TPictureFormat::Jpeg2000, op));
      const auto a = picture_detail::DecodeJpeg2000Image(file.data(), file.size(), PictureLimits());
      const auto b = picture_detail::DecodeJpeg2000Image(turned.data(), turned.size(), PictureLimits());
      ASSERT_EQ(a->numcomps, b->numcomps);
      for (OPJ_UINT32 c = 0; c < a->numcomps; ++c) {
        const opj_image_comp_t &ka = a->comps[c], &kb = b->comps[c];
        // A quarter turn swaps the component's width and height; the half turn keeps them.
        ASSERT_EQ(kb.w, op == 3 ? ka.w : ka.h);
        ASSERT_EQ(kb.h, op == 3 ? ka.h : ka.w);
        for (int y = 0; y < int(kb.h); ++y)
          for (int x = 0; x < int(kb.w); ++x) {
            int sx = 0, sy = 0;
            SourceOf(op, x, y, int(ka.w), int(ka.h), sx, sy);
            ASSERT_EQ(kb.data[y * int(kb.w) + x], ka.data[sy * int(ka.w) + sx]) << c << " " << x << "," << y;
          }
      }
    }
  }
}

// Box of a JP2 file of type and contents, to add at its end.
TBytes Box(const char* type, const std::string& contents) {
  // A JP2 box: a 32-bit big-endian length that counts the 8-byte box header, the four-letter type,
  // then the contents.
  TBytes b;
  const std::uint32_t n = std::uint32_t(8 + contents.size());
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(n >> (24 - 8 * i)));
  AddText(b, type), AddText(b, contents);
  return b;
}

// Big-endian 32-bit read, as JP2 boxes store their lengths.
std::uint32_t Be32At(const TBytes& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
         b[at + 3];
}
void PutBe32(TBytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

// A JPEG 2000 file with bytes put into its codestream's main header after the size segment, the
// codestream box of a JP2 file grown with them.
TBytes WithMainHeaderBytes(TBytes f, const std::string& bytes) {
  // Finds SOC followed by SIZ; siz is the offset of the SIZ marker.
  const std::size_t siz = std::string(f.begin(), f.end()).find("\xFF\x4F\xFF\x51") + 2;
  // The segment length after the marker counts itself but not the marker, so at is the first byte
  // after the SIZ segment.
  const std::size_t at = siz + 2 + (std::size_t(f[siz + 2]) << 8 | f[siz + 3]);
  f.insert(f.begin() + std::ptrdiff_t(at), bytes.begin(), bytes.end());
  // In a JP2 file, the codestream box's length, four bytes before its type, grows by the inserted
  // size.
  if (!picture_detail::IsJpeg2000Codestream(f.data(), f.size())) {
    const std::size_t box = std::string(f.begin(), f.end()).find("jp2c") - 4;
    PutBe32(f, box, Be32At(f, box) + std::uint32_t(bytes.size()));
  }
  return f;
}

// A JP2 file with the contents of its one colour box replaced, the boxes around it resized.
TBytes WithColourBox(TBytes f, const std::string& contents) {
  const std::string text(f.begin(), f.end());
  // Both boxes start four bytes before their type, where their length is stored.
  const std::size_t colr = text.find("colr") - 4, header = text.find("jp2h") - 4;
  const std::uint32_t old = Be32At(f, colr), now = std::uint32_t(8 + contents.size());
  // The old contents after the 8-byte box header are replaced.
  f.erase(f.begin() + std::ptrdiff_t(colr + 8), f.begin() + std::ptrdiff_t(colr + old));
  f.insert(f.begin() + std::ptrdiff_t(colr + 8), contents.begin(), contents.end());
  PutBe32(f, colr, now);
  // The header box grows or shrinks by the same difference.
  PutBe32(f, header, Be32At(f, header) - old + now);
  return f;
}

// The main header is walked marker by marker within the codestream: a segment reaching past it,
// an unknown marker OpenJPEG reads past, or a comment that is not one end in a refusal, never in
// a read past the end; a marker standing alone (FF30 to FF3F) holds nothing and the file turns.
TEST(OwnFormatTurn, MainHeaderIsWalkedWithinTheCodestream) {
  // Turned means the file is taken and reads back as the picture turned; Refused means a plain
  // EPictureError; Lost means EPictureWouldLose with a tag loss.
  enum class TEnd { Turned, Refused, Lost };
  const struct {
    const char* Name;
    std::string Bytes;
    TEnd End;
  } cases[] = {
      {"a marker alone", std::string("\xFF\x30", 2), TEnd::Turned},
      {"a marker alone followed by FFFF", std::string("\xFF\x30\xFF\xFF", 4), TEnd::Lost},
      {"an unknown marker", std::string("\xFF\x6E\x00\x06\x00\x01\x61\x62", 8), TEnd::Lost},
      {"an unknown marker of a length past the end", std::string("\xFF\x6E\xFF\xF0\x00\x01\x61\x62", 8),
       TEnd::Lost},
      {"a comment of a length past the end", std::string("\xFF\x64\xFF\xF0\x00\x01\x61\x62", 8),
       TEnd::Refused},
      {"a comment marker changed by one byte", std::string("\xFF\x34\x00\x06\x00\x01\x61\x62", 8),
       TEnd::Refused},
  };
  // Each case is tried in a raw codestream and in a JP2 file, where the codestream box must grow
  // too.
  for (const bool codestream : {true, false}) {
    const TBytes file = J2k({codestream, true, {8, 8, 8}}, 12, 8);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(codestream ? "J2K with " : "JP2 with ") + c.Name);
      const TBytes f = WithMainHeaderBytes(file, c.Bytes);
      try {
        const TBytes turned = TurnOwnFormat(f.data(), f.size(), TPictureFormat::Jpeg2000, 6);
        EXPECT_EQ(c.End, TEnd::Turned);
        EXPECT_EQ(LoadPictureFromMemory(turned.data(), turned.size()),
                  ApplyOrientation(LoadPictureFromMemory(file.data(), file.size()), 6));
      } catch (const EPictureWouldLose& e) {
        EXPECT_EQ(c.End, TEnd::Lost) << e.what();
        EXPECT_EQ(e.Loss, TPictureLoss::Tag) << e.what();
      } catch (const EPictureError& e) {
        EXPECT_EQ(c.End, TEnd::Refused) << e.what();
      }
    }
  }
}

// A colour space OpenJPEG cannot write again (an ICC profile, which it cannot write at all, and
// the named spaces it writes as none) is refused, also as the file's one colour box; the named
// ones it writes turn with the picture (see the table above).
TEST(OwnFormatTurn, ColourSpacesTheCoderCannotWriteAreRefused) {
  std::string profile(128, '\0');
  // A 128-byte profile header with the signature acsp at offset 36.
  profile.replace(36, 4, "acsp");
  const struct {
    const char* Name;
    TBytes File;
    TPictureLoss Loss;
  } cases[] = {
      {"an ICC profile",
       WithColourBox(J2k({false, true, {8, 8, 8}}, 12, 8), std::string("\2\0\0", 3) + profile),
       TPictureLoss::Tag},
      {"a grey ICC profile",
       WithColourBox(J2k({false, true, {8}}, 12, 8), std::string("\2\0\0", 3) + profile), TPictureLoss::Tag},
      {"CMYK", WithColourBox(J2k({false, true, {8, 8, 8, 8}}, 12, 8), std::string("\1\0\0\0\0\0\x0C", 7)),
       TPictureLoss::Inks},
      {"e-sYCC", WithColourBox(J2k({false, true, {8, 8, 8}}, 12, 8), std::string("\1\0\0\0\0\0\x18", 7)),
       TPictureLoss::Tag},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each file loads, so a refusal to turn comes from what the turn could not write again.
    ASSERT_NO_THROW(LoadPictureFromMemory(c.File.data(), c.File.size()));
    try {
      TurnOwnFormat(c.File.data(), c.File.size(), TPictureFormat::Jpeg2000, 6);
      ADD_FAILURE() << "turned";
    } catch (const EPictureWouldLose& e) {
      EXPECT_EQ(e.Loss, c.Loss) << e.what();
    }
  }
}

TEST(OwnFormatTurn, WhatWouldBeLostIsRefused) {
  // Boxes OpenJPEG would not write again: after the codestream, or in the picture's header.
  TBytes xml = J2k({false, true, {8, 8, 8}}, 12, 8);
  // Adds a box at the end of the jp2h box, growing that box's length in its low two bytes.
  auto inHeader = [&](const TBytes& box) {
    TBytes f = xml;
    const std::size_t header = std::string(f.begin(), f.end()).find("jp2h") - 4;
    const std::uint32_t n = (std::uint32_t(f[header + 2]) << 8 | f[header + 3]) + std::uint32_t(box.size());
    f[header + 2] = std::uint8_t(n >> 8), f[header + 3] = std::uint8_t(n);
    // header + n - box.size() is where the header box ended before the insert.
    f.insert(f.begin() + std::ptrdiff_t(header + n - box.size()), box.begin(), box.end());
    return f;
  };
  const TBytes resolution = inHeader(Box("res ", "")),
               icc = inHeader(Box("colr", std::string("\2\0\0icc", 6)));
  const TBytes box = Box("xml ", "<x/>");
  // The XML box goes after the codestream, at the file's end.
  xml.insert(xml.end(), box.begin(), box.end());
  const TBytes pnm = Pnm(5, 255, 3, 2);
  TBytes twoPnm = pnm;
  // Two whole PNM pictures, one after the other.
  twoPnm.insert(twoPnm.end(), pnm.begin(), pnm.end());
  // A comment between the rows of a plain file has no place once the rows turn.
  TBytes pnmComment = Pnm(2, 255, 3, 2);
  const std::string between = "# between the rows\n";
  // The last row, samples 101, 145 and 189, is 12 characters plus a newline, so the comment lands
  // just before that row.
  pnmComment.insert(pnmComment.end() - 1 - 3 * 4, between.begin(), between.end());
  TBytes lastPage = Pcx(8, 1, 1, 5, 3);
  // Cutting the second page to 200 bytes cuts its trailing palette short.
  lastPage.resize(200);
  const struct {
    const char* Name;
    TPictureFormat Format;
    TBytes File;
    TPictureLoss Loss;
  } cases[] = {
      {"a TGA developer area", TPictureFormat::Tga, Tga({2, 24, 0, 0, 0, "", true, true}, 7, 5),
       TPictureLoss::Tag},
      {"an XML box", TPictureFormat::Jpeg2000, xml, TPictureLoss::Tag},
      {"a resolution box", TPictureFormat::Jpeg2000, resolution, TPictureLoss::Tag},
      {"an ICC profile", TPictureFormat::Jpeg2000, icc, TPictureLoss::Tag},
      {"a subsampled component not covering the picture", TPictureFormat::Jpeg2000,
       J2k({false, true, {8, 8, 8}, false, 2, 2, OPJ_CLRSPC_SYCC}, 11, 8), TPictureLoss::Unspecified},
      {"two PNM pictures", TPictureFormat::Pnm, twoPnm, TPictureLoss::Frames},
      {"a comment among PNM samples", TPictureFormat::Pnm, pnmComment, TPictureLoss::Tag},
      {"a damaged DCX page", TPictureFormat::Dcx, Dcx({Pcx(8, 1, 1, 5, 3), lastPage}), TPictureLoss::Frames},
  };
  // Each file must be detected as its format, and its turn must then be refused with the expected
  // loss.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(DetectPictureFormat(c.File.data(), c.File.size()), c.Format);
    try {
      TurnOwnFormat(c.File.data(), c.File.size(), c.Format, 6);
      ADD_FAILURE() << "turned";
    } catch (const EPictureWouldLose& e) {
      EXPECT_EQ(e.Loss, c.Loss) << e.what();
    }
  }
}

// A PCX of 4 x 2 pixels of 8 bits whose one run of 8 crosses the end of its first line: the viewer
// decodes each line by itself, so the second line is not what the run says.
TBytes PcxRunAcrossLines() {
  // Window 0..3 by 0..1, 72 by 72, and one plane of 4 bytes per line, so two lines of 4 bytes are
  // expected.
  TBytes b{0x0A, 5, 1, 8};
  Add16(b, 0), Add16(b, 0), Add16(b, 3), Add16(b, 1), Add16(b, 72), Add16(b, 72);
  b.resize(65, 0);
  b.push_back(1), Add16(b, 4), Add16(b, 1);
  b.resize(128, 0);
  // One run byte 0xC8, a count of 8, of the value 0x11, covers both lines in a single packet.
  b.push_back(0xC8), b.push_back(0x11);
  // The marker and the 256-colour palette.
  b.push_back(0x0C);
  for (unsigned i = 0; i < 768; ++i) b.push_back(std::uint8_t(i * 7));
  return b;
}

// The damage the read-back proof must see: the bits gBits of the byte gFromEnd bytes before the
// end flipped.
std::size_t gFromEnd = 1;
std::uint8_t gBits = 1;
// XORs gBits into the byte gFromEnd from the end; gFromEnd must be between 1 and b.size().
void FlipByte(TBytes& b) {
  b[b.size() - gFromEnd] ^= gBits;
}

// Installs FlipByte as the turn's damage for as long as the object lives, and removes it when the
// object goes.
struct TDamageHook {
  TDamageHook() { SetTurnDamageForTests(FlipByte); }
  ~TDamageHook() { SetTurnDamageForTests(nullptr); }
};

TEST(OwnFormatTurn, AResultThatDoesNotShowThePictureTurnedIsRefused) {
  const TBytes pcx = PcxRunAcrossLines();
  ASSERT_EQ(DetectPictureFormat(pcx.data(), pcx.size()), TPictureFormat::Pcx);
  // Both a half turn and a quarter turn of this file are expected to be refused.
  for (const int op : {3, 6}) {
    try {
      TurnOwnFormat(pcx.data(), pcx.size(), TPictureFormat::Pcx, op);
      ADD_FAILURE() << "turned " << op;
    } catch (const EPictureWouldLose& e) {
      EXPECT_EQ(e.Loss, TPictureLoss::Unspecified);
      EXPECT_STREQ(e.what(), "PCX: the turned file would not show the picture turned");
    }
  }

  // A turner that wrote one bit amiss: every page, every image of an icon file and every sample
  // at its own precision is read back, also where the picture shown would not differ (the low
  // byte of a 16-bit sample, the AND mask of an icon with alpha, a page or icon not shown).
  TBytes png = EncodePng(IconPicture(6, 4));
  const TBytes pcxPage = Pcx(8, 3, 0, 12, 6);
  const struct {
    const char* Name;
    TBytes File;
    // Bytes counted back from the file's end; in the icon cases the last mask row of a 32-wide
    // image is 4 bytes long, so 4 reaches that row's first byte.
    std::size_t FromEnd;
    std::uint8_t Bits;  // the first pixel's where a byte holds several
  } cases[] = {
      {"WBMP", Wbmp(16, 3), 1, 0x80},
      {"PNM of 16 bits", Pnm(5, 65535, 11, 4), 1, 1},
      {"PNM of 16-bit colours", Pnm(6, 65535, 5, 3), 1, 1},
      {"plain PNM of 16 bits", Pnm(2, 65535, 5, 3), 2, 1},
      {"TGA", Tga({2, 24, 0x20, 0, 0, ""}, 7, 5), 1, 1},
      {"TGA of 15-bit colours and a bit spare", Tga({2, 16, 0x20, 0, 0, ""}, 7, 5), 1, 0x80},
      {"PCX", pcxPage, 1, 1},
      {"ICO mask", Ico(false, {{32, 4, IconDib(32, 32, 4)}}), 4, 0x80},
      {"ICO image not shown", Ico(false, {{32, 8, IconDib(32, 32, 8)}, {32, 4, IconDib(8, 32, 4)}}), 4, 0x80},
      {"DCX page not shown", Dcx({pcxPage, pcxPage}), 1, 1},
      {"PNG", png, 17, 1},
      {"BMP", EncodeBmp(IconPicture(5, 3)), 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Set before the hook is made, so FlipByte damages this case's chosen byte.
    gFromEnd = c.FromEnd, gBits = c.Bits;
    for (const int op : {3, 6}) {
      // The undamaged turn must succeed, so a refusal below can only come from the flipped bit.
      ASSERT_NO_THROW(TurnPictureFile(c.File, op, false));
      // The damage lasts only until the end of this loop pass.
      const TDamageHook damage;
      try {
        TurnPictureFile(c.File, op, false);
        ADD_FAILURE() << "a damaged result was taken, turn " << op;
      } catch (const EPictureWouldLose& e) {
        EXPECT_EQ(e.Loss, TPictureLoss::Unspecified) << e.what();
      }
    }
  }
}

// A small grey TIFF of 16 x 8 pixels of 8 bits, its pixels from byte 122.
TBytes GreyTiff() {
  // A little-endian TIFF whose first directory is at offset 8.
  TBytes b{'I', 'I', 42, 0};
  Add32(b, 8);
  // Tag, type and value: 16 x 8 pixels, 8 bits, no compression, black is zero, a strip at 122 of
  // 128 bytes, one sample per pixel and 8 rows per strip.
  const std::uint32_t entries[][3] = {{256, 3, 16},  {257, 3, 8}, {258, 3, 8}, {259, 3, 1},  {262, 3, 1},
                                      {273, 4, 122}, {277, 3, 1}, {278, 3, 8}, {279, 4, 128}};
  Add16(b, 9);
  for (const auto& e : entries) Add16(b, e[0]), Add16(b, e[1]), Add32(b, 1), Add32(b, e[2]);
  // A next-directory offset of 0 ends the list; 8 + 2 + 9 * 12 + 4 = 122, where the pixels start.
  Add32(b, 0);
  for (unsigned i = 0; i < 128; ++i) b.push_back(std::uint8_t(i * 3));
  return b;
}

TEST(OwnFormatTurn, DicmAtByte128LeavesAFileOfItsOwnFormat) {
  // The bytes of a picture may put "DICM" where a DICOM file has it, after its preamble.
  const auto dicm = [](TBytes b) {
    // Byte 128 lies inside each file's pixel data, so the picture stays readable.
    std::memcpy(b.data() + 128, "DICM", 4);
    return b;
  };
  const struct {
    const char* Name;
    TBytes File;
    TPictureFormat Format;
  } cases[] = {
      {"TIFF", dicm(GreyTiff()), TPictureFormat::Tiff},
      {"PCX", dicm(Pcx(8, 3, 0, 12, 6)), TPictureFormat::Pcx},
      {"TGA", dicm(Tga({2, 24, 0x20, 0, 0, ""}, 9, 9)), TPictureFormat::Tga},
      {"TGA coded in runs", dicm(Tga({10, 24, 0x20, 0, 0, ""}, 9, 9)), TPictureFormat::Tga},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DetectPictureFormat(c.File.data(), c.File.size()), c.Format);
    TPictureInfo info;
    EXPECT_NO_THROW(LoadPictureFromMemory(c.File.data(), c.File.size(), 0, 0, &info));
    EXPECT_EQ(info.Format, c.Format);
    // TIFF is only checked for detection and loading here.
    if (c.Format != TPictureFormat::Tiff) {
      TBytes turned;
      EXPECT_NO_THROW(turned = TurnPictureFile(c.File, 3, false));
      // The turned file must still be detected as its own format.
      EXPECT_EQ(DetectPictureFormat(turned.data(), turned.size()), c.Format);
    }
  }
}

TEST(OwnFormatTurn, AFileIsTurnedOnlyByTheLayoutOfItsOwnFormat) {
  // A PNM file read by a TGA's layout: its comment gives a colour map that the file holds and a
  // picture of 31354 x 31354 pixels of 16 bytes coded in runs, which the PNM read first does not
  // check: 15 GB to decode into.
  TBytes pnm;
  AddText(pnm, "P6\n#\t\t\t\t\t\t\t\tzzzzz" + std::string(5000, ' ') + "\n2 2\n255\n");
  // Twelve bytes of samples for the 2 x 2 colour picture.
  pnm.resize(pnm.size() + 12, 0x40);
  const struct {
    const char* Name;
    TBytes File;
    TPictureFormat Claimed;
  } cases[] = {
      {"PNM as TGA", pnm, TPictureFormat::Tga},
      {"TGA as PNM", Tga({2, 24, 0x20, 0, 0, ""}, 7, 5), TPictureFormat::Pnm},
      {"PCX as DCX", Pcx(8, 3, 0, 12, 6), TPictureFormat::Dcx},
      {"WBMP as ICO", Wbmp(16, 3), TPictureFormat::Ico},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Detection does not give the claimed format, so the turn must reject the file by that
    // format's own layout.
    ASSERT_NE(DetectPictureFormat(c.File.data(), c.File.size()), c.Claimed);
    try {
      TurnOwnFormat(c.File.data(), c.File.size(), c.Claimed, 6);
      ADD_FAILURE() << "turned";
    } catch (const EPictureWouldLose& e) {
      // A loss would mean the file had been taken as the claimed format.
      ADD_FAILURE() << e.what();
    } catch (const EPictureError& e) {
      // The refusal must name the claimed format.
      EXPECT_EQ(std::string(e.what()),
                std::string(PictureFormatName(c.Claimed)) + ": the file is not of this format");
    }
  }
}

}  // namespace
}  // namespace lumetra
