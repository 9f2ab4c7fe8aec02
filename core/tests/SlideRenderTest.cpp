// Slides drawn through the layer stack: backgrounds, pictures, borders, captions, themes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestUtil.h"
#include "core/drawing/GR32_TextLayers.h"
#include "core/drawing/Gradient.h"
#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/lang/NamedTexts.h"
#include "core/model/vx_SlideShow.h"
#include "core/themes/vx_themes.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/pixels/PixelMemory.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

using test::TRecordingNotifier;
using test::TTempDir;

TBitmap32 Solid(int w, int h, TColor32 c) {
  TBitmap32 b(w, h);
  b.Clear(c);
  return b;
}

// A show with one slide holding the given objects; no picture borders, 4:3.
struct Fixture {
  TSlideShow show;
  TSlideRenderer renderer;
  TSlide* slide = nullptr;
  Fixture() {
    show.ScreenProportion = 0;
    show.Renderer = &renderer;
    show.AddSlide(std::make_unique<TSlide>());
    slide = show.GetSlide(0);
  }
  TBackgroundObject& Background(TColor color) {
    auto b = std::make_unique<TBackgroundObject>();
    b->FillStyle = 0;
    b->FillColor1 = color;
    TBackgroundObject& ref = *b;
    slide->AddObject(std::move(b));
    return ref;
  }
  TImageObject& Picture(const std::string& file) {
    auto p = std::make_unique<TImageObject>();
    p->FileName = file;
    TImageObject& ref = *p;
    slide->AddObject(std::move(p));
    return ref;
  }
  TTextObject& Caption(const std::string& text) {
    auto t = std::make_unique<TTextObject>();
    t->Text = text;
    t->H = 60;
    t->T = 100;
    TTextObject& ref = *t;
    slide->AddObject(std::move(t));
    return ref;
  }
  TSlideView View(int w = 400, int h = 300) {
    TSlideView v;
    v.Width = w;
    v.Height = h;
    PrepareSlideView(v, -1, &show, slide);
    return v;
  }
};

