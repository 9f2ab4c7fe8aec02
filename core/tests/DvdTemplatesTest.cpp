// DVD menu templates: first-use seeding, listing and the browser's items, save and load of every
// menu setting, replacing, deleting and what a crafted template may touch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "TestUtil.h"
#include "core/drawing/GR32_TextLayers.h"
#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/files/vx_filesystem.h"
#include "core/lang/NamedTexts.h"
#include "core/templates/vx_DVDTemplates.h"

using namespace lumetra;
using namespace lumetra::test;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder in which the tests find program/DVD and the user data
// folder, plus source pictures in photos and other. The two back.png files hold different bytes,
// so a test can read a copy and tell which source it came from.
class DvdTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    // TScopedDataFolders is kept in an optional so TearDown can end it at a chosen point, before
    // the shared template list is cleared.
    folders.emplace(dir.Path());
    fs::create_directories(dir.File("program/DVD"));
    fs::create_directories(dir.File("photos"));
    fs::create_directories(dir.File("other"));
    WriteFileBytes(dir.File("photos/menu.jpg"), "menu picture");
    WriteFileBytes(dir.File("photos/back.png"), "background");
    WriteFileBytes(dir.File("other/back.png"), "another background");
  }
  void TearDown() override {
    folders.reset();
    // DvdTemplateList is global and filled by ListDvdTemplates, so it is emptied here to keep one
    // test's listing out of the next.
    DvdTemplateList.clear();
  }

  // Ends with a slash, so a template name and a file name can be appended directly.
  std::string User() const { return dir.File("data/Velk Software/Lumetra/DVD/"); }

  // Writes a minimal template body and a preview; the listing skips a template without
  // Template.jpg. An empty canvas leaves out CanvasH, which is how the default height of 1200 is
  // tested.
  void WriteTemplate(const std::string& folder, const std::string& body, const std::string& canvas = "1200") {
    fs::create_directories(folder);
    WriteFileBytes(folder + "/Template.vqtm",
                   "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><LumetraTemplate><Body>" + body +
                       (canvas.empty() ? "" : "<CanvasH>" + canvas + "</CanvasH>") +
                       "</Body></LumetraTemplate>\r\n");
    WriteFileBytes(folder + "/Template.jpg", "preview");
  }

  // The menu editor's view: background, frame, picture and two captions (title, button).
  TLayerCollection View(int height) {
    // The view is 1600 wide, so the saved preview is 400 wide, a quarter of it.
    TLayerCollection view(1600, height);
    view.CanvasBitmap().SetSize(4, 4);
    view.CanvasBitmap().Clear(0xFF2040A0u);
    auto add = [&](int tag, TFloatRect r) {
      auto l = std::make_unique<TBitmapLayer>();
      l->Tag = tag;
      l->Location = r;
      l->Bitmap.SetSize(2, 2);
      l->Bitmap.Clear(0xFF808080u);
      view.Add(std::move(l));
    };
    // Tag -1 covers the whole view as the background, -2 is the frame, 1 is the picture; its
    // fractional edges exercise rounding on save.
    add(-1, {0, 0, 1600, double(height)});
    add(-2, {90, 90, 710.25, 560.75});
    add(1, {100.4, 100.6, 700.5, 550.5});
    // The captions are added in this order and load back in it, as title then button.
    for (const char* text : {"Summer 2026", "Play"}) {
      auto layer = std::make_unique<TstrLayer>();
      layer->SourceText = text;
      layer->Location = TFloatRect{800, 200, 1400, 300};
      layer->FontSize = 60;
      view.Add(std::unique_ptr<TBitmapLayer>(std::move(layer)));
    }
    return view;
  }
  TDvdMenuDesign Design(const TLayerCollection& view) {
    TDvdMenuDesign d;
    d.View = &view;
    d.MenuDuration = 45;
    // PictureIndex -1 takes the picture from PictureFile rather than from a slide of the project.
    d.PictureFile = dir.File("photos/menu.jpg");
    d.PictureIndex = -1;
    d.BackgroundFile = dir.File("photos/back.png");
    // tune.mp3 is never written; the load still returns this path, so music is stored by path and
    // not copied.
    d.MusicFile = dir.File("photos/tune.mp3");
    d.FrameShown = false;
    d.FrameColor = 0x00C0FF;
    d.FrameWidth = 14;
    return d;
  }
  std::string Save(const std::string& name, const TDvdMenuDesign& d) {
    // Starts as "stale" so that an empty result proves SaveDvdTemplate cleared it.
    std::string error = "stale";
    SaveDvdTemplate(name, d, error);
    return error;
  }
  std::unique_ptr<TSlide> Load(const std::string& name, int& canvasH, std::string& error) {
    std::unique_ptr<TSlide> slide;
    LoadDvdTemplate(name, canvasH, slide, error);
    return slide;
  }

  TTempDir dir;
  TRecordingNotifier notifier;
  std::optional<TScopedDataFolders> folders;
};

