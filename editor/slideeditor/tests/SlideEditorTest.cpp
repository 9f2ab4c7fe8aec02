// The slide editor's rules without a window: what it shows against the slide drawing,
// saving, durations, background, picture commands, captions and their faults.
#include <gtest/gtest.h>

#include <fstream>

#include "SlideEditorKit.h"
#include "core/lang/NamedTexts.h"
#include "core/templates/vx_Templates.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra {
namespace {

using test::TAnsweringNotifier;
using test::TEditorProject;

std::string SlideXml(const TSlide& s) {
  TSimploXML doc;
  doc.NewDocument("Slide");
  s.SaveToXml(*doc.GetRoot(), xmProject);
  return doc.SaveToString();
}

TEST(SlideEditor, TheCanvasIsThePictureOfTheSlideDrawing) {
  TAnsweringNotifier quiet;
  TEditorProject p("canvas");
  for (bool border : {false, true}) {
    p.Show.ImageBorder = border;
    p.Show.ImageBorderColor = 0x0000FF;
    p.Show.ImageBorderWidth = 12;
    for (int i = 0; i < p.Show.GetSlideCount(); ++i) {
      TSlideEditor e(p.Show);
      ASSERT_TRUE(e.OpenSlide(i));
      EXPECT_TRUE(test::PaintEditorCanvas(e) == test::RenderAtCanvasSize(p.Show, i))
          << "slide " << i << " border " << border;
    }
  }
}

TEST(SlideEditor, EditsSavedDrawTheSameAsTheEditorShowedThem) {
  TAnsweringNotifier yes(IDYES);
  TEditorProject p("edits");
  TSlideEditor e(p.Show);
  ASSERT_TRUE(e.OpenSlide(0));
  // Move the picture with the frame, turn and restyle a caption, add one, change the background.
  TBitmapLayer* picture = e.PictureLayer();
  ASSERT_NE(picture, nullptr);
  e.Select(picture);
  const TFloatRect start = picture->Location;
  TFloatRect moved{start.Left + 37, start.Top - 21, start.Right + 37, start.Bottom - 21};
  e.Resizing(start, moved, TDragState::Move);
  picture->Location = moved;
  e.Select(e.Captions()[0]);
  ASSERT_TRUE(e.RotateCaption(30));
  ASSERT_TRUE(e.ChangeCaption([](TstrLayer& c) {
    c.FillMode = 1;
    c.GradientIndex = 6;
  }));
  ASSERT_NE(e.AddCaption("DejaVu Serif"), nullptr);
  TBackgroundObject bg = e.Background;
  bg.GradientStyle = 22;
  e.SetBackground(bg);
  const TBitmap32 shown = test::PaintEditorCanvas(e);
  const std::vector<TFloatRect> places = [&] {
    std::vector<TFloatRect> r;
    for (TstrLayer* c : e.Captions()) r.push_back(c->Location);
    return r;
  }();
  EXPECT_EQ(e.SaveProjectSlide(), mrSlideSaved);
  EXPECT_TRUE(p.Show.Modified);

  const TImageObject* image = p.Show.GetSlide(0)->FirstImage();
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->UserPosition);
  EXPECT_FALSE(image->Stretch);
  EXPECT_EQ(image->Left, int(moved.Left));
  EXPECT_EQ(image->Top, int(moved.Top));

  // Reopened, the slide is where it was left, and the show draws what the editor shows.
  TSlideEditor again(p.Show);
  ASSERT_TRUE(again.OpenSlide(0));
  ASSERT_EQ(again.Captions().size(), places.size());
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_NEAR(again.Captions()[i]->Location.Left, places[i].Left, 0.5);
    EXPECT_NEAR(again.Captions()[i]->Location.Top, places[i].Top, 0.5);
  }
  EXPECT_EQ(again.PictureLayer()->Location, moved);
  const TBitmap32 reopened = test::PaintEditorCanvas(again);
  EXPECT_TRUE(reopened == test::RenderAtCanvasSize(p.Show, 0));
  EXPECT_TRUE(reopened == shown);
}

