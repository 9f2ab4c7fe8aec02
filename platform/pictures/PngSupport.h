// libpng error handling shared by the PNG reader and writer: errors longjmp back with their text.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// Why libpng must not be given a PNG file in memory, or empty when it may: a chunk that claims
// more bytes than the file holds. libpng makes and clears a buffer of the length a text or other
// ancillary chunk declares before it reads the chunk, so a damaged length in a file of a few
// hundred bytes cost 1.4 GB and seconds before the read found that the file ends. The chunks are
// walked as far as the read goes: to IEND, or only to the first IDAT when the read stops at the
// header. A chunk whose type is not four letters is left to libpng, which refuses it at once.
inline std::string PngChunkBeyondFile(const std::uint8_t* data, std::size_t size, bool toTheEnd) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return {};
  auto letter = [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  for (std::size_t at = 8; size - at >= 8;) {
    const std::uint8_t* c = data + at;
    if (!letter(c[4]) || !letter(c[5]) || !letter(c[6]) || !letter(c[7])) return {};
    const std::string type(reinterpret_cast<const char*>(c + 4), 4);
    if (!toTheEnd && type == "IDAT") return {};
    const std::uint64_t length =
        std::uint64_t(c[0]) << 24 | std::uint64_t(c[1]) << 16 | std::uint64_t(c[2]) << 8 | c[3];
    if (length + 12 > size - at)
      return "the " + type + " chunk claims " + std::to_string(length) + " bytes, more than the file holds";
    if (type == "IEND") return {};
    at += std::size_t(length) + 12;
  }
  return {};
}

// The text chunks (tEXt, zTXt, iTXt) are skipped unread: no reader here uses them, and libpng
// would inflate every compressed one (to 8 MB each as Debian builds it) and keep them all, so that
// a file of 1.5 MB of them cost 1.5 GB and more than a minute.
inline void PngSkipTextChunks(png_structp png) {
  static const png_byte kText[] = "tEXt\0zTXt\0iTXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kText, 3);
}

}  // namespace lumetra
