// Shared set-up of the picture fuzz targets: small size caps so memory stays in bounds.
// Long runs: add ASAN_OPTIONS=quarantine_size_mb=64 (freed picture buffers otherwise pile up
// in the quarantine and look like growth to -rss_limit_mb).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pictures/PictureDecoders.h"
#include "platform/pictures/PictureLoader.h"

namespace lumetra::fuzz {

inline void LowerLimits() {
  TPictureLimits limits;
  limits.MaxSide = 8192;
  limits.MaxPixels = 4u << 20;
  SetPictureLimits(limits);
}

// Runs a decoder; only EPictureError may leave it.
template <class F>
void Expect(F&& f) {
  try {
    f();
  } catch (const EPictureError&) {
  }
}

}  // namespace lumetra::fuzz

#define LUMETRA_PICTURE_FUZZER(...)                                                   \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                                \
    lumetra::fuzz::LowerLimits();                                                     \
    return 0;                                                                         \
  }                                                                                   \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    using namespace lumetra;                                                          \
    using namespace lumetra::picture_detail;                                          \
    __VA_ARGS__ return 0;                                                             \
  }
