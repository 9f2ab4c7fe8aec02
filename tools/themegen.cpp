// Draws the frame themes we ship: for each group and frame, a 4:3 and a 16:9 picture (JPEG),
// its mask (grey PNG, white = frame) and its INI (section Frame: the opening and E).
// Usage: themegen <Themes folder>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "GenImage.h"

using namespace gen;

namespace {

// Angles for the sine profiles below are in radians, so kPi * 0.5f turns a 0..1 ramp into a
// quarter wave.
constexpr float kPi = 3.14159265358979f;

// Each draw function fills this in, and WriteIni writes it out. l and t are the opening's left and
// top edges in pixels, and r and b are its right and bottom edges as absolute coordinates, not
// margins. For Wood at 1600x1200 it is {false, 120, 120, 1480, 1080}.
struct Opening {
  bool all = false;  // the whole picture: the INI names no edges
  int l = 0, t = 0, r = 0, b = 0;
};

// Signed distance to a rounded rectangle (negative inside).
float SdRoundRect(float x, float y, float l, float t, float r, float b, float radius) {
  const float cx = (l + r) / 2, cy = (t + b) / 2;
  const float hx = (r - l) / 2 - radius, hy = (b - t) / 2 - radius;
  const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
  const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - radius;
}

// diffuse and specular are each in 0..1, since both come from a clamped dot product.
struct Light {
  float diffuse, specular;
};

// Lambert and Blinn terms of a surface with height gradient (gx, gy), light from the top left.
Light Shade(float gx, float gy, float shininess) {
  // The normal is (-gx, -gy, 1), normalised. The half vector is the normalised light plus the
  // viewer (0, 0, 1), hence the + 1 on hz. A flat surface (gx = gy = 0) gives diffuse 0.75 /
  // 1.135, about 0.66.
  float nx = -gx, ny = -gy, nz = 1;
  const float nl = std::sqrt(nx * nx + ny * ny + nz * nz);
  nx /= nl, ny /= nl, nz /= nl;
  const float lx = -0.55f, ly = -0.65f, lz = 0.75f;  // normalised below
  const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
  const float d = std::max(0.f, (nx * lx + ny * ly + nz * lz) / ll);
  float hx = lx / ll, hy = ly / ll, hz = lz / ll + 1;
  const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
  hx /= hl, hy /= hl, hz /= hl;
  const float s = std::pow(std::max(0.f, nx * hx + ny * hy + nz * hz), shininess);
  return {d, s};
}

// ----------------------------------------------------------------------------------------
// Mitred mouldings: four bars meeting at 45 degrees, each with a profile across its width.

struct BarPoint {
  float u;     // along the bar (pixels)
  float d;     // from the outer edge towards the opening (pixels)
  int side;    // 0 top, 1 right, 2 bottom, 3 left
  float seam;  // closeness to the mitre line, 0..1
};

using Height = std::function<float(float u, float d, int side)>;
using Material = std::function<Rgb(const BarPoint& p, const Light& l)>;

// Splits the canvas into four bars by the nearest edge; the mitres fall where two edges are
// equally near. width is the bar's thickness in pixels. Each pixel samples height by central
// differences and lights it with Shade. The material then colours it from its place on the bar.
void DrawMoulding(Canvas& c, float width, const Height& height, const Material& material, Opening& o) {
  const int w = c.w, h = c.h;
  // Top and bottom bars run along x and the side bars along y, so u is px or py. The inward
  // vectors point from each edge towards the centre; for example, the top bar's points down (+y).
  static const float ax[4] = {1, 0, 1, 0}, ay[4] = {0, 1, 0, 1};    // along
  static const float nx[4] = {0, -1, 0, 1}, ny[4] = {1, 0, -1, 0};  // inwards
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      const float dist[4] = {py, float(w) - px, float(h) - py, px};
      // Ties go to the lower index because of the strict <, so a pixel exactly on a mitre belongs
      // to the earlier side.
      int side = 0;
      for (int s = 1; s < 4; ++s)
        if (dist[s] < dist[side]) side = s;
      // The distance to the next nearest edge is what locates the mitre: on the diagonal it equals
      // d.
      float second = 1e9f;
      for (int s = 0; s < 4; ++s)
        if (s != side) second = std::min(second, dist[s]);
      const float d = dist[side];
      if (d > width + 16) {  // well inside the opening: hidden, and far enough from the edge for JPEG blocks
        c.At(x, y) = Hex(0x808080);
        c.M(x, y) = 0;
        continue;
      }
      const float u = ax[side] * px + ay[side] * py;
      const float dc = std::min(d, width - 0.5f);  // the opening takes the inner edge's colour
      const float e = 0.75f;
      // The step e is 0.75 px on each side of the pixel. The two slopes, along the bar and
      // inwards, are then turned into x and y slopes through the side's axes.
      const float hu = (height(u + e, dc, side) - height(u - e, dc, side)) / (2 * e);
      const float hd = (height(u, dc + e, side) - height(u, dc - e, side)) / (2 * e);
      const float gx = hu * ax[side] + hd * nx[side], gy = hu * ay[side] + hd * ny[side];
      // seam is 1 on the mitre line and falls to 0 one pixel away. It stays 0 past the inner edge,
      // where no mitre shows.
      BarPoint p{u, dc, side, d < width ? 1.f - Clamp01(second - d) : 0.f};
      c.At(x, y) = material(p, Shade(gx, gy, 40));
      // 1 across the bar, 0 in the opening, with a one-pixel blend at d = width.
      c.M(x, y) = Clamp01(width - d + 0.5f);
    }
  o = {false, int(width), int(width), w - int(width), h - int(width)};
}

