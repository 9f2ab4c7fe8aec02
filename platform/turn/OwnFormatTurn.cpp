#include "platform/turn/OwnFormatTurn.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/ByteRange.h"
#include "platform/pixels/Orientation.h"
#include "platform/pixels/PictureError.h"
#include "platform/turn/PngTurn.h"

namespace lumetra {

namespace {

// ---------------------------------------------------------------------------- the samples

// One destination row is a walk through the source from a first cell by a fixed step; the cell
// size is a constant where it matters, so the copy of a cell is a move of a register or two.
template <std::size_t N>
void WalkRow(const std::uint8_t* src, std::ptrdiff_t first, std::ptrdiff_t step, std::size_t count,
             std::size_t cell, std::uint8_t* d) {
  const std::size_t bytes = N ? N : cell;
  for (std::size_t x = 0; x < count; ++x, first += step, d += bytes) std::memcpy(d, src + first, bytes);
}

using TWalk = void (*)(const std::uint8_t*, std::ptrdiff_t, std::ptrdiff_t, std::size_t, std::size_t,
                       std::uint8_t*);

TWalk WalkFor(std::size_t cell) {
  switch (cell) {
    case 1:
      return WalkRow<1>;
    case 2:
      return WalkRow<2>;
    case 3:
      return WalkRow<3>;
    case 4:
      return WalkRow<4>;
    case 6:
      return WalkRow<6>;
    case 8:
      return WalkRow<8>;
    default:
      return WalkRow<0>;
  }
}

using TIn = picture_detail::TByteRange;

void Put16(std::uint8_t* at, unsigned v) {
  at[0] = std::uint8_t(v), at[1] = std::uint8_t(v >> 8);
}
void Put32(std::uint8_t* at, std::uint32_t v) {
  Put16(at, v & 0xFFFF), Put16(at + 2, v >> 16);
}
void Swap16(std::uint8_t* a, std::uint8_t* b) {
  std::swap(a[0], b[0]), std::swap(a[1], b[1]);
}
void Append(std::vector<std::uint8_t>& out, const std::uint8_t* from, std::size_t len) {
  out.insert(out.end(), from, from + len);
}

// ---------------------------------------------------------------------------------- TGA

constexpr char kTgaSignature[18] = "TRUEVISION-XFILE.";  // with its final zero
constexpr std::size_t kTgaExtension = 495, kTgaCorrection = 256 * 4 * 2;

// The cells of a TGA picture, one pixel each, as stored (run-length coding undone).
std::vector<std::uint8_t> TgaCells(const TIn& in, std::size_t& at, std::size_t count, std::size_t px,
                                   bool rle) {
  if (!rle) {
    in.Need(at, count * px);
    at += count * px;
    return std::vector<std::uint8_t>(in.p + at - count * px, in.p + at);
  }
  std::vector<std::uint8_t> cells(count * px);
  for (std::size_t i = 0; i < count;) {
    const unsigned head = in.U8(at++);
    const std::size_t run = std::min<std::size_t>((head & 0x7F) + 1, count - i);
    if (head & 0x80) {
      in.Need(at, px);
      for (std::size_t k = 0; k < run; ++k) std::memcpy(&cells[(i + k) * px], in.p + at, px);
      at += px;
    } else {
      in.Need(at, run * px);
      std::memcpy(&cells[i * px], in.p + at, run * px);
      at += run * px;
    }
    i += run;
  }
  return cells;
}

// One row of cells coded in runs and literal packets, none running into the next row.
void AppendTgaRow(std::vector<std::uint8_t>& out, const std::uint8_t* row, std::size_t width,
                  std::size_t px) {
  auto same = [&](std::size_t a, std::size_t b) { return std::memcmp(row + a * px, row + b * px, px) == 0; };
  for (std::size_t i = 0; i < width;) {
    std::size_t run = 1;
    while (i + run < width && run < 128 && same(i, i + run)) ++run;
    if (run > 1) {
      out.push_back(std::uint8_t(0x80 | (run - 1)));
      Append(out, row + i * px, px);
      i += run;
      continue;
    }
    std::size_t literal = 1;
    while (i + literal < width && literal < 128 &&
           !(i + literal + 1 < width && same(i + literal, i + literal + 1)))
      ++literal;
    out.push_back(std::uint8_t(literal - 1));
    Append(out, row + i * px, literal * px);
    i += literal;
  }
}

std::vector<std::uint8_t> TurnTga(const std::uint8_t* data, std::size_t size, int turn) {
  const TIn in{data, size, "TGA"};
  in.Need(0, 18);
  const unsigned idLength = data[0], mapType = data[1], type = data[2], mapLength = in.U16(5);
  const unsigned mapBits = data[7], width = in.U16(12), height = in.U16(14), bits = data[16],
                 descriptor = data[17];
  const bool rle = type & 8;
  const std::size_t px = (bits + 7) / 8,
                    mapBytes = mapType ? std::size_t(mapLength) * ((mapBits + 7) / 8) : 0;
  std::size_t at = 18 + idLength + mapBytes;
  in.Need(0, at);
  const std::size_t pixelsAt = at;
  std::vector<std::uint8_t> cells = TgaCells(in, at, std::size_t(width) * height, px, rle);
  const std::size_t pixelsEnd = at;

  // The rows as stored, bottom row first unless the descriptor says otherwise: the stored grid is
  // shown mirrored, so it turns by the mirror, the turn and the mirror back.
  const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
  const int mirror = topDown ? (rightToLeft ? 2 : 1) : (rightToLeft ? 3 : 4);
  const int op = ComposeOrientations(ComposeOrientations(mirror, turn), mirror);
  const bool swaps = OrientationSwapsSides(op);
  const std::size_t newWidth = swaps ? height : width, newHeight = swaps ? width : height;
  cells = TurnCells(cells.data(), width, height, px, op);

  // Past the pixels: the footer of a TGA 2 file names its extension and developer areas;
  // without one, whatever follows stays as it was.
  const bool footer = size - pixelsEnd >= 26 && std::memcmp(data + size - 18, kTgaSignature, 18) == 0;
  const std::uint32_t extensionAt = footer ? in.U32(size - 26) : 0,
                      developerAt = footer ? in.U32(size - 22) : 0;
  if (developerAt)
    throw EPictureWouldLose(TPictureLoss::Tag, "TGA: the developer area holds data of another program");

  std::vector<std::uint8_t> out(data, data + pixelsAt);
  Put16(&out[12], unsigned(newWidth)), Put16(&out[14], unsigned(newHeight));
  std::vector<std::size_t> rowStarts(newHeight);
  for (std::size_t y = 0; y < newHeight; ++y) {
    rowStarts[y] = out.size();
    const std::uint8_t* row = cells.data() + y * newWidth * px;
    if (rle)
      AppendTgaRow(out, row, newWidth, px);
    else
      Append(out, row, newWidth * px);
  }
  if (!footer) {
    Append(out, data + pixelsEnd, size - pixelsEnd);
    return out;
  }
  std::uint32_t newExtensionAt = 0;
  if (extensionAt) {
    in.Need(extensionAt, kTgaExtension);
    if (in.U16(extensionAt) != kTgaExtension)
      throw EPictureWouldLose(TPictureLoss::Tag, "TGA: an extension area of another version");
    std::array<std::uint8_t, kTgaExtension> ext;
    std::memcpy(ext.data(), data + extensionAt, kTgaExtension);
    if (swaps) Swap16(&ext[474], &ext[476]);  // pixel aspect: width over height
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    const int stamp[6] = {local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
                          local.tm_hour,    local.tm_min,  local.tm_sec};
    for (int i = 0; i < 6; ++i) Put16(&ext[367 + 2 * std::size_t(i)], unsigned(stamp[i]));
    const std::uint32_t correctionAt = in.U32(extensionAt + 482), stampAt = in.U32(extensionAt + 486),
                        linesAt = in.U32(extensionAt + 490);
    if (correctionAt) {
      in.Need(correctionAt, kTgaCorrection);
      Put32(&ext[482], std::uint32_t(out.size()));
      Append(out, data + correctionAt, kTgaCorrection);
    }
    if (stampAt) {
      // The postage stamp: a small picture of the same pixels, stored without runs, turned too.
      const unsigned w = in.U8(stampAt), h = in.U8(stampAt + 1);
      in.Need(stampAt + 2, std::size_t(w) * h * px);
      Put32(&ext[486], std::uint32_t(out.size()));
      out.push_back(std::uint8_t(swaps ? h : w)), out.push_back(std::uint8_t(swaps ? w : h));
      const std::vector<std::uint8_t> small = TurnCells(data + stampAt + 2, w, h, px, op);
      Append(out, small.data(), small.size());
    }
    if (linesAt) {
      // The scan line table locates the rows, which the turn moved: made anew.
      Put32(&ext[490], std::uint32_t(out.size()));
      const std::size_t start = out.size();
      out.resize(start + newHeight * 4);
      for (std::size_t y = 0; y < newHeight; ++y) Put32(&out[start + y * 4], std::uint32_t(rowStarts[y]));
    }
    newExtensionAt = std::uint32_t(out.size());
    Append(out, ext.data(), ext.size());
  }
  std::uint8_t tail[26] = {};
  Put32(tail, newExtensionAt);
  std::memcpy(tail + 8, kTgaSignature, 18);
  Append(out, tail, sizeof tail);
  return out;
}

// ---------------------------------------------------------------------------------- PCX

std::vector<std::uint8_t> TurnPcx(const std::uint8_t* data, std::size_t size, int turn) {
  const TIn in{data, size, "PCX"};
  in.Need(0, 128);
  const unsigned bits = data[3], planes = data[65], stride = in.U16(66);
  const bool rle = data[2] == 1;
  const unsigned x0 = in.U16(4), y0 = in.U16(6), x1 = in.U16(8), y1 = in.U16(10);
  if (x1 < x0 || y1 < y0 || planes == 0) throw EPictureError("PCX: damaged header");
  const std::size_t width = x1 - x0 + 1, height = y1 - y0 + 1, line = std::size_t(planes) * stride;
  if (std::size_t(stride) * 8 < width * bits) throw EPictureError("PCX: damaged header");
  CheckPictureSize(std::int64_t(width), std::int64_t(height), PictureLimits(), "PCX");
  // Every coded byte stands for 63 at most: a file far too short is refused before allocating.
  if (!rle) in.Need(128, line * height);
  if (rle && (size - 128) * 63 < line * height) throw EPictureError("PCX: the file ends early");
  std::vector<std::uint8_t> scan(line * height);
  std::size_t at = 128;
  if (!rle) {
    std::memcpy(scan.data(), data + at, scan.size());
    at += scan.size();
  }
  for (std::size_t i = 0; rle && i < scan.size();) {
    const unsigned b = in.U8(at++);
    if ((b & 0xC0) == 0xC0) {
      const std::size_t run = std::min<std::size_t>(b & 0x3F, scan.size() - i);
      std::fill_n(scan.begin() + std::ptrdiff_t(i), run, std::uint8_t(in.U8(at++)));
      i += run;
    } else {
      scan[i++] = std::uint8_t(b);
    }
  }
  const std::size_t pixelsEnd = at;

  const bool swaps = OrientationSwapsSides(turn);
  const std::size_t newWidth = swaps ? height : width, newHeight = swaps ? width : height;
  std::size_t newStride = (newWidth * bits + 7) / 8;
  newStride += newStride & 1;  // rows of an even number of bytes, as readers expect
  if (newStride > 0xFFFF || newWidth > 0x10000 || newHeight > 0x10000)
    throw EPictureError("PCX: the turned picture is too large for its header");
  // Each plane is a picture of its own, its rows a whole scan line apart.
  std::vector<std::vector<std::uint8_t>> turned(planes);
  for (unsigned p = 0; p < planes; ++p)
    turned[p] = TurnRows(scan.data() + std::size_t(p) * stride, width, height, line, bits, turn, newStride);

  std::vector<std::uint8_t> out(data, data + 128);
  Put16(&out[8], unsigned(x0 + newWidth - 1)), Put16(&out[10], unsigned(y0 + newHeight - 1));
  if (swaps) Swap16(&out[12], &out[14]);  // dots per inch
  Put16(&out[66], unsigned(newStride));
  for (std::size_t y = 0; y < newHeight; ++y)
    for (unsigned p = 0; p < planes; ++p) {
      const std::uint8_t* row = turned[p].data() + y * newStride;
      if (!rle) {
        Append(out, row, newStride);
        continue;
      }
      for (std::size_t i = 0; i < newStride;) {
        std::size_t run = 1;
        while (i + run < newStride && run < 63 && row[i + run] == row[i]) ++run;
        if (run > 1 || row[i] >= 0xC0) out.push_back(std::uint8_t(0xC0 | run));
        out.push_back(row[i]);
        i += run;
      }
    }
  // What follows the pixels, the 256-colour palette of an 8-bit picture, stays after them.
  Append(out, data + pixelsEnd, size - pixelsEnd);
  return out;
}

// Every page of a DCX file, each a PCX file its table locates, turned.
std::vector<std::uint8_t> TurnDcx(const std::uint8_t* data, std::size_t size, int turn) {
  const TIn in{data, size, "DCX"};
  std::vector<std::uint32_t> pages;
  for (std::size_t at = 4; pages.size() < 1023; at += 4) {
    const std::uint32_t page = in.U32(at);
    if (!page) break;
    if (page < 8 || page >= size) throw EPictureError("DCX: a page lies outside the file");
    pages.push_back(page);
  }
  if (pages.empty()) throw EPictureError("DCX: the first page is missing");
  std::vector<std::uint32_t> sorted = pages;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t table = std::max<std::size_t>(sorted.front(), 4 + (pages.size() + 1) * 4);
  std::vector<std::uint8_t> out(table, 0);
  std::memcpy(out.data(), data, 4);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto next = std::upper_bound(sorted.begin(), sorted.end(), pages[i]);
    const std::size_t end = next == sorted.end() ? size : *next;
    std::vector<std::uint8_t> page;
    try {
      page = TurnOwnFormat(data + pages[i], end - pages[i], TPictureFormat::Pcx, turn);
    } catch (const EPictureError& e) {
      throw EPictureWouldLose(TPictureLoss::Frames,
                              "DCX: page " + std::to_string(i + 1) + " cannot be turned: " + e.what());
    }
    if (out.size() > 0xFFFFFFFFu) throw EPictureError("DCX: the turned file is too large");
    Put32(&out[4 + i * 4], std::uint32_t(out.size()));
    Append(out, page.data(), page.size());
  }
  return out;
}

// ------------------------------------------------------------------------------ ICO/CUR

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One picture of an icon directory as a DIB (header, palette, colour rows and AND mask, both
// bottom row first), turned.
std::vector<std::uint8_t> TurnIconDib(const TIn& in, int turn, int& width, int& height) {
  const std::uint32_t header = in.U32(0), compression = in.U32(16), colours = in.U32(32);
  const std::int32_t w = std::int32_t(in.U32(4)), doubleHeight = std::int32_t(in.U32(8));
  const unsigned bits = in.U16(14);
  if (header < 40 || header > 4096 || w <= 0 || doubleHeight <= 0 || doubleHeight % 2)
    throw EPictureError("ICO: damaged picture header");
  if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) ||
      !(compression == 0 || (compression == 3 && (bits == 16 || bits == 32))))
    throw EPictureError("ICO: unsupported picture of " + std::to_string(bits) + " bits");
  const std::int32_t h = doubleHeight / 2;
  CheckPictureSize(w, h, PictureLimits(), "ICO");
  width = w, height = h;
  // Where the rows start, as the viewer finds them.
  std::size_t pixelsAt = header + (compression == 3 && header == 40 ? 12 : 0);
  if (bits <= 8) pixelsAt += std::size_t(colours && colours < (1u << bits) ? colours : 1u << bits) * 4;
  const std::size_t stride = (std::size_t(w) * bits + 31) / 32 * 4,
                    maskStride = (std::size_t(w) + 31) / 32 * 4;
  in.Need(pixelsAt, stride * std::size_t(h));
  const std::size_t maskAt = pixelsAt + stride * std::size_t(h);
  const bool mask = in.Has(maskAt, maskStride * std::size_t(h));

