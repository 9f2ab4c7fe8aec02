/*
 * Holds the process-wide size limits in two relaxed atomics and checks a declared picture size
 * against given limits, throwing EPictureError with the format name at the head of its message.
 */
#include "platform/pixels/PictureError.h"

#include <atomic>

namespace lumetra {

namespace {
std::atomic<int> g_maxSide{TPictureLimits{}.MaxSide};
std::atomic<std::uint64_t> g_maxPixels{TPictureLimits{}.MaxPixels};
}  // namespace

TPictureLimits PictureLimits() noexcept {
  return {g_maxSide.load(std::memory_order_relaxed), g_maxPixels.load(std::memory_order_relaxed)};
}

void SetPictureLimits(const TPictureLimits& limits) noexcept {
  g_maxSide.store(limits.MaxSide, std::memory_order_relaxed);
  g_maxPixels.store(limits.MaxPixels, std::memory_order_relaxed);
}

void CheckPictureSize(std::int64_t width, std::int64_t height, const TPictureLimits& limits,
                      const char* format) {
  // Refusing zero and negative sides first keeps the unsigned casts below from wrapping.
  if (width <= 0 || height <= 0)
    throw EPictureError(std::string(format) + ": the picture has no pixels (" + std::to_string(width) +
                        " x " + std::to_string(height) + ")");
  // The sides are tested before the product, so the product is formed only when both sides are at
  // most MaxSide and fits in 64 bits; 20000 x 20000 passes the side test but exceeds 2^28 pixels.
  if (width > limits.MaxSide || height > limits.MaxSide ||
      std::uint64_t(width) * std::uint64_t(height) > limits.MaxPixels)
    throw EPictureError(std::string(format) + ": the picture is too large (" + std::to_string(width) + " x " +
                        std::to_string(height) + ")");
}

}  // namespace lumetra
