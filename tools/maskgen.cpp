// Draws the 44 grey masks of the bitmap-mask transition (Resources/Masks/0.jpg .. 43.jpg).
//
// The transition brings the target in by grey level, bright pixels first, one level per frame.
// Each design is computed as a float field (higher = earlier), then histogram-equalised so that
// every grey level holds about the same number of pixels: the run uncovers the picture at an even
// pace whatever the shape. Mask 43 is played with a hard edge, so it is a block dissolve whose
// blocks are flat and aligned to the JPEG grid (the file keeps their levels exactly).
//
// Usage: maskgen <output folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "GenImage.h"  // brings jpeglib.h after <cstdio>, which it needs

namespace {

constexpr int W = 800;
constexpr int H = 600;
constexpr float Pi = 3.14159265358979f;

using Field = std::vector<float>;

// Grey JPEG, baseline, quality 95 (100 for flat-block designs).
void WriteGreyJpeg(const std::string& path, const std::vector<std::uint8_t>& grey, int quality) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) gen::Fail("cannot write " + path);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = W;
  c.image_height = H;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.optimize_coding = TRUE;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(grey.data() + std::size_t(c.next_scanline) * W);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  if (std::fclose(f) != 0) gen::Fail("cannot close " + path);
}

// Rank-based equalisation: pixels sorted by value; equal values keep one level; level = the
// middle of the value's share of the picture, scaled to 0..255.
std::vector<std::uint8_t> Equalise(const Field& f) {
  const std::size_t n = f.size();
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&f](std::uint32_t a, std::uint32_t b) { return f[a] < f[b]; });
  std::vector<std::uint8_t> out(n);
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = i;
    while (j < n && f[order[j]] == f[order[i]]) ++j;
    const double mid = (double(i) + double(j)) / 2.0;
    const int level = std::min(255, int(mid * 256.0 / double(n)));
    for (std::size_t k = i; k < j; ++k) out[order[k]] = std::uint8_t(level);
    i = j;
  }
  return out;
}

// Centred coordinates: u in [-1, 1] across, v scaled by the same unit (aspect kept).
struct P {
  float x, y;    // pixel centre, 0..W, 0..H
  float u, v;    // centred, u in [-1, 1], v in [-0.75, 0.75]
  float nx, ny;  // 0..1 across each side
};
P At(int x, int y) {
  P p;
  p.x = float(x) + 0.5f;
  p.y = float(y) + 0.5f;
  p.u = (p.x - W / 2.f) / (W / 2.f);
  p.v = (p.y - H / 2.f) / (W / 2.f);
  p.nx = p.x / W;
  p.ny = p.y / H;
  return p;
}

Field Make(const std::function<float(const P&)>& fn) {
  Field f(std::size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) f[std::size_t(y) * W + x] = fn(At(x, y));
  return f;
}

// Angle from straight up, clockwise, 0..1.
float Sweep(const P& p) {
  float a = std::atan2(p.u, -p.v) / (2 * Pi);
  return a < 0 ? a + 1 : a;
}

float Radius(const P& p) {
  return std::sqrt(p.u * p.u + p.v * p.v);
}

