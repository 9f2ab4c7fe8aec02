#include "platform/pixels/GreyBitmap.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace lumetra {

void TGreyBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == 0 || height == 0) width = height = 0;
  const std::size_t count = std::size_t(width) * std::size_t(height);
  if (count > std::numeric_limits<std::size_t>::max() / 4) throw std::length_error("grey bitmap size out of range");
  pixels_.assign(count, 0);
  width_ = width;
  height_ = height;
}

void TGreyBitmap::Clear(std::uint8_t v) noexcept { std::fill(pixels_.begin(), pixels_.end(), v); }

}  // namespace lumetra