// Linear interpolation between stops that must be in ascending order and number at least one.
// Values beyond the ends take the end colours. Example: with the gold stops, v = 0.5 lies halfway
// between 0.35 and 0.65, so t = 0.5.
Rgb Ramp(const std::vector<std::pair<float, Rgb>>& stops, float v) {
  if (v <= stops.front().first) return stops.front().second;
  for (std::size_t i = 1; i < stops.size(); ++i)
    if (v <= stops[i].first) {
      const float t = (v - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
      return Mix(stops[i - 1].second, stops[i].second, t);
    }
  return stops.back().second;
}

void Wood(Canvas& c, Opening& o) {
  // Both aspects are 1600 wide, so F = round(120) = 120 for each.
  const float F = std::round(0.075f * float(c.w));
  auto height = [F](float, float d, int) {
    // t runs from 0 at the outer edge to 1 at the opening. Each term of the profile is a function
    // of t alone, so all four bars share one cross-section.
    const float t = d / F;
    // Rounded outer lip, flat, a cove, and a small raised inner bead dropping to the picture.
    float hgt = 0.9f * std::sin(Clamp01(t / 0.3f) * kPi * 0.5f);
    hgt -= 0.5f * Smooth(0.55f, 0.8f, t) * (1 - Smooth(0.8f, 0.86f, t));
    hgt += 0.25f * std::sin(Clamp01((t - 0.86f) / 0.14f) * kPi);
    return hgt * F * 0.22f;
  };
  const Rgb dark = Hex(0x4A2912), mid = Hex(0x8A5530), light = Hex(0xB07A45);
  auto material = [&](const BarPoint& p, const Light& l) {
    // A different seed per side gives each bar its own grain, which makes the mitres read as
    // joints.
    const int seed = 17 + p.side * 31;
    const float warp = Fbm(p.u / 300.f, p.d / 40.f, seed) * 6.f;
    const float rings = 0.5f + 0.5f * std::sin((p.d / 9.f + warp + p.u / 1400.f) * 2 * kPi * 0.7f);
    const float streak = Noise(p.u / 2.5f, p.d / 60.f, seed + 7);
    Rgb base = Mix(mid, dark, rings * rings * 0.8f);
    base = Mix(base, light, Smooth(0.75f, 1.f, streak) * 0.35f);
    base = base * (0.9f + 0.2f * Noise(p.u / 40.f, p.d / 3.f, seed + 3));
    Rgb col = base * (0.35f + 0.8f * l.diffuse) + Hex(0xFFF0D8) * (l.specular * 0.18f);
    // The seam darkens by at most half, at the mitre line itself.
    return col * (1 - 0.5f * p.seam);
  };
  DrawMoulding(c, F, height, material, o);
}

void Gold(Canvas& c, Opening& o) {
  // F = round(136) = 136 at 1600 wide.
  const float F = std::round(0.085f * float(c.w));
  auto height = [F](float u, float d, int) {
    const float t = d / F;
    float hgt = 0.8f * std::sin(Clamp01(t / 0.22f) * kPi * 0.5f);       // outer round
    hgt += 0.35f * std::sin(Clamp01((t - 0.22f) / 0.2f) * kPi) * 0.6f;  // small ridge
    hgt -= 0.3f * Smooth(0.42f, 0.55f, t);                              // step down
    // A row of beads along the inner third.
    const float period = 16.f;
    // bu runs from -1 to 1 within each 16 px period along the bar. bt is 0 at t = 0.7 and ±1 at
    // 0.09 of F either side, so the bead is the unit disc in those scaled terms, shaped as a
    // hemisphere by the sqrt.
    const float bu = (std::fmod(u, period) / period - 0.5f) * 2.f;
    const float bt = (t - 0.7f) / 0.09f;
    const float bead = 1.f - bu * bu - bt * bt;
    if (bead > 0) hgt += 0.45f * std::sqrt(bead);
    hgt += 0.3f * std::sin(Clamp01((t - 0.84f) / 0.16f) * kPi);  // inner lip
    return hgt * F * 0.2f;
  };
  const std::vector<std::pair<float, Rgb>> gold = {{0.f, Hex(0x2E1E05)},
                                                   {0.35f, Hex(0x7A5A1A)},
                                                   {0.65f, Hex(0xC9A040)},
                                                   {0.9f, Hex(0xF0D57A)},
                                                   {1.15f, Hex(0xFFF6D0)}};
  auto material = [&](const BarPoint& p, const Light& l) {
    const float patina = (Fbm(p.u / 90.f, p.d / 25.f, 5 + p.side) - 0.5f) * 0.12f;
    // v can go past 1 when specular is strong, which is why the last gold stop sits at 1.15.
    const float v = 0.15f + 0.75f * l.diffuse + 0.6f * l.specular + patina;
    return Ramp(gold, v) * (1 - 0.45f * p.seam);
  };
  DrawMoulding(c, F, height, material, o);
}

void Silver(Canvas& c, Opening& o) {
  // F = round(96) = 96 at 1600 wide.
  const float F = std::round(0.06f * float(c.w));
  auto height = [F](float, float d, int) {
    const float t = d / F;
    float hgt = 0.6f * Smooth(0.f, 0.35f, t) - 0.4f * Smooth(0.65f, 1.f, t);  // a flat slanted bevel
    hgt += 0.15f * std::sin(Clamp01((t - 0.4f) / 0.1f) * kPi);                // a fine groove line
    return hgt * F * 0.35f;
  };
  const std::vector<std::pair<float, Rgb>> silver = {
      {0.f, Hex(0x1C1E22)}, {0.4f, Hex(0x6A6F78)}, {0.75f, Hex(0xB8BDC6)}, {1.1f, Hex(0xF4F7FB)}};
  auto material = [&](const BarPoint& p, const Light& l) {
    const float brush = (Noise(p.u / 60.f, p.d * 1.7f, 11 + p.side) - 0.5f) * 0.1f +
                        (Noise(p.u / 6.f, p.d * 3.1f, 23 + p.side) - 0.5f) * 0.06f;
    const float v = 0.2f + 0.7f * l.diffuse + 0.5f * l.specular + brush;
    return Ramp(silver, v) * (1 - 0.4f * p.seam);
  };
  DrawMoulding(c, F, height, material, o);
}

// ----------------------------------------------------------------------------------------
// Flat frames shaped by a distance field round the opening.

// A pixel well inside the opening is never seen: it gets a plain colour (far enough from
// the edge that JPEG blocks do not carry it into the frame) and no further work.
bool Hidden(Canvas& c, int x, int y, float sd) {
  // sd is negative inside the opening, so only pixels more than 16 px inside it are cut short. The
  // rest, including every frame pixel, are drawn in full.
  if (sd > -16) return false;
  c.At(x, y) = Hex(0x808080);
  c.M(x, y) = 0;
  return true;
}

void FilmStrip(Canvas& c, Opening& o) {
  const float W = float(c.w), H = float(c.h);
  // At 1600x1200: band 120, holes 35x50 on an 80 px pitch, and the opening at (40, 144)–(1560,
  // 1056).
  const float band = std::round(0.1f * H);
  const float holeW = std::round(0.022f * W), holeH = std::round(0.42f * band), pitch = std::round(0.05f * W);
  const float ol = std::round(0.025f * W), ot = band + std::round(0.02f * H);
  const float orr = W - ol, ob = H - ot, radius = 0.01f * W;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      if (Hidden(c, x, y, SdRoundRect(px, py, ol, ot, orr, ob, radius))) continue;
      Rgb col = Hex(0x121212) * (0.85f + 0.3f * Fbm(px / 120.f, py / 120.f, 3));
      // Sprocket holes, backlit, with a soft rim.
      const bool top = py<band, bottom = py> H - band;
      if (top || bottom) {
        const float cy = top ? band / 2 : H - band / 2;
        // k is the index of the nearest hole; hole centres sit at pitch/2 + k·pitch. Example: px =
        // 130 gives (130 - 40) / 80 = 1.125, so k = 1 and cx = 120.
        const float k = std::round((px - pitch / 2) / pitch);
        const float cx = pitch / 2 + k * pitch;
        const float sd =
            SdRoundRect(px, py, cx - holeW / 2, cy - holeH / 2, cx + holeW / 2, cy + holeH / 2, 3.f);
        const Rgb lit = Mix(Hex(0xE9E4D6), Hex(0xBFB8A6), Clamp01((py - (cy - holeH / 2)) / holeH));
        // Inside the hole (sd < -1) it shows the lit colour, and outside (sd > 1) the film, with a
        // two-pixel blend between.
        col = Mix(lit, col, Smooth(-1.f, 1.f, sd));
        // This darkens only inside the hole. The rim peaks at sd = -2 and fades within a few
        // pixels.
        col = col * (1 - 0.4f * std::exp(-std::fabs(sd + 2.f) / 1.5f) * (sd < 0 ? 1.f : 0.f));
        // Edge marks: small amber dashes between every fourth pair of holes.
        if (bottom && int(k) % 4 == 0 && std::fabs(px - (cx + pitch / 2)) < pitch * 0.2f &&
            std::fabs(py - (H - band * 0.12f)) < band * 0.05f)
          col = Hex(0xC98A2B);
      }
      const float sd = SdRoundRect(px, py, ol, ot, orr, ob, radius);
      // A shadow falls on the film just outside the opening and fades over about 3 px. Pixels
      // inside the opening get the full halving, but their mask is 0 there.
      c.At(x, y) = col * (1 - 0.5f * std::exp(-std::max(sd, 0.f) / 3.f));
      c.M(x, y) = Clamp01(sd + 0.5f);
    }
  o = {false, int(ol), int(ot), int(orr), int(ob)};
}