TEST_F(DvdTemplates, FirstUseSeedsTheCollectionOnce) {
  WriteTemplate(dir.File("program/DVD/Blue"), "");
  ASSERT_FALSE(fs::exists(dir.File("data/Velk Software")));
  // The data folder does not exist yet, so this first call copies the program's templates into the
  // user folder.
  EXPECT_EQ(InitDvdTemplates(), "");
  EXPECT_TRUE(fs::exists(User() + "Blue/Template.vqtm"));
  fs::remove_all(User() + "Blue");
  // The data folder now exists, so nothing is copied again and the removed template stays gone.
  EXPECT_EQ(InitDvdTemplates(), "");
  EXPECT_FALSE(fs::exists(User() + "Blue"));
}

TEST_F(DvdTemplates, ListingAndBrowserItems) {
  for (const char* n : {"b", "A", "c"}) WriteTemplate(User() + n, "");
  fs::remove(User() + "c/Template.jpg");  // without its preview a template is not listed
  ListDvdTemplates();
  // Listed names come back sorted without regard to case ("A" before "b"), each as a whole folder
  // path ending in a slash.
  EXPECT_EQ(DvdTemplateList, (std::vector<std::string>{User() + "A/", User() + "b/"}));
  const auto items = DvdTemplateBrowserItems();
  // The first item is the "no menu" choice, followed by one item for each listed template: 1 + 2 =
  // 3.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], std::make_pair(dir.File("program/Resources/NoMenu.png"), CAPTION_NOMENU));
  EXPECT_EQ(items[2], std::make_pair(User() + "b/Template.jpg", std::string("b")));
  // Being listed needs a preview, but existing needs only the template file, which c still has.
  EXPECT_TRUE(DvdTemplateExists("c"));
  // An empty name, a dot name, a path that climbs out, and a trailing slash are all refused by
  // both calls; A is left in place.
  for (const char* bad : {"", ".", "..", "../DVD/A", "A/"}) {
    EXPECT_FALSE(DvdTemplateExists(bad)) << bad;
    EXPECT_FALSE(DeleteDvdTemplate(bad, {})) << bad;
  }
  EXPECT_TRUE(fs::exists(User() + "A/Template.vqtm"));
}

