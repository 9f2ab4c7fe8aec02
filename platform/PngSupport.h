// libpng error handling shared by the PNG reader and writer: errors longjmp back with their text.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/pixels/PictureError.h"

namespace lumetra {

// libpng's error pointer: where the text of the last error is kept.
struct TPngMessage {
  char Text[200] = {};
};

inline void PngError(png_structp png, png_const_charp msg) {
  auto* m = static_cast<TPngMessage*>(png_get_error_ptr(png));
  std::snprintf(m->Text, sizeof m->Text, "%s", msg);
  png_longjmp(png, 1);
}

inline void PngWarning(png_structp, png_const_charp) {}

// Runs f with libpng errors turned into false; f must hold no object with a destructor.
template <class F>
bool PngProtected(png_structp png, F&& f) {
  if (setjmp(png_jmpbuf(png))) return false;
  f();
  return true;
}

// Throws EPictureError when a PNG file of size bytes is too short for the samples its header
// declares: deflate packs at most 1032 bytes into one. Checked before anything is made for them.
inline void CheckPngHoldsPicture(std::uint32_t width, std::uint32_t height, int depth, int colour,
                                 std::size_t size) {
  const std::uint64_t bitsPerPixel = std::uint64_t(depth) * (colour == PNG_COLOR_TYPE_PALETTE      ? 1
                                                             : colour == PNG_COLOR_TYPE_GRAY       ? 1
                                                             : colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                             : colour == PNG_COLOR_TYPE_RGB        ? 3
                                                                                                   : 4);
  const std::uint64_t raw = std::uint64_t(height) * (1 + (std::uint64_t(width) * bitsPerPixel + 7) / 8);
  if (raw > std::uint64_t(size) * 1032 + 4096)
    throw EPictureError("PNG: the file is too short for a picture of " + std::to_string(width) + " x " +
                        std::to_string(height));
}

}  // namespace lumetra
