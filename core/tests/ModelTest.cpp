/*
 * Tests the slide-show model. A new slide draws its transition, with separate rules for effects
 * and the cut. Each slide has an object list that is copied and deleted, and its geometry scales
 * with half-to-even rounding. Other tests cover project names, fade modes, captions built from a
 * layer, rendering with and without an ISlideRenderer, themes and timeline positions, screen
 * proportions, automatic slide-number text, player texts and each show's random source. Tests that
 * change the interface texts or the model random source restore them before returning.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ModelFakes.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/model/vx_SlideShow.h"
#include "core/xml/SimploXML.h"
#include "platform/pixels/Rounding.h"

using namespace lumetra;
using namespace lumetra::test;

// With seed 7, about 30% of the 5000 slides get the mask effect, with a one-based mask number
// taken from RandomMaskTable. The rest get an effect in 0..44 other than 12 and 13, and no mask.
// The remaining fields start at -1.
TEST(Model, NewSlidesDrawTheirTransitionFromTheTables) {
  TRandom random(7);
  int masks = 0;
  const int n = 5000;
  for (int i = 0; i < n; ++i) {
    TSlide s(&random);
    if (s.Effect == MaskEffectIndex) {
      ++masks;
      EXPECT_NE(std::find(RandomMaskTable.begin(), RandomMaskTable.end(), s.EffectMask + 1),
                RandomMaskTable.end());
    } else {
      EXPECT_EQ(s.EffectMask, -1);
      EXPECT_GE(s.Effect, 0);
      EXPECT_LE(s.Effect, 44);
      EXPECT_NE(s.Effect, 12);
      EXPECT_NE(s.Effect, 13);
    }
    EXPECT_EQ(s.EffectInterval, -1);
    EXPECT_EQ(s.Index, -1);
    EXPECT_EQ(s.TimeInterval, -1);
    EXPECT_TRUE(s.Enabled);
  }
  EXPECT_NEAR(double(masks) / n, 0.3, 0.03);
}

TEST(Model, SetEffectAndTheCut) {
  TRandom random(1);
  TSlide s(&random);
  s.SetEffect(3);
  s.EffectInterval = 777;
  // Choosing the same effect again keeps the 777 set by hand.
  s.SetEffect(3);
  EXPECT_EQ(s.EffectInterval, 777);
  // Choosing the cut forces 300, and leaving it resets the interval to -1.
  s.SetEffect(CutEffectIndex);
  EXPECT_EQ(s.EffectInterval, 300);
  s.SetEffect(CutEffectIndex);
  EXPECT_EQ(s.EffectInterval, 300);
  s.SetEffect(4);
  EXPECT_EQ(s.EffectInterval, -1);
  EXPECT_EQ(s.Effect, 4);
}

TEST(Model, SlideObjectList) {
  TRandom random(1);
  TSlide s(&random);
  // A null object is rejected with -1; otherwise the new index is returned.
  EXPECT_EQ(s.AddObject(nullptr), -1);
  EXPECT_EQ(s.AddObject(std::make_unique<TImageObject>()), 0);
  auto auto1 = std::make_unique<TTextObject>();
  auto1->AT = true;
  EXPECT_EQ(s.AddObject(std::make_unique<TTextObject>()), 1);
  EXPECT_EQ(s.AddObject(std::move(auto1)), 2);
  // IndexOfType finds the first text object at 1, while IndexOfAutoText picks the one with AT set
  // at 2.
  EXPECT_EQ(s.IndexOfType(otText), 1);
  EXPECT_EQ(s.IndexOfType(otSound), -1);
  EXPECT_EQ(s.IndexOfAutoText(), 2);
  EXPECT_EQ(s.GetObject(3), nullptr);
  EXPECT_EQ(s.GetObject(-1), nullptr);
  EXPECT_FALSE(s.DeleteObject(3));
  TSlide copy(s);
  EXPECT_EQ(copy.GetObjectCount(), 3);
  // The copy owns its own objects instead of sharing the pointers.
  EXPECT_NE(copy.GetObject(0), s.GetObject(0));
  // Removes both text objects and keeps the image.
  s.DeleteTextObjects();
  EXPECT_EQ(s.GetObjectCount(), 1);
  EXPECT_TRUE(s.DeleteObject(0));
  EXPECT_EQ(s.GetObjectCount(), 0);
}

TEST(Model, ScaleHeightRoundsHalfToEven) {
  TRandom random(1);
  TSlide s(&random);
  auto t = std::make_unique<TTextObject>();
  t->L = 3;
  t->T = 2;  // 1.5 -> 2
  t->W = 6;  // 4.5 -> 4
  t->H = 72;
  s.AddObject(std::move(t));
  auto placed = std::make_unique<TImageObject>();
  placed->UserPosition = true;
  placed->Left = 10;
  placed->Top = 10;  // 7.5 -> 8
  placed->Width = 100;
  placed->Height = 50;
  s.AddObject(std::move(placed));
  auto fitted = std::make_unique<TImageObject>();
  fitted->Top = 10;
  s.AddObject(std::move(fitted));
  // L is expected to stay unchanged while T, W and H scale. For the image with UserPosition, Left
  // stays while Top, Width and Height scale: 100*0.75 = 75. The image without it keeps Top 10.
  s.ScaleHeight(0.75);
  const auto* tt = static_cast<const TTextObject*>(s.GetObject(0));
  EXPECT_EQ(tt->L, 3);
  EXPECT_EQ(tt->T, 2);
  EXPECT_EQ(tt->W, 4);
  EXPECT_EQ(tt->H, 54);
  const auto* p = static_cast<const TImageObject*>(s.GetObject(1));
  EXPECT_EQ(p->Left, 10);
  EXPECT_EQ(p->Top, 8);
  EXPECT_EQ(p->Width, 75);
  EXPECT_EQ(p->Height, 38);  // 37.5 -> 38
  EXPECT_EQ(static_cast<const TImageObject*>(s.GetObject(2))->Top, 10);
  static_cast<TTextObject*>(s.GetObject(0))->H = 2000000000;
  // 2000000000*2 overflows int, so scaling throws instead of wrapping.
  EXPECT_THROW(s.ScaleHeight(2.0), ERangeError);
}

// The project name is the file name without its last extension, and a dot in a folder name does
// not count as one. With no file name, the default caption is used.
TEST(Model, ProjectNameAndFadeMode) {
  TSlideShow s;
  EXPECT_EQ(s.GetProjectName(), CAPTION_DEF_PROJECT_NAME);
  s.FileName = "/home/u/Trip.2010.qpz";
  EXPECT_EQ(s.GetProjectName(), "Trip.2010");
  s.FileName = "/home/u.v/noext";
  EXPECT_EQ(s.GetProjectName(), "noext");

  struct Row {
    bool fader, autoMode;
    int endEvent;
    bool beginPlay;
    int mode;
  };
  // Without the fader the mode is 0. With it, these rows give 1 when not in automatic mode or when
  // the end event is 1 or 2 without music from the start. They give 2 when the end event is 0 or
  // the music starts with the show.
  const Row rows[] = {{false, true, 0, false, 0}, {true, true, 1, false, 1}, {true, true, 1, true, 2},
                      {true, true, 2, false, 1},  {true, true, 0, false, 2}, {true, false, 0, false, 1}};
  for (const auto& r : rows) {
    s.FaderEnabled = r.fader;
    s.AutoMode = r.autoMode;
    s.EventEndShow = static_cast<std::uint8_t>(r.endEvent);
    s.BeginPlayMusic = r.beginPlay;
    EXPECT_EQ(s.GetFadeMode(), r.mode) << r.fader << r.autoMode << r.endEvent << r.beginPlay;
  }
}

TEST(Model, CaptionFromLayer) {
  TCaptionLayerValues layer;
  layer.Left = 10.5;
  layer.Top = 20.5;
  layer.Right = 111.5;
  layer.Tag = 2;
  layer.FontSize = 48;
  layer.SourceText = "Слайд [&SlideNum]";
  layer.FontName = "DejaVu Serif";
  layer.FontStyle = 1 | 4;
  layer.FillMode = 1;
  layer.GradientColors = {0xFF112233, 0xFF445566};
  TTextObject t;
  t.GradIndex = 5;
  EXPECT_TRUE(t.AssignFromLayer(layer));
  EXPECT_EQ(t.L, 10);  // 10.5 -> 10
  EXPECT_EQ(t.T, 20);
  // Right minus Left gives 111.5 - 10.5 = 101, and H takes the font size 48.
  EXPECT_EQ(t.W, 101);
  EXPECT_EQ(t.H, 48);
  EXPECT_EQ(t.Text, "Слайд [&SlideNum]");
  // FontStyle bits 1 and 4 set bold and underline but not italic.
  EXPECT_TRUE(t.Bold);
  EXPECT_FALSE(t.Italic);
  EXPECT_TRUE(t.Underline);
  EXPECT_EQ(t.Color1, 0xFF112233u);
  EXPECT_EQ(t.Color2, 0xFF445566u);
  // With Tag 2 and FillMode 1, the two gradient colours are taken, GradIndex resets to 0 and the
  // call returns true.
  EXPECT_EQ(t.GradIndex, 0);
  layer.Tag = 0;
  layer.FillMode = 0;
  layer.TextColor = 0xFFABCDEF;
  EXPECT_FALSE(t.AssignFromLayer(layer));
  EXPECT_EQ(t.Color2, 0xFFABCDEFu);
  // With both set to 0 the call returns false, Color2 takes the text colour and Color1 becomes
  // 0xFFFFFF00.
  EXPECT_EQ(t.Color1, 0xFFFFFF00u);
}

// Without a renderer, RenderSlide still sizes the picture and succeeds, even for an index with no
// slide. With a renderer that throws after drawing, the call still returns true and withTheme is
// passed through as given.
TEST(Model, RenderingWithoutAndWithARenderer) {
  TSlideShow s;
  s.AddSlide(std::make_unique<TSlide>());
  TBitmap32 bmp;
  EXPECT_TRUE(s.RenderSlide(bmp, 0, 64, 48, true));
  EXPECT_EQ(bmp.Width(), 64);
  EXPECT_EQ(bmp.Height(), 48);
  EXPECT_TRUE(s.RenderSlide(bmp, 5, 8, 6, true));  // no such slide: an empty picture
  EXPECT_EQ(bmp.Width(), 8);

  TFakeRenderer r;
  r.throwAfterDrawing = true;
  s.Renderer = &r;
  EXPECT_TRUE(s.RenderSlide(bmp, 0, 32, 24, false));
  EXPECT_EQ(bmp.Width(), 32);
  EXPECT_EQ(bmp.Pixel(0, 0), 0xFF000001u);  // what was drawn before the failure stays
  ASSERT_EQ(r.renders.size(), 1u);
  EXPECT_FALSE(r.renders[0].withTheme);
}

TEST(Model, ThemeNameAndPositions) {
  TFakeRenderer r;
  TSlideShow s;
  s.Renderer = &r;
  // A theme loads through the renderer and marks the show modified only when the name differs. An
  // empty name leaves no frame bitmap.
  s.SetThemeName("/t/Frame.png");
  EXPECT_TRUE(s.Modified);
  EXPECT_EQ(r.themesLoaded.size(), 1u);
  s.Modified = false;
  s.SetThemeName("/t/Frame.png");  // the same name changes nothing
  EXPECT_FALSE(s.Modified);
  s.SetThemeName("/t/frame.png");  // file names are case-sensitive: another theme
  EXPECT_TRUE(s.Modified);
  EXPECT_EQ(r.themesLoaded.size(), 2u);
  s.SetThemeName("");
  EXPECT_FALSE(s.Theme.FrameBitmap);

  s.AddSlide(std::make_unique<TSlide>());
  auto m = std::make_unique<TSoundObject>();
  s.Music.push_back(std::move(m));
  s.SetSlidePositions(0, 1, 2);
  s.SetMaskPositions(0, 3, 4);
  s.SetMusicPositions(0, 5, 6);
  s.SetSlidePositions(1, 9, 9);  // ignored
  EXPECT_EQ(s.GetSlide(0)->StartPos, 1);
  EXPECT_EQ(s.GetSlide(0)->MaskEndPos, 4);
  EXPECT_EQ(s.GetMusic(0)->EndPos, 6);
  EXPECT_EQ(s.GetMusic(1), nullptr);

  // A new background object copies the show's gradient settings.
  auto bg = s.NewBackgroundObject();
  EXPECT_EQ(bg->GradientStyle, s.GradientStyle);
  EXPECT_EQ(bg->FillColor2, s.FillColor2);
}

TEST(Model, ScreenProportions) {
  const int heights[] = {1200, 1280, 900, 1000, 960, 1067, 1200};
  // A code with 128 added maps like the code without it: 130 gives 900, as 2 does.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ProportionHeight(i), heights[i]);
  EXPECT_EQ(ProportionHeight(128 + 2), 900);
  // 1920x1080 gives 2, 1280x1024 gives 1 and 1440x900 gives 3. A 1024x768 or zero size gives 0.
  EXPECT_EQ(DetectScreenProportion(1920, 1080), 2);
  EXPECT_EQ(DetectScreenProportion(1280, 1024), 1);
  EXPECT_EQ(DetectScreenProportion(1440, 900), 3);
  EXPECT_EQ(DetectScreenProportion(1024, 768), 0);
  EXPECT_EQ(DetectScreenProportion(0, 0), 0);
}

TEST(Model, NewProjectsTakeTheScreenProportionTheProgramPasses) {
  TSlideShow wide(DetectScreenProportion(1920, 1080));
  EXPECT_EQ(wide.ScreenProportion, 2);
  // The code passed to the constructor is what NewProject returns to, even after
  // SetScreenProportion(0).
  wide.SetScreenProportion(0);
  wide.NewProject();
  EXPECT_EQ(wide.ScreenProportion, 2);
  EXPECT_EQ(TSlideShow().ScreenProportion, 0);
  EXPECT_EQ(TSlideShow(99).ScreenProportion, 0);  // an unknown code: 4:3
}

TEST(Model, AutomaticTextFollowsTheTemplate) {
  TSlideShow s;
  s.ScreenProportion = 2;
  s.AutoText = true;
  s.AutoTextPos = 3;
  s.AddSlide(std::make_unique<TSlide>());
  const TSlide* sl = s.GetSlide(0);
  ASSERT_EQ(sl->IndexOfAutoText(), 0);
  const auto* t = static_cast<const TTextObject*>(sl->GetObject(0));
  // Position 3 with proportion 2 places the text at T 796 with AlignH 2.
  EXPECT_EQ(t->T, 796);
  EXPECT_EQ(t->AlignH, 2);
  EXPECT_EQ(t->Text, CAPTION_SLIDE_NUM + "[&SlideNum]");
  s.AutoText = false;
  // With AutoText off, the update removes the slide-number object.
  s.UpdateAutoText(-1);
  EXPECT_EQ(s.GetSlide(0)->GetObjectCount(), 0);
}

TEST(Model, PlayerTexts) {
  TSimploXML x;
  ASSERT_TRUE(x.LoadFromString("<L><Type>7</Type><CAPTION_TITLE>T</CAPTION_TITLE><WWW_MAIN></WWW_MAIN></L>"));
  TLocalizationObject o;
  // Elements present override, and an empty element gives an empty string. Missing ones take the
  // interface text currently in force.
  o.LoadFromXml(*x.GetRoot(), xmShow);
  EXPECT_EQ(o.CAPTION_TITLE, "T");
  EXPECT_EQ(o.WWW_MAIN, "");
  EXPECT_EQ(o.CAPTION_CANCEL, CAPTION_CANCEL);  // missing: the current interface text
  EXPECT_EQ(o.MSG_ERROR_PASSWORD, "Неверный пароль!");

  // The player texts follow the interface texts of the moment.
  {
    TLocalizedTexts texts = Texts();
    texts.Set("PasswordForm.Caption", "Password request");
    const TScopedLocalizedTexts use(texts);
    // LoadCurrentTexts copies from whatever texts are in force, so the scoped set changes
    // CAPTION_DLG_PASS.
    o.LoadCurrentTexts();
    EXPECT_EQ(o.CAPTION_DLG_PASS, "Password request");
    EXPECT_EQ(o.CAPTION_INFO_2, AboutForm_Label4_Caption);
    EXPECT_EQ(o.WWW_SUPPORT, URL_SUPPORT);
  }
  // The wrong-password text too.
  TLocalizedTexts texts = Texts();
  texts.Set("MSG_ERROR_PASSWORD", "Wrong password!");
  const TScopedLocalizedTexts use(texts);
  o.LoadCurrentTexts();
  EXPECT_EQ(o.MSG_ERROR_PASSWORD, "Wrong password!");
}

// A show draws its random choices from its own source, not from the process-wide one: two
// shows with equally seeded sources make the same choices whatever the global source gives.
TEST(Model, EachShowDrawsFromItsOwnRandomSource) {
  // Always picks the last choice, so every slide drawing from it gets the same effect.
  struct TLastRandom final : IRandom {
    int Random(int n) override { return n - 1; }
    double RandomFloat() override { return 0.999; }
  } last;
  SetModelRandom(&last);
  TSlideShow source;
  for (int i = 0; i < 30; ++i) {
    auto s = std::make_unique<TSlide>(&last);
    s->Name = "s" + std::to_string(i);
    source.AddSlide(std::move(s));
  }
  // Slides stored without a transition get one drawn on loading.
  std::string text = source.SaveToXmlText(xmProject);
  // Every Effect element is removed, closing tag included (9 characters), so each slide draws a
  // fresh effect on load.
  for (size_t a; (a = text.find("<Effect>")) != std::string::npos;)
    text.erase(a, text.find("</Effect>", a) + 9 - a);

  TRandom ra(3), rb(3);
  TSlideShow a, b;
  a.Random = &ra;
  b.Random = &rb;
  ASSERT_TRUE(a.LoadFromXmlText(text, xmProject));
  ASSERT_TRUE(b.LoadFromXmlText(text, xmProject));
  ASSERT_EQ(a.GetSlideCount(), 30);
  ASSERT_EQ(b.GetSlideCount(), 30);
  bool varied = false;
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(a.GetSlide(i)->Effect, b.GetSlide(i)->Effect) << i;
    varied |= a.GetSlide(i)->Effect != CutEffectIndex - 1;
  }
  EXPECT_TRUE(varied);  // not the global source's constant choice
  a.SetPassword("secret");
  b.SetPassword("secret");
  EXPECT_EQ(a.Password, b.Password);  // the salt came from the show's source too
  // Clears the global source, which otherwise would point at a local that dies with this test.
  SetModelRandom(nullptr);
}