TEST_F(DvdTemplates, SaveAndLoadKeepEveryMenuSetting) {
  const TLayerCollection view = View(900);
  ASSERT_EQ(Save("Holiday", Design(view)), "");
  const std::string folder = User() + "Holiday/";
  TBitmap32 preview;
  ASSERT_TRUE(LoadPictureFile(folder + "Template.jpg", 0, 0, preview));
  // 1600 / 4 = 400 and 900 / 4 = 225.
  EXPECT_EQ(preview.Width(), 400);  // a quarter of the canvas
  EXPECT_EQ(preview.Height(), 225);

  int canvasH = 0;
  std::string error;
  auto slide = Load("Holiday", canvasH, error);
  ASSERT_EQ(error, "");
  ASSERT_TRUE(slide);
  EXPECT_EQ(canvasH, 900);
  EXPECT_EQ(slide->Name, "Holiday");
  EXPECT_FALSE(slide->Enabled);
  // Object order: background, picture, title, button, then the menu object last.
  ASSERT_EQ(slide->GetObjectCount(), 5);
  const auto* b = dynamic_cast<TBackgroundObject*>(slide->GetObject(0));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->FillStyle, 2);
  // The background is copied into the template's own folder; the source in photos stays.
  EXPECT_EQ(b->PictureName, folder + "back.png");
  EXPECT_EQ(ReadFileBytes(b->PictureName), "background");
  const auto* p = dynamic_cast<TImageObject*>(slide->GetObject(1));
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->Stretch);
  EXPECT_TRUE(p->UserPosition);
  EXPECT_EQ(p->FileName, folder + "menu.jpg");
  // Each edge rounded: 100.4 -> 100, 100.6 -> 101, 700.5 -> 700 (to even), 550.5 -> 550.
  EXPECT_EQ(std::vector<int>({p->Left, p->Top, p->Width, p->Height}), std::vector<int>({100, 101, 600, 449}));
  const auto* title = dynamic_cast<TTextObject*>(slide->GetObject(2));
  const auto* button = dynamic_cast<TTextObject*>(slide->GetObject(3));
  ASSERT_TRUE(title && button);
  EXPECT_EQ(title->Text, "Summer 2026");
  EXPECT_EQ(button->Text, "Play");
  const auto* m = dynamic_cast<TDVDMenuObject*>(slide->GetObject(4));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Duration, 45);
  EXPECT_EQ(m->IndexSlide, -1);
  EXPECT_FALSE(m->BorderChapter);
  EXPECT_EQ(m->BorderChapterColor, TColor(0x00C0FF));
  EXPECT_EQ(m->BorderChapterWidth, 14);
  EXPECT_EQ(m->MusicFileName, dir.File("photos/tune.mp3"));

  // A picture taken from slide 3 of the project: the index, and no picture file.
  TDvdMenuDesign fromSlide = Design(view);
  // With an index set, the picture file is neither copied nor named, and only the index is kept.
  fromSlide.PictureIndex = 3;
  ASSERT_EQ(Save("From slide", fromSlide), "");
  slide = Load("From slide", canvasH, error);
  ASSERT_TRUE(slide);
  EXPECT_EQ(static_cast<TImageObject*>(slide->GetObject(1))->FileName, "");
  EXPECT_EQ(static_cast<TDVDMenuObject*>(slide->GetObject(4))->IndexSlide, 3);
  EXPECT_FALSE(fs::exists(User() + "From slide/menu.jpg"));
}

TEST_F(DvdTemplates, ResavingKeepsThePicturesTheNewTemplateUses) {
  const TLayerCollection view = View(1200);
  ASSERT_EQ(Save("Mine", Design(view)), "");
  const std::string folder = User() + "Mine/";
  // Loaded and saved again under its own name: its pictures now come from its own folder.
  TDvdMenuDesign again = Design(view);
  again.BackgroundFile = folder + "back.png";
  again.PictureFile = folder + "menu.jpg";
  again.MenuDuration = 60;
  // Source and destination are now the same files; they must still read back whole after the save.
  ASSERT_EQ(Save("Mine", again), "");
  EXPECT_EQ(ReadFileBytes(folder + "back.png"), "background");
  EXPECT_EQ(ReadFileBytes(folder + "menu.jpg"), "menu picture");
  // A background of the same name from another folder gets a name of its own.
  TDvdMenuDesign other = again;
  other.PictureFile = dir.File("other/back.png");
  // other/back.png collides by name with the background already in the folder, so it is saved
  // under a different name.
  ASSERT_EQ(Save("Mine", other), "");
  int canvasH = 0;
  std::string error;
  auto slide = Load("Mine", canvasH, error);
  ASSERT_TRUE(slide);
  const std::string bg = static_cast<TBackgroundObject*>(slide->GetObject(0))->PictureName;
  const std::string pic = static_cast<TImageObject*>(slide->GetObject(1))->FileName;
  EXPECT_NE(bg, pic);
  EXPECT_EQ(ReadFileBytes(bg), "background");
  EXPECT_EQ(ReadFileBytes(pic), "another background");
  // menu.jpg is no longer referenced by the template, so the save removes it.
  EXPECT_FALSE(fs::exists(folder + "menu.jpg"));                        // no longer used
  EXPECT_EQ(ReadFileBytes(dir.File("photos/back.png")), "background");  // the sources stay
}

