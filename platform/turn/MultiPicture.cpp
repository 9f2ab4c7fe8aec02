#include "platform/turn/MultiPicture.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/jpeg/JpegCodec.h"
#include "platform/jpeg/TiffView.h"
#include "platform/pixels/PictureError.h"
#include "platform/turn/XmpOrientation.h"

namespace lumetra {

namespace {

constexpr std::uint8_t kMpfHeader[4] = {'M', 'P', 'F', 0};
constexpr unsigned kLong = 4, kUndefined = 7;
constexpr std::size_t kEntrySize = 16;

[[noreturn]] void Refuse(const std::string& why) {
  throw EPictureWouldLose(TPictureLoss::Tag, "JPEG: " + why);
}

// The MPF index of a file's first picture: where its entries lie in the file and the TIFF
// structure their offsets count from.
struct TMpfIndex {
  std::size_t Base = 0;     // the TIFF header, in the file
  std::size_t Entries = 0;  // the first entry, in the file
  std::size_t Count = 0;
  bool Little = false;
};

// The index of the first MPF APP2 marker of the file; Count 0 without one. Refuses a damaged one.
TMpfIndex FindMpfIndex(const std::vector<std::uint8_t>& file) {
  TMpfIndex index;
  for (const TMarkerPlace& m : HeaderMarkers(file)) {
    if (m.Code != 0xE2 || m.Size < 4 || std::memcmp(file.data() + m.At, kMpfHeader, 4) != 0) continue;
    TTiffView t{const_cast<std::uint8_t*>(file.data()) + m.At + 4, m.Size - 4, false};
    t.little = t.n >= 2 && t.p[0] == 'I';
    if (t.n < 8 || !((t.p[0] == 'I' && t.p[1] == 'I') || (t.p[0] == 'M' && t.p[1] == 'M')) || t.U16(2) != 42)
      Refuse("the picture index (MPF) is damaged");
    std::size_t entriesAt = 0, bytes = 0, count = 0;
    bool counted = false;
    const bool readable = ForEachEntry(t, t.U32(4), [&](std::size_t e, unsigned tag, unsigned type) {
      if (tag == 0xB001 && type == kLong) count = t.U32(e + 8), counted = true;
      if (tag == 0xB002 && type == kUndefined) bytes = t.U32(e + 4), entriesAt = t.U32(e + 8);
    });
    if (!readable || bytes == 0 || bytes % kEntrySize != 0 || !t.In(entriesAt, bytes) ||
        (counted && count != bytes / kEntrySize))
      Refuse("the picture index (MPF) is damaged");
    index.Base = m.At + 4;
    index.Entries = index.Base + entriesAt;
    index.Count = bytes / kEntrySize;
    index.Little = t.little;
    return index;
  }
  return index;
}

// One picture the index lists after the first: its entry and where its bytes lie.
struct TListed {
  std::size_t Entry = 0;
  std::size_t Start = 0, Size = 0;
};

// A container directory in the first picture's XMP (Ultra HDR's gain map, a motion photo's
// video) finds its items from the file's end by their lengths: each picture that was turned
// takes its new size there, each item of bytes kept keeps its length. Refuses a directory that
// does not match what follows the picture, or that names a picture no index lists (kept as
// bytes, it would stay as stored while the first turns). out holds the turned file, its first
// picture first.
void KeepContainerTrue(const std::vector<std::uint8_t>& file, std::size_t end,
                       const std::vector<TListed>& listed, const std::vector<std::size_t>& newSize,
                       std::vector<std::uint8_t>& out, std::size_t firstSize) {
  for (const TMarkerPlace& m : HeaderMarkers(out)) {
    std::vector<std::size_t> lengths;
    if (m.Code != 0xE1 || m.At + m.Size > firstSize ||
        !XmpContainerLengths(out.data() + m.At, m.Size, lengths))
      continue;
    std::size_t total = 0;
    for (std::size_t length : lengths) {
      if (length > file.size() - end - total)
        Refuse("the container directory (XMP) lists more than follows the picture");
      total += length;
    }
    std::size_t start = file.size() - total;
    for (std::size_t& length : lengths) {
      const std::size_t itemEnd = start + length;
      bool turned = false;
      for (std::size_t i = 0; i < listed.size() && !turned; ++i) {
        if (listed[i].Start == start && listed[i].Size == length) {
          length = newSize[i];
          turned = true;
        } else if (listed[i].Start < itemEnd && start < listed[i].Start + listed[i].Size) {
          Refuse("the container directory (XMP) does not match the pictures that follow");
        }
      }
      if (!turned && IsJpegData(file.data() + start, length))
        Refuse("the container directory (XMP) names a picture the index (MPF) does not list");
      start = itemEnd;
    }
    SetXmpContainerLengths(out.data() + m.At, m.Size, lengths);
    return;  // the first XMP packet is the one readers take
  }
}

}  // namespace

std::size_t JpegPictureEnd(const std::uint8_t* data, std::size_t size) noexcept {
  std::size_t i = 2;  // after SOI
  while (i + 1 < size) {
    const unsigned code = data[i + 1];
    // Entropy-coded data, a stuffed 0xFF, a fill byte or a restart marker: no length follows.
    if (data[i] != 0xFF || code == 0x00 || code == 0xFF || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
      i += data[i] == 0xFF && code != 0xFF ? 2 : 1;
      continue;
    }
    if (code == 0xD9) return i + 2;
    if (i + 4 > size) break;
    i += 2 + (std::size_t(data[i + 2]) << 8 | data[i + 3]);
  }
  return size;
}

std::vector<std::uint8_t> TurnJpegPictures(const std::vector<std::uint8_t>& file,
                                           const TJpegPictureTurn& turn) {
  const std::size_t end = JpegPictureEnd(file.data(), file.size());
  const TMpfIndex index = FindMpfIndex(file);
  std::vector<TListed> listed;
  for (std::size_t i = 0; i < index.Count; ++i) {
    const TTiffView t{const_cast<std::uint8_t*>(file.data()) + index.Entries + kEntrySize * i, kEntrySize,
                      index.Little};
    const std::uint32_t attribute = t.U32(0), size = t.U32(4), offset = t.U32(8);
    if (i == 0) {
      if (offset != 0) Refuse("the picture index (MPF) does not start with the picture");
      continue;
    }
    if ((attribute >> 24 & 7) != 0) Refuse("the picture index (MPF) lists a picture that is no JPEG");
    const std::size_t start = index.Base + offset;
    if (offset == 0 || size == 0 || start < end || start > file.size() || size > file.size() - start)
      Refuse("the picture index (MPF) lists bytes outside the file");
    listed.push_back({i, start, size});
  }
  std::sort(listed.begin(), listed.end(),
            [](const TListed& a, const TListed& b) { return a.Start < b.Start; });
  for (std::size_t i = 1; i < listed.size(); ++i)
    if (listed[i].Start < listed[i - 1].Start + listed[i - 1].Size)
      Refuse("the picture index (MPF) lists pictures that overlap");

  std::vector<std::uint8_t> out = turn(file.data(), end);
  const std::size_t firstSize = out.size();
  std::vector<std::size_t> newStart(listed.size()), newSize(listed.size());
  std::size_t copied = end;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    out.insert(out.end(), file.begin() + std::ptrdiff_t(copied),
               file.begin() + std::ptrdiff_t(listed[i].Start));
    std::vector<std::uint8_t> picture;
    try {
      picture = turn(file.data() + listed[i].Start, listed[i].Size);
    } catch (const EPictureWouldLose&) {
      throw;
    } catch (const EPictureError& e) {
      Refuse(std::string("a picture the index (MPF) lists cannot be turned: ") + e.what());
    }
    newStart[i] = out.size(), newSize[i] = picture.size();
    out.insert(out.end(), picture.begin(), picture.end());
    copied = listed[i].Start + listed[i].Size;
  }
  out.insert(out.end(), file.begin() + std::ptrdiff_t(copied), file.end());
  KeepContainerTrue(file, end, listed, newSize, out, firstSize);
  if (index.Count == 0) return out;

  // The turned first picture holds the same index (its markers are copied), maybe elsewhere.
  const TMpfIndex now = FindMpfIndex(out);
  if (now.Count != index.Count || now.Entries - now.Base != index.Entries - index.Base)
    Refuse("the picture index (MPF) was not kept");
  TTiffView t{out.data() + now.Entries, kEntrySize * now.Count, now.Little};
  t.Put32(4, std::uint32_t(firstSize));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::size_t e = kEntrySize * listed[i].Entry;
    if (newStart[i] - now.Base > 0xFFFFFFFFu || newSize[i] > 0xFFFFFFFFu)
      Refuse("the pictures would lie too far apart for the index (MPF)");
    t.Put32(e + 4, std::uint32_t(newSize[i]));
    t.Put32(e + 8, std::uint32_t(newStart[i] - now.Base));
  }
  return out;
}

}  // namespace lumetra