TEST(SlideEditor, SavingWithoutAChangeWritesNothing) {
  TAnsweringNotifier quiet;
  TEditorProject p("nochange");
  // Drawing a slide places its centred captions (their left edge is stored).
  test::RenderAtCanvasSize(p.Show, 0);
  const std::string before = SlideXml(*p.Show.GetSlide(0));
  TSlideEditor e(p.Show);
  ASSERT_TRUE(e.OpenSlide(0));
  // Selecting a caption neither moves it nor marks anything.
  e.Select(e.Captions()[1]);
  e.Select(e.PictureLayer());
  e.Select(nullptr);
  EXPECT_EQ(e.SaveProjectSlide(), mrNothingToSave);
  EXPECT_EQ(SlideXml(*p.Show.GetSlide(0)), before);
}

TEST(SlideEditor, DurationsFollowTheDefaultsUntilChanged) {
  TAnsweringNotifier quiet;
  TEditorProject p("durations");
  TSlide& s = *p.Show.GetSlide(0);
  ASSERT_EQ(s.TimeInterval, -1);
  {
    TSlideEditor e(p.Show);
    e.OpenSlide(0);
    EXPECT_DOUBLE_EQ(e.SlideInterval, p.Show.DefaultInterval / 1000.0);
    // A picture placement change leaves the default durations as they are.
    e.CenterPicture();
    e.SaveSlide();
    EXPECT_EQ(s.TimeInterval, -1);
    EXPECT_EQ(s.EffectInterval, -1);
  }
  {
    // Changing only a duration sets it and replaces the background by the controls' one.
    const TBackgroundObject* old = dynamic_cast<TBackgroundObject*>(s.GetObject(s.IndexOfType(otBackground)));
    ASSERT_NE(old, nullptr);
    TSlideEditor e(p.Show);
    e.OpenSlide(0);
    e.SetSlideInterval(4.5);
    EXPECT_EQ(e.SaveProjectSlide(), mrSlideSaved);
    EXPECT_EQ(s.TimeInterval, 4500);
    EXPECT_EQ(s.EffectInterval, -1);
    EXPECT_EQ(s.IndexOfType(otBackground), 0);
    const auto* now = dynamic_cast<TBackgroundObject*>(s.GetObject(0));
    EXPECT_EQ(now->GradientStyle, 10);
    EXPECT_EQ(now->FillColor1, 0x00336699);
  }
  {
    // The cut transition never gets an effect duration.
    s.SetEffect(CutEffectIndex);
    TSlideEditor e(p.Show);
    e.OpenSlide(0);
    EXPECT_FALSE(e.EffectIntervalEnabled);
    const int cut = s.EffectInterval;
    e.SetEffectInterval(9);
    e.SaveSlide();
    EXPECT_EQ(s.EffectInterval, cut);
  }
  {
    // Out-of-range durations are held to the edit's range.
    TSlideEditor e(p.Show);
    e.OpenSlide(0);
    e.SetSlideInterval(1e9);
    EXPECT_DOUBLE_EQ(e.SlideInterval, 65000);
    e.SetSlideInterval(-4);
    EXPECT_DOUBLE_EQ(e.SlideInterval, 0.3);
  }
}

// A stored time of 0 or below plays the show's default: the editor shows that default, and
// saving without touching the times keeps what is stored.
TEST(SlideEditor, ATimeOfZeroOrBelowShowsTheDefault) {
  TAnsweringNotifier quiet;
  TEditorProject p("zero_times");
  p.Show.DefaultInterval = 3000;
  p.Show.DefaultEffectInterval = 1250;
  TSlide& s = *p.Show.GetSlide(0);
  for (const int stored : {0, -1, -5}) {
    SCOPED_TRACE(stored);
    s.TimeInterval = stored;
    s.EffectInterval = stored;
    TSlideEditor e(p.Show);
    ASSERT_TRUE(e.OpenSlide(0));
    EXPECT_DOUBLE_EQ(e.SlideInterval, 3.0);
    EXPECT_DOUBLE_EQ(e.EffectInterval, 1.25);
    e.CenterPicture();
    e.SaveSlide();
    EXPECT_EQ(s.TimeInterval, stored);
    EXPECT_EQ(s.EffectInterval, stored);
  }
}