  const int op = ComposeOrientations(ComposeOrientations(4, turn), 4);
  const bool swaps = OrientationSwapsSides(op);
  const std::size_t nw = std::size_t(swaps ? h : w), nh = std::size_t(swaps ? w : h);
  const std::size_t newStride = (nw * bits + 31) / 32 * 4, newMaskStride = (nw + 31) / 32 * 4;
  std::vector<std::uint8_t> out(in.p, in.p + pixelsAt);
  Put32(&out[4], std::uint32_t(nw)), Put32(&out[8], std::uint32_t(nh * 2));
  if (in.U32(20)) Put32(&out[20], std::uint32_t((newStride + (mask ? newMaskStride : 0)) * nh));
  if (swaps) Swap16(&out[24], &out[28]), Swap16(&out[26], &out[30]);  // pixels per metre
  std::vector<std::uint8_t> rows =
      TurnRows(in.p + pixelsAt, std::size_t(w), std::size_t(h), stride, bits, op, newStride);
  Append(out, rows.data(), rows.size());
  std::size_t end = maskAt;
  if (mask) {
    rows = TurnRows(in.p + maskAt, std::size_t(w), std::size_t(h), maskStride, 1, op, newMaskStride);
    Append(out, rows.data(), rows.size());
    end += maskStride * std::size_t(h);
  }
  Append(out, in.p + end, in.n - end);
  return out;
}

