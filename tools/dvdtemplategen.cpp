// dvdtemplategen: draws the DVD menu templates the program ships and the browser's "no menu"
// picture, with the slide drawing itself.
//   dvdtemplategen <DVD folder> <NoMenu.png>
// Three designs, each for 4:3 and 16:9: a background picture, the menu picture (the project's
// first slide until the user picks another), the menu title and the button that starts the show.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/model/vx_SlideShow.h"
#include "core/templates/vx_DVDTemplates.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/pixels/Rounding.h"
#include "platform/testkit/ScratchDir.h"

using namespace lumetra;
namespace fs = std::filesystem;

namespace {

TColor32 Rgb(double r, double g, double b) {
  auto c = [](double v) { return static_cast<TColor32>(std::clamp(Round(v), 0, 255)); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// A stand-in photo for the previews: hills under a blue sky.
TBitmap32 SamplePhoto(int w, int h) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y) {
    TColor32* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const double hill = h * (0.62 + 0.08 * std::sin(x * 6.0 / w) + 0.04 * std::sin(x * 17.0 / w));
      if (y < hill) {
        const double t = double(y) / hill;
        row[x] = Rgb(90 + 110 * t, 150 + 70 * t, 230 - 20 * t);
      } else {
        const double t = double(y - hill) / (h - hill);
        row[x] = Rgb(70 - 30 * t, 150 - 60 * t + 10 * std::sin(x * 0.05), 60 - 20 * t);
      }
    }
  }
  return b;
}

enum class TStyle { Night, Film, Sunny };

// The design's background at canvas size.
TBitmap32 BackgroundPicture(TStyle style, int w, int h) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y) {
    TColor32* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      switch (style) {
        case TStyle::Night: {  // deep blue, lighter towards the top left, a few stars
          const double d = std::sqrt(u * u + v * v) / 1.4;
          const bool star = ((x * 7919 + y * 104729) % 2003) == 0;
          row[x] = star ? Rgb(230, 230, 255) : Rgb(20 + 30 * (1 - d), 30 + 40 * (1 - d), 70 + 90 * (1 - d));
          break;
        }
        case TStyle::Film: {  // charcoal with a film strip along the top and bottom
          const int band = h / 10;
          const bool strip = y < band || y >= h - band;
          const int hole = band / 2;
          const bool perforation = strip && (x % (hole * 2)) > hole / 2 && (x % (hole * 2)) < hole * 3 / 2 &&
                                   ((y % band) > band / 4 && (y % band) < band * 3 / 4);
          row[x] = perforation ? Rgb(200, 200, 190)
                   : strip     ? Rgb(15, 15, 15)
                               : Rgb(45 + 20 * v, 42 + 18 * v, 40 + 15 * v);
          break;
        }
        case TStyle::Sunny: {  // warm gradient with soft rings
          const double dx = u - 0.85, dy = v - 0.15, d = std::sqrt(dx * dx + dy * dy);
          const double ring = 0.5 + 0.5 * std::cos(d * 40);
          row[x] = Rgb(250 - 40 * v + 5 * ring, 200 - 60 * v + 10 * ring, 120 - 50 * v + 10 * ring);
          break;
        }
      }
    }
  }
  return b;
}

std::unique_ptr<TTextObject> Caption(const std::string& text, int left, int top, int height, bool bold,
                                     TColor32 colour, TColor32 outline) {
  auto t = std::make_unique<TTextObject>();
  t->Text = text;
  t->FontName = "Liberation Sans";
  t->L = left;
  t->T = top;
  t->H = height;
  t->Bold = bold;
  t->AlignH = left < 0 ? 2 : 3;
  t->Bkgnd = 0;
  t->Color1 = colour;
  t->Color2 = colour;
  t->Contur = true;
  t->CnW = 2.0f;
  t->CnColor = outline;
  t->Shadow = true;
  return t;
}

struct TDesign {
  const char* Name;
  TStyle Style;
  // On a 1600-wide canvas of height h: the picture's box, then the title and button
  // (left; -1 centres; top, height).
  TFloatRect (*Picture)(int h);
  int TitleLeft, TitleTop, TitleHeight;
  int ButtonLeft, ButtonTop, ButtonHeight;
  TColor32 Text, Outline;
  TColor FrameColor;
};

