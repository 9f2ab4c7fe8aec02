// Draws the marks of the converter's video-site page (Resources/Sites/<site>.png): for each site
// a rounded badge of its own colour with a plain white sign, so the buttons are told apart at a
// glance. They are our own signs, not the sites' logos.
// Usage: sitemarkgen <output folder>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "GenImage.h"

using namespace gen;

namespace {

constexpr int kSide = 64;

float SdRoundRect(float x, float y, float l, float t, float r, float b, float radius) {
  const float cx = (l + r) / 2, cy = (t + b) / 2;
  const float hx = (r - l) / 2 - radius, hy = (b - t) / 2 - radius;
  const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
  const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - radius;
}
float SdCircle(float x, float y, float cx, float cy, float r) {
  return std::hypot(x - cx, y - cy) - r;
}
float Cover(float sd) {
  return Clamp01(0.5f - sd);
}

struct TMark {
  const char* name;
  std::uint32_t colour;
  // Signed distance of the white sign at a point of the 64 x 64 badge.
  std::function<float(float, float)> sign;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sitemarkgen <output folder>\n");
    return 2;
  }
  const TMark marks[] = {
      // Two upright bars.
      {"VKontakte", 0x4A76A8,
       [](float x, float y) {
         return std::min(SdRoundRect(x, y, 20, 18, 28, 46, 2), SdRoundRect(x, y, 36, 18, 44, 46, 2));
       }},
      // A sheet with a folded corner line.
      {"Facebook", 0x3B5590,
       [](float x, float y) {
         const float sheet = SdRoundRect(x, y, 20, 16, 44, 48, 3);
         return std::max(sheet, -SdRoundRect(x, y, 25, 21, 39, 43, 1));
       }},
      // Three dots in a row.
      {"MySpace", 0x3A3A3A,
       [](float x, float y) {
         return std::min({SdCircle(x, y, 18, 32, 5), SdCircle(x, y, 32, 32, 5), SdCircle(x, y, 46, 32, 5)});
       }},
      // A diamond.
      {"Yahoo", 0x6A2FA0,
       [](float x, float y) { return (std::fabs(x - 32) + std::fabs(y - 32) - 15) * 0.7071f; }},
      // A ring.
      {"Vimeo", 0x2A9DB8,
       [](float x, float y) { return std::max(SdCircle(x, y, 32, 32, 15), -SdCircle(x, y, 32, 32, 8)); }},
  };
  try {
    for (const TMark& m : marks) {
      Canvas c(kSide, kSide);
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          const float px = float(x) + 0.5f, py = float(y) + 0.5f;
          Rgb p = Hex(0xFFFFFF);
          const float badge = SdRoundRect(px, py, 2, 2, kSide - 2, kSide - 2, 12);
          const Rgb base = Hex(m.colour);
          p = Mix(p, Mix(base * 1.15f, base * 0.85f, py / kSide), Cover(badge));
          p = Mix(p, Hex(0xFFFFFF), Cover(m.sign(px, py)) * Cover(badge));
          c.At(x, y) = p;
        }
      WritePng(std::string(argv[1]) + "/" + m.name + ".png", kSide, kSide, 3, RgbBytes(c));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sitemarkgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