std::vector<std::uint8_t> TurnIco(const std::uint8_t* data, std::size_t size, int turn) {
  const TIn in{data, size, "ICO"};
  const bool cursor = in.U16(2) == 2;
  const unsigned count = in.U16(4);
  in.Need(6, std::size_t(count) * 16);
  std::vector<std::uint8_t> out(data, data + 6 + std::size_t(count) * 16);
  for (unsigned i = 0; i < count; ++i) {
    std::uint8_t* e = &out[6 + std::size_t(i) * 16];
    const std::uint32_t length = in.U32(6 + std::size_t(i) * 16 + 8),
                        at = in.U32(6 + std::size_t(i) * 16 + 12);
    in.Need(at, length);
    const TIn picture{data + at, length, "ICO"};
    int w = 0, h = 0;
    std::vector<std::uint8_t> turned;
    if (length >= 24 && std::memcmp(data + at, kPngSignature, 8) == 0) {
      turned = TurnPng(data + at, length, turn);
      auto be32 = [&](std::size_t o) {
        return int(std::uint32_t(data[at + o]) << 24 | std::uint32_t(data[at + o + 1]) << 16 |
                   std::uint32_t(data[at + o + 2]) << 8 | data[at + o + 3]);
      };
      w = be32(16), h = be32(20);
    } else {
      turned = TurnIconDib(picture, turn, w, h);
    }
    if (OrientationSwapsSides(turn)) std::swap(e[0], e[1]);
    if (cursor) {
      int x = int(in.U16(6 + std::size_t(i) * 16 + 4)), y = int(in.U16(6 + std::size_t(i) * 16 + 6));
      TurnPoint(x, y, w, h, turn);
      Put16(e + 4, unsigned(x)), Put16(e + 6, unsigned(y));
    }
    Put32(e + 8, std::uint32_t(turned.size())), Put32(e + 12, std::uint32_t(out.size()));
    Append(out, turned.data(), turned.size());
  }
  return out;
}

