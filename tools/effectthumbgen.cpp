// Draws the two demonstration pictures (Resources/A.JPG and B.JPG: a summer valley and a sunset over
// the sea) and renders the transition thumbnails of the editor's three browsers from them:
// Effects/Standard/n.png (table entry n - 1, one pass), Effects/Gradient/n.png (the mask transition
// with mask n - 1) and Effects/Dual/n.png (table entry n - 1 in two passes through black; no 11,
// the drip has no two-pass item). Each thumbnail is a frame of the real transition, exported at the
// middle of its run between the two pictures; a two-pass one shows the middle of the first pass on
// one half and of the second on the other.
//
// Usage: effectthumbgen <Resources folder>   (the masks are read from <Resources>/Masks/<n>.jpg)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GenImage.h"  // brings jpeglib.h after <cstdio>, which it needs
#include "platform/pixels/GreyBitmap.h"
#include "platform/pixels/Resample.h"
#include "transitions/TransitionTable.h"
#include "transitions/teBmpMsk.h"
#include "transitions/teTrExpo.h"
#include "transitions/testkit/ExportKit.h"

namespace {

using namespace lumetra;
using gen::Rgb;

constexpr int PicW = 640, PicH = 480;      // the demonstration pictures
constexpr int RunW = 256, RunH = 200;      // the size the transitions are played at
constexpr int ThumbW = 128, ThumbH = 100;  // the thumbnails (twice the timeline icons)
constexpr float Pi = 3.14159265358979f;

// A summer valley: blue sky with soft clouds and the sun, blue distant mountains, green hills with
// fields, a lake in front.
gen::Canvas Valley() {
  gen::Canvas c(PicW, PicH);
  const float sunX = 0.76f, sunY = 0.18f;
  for (int y = 0; y < PicH; ++y)
    for (int x = 0; x < PicW; ++x) {
      const float u = float(x) / PicW, v = float(y) / PicH;
      Rgb col = gen::Mix(gen::Hex(0x3A7BD5), gen::Hex(0xBFE3F7), gen::Clamp01(v / 0.5f));
      const float cloud =
          gen::Smooth(0.55f, 0.8f, gen::Fbm(u * 5.f, v * 14.f, 11)) * (1 - gen::Smooth(0.2f, 0.45f, v));
      col = gen::Mix(col, gen::Hex(0xFFFFFF), cloud * 0.85f);
      const float d = std::hypot((u - sunX) * 1.33f, v - sunY);
      col = gen::Mix(col, gen::Hex(0xFFF6D0), gen::Clamp01(0.35f * std::exp(-d * 9.f)));
      if (d < 0.045f) col = gen::Hex(0xFFFBE8);
      const float ridge = 0.42f - 0.10f * gen::Fbm(u * 4.f, 0.5f, 21, 5);
      if (v > ridge)
        col = gen::Mix(gen::Hex(0x6C86A8), gen::Hex(0x8FA6C0), gen::Fbm(u * 30.f, v * 30.f, 5) * 0.6f);
      const float hill1 =
          0.55f + 0.06f * std::sin(u * 2 * Pi * 0.9f + 0.6f) + 0.03f * gen::Fbm(u * 6.f, 1.f, 31);
      if (v > hill1) {
        const float stripes = 0.5f + 0.5f * std::sin((u * 18.f + v * 9.f) * Pi);
        col = gen::Mix(gen::Hex(0x5E9E3A), gen::Hex(0x86B94A),
                       stripes * 0.5f + gen::Fbm(u * 20.f, v * 20.f, 7) * 0.4f);
      }
      const float hill2 = 0.68f + 0.05f * std::sin(u * 2 * Pi * 1.4f + 2.1f);
      if (v > hill2) col = gen::Mix(gen::Hex(0x3F7F2A), gen::Hex(0x5C9C36), gen::Fbm(u * 40.f, v * 40.f, 9));
      const float lake = std::hypot((u - 0.3f) / 0.32f, (v - 0.9f) / 0.09f);
      if (lake < 1.f) {
        const float ripple = 0.5f + 0.5f * std::sin(v * 260.f + gen::Noise(u * 30.f, v * 60.f, 3) * 4.f);
        col = gen::Mix(gen::Hex(0x4A8CC9), gen::Hex(0x9CCBEA), 0.35f + 0.3f * ripple);
      }
      c.At(x, y) = col;
    }
  return c;
}

// A sunset over the sea: an orange to violet sky, a low sun with its glittering path on the water,
// a dark island with a lighthouse, the first stars.
gen::Canvas Sunset() {
  gen::Canvas c(PicW, PicH);
  const float horizon = 0.62f, sunX = 0.38f, sunY = 0.55f;
  for (int y = 0; y < PicH; ++y)
    for (int x = 0; x < PicW; ++x) {
      const float u = float(x) / PicW, v = float(y) / PicH;
      Rgb col;
      if (v < horizon) {
        const float t = v / horizon;
        col = t < 0.5f ? gen::Mix(gen::Hex(0x2B1E5C), gen::Hex(0xB04A7A), t / 0.5f)
                       : gen::Mix(gen::Hex(0xB04A7A), gen::Hex(0xFFA94D), (t - 0.5f) / 0.5f);
        const float d = std::hypot((u - sunX) * 1.33f, v - sunY);
        col = gen::Mix(col, gen::Hex(0xFFE08A), gen::Clamp01(0.6f * std::exp(-d * 7.f)));
        if (d < 0.06f) col = gen::Hex(0xFFF0B0);
        const float band =
            gen::Smooth(0.6f, 0.75f, gen::Fbm(u * 3.f, v * 22.f, 41)) * gen::Smooth(0.15f, 0.45f, t);
        col = gen::Mix(col, gen::Hex(0x6E2E5E), band * 0.6f);
        if (t < 0.35f && gen::Hash(x, y, 77) > 0.9975f) col = gen::Hex(0xFFFFFF);
      } else {
        const float t = (v - horizon) / (1 - horizon);
        col = gen::Mix(gen::Hex(0x6A3A6E), gen::Hex(0x1E1A3C), t);
        const float path = std::exp(-std::pow((u - sunX) / (0.03f + 0.12f * t), 2.f));
        const float glitter = gen::Smooth(0.45f, 0.7f, gen::Noise(u * 80.f, v * 300.f, 13));
        col = gen::Mix(col, gen::Hex(0xFFC870), gen::Clamp01(path * (0.3f + 0.7f * glitter)));
      }
      const float island = horizon - 0.09f * std::exp(-std::pow((u - 0.8f) / 0.09f, 2.f)) -
                           0.02f * gen::Fbm(u * 20.f, 2.f, 51);
      if (u > 0.62f && u < 0.98f && v > island && v < horizon + 0.01f) col = gen::Hex(0x1A1026);
      if (std::abs(u - 0.8f) < 0.006f && v > horizon - 0.16f && v < horizon - 0.08f) col = gen::Hex(0xE8E0E8);
      if (std::hypot((u - 0.8f) * 1.33f, v - (horizon - 0.165f)) < 0.01f) col = gen::Hex(0xFFF2A0);
      c.At(x, y) = col;
    }
  return c;
}

TBitmap32 ToBitmap(const gen::Canvas& c) {
  TBitmap32 b(c.w, c.h);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const Rgb& p = c.px[std::size_t(y) * std::size_t(c.w) + std::size_t(x)];
      b.SetPixel(x, y, Color32(gen::Byte(p.r), gen::Byte(p.g), gen::Byte(p.b)));
    }
  return b;
}

