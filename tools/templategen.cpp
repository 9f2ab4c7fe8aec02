// templategen: writes the slide templates shipped in data/Templates (the empty "default" and a
// few examples) with previews drawn by the slide drawing itself.
//   templategen <output folder>
// The output is committed; run it again after a change to the drawing or the template format.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/model/vx_SlideShow.h"
#include "core/templates/vx_Templates.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/pixels/Rounding.h"
#include "platform/testkit/ScratchDir.h"

using namespace lumetra;
namespace fs = std::filesystem;

namespace {

constexpr int kCanvasH = 1200;  // 4:3: a template is shrunk to a lower canvas, never enlarged

// A sample photo the example templates carry: an evening sea under a low sun.
TBitmap32 SamplePhoto(int w, int h) {
  TBitmap32 b(w, h);
  const int horizon = h * 3 / 5;
  const double sunX = w * 0.68, sunY = horizon - h * 0.08, sunR = h * 0.09;
  for (int y = 0; y < h; ++y) {
    TColor32* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      double r, g, bl;
      if (y < horizon) {
        const double t = double(y) / horizon;
        r = 40 + 215 * t;
        g = 60 + 110 * t;
        bl = 140 - 40 * t;
      } else {
        const double t = double(y - horizon) / (h - horizon);
        r = 30 + 40 * (1 - t);
        g = 60 + 30 * (1 - t);
        bl = 110 + 30 * (1 - t);
        // The sun's path on the water.
        const double d = std::fabs(x - sunX) / (w * 0.05 * (1 + 2 * t));
        if (d < 1 && ((y / 3) % 2 == 0)) {
          r += 150 * (1 - d);
          g += 100 * (1 - d);
          bl += 30 * (1 - d);
        }
      }
      const double dx = x - sunX, dy = y - sunY, dist = std::sqrt(dx * dx + dy * dy);
      if (y < horizon && dist < sunR * 3) {
        const double glow = dist < sunR ? 1.0 : std::pow(1 - (dist - sunR) / (sunR * 2), 2);
        r += (255 - r) * glow;
        g += (230 - g) * glow;
        bl += (160 - bl) * glow;
      }
      auto c = [](double v) { return static_cast<TColor32>(std::clamp(Round(v), 0, 255)); };
      row[x] = 0xFF000000u | c(r) << 16 | c(g) << 8 | c(bl);
    }
  }
  return b;
}

std::unique_ptr<TTextObject> Caption(const std::string& text, int top, int height, bool bold,
                                     TColor32 colour) {
  auto t = std::make_unique<TTextObject>();
  t->Text = text;
  t->FontName = "Arial";
  t->T = top;
  t->H = height;
  t->Bold = bold;
  t->AlignH = 2;
  t->Bkgnd = 0;
  t->Color1 = colour;
  t->Color2 = colour;
  t->Contur = true;
  t->CnW = 2.0f;
  t->CnColor = 0xFF404040u;
  t->Shadow = true;
  return t;
}

std::unique_ptr<TBackgroundObject> Background(int fillStyle, TColor c1, TColor c2, int gradient) {
  auto b = std::make_unique<TBackgroundObject>();
  b->FillStyle = static_cast<std::uint8_t>(fillStyle);
  b->FillColor1 = c1;
  b->FillColor2 = c2;
  b->GradientStyle = static_cast<std::uint8_t>(gradient);
  return b;
}

// Draws slide on the design canvas as the slide editor would and saves it as a template.
bool Write(const std::string& root, const std::string& name, TSlide& slide, bool stretch, bool userPosition,
           const TFloatRect& rect) {
  if (TImageObject* p = slide.FirstImage(); p && userPosition) {
    p->Left = Round(rect.Left);
    p->Top = Round(rect.Top);
    p->Width = Round(rect.Right - rect.Left);
    p->Height = Round(rect.Bottom - rect.Top);
  }
  TSlideShow show;
  show.ScreenProportion = 0;
  TSlideView view;
  view.Width = DesignCanvasWidth;
  view.Height = kCanvasH;
  PrepareSlideView(view, kCanvasH, &show, &slide);
  DrawSlideObjects(view, &show, &slide, nullptr, false, 1);
  const auto* bg = dynamic_cast<const TBackgroundObject*>(slide.GetObject(0));
  auto background = bg ? std::make_unique<TBackgroundObject>(*bg) : nullptr;
  std::string error;
  SaveSlideTemplateIn(root, name, view.Layers, slide, stretch, userPosition, rect, std::move(background),
                      false, "", true, error);
  if (!error.empty()) std::fprintf(stderr, "templategen: %s: %s\n", name.c_str(), error.c_str());
  return error.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: templategen <output folder>\n");
    return 2;
  }
  const std::string root = fs::absolute(argv[1]).string() + "/";
  fs::create_directories(root);
  const test::TScratchDir work("templategen");  // the sample photo, removed at the end
  const std::string photo = work / "sample.jpg";
  SavePictureJpeg(photo, SamplePhoto(1024, 768), 85);
  bool ok = true;

  {  // The empty slide a new template starts from: a black background and nothing else.
    TSlide s;
    s.AddObject(Background(0, 0, 0, 23));
    ok &= Write(root, "default", s, false, false, {});
  }
  {  // Caption only, over a gradient.
    TSlide s;
    s.Name = "Title";
    s.AddObject(Background(1, 0x5A1E0A, 0x000000, 17));
    s.AddObject(Caption("Title", 470, 150, true, 0xFFFFFFFFu));
    s.AddObject(Caption("Subtitle", 660, 80, false, 0xFFE0E0E0u));
    ok &= Write(root, "Title", s, false, false, {});
  }
  {  // A photo in the middle with a wide light border around it.
    TSlide s;
    s.Name = "Framed photo";
    s.AddObject(Background(0, 0xE8F0F0, 0xE8F0F0, 23));
    auto p = std::make_unique<TImageObject>();
    p->FileName = photo;
    p->Stretch = true;
    p->UserPosition = true;
    s.AddObject(std::move(p));
    ok &= Write(root, "Framed photo", s, true, true, TFloatRect{200, 150, 1400, 1050});
  }
  {  // A photo with its title below.
    TSlide s;
    s.Name = "Photo with title";
    s.AddObject(Background(1, 0x303030, 0x000000, 0));
    auto p = std::make_unique<TImageObject>();
    p->FileName = photo;
    p->Stretch = true;
    p->UserPosition = true;
    s.AddObject(std::move(p));
    s.AddObject(Caption("Photo title", 1000, 110, true, 0xFFFFFF00u));
    ok &= Write(root, "Photo with title", s, true, true, TFloatRect{240, 60, 1360, 900});
  }
  return ok ? 0 : 1;
}