TEST(SlideEditor, CaptionPropertiesRoundTripThroughTheProjectFile) {
  TAnsweringNotifier yes(IDYES);
  TEditorProject p("roundtrip");
  TSlideEditor e(p.Show);
  e.OpenSlide(2);
  ASSERT_NE(e.AddCaption("No Such Font Family 42"), nullptr);
  // Cyrillic, an emoji, right-to-left Hebrew and Arabic in one caption.
  const std::string text = "Ёж 🦔 שלום مرحبا [&SlideNum]";
  ASSERT_TRUE(e.SetCaptionText(text));
  ASSERT_TRUE(e.ChangeCaption([](TstrLayer& c) {
    c.FontStyle = 1 | 2;
    c.FillMode = 1;
    c.GradientIndex = 7;
    c.Outline = true;
    c.OutlineWidth = 4;
    c.OutlineColor = 0xFF123456u;
    c.Shadow = false;
    c.TextureFileName = "/nowhere/texture.png";
  }));
  ASSERT_TRUE(e.RotateCaption(-135));
  ASSERT_TRUE(e.StepFontSize(true));
  TstrLayer* c = e.SelectedCaption();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->FontSize, 165);
  EXPECT_EQ(c->Text, "Ёж 🦔 שלום مرحبا 3");  // the field shows the slide's number
  const TFloatRect at{200, 300, 200 + c->Location.Width(), 300 + c->Location.Height()};
  c->Location = at;
  e.SaveSlide();

  const std::string xml = p.Show.SaveToXmlText(xmProject);
  TSlideShow loaded;
  loaded.Renderer = &p.Renderer;
  ASSERT_TRUE(loaded.LoadFromXmlText(xml, xmProject));
  const TSlide& s = *loaded.GetSlide(2);
  const int ti = s.IndexOfType(otText);
  ASSERT_GE(ti, 0);
  const auto& t = dynamic_cast<const TTextObject&>(*s.GetObject(ti));
  EXPECT_EQ(t.Text, text);
  EXPECT_EQ(t.FontName, "No Such Font Family 42");
  EXPECT_TRUE(t.Bold);
  EXPECT_TRUE(t.Italic);
  EXPECT_FALSE(t.Underline);
  EXPECT_EQ(t.AlignH, 3);
  EXPECT_EQ(t.Bkgnd, 1);
  EXPECT_EQ(t.GradIndex, 7);
  EXPECT_TRUE(t.Contur);
  EXPECT_FLOAT_EQ(t.CnW, 4);
  EXPECT_EQ(t.CnColor, 0xFF123456u);
  EXPECT_FALSE(t.Shadow);
  EXPECT_EQ(t.Angle, -135);
  EXPECT_EQ(t.H, 165);
  EXPECT_EQ(t.L, 200);
  EXPECT_EQ(t.T, 300);
  EXPECT_EQ(t.TextureName, "/nowhere/texture.png");
  EXPECT_FALSE(t.AT);

  // Opened again, the editor's caption holds every value it was saved with.
  TSlideEditor back(loaded);
  back.OpenSlide(2);
  ASSERT_EQ(back.Captions().size(), 1u);
  const TstrLayer& b = *back.Captions()[0];
  EXPECT_EQ(b.SourceText, text);
  EXPECT_EQ(b.FontSize, 165);
  EXPECT_EQ(b.Angle, -135);
  EXPECT_EQ(b.FontStyle, 3);
  EXPECT_EQ(b.Location.Left, 200);
  EXPECT_EQ(b.Location.Top, 300);
}

TEST(SlideEditor, CaptionsChangePlacesAmongThemselvesAndDelete) {
  TAnsweringNotifier yes(IDYES);
  TEditorProject p("order");
  TSlideEditor e(p.Show);
  e.OpenSlide(0);
  TstrLayer* first = e.Captions()[0];
  e.Select(first);
  EXPECT_FALSE(e.OrderCaption(false));  // already the lowest caption: stays above the picture
  EXPECT_TRUE(e.OrderCaption(true));
  EXPECT_EQ(e.Captions()[1], first);
  EXPECT_FALSE(e.OrderCaption(true));
  EXPECT_GT(e.View.Layers.IndexOf(e.Captions()[0]), e.View.Layers.IndexOf(e.PictureLayer()));
  e.SaveSlide();
  std::vector<std::string> saved;
  for (const auto& o : p.Show.GetSlide(0)->Objects)
    if (o->Type == otText) saved.push_back(static_cast<const TTextObject&>(*o).Text);
  EXPECT_EQ(saved, (std::vector<std::string>{"[&SlideNum] / [&SlideCount]", "Привет, мир"}));

  e.Select(e.Captions()[0]);
  e.DeleteCaption();
  EXPECT_EQ(e.Selected(), nullptr);
  EXPECT_EQ(e.Captions().size(), 1u);
  EXPECT_TRUE(e.SlideModified);
  e.SaveSlide();
  EXPECT_EQ(p.Show.GetSlide(0)->IndexOfType(otText), p.Show.GetSlide(0)->GetObjectCount() - 1);
}