TEST(SlideRender, BackgroundColoursKeepTheirByteOrder) {
  Fixture f;
  f.Background(0x0000FF);  // a Windows colour: red
  TBitmap32 out;
  f.show.RenderSlide(out, 0, 160, 120, false);
  ASSERT_EQ(out.Width(), 160);
  EXPECT_EQ(out.Pixel(80, 60), 0xFFFF0000u);
  EXPECT_EQ(out.Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(out.Pixel(159, 119), 0xFFFF0000u);

  // A horizontal gradient from black to blue (0xFF0000 in Windows order).
  auto& g = *dynamic_cast<TBackgroundObject*>(f.slide->GetObject(0));
  g.FillStyle = 1;
  g.FillColor1 = 0x000000;
  g.FillColor2 = 0xFF0000;
  g.GradientStyle = gsLinearH;
  f.show.RenderSlide(out, 0, 160, 120, false);
  EXPECT_LT(BlueComponent(out.Pixel(2, 60)), 16);
  EXPECT_GT(BlueComponent(out.Pixel(157, 60)), 240);
  EXPECT_EQ(RedComponent(out.Pixel(157, 60)), 0);
  // A gradient style out of the table paints the two-colour checker, not garbage.
  g.GradientStyle = 200;
  f.show.RenderSlide(out, 0, 160, 120, false);
  EXPECT_EQ(AlphaComponent(out.Pixel(10, 10)), 255);
}

TEST(SlideRender, BackgroundWithoutAnySourceIsStretchedAndBlack) {
  TSlide slide;
  TSlideView v;
  PrepareSlideView(v, 900, nullptr, &slide);
  ASSERT_EQ(v.Layers.Count(), 1);
  const TBitmapLayer* bg = v.Layers.Layer(0);
  EXPECT_EQ(bg->Tag, ltBackground);
  EXPECT_EQ(bg->Location, (TFloatRect{0, 0, 1600, 900}));
  EXPECT_EQ(v.Layers.CanvasHeight(), 900);
}

TEST(SlideRender, TiledBackgroundRepeatsThePicture) {
  TTempDir dir;
  TBitmap32 tile(100, 50);
  tile.Clear(0xFF00FF00u);
  tile.FillRect({0, 0, 10, 10}, 0xFFFF0000u);
  SavePicturePng(dir / "tile.png", tile);
  TBackgroundObject b;
  b.FillStyle = 2;
  b.PictureStyle = 1;
  b.PictureName = dir / "tile.png";
  bool stretched = true;
  const TBitmap32 bmp = CreateBackgroundBitmap(1600, 1200, b, stretched);
  EXPECT_FALSE(stretched);
  ASSERT_EQ(bmp.Width(), 1600);
  ASSERT_EQ(bmp.Height(), 1200);
  EXPECT_EQ(bmp.Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(bmp.Pixel(1500, 1150), 0xFFFF0000u);
  EXPECT_EQ(bmp.Pixel(1509, 1159), 0xFFFF0000u);
  EXPECT_EQ(bmp.Pixel(1515, 1165), 0xFF00FF00u);
  EXPECT_EQ(bmp.Pixel(1599, 1199), 0xFF00FF00u);
  // Centred at its own size for any other style; an unreadable picture leaves it unpainted.
  b.PictureStyle = 2;
  EXPECT_EQ(CreateBackgroundBitmap(1600, 1200, b, stretched).Width(), 100);
  b.PictureName = dir / "missing.png";
  const TBitmap32 none = CreateBackgroundBitmap(1600, 1200, b, stretched);
  EXPECT_EQ(none.Width(), 1599);
  EXPECT_EQ(none.Pixel(5, 5), 0u);
}

TEST(SlideRender, PicturesFitWithBordersBeneath) {
  TTempDir dir;
  SavePicturePng(dir / "wide.png", Solid(400, 200, 0xFF0000FFu));
  Fixture f;
  f.show.ImageBorder = true;
  f.show.ImageBorderWidth = 10;
  f.show.ImageBorderColor = 0x00FF00;
  TImageObject& pic = f.Picture(dir / "wide.png");
  pic.Width = pic.Height = 0;  // no size: the whole canvas, minus the border
  TSlideView v = f.View();
  DrawSlideObjects(v, &f.show, f.slide, nullptr, false, 1);
  ASSERT_EQ(v.Layers.Count(), 3);
  const TBitmapLayer* border = v.Layers.Layer(1);
  const TBitmapLayer* picture = v.Layers.Layer(2);
  EXPECT_EQ(border->Tag, ltPictureBorder);
  EXPECT_EQ(picture->Tag, ltPicture);
  // Fitted into (10, 10, 1590, 1190): 1580 wide, 790 high, centred vertically.
  EXPECT_EQ(picture->Location,
            (TFloatRect{10, 10 + (1180 - 790) / 2.0, 1590, 10 + (1180 - 790) / 2.0 + 790}));
  EXPECT_EQ(border->Location,
            (TFloatRect{0, picture->Location.Top - 10, 1600, picture->Location.Bottom + 10}));
  EXPECT_EQ(border->Bitmap.Pixel(0, 0), 0xFF00FF00u);

  // Stretched: covers the canvas, its border lies outside it.
  pic.Stretch = true;
  v = f.View();
  DrawSlideObjects(v, &f.show, f.slide, nullptr, false, 1);
  EXPECT_EQ(v.Layers.Layer(2)->Location, (TFloatRect{-400, 0, 2000, 1200}));
  EXPECT_EQ(v.Layers.Layer(1)->Location, (TFloatRect{-410, -10, 2010, 1210}));

  // Placed by the user without a stored size: the canvas size stands in for it.
  pic.Stretch = false;
  pic.UserPosition = true;
  pic.Left = 100;
  pic.Top = 50;
  pic.Width = pic.Height = -1;
  v = f.View();
  DrawSlideObjects(v, &f.show, f.slide, nullptr, false, 1);
  EXPECT_EQ(v.Layers.Layer(2)->Location,
            (TFloatRect{100 + (1600 - 2400) / 2.0, 50, 100 + (1600 - 2400) / 2.0 + 2400, 1250}));
}

TEST(SlideRender, MissingOrBrokenPicturesBecomeTheMessagePicture) {
  TTempDir dir;
  { std::ofstream(dir / "broken.jpg") << "not a picture"; }
  Fixture f;
  f.Background(0x0000FF);
  f.Picture(dir / "gone.jpg");
  f.Picture(dir / "broken.jpg");
  f.Caption("still here");
  TSlideView v = f.View();
  DrawSlideObjects(v, &f.show, f.slide, nullptr, false, 1);
  ASSERT_EQ(v.Layers.Count(), 4);
  for (int i : {1, 2}) {
    const TBitmapLayer* p = v.Layers.Layer(i);
    EXPECT_EQ(p->Tag, ltPicture);
    EXPECT_EQ(p->Bitmap.Width(), 480);
    EXPECT_EQ(p->Bitmap.Height(), 320);
  }
  // The two texts differ by their last lines ("damaged" against "moved or deleted").
  EXPECT_FALSE(v.Layers.Layer(1)->Bitmap == v.Layers.Layer(2)->Bitmap);
  EXPECT_NE(dynamic_cast<TstrLayer*>(v.Layers.Layer(3)), nullptr);
  TBitmap32 out;
  f.show.RenderSlide(out, 0, 320, 240, true);
  EXPECT_EQ(out.Pixel(2, 2), 0xFFFF0000u);  // the background still draws around it
}

TEST(SlideRender, OutOfRangePlacementsLeaveThePictureOut) {
  TTempDir dir;
  SavePicturePng(dir / "wide.png", Solid(400, 200, 0xFF0000FFu));
  Fixture f;
  f.Background(0x0000FF);
  TImageObject& pic = f.Picture(dir / "wide.png");
  pic.UserPosition = true;
  pic.Width = 1;
  pic.Height = 2000000000;  // covering it would need a picture 4e9 wide
  f.Caption("still here");
  TSlideView v = f.View();
  EXPECT_THROW(AddImageObjectLayer(v, &f.show, *f.slide, nullptr, false, 1), ERangeError);
  v = f.View();
  DrawSlideObjects(v, &f.show, f.slide, nullptr, false, 1);
  ASSERT_EQ(v.Layers.Count(), 2);
  EXPECT_NE(dynamic_cast<TstrLayer*>(v.Layers.Layer(1)), nullptr);
  TBitmap32 out;
  f.show.RenderSlide(out, 0, 160, 120, false);
  EXPECT_EQ(out.Pixel(2, 2), 0xFFFF0000u);
}

// A photo is decoded at the smallest DCT scale covering the rectangle it takes on the
// output: the thumbnails, the preview, the show file and the video all draw through here.
TEST(SlideRender, PicturesAreDecodedForTheRectangleTheyAreDrawnInto) {
  TTempDir dir;
  SavePictureJpeg(dir / "portrait.jpg", Solid(3000, 4000, 0xFF808080u), 90);
  SavePictureJpeg(dir / "landscape.jpg", Solid(4000, 3000, 0xFF808080u), 90);
  struct TCase {
    const char* name;
    const char* file;
    int proportion, outW, outH;
    bool stretch, userPosition, forCanvas;
    int decodedWidth;
  };
  const TCase cases[] = {
      // Fitted into 810 x 1080 of a 1920 x 1080 slide: 3/8, not 3/4 for the whole frame.
      {"portrait on HD", "portrait.jpg", 2, 1920, 1080, false, false, false, 1125},
      {"landscape on HD", "landscape.jpg", 2, 1920, 1080, false, false, false, 1500},
      {"thumbnail", "portrait.jpg", 2, 160, 90, false, false, false, 375},
      {"4:3 preview", "landscape.jpg", 0, 400, 300, false, false, false, 500},
      // Covering the slide, the picture is larger than the frame (1920 x 2560).
      {"stretched", "portrait.jpg", 2, 1920, 1080, true, false, false, 2250},
      // A box of 400 x 300 canvas pixels, covered: 480 x 640 on the output.
      {"placed by the user", "portrait.jpg", 2, 1920, 1080, false, true, false, 750},
      // For the canvas: 675 x 900 of 1600 x 900.
      {"for the canvas", "portrait.jpg", 2, 1920, 1080, false, false, true, 750},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.show.ScreenProportion = std::uint8_t(c.proportion);
    TImageObject& pic = f.Picture(dir / c.file);
    pic.Stretch = c.stretch;
    if (c.userPosition) {
      pic.UserPosition = true;
      pic.Left = 100;
      pic.Top = 50;
      pic.Width = 400;
      pic.Height = 300;
    }
    TSlideView v = f.View(c.outW, c.outH);
    v.DecodeForCanvas = c.forCanvas;
    TPictureFields params;
    AddImageObjectLayer(v, &f.show, *f.slide, &params, true, 0);
    EXPECT_EQ(v.Layers.Layer(1)->Bitmap.Width(), c.decodedWidth);
    EXPECT_EQ(params.Width, c.file[0] == 'p' ? 3000 : 4000);  // the captions see the whole photo
  }
}

// A stretched background picture is decoded for the output too.
TEST(SlideRender, BackgroundPicturesAreDecodedForTheOutput) {
  TTempDir dir;
  SavePictureJpeg(dir / "bg.jpg", Solid(4000, 3000, 0xFF808080u), 90);
  Fixture f;
  auto b = std::make_unique<TBackgroundObject>();
  b->FillStyle = 2;
  b->PictureStyle = 0;
  b->PictureName = dir / "bg.jpg";
  f.slide->AddObject(std::move(b));
  EXPECT_EQ(f.View(400, 300).Layers.Layer(0)->Bitmap.Width(), 500);
  EXPECT_EQ(f.View(1600, 1200).Layers.Layer(0)->Bitmap.Width(), 2000);
}

TEST(SlideRender, CaptionsArePlacedByAlignment) {
  Fixture f;
  TTextObject& left = f.Caption("left");
  TTextObject& right = f.Caption("right");
  right.AlignH = 1;
  TTextObject& centre = f.Caption("centre");
  centre.AlignH = 2;
  centre.L = 5;
  centre.AT = true;
  TTextObject& free = f.Caption("free");
  free.AlignH = 3;
  free.L = 321;
  free.T = 222;
  TSlideView v = f.View();
  DrawSlideObjects(v, &f.show, f.slide, nullptr, false, 1);
  ASSERT_EQ(v.Layers.Count(), 5);
  const auto* l = dynamic_cast<TstrLayer*>(v.Layers.Layer(1));
  const auto* r = dynamic_cast<TstrLayer*>(v.Layers.Layer(2));
  const auto* c = dynamic_cast<TstrLayer*>(v.Layers.Layer(3));
  const auto* x = dynamic_cast<TstrLayer*>(v.Layers.Layer(4));
  ASSERT_TRUE(l && r && c && x);
  EXPECT_EQ(l->Location.Left, 10);
  EXPECT_EQ(l->Location.Top, 100);
  EXPECT_EQ(r->Location.Right, 1590);
  EXPECT_EQ(c->Location.Left, (1600 - c->TextWidth) / 2);
  EXPECT_EQ(centre.L, (1600 - c->TextWidth) / 2);  // written back into the object
  EXPECT_EQ(c->Tag, ltAutoCaption);
  EXPECT_EQ(l->Tag, 0);
  EXPECT_EQ(x->Location, (TFloatRect{321, 222, 321.0 + x->TextWidth, 222.0 + x->TextHeight}));
  (void)left;
}

// The slide picture is what the preview shows, the video encodes and the show program stores:
// a caption in three scripts has no box on it where an installed font has the character. The
// same caption with those characters replaced by one that no font has (drawn as boxes) must
// give another picture.
TEST(SlideRender, ACaptionInThreeScriptsHasNoBoxesOnTheSlide) {
  const std::string box = "\u0378";
  struct TCase {
    const char* family;
    std::string drawn, boxed;  // boxed: what the slide would show if the family never fell back
  };
  const TCase cases[] = {
      {"Liberation Sans", "Grüße Привет こんにちは世界",
       "Grüße Привет " + box + box + box + box + box + box + box},
      {"Droid Sans Fallback", "Gr Пр 世界", box + box + " " + box + box + " 世界"},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.family);
    const auto picture = [&](const std::string& text) {
      Fixture f;
      f.Background(0x00402010);
      TTextObject& c = f.Caption(text);
      c.FontName = k.family;
      c.H = 120;
      TBitmap32 out;
      f.show.RenderSlide(out, 0, 400, 300, false);
      return out;
    };
    const TBitmap32 drawn = picture(k.drawn), boxed = picture(k.boxed);
    ASSERT_EQ(drawn.Width(), boxed.Width());
    ASSERT_EQ(drawn.Height(), boxed.Height());
    int differing = 0;
    for (int y = 0; y < drawn.Height(); ++y)
      for (int x = 0; x < drawn.Width(); ++x) differing += drawn.Pixel(x, y) != boxed.Pixel(x, y) ? 1 : 0;
    EXPECT_GT(differing, 100);
  }
}

TEST(SlideRender, CaptionLayersGoBackIntoTextObjects) {
  Fixture f;
  TTextObject& t = f.Caption("[&SlideNum] sea");
  t.AlignH = 3;
  t.L = 40;
  t.Bold = t.Underline = true;
  t.Contur = true;
  t.CnW = 3;
  t.AT = true;
  TSlideView v = f.View();
  DrawSlideObjects(v, &f.show, f.slide, nullptr, false, 1);
  const auto* layer = dynamic_cast<TstrLayer*>(v.Layers.Layer(1));
  ASSERT_NE(layer, nullptr);
  TTextObject back;
  EXPECT_TRUE(back.AssignFromLayer(CaptionLayerValues(*layer)));
  EXPECT_EQ(back.Text, "[&SlideNum] sea");
  EXPECT_EQ(back.L, 40);
  EXPECT_EQ(back.T, 100);
  EXPECT_EQ(back.H, 60);
  EXPECT_TRUE(back.Bold);
  EXPECT_FALSE(back.Italic);
  EXPECT_TRUE(back.Underline);
  EXPECT_TRUE(back.Contur);
  EXPECT_EQ(back.CnW, 3.0f);
}

// A caption wider than a caption bitmap may be (a long underlined line) is drawn where it lies
// on the slide, and goes back into its text object as it was, wherever it is aligned.
TEST(SlideRender, ACaptionWiderThanABitmapIsDrawnWhereItShows) {
  std::string text;
  while (text.size() < 5000) text += "Jumpy gray fog quietly yields to a sunny July. ";
  for (const int align : {0, 1, 2, 3}) {
    SCOPED_TRACE("alignment " + std::to_string(align));
    Fixture f;
    f.Background(0);
    TTextObject& t = f.Caption(text);
    t.FontName = "DejaVu Sans";
    t.H = 16;
    t.Underline = true;
    t.Contur = true;
    t.Color2 = 0xFFFFFFFFu;
    t.AlignH = std::uint8_t(align);
    t.L = -20000;
    t.T = 300;
    TSlideView v = f.View();
    DrawSlideObjects(v, &f.show, f.slide, nullptr, false, 1);
    ASSERT_EQ(v.Layers.Count(), 2) << "the caption is left out";
    const auto* layer = dynamic_cast<TstrLayer*>(v.Layers.Layer(1));
    ASSERT_NE(layer, nullptr);
    EXPECT_GT(layer->TextWidth, MaxCaptionSide);
    EXPECT_TRUE(layer->Partial());
    const int left = align == 0   ? 10
                     : align == 1 ? 1590 - layer->TextWidth
                     : align == 2 ? (1600 - layer->TextWidth) / 2
                                  : -20000;
    // The part over the canvas's width, two pixels more each side where the caption goes on.
    const double shownLeft = std::max(-2, left), shownRight = std::min(1602, left + layer->TextWidth);
    EXPECT_EQ(layer->Location, (TFloatRect{shownLeft, 300, shownRight, 300.0 + layer->TextHeight}));
    EXPECT_EQ(layer->Bitmap.Width(), int(shownRight - shownLeft));

    TTextObject back;
    back.AssignFromLayer(CaptionLayerValues(*layer));
    EXPECT_EQ(back.L, left);
    EXPECT_EQ(back.W, layer->TextWidth);
    EXPECT_EQ(back.T, 300);

    // On the slide, ink in every stretch of the line's rows.
    TBitmap32 out;
    f.show.RenderSlide(out, 0, 400, 300, false);
    const int top = 300 * 300 / 1200, bottom = (300 + layer->TextHeight) * 300 / 1200 + 1;
    for (int x0 = 0; x0 < 400; x0 += 40) {
      int ink = 0;
      for (int y = top; y <= bottom; ++y)
        for (int x = x0; x < x0 + 40; ++x) ink += GreenComponent(out.Pixel(x, y)) > 100 ? 1 : 0;
      EXPECT_GT(ink, 20) << "columns " << x0 << " on";
    }
  }
}

TEST(SlideRender, FieldsOfTheCaptionComeFromTheSlide) {
  Fixture f;
  f.slide->Name = "Beach";
  f.Caption("[&SlideNum]");
  TSlideView v = f.View();
  DrawSlideObjects(v, &f.show, f.slide, nullptr, false, 7);
  const auto* c = dynamic_cast<TstrLayer*>(v.Layers.Layer(1));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->SourceText, "[&SlideNum]");
  EXPECT_NE(c->Text, c->SourceText);
}