// ---------------------------------------------------------------------------------- PNM

bool PnmSpace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the numbers of a PNM file where the viewer reads them: white space and comments skipped.
struct TPnmText {
  const std::uint8_t* p;
  std::size_t n, at;
  bool comments = false;  // a comment was skipped

  void Skip() {
    while (at < n && (PnmSpace(p[at]) || p[at] == '#')) {
      if (p[at] == '#') {
        comments = true;
        while (at < n && p[at] != '\n' && p[at] != '\r') ++at;
      } else {
        ++at;
      }
    }
  }
  // A number, and where its digits start.
  unsigned Number(std::size_t& start, unsigned digits = 0) {
    Skip();
    start = at;
    std::uint64_t v = 0;
    while (at < n && p[at] >= '0' && p[at] <= '9' && (!digits || at - start < digits))
      if ((v = v * 10 + (p[at++] - '0')) > 0xFFFFFFFFu) break;
    if (at == start || v > (1u << 30)) throw EPictureError("PNM: a number is missing or out of range");
    return unsigned(v);
  }
};

// Plain samples written as netpbm writes them: lines of at most 70 characters, each row on a
// line of its own.
void AppendPlainRows(std::vector<std::uint8_t>& out, const std::uint16_t* v, std::size_t perRow,
                     std::size_t rows, bool bits) {
  for (std::size_t y = 0; y < rows; ++y) {
    std::size_t column = 0;
    for (std::size_t i = 0; i < perRow; ++i) {
      char text[8];
      const int len = std::snprintf(text, sizeof text, "%u", unsigned(v[y * perRow + i]));
      if (column && column + len + (bits ? 0 : 1) > 70) out.push_back('\n'), column = 0;
      if (column && !bits) out.push_back(' '), ++column;
      out.insert(out.end(), text, text + len);
      column += std::size_t(len);
    }
    out.push_back('\n');
  }
}

