// The DVD menu being designed, without a window: a shipped template loaded for a project, the
// drags and typing the editor passes on, the still the DVD's menu video is made of, and a design
// saved as a template and loaded again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <tuple>

#include "converter/menu/DvdMenuEdit.h"
#include "core/lang/NamedTexts.h"
#include "core/tests/TestUtil.h"

namespace lumetra {
namespace {

using test::TRecordingNotifier;
using test::TScopedDataFolders;
using test::TTempDir;

// A project of slides, each of one plain colour, named "Holiday".
void AddSlides(TSlideShow& show, std::initializer_list<TColor> colours) {
  for (TColor c : colours) {
    auto slide = std::make_unique<TSlide>();
    auto b = std::make_unique<TBackgroundObject>();
    b->FillStyle = 0;
    b->FillColor1 = c;
    slide->AddObject(std::move(b));
    show.AddSlide(std::move(slide));
  }
  show.FileName = "/photos/Holiday.qpz";
}

// The user's template folder in a scratch folder; the shipped templates from beside the test.
class DvdMenuEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folders.emplace(dir.Path());
    ::unsetenv("LUMETRA_DATA_DIR");
    EXPECT_EQ(InitDvdTemplates(), "");
    ListDvdTemplates();
  }
  void TearDown() override {
    folders.reset();
    DvdTemplateList.clear();
  }
  std::vector<std::string> Shipped() const {
    std::vector<std::string> names;
    for (const auto& [picture, caption] : DvdTemplateBrowserItems())
      if (caption != CAPTION_NOMENU) names.push_back(caption);
    return names;
  }

  TTempDir dir;
  TRecordingNotifier notifier;
  std::optional<TScopedDataFolders> folders;
};