TEST_F(DvdTemplates, LoadErrorsAndCanvasHeight) {
  int canvasH = 0;
  std::string error;
  EXPECT_FALSE(Load("None", canvasH, error));
  // A template that is missing fails with the "(1)" variant of the load message and returns no
  // slide.
  EXPECT_EQ(error, MSG_TEMP_NO_LOAD1 + " (1)");
  WriteTemplate(User() + "NoHeight", "<Name>x</Name>", "");
  auto slide = Load("NoHeight", canvasH, error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(slide);
  // Without CanvasH the height defaults to 1200.
  EXPECT_EQ(canvasH, 1200);
  // Heights that are too large, negative or zero are each refused as unreadable.
  for (const char* bad : {"99999999", "-5", "0"}) {
    WriteTemplate(User() + "Huge", "", bad);
    EXPECT_FALSE(Load("Huge", canvasH, error)) << bad;
    EXPECT_NE(error.find(MSG_NOT_READ_TEMP), std::string::npos) << bad;
  }
}

TEST_F(DvdTemplates, DeleteKeepsNamedFilesAndTouchesNothingOutside) {
  const TLayerCollection view = View(1200);
  ASSERT_EQ(Save("Gone", Design(view)), "");
  const std::string folder = User() + "Gone/";
  // Kept names compare without regard to case.
  EXPECT_FALSE(DeleteDvdTemplate("Gone", {folder + "BACK.png"}));  // the kept file stays in the folder
  EXPECT_TRUE(fs::exists(folder + "back.png"));
  EXPECT_FALSE(fs::exists(folder + "menu.jpg"));
  EXPECT_FALSE(fs::exists(folder + "Template.vqtm"));

  WriteFileBytes(dir.File("outside.jpg"), "keep me");
  fs::create_directories(User());
  WriteFileBytes(User() + "victim.png", "keep me too");
  const std::string evil = User() + "Evil/";
  // This template's objects name a file above the template folder, a file outside the user folder
  // by its whole path, and a link that leads out.
  WriteTemplate(
      evil,
      "<CountObjects>3</CountObjects>"
      "<Object0><Type>1</Type><FillStyle>2</FillStyle><PictureName>../victim.png</PictureName></Object0>"
      "<Object1><Type>2</Type><FileName>" +
          dir.File("outside.jpg") +
          "</FileName></Object1>"
          "<Object2><Type>2</Type><FileName>link.jpg</FileName></Object2>");
  fs::create_symlink(dir.File("outside.jpg"), evil + "link.jpg");
  // The files named by the template outside its folder, and the link itself, stay; only the
  // template file goes.
  EXPECT_FALSE(DeleteDvdTemplate("Evil", {}));  // the link is not deleted, so the folder stays
  EXPECT_EQ(ReadFileBytes(dir.File("outside.jpg")), "keep me");
  EXPECT_EQ(ReadFileBytes(User() + "victim.png"), "keep me too");
  EXPECT_TRUE(fs::is_symlink(evil + "link.jpg"));
  EXPECT_FALSE(fs::exists(evil + "Template.vqtm"));
}

// The templates drawn at build time, as a user's first start installs them.
TEST_F(DvdTemplates, ShippedTemplatesSeedLoadAndDraw) {
  ::unsetenv("LUMETRA_DATA_DIR");  // the program's own data beside the test
  TBitmap32 noMenu;
  // Only the NoMenu picture's width is checked, at 190.
  ASSERT_TRUE(LoadPictureFile(ProgramDvdTemplateFolder() + "../Resources/NoMenu.png", 0, 0, noMenu));
  EXPECT_EQ(noMenu.Width(), 190);
  EXPECT_EQ(InitDvdTemplates(), "");
  ListDvdTemplates();
  // At least six templates are shipped.
  ASSERT_GE(DvdTemplateList.size(), 6u);
  int wide = 0;
  for (const auto& [preview, name] : DvdTemplateBrowserItems()) {
    if (name == CAPTION_NOMENU) continue;
    SCOPED_TRACE(name);
    int canvasH = 0;
    std::string error;
    auto slide = Load(name, canvasH, error);
    ASSERT_EQ(error, "");
    ASSERT_TRUE(slide);
    EXPECT_TRUE(canvasH == 1200 || canvasH == 900);
    // Counts the templates at 900 high; at least three must have that height.
    wide += canvasH == 900;
    // The menu object is the slide's last object.
    const auto* menu = dynamic_cast<const TDVDMenuObject*>(slide->GetObject(slide->GetObjectCount() - 1));
    ASSERT_TRUE(menu);
    // IndexSlide 0 points at the project's first slide.
    EXPECT_EQ(menu->IndexSlide, 0);  // the project's first slide
    const auto* b = dynamic_cast<const TBackgroundObject*>(slide->GetObject(0));
    ASSERT_TRUE(b);
    // The rfind with position 0 checks for a prefix: the background was copied into this
    // template's user folder.
    EXPECT_EQ(b->PictureName.rfind(User() + name + "/", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(b->PictureName));
    EXPECT_EQ(static_cast<const TImageObject*>(slide->GetObject(1))->FileName, "");
    TSlideShow show;
    show.ImageBorder = menu->BorderChapter;
    TSlideView view;
    // Drawn at 720 x 576.
    view.Width = 720;
    view.Height = 576;
    PrepareSlideView(view, canvasH, &show, slide.get());
    DrawSlideObjects(view, &show, slide.get(), nullptr, false, 1);
    // The background (tag -1) and the picture (tag 1) must both be drawn.
    EXPECT_TRUE(view.Layers.FindByTag(-1));
    EXPECT_TRUE(view.Layers.FindByTag(1));
    int captions = 0;
    for (int i = 0; i < view.Layers.Count(); ++i)
      captions += dynamic_cast<TstrLayer*>(view.Layers.Layer(i)) != nullptr;
    // Each shipped template has exactly two captions.
    EXPECT_EQ(captions, 2);
  }
  EXPECT_GE(wide, 3);
}

TEST(DvdMenu, LongestMenuStaysUnderOneGigabyte) {
  // The rates run from 1 kbps up to 9800 kbps.
  for (int kbps : {1, 500, 4000, 8000, 9800}) {
    const int s = MaxDvdMenuSeconds(kbps);
    EXPECT_GE(s, 1);
    EXPECT_LE(s, 65535);
    // Menu size in bytes is seconds × kbps × 1000 / 8, and it must stay below 1 GiB. At 8000 kbps
    // that is 1,000,000 bytes a second, which allows at most about 1073 seconds.
    EXPECT_LT(double(s) * kbps * 1000 / 8, 1024.0 * 1024 * 1024) << kbps;
  }
  // A rate of 0 is treated as 1, so it gives no division by zero and no unlimited length.
  EXPECT_EQ(MaxDvdMenuSeconds(0), MaxDvdMenuSeconds(1));
  EXPECT_GT(MaxDvdMenuSeconds(8000), 900);  // a quarter of an hour at the usual rate
}

}  // namespace
