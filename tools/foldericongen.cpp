// Draws the folder picture of the photo browser (Resources/Dir.bmp): a folder whose front
// holds the four thumbnail cells (12,21)-(91,79), (96,21)-(175,79), (12,85)-(91,143),
// (96,85)-(175,143), right and bottom exclusive.
// Usage: foldericongen <output .bmp>
#include <cmath>
#include <cstdio>

#include "GenImage.h"

using namespace gen;

namespace {

constexpr int kW = 188, kH = 156;

float SdRoundRect(float x, float y, float l, float t, float r, float b, float radius) {
  const float cx = (l + r) / 2, cy = (t + b) / 2;
  const float hx = (r - l) / 2 - radius, hy = (b - t) / 2 - radius;
  const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
  const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - radius;
}

// Coverage of a shape with signed distance sd at a pixel.
float Cover(float sd) {
  return Clamp01(0.5f - sd);
}

void Paint(Rgb& px, Rgb colour, float coverage) {
  px = Mix(px, colour, coverage);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: foldericongen <output .bmp>\n");
    return 2;
  }
  Canvas c(kW, kH);
  const int cells[4][4] = {{12, 21, 91, 79}, {96, 21, 175, 79}, {12, 85, 91, 143}, {96, 85, 175, 143}};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      Rgb p = Hex(0xFFFFFF);
      // Back of the folder with its tab.
      const float back =
          std::min(SdRoundRect(px, py, 3, 9, 185, 153, 5), SdRoundRect(px, py, 3, 2, 74, 16, 4));
      Paint(p, Hex(0xA8741C), Cover(back));
      Paint(p, Mix(Hex(0xE9B448), Hex(0xD89C30), py / kH), Cover(back + 1.2f));
      // A sheet of paper standing out of the folder.
      const float sheet = SdRoundRect(px, py, 9, 11, 179, 150, 2);
      Paint(p, Hex(0xC9C3B5), Cover(sheet));
      Paint(p, Hex(0xFBFAF6), Cover(sheet + 1.f));
      // Front panel, lit from the top.
      const float front = SdRoundRect(px, py, 3, 16, 185, 153, 5);
      Paint(p, Hex(0xA8741C), Cover(front));
      const float shade = 1.f - 0.18f * (py - 16) / (kH - 16);
      Paint(p, Mix(Hex(0xFFE08A), Hex(0xF5BE4E), (py - 16) / (kH - 16)) * shade, Cover(front + 1.2f));
      Paint(p, Hex(0xFFF1C4), Cover(front + 1.2f) * Clamp01(1.f - (py - 17.5f) / 2.f));  // highlight line
      // Recessed thumbnail cells.
      for (const auto& cell : cells) {
        const float sd =
            SdRoundRect(px, py, float(cell[0]), float(cell[1]), float(cell[2]), float(cell[3]), 2);
        Paint(p, Hex(0xC8923A), Cover(sd + 0.f) * (1 - Cover(sd + 1.f)));
        Paint(p, Mix(Hex(0xFFF6DA), Hex(0xFCEBB8), (py - float(cell[1])) / float(cell[3] - cell[1])),
              Cover(sd + 1.f));
      }
      c.At(x, y) = p;
    }
  try {
    WriteBmp(argv[1], kW, kH, RgbBytes(c));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "foldericongen: %s\n", e.what());
    return 1;
  }
  return 0;
}