// A theme of our own: a blue 160 x 120 frame, opaque 20 pixels round an opening.
struct ThemeFixture {
  TTempDir dir;
  std::string file;
  ThemeFixture() {
    file = dir / "Blue.png";
    SavePicturePng(file, Solid(160, 120, 0xFF0000FFu));
    TBitmap32 mask(160, 120);
    mask.Clear(0xFFFFFFFFu);
    mask.FillRect({20, 20, 140, 100}, 0xFF000000u);
    SavePicturePng(ThemeMaskPath(file), mask);
    WriteIni("[Frame]\r\nL=20\r\nT=20\r\nR=140\r\nB=100\r\nE=0\r\n");
  }
  void WriteIni(const std::string& text) const {
    std::ofstream(ThemeIniPath(file), std::ios::binary) << text;
  }
};

TEST(SlideRender, ThemeFramesTheSlide) {
  ThemeFixture t;
  TRecordingNotifier notes;
  Fixture f;
  f.Background(0x0000FF);
  f.show.SetThemeName(t.file);
  ASSERT_NE(f.show.Theme.FrameBitmap, nullptr);
  EXPECT_TRUE(notes.messages.empty());
  EXPECT_EQ(f.show.Theme.FrameRect, (TFloatRect{20, 20, 140, 100}));
  TFloatRect r;
  EXPECT_TRUE(f.renderer.GetFrameRect(f.show.Theme, 1600, 1200, r));
  EXPECT_EQ(r, (TFloatRect{200, 200, 1400, 1000}));

  TBitmap32 out;
  f.show.RenderSlide(out, 0, 320, 240, true);
  EXPECT_EQ(out.Pixel(160, 120), 0xFFFF0000u);  // the slide in the opening
  EXPECT_EQ(out.Pixel(2, 2), 0xFF0000FFu);      // the frame in the corners
  EXPECT_EQ(out.Pixel(317, 237), 0xFF0000FFu);
  // Without the theme, or on a slide that does not show it, the slide fills the output.
  f.show.RenderSlide(out, 0, 320, 240, false);
  EXPECT_EQ(out.Pixel(2, 2), 0xFFFF0000u);
  f.slide->Enabled = false;
  f.show.RenderSlide(out, 0, 320, 240, true);
  EXPECT_EQ(out.Pixel(2, 2), 0xFFFF0000u);
}