TEST(SlideEditor, TheAutomaticTextAsksBeforeItChanges) {
  TEditorProject p("autotext");
  auto& caption =
      dynamic_cast<TTextObject&>(*p.Show.GetSlide(0)->GetObject(p.Show.GetSlide(0)->IndexOfType(otText)));
  caption.AT = true;
  {
    TAnsweringNotifier no(IDNO);
    TSlideEditor e(p.Show);
    e.OpenSlide(0);
    TstrLayer* c = e.Captions()[0];
    ASSERT_EQ(c->Tag, ltAutoCaption);
    e.Select(c);
    EXPECT_FALSE(e.SetCaptionText("changed"));
    EXPECT_EQ(no.Messages.size(), 1u);
    EXPECT_EQ(c->SourceText, "Привет, мир");
    EXPECT_EQ(c->Tag, ltAutoCaption);
    EXPECT_FALSE(e.SlideModified);
    // Aligning and resizing do not ask.
    e.AlignCaption(0);
    EXPECT_EQ(no.Messages.size(), 1u);
  }
  {
    TAnsweringNotifier yes(IDYES);
    TSlideEditor e(p.Show);
    e.OpenSlide(0);
    TstrLayer* c = e.Captions()[0];
    e.Select(c);
    EXPECT_TRUE(e.SetCaptionText("changed"));
    EXPECT_EQ(yes.Messages.size(), 1u);
    EXPECT_EQ(c->Tag, 0);
    // Once ordinary, it does not ask again.
    EXPECT_TRUE(e.StepFontSize(false));
    EXPECT_EQ(yes.Messages.size(), 1u);
    e.SaveSlide();
    const TSlide& s = *p.Show.GetSlide(0);
    EXPECT_FALSE(dynamic_cast<const TTextObject&>(*s.GetObject(s.IndexOfType(otText))).AT);
  }
}

TEST(SlideEditor, RotatingKeepsTheCentreAndResizingKeepsTheFontInRange) {
  TAnsweringNotifier yes(IDYES);
  TEditorProject p("rotate");
  TSlideEditor e(p.Show);
  e.OpenSlide(0);
  TstrLayer* c = e.Captions()[0];
  e.Select(c);
  ASSERT_TRUE(e.SetCaptionText("A rather long caption to turn"));
  const TFloatRect before = c->Location;
  ASSERT_TRUE(e.RotateCaption(90));
  const TFloatRect after = c->Location;
  EXPECT_LT(after.Width(), before.Width());
  EXPECT_GT(after.Height(), before.Height());
  EXPECT_NEAR((after.Left + after.Right) / 2, (before.Left + before.Right) / 2, 1e-9);
  EXPECT_NEAR((after.Top + after.Bottom) / 2, (before.Top + before.Bottom) / 2, 1e-9);
  // Angles past the bar's ends are held to them.
  ASSERT_TRUE(e.RotateCaption(1000));
  EXPECT_EQ(c->Angle, 180);

  // A huge frame gives the largest font, never more; a tiny one the smallest sensible.
  ASSERT_TRUE(e.RotateCaption(0));
  c->Location = {0, 0, 100000, 40000};
  e.FrameReleased(TDragState::BottomRight);
  EXPECT_EQ(c->FontSize, MaxCaptionFontSize);
  EXPECT_FALSE(e.StepFontSize(true) && c->FontSize > MaxCaptionFontSize);
  EXPECT_EQ(c->FontSize, MaxCaptionFontSize);
  c->Location = {0, 0, 1, 0.2};
  e.FrameReleased(TDragState::BottomRight);
  EXPECT_GE(c->FontSize, 1);
  // A stored size past the range draws at the largest size.
  auto& t =
      dynamic_cast<TTextObject&>(*p.Show.GetSlide(0)->GetObject(p.Show.GetSlide(0)->IndexOfType(otText)));
  t.H = 50000;
  t.Text = "x";
  TSlideEditor big(p.Show);
  big.OpenSlide(0);
  EXPECT_EQ(big.Captions()[0]->FontSize, MaxCaptionFontSize);
}