std::vector<std::function<float(const P&)>> Designs() {
  std::vector<std::function<float(const P&)>> d;
  // 0-7: linear gradients; the bright side comes first.
  d.push_back([](const P& p) { return -p.nx; });           // from the left
  d.push_back([](const P& p) { return p.nx; });            // from the right
  d.push_back([](const P& p) { return -p.ny; });           // from the top
  d.push_back([](const P& p) { return p.ny; });            // from the bottom
  d.push_back([](const P& p) { return -(p.nx + p.ny); });  // from top-left
  d.push_back([](const P& p) { return p.nx - p.ny; });     // from top-right
  d.push_back([](const P& p) { return p.ny - p.nx; });     // from bottom-left
  d.push_back([](const P& p) { return p.nx + p.ny; });     // from bottom-right
  // 8-11: radial and elliptic, out from the centre and in from the edges.
  d.push_back([](const P& p) { return -Radius(p); });
  d.push_back([](const P& p) { return Radius(p); });
  d.push_back([](const P& p) { return -std::hypot(p.nx - 0.5f, p.ny - 0.5f); });
  d.push_back([](const P& p) { return std::hypot(p.nx - 0.5f, p.ny - 0.5f); });
  // 12-15: radials from the corners.
  d.push_back([](const P& p) { return -std::hypot(p.nx, p.ny); });
  d.push_back([](const P& p) { return -std::hypot(1 - p.nx, p.ny); });
  d.push_back([](const P& p) { return -std::hypot(p.nx, 1 - p.ny); });
  d.push_back([](const P& p) { return -std::hypot(1 - p.nx, 1 - p.ny); });
  // 16-19: angular sweeps: clockwise, counter-clockwise, two blades, four blades.
  d.push_back([](const P& p) { return -Sweep(p); });
  d.push_back([](const P& p) { return Sweep(p); });
  d.push_back([](const P& p) { return -std::fmod(Sweep(p) * 2, 1.f); });
  d.push_back([](const P& p) { return -std::fmod(Sweep(p) * 4, 1.f); });
  // 20-23: diamond and box, out and in.
  d.push_back([](const P& p) { return -(std::fabs(p.nx - 0.5f) + std::fabs(p.ny - 0.5f)); });
  d.push_back([](const P& p) { return std::fabs(p.nx - 0.5f) + std::fabs(p.ny - 0.5f); });
  d.push_back([](const P& p) { return -std::max(std::fabs(p.nx - 0.5f), std::fabs(p.ny - 0.5f)); });
  d.push_back([](const P& p) { return std::max(std::fabs(p.nx - 0.5f), std::fabs(p.ny - 0.5f)); });
  // 24-26: blinds: horizontal slats, vertical slats, diagonal slats (ten each).
  d.push_back([](const P& p) { return -std::fmod(p.ny * 10, 1.f) - p.ny * 0.001f; });
  d.push_back([](const P& p) { return -std::fmod(p.nx * 10, 1.f) - p.nx * 0.001f; });
  d.push_back([](const P& p) { return -std::fmod((p.nx + p.ny) * 7, 1.f); });
  // 27: rings opening one after another from the centre; 28: rings each opening outward at once.
  d.push_back([](const P& p) { return -Radius(p) - 0.15f * std::fmod(Radius(p) * 8, 1.f); });
  d.push_back([](const P& p) { return -std::fmod(Radius(p) * 8, 1.f); });
  // 29-30: spirals of one and of three arms.
  d.push_back([](const P& p) {
    const float t = Radius(p) * 1.6f + Sweep(p);
    return -std::fmod(t, 1.f) - 0.02f * Radius(p);
  });
  d.push_back([](const P& p) { return -std::fmod(Radius(p) * 2 + Sweep(p) * 3, 1.f); });
  // 31-32: waves: a wavy wipe down and a wavy wipe across.
  d.push_back([](const P& p) { return -(p.ny + 0.08f * std::sin(p.nx * 6 * Pi)); });
  d.push_back([](const P& p) { return -(p.nx + 0.08f * std::sin(p.ny * 5 * Pi)); });
  // 33-35: fixed-seed plasma: soft clouds, turbulence, clouds drifting from the left.
  d.push_back([](const P& p) { return gen::Fbm(p.x / 160.f, p.y / 160.f, 4711, 5); });
  d.push_back([](const P& p) { return std::fabs(gen::Fbm(p.x / 220.f, p.y / 220.f, 815, 5) - 0.5f); });
  d.push_back([](const P& p) { return -p.nx + 0.6f * gen::Fbm(p.x / 120.f, p.y / 120.f, 2026, 4); });
  // 36-37: barn doors: from the vertical centre line outward, from the horizontal one.
  d.push_back([](const P& p) { return -std::fabs(p.nx - 0.5f); });
  d.push_back([](const P& p) { return -std::fabs(p.ny - 0.5f); });
  // 38: a cross opening from the centre; 39: a five-pointed star.
  d.push_back([](const P& p) { return -std::min(std::fabs(p.nx - 0.5f), std::fabs(p.ny - 0.5f)); });
  d.push_back([](const P& p) {
    const float a = std::atan2(p.v, p.u);
    return -Radius(p) * (1.f + 0.35f * std::cos(5 * a));
  });
  // 40: a checkerboard whose squares open from the centre, alternating; 41: a ripple.
  d.push_back([](const P& p) {
    const int cx = int(p.nx * 8), cy = int(p.ny * 6);
    const float local =
        std::max(std::fabs(std::fmod(p.nx * 8, 1.f) - 0.5f), std::fabs(std::fmod(p.ny * 6, 1.f) - 0.5f));
    return -local - float((cx + cy) & 1);
  });
  d.push_back([](const P& p) { return -Radius(p) + 0.06f * std::sin(Radius(p) * 30); });
  // 42: a zigzag wipe down.
  d.push_back([](const P& p) {
    const float t = std::fmod(p.nx * 6, 1.f);
    return -(p.ny + 0.1f * std::fabs(t - 0.5f));
  });
  return d;
}

// 43: block dissolve: 40 x 40 blocks (on the JPEG grid) in a fixed random order, one flat level
// each, spread evenly over the levels 1..255 (0 would come only with the final picture).
std::vector<std::uint8_t> BlockDissolve() {
  constexpr int B = 40;
  constexpr int BX = W / B, BY = H / B, N = BX * BY;
  std::vector<int> order(N);
  std::iota(order.begin(), order.end(), 0);
  std::uint32_t s = 20260143u;  // fixed seed: the file is the same on every build
  for (int i = N - 1; i > 0; --i) {
    s = s * 1664525u + 1013904223u;
    std::swap(order[std::size_t(i)], order[std::size_t((s >> 8) % std::uint32_t(i + 1))]);
  }
  std::vector<std::uint8_t> out(std::size_t(W) * H);
  for (int k = 0; k < N; ++k) {
    const int b = order[std::size_t(k)];
    const auto level = std::uint8_t(255 - k * 255 / N);
    const int x0 = (b % BX) * B, y0 = (b / BX) * B;
    for (int y = y0; y < y0 + B; ++y)
      std::fill_n(out.begin() + std::ptrdiff_t(std::size_t(y) * W + std::size_t(x0)), B, level);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: maskgen <output folder>\n");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const auto designs = Designs();
    if (designs.size() != 43) gen::Fail("expected 43 soft designs");
    for (std::size_t i = 0; i < designs.size(); ++i)
      WriteGreyJpeg((dir / (std::to_string(i) + ".jpg")).string(), Equalise(Make(designs[i])), 95);
    WriteGreyJpeg((dir / "43.jpg").string(), BlockDissolve(), 100);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "maskgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