TEST(SlideRender, BrokenThemesGiveNoFrameAndAreReported) {
  ThemeFixture t;
  TRecordingNotifier notes;
  Fixture f;
  f.Background(0x0000FF);
  f.show.SetThemeName(t.file);
  ASSERT_NE(f.show.Theme.FrameBitmap, nullptr);

  // A hostile INI: no frame (the previous one is gone), one message.
  t.WriteIni("[Frame]\r\nL=999999\r\nR=-5\r\n");
  EXPECT_FALSE(LoadThemeFiles(f.show.Theme));
  EXPECT_EQ(f.show.Theme.FrameBitmap, nullptr);
  f.show.SetThemeName("");
  f.show.SetThemeName(t.file);
  EXPECT_EQ(f.show.Theme.FrameBitmap, nullptr);
  ASSERT_EQ(notes.messages.size(), 1u);
  EXPECT_EQ(notes.messages[0], MSG_NOT_LOAD_THEME + "\r\n" + t.file);
  EXPECT_EQ(notes.flags[0], MB_ICONWARNING);
  TBitmap32 out;
  f.show.RenderSlide(out, 0, 320, 240, true);
  EXPECT_EQ(out.Pixel(2, 2), 0xFFFF0000u);
  TFloatRect r;
  EXPECT_FALSE(f.renderer.GetFrameRect(f.show.Theme, 1600, 1200, r));

  // A missing mask or a missing theme: the same.
  t.WriteIni("[Frame]\r\nE=1\r\n");
  EXPECT_TRUE(LoadThemeFiles(f.show.Theme));
  ASSERT_NE(f.show.Theme.FrameBitmap, nullptr);
  EXPECT_TRUE(f.show.Theme.E);
  EXPECT_EQ(f.show.Theme.FrameRect, (TFloatRect{0, 0, 160, 120}));  // only E: the whole picture
  fs::remove(ThemeMaskPath(t.file));
  EXPECT_FALSE(LoadThemeFiles(f.show.Theme));
  EXPECT_EQ(f.show.Theme.FrameBitmap, nullptr);
  f.show.SetThemeName(t.dir / "Nothing.png");
  EXPECT_EQ(f.show.Theme.FrameBitmap, nullptr);
  EXPECT_EQ(notes.messages.size(), 2u);
}