std::vector<std::uint8_t> TurnPnm(const std::uint8_t* data, std::size_t size, int turn) {
  const int kind = data[1] - '0';
  TPnmText text{data, size, 2};
  std::size_t widthAt = 0, heightAt = 0, maxAt = 0;
  const unsigned width = text.Number(widthAt);
  const std::size_t widthEnd = text.at;
  const unsigned height = text.Number(heightAt);
  const std::size_t heightEnd = text.at;
  const unsigned maxval = (kind == 1 || kind == 4) ? 1 : text.Number(maxAt);
  if (maxval == 0 || maxval > 65535) throw EPictureError("PNM: the maximum value is out of range");
  CheckPictureSize(width, height, PictureLimits(), "PNM");
  const std::size_t channels = (kind == 3 || kind == 6) ? 3 : 1;
  const bool swaps = OrientationSwapsSides(turn);
  const std::size_t newWidth = swaps ? height : width, newHeight = swaps ? width : height;

  // The header as it stands, comments and all, with the sides exchanged where they turned.
  std::vector<std::uint8_t> out(data, data + widthAt);
  const std::string w = std::to_string(newWidth), h = std::to_string(newHeight);
  out.insert(out.end(), w.begin(), w.end());
  Append(out, data + widthEnd, heightAt - widthEnd);
  out.insert(out.end(), h.begin(), h.end());
  std::size_t at = text.at;
  Append(out, data + heightEnd, at - heightEnd);

  if (kind >= 4) {
    // Exactly one white-space character ends the header of a raw file.
    if (at >= size) throw EPictureError("PNM: the file ends early");
    out.push_back(data[at++]);
    const unsigned bits = kind == 4 ? 1 : unsigned(channels) * (maxval > 255 ? 16 : 8);
    const std::size_t stride = (std::size_t(width) * bits + 7) / 8, newStride = (newWidth * bits + 7) / 8;
    TIn{data, size, "PNM"}.Need(at, stride * height);
    const std::vector<std::uint8_t> rows = TurnRows(data + at, width, height, stride, bits, turn, newStride);
    Append(out, rows.data(), rows.size());
    at += stride * height;
  } else {
    // Each sample takes at least one character: a file far too short is refused before allocating.
    if (size - at < std::size_t(width) * height * channels) throw EPictureError("PNM: the file ends early");
    text.comments = false;
    std::vector<std::uint16_t> samples(std::size_t(width) * height * channels);
    std::size_t start = 0;
    for (std::uint16_t& s : samples) {
      const unsigned v = text.Number(start, kind == 1 ? 1 : 0);
      if (v > (kind == 1 ? 1u : 65535u)) throw EPictureError("PNM: a sample is out of range");
      s = std::uint16_t(v);
    }
    if (text.comments)
      throw EPictureWouldLose(TPictureLoss::Tag, "PNM: comments among the samples would lose their places");
    const std::vector<std::uint8_t> turned =
        TurnCells(reinterpret_cast<const std::uint8_t*>(samples.data()), width, height, channels * 2, turn);
    out.push_back('\n');
    AppendPlainRows(out, reinterpret_cast<const std::uint16_t*>(turned.data()), newWidth * channels,
                    newHeight, kind == 1);
    at = text.at;
    while (at < size && PnmSpace(data[at])) ++at;
  }
  // Another picture after the first (netpbm writes several into one file) would stay unturned.
  std::size_t next = at;
  while (next < size && PnmSpace(data[next])) ++next;
  if (size - next >= 2 && data[next] == 'P' && data[next + 1] >= '1' && data[next + 1] <= '7')
    throw EPictureWouldLose(TPictureLoss::Frames, "PNM: the file holds more than one picture");
  Append(out, data + at, size - at);
  return out;
}