TBitmap32 Scaled(const TBitmap32& Src, int W, int H) {
  TBitmap32 out(W, H);
  StretchDraw(out, TFloatRect{0, 0, double(W), double(H)}, Src, TResamplerKind::Linear, TDrawMode::Opaque);
  return out;
}

void WritePngBitmap(const std::string& Path, const TBitmap32& B) {
  std::vector<std::uint8_t> rgb(std::size_t(B.Width()) * std::size_t(B.Height()) * 3);
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) {
      const TColor32 c = B.Pixel(x, y);
      std::uint8_t* p = rgb.data() + (std::size_t(y) * std::size_t(B.Width()) + std::size_t(x)) * 3;
      p[0] = RedComponent(c);
      p[1] = GreenComponent(c);
      p[2] = BlueComponent(c);
    }
  gen::WritePng(Path, B.Width(), B.Height(), 3, rgb);
}

// A grey JPEG (the masks); empty when the file is missing or unreadable.
TGreyBitmap ReadGreyJpeg(const std::string& Path) {
  TGreyBitmap m;
  FILE* f = std::fopen(Path.c_str(), "rb");
  if (!f) return m;
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  if (jpeg_read_header(&d, TRUE) == JPEG_HEADER_OK && d.image_width <= 8192 && d.image_height <= 8192) {
    d.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&d);
    m.SetSize(int(d.output_width), int(d.output_height));
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = m.ScanLine(int(d.output_scanline));
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
  }
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return m;
}