TEST(SlideRender, ShippedThemeOverASlide) {
  TRecordingNotifier notes;
  Fixture f;
  f.Background(0x00FFFF);  // yellow
  f.show.SetThemeName(ThemesFolder() + "Classic/Wood 4x3.jpg");
  ASSERT_NE(f.show.Theme.FrameBitmap, nullptr) << (notes.messages.empty() ? "" : notes.messages[0]);
  TBitmap32 out;
  f.show.RenderSlide(out, 0, 800, 600, true);
  EXPECT_EQ(out.Pixel(400, 300), 0xFFFFFF00u);
  const TColor32 corner = out.Pixel(5, 5);
  EXPECT_GT(RedComponent(corner), BlueComponent(corner));  // wood, not the slide
  EXPECT_NE(corner, 0xFFFFFF00u);
}

// A renderer keeps the theme's composite between slides and draws the theme's own picture
// instead of a copy: the frames must be those of the plain path, for every slide, after a size
// change and back, and the kept bitmaps follow the size.
TEST(SlideRender, ThemeSlidesFromKeptBuffersEqualTheFreshOnes) {
  TTempDir dir;
  TBitmap32 photo(640, 400);
  for (int y = 0; y < photo.Height(); ++y)
    for (int x = 0; x < photo.Width(); ++x)
      photo.SetPixel(x, y, Color32(std::uint8_t(x * 7 + y), std::uint8_t(x ^ y), std::uint8_t(y * 3)));
  SavePictureJpeg(dir / "photo.jpg", photo, 90);
  TRecordingNotifier notes;
  Fixture f;
  f.show.ScreenProportion = 2;
  f.Background(0x00FFFF);
  f.Picture(dir / "photo.jpg");
  f.Caption("Kept buffers").Contur = true;
  f.show.AddSlide(std::make_unique<TSlide>());  // a second slide: background only
  // A third with a small centred background picture: the composite is not covered whole, so
  // what a kept composite held before must not show.
  SavePicturePng(dir / "small.png", Solid(300, 200, 0xFF00FF00u));
  auto centred = std::make_unique<TBackgroundObject>();
  centred->FillStyle = 2;
  centred->PictureStyle = 2;
  centred->PictureName = dir / "small.png";
  f.show.AddSlide(std::make_unique<TSlide>());
  f.show.GetSlide(2)->AddObject(std::move(centred));
  f.show.SetThemeName(ThemesFolder() + "Classic/Gold 16x9.jpg");
  ASSERT_NE(f.show.Theme.FrameBitmap, nullptr);
  TBitmapPool pool;
  TBitmap32 want, got;
  const int sizes[][2] = {{800, 450}, {801, 451}, {333, 187}, {800, 450}};
  for (const auto& size : sizes)
    for (int slide : {0, 1, 2, 0, 2}) {
      RenderSlideToBitmap(f.show, slide, want, size[0], size[1], true);
      RenderSlideToBitmap(f.show, slide, got, size[0], size[1], true, false, &pool);
      ASSERT_EQ(got, want) << size[0] << "x" << size[1] << " slide " << slide;
      EXPECT_EQ(pool.KeptBytes(), std::size_t(1600) * 900 * 4);  // one composite of the canvas
      f.show.RenderSlide(got, slide, size[0], size[1], true);
      ASSERT_EQ(got, want);
    }
  // The theme's picture itself is left as it was.
  const TBitmap32 frame = *f.show.Theme.FrameBitmap;
  RenderSlideToBitmap(f.show, 0, got, 640, 360, true, false, &pool);
  EXPECT_EQ(*f.show.Theme.FrameBitmap, frame);
}