void InstantPhoto(Canvas& c, Opening& o) {
  const float W = float(c.w), H = float(c.h);
  // At 1600x1200 the margin is 88 px on three sides and 228 px at the bottom. At 1600x900 the
  // bottom is 171 px.
  const float m = std::round(0.055f * W), bottom = std::round(0.19f * H);
  const float ol = m, ot = m, orr = W - m, ob = H - bottom;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      const float sd = SdRoundRect(px, py, ol, ot, orr, ob, 1.f);
      if (Hidden(c, x, y, sd)) continue;
      const float grain =
          (Noise(px / 1.3f, py / 1.3f, 41) - 0.5f) * 0.05f + (Fbm(px / 200.f, py / 200.f, 43) - 0.5f) * 0.05f;
      Rgb col = Hex(0xF5F2EA) * (1 + grain);
      // The card is slightly darker at its edges and the picture sits a little below it.
      const float edge = std::min(std::min(px, W - px), std::min(py, H - py));
      col = col * (0.93f + 0.07f * Smooth(0.f, 40.f, edge));
      col = col * (1 - 0.3f * std::exp(-std::max(sd, 0.f) / 2.5f));
      c.At(x, y) = col;
      c.M(x, y) = Clamp01(sd + 0.5f);
    }
  o = {false, int(ol), int(ot), int(orr), int(ob)};
}