TEST(DvdMenuRules, TemplateBrowserChoiceAndDelete) {
  struct Case {
    int selected, count;
    TTemplateChoice choice;
    bool canDelete;
  } cases[] = {{-1, 7, TTemplateChoice::None, false},   {0, 7, TTemplateChoice::NoMenu, false},
               {1, 7, TTemplateChoice::Template, true}, {6, 7, TTemplateChoice::Template, true},
               {7, 7, TTemplateChoice::None, true},     {0, 1, TTemplateChoice::NoMenu, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    EXPECT_EQ(TemplatesBrowserChoice(c.selected, c.count), c.choice);
    EXPECT_EQ(DeleteTemplateEnabled(c.selected), c.canDelete);
  }
}

TEST(DvdMenuRules, PictureDialogsOfferEveryPictureTheLoaderReads) {
  const std::vector<std::string> offered = MenuPicturePatterns();
  for (const char* p : {"*.jpg", "*.jpeg", "*.tif", "*.tiff", "*.gif", "*.pcx", "*.bmp", "*.ico",
                        "*.cur", "*.png",  "*.dcm", "*.wmf",  "*.emf", "*.tga", "*.pxm", "*.pgm",
                        "*.ppm", "*.wbmp", "*.jp2", "*.j2k",  "*.dcx", "*.crw", "*.psd"})
    EXPECT_NE(std::find(offered.begin(), offered.end(), p), offered.end()) << p;
  // Recognised but unreadable here: never offered.
  for (const char* p : {"*.iev", "*.lyr", "*.all"})
    EXPECT_EQ(std::find(offered.begin(), offered.end(), p), offered.end()) << p;
  const std::string filter = MenuPictureFilter();
  EXPECT_EQ(filter.rfind(CAPTION_IMG_FILTER.substr(0, CAPTION_IMG_FILTER.find(" (")) + " (", 0), 0u)
      << filter;
  EXPECT_NE(filter.find(" (*.jpg *.jpeg "), std::string::npos) << filter;
  EXPECT_EQ(filter.back(), ')');
}

// The menu's picture and music dialogs name each pattern once: the pattern list the language
// text carries gives way to the dialog's own, as in the other dialogs.
TEST(DvdMenuRules, DialogFiltersNameEachPatternOnce) {
  TLocalizedTexts english = Texts();
  english.Set("CAPTION_MUS_FILTER", "Music files (*.mp3;*.wma;*.wav;*.wave)");
  english.Set("CAPTION_IMG_FILTER", "All pictures and photos (*.jpg;*.jpeg;*.tif;*.gif)");
  for (const TLocalizedTexts* texts :
       {&TLocalizedTexts::Builtin(), static_cast<const TLocalizedTexts*>(&english)}) {
    const TScopedLocalizedTexts use(*texts);
    const struct {
      std::string Filter, Caption;
      std::vector<std::string> Patterns;
    } cases[] = {
        {MenuMusicFilter(), CAPTION_MUS_FILTER, {"*.mp3", "*.wma", "*.wav", "*.wave", "*.ogg", "*.flac"}},
        {MenuPictureFilter(), CAPTION_IMG_FILTER, MenuPicturePatterns()},
    };
    for (const auto& c : cases) {
      std::string list;
      for (const std::string& p : c.Patterns) list += (list.empty() ? "" : " ") + p;
      EXPECT_EQ(c.Filter, c.Caption.substr(0, c.Caption.find(" (")) + " (" + list + ")");
    }
  }
}

TEST_F(DvdMenuEditTest, EveryShippedTemplateLoadsForTheProject) {
  TSlideShow show;
  AddSlides(show, {0x0000FF, 0x00FF00});
  const auto names = Shipped();
  ASSERT_GE(names.size(), 6u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TDvdMenuEdit menu;
    std::string error;
    ASSERT_TRUE(menu.Load(name, show, error)) << error;
    EXPECT_EQ(menu.View.CanvasWidth(), 1600);
    EXPECT_TRUE(menu.View.CanvasHeight() == 1200 || menu.View.CanvasHeight() == 900);
    ASSERT_TRUE(menu.View.FindByTag(kMenuBackgroundTag));
    ASSERT_TRUE(menu.TitleLayer && menu.ChapterLayer);
    EXPECT_EQ(menu.TitleLayer->Text, "My Slide Show");
    EXPECT_EQ(menu.ChapterLayer->Text, "Holiday");  // the button takes the project's name
    EXPECT_EQ(menu.PictureIndex, 0);
    // The picture is the first slide (red in BGR order: pure red), the frame around it.
    const TBitmapLayer* picture = menu.View.FindByTag(kMenuPictureTag);
    const TBitmapLayer* frame = menu.View.FindByTag(kMenuFrameTag);
    ASSERT_TRUE(picture && frame);
    EXPECT_EQ(picture->Bitmap.Pixel(picture->Bitmap.Width() / 2, picture->Bitmap.Height() / 2) & 0xFFFFFFu,
              0xFF0000u);
    EXPECT_EQ(frame->Location.Left, picture->Location.Left - menu.FrameWidth);
    EXPECT_EQ(frame->Location.Bottom, picture->Location.Bottom + menu.FrameWidth);
    EXPECT_TRUE(frame->Visible);
    // The button stays in the safe area.
    const TFloatRect safe = MenuSafeArea(1600, menu.View.CanvasHeight());
    EXPECT_GE(menu.ChapterLayer->Location.Left, safe.Left - 1e-6);
    EXPECT_LE(menu.ChapterLayer->Location.Right, safe.Right + 1e-6);
  }
  std::string error;
  TDvdMenuEdit none;
  EXPECT_FALSE(none.Load("Not there", show, error));
  EXPECT_EQ(error, MSG_TEMP_NO_LOAD1);
  EXPECT_FALSE(none.Loaded());
  EXPECT_FALSE(none.Load("../DVD/Night 4x3", show, error));
}

TEST_F(DvdMenuEditTest, DragsTypingAndThePictureOfASlide) {
  TSlideShow show;
  AddSlides(show, {0x0000FF, 0x00FF00, 0xFF0000});
  TDvdMenuEdit menu;
  std::string error;
  ASSERT_TRUE(menu.Load(Shipped()[0], show, error)) << error;
  const int w = menu.View.CanvasWidth(), h = menu.View.CanvasHeight();
  const TFloatRect safe = MenuSafeArea(w, h);

  // The picture keeps its aspect and the frame follows it.
  TBitmapLayer* picture = menu.View.FindByTag(kMenuPictureTag);
  const TFloatRect old = picture->Location;
  TFloatRect r = old;
  r.Right += 100;
  menu.Resizing(picture, old, r, TMenuDrag::Right);
  EXPECT_NEAR((r.Right - r.Left) / (r.Bottom - r.Top), (old.Right - old.Left) / (old.Bottom - old.Top), 1e-9);
  EXPECT_EQ(menu.View.FindByTag(kMenuFrameTag)->Location, MenuFrameRect(r, menu.FrameWidth));

  // The button cannot be moved or stretched out of the safe area.
  TstrLayer* button = menu.ChapterLayer;
  const TFloatRect b = button->Location;
  for (auto [drag, dx, dy] : {std::tuple{TMenuDrag::Move, -5000.0, 0.0},
                              {TMenuDrag::Move, 0.0, 5000.0},
                              {TMenuDrag::Right, 5000.0, 0.0},
                              {TMenuDrag::TopLeft, -5000.0, -5000.0}}) {
    SCOPED_TRACE(int(drag));
    TFloatRect d = b;
    if (drag == TMenuDrag::Move || drag == TMenuDrag::TopLeft) d.Left += dx, d.Top += dy;
    if (drag == TMenuDrag::Move || drag == TMenuDrag::Right) d.Right += dx, d.Bottom += dy;
    menu.Resizing(button, b, d, drag);
    EXPECT_GE(d.Left, safe.Left - 1e-6);
    EXPECT_GE(d.Top, safe.Top - 1e-6);
    EXPECT_LE(d.Right, safe.Right + 1e-6);
    EXPECT_LE(d.Bottom, safe.Bottom + 1e-6);
    EXPECT_EQ(button->Alignment, 3);
  }
  // A stretched caption is rendered again at its new height where it was put.
  TFloatRect big = b;
  big.Bottom = big.Top + (b.Bottom - b.Top) * 1.5;
  big.Right = big.Left + (b.Right - b.Left) * 1.5;
  button->Location = big;
  const int font = button->FontSize;
  menu.Released(button);
  EXPECT_GT(button->FontSize, font);
  EXPECT_EQ(button->Location, big);

  // A long caption is kept inside the safe area, shrunk to its width.
  EXPECT_TRUE(menu.SetButtonText(std::string(80, 'W')));
  EXPECT_GE(button->Location.Left, safe.Left - 1e-6);
  EXPECT_LE(button->Location.Right, safe.Right + 1e-6);
  EXPECT_FALSE(menu.SetButtonText(std::string(80, 'W')));  // nothing changed
  // The title keeps its centre.
  const TFloatRect t = menu.TitleLayer->Location;
  EXPECT_TRUE(menu.SetTitleText("Summer"));
  EXPECT_NEAR((menu.TitleLayer->Location.Left + menu.TitleLayer->Location.Right) / 2, (t.Left + t.Right) / 2,
              0.5);

  // Only the picture opens the chooser; the background is not selectable.
  EXPECT_TRUE(menu.OpensPictureChooser(picture));
  EXPECT_FALSE(menu.OpensPictureChooser(button));
  EXPECT_FALSE(TDvdMenuEdit::Selectable(menu.View.FindByTag(kMenuBackgroundTag)));
  EXPECT_TRUE(TDvdMenuEdit::Selectable(button));

  // The third slide as the picture.
  menu.PictureIndex = 2;
  menu.SetPicture(MenuSlidePicture(show, 2));
  EXPECT_EQ(picture->Bitmap.Pixel(5, 5) & 0xFFFFFFu, 0x0000FFu);
  EXPECT_TRUE(MenuSlidePicture(show, 3).Empty());
}

// A title or a button caption wider than a caption bitmap may be is drawn where it shows on the
// menu, and follows what is typed: the title about its centre, the button shrunk.
TEST_F(DvdMenuEditTest, ACaptionWiderThanABitmapFollowsWhatIsTyped) {
  TSlideShow show;
  AddSlides(show, {0x0000FF});
  TDvdMenuEdit menu;
  std::string error;
  ASSERT_TRUE(menu.Load(Shipped()[0], show, error)) << error;
  const int w = menu.View.CanvasWidth(), h = menu.View.CanvasHeight();
  std::string wide;
  while (wide.size() < 3000) wide += "Jumpy gray fog quietly yields to a sunny July. ";
  TstrLayer& title = *menu.TitleLayer;
  const TFloatRect old = WholeCaptionRect(title);
  TFloatRect still{};
  const auto drawn = [&] { return menu.Draw(w / 4, h / 4, still); };
  const TBitmap32 before = drawn();
  for (const std::string& text : {wide, "ZZZ " + wide}) {
    SCOPED_TRACE(text.substr(0, 8));
    const TBitmap32 last = drawn();
    ASSERT_TRUE(menu.SetTitleText(text));
    EXPECT_EQ(title.Text, text);
    EXPECT_GT(title.TextWidth, MaxCaptionSide);
    EXPECT_TRUE(title.Partial());
    EXPECT_LE(title.Bitmap.Width(), w + 5);
    const TFloatRect whole = WholeCaptionRect(title);
    EXPECT_NEAR((whole.Left + whole.Right) / 2, (old.Left + old.Right) / 2, 0.5);
    EXPECT_NEAR((whole.Top + whole.Bottom) / 2, (old.Top + old.Bottom) / 2, 0.5);
    EXPECT_FALSE(drawn() == last) << "the menu kept the old picture";
  }
  EXPECT_FALSE(drawn() == before);

  // The button is shrunk as far as a caption may be (no less than MinMenuLayerSize tall), within
  // the safe area's height.
  const TBitmap32 withTitle = drawn();
  ASSERT_TRUE(menu.SetButtonText(wide));
  EXPECT_EQ(menu.ChapterLayer->Text, wide);
  const TFloatRect safe = MenuSafeArea(w, h), &b = menu.ChapterLayer->Location;
  EXPECT_GE(b.Top, safe.Top - 1e-6);
  EXPECT_LE(b.Bottom, safe.Bottom + 1e-6);
  EXPECT_NEAR(b.Bottom - b.Top, MinMenuLayerSize, 1e-6);
  EXPECT_FALSE(drawn() == withTitle) << "the menu kept the old button";
}

// The still of the DVD's menu: the view at the DVD frame's size, never stretched, the button's
// place in it, and a copy that later edits do not change.
TEST_F(DvdMenuEditTest, TheMenuStillAndTheJobsMenu) {
  TSlideShow show;
  AddSlides(show, {0x00FFFF});
  TDvdMenuEdit menu;
  std::string error;
  ASSERT_TRUE(menu.Load(Shipped()[0], show, error)) << error;
  const TFloatRect& b = menu.ChapterLayer->Location;
  const double cw = menu.View.CanvasWidth(), ch = menu.View.CanvasHeight();
  // The DVD frames of either shape and norm, and the 720-wide ones of the presets.
  const std::pair<int, int> frames[] = {{768, 576}, {1024, 576}, {640, 480},
                                        {854, 480}, {720, 576},  {720, 408}};
  for (const auto& [w, h] : frames) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    TFloatRect at;
    const TBitmap32 still = menu.Draw(w, h, at);
    ASSERT_EQ(still.Width(), w);
    ASSERT_EQ(still.Height(), h);
    // Fitted with its shape kept and centred: the caption keeps its proportions.
    const double scale = std::min(w / cw, h / ch);
    EXPECT_NEAR((at.Right - at.Left) / (at.Bottom - at.Top), (b.Right - b.Left) / (b.Bottom - b.Top), 0.02);
    EXPECT_NEAR(at.Right - at.Left, (b.Right - b.Left) * scale, 1.0);
    EXPECT_NEAR(at.Left, (w - cw * scale) / 2 + b.Left * scale, 1.0);
    EXPECT_NEAR(at.Top, (h - ch * scale) / 2 + b.Top * scale, 1.0);
    for (int y = 0; y < h; y += 37)
      for (int x = 0; x < w; x += 41) ASSERT_EQ(still.Pixel(x, y) >> 24, 0xFFu);
  }
  TFloatRect caption;
  const TBitmap32 still = menu.Draw(768, 576, caption);

  const TDvdMenu job = DvdJobMenu(menu, true);
  ASSERT_TRUE(job.Chosen);
  ASSERT_TRUE(job.Draw);
  EXPECT_EQ(job.Duration, menu.Duration);
  menu.SetTitleText("Changed afterwards");
  TFloatRect later;
  const TBitmap32 copy = job.Draw(768, 576, later);
  EXPECT_EQ(later, caption);
  ASSERT_EQ(copy.Height(), still.Height());
  for (int y = 0; y < still.Height(); ++y)
    ASSERT_TRUE(std::equal(still.ScanLine(y), still.ScanLine(y) + still.Width(), copy.ScanLine(y))) << y;
  EXPECT_FALSE(DvdJobMenu(menu, false).Chosen);
  TDvdMenuEdit empty;
  EXPECT_FALSE(DvdJobMenu(empty, true).Chosen);
}