TEST(SlideEditor, PictureCommandsAndThePlaceholder) {
  TAnsweringNotifier yes(IDYES);
  TEditorProject p("picture");
  {
    TSlideEditor e(p.Show);
    e.OpenSlide(0);
    EXPECT_FALSE(e.PictureDeleted);
    EXPECT_EQ(e.StatusFileText(), "photo.png");
    EXPECT_EQ(e.StatusSizeText(), CAPTION_SIZE + ": 600x400");
    EXPECT_EQ(e.StatusQualityText(), CAPTION_QUALITY + ": DVD");
    e.StretchPicture();
    const TFloatRect covered = e.PictureLayer()->Location;
    EXPECT_LE(covered.Left, 0);
    EXPECT_LE(covered.Top, 0);
    EXPECT_GE(covered.Right, 1600);
    EXPECT_GE(covered.Bottom, 900);
    EXPECT_TRUE(e.PictureStretch);
    e.SaveSlide();
    EXPECT_TRUE(test::PaintEditorCanvas(e) == test::RenderAtCanvasSize(p.Show, 0));

    // A picture that cannot be read changes nothing.
    const std::string junk = (p.Folder / "junk.jpg").string();
    std::ofstream(junk) << "not a picture at all";
    const TBitmap32 before = test::PaintEditorCanvas(e);
    EXPECT_FALSE(e.ReplacePicture(junk).empty());
    EXPECT_FALSE(e.ReplacePicture((p.Folder / "missing.jpg").string()).empty());
    EXPECT_TRUE(test::PaintEditorCanvas(e) == before);
    EXPECT_EQ(e.PictureFile, p.Photo);
  }
  {
    // The missing photo opens as the placeholder; replacing it renames the slide named after it.
    TSlideEditor e(p.Show);
    e.OpenSlide(1);
    ASSERT_NE(e.PictureLayer(), nullptr);
    EXPECT_EQ(e.PictureLayer()->Bitmap.Width(), 480);
    ASSERT_EQ(p.Show.GetSlide(1)->Name, "gone.png");
    const std::string hd = test::WritePhoto(p.Folder, "hd.png", 1280, 720);
    ASSERT_EQ(e.ReplacePicture(hd), "");
    EXPECT_EQ(e.StatusQualityText(), CAPTION_QUALITY + ": HD Ready");
    EXPECT_EQ(e.SaveProjectSlide(), mrSlideSaved);
    EXPECT_EQ(p.Show.GetSlide(1)->Name, "hd.png");
    EXPECT_TRUE(e.SlideRenamed);
    EXPECT_EQ(p.Show.GetSlide(1)->FirstImage()->FileName, hd);
    EXPECT_EQ(p.Show.SlideFiles[1], hd);
    EXPECT_TRUE(test::PaintEditorCanvas(e) == test::RenderAtCanvasSize(p.Show, 1));
  }
  {
    // Deleting asks; the slide then has no picture, and its buttons go off.
    TSlideEditor e(p.Show);
    e.OpenSlide(0);
    ASSERT_TRUE(e.DeletePicture());
    EXPECT_TRUE(e.PictureDeleted);
    EXPECT_EQ(e.PictureLayer(), nullptr);
    EXPECT_EQ(e.StatusQualityText(), CAPTION_QUALITY + ": Full HD");
    EXPECT_EQ(e.StatusFileText(), "");
    e.SaveSlide();
    EXPECT_EQ(p.Show.GetSlide(0)->FirstImage(), nullptr);
    EXPECT_EQ(p.Show.SlideFiles[0], "");
  }
  {
    TSlideEditor e(p.Show);
    e.OpenSlide(2);
    EXPECT_TRUE(e.PictureDeleted);
    EXPECT_EQ(e.StatusSizeText(), "");
  }
}