void SlideMount(Canvas& c, Opening& o) {
  const float W = float(c.w), H = float(c.h);
  const float mx = std::round(0.09f * W), my = std::round(0.12f * H), radius = 0.028f * W;
  const float ol = mx, ot = my, orr = W - mx, ob = H - my;
  const float ridge = 0.018f * W;
  // The height rises over the first `ridge` px outside the opening (a quarter sine to 6) and
  // settles to a plateau of 3 by 2.2·ridge. It is pulled down to 0 within 12 px of the outer edge,
  // so the card's border also catches the light.
  auto height = [&](float px, float py) {
    const float sd = SdRoundRect(px, py, ol, ot, orr, ob, radius);
    const float outer = std::min(std::min(px, W - px), std::min(py, H - py));
    float hgt = 6.f * std::sin(Clamp01(sd / ridge) * kPi * 0.5f) * (1 - Smooth(ridge, ridge * 2.2f, sd)) +
                3.f * Smooth(ridge, ridge * 2.2f, sd);
    hgt *= Smooth(0.f, 12.f, outer);
    return hgt;
  };
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      if (Hidden(c, x, y, SdRoundRect(px, py, ol, ot, orr, ob, radius))) continue;
      // The slope uses central differences one pixel apart, each of which calls height, and so
      // SdRoundRect, again.
      const float gx = (height(px + 1, py) - height(px - 1, py)) / 2;
      const float gy = (height(px, py + 1) - height(px, py - 1)) / 2;
      const Light l = Shade(gx, gy, 25);
      const float speck = (Noise(px / 2.f, py / 2.f, 61) - 0.5f) * 0.04f;
      Rgb col = Hex(0xE6DFCC) * (0.55f + 0.5f * l.diffuse + speck) + Hex(0xFFFFFF) * (0.1f * l.specular);
      const float sd = SdRoundRect(px, py, ol, ot, orr, ob, radius);
      c.At(x, y) = col;
      c.M(x, y) = Clamp01(sd + 0.5f);
    }
  o = {false, int(ol), int(ot), int(orr), int(ob)};
}

