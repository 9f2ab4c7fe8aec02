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
#include "platform/turn/TurnProof.h"

namespace lumetra {

namespace {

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
  TTgaStored stored = ReadTgaStored(data, size);
  const std::size_t width = stored.Width, height = stored.Height, px = stored.Px, pixelsAt = stored.PixelsAt,
                    pixelsEnd = stored.PixelsEnd;
  const bool rle = data[2] & 8;
  std::vector<std::uint8_t>& cells = stored.Cells;
  // The stored grid is shown mirrored, so it turns by the mirror, the turn and the mirror back.
  const int op = ComposeOrientations(ComposeOrientations(stored.Mirror, turn), stored.Mirror);
  const bool swaps = OrientationSwapsSides(op);
  const std::size_t newWidth = swaps ? height : width, newHeight = swaps ? width : height;
  cells = TurnGrid(TGridTurn{width, height, unsigned(px * 8), op}, cells.data(), width * px);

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
      const std::vector<std::uint8_t> small =
          TurnGrid(TGridTurn{w, h, unsigned(px * 8), op}, data + stampAt + 2, std::size_t(w) * px);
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
  const TPcxStored stored = ReadPcxStored(data, size);
  const std::size_t width = stored.Width, height = stored.Height, stride = stored.Stride,
                    line = stored.Planes * stride;
  const unsigned bits = stored.Bits, planes = unsigned(stored.Planes), x0 = stored.X0, y0 = stored.Y0;
  const bool rle = data[2] == 1;
  const std::vector<std::uint8_t>& scan = stored.Scan;
  const std::size_t pixelsEnd = stored.PixelsEnd;

  const bool swaps = OrientationSwapsSides(turn);
  const std::size_t newWidth = swaps ? height : width, newHeight = swaps ? width : height;
  std::size_t newStride = (newWidth * bits + 7) / 8;
  newStride += newStride & 1;  // rows of an even number of bytes, as readers expect
  if (newStride > 0xFFFF || newWidth > 0x10000 || newHeight > 0x10000)
    throw EPictureError("PCX: the turned picture is too large for its header");
  // Each plane is a picture of its own, its rows a whole scan line apart.
  std::vector<std::vector<std::uint8_t>> turned(planes);
  for (unsigned p = 0; p < planes; ++p)
    turned[p] = TurnGrid(TGridTurn{width, height, bits, turn}, scan.data() + std::size_t(p) * stride, line,
                         newStride);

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
  const std::vector<TFilePart> pages = DcxPages(data, size);
  std::size_t first = pages.front().At;
  for (const TFilePart& page : pages) first = std::min(first, page.At);
  std::vector<std::uint8_t> out(std::max(first, 4 + (pages.size() + 1) * 4), 0);
  std::memcpy(out.data(), data, 4);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::vector<std::uint8_t> page;
    try {
      // Read first, as TurnOwnFormat reads a file; the whole file is proven, page by page, after.
      if (DetectPictureFormat(data + pages[i].At, pages[i].Size) != TPictureFormat::Pcx)
        throw EPictureError("not a PCX picture");
      LoadPictureFromMemory(data + pages[i].At, pages[i].Size);
      page = TurnPcx(data + pages[i].At, pages[i].Size, turn);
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
  const TIconDibLayout l = IconDibLayout(in.p, in.n);
  const std::size_t w = l.Width, h = l.Height, pixelsAt = l.PixelsAt, stride = l.Stride, maskAt = l.MaskAt,
                    maskStride = l.MaskStride;
  const unsigned bits = l.Bits;
  const bool mask = l.Mask;
  width = int(w), height = int(h);

  const int op = ComposeOrientations(ComposeOrientations(4, turn), 4);
  const bool swaps = OrientationSwapsSides(op);
  const std::size_t nw = swaps ? h : w, nh = swaps ? w : h;
  const std::size_t newStride = (nw * bits + 31) / 32 * 4, newMaskStride = (nw + 31) / 32 * 4;
  std::vector<std::uint8_t> out(in.p, in.p + pixelsAt);
  Put32(&out[4], std::uint32_t(nw)), Put32(&out[8], std::uint32_t(nh * 2));
  if (in.U32(20)) Put32(&out[20], std::uint32_t((newStride + (mask ? newMaskStride : 0)) * nh));
  if (swaps) Swap16(&out[24], &out[28]), Swap16(&out[26], &out[30]);  // pixels per metre
  std::vector<std::uint8_t> rows = TurnGrid(TGridTurn{w, h, bits, op}, in.p + pixelsAt, stride, newStride);
  Append(out, rows.data(), rows.size());
  std::size_t end = maskAt;
  if (mask) {
    rows = TurnGrid(TGridTurn{w, h, 1, op}, in.p + maskAt, maskStride, newMaskStride);
    Append(out, rows.data(), rows.size());
    end += maskStride * h;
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
      // A hot spot outside the picture is taken at its nearest edge.
      const int x = std::clamp(int(in.U16(6 + std::size_t(i) * 16 + 4)), 0, std::max(w - 1, 0)),
                y = std::clamp(int(in.U16(6 + std::size_t(i) * 16 + 6)), 0, std::max(h - 1, 0));
      const auto [tx, ty] = TurnedPoint(x, y, w, h, turn);
      Put16(e + 4, unsigned(tx)), Put16(e + 6, unsigned(ty));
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
    const std::vector<std::uint8_t> rows =
        TurnGrid(TGridTurn{width, height, bits, turn}, data + at, stride, newStride);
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
        TurnGrid(TGridTurn{width, height, unsigned(channels * 16), turn},
                 reinterpret_cast<const std::uint8_t*>(samples.data()), width * channels * 2);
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
  const std::vector<std::uint8_t> rows = TurnGrid(TGridTurn{width, height, 1, turn}, data + at, stride);
  Append(out, rows.data(), rows.size());
  return out;
}

}  // namespace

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
  // turners below allocate for has been checked against the data. That holds of the format the
  // file is: walked by another format's layout, its bytes would declare any size.
  if (IsOwnFormatTurned(format) && DetectPictureFormat(data, size) != format)
    throw EPictureError(std::string(PictureFormatName(format)) + ": the file is not of this format");
  LoadPictureFromMemory(data, size);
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
  // What the file shows after the turn must be what it showed, turned, page by page and image
  // by image: anything else would be a loss this writer did not foresee.
  return ProvenTurn(data, size, std::move(out), format, turn);
}

}  // namespace lumetra