TEST(SlideEditor, ATemplateWithABadCanvasHeightIsRefused) {
  TAnsweringNotifier yes(IDYES);
  TEditorProject p("template");
  TSlideEditor e(p.Show);
  e.OpenSlide(0);
  ASSERT_EQ(e.AddToTemplates("editor test"), "");
  {
    TSlideEditor t(p.Show);
    ASSERT_TRUE(t.OpenTemplate("editor test"));
    EXPECT_TRUE(t.TemplateMode());
    EXPECT_EQ(t.View.Layers.CanvasHeight(), 900);
    EXPECT_EQ(t.Captions().size(), 2u);
  }
  const std::string file = SlideTemplateFolder("editor test") + TemplateFileName;
  std::string xml = test::ReadFileBytes(file);
  for (const char* bad : {"0", "-5", "99999999", "abc"}) {
    const std::size_t a = xml.find("<CanvasH>"), b = xml.find("</CanvasH>");
    ASSERT_NE(a, std::string::npos);
    const std::string changed = xml.substr(0, a) + "<CanvasH>" + bad + xml.substr(b);
    std::ofstream(file, std::ios::binary) << changed;
    TSlideEditor t(p.Show);
    yes.Messages.clear();
    const bool opened = t.OpenTemplate("editor test");
    if (std::string(bad) == "abc") {
      // An unreadable value takes the default height.
      EXPECT_TRUE(opened);
      EXPECT_EQ(t.View.Layers.CanvasHeight(), 1200);
    } else {
      EXPECT_FALSE(opened) << bad;
      EXPECT_EQ(yes.Messages.size(), 1u);
    }
  }
  TSlideEditor none(p.Show);
  EXPECT_FALSE(none.OpenTemplate("no such template"));
}

// A slide holds at most MaxSlideObjects objects, as a project file is read: the editor adds
// captions up to that many, counting the background and the picture the slide may gain, and
// then tells the user, adding nothing.
TEST(SlideEditor, CaptionsAreAddedUpToTheObjectsASlideHolds) {
  TAnsweringNotifier ok(IDOK);
  TEditorProject p("full");
  TSlide& empty = *p.Show.GetSlide(2);  // neither background nor picture
  for (int i = 0; i < MaxSlideObjects - 3; ++i) empty.AddObject(test::Caption("c", 3, i % 1500, i % 800, 8));
  TSlideEditor e(p.Show);
  ASSERT_TRUE(e.OpenSlide(2));
  EXPECT_FALSE(e.SlideFull());
  ASSERT_NE(e.AddCaption("DejaVu Sans"), nullptr);
  EXPECT_TRUE(ok.Messages.empty());
  EXPECT_TRUE(e.SlideFull());
  EXPECT_EQ(e.AddCaption("DejaVu Sans"), nullptr);
  ASSERT_EQ(ok.Messages.size(), 1u);
  EXPECT_NE(ok.Messages[0].find(std::to_string(MaxSlideObjects)), std::string::npos) << ok.Messages[0];
  EXPECT_EQ(int(e.Captions().size()), MaxSlideObjects - 2);
  EXPECT_EQ(e.SaveProjectSlide(), mrSlideSaved);
  EXPECT_EQ(empty.GetObjectCount(), MaxSlideObjects - 2);
}

// A template of more objects than a slide holds opens with its first ones and says so, as a
// project does; saved again, it holds what a slide holds and opens again without a word.
TEST(SlideEditor, ATemplateOfTooManyObjectsOpensWithAWarning) {
  TAnsweringNotifier yes(IDYES);
  TEditorProject p("crowded");
  TSlideEditor e(p.Show);
  ASSERT_TRUE(e.OpenSlide(0));
  const std::string name = "crowded template";
  ASSERT_EQ(e.AddToTemplates(name), "");
  TSlide crowded;
  for (int i = 0; i < MaxSlideObjects + 20; ++i)
    crowded.AddObject(test::Caption("c", 3, i % 1500, i % 800, 8));
  TSimploXML doc;
  doc.NewDocument("LumetraTemplate");
  TElementDocXML& body = *doc.GetRoot()->AddChild("Body");
  crowded.SaveToXml(body, xmTemplate);
  body.AddChild("CanvasH")->Text = "900";
  std::ofstream(SlideTemplateFolder(name) + TemplateFileName, std::ios::binary)
      << doc.SaveToString() << "\r\n";

  yes.Messages.clear();
  TSlideEditor t(p.Show);
  ASSERT_TRUE(t.OpenTemplate(name));
  ASSERT_EQ(yes.Messages.size(), 1u);
  EXPECT_EQ(yes.Messages[0], WithSlideObjectLimit(MSG_TEMPLATE_OBJECTS_CUT) + "\r\n" + name);
  EXPECT_NE(yes.Messages[0].find(std::to_string(MaxSlideObjects)), std::string::npos);
  EXPECT_EQ(int(t.Captions().size()), MaxSlideObjects);
  ASSERT_EQ(t.SaveAsTemplate(name), "");

  yes.Messages.clear();
  TSlideEditor again(p.Show);
  ASSERT_TRUE(again.OpenTemplate(name));
  EXPECT_TRUE(yes.Messages.empty());
  EXPECT_EQ(again.TemplateSlide->GetObjectCount(), MaxSlideObjects);
  EXPECT_FALSE(again.TemplateSlide->ObjectsCut);
}