// ----------------------------------------------------------------------------------------
// Soft frames: partly transparent edges over the whole slide.

void Vignette(Canvas& c, Opening& o) {
  const float W = float(c.w), H = float(c.h);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      // dx and dy are scaled so the slide fills the unit square, making e elliptical. It is 1 at
      // each edge's midpoint and about 1.414 at the corners. The mask therefore starts at e = 0.55
      // and reaches nearly 0.95 only in the corners.
      const float dx = (float(x) + 0.5f - W / 2) / (W / 2), dy = (float(y) + 0.5f - H / 2) / (H / 2);
      const float e = std::sqrt(dx * dx + dy * dy);
      c.At(x, y) = Hex(0x050403);
      c.M(x, y) = 0.95f * Smooth(0.55f, 1.42f, e);
    }
  // No hard opening: the INI carries only E, so the frame covers the whole picture.
  o = {true};
}

void Dreamy(Canvas& c, Opening& o) {
  const float W = float(c.w), H = float(c.h);
  const float in = 0.07f * W, radius = 0.12f * std::min(W, H);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      const float sd = SdRoundRect(px, py, in, in, W - in, H - in, radius);
      const float shimmer = Fbm(px / 160.f, py / 160.f, 71);
      c.At(x, y) = Mix(Hex(0xFFF8EE), Hex(0xF6E9F4), shimmer);
      // At 1600 wide, the blend runs from 144 px inside the rounded rectangle to 80 px outside it.
      // The shimmer moves that band by up to about ±10 px, so its border wavers.
      c.M(x, y) = Smooth(-0.09f * W, 0.05f * W, sd + (shimmer - 0.5f) * 0.012f * W);
    }
  o = {true};
}