bool Write(const std::string& root, const std::string& work, const TDesign& d, int canvasH,
           const char* suffix) {
  const std::string name = std::string(d.Name) + " " + suffix;
  const std::string background = work + "/" + d.Name + "-" + suffix + ".jpg";
  SavePictureJpeg(background, BackgroundPicture(d.Style, DesignCanvasWidth, canvasH), 88);
  const TFloatRect box = d.Picture(canvasH);
  const std::string photo = work + "/photo-" + suffix + ".jpg";
  SavePictureJpeg(photo, SamplePhoto(Round(box.Right - box.Left), Round(box.Bottom - box.Top)), 88);

  TSlide slide;
  auto bg = std::make_unique<TBackgroundObject>();
  bg->FillStyle = 2;
  bg->PictureName = background;
  slide.AddObject(std::move(bg));
  auto picture = std::make_unique<TImageObject>();
  picture->FileName = photo;  // for the preview only: the template shows the project's slide
  picture->UserPosition = true;
  picture->Left = Round(box.Left);
  picture->Top = Round(box.Top);
  picture->Width = Round(box.Right - box.Left);
  picture->Height = Round(box.Bottom - box.Top);
  slide.AddObject(std::move(picture));
  // The scale of the texts follows the canvas height.
  const double k = canvasH / 1200.0;
  slide.AddObject(Caption("My Slide Show", d.TitleLeft, Round(d.TitleTop * k), Round(d.TitleHeight * k), true,
                          d.Text, d.Outline));
  slide.AddObject(Caption("Play", d.ButtonLeft, Round(d.ButtonTop * k), Round(d.ButtonHeight * k), false,
                          d.Text, d.Outline));
  slide.Enabled = false;

  TSlideShow show;
  show.ImageBorder = true;
  show.ImageBorderColor = d.FrameColor;
  show.ImageBorderWidth = 10;
  TSlideView view;
  view.Width = DesignCanvasWidth;
  view.Height = canvasH;
  PrepareSlideView(view, canvasH, &show, &slide);
  DrawSlideObjects(view, &show, &slide, nullptr, false, 1);

  TDvdMenuDesign design;
  design.View = &view.Layers;
  design.MenuDuration = 30;
  design.PictureIndex = 0;
  design.BackgroundFile = background;
  design.FrameShown = true;
  design.FrameColor = d.FrameColor;
  design.FrameWidth = 10;
  std::string error;
  SaveDvdTemplateIn(root, name, design, error);
  if (!error.empty()) std::fprintf(stderr, "dvdtemplategen: %s: %s\n", name.c_str(), error.c_str());
  return error.empty();
}

// The browser's first item: a menu crossed out.
TBitmap32 NoMenuPicture() {
  const int w = 190, h = 142;
  TBitmap32 b(w, h);
  b.Clear(Rgb(60, 60, 66));
  for (int y = 30; y < h - 30; ++y)
    for (int x = 40; x < w - 40; ++x) {
      const bool edge = y < 34 || y >= h - 34 || x < 44 || x >= w - 44;
      const bool line = (y - 52) % 16 < 4 && y > 48 && y < h - 40 && x > 60 && x < w - 60;
      if (edge || line) b.SetPixel(x, y, Rgb(220, 220, 225));
    }
  for (int t = -4; t <= 4; ++t)
    for (int x = 30; x < w - 30; ++x) {
      const int y1 = 20 + (x - 30) * (h - 40) / (w - 60) + t;
      const int y2 = h - 20 - (x - 30) * (h - 40) / (w - 60) + t;
      if (y1 >= 0 && y1 < h) b.SetPixel(x, y1, Rgb(220, 50, 40));
      if (y2 >= 0 && y2 < h) b.SetPixel(x, y2, Rgb(220, 50, 40));
    }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dvdtemplategen <DVD folder> <NoMenu.png>\n");
    return 2;
  }
  const std::string root = fs::absolute(argv[1]).string() + "/";
  fs::create_directories(root);
  fs::create_directories(fs::absolute(argv[2]).parent_path());
  SavePicturePng(argv[2], NoMenuPicture());
  // The backgrounds and sample photos are made in a scratch folder, removed at the end.
  const test::TScratchDir work("dvdtemplategen");

  // Picture boxes of 4:3 shape, 44 % of the canvas height.
  const TDesign designs[] = {
      {"Night", TStyle::Night,
       [](int h) {
         return TFloatRect{160, h * 0.22, 160 + h * 0.44 * 4 / 3, h * 0.66};
       },
       900, 330, 90, 900, 620, 80, 0xFFFFFFFFu, 0xFF102040u, 0xFFFFFF},
      {"Film", TStyle::Film,
       [](int h) {
         return TFloatRect{800 - h * 0.44 * 2 / 3, h * 0.15, 800 + h * 0.44 * 2 / 3, h * 0.59};
       },
       -1, 830, 100, -1, 980, 80, 0xFFF0E6C8u, 0xFF000000u, 0xC8E6F0},
      {"Sunny", TStyle::Sunny,
       [](int h) {
         return TFloatRect{1460 - h * 0.44 * 4 / 3, h * 0.25, 1460, h * 0.69};
       },
       120, 340, 76, 120, 620, 70, 0xFF7A2E0Eu, 0xFFFFF0D0u, 0x0E2E7A},
  };
  bool ok = true;
  for (const TDesign& d : designs) {
    ok &= Write(root, work.Path(), d, 1200, "4x3");
    ok &= Write(root, work.Path(), d, 900, "16x9");
  }
  return ok ? 0 : 1;
}
