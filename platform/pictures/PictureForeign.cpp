// Recognising the picture formats read through outside libraries (camera raw files, Windows
// metafiles, DICOM) and the structure check of DICOM files made before any library sees one.
// Enhanced metafiles are recognised only to say clearly that they cannot be read.
#include <cstring>
#include <string>

#include "platform/pictures/PictureDecoders.h"

namespace lumetra::picture_detail {

namespace {

bool Starts(const std::uint8_t* d, std::size_t n, const void* magic, std::size_t len) {
  return n >= len && std::memcmp(d, magic, len) == 0;
}

std::uint32_t Le16(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

std::uint32_t Le32(const std::uint8_t* p) {
  return Le16(p) | Le16(p + 2) << 16;
}

// True when the first directory of a TIFF-structured file holds the tag.
bool TiffIfd0HasTag(const std::uint8_t* d, std::size_t n, std::uint32_t tag) {
  if (n < 8) return false;
  const bool little = d[0] == 'I';
  auto u16 = [&](std::size_t o) { return little ? Le16(d + o) : (std::uint32_t(d[o]) << 8 | d[o + 1]); };
  auto u32 = [&](std::size_t o) { return little ? Le32(d + o) : (u16(o) << 16 | u16(o + 2)); };
  const std::size_t ifd = u32(4);
  if (ifd < 8 || ifd > n - 2) return false;
  const std::size_t count = u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t e = ifd + 2 + i * 12;
    if (e + 12 > n) return false;
    if (u16(e) == tag) return true;
  }
  return false;
}

}  // namespace

bool LooksLikeCameraRaw(const std::uint8_t* d, std::size_t n) noexcept {
  if (n < 16) return false;
  if ((Starts(d, n, "II", 2) || Starts(d, n, "MM", 2)) && std::memcmp(d + 6, "HEAPCCDR", 8) == 0)
    return true;  // Canon CRW (CIFF)
  if (Starts(d, n, "FUJIFILMCCD-RAW", 15)) return true;
  if (Starts(d, n, "IIRO", 4) || Starts(d, n, "IIRS", 4) || Starts(d, n, "MMOR", 4)) return true;  // Olympus
  if (Starts(d, n, "IIU\0", 4)) return true;  // Panasonic
  const bool tiff = Starts(d, n, "II*\0", 4) || Starts(d, n, "MM\0*", 4);
  if (!tiff) return false;
  if (d[8] == 'C' && d[9] == 'R') return true;  // Canon CR2
  return TiffIfd0HasTag(d, n, 0xC612);          // DNGVersion
}

bool LooksLikeWmf(const std::uint8_t* d, std::size_t n) noexcept {
  if (Starts(d, n, "\xD7\xCD\xC6\x9A", 4)) return true;  // placeable metafile
  if (n < 18) return false;
  const std::uint32_t type = Le16(d), header = Le16(d + 2), version = Le16(d + 4);
  return (type == 1 || type == 2) && header == 9 && (version == 0x100 || version == 0x300);
}

bool LooksLikeEmf(const std::uint8_t* d, std::size_t n) noexcept {
  return n >= 88 && Le32(d) == 1 && std::memcmp(d + 40, " EMF", 4) == 0;
}

bool LooksLikeDicom(const std::uint8_t* d, std::size_t n) noexcept {
  return n >= 132 && std::memcmp(d + 128, "DICM", 4) == 0;
}

// ---------------------------------------------------------------------------------------------
// DICOM

namespace {

// A file goes to the DICOM library only after this walk has found every element, item and
// sequence of the file inside the file and properly closed, with a known value representation
// and a pixel data element: most damaged files are refused here, without starting a reader.
class TDicomWalk {
 public:
  TDicomWalk(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}

  // Empty when the file is sound, else why not.
  std::string Check() {
    std::size_t pos = 132;
    std::string syntax;
    while (pos + 8 <= n_ && Le16(d_ + pos) == 0x0002) {
      const std::size_t at = pos;
      std::uint32_t len = 0;
      if (!Element(pos, n_, 0, &len)) return "the file meta information is damaged";
      if (Le16(d_ + at + 2) == 0x0010) syntax.assign(reinterpret_cast<const char*>(d_ + pos - len), len);
    }
    while (!syntax.empty() && (syntax.back() == '\0' || syntax.back() == ' ')) syntax.pop_back();
    if (syntax.empty()) return "the file names no transfer syntax";
    if (syntax == "1.2.840.10008.1.2.1.99") return "deflated files are not supported";
    explicit_ = syntax != "1.2.840.10008.1.2";
    big_ = syntax == "1.2.840.10008.1.2.2";
    if (!Dataset(pos, n_, false, 0)) return "the data set is damaged";
    if (!pixels_) return "the file holds no picture";
    return {};
  }