// --------------------------------------------------------------------------------- WBMP

void AppendWbmpNumber(std::vector<std::uint8_t>& out, std::size_t v) {
  std::uint8_t groups[5];
  int n = 0;
  do groups[n++] = std::uint8_t(v & 0x7F), v >>= 7;
  while (v);
  while (n-- > 0) out.push_back(std::uint8_t(groups[n] | (n ? 0x80 : 0)));
}

std::vector<std::uint8_t> TurnWbmp(const std::uint8_t* data, std::size_t size, int turn) {
  std::size_t at = 2;  // type 0 and its fixed header byte: the viewer reads no other
  std::uint32_t side[2] = {0, 0};
  for (std::uint32_t& v : side) {
    int k = 0;
    do {
      if (at >= size || ++k > 4) throw EPictureError("WBMP: damaged header");
      v = v << 7 | (data[at] & 0x7F);
    } while (data[at++] & 0x80);
  }
  const std::size_t width = side[0], height = side[1], stride = (width + 7) / 8;
  CheckPictureSize(std::int64_t(width), std::int64_t(height), PictureLimits(), "WBMP");
  TIn{data, size, "WBMP"}.Need(at, stride * height);
  const bool swaps = OrientationSwapsSides(turn);
  const std::size_t newWidth = swaps ? height : width, newHeight = swaps ? width : height;
  std::vector<std::uint8_t> out(data, data + 2);
  AppendWbmpNumber(out, newWidth);
  AppendWbmpNumber(out, newHeight);
  const std::vector<std::uint8_t> rows =
      TurnRows(data + at, width, height, stride, 1, turn, (newWidth + 7) / 8);
  Append(out, rows.data(), rows.size());
  return out;
}

}  // namespace