// The frames at the middle of each pass of T played from A to B (every frame drawn, no clock).
std::vector<TBitmap32> MiddleFrames(TTransitionEffect& T, const TBitmap32& A, const TBitmap32& B) {
  TTETransitionExport ex;
  testkit::SetUpExport(ex, T, 0, false);
  ex.RandomFactory = [] { return std::make_unique<TRandom>(1234); };
  const int passes = T.PassSetting == teTwoPasses ? 2 : 1;
  std::vector<TBitmap32> mids(static_cast<std::size_t>(passes));
  std::vector<bool> got(std::size_t(passes), false);
  TBitmap32 last;
  ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32& Frame, std::int32_t Index, std::int32_t Total,
                   bool&) {
    const int perPass = std::max(1, int(Total) / passes);
    const int pass = std::min(passes, (int(Index) - 1) / perPass + 1);
    const int inPass = int(Index) - (pass - 1) * perPass;
    if (inPass == std::max(1, (perPass + 1) / 2)) {
      mids[std::size_t(pass - 1)] = Frame;
      got[std::size_t(pass - 1)] = true;
    }
    last = Frame;
  };
  ex.Execute(A, B);
  for (int p = 0; p < passes; ++p)
    if (!got[std::size_t(p)]) mids[std::size_t(p)] = last.Empty() ? (p == 0 ? A : B) : last;
  return mids;
}

double Light(const TBitmap32& B, const TRect& R) {
  double sum = 0;
  for (int y = R.Top; y < R.Bottom; ++y)
    for (int x = R.Left; x < R.Right; ++x) {
      const TColor32 c = B.Pixel(x, y);
      sum += RedComponent(c) + GreenComponent(c) + BlueComponent(c);
    }
  return sum;
}

TBitmap32 Thumbnail(std::vector<TBitmap32> Mids) {
  if (Mids.size() == 2) {
    // Half of each pass's middle frame, side by side or one above the other, whichever halves
    // show the most picture (a directional pass is half black at its middle), with a light seam.
    const TRect halves[2][2] = {{{0, 0, RunW / 2, RunH}, {RunW / 2, 0, RunW, RunH}},
                                {{0, 0, RunW, RunH / 2}, {0, RunH / 2, RunW, RunH}}};
    int bestSplit = 0, bestFirst = 0;
    double best = -1;
    for (int split = 0; split < 2; ++split)
      for (int first = 0; first < 2; ++first) {
        const double v = Light(Mids[0], halves[split][first]) + Light(Mids[1], halves[split][1 - first]);
        if (v > best + 1e-9) {
          best = v;
          bestSplit = split;
          bestFirst = first;
        }
      }
    const TRect& keep = halves[bestSplit][bestFirst];
    TBitmap32 m = Mids[1];
    m.Draw(keep.Left, keep.Top, keep, Mids[0]);
    const TRect seam = bestSplit == 0 ? TRect{RunW / 2 - 1, 0, RunW / 2 + 1, RunH}
                                      : TRect{0, RunH / 2 - 1, RunW, RunH / 2 + 1};
    m.FillRect(seam, Color32(240, 240, 240));
    return Scaled(m, ThumbW, ThumbH);
  }
  return Scaled(Mids[0], ThumbW, ThumbH);
}