 private:
  std::uint32_t Read16(std::size_t p) const {
    return big_ ? (std::uint32_t(d_[p]) << 8 | d_[p + 1]) : Le16(d_ + p);
  }
  std::uint32_t Read32(std::size_t p) const {
    return big_ ? (Read16(p) << 16 | Read16(p + 2)) : Le32(d_ + p);
  }

  static bool LongVr(const std::uint8_t* v) {
    static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                        "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* k : kLong)
      if (v[0] == k[0] && v[1] == k[1]) return true;
    return false;
  }
  static bool KnownVr(const std::uint8_t* v) {
    static const char* const kShort[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS", "LO",
                                         "LT", "PN", "SH", "SL", "SS", "ST", "TM", "UI", "UL", "US"};
    if (LongVr(v)) return true;
    for (const char* k : kShort)
      if (v[0] == k[0] && v[1] == k[1]) return true;
    return false;
  }

  // One element at pos (not an item or delimiter); pos moves past it. The file meta
  // information is always explicit little endian: meta is then true.
  bool Element(std::size_t& pos, std::size_t end, int depth, std::uint32_t* valueLength = nullptr) {
    const bool meta = valueLength != nullptr;
    const bool expl = meta || explicit_;
    const bool bigHere = big_ && !meta;
    if (pos + 8 > end) return false;
    const std::uint32_t group = bigHere ? Read16(pos) : Le16(d_ + pos);
    const std::uint32_t element = bigHere ? Read16(pos + 2) : Le16(d_ + pos + 2);
    if (group == 0xFFFE) return false;
    std::uint32_t len;
    std::size_t header;
    bool sequence = false;
    if (expl) {
      const std::uint8_t* vr = d_ + pos + 4;
      if (!KnownVr(vr)) return false;
      if (LongVr(vr)) {
        if (pos + 12 > end) return false;
        len = bigHere ? Read32(pos + 8) : Le32(d_ + pos + 8);
        header = 12;
      } else {
        len = bigHere ? Read16(pos + 6) : Le16(d_ + pos + 6);
        header = 8;
      }
      sequence = (vr[0] == 'S' && vr[1] == 'Q') || (vr[0] == 'U' && vr[1] == 'N');
    } else {
      len = Read32(pos + 4);
      header = 8;
      sequence = true;  // an undefined length can only be a sequence here
    }
    pos += header;
    const bool pixelData = group == 0x7FE0 && element == 0x0010;
    if (pixelData && depth == 0) pixels_ = true;
    if (len == 0xFFFFFFFFu) {
      if (meta) return false;
      if (pixelData) return Fragments(pos, end);
      if (!sequence) return false;
      return Sequence(pos, end, true, depth + 1);
    }
    if (len > end - pos) return false;
    if (valueLength) *valueLength = len;
    if (expl && sequence && d_[pos - header + 4] == 'S' && len > 0) {
      std::size_t inner = pos;
      if (!Sequence(inner, pos + len, false, depth + 1)) return false;
    }
    pos += len;
    return true;
  }

  bool Dataset(std::size_t& pos, std::size_t end, bool untilItemEnd, int depth) {
    if (depth > 16) return false;
    while (pos < end) {
      if (pos + 8 > end) return false;
      if (Read16(pos) == 0xFFFE) {
        if (!untilItemEnd || Read16(pos + 2) != 0xE00D) return false;
        pos += 8;
        return true;
      }
      if (!Element(pos, end, depth)) return false;
    }
    return !untilItemEnd && pos == end;
  }

  bool Sequence(std::size_t& pos, std::size_t end, bool undefined, int depth) {
    if (depth > 16) return false;
    while (pos < end) {
      if (pos + 8 > end || Read16(pos) != 0xFFFE) return false;
      const std::uint32_t what = Read16(pos + 2), len = Read32(pos + 4);
      pos += 8;
      if (what == 0xE0DD) return undefined;
      if (what != 0xE000) return false;
      if (len == 0xFFFFFFFFu) {
        if (!Dataset(pos, end, true, depth + 1)) return false;
      } else {
        if (len > end - pos) return false;
        std::size_t inner = pos;
        if (!Dataset(inner, pos + len, false, depth + 1)) return false;
        pos += len;
      }
    }
    return !undefined && pos == end;
  }

  bool Fragments(std::size_t& pos, std::size_t end) {
    while (pos + 8 <= end && Read16(pos) == 0xFFFE) {
      const std::uint32_t what = Read16(pos + 2), len = Read32(pos + 4);
      pos += 8;
      if (what == 0xE0DD) return true;
      if (what != 0xE000 || len > end - pos) return false;
      pos += len;
    }
    return false;
  }

  const std::uint8_t* d_;
  std::size_t n_;
  bool explicit_ = true, big_ = false, pixels_ = false;
};

}  // namespace

std::string DicomStructureProblem(const std::uint8_t* data, std::size_t size) {
  return TDicomWalk(data, size).Check();
}

}  // namespace lumetra::picture_detail