// A slide drawn for output paints each caption into the slide as soon as it is drawn and frees
// its bitmap before the next: a slide of many captions holds one caption's bitmap at a time, not
// one for each, with and without a frame, and the picture is that of every layer painted at once.
TEST(SlideRender, CaptionsArePaintedAndFreedOneAtATime) {
  ThemeFixture t;
  TRecordingNotifier notes;
  constexpr int kCaptions = 24, kW = 320, kH = 240;
  for (const bool framed : {false, true}) {
    SCOPED_TRACE(framed ? "framed" : "without a frame");
    Fixture f;
    f.Background(0x404040);
    for (int i = 0; i < kCaptions; ++i) {
      TTextObject& c = f.Caption("Caption " + std::to_string(i));
      c.H = 200;
      c.AlignH = 3;
      c.L = i * 53 % 500;
      c.T = i * 97 % 1100;
      c.Contur = true;
      c.CnW = 4;
      c.Color2 = 0xFFFFFFFFu;
    }
    if (framed) {
      f.show.SetThemeName(t.file);
      ASSERT_NE(f.show.Theme.FrameBitmap, nullptr);
    }
    // Every layer at once: the picture, and the largest caption bitmap.
    TBitmap32 want(kW, kH);
    want.Clear(0xFF000000u);
    std::size_t largest = 0;
    {
      TSlideView v = f.View(kW, kH);
      DrawSlideObjects(v, &f.show, f.slide, nullptr, false, 1);
      ASSERT_EQ(v.Layers.Count(), kCaptions + 1);
      for (int i = 1; i < v.Layers.Count(); ++i)
        largest = std::max(largest, v.Layers.Layer(i)->Bitmap.PixelCount() * sizeof(TColor32));
      if (framed) ApplyThemeToView(f.show.Theme, v);
      v.Layers.Paint(want);
    }
    // The composite a frame is laid over is one canvas.
    const std::size_t canvas = framed ? std::size_t(1600) * 1200 * sizeof(TColor32) : 0;
    TBitmap32 out(kW, kH);
    pixelmemory::ResetPeak();
    const std::size_t before = pixelmemory::InUse();
    f.show.RenderSlide(out, 0, kW, kH, framed);
    const std::size_t held = pixelmemory::Peak() - before;
    EXPECT_LT(held, 2 * largest + canvas + (1 << 20)) << "largest caption " << largest;
    EXPECT_TRUE(out == want);
  }
}

