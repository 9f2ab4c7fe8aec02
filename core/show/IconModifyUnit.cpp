/*
 * Checks that a byte buffer is laid out as an icon directory. It needs a 6-byte header whose image
 * count is read little-endian at offset 4, then one 16-byte entry per image, with each image's
 * size at +8 and its offset at +12.
 */
#include "core/show/IconModifyUnit.h"

namespace lumetra {
namespace {

std::uint32_t Le(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

bool IsValidIconFile(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < 6) return false;
  if (data[0] == 'M' && data[1] == 'Z') return false;
  const std::size_t count = Le(data + 4, 2);
  if (size < 6 + 16 * count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = data + 6 + 16 * i;
    const std::uint64_t bytes = Le(entry + 8, 4);
    const std::uint64_t offset = Le(entry + 12, 4);
    // The sum is done in 64 bits, so two large 32-bit fields cannot wrap into a small in-range
    // value.
    if (offset + bytes > 0xFFFFFFFFull || offset + bytes > size) return false;
  }
  return true;
}

}  // namespace lumetra