// The plain cut has no middle: the two pictures side by side.
TBitmap32 CutThumbnail(const TBitmap32& A, const TBitmap32& B) {
  TBitmap32 m = A;
  m.Draw(RunW / 2, 0, TRect{RunW / 2, 0, RunW, RunH}, B);
  m.FillRect(TRect{RunW / 2 - 1, 0, RunW / 2 + 1, RunH}, Color32(240, 240, 240));
  return Scaled(m, ThumbW, ThumbH);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: effectthumbgen <Resources folder>\n");
    return 2;
  }
  try {
    namespace fs = std::filesystem;
    const std::string res = argv[1];
    for (const char* d : {"Effects/Standard", "Effects/Gradient", "Effects/Dual"})
      fs::create_directories(res + "/" + d);

    const gen::Canvas valley = Valley(), sunset = Sunset();
    gen::WriteJpeg(res + "/A.JPG", PicW, PicH, gen::RgbBytes(valley), 92);
    gen::WriteJpeg(res + "/B.JPG", PicW, PicH, gen::RgbBytes(sunset), 92);
    const TBitmap32 a = Scaled(ToBitmap(valley), RunW, RunH), b = Scaled(ToBitmap(sunset), RunW, RunH);

    for (int i = 0; i < MaskEffectIndex; ++i) {
      const std::string n = std::to_string(i + 1) + ".png";
      auto t = CreateTransitionTableEntry(i, TTransitionTableKind::Editor);
      if (!t) gen::Fail("transition class of table entry " + std::to_string(i) + " is not registered");
      t->Milliseconds = 0;
      if (i == CutEffectIndex) {
        const TBitmap32 cut = CutThumbnail(a, b);
        WritePngBitmap(res + "/Effects/Standard/" + n, cut);
        continue;  // the cut has no two-pass item either
      }
      t->PassSetting = teOnePass;
      WritePngBitmap(res + "/Effects/Standard/" + n, Thumbnail(MiddleFrames(*t, a, b)));
      if (i == 10) continue;  // the drip has no two-pass item
      t->PassSetting = teTwoPasses;
      t->Pass2Options.SolidColor = clBlack;
      t->Pass2Options.DistributedTime = false;
      WritePngBitmap(res + "/Effects/Dual/" + n, Thumbnail(MiddleFrames(*t, a, b)));
    }

    for (int m = 0; m < MaskCount; ++m) {
      auto t = CreateTransitionTableEntry(MaskEffectIndex, TTransitionTableKind::Editor);
      auto* mask = dynamic_cast<TBmpMaskTransition*>(t.get());
      if (!mask) gen::Fail("the mask transition is not registered");
      TGreyBitmap picture = ReadGreyJpeg(res + "/Masks/" + std::to_string(m) + ".jpg");
      if (picture.Empty()) gen::Fail("mask " + std::to_string(m) + " missing");
      mask->Tag = m;
      mask->SetSmoothingLevel(std::uint16_t(MaskSmoothingLevel(m)));
      mask->SetMask(std::move(picture));
      t->Milliseconds = 0;
      WritePngBitmap(res + "/Effects/Gradient/" + std::to_string(m + 1) + ".png",
                     Thumbnail(MiddleFrames(*t, a, b)));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "effectthumbgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