std::vector<std::uint8_t> TurnCells(const std::uint8_t* cells, std::size_t width, std::size_t height,
                                    std::size_t cellBytes, int op) {
  op = NormalOrientation(op);
  const bool swaps = OrientationSwapsSides(op);
  const std::size_t dw = swaps ? height : width, dh = swaps ? width : height;
  std::vector<std::uint8_t> out(width * height * cellBytes);
  if (out.empty()) return out;
  const auto cell = std::ptrdiff_t(cellBytes), stride = std::ptrdiff_t(width) * cell;
  const std::ptrdiff_t lastRow = std::ptrdiff_t(height - 1) * stride,
                       lastColumn = std::ptrdiff_t(width - 1) * cell;
  const TWalk walk = WalkFor(cellBytes);
  for (std::size_t y = 0; y < dh; ++y) {
    const auto iy = std::ptrdiff_t(y);
    std::ptrdiff_t first = 0, step = 0;
    switch (op) {
      case 1:
        first = iy * stride, step = cell;
        break;
      case 2:
        first = iy * stride + lastColumn, step = -cell;
        break;
      case 3:
        first = lastRow - iy * stride + lastColumn, step = -cell;
        break;
      case 4:
        first = lastRow - iy * stride, step = cell;
        break;
      case 5:
        first = iy * cell, step = stride;
        break;
      case 6:
        first = lastRow + iy * cell, step = -stride;
        break;
      case 7:
        first = lastRow + lastColumn - iy * cell, step = -stride;
        break;
      default:  // 8
        first = lastColumn - iy * cell, step = stride;
        break;
    }
    walk(cells, first, step, dw, cellBytes, out.data() + y * dw * cellBytes);
  }
  return out;
}

