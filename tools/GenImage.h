// Small raster kit for the data generators: float RGB canvases, noise, and PNG, JPEG and BMP
// writers over libpng and libjpeg. Header-only; the generators are self-contained programs.
#pragma once

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace gen {

// Colour with float channels, nominally 0..1 but never clamped here; only Byte clamps, when values
// are turned into bytes.
struct Rgb {
  float r = 0, g = 0, b = 0;
};
inline Rgb operator+(Rgb a, Rgb b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator*(Rgb a, float k) {
  return {a.r * k, a.g * k, a.b * k};
}
inline Rgb Mix(Rgb a, Rgb b, float t) {
  return a * (1 - t) + b * t;
}
// Reads 0xRRGGBB and ignores the top byte, e.g. 0xFF8000 gives (1, 0.502, 0).
inline Rgb Hex(std::uint32_t c) {
  return {float((c >> 16) & 0xFF) / 255.f, float((c >> 8) & 0xFF) / 255.f, float(c & 0xFF) / 255.f};
}

inline float Clamp01(float v) {
  return v < 0 ? 0 : (v > 1 ? 1 : v);
}
// Smoothstep: x is clamped into the e0..e1 span, then eased with zero slope at both ends, e.g.
// midway gives t = 0.5 and a result of 0.5.
inline float Smooth(float e0, float e1, float x) {
  const float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
// Clamps before scaling and rounds to nearest, so 0.5 becomes 127.5 and then 128, and -0.2 becomes
// 0.
inline std::uint8_t Byte(float v) {
  return std::uint8_t(std::lround(Clamp01(v) * 255.f));
}

// A colour picture and its grey mask (1 opaque frame, 0 transparent).
struct Canvas {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  std::vector<float> mask;
  // Pixels start black and the mask starts at 0 (transparent). Both are row-major at y * w + x; At
  // and M do no bounds checks, so callers keep 0 <= x < w and 0 <= y < h.
  Canvas(int width, int height)
      : w(width), h(height), px(std::size_t(width) * height), mask(px.size(), 0.f) {}
  Rgb& At(int x, int y) { return px[std::size_t(y) * w + x]; }
  float& M(int x, int y) { return mask[std::size_t(y) * w + x]; }
};

// Hash-based value noise in [0, 1) and its fractal sum.
inline float Hash(int x, int y, int seed) {
  // Unsigned multiplication wraps, which is defined, so any x, y and seed, negative ones included,
  // give a stable value.
  std::uint32_t h =
      std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + std::uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // The low 24 bits divided by 2^24 give at most (2^24 - 1) / 2^24, so the result stays below 1.
  return float(h & 0xFFFFFF) / float(0x1000000);
}
inline float Noise(float x, float y, int seed) {
  const int xi = int(std::floor(x)), yi = int(std::floor(y));
  const float fx = x - float(xi), fy = y - float(yi);
  // Smoothstep weights for the fractional position, so the noise has no creases at cell edges.
  const float u = fx * fx * (3 - 2 * fx), v = fy * fy * (3 - 2 * fy);
  const float a = Hash(xi, yi, seed), b = Hash(xi + 1, yi, seed);
  const float c = Hash(xi, yi + 1, seed), d = Hash(xi + 1, yi + 1, seed);
  // Bilinear blend of the four corner hashes; at integer coordinates it returns that corner's hash
  // exactly.
  return (a + (b - a) * u) + ((c + (d - c) * u) - (a + (b - a) * u)) * v;
}
inline float Fbm(float x, float y, int seed, int octaves = 4) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    // Each octave gets its own seed offset and a frequency 2.03 times higher, and its weight
    // halves.
    sum += Noise(x, y, seed + i * 101) * amp;
    norm += amp;
    x *= 2.03f;
    y *= 2.03f;
    amp *= 0.5f;
  }
  // Dividing by the summed weights keeps the result in [0, 1); with 4 octaves norm is 0.9375.
  return sum / norm;
}

inline void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

// rows: height rows of width * channels bytes; channels 1 (grey) or 3 (RGB).
inline void WritePng(const std::string& path, int width, int height, int channels,
                     const std::vector<std::uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng jumps back here on any later error, which frees the structs, closes the file and
  // throws.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    Fail("PNG error writing " + path);
  }
  png_init_io(png, f);
  // Bit depth 8; any channels value other than 1 is written as RGB.
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(data.data() + std::size_t(y) * width * channels));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // The close result is checked because buffered write errors can first show up there.
  if (std::fclose(f) != 0) Fail("cannot close " + path);
}

inline void WriteJpeg(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
                      int quality) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write " + path);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  // Called after jpeg_set_defaults, which would otherwise reset the quality tables.
  jpeg_set_quality(&c, quality, TRUE);
  c.optimize_coding = TRUE;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + std::size_t(c.next_scanline) * width * 3);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  if (std::fclose(f) != 0) Fail("cannot close " + path);
}

// 24-bit bottom-up BMP.
inline void WriteBmp(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb) {
  // BMP rows are padded to a multiple of 4 bytes, e.g. width 5 gives 15 bytes, rounded up to 16.
  const int stride = (width * 3 + 3) & ~3;
  const std::uint32_t dataSize = std::uint32_t(stride) * std::uint32_t(height);
  // 54 bytes cover the 14-byte file header and the 40-byte info header.
  std::vector<std::uint8_t> out(54 + dataSize, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = std::uint8_t(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, 54 + dataSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, std::uint32_t(width));
  // A positive height marks rows as bottom-up, hence the height - 1 - y row below.
  put32(22, std::uint32_t(height));
  out[26] = 1;
  out[28] = 24;
  put32(34, dataSize);
  // 2835 pixels per metre, about 72 DPI.
  put32(38, 2835);
  put32(42, 2835);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* dst = out.data() + 54 + std::size_t(height - 1 - y) * stride;
    const std::uint8_t* src = rgb.data() + std::size_t(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      // BMP stores each pixel as blue, green, red.
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write " + path);
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (std::fclose(f) != 0 || !ok) Fail("cannot write " + path);
}

// Interleaved 8-bit RGB in the canvas's row order, the layout that WriteJpeg, WriteBmp and
// WritePng with 3 channels read.
inline std::vector<std::uint8_t> RgbBytes(const Canvas& c) {
  std::vector<std::uint8_t> out(c.px.size() * 3);
  for (std::size_t i = 0; i < c.px.size(); ++i) {
    out[3 * i] = Byte(c.px[i].r);
    out[3 * i + 1] = Byte(c.px[i].g);
    out[3 * i + 2] = Byte(c.px[i].b);
  }
  return out;
}

// One byte per pixel, meant for WritePng with 1 channel.
inline std::vector<std::uint8_t> MaskBytes(const Canvas& c) {
  std::vector<std::uint8_t> out(c.mask.size());
  for (std::size_t i = 0; i < c.mask.size(); ++i) out[i] = Byte(c.mask[i]);
  return out;
}

}  // namespace gen
