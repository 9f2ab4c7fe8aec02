// The TIFF structure inside an EXIF block, read and patched in place: values by byte order, and
// the entries of an image file directory. For the EXIF units of this folder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumetra {

// "Exif\0\0": how the payload of an EXIF APP1 marker starts, before its TIFF structure.
inline constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

struct TTiffView {
  std::uint8_t* p;
  std::size_t n;
  bool little;
  bool In(std::size_t off, std::size_t len) const { return off <= n && len <= n - off; }
  unsigned U16(std::size_t off) const {
    return little ? unsigned(p[off]) | unsigned(p[off + 1]) << 8
                  : unsigned(p[off]) << 8 | unsigned(p[off + 1]);
  }
  std::uint32_t U32(std::size_t off) const {
    return little ? std::uint32_t(U16(off)) | std::uint32_t(U16(off + 2)) << 16
                  : std::uint32_t(U16(off)) << 16 | std::uint32_t(U16(off + 2));
  }
  void Put16(std::size_t off, unsigned v) {
    if (little)
      p[off] = std::uint8_t(v), p[off + 1] = std::uint8_t(v >> 8);
    else
      p[off] = std::uint8_t(v >> 8), p[off + 1] = std::uint8_t(v);
  }
  void Put32(std::size_t off, std::uint32_t v) {
    Put16(little ? off : off + 2, unsigned(v & 0xFFFF));
    Put16(little ? off + 2 : off, unsigned(v >> 16));
  }
};

// An Orientation entry (0x0112) at e holds its value in a form read here: a SHORT, as EXIF asks,
// or a single LONG, as some writers store it and other programs read it.
inline bool IsOrientationForm(const TTiffView& t, std::size_t e, unsigned type) {
  return type == 3 || (type == 4 && t.U32(e + 4) == 1);
}
// Its value, of an entry in such a form.
inline std::uint32_t OrientationValue(const TTiffView& t, std::size_t e, unsigned type) {
  return type == 3 ? t.U16(e + 8) : t.U32(e + 8);
}
// Its value set to 1 (as stored), in its own form.
inline void ResetOrientationValue(TTiffView& t, std::size_t e, unsigned type) {
  if (type == 3)
    t.Put16(e + 8, 1);
  else
    t.Put32(e + 8, 1);
}

// Calls f(entryOffset, tag, type) for each entry of the IFD at off; false when out of bounds.
template <class F>
bool ForEachEntry(const TTiffView& t, std::uint32_t off, F&& f) {
  if (!t.In(off, 2)) return false;
  const unsigned count = t.U16(off);
  if (!t.In(off + 2, std::size_t(count) * 12)) return false;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t e = off + 2 + std::size_t(i) * 12;
    f(e, t.U16(e), t.U16(e + 2));
  }
  return true;
}

// The same for the entries of the IFD at off that lie inside the block, as libexif reads an IFD
// whose count runs past the block's end (the viewer takes the orientation from those); false
// when the count itself is out of bounds.
template <class F>
bool ForEachEntryInside(const TTiffView& t, std::uint32_t off, F&& f) {
  if (!t.In(off, 2)) return false;
  const std::size_t fit = (t.n - off - 2) / 12;
  const std::size_t count = t.U16(off) < fit ? t.U16(off) : fit;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t e = off + 2 + i * 12;
    f(e, t.U16(e), t.U16(e + 2));
  }
  return true;
}

}  // namespace lumetra