// A caption wider than a caption bitmap may be shows what of it lies on the canvas and follows
// every edit: the canvas is then what the slide drawing draws of the caption saved.
TEST(SlideEditor, ACaptionWiderThanABitmapFollowsEveryEdit) {
  std::string text;
  while (text.size() < 5000) text += "Jumpy gray fog quietly yields to a sunny July. ";
  const auto drag = [](TSlideEditor& e, TstrLayer& c) {
    // As the frame drags: each step from where the drag started.
    const TFloatRect start = c.Location;
    for (const double d : {17.0, 80.0}) {
      TFloatRect r{start.Left + d, start.Top + d / 4, start.Right + d, start.Bottom + d / 4};
      e.Resizing(start, r, TDragState::Move);
      c.Location = r;
    }
    e.FrameReleased(TDragState::Move);
  };
  const std::vector<std::pair<std::string, std::function<void(TSlideEditor&, TstrLayer&)>>> edits = {
      {"text typed",
       [](TSlideEditor& e, TstrLayer& c) { EXPECT_TRUE(e.SetCaptionText("ZZZ " + c.SourceText)); }},
      {"dragged", drag},
      {"aligned right", [](TSlideEditor& e, TstrLayer&) { e.AlignCaption(1); }},
      {"font larger", [](TSlideEditor& e, TstrLayer&) { EXPECT_TRUE(e.StepFontSize(true)); }},
  };
  for (const auto& [name, edit] : edits) {
    SCOPED_TRACE(name);
    TAnsweringNotifier yes(IDYES);
    TEditorProject p("wide caption");
    p.Show.GetSlide(2)->AddObject(test::Caption(text, 3, -300, 300, 16));
    TSlideEditor e(p.Show);
    ASSERT_TRUE(e.OpenSlide(2));
    ASSERT_EQ(e.Captions().size(), 1u);
    TstrLayer& c = *e.Captions()[0];
    ASSERT_GT(c.TextWidth, MaxCaptionSide);
    EXPECT_TRUE(test::PaintEditorCanvas(e) == test::RenderAtCanvasSize(p.Show, 2)) << "as opened";
    e.Select(&c);
    const TBitmap32 before = test::PaintEditorCanvas(e);
    edit(e, c);
    const TBitmap32 shown = test::PaintEditorCanvas(e);
    EXPECT_FALSE(shown == before) << "the canvas kept the old picture";
    EXPECT_EQ(e.SaveProjectSlide(), mrSlideSaved);
    EXPECT_TRUE(shown == test::RenderAtCanvasSize(p.Show, 2));
  }
}

// A background given to a slide of captions alone that holds what a slide holds leaves no room
// for its last caption: the slide keeps what a slide holds, and the editor says so.
TEST(SlideEditor, SavingASlideKeepsWhatASlideHolds) {
  TAnsweringNotifier ok(IDOK);
  TEditorProject p("saved full");
  TSlide& captions = *p.Show.GetSlide(2);  // neither background nor picture
  for (int i = 0; i < MaxSlideObjects; ++i) captions.AddObject(test::Caption("c", 3, i % 1500, i % 800, 8));
  TSlideEditor e(p.Show);
  ASSERT_TRUE(e.OpenSlide(2));
  e.BackgroundModified = true;
  EXPECT_EQ(e.SaveProjectSlide(), mrSlideSaved);
  EXPECT_EQ(captions.GetObjectCount(), MaxSlideObjects);
  EXPECT_EQ(captions.GetObject(0)->Type, otBackground);
  ASSERT_EQ(ok.Messages.size(), 1u);
  EXPECT_EQ(ok.Messages[0], SlideObjectsCutText({2}));
}

}  // namespace
}  // namespace lumetra
