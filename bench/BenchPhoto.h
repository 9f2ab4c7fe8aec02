// Photo-like JPEG pictures for the benchmarks: smooth shapes with fine noise, so that a JPEG
// holds about as much detail as a real photograph of the same size.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/pictures/PictureWriter.h"
#include "platform/pixels/Bitmap32.h"

namespace lumetra {

// Writes the picture to path unless it exists; seed varies the noise, phase the shapes.
inline std::string MakeBenchPhoto(const std::string& path, int width, int height, std::uint32_t seed = 12345,
                                  double phase = 0) {
  if (std::filesystem::exists(path)) return path;
  TBitmap32 b(width, height);
  const double shift = phase;
  for (int y = 0; y < b.Height(); ++y) {
    TColor32* row = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int n = int(seed >> 27) - 16;
      const double s = std::sin(x * 0.0031 + shift) * std::cos(y * 0.0047);
      const int r = std::clamp(int(128 + 90 * s) + n, 0, 255);
      const int g = std::clamp(int(110 + 70 * std::sin((x + y) * 0.0019 + shift)) + n, 0, 255);
      const int bl = std::clamp(int(100 + 80 * std::cos(x * 0.0011 - y * 0.0023)) + n, 0, 255);
      row[x] = Color32(std::uint8_t(r), std::uint8_t(g), std::uint8_t(bl));
    }
  }
  SavePictureJpeg(path, b, 90);
  return path;
}

}  // namespace lumetra