std::vector<std::uint8_t> TurnRows(const std::uint8_t* rows, std::size_t width, std::size_t height,
                                   std::size_t stride, unsigned bits, int op, std::size_t outStride) {
  // Samples below a byte are spread to a byte each, turned, and packed again.
  const bool packed = bits < 8;
  const std::size_t cell = packed ? 1 : bits / 8, perByte = packed ? 8 / bits : 1;
  const unsigned mask = packed ? (1u << bits) - 1 : 0;
  std::vector<std::uint8_t> cells(width * height * cell);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* s = rows + y * stride;
    std::uint8_t* d = cells.data() + y * width * cell;
    if (!packed) {
      std::memcpy(d, s, width * cell);
      continue;
    }
    for (std::size_t x = 0; x < width; ++x)
      d[x] = std::uint8_t((s[x / perByte] >> (8 - bits - (x % perByte) * bits)) & mask);
  }
  cells = TurnCells(cells.data(), width, height, cell, op);
  const bool swaps = OrientationSwapsSides(op);
  const std::size_t dw = swaps ? height : width, dh = swaps ? width : height;
  std::vector<std::uint8_t> out(outStride * dh, 0);
  for (std::size_t y = 0; y < dh; ++y) {
    const std::uint8_t* s = cells.data() + y * dw * cell;
    std::uint8_t* d = out.data() + y * outStride;
    if (!packed) {
      std::memcpy(d, s, dw * cell);
      continue;
    }
    for (std::size_t x = 0; x < dw; ++x)
      d[x / perByte] |= std::uint8_t(s[x] << (8 - bits - (x % perByte) * bits));
  }
  return out;
}

void TurnPoint(int& x, int& y, int width, int height, int op) noexcept {
  const int sx = std::clamp(x, 0, std::max(width - 1, 0)), sy = std::clamp(y, 0, std::max(height - 1, 0));
  const int rx = width - 1 - sx, ry = height - 1 - sy;
  switch (NormalOrientation(op)) {
    case 1:
      x = sx, y = sy;
      break;
    case 2:
      x = rx, y = sy;
      break;
    case 3:
      x = rx, y = ry;
      break;
    case 4:
      x = sx, y = ry;
      break;
    case 5:
      x = sy, y = sx;
      break;
    case 6:
      x = ry, y = sx;
      break;
    case 7:
      x = ry, y = rx;
      break;
    default:  // 8
      x = sy, y = rx;
      break;
  }
}

bool IsOwnFormatTurned(TPictureFormat format) noexcept {
  switch (format) {
    case TPictureFormat::Tga:
    case TPictureFormat::Pcx:
    case TPictureFormat::Dcx:
    case TPictureFormat::Ico:
    case TPictureFormat::Pnm:
    case TPictureFormat::Wbmp:
    case TPictureFormat::Jpeg2000:
      return true;
    default:
      return false;
  }
}

std::vector<std::uint8_t> TurnOwnFormat(const std::uint8_t* data, std::size_t size, TPictureFormat format,
                                        int turn) {
  // Read first as the viewer reads it: a file it cannot read is not written, and every size the
  // turners below allocate for has been checked against the data.
  const TBitmap32 before = LoadPictureFromMemory(data, size);
  std::vector<std::uint8_t> out;
  switch (format) {
    case TPictureFormat::Tga:
      out = TurnTga(data, size, turn);
      break;
    case TPictureFormat::Pcx:
      out = TurnPcx(data, size, turn);
      break;
    case TPictureFormat::Dcx:
      out = TurnDcx(data, size, turn);
      break;
    case TPictureFormat::Ico:
      out = TurnIco(data, size, turn);
      break;
    case TPictureFormat::Pnm:
      out = TurnPnm(data, size, turn);
      break;
    case TPictureFormat::Wbmp:
      out = TurnWbmp(data, size, turn);
      break;
    case TPictureFormat::Jpeg2000:
      out = TurnJpeg2000(data, size, turn);
      break;
    default:
      throw EPictureWouldLose(TPictureLoss::Format, std::string(PictureFormatName(format)) +
                                                        ": pictures of this format cannot be written back");
  }
  // What the file shows after the turn must be what it showed, turned: anything else would be a
  // loss this writer did not foresee.
  TPictureInfo info;
  const TBitmap32 after = LoadPictureFromMemory(out.data(), out.size(), 0, 0, &info);
  if (info.Format != format || after != ApplyOrientation(before, turn))
    throw EPictureWouldLose(
        TPictureLoss::Unspecified,
        std::string(PictureFormatName(format)) + ": the turned file would not show the picture turned");
  return out;
}

}  // namespace lumetra