TEST(SlideRender, OutputIsOpaque) {
  TTempDir dir;
  TBitmap32 half(200, 100);
  half.FillRect({0, 0, 100, 100}, 0xFFFFFFFFu);  // right half transparent
  SavePicturePng(dir / "half.png", half);
  Fixture f;  // no background object: the show's black solid one
  f.show.FillColor1 = 0x000000;
  f.show.FillStyle = 0;
  f.Picture(dir / "half.png").Stretch = true;
  TBitmap32 out;
  f.show.RenderSlide(out, 0, 200, 150, false);
  for (std::size_t i = 0; i < out.PixelCount(); ++i) ASSERT_EQ(AlphaComponent(out.Bits()[i]), 255);
  EXPECT_EQ(out.Pixel(150, 75), 0xFF000000u);
  EXPECT_EQ(out.Pixel(50, 75), 0xFFFFFFFFu);
}

TEST(SlideRender, ScreenProportions) {
  EXPECT_EQ(DetectScreenProportion(1920, 1080), 2);
  EXPECT_EQ(DetectScreenProportion(1280, 1024), 1);
  EXPECT_EQ(DetectScreenProportion(1440, 900), 3);
  EXPECT_EQ(DetectScreenProportion(1024, 768), 0);
  EXPECT_EQ(ProportionHeight(2), 900);
  EXPECT_EQ(ProportionHeight(129), 1280);  // taken modulo 128
}

}  // namespace
}  // namespace lumetra