void Sunset(Canvas& c, Opening& o) {
  const float W = float(c.w), H = float(c.h);
  const float in = std::round(0.05f * W), radius = 0.05f * W;
  const std::vector<std::pair<float, Rgb>> sky = {
      {0.f, Hex(0xFFB347)}, {0.35f, Hex(0xF2705A)}, {0.7f, Hex(0xB23A7C)}, {1.f, Hex(0x3E1F5C)}};
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      // The colour follows height down the slide, and the noise shifts v by up to ±0.09 so the
      // bands are not straight.
      const float v = py / H + (Fbm(px / 260.f, py / 90.f, 81) - 0.5f) * 0.18f;
      Rgb col = Ramp(sky, v);
      // This is a Gaussian glow centred at (0.8W, 0.12H) with a spread of 0.05W, which is 80 px at
      // 1600 wide.
      const float glow = std::exp(-((px - 0.8f * W) * (px - 0.8f * W) + (py - 0.12f * H) * (py - 0.12f * H)) /
                                  (2 * 0.05f * W * 0.05f * W));
      col = Mix(col, Hex(0xFFF1C9), glow * 0.8f);
      const float sd = SdRoundRect(px, py, in, in, W - in, H - in, radius);
      c.At(x, y) = col;
      c.M(x, y) = Smooth(-0.035f * W, 0.012f * W, sd);
    }
  o = {false, int(in), int(in), c.w - int(in), c.h - int(in)};
}

// group names the subfolder and name the file stem. allEffects is written as the INI's E value.
struct Frame {
  const char* group;
  const char* name;
  bool allEffects;
  void (*draw)(Canvas&, Opening&);
};

const Frame kFrames[] = {
    {"Classic", "Wood", false, Wood},
    {"Classic", "Gold", false, Gold},
    {"Classic", "Silver", false, Silver},
    {"Film", "Film strip", true, FilmStrip},
    {"Film", "Instant photo", false, InstantPhoto},
    {"Film", "Slide mount", false, SlideMount},
    {"Soft", "Vignette", true, Vignette},
    {"Soft", "Dreamy", true, Dreamy},
    {"Soft", "Sunset", false, Sunset},
};

struct Aspect {
  const char* suffix;
  int w, h;
};
// Both aspects share the width, so every size taken from c.w is the same in the two pictures; only
// the heights differ.
const Aspect kAspects[] = {{"4x3", 1600, 1200}, {"16x9", 1600, 900}};

void MakeDir(const std::string& path) {
  // A folder that already exists is accepted, so the tool can run again over an existing tree.
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) Fail("cannot create " + path);
}

// Lines end in CRLF. Wood at 4x3 gives "[Frame]", L=120, T=120, R=1480, B=1080 and E=0. A frame
// whose opening is `all` gets only E.
void WriteIni(const std::string& path, const Opening& o, bool e) {
  std::string text = "[Frame]\r\n";
  if (!o.all)
    text += "L=" + std::to_string(o.l) + "\r\nT=" + std::to_string(o.t) + "\r\nR=" + std::to_string(o.r) +
            "\r\nB=" + std::to_string(o.b) + "\r\n";
  text += std::string("E=") + (e ? "1" : "0") + "\r\n";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write " + path);
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The file is closed even after a short write, and either failure is reported.
  if (std::fclose(f) != 0 || !ok) Fail("cannot write " + path);
}

}  // namespace

// Exit status is 2 for wrong arguments, 1 for an error thrown while drawing or writing, and 0
// otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: themegen <Themes folder>\n");
    return 2;
  }
  try {
    const std::string root = argv[1];
    MakeDir(root);
    for (const Frame& f : kFrames) {
      MakeDir(root + "/" + f.group);
      for (const Aspect& a : kAspects) {
        // A fresh canvas for each aspect is enough: every draw function sets each pixel's colour
        // and mask and sets the opening.
        Canvas c(a.w, a.h);
        Opening o;
        f.draw(c, o);
        // Three-letter extensions: the INI and the mask are named by replacing the last three characters.
        const std::string base = root + "/" + f.group + "/" + f.name + " " + a.suffix + ".";
        WriteJpeg(base + "jpg", c.w, c.h, RgbBytes(c), 92);
        WritePng(base + "mask", c.w, c.h, 1, MaskBytes(c));
        WriteIni(base + "ini", o, f.allEffects);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "themegen: %s\n", e.what());
    return 1;
  }
  return 0;
}
