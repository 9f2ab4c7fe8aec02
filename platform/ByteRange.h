// Bounds-checked little-endian reads over a picture file in memory (internal to platform/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pixels/PictureError.h"

namespace lumetra::picture_detail {

// Every read past the end throws EPictureError naming the format: "<format>: the file ends early".
struct TByteRange {
  const std::uint8_t* p;
  std::size_t n;
  const char* format;

  bool Has(std::size_t off, std::size_t len) const { return off <= n && len <= n - off; }
  void Need(std::size_t off, std::size_t len) const {
    if (!Has(off, len)) throw EPictureError(std::string(format) + ": the file ends early");
  }
  unsigned U8(std::size_t off) const { return Need(off, 1), p[off]; }
  unsigned U16(std::size_t off) const { return Need(off, 2), unsigned(p[off]) | unsigned(p[off + 1]) << 8; }
  std::uint32_t U32(std::size_t off) const {
    return Need(off, 4), std::uint32_t(p[off]) | std::uint32_t(p[off + 1]) << 8 |
                             std::uint32_t(p[off + 2]) << 16 | std::uint32_t(p[off + 3]) << 24;
  }
  std::int32_t I32(std::size_t off) const { return std::int32_t(U32(off)); }
};

}  // namespace lumetra::picture_detail