// A design saved as a template is listed and loads as it was saved.
TEST_F(DvdMenuEditTest, SavedDesignRoundTrips) {
  TSlideShow show;
  AddSlides(show, {0x0000FF, 0x00FF00, 0xFF0000, 0x808080});
  TDvdMenuEdit menu;
  std::string error;
  ASSERT_TRUE(menu.Load(Shipped()[1], show, error)) << error;
  menu.Duration = 75;
  menu.FrameShown = false;
  menu.FrameColor = 0x3366CC;
  menu.FrameWidth = 22;
  menu.Music = dir.File("tune.wav");
  menu.PictureIndex = 3;
  menu.SetPicture(MenuSlidePicture(show, 3));
  menu.SetTitleText("Summer 2026");
  TFloatRect moved = menu.ChapterLayer->Location;
  moved.Left += 40, moved.Right += 40, moved.Top += 30, moved.Bottom += 30;
  menu.Resizing(menu.ChapterLayer, menu.ChapterLayer->Location, moved, TMenuDrag::Move);
  menu.ChapterLayer->Location = moved;
  SaveDvdTemplate("Mine", menu.Design(), error);
  ASSERT_EQ(error, "");

  ListDvdTemplates();
  EXPECT_EQ(Shipped().size(), 7u);
  TDvdMenuEdit again;
  ASSERT_TRUE(again.Load("Mine", show, error)) << error;
  EXPECT_EQ(again.Duration, 75);
  EXPECT_FALSE(again.FrameShown);
  EXPECT_FALSE(again.View.FindByTag(kMenuFrameTag)->Visible);
  EXPECT_EQ(again.FrameColor, TColor(0x3366CC));
  EXPECT_EQ(again.FrameWidth, 22);
  EXPECT_EQ(again.Music, menu.Music);
  EXPECT_EQ(again.PictureIndex, 3);
  EXPECT_EQ(again.View.CanvasHeight(), menu.View.CanvasHeight());
  EXPECT_EQ(again.TitleLayer->Text, "Summer 2026");
  EXPECT_EQ(again.ChapterLayer->Text, "Holiday");
  auto near = [](const TFloatRect& a, const TFloatRect& b, double tol) {
    return std::abs(a.Left - b.Left) <= tol && std::abs(a.Top - b.Top) <= tol &&
           std::abs(a.Right - b.Right) <= tol && std::abs(a.Bottom - b.Bottom) <= tol;
  };
  EXPECT_TRUE(near(again.View.FindByTag(kMenuPictureTag)->Location,
                   menu.View.FindByTag(kMenuPictureTag)->Location, 1.0));
  EXPECT_NEAR(again.ChapterLayer->Location.Top, moved.Top, 1.5);
  EXPECT_NEAR((again.ChapterLayer->Location.Left + again.ChapterLayer->Location.Right) / 2,
              (moved.Left + moved.Right) / 2, 1.5);
  // A project with fewer slides than the picture's index shows its first slide.
  TSlideShow small;
  AddSlides(small, {0x00FF00});
  TDvdMenuEdit fewer;
  ASSERT_TRUE(fewer.Load("Mine", small, error)) << error;
  EXPECT_EQ(fewer.PictureIndex, 0);
}

}  // namespace
}  // namespace lumetra
