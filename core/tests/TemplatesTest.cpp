/*
 * Tests for slide templates: copying the program's templates into the user's data folder, listing
 * them, and saving, loading, applying and deleting them. The fixture points the data folders at a
 * fresh temporary folder, fixes the model's random source and clears SlideTemplateList on
 * teardown, so no test sees another's files or listing. Templates are either written by hand as
 * small XML files or made by the Save helper from an editor view and a slide. Each test then
 * checks them through LoadSlideTemplate or by reading the files on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "TestUtil.h"
#include "TimelineMirror.h"
#include "core/drawing/GR32_TextLayers.h"
#include "core/lang/NamedTexts.h"
#include "core/templates/vx_Templates.h"
#include "platform/pictures/PictureLoader.h"

using namespace lumetra;
using namespace lumetra::test;
namespace fs = std::filesystem;

namespace {

// Points HOME, the XDG data folder and the program's data folder into a fresh temporary
// folder for the time of a test, and puts the old values back afterwards.
class Templates : public ::testing::Test {
 protected:
  // The data folders are redirected before anything is written. photos/sea.jpg and other/sea.jpg
  // share a file name but differ in bytes, so a test can tell which copy reached a template
  // folder.
  void SetUp() override {
    folders.emplace(dir.Path());
    fs::create_directories(dir.File("program/Templates"));
    fs::create_directories(dir.File("photos"));
    fs::create_directories(dir.File("other"));
    // The picture files are not real images; the tests compare their bytes only.
    WriteFileBytes(dir.File("photos/sea.jpg"), "sea picture");
    WriteFileBytes(dir.File("photos/back.png"), "background");
    WriteFileBytes(dir.File("other/sea.jpg"), "another sea");
    // Seed 5 keeps random choices repeatable between runs.
    SetModelRandom(&random);
  }
  void TearDown() override {
    // The random source is unset while the fixture's member still exists. Resetting folders puts
    // the environment variables back, and clearing the list keeps one test's listing out of the
    // next.
    SetModelRandom(nullptr);
    folders.reset();
    SlideTemplateList.clear();
  }

  // The user's templates live below the XDG data folder, which is dir/data here. The trailing
  // slash lets a caller append a template name directly.
  std::string User() const { return dir.File("data/Velk Software/Lumetra/Templates/"); }

  // A template folder written by hand.
  void WriteTemplate(const std::string& folder, const std::string& body, int canvasH = 1200,
                     const std::string& root = "LumetraTemplate") {
    fs::create_directories(folder);
    // The root element is a parameter so ErrorTexts can write a file with the wrong root. The line
    // ends in \r\n like a saved template.
    WriteFileBytes(folder + "/Template.vqtm", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><" + root +
                                                  "><Body>" + body + "<CanvasH>" + std::to_string(canvasH) +
                                                  "</CanvasH></Body></" + root + ">\r\n");
    // ListingRules shows that a folder without this preview is not listed.
    WriteFileBytes(folder + "/Template.jpg", "preview");
  }
  // A type 4 object is loaded as a TTextObject. T and H are the values
  // ApplyScalesToALowerCanvasOnly checks after scaling.
  static std::string CaptionObject(int index, int t) {
    return "<Object" + std::to_string(index) + "><Type>4</Type><T>" + std::to_string(t) +
           "</T><H>80</H><Text>Hello</Text></Object" + std::to_string(index) + ">";
  }

  // The editor's canvas: background painting and one caption layer.
  TLayerCollection View(int height) {
    // The view is 1600 wide, and the saved CanvasH is its height. For example, Save's default 900
    // gives a 1600x900 canvas and an 800x450 preview.
    TLayerCollection view(1600, height);
    view.CanvasBitmap().SetSize(4, 4);
    view.CanvasBitmap().Clear(0xFF2040A0u);
    // A reference is kept before ownership moves into the collection, so the caption can be set up
    // afterwards.
    auto layer = std::make_unique<TstrLayer>();
    TstrLayer& caption = *layer;
    view.Add(std::unique_ptr<TBitmapLayer>(std::move(layer)));
    caption.SourceText = "Caption";
    // The fractional top exercises rounding on save.
    caption.Location = TFloatRect{100, 200.5, 700, 300};
    caption.FontSize = 60;
    // The texture lies outside the template, and a loaded caption still names it by this full
    // path.
    caption.TextureFileName = dir.File("photos/back.png");
    return view;
  }
  std::unique_ptr<TSlide> EditedSlide(const std::string& picture) {
    auto s = std::make_unique<TSlide>();
    s->Name = "Edited";
    auto p = std::make_unique<TImageObject>();
    p->FileName = picture;
    s->AddObject(std::move(p));
    return s;
  }
  std::unique_ptr<TBackgroundObject> Background(const std::string& picture) {
    auto b = std::make_unique<TBackgroundObject>();
    b->FillStyle = 2;
    b->PictureName = picture;
    return b;
  }
  // The error starts as "stale", so a returned empty string proves the call cleared it.
  std::string Save(const std::string& name, const TSlide& slide, std::unique_ptr<TBackgroundObject> b,
                   int height = 900, const std::string& pictureFile = {}, bool userPosition = false,
                   TFloatRect rect = {}) {
    std::string error = "stale";
    SaveSlideTemplate(name, View(height), slide, false, userPosition, rect, std::move(b), false, pictureFile,
                      true, error);
    return error;
  }
  std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Sorted so comparisons do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Owns the temporary folder that all paths below are built in.
  TTempDir dir;
  TRandom random{5};
  // While it lives, it is the program's notifier, so message boxes are recorded here instead of
  // shown.
  TRecordingNotifier notifier;
  // Optional so it can be built in SetUp and reset in TearDown, while dir still exists.
  std::optional<TScopedDataFolders> folders;
};

TEST_F(Templates, FirstStartCopiesTheProgramTemplatesOnce) {
  WriteTemplate(dir.File("program/Templates/Sample"), CaptionObject(0, 10));
  WriteTemplate(dir.File("program/Templates/default"), "");
  // Installed data is read-only.
  ::chmod(dir.File("program/Templates/Sample/Template.vqtm").c_str(), 0444);
  ::chmod(dir.File("program/Templates/Sample").c_str(), 0555);
  // The program copy is read-only, yet the user's copies of the folder and its file must come out
  // writable by their owner.
  EXPECT_EQ(InitSlideTemplates(), "");
  ASSERT_TRUE(fs::exists(User() + "Sample/Template.vqtm"));
  EXPECT_TRUE(fs::exists(User() + "default/Template.jpg"));
  struct stat st {};
  ASSERT_EQ(::stat((User() + "Sample/Template.vqtm").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  ASSERT_EQ(::stat((User() + "Sample").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);

  // The user deleted a template: the next start does not bring it back.
  fs::remove_all(User() + "Sample");
  // The copy is made once: a template the user removed stays removed on later starts.
  EXPECT_EQ(InitSlideTemplates(), "");
  EXPECT_FALSE(fs::exists(User() + "Sample"));
  ::chmod(dir.File("program/Templates/Sample").c_str(), 0755);
}

TEST_F(Templates, ListingRules) {
  // Of these, only "A" and "b" have both files and are not hidden, not "default" and not
  // "Default", so only they should be listed.
  for (const char* n : {"b", "A", "Default", "default", ".hidden", "c"}) WriteTemplate(User() + n, "");
  fs::remove(User() + "c/Template.jpg");  // only the template file: not listed
  fs::create_directories(User() + "empty");
  ListSlideTemplates();
  EXPECT_EQ(SlideTemplateList, (std::vector<std::string>{User() + "A/", User() + "b/"}));
  // Each item pairs a template's preview path with its bare name.
  const auto items = SlideTemplateBrowserItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], std::make_pair(User() + "A/Template.jpg", std::string("A")));

  // A template file alone is enough to exist, though not to be listed. Names that climb out of the
  // templates folder are refused.
  EXPECT_TRUE(SlideTemplateExists("c"));
  EXPECT_FALSE(SlideTemplateExists("empty"));
  EXPECT_FALSE(SlideTemplateExists("../Templates/A"));
  EXPECT_FALSE(SlideTemplateExists(".."));
  // "default" is the program's, never the user's copy.
  EXPECT_FALSE(SlideTemplateExists("default"));
  // Once the program folder holds "default", the name resolves there.
  WriteTemplate(dir.File("program/Templates/default"), "");
  EXPECT_TRUE(SlideTemplateExists("default"));
}

TEST_F(Templates, SaveAndLoadRoundTripWithBareNames) {
  auto slide = EditedSlide(dir.File("photos/sea.jpg"));
  // The rectangle is kept as the image's place because the position flag is set.
  ASSERT_EQ(Save("Trip", *slide, Background(dir.File("photos/back.png")), 900, {}, true,
                 TFloatRect{10.5, 20.5, 110.5, 221.5}),
            "");
  const std::string folder = User() + "Trip/";
  // Both pictures are copied in under their bare file names.
  EXPECT_EQ(Files(folder),
            (std::vector<std::string>{"Template.jpg", "Template.vqtm", "back.png", "sea.jpg"}));
  EXPECT_EQ(ReadFileBytes(folder + "sea.jpg"), "sea picture");
  const std::string text = ReadFileBytes(folder + "Template.vqtm");
  // rfind at position 0 tests that the file starts with this header and the slide's name.
  EXPECT_EQ(
      text.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><LumetraTemplate><Body><Name>Edited</Name>",
                 0),
      0u);
  EXPECT_NE(text.find("<PictureName>back.png</PictureName>"), std::string::npos);
  EXPECT_NE(text.find("<FileName>sea.jpg</FileName>"), std::string::npos);
  const std::string tail = "<CanvasH>900</CanvasH></Body></LumetraTemplate>\r\n";
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.find("<Effect>"), std::string::npos);
  // No hidden folder named after the template is left behind.
  EXPECT_FALSE(fs::exists(dir.File("data/Velk Software/Lumetra/Templates/.Trip")));

  TBitmap32 preview;
  // 1600x900 canvas at half size gives 800x450.
  LoadSlideTemplatePreview("Trip", preview);
  EXPECT_EQ(preview.Width(), 800);
  EXPECT_EQ(preview.Height(), 450);

  int canvasH = 0;
  std::unique_ptr<TSlide> loaded;
  std::string error;
  LoadSlideTemplate("Trip", canvasH, loaded, error);
  ASSERT_EQ(error, "");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(canvasH, 900);
  // Background, image, and the caption made from the view's text layer.
  ASSERT_EQ(loaded->GetObjectCount(), 3);
  // Bare names are turned back into full paths inside the template folder.
  EXPECT_EQ(static_cast<TBackgroundObject*>(loaded->GetObject(0))->PictureName, folder + "back.png");
  const auto* p = static_cast<TImageObject*>(loaded->GetObject(1));
  EXPECT_EQ(p->FileName, folder + "sea.jpg");
  EXPECT_EQ(p->Left, 10);  // 10.5 to even
  EXPECT_EQ(p->Top, 20);
  // Width 110.5-10.5 = 100 and height 221.5-20.5 = 201; top 20.5 rounds to 20, like left.
  EXPECT_EQ(p->Width, 100);
  EXPECT_EQ(p->Height, 201);
  EXPECT_EQ(static_cast<TTextObject*>(loaded->GetObject(2))->Text, "Caption");
  // A caption's texture stays where it is, named by its full path.
  EXPECT_EQ(static_cast<TTextObject*>(loaded->GetObject(2))->TextureName, dir.File("photos/back.png"));
}

TEST_F(Templates, SavingAgainKeepsItsPicturesAndDistinctNames) {
  // Two pictures of one name from different folders both survive.
  auto slide = EditedSlide(dir.File("other/sea.jpg"));
  // The background is copied first and keeps "sea.jpg"; the image, of the same name, becomes "sea
  // (2).jpg".
  ASSERT_EQ(Save("Sea", *slide, Background(dir.File("photos/sea.jpg"))), "");
  const std::string folder = User() + "Sea/";
  EXPECT_EQ(ReadFileBytes(folder + "sea.jpg"), "sea picture");
  EXPECT_EQ(ReadFileBytes(folder + "sea (2).jpg"), "another sea");
  // A file the template does not use, to show that saving leaves it alone.
  WriteFileBytes(folder + "notes.txt", "mine");

  // The template's own slide saved again over itself, pictures taken from its folder.
  int canvasH = 0;
  std::unique_ptr<TSlide> loaded;
  std::string error;
  LoadSlideTemplate("Sea", canvasH, loaded, error);
  ASSERT_EQ(error, "");
  // A copy, so Save can own a background while loaded keeps its own.
  auto background =
      std::make_unique<TBackgroundObject>(*static_cast<TBackgroundObject*>(loaded->GetObject(0)));
  // The pictures already in the folder keep their names instead of being copied again under new
  // ones.
  ASSERT_EQ(Save("Sea", *loaded, std::move(background)), "");
  EXPECT_EQ(Files(folder), (std::vector<std::string>{"Template.jpg", "Template.vqtm", "notes.txt",
                                                     "sea (2).jpg", "sea.jpg"}));
  EXPECT_EQ(ReadFileBytes(folder + "sea.jpg"), "sea picture");
  EXPECT_EQ(ReadFileBytes(folder + "sea (2).jpg"), "another sea");
  // Nothing is left beside the templates.
  EXPECT_EQ(Files(User()), std::vector<std::string>{"Sea"});

  // A new picture replaces the old one, which is no longer needed.
  ASSERT_EQ(Save("Sea", *EditedSlide(dir.File("photos/back.png")), nullptr), "");
  EXPECT_EQ(Files(folder),
            (std::vector<std::string>{"Template.jpg", "Template.vqtm", "back.png", "notes.txt"}));

  // A save that fails keeps the old template.
  const std::string before = ReadFileBytes(folder + "Template.vqtm");
  // A NaN position makes the save fail. The error begins with MSG_NOT_FILE_TEMP and a line break,
  // and the old template file and pictures stay as they were.
  error = Save("Sea", *EditedSlide(dir.File("photos/sea.jpg")), nullptr, 900, {}, true,
               TFloatRect{std::nan(""), 0, 1, 1});
  EXPECT_EQ(error.rfind(MSG_NOT_FILE_TEMP + "\r\n", 0), 0u);
  EXPECT_EQ(ReadFileBytes(folder + "Template.vqtm"), before);
  EXPECT_TRUE(fs::exists(folder + "back.png"));
  EXPECT_EQ(Files(User()), std::vector<std::string>{"Sea"});
}

// A template folder that is a link to a folder elsewhere is saved there and stays a link.
TEST_F(Templates, SavingThroughALinkedFolderKeepsTheLink) {
  ASSERT_EQ(Save("Sea", *EditedSlide(dir.File("photos/sea.jpg")), nullptr), "");
  fs::create_directories(dir.File("kept"));
  fs::rename(User() + "Sea", dir.File("kept/Sea"));
  // A relative link: four levels up from the Templates folder is the temporary folder, so it
  // resolves to kept/Sea.
  fs::create_symlink("../../../../kept/Sea", User() + "Sea");
  const std::string before = ReadFileBytes(dir.File("kept/Sea/Template.vqtm"));
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(Save("Sea", *EditedSlide(dir.File("photos/back.png")), nullptr), "");
  ASSERT_TRUE(fs::is_symlink(User() + "Sea"));
  EXPECT_EQ(fs::read_symlink(User() + "Sea"), "../../../../kept/Sea");
  // The new template is written into the link's target, whose sea.jpg is no longer used and goes.
  EXPECT_NE(ReadFileBytes(dir.File("kept/Sea/Template.vqtm")), before);
  EXPECT_EQ(Files(dir.File("kept/Sea")),
            (std::vector<std::string>{"Template.jpg", "Template.vqtm", "back.png"}));
  EXPECT_EQ(Files(User()), std::vector<std::string>{"Sea"});
  EXPECT_EQ(Files(dir.File("kept")), std::vector<std::string>{"Sea"});
}

TEST_F(Templates, ApplyScalesToALowerCanvasOnly) {
  WriteTemplate(User() + "Tall", CaptionObject(0, 400) + "<CountObjects>1</CountObjects>", 1200);
  WriteTemplate(User() + "Wide", CaptionObject(0, 400) + "<CountObjects>1</CountObjects>", 900);
  TSlideShow show;
  TNameRenderer renderer;
  TMirrorTimeline timeline;
  show.Renderer = &renderer;
  show.VideoLine = &timeline;
  // The template at 1200 is scaled by 900/1200 = 0.75, so T 400 becomes 300 and H 80 becomes 60.
  show.ScreenProportion = 2;  // 900
  for (int i = 0; i < 3; ++i) {
    auto s = std::make_unique<TSlide>();
    s->Name = "s" + std::to_string(i);
    show.AddSlide(std::move(s));
  }
  std::string error;
  // Index -1 appends, so the new slide is the fourth (index 3) and the timeline selects and
  // focuses it.
  ApplySlideTemplate("Tall", -1, &show, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(show.GetSlideCount(), 4);
  EXPECT_EQ(static_cast<TTextObject*>(show.GetSlide(3)->GetObject(0))->T, 300);
  EXPECT_EQ(static_cast<TTextObject*>(show.GetSlide(3)->GetObject(0))->H, 60);
  EXPECT_EQ(timeline.selected, 3);
  EXPECT_TRUE(timeline.focused);

  // Canvas 900 on a 900 project: no scaling. Index 2 inserts, pushing "s2" to index 3.
  ApplySlideTemplate("Wide", 2, &show, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(static_cast<TTextObject*>(show.GetSlide(2)->GetObject(0))->T, 400);
  EXPECT_EQ(timeline.selected, 2);
  EXPECT_EQ(show.GetSlide(3)->Name, "s2");

  // A 16:9 template on a 4:3 project is not enlarged.
  show.ScreenProportion = 0;
  ApplySlideTemplate("Wide", 0, &show, error);
  EXPECT_EQ(static_cast<TTextObject*>(show.GetSlide(0)->GetObject(0))->T, 400);
  // Three applies on three slides make six.
  EXPECT_EQ(show.GetSlideCount(), 6);
}

// A template of more objects than a slide holds is applied with its first ones, and the project
// says so as it does of a project's slide; a template at the limit comes whole and silently.
TEST_F(Templates, ApplyingATemplateOfTooManyObjectsWarns) {
  const struct {
    const char* Name;
    int Captions;
    bool Warns;
  } cases[] = {
      {"at the limit", MaxSlideObjects, false},
      {"one over", MaxSlideObjects + 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string body;
    for (int i = 0; i < c.Captions; ++i) body += CaptionObject(i, i);
    // The same folder is written over for each case.
    WriteTemplate(User() + "Full", body + "<CountObjects>" + std::to_string(c.Captions) + "</CountObjects>");
    TSlideShow show;
    show.AddSlide(std::make_unique<TSlide>());
    notifier.messages.clear();
    std::string error;
    ApplySlideTemplate("Full", 0, &show, error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(show.GetSlideCount(), 2);
    // Index 0 puts the applied slide first; it never holds more than MaxSlideObjects objects.
    EXPECT_EQ(show.GetSlide(0)->GetObjectCount(), MaxSlideObjects);
    if (!c.Warns) {
      EXPECT_TRUE(notifier.messages.empty());
      continue;
    }
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.flags[0], MB_ICONWARNING);
    // The slide at index 0 is named to the user as slide number 1.
    EXPECT_EQ(notifier.messages[0], SlideObjectsCutText({0}));
    EXPECT_NE(notifier.messages[0].find(CAPTION_SLIDE_NUM + "1"), std::string::npos);
  }
}

// A template is saved with no more objects than a slide holds, so that it opens again whole.
TEST_F(Templates, ASavedTemplateHoldsNoMoreThanASlide) {
  TLayerCollection view = View(900);
  // With the view's own caption, background and image, the slide would exceed MaxSlideObjects, so
  // the save has to leave some out.
  for (int i = 0; i < MaxSlideObjects; ++i) {
    auto layer = std::make_unique<TstrLayer>();
    layer->SourceText = "c" + std::to_string(i);
    layer->FontSize = 20;
    view.Add(std::unique_ptr<TBitmapLayer>(std::move(layer)));
  }
  std::string error;
  SaveSlideTemplate("Crowded", view, *EditedSlide(dir.File("photos/sea.jpg")), false, false, {},
                    Background(""), false, "", true, error);
  ASSERT_EQ(error, "");
  int canvasH = 0;
  std::unique_ptr<TSlide> slide;
  LoadSlideTemplate("Crowded", canvasH, slide, error);
  ASSERT_EQ(error, "");
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->GetObjectCount(), MaxSlideObjects);
  // What was saved fits a slide, so loading cuts nothing.
  EXPECT_FALSE(slide->ObjectsCut);
  EXPECT_EQ(slide->GetObject(0)->Type, otBackground);
  EXPECT_EQ(slide->GetObject(1)->Type, otImage);
}

TEST_F(Templates, ErrorTexts) {
  int canvasH = 0;
  std::unique_ptr<TSlide> slide;
  std::string error;
  LoadSlideTemplate("Nothing", canvasH, slide, error);
  // The numbers tell the failures apart: no file (1), wrong root or not XML (3), an empty body
  // (4).
  EXPECT_EQ(error, MSG_TEMP_NO_LOAD1 + " (1)");
  EXPECT_FALSE(slide);

  WriteTemplate(User() + "Project", "", 1200, "LumetraProject");
  LoadSlideTemplate("Project", canvasH, slide, error);
  EXPECT_EQ(error, MSG_TEMP_NO_LOAD1 + " (3)");

  fs::create_directories(User() + "NoBody");
  WriteFileBytes(User() + "NoBody/Template.vqtm",
                 "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><LumetraTemplate><Head></Head><Body>"
                 "</Body></LumetraTemplate>");
  LoadSlideTemplate("NoBody", canvasH, slide, error);
  EXPECT_EQ(error, MSG_TEMP_NO_LOAD1 + " (4)");

  fs::create_directories(User() + "Broken");
  WriteFileBytes(User() + "Broken/Template.vqtm", "not xml at all");
  LoadSlideTemplate("Broken", canvasH, slide, error);
  EXPECT_EQ(error, MSG_TEMP_NO_LOAD1 + " (3)");

  // The canvas height is checked before anything is made from it.
  for (int h : {0, -900, 99, 6401, 2000000000}) {
    WriteTemplate(User() + "Height", CaptionObject(0, 10) + "<CountObjects>1</CountObjects>", h);
    canvasH = 7;
    LoadSlideTemplate("Height", canvasH, slide, error);
    EXPECT_EQ(error.rfind(MSG_NOT_READ_TEMP + "\r\n", 0), 0u) << h;
    EXPECT_FALSE(slide);
    EXPECT_EQ(canvasH, 7);
  }

  TSlideShow show;
  ApplySlideTemplate("Nothing", -1, &show, error);
  // A missing template and a null show both give exactly MSG_NOT_READ_TEMP; an empty template
  // applies without error.
  EXPECT_EQ(error, MSG_NOT_READ_TEMP);
  WriteTemplate(User() + "Fine", "");
  ApplySlideTemplate("Fine", -1, nullptr, error);
  EXPECT_EQ(error, MSG_NOT_READ_TEMP);
  ApplySlideTemplate("Fine", -1, &show, error);
  EXPECT_EQ(error, "");

  for (const char* bad : {"", ".", "..", "../Escape", "a/b"}) {
    // Empty, dot, dot-dot and slash-bearing names are refused before any folder is made, and no
    // message box is shown.
    EXPECT_EQ(Save(bad, *EditedSlide(dir.File("photos/sea.jpg")), nullptr), MSG_NOT_CREATE_TEMPLATE_FOLDER)
        << bad;
  }
  EXPECT_FALSE(fs::exists(dir.File("data/Velk Software/Lumetra/Escape")));
  EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(Templates, DeleteKeepsWhatIsStillUsed) {
  auto slide = EditedSlide(dir.File("photos/sea.jpg"));
  ASSERT_EQ(Save("Keep", *slide, Background(dir.File("photos/back.png"))), "");
  const std::string folder = User() + "Keep/";
  // The slide editor still shows the template's picture and background.
  auto editing = EditedSlide(folder + "sea.jpg");
  auto background = Background(folder + "back.png");
  // The template and preview files go, but pictures the editor still shows stay.
  DeleteSlideTemplate("Keep", editing.get(), background.get(), false, "");
  EXPECT_EQ(Files(folder), (std::vector<std::string>{"back.png", "sea.jpg"}));

  ASSERT_EQ(Save("Gone", *slide, Background(dir.File("photos/back.png"))), "");
  DeleteSlideTemplate("Gone", nullptr, nullptr, false, "");
  EXPECT_FALSE(fs::exists(User() + "Gone"));
  // Deleting removes the template's folder and copies, not the photos they came from.
  EXPECT_EQ(ReadFileBytes(dir.File("photos/sea.jpg")), "sea picture");

  WriteTemplate(dir.File("program/Templates/default"), "");
  // The program's "default" is never removed.
  DeleteSlideTemplate("default", nullptr, nullptr, true, "");
  EXPECT_TRUE(fs::exists(dir.File("program/Templates/default/Template.vqtm")));
}

TEST_F(Templates, ACraftedTemplateTouchesNothingOutsideItsFolder) {
  const std::string evil = User() + "Evil/";
  WriteFileBytes(dir.File("outside.jpg"), "keep me");
  fs::create_directories(User());
  WriteFileBytes(User() + "victim.png", "keep me too");
  // Relative, absolute, ".." and symlinked picture names, all reaching outside the template
  // folder.
  WriteTemplate(evil,
                "<CountObjects>5</CountObjects>"
                "<Object0><Type>1</Type><PictureName>../victim.png</PictureName></Object0>"
                "<Object1><Type>2</Type><FileName>../../../../outside.jpg</FileName></Object1>"
                "<Object2><Type>2</Type><FileName>" +
                    dir.File("outside.jpg") +
                    "</FileName></Object2>"
                    "<Object3><Type>2</Type><FileName>..</FileName></Object3>"
                    "<Object4><Type>2</Type><FileName>link.jpg</FileName></Object4>");
  fs::create_symlink(dir.File("outside.jpg"), evil + "link.jpg");
  fs::create_directories(evil + "sub");

  int canvasH = 0;
  std::unique_ptr<TSlide> slide;
  std::string error;
  LoadSlideTemplate("Evil", canvasH, slide, error);
  ASSERT_EQ(error, "");
  // Only the bare name is kept and looked up inside the template folder: "../victim.png" becomes
  // Evil/victim.png, and ".." becomes an empty name.
  EXPECT_EQ(static_cast<TBackgroundObject*>(slide->GetObject(0))->PictureName, evil + "victim.png");
  EXPECT_EQ(static_cast<TImageObject*>(slide->GetObject(1))->FileName, evil + "outside.jpg");
  EXPECT_EQ(static_cast<TImageObject*>(slide->GetObject(3))->FileName, "");

  // Saved over and then deleted: only the template's own files go.
  ASSERT_EQ(Save("Evil", *EditedSlide(dir.File("photos/sea.jpg")), nullptr), "");
  WriteTemplate(evil,
                "<CountObjects>2</CountObjects>"
                "<Object0><Type>1</Type><PictureName>../victim.png</PictureName></Object0>"
                "<Object1><Type>2</Type><FileName>link.jpg</FileName></Object1>");
  // Files outside, the symlink and the subfolder survive; only the template file goes.
  DeleteSlideTemplate("Evil", nullptr, nullptr, true, "");
  EXPECT_EQ(ReadFileBytes(dir.File("outside.jpg")), "keep me");
  EXPECT_EQ(ReadFileBytes(User() + "victim.png"), "keep me too");
  EXPECT_TRUE(fs::is_symlink(evil + "link.jpg"));
  EXPECT_TRUE(fs::is_directory(evil + "sub"));
  EXPECT_FALSE(fs::exists(evil + "Template.vqtm"));
}

}  // namespace

namespace {

TEST_F(Templates, ShippedTemplatesInstallAndLoad) {
  ::setenv("LUMETRA_DATA_DIR", (std::string(LUMETRA_SOURCE_DIR) + "/data").c_str(), 1);
  // The program data now points at the shipped data. Loading "default" from it works before any
  // copy is made.
  int canvasH = 0;
  std::unique_ptr<TSlide> slide;
  std::string error;
  LoadSlideTemplate("default", canvasH, slide, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(canvasH, 1200);
  ASSERT_EQ(slide->GetObjectCount(), 1);  // a background and nothing else
  EXPECT_EQ(slide->GetObject(0)->Type, otBackground);

  EXPECT_EQ(InitSlideTemplates(), "");
  ListSlideTemplates();
  // Three shipped templates are listed after the copy.
  ASSERT_EQ(SlideTemplateList.size(), 3u);
  for (const auto& [preview, name] : SlideTemplateBrowserItems()) {
    SCOPED_TRACE(name);
    TBitmap32 picture;
    LoadSlideTemplatePreview(name, picture);
    EXPECT_EQ(picture.Width(), 800);
    EXPECT_EQ(picture.Height(), 600);
    LoadSlideTemplate(name, canvasH, slide, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(canvasH, 1200);
    for (const auto& o : slide->Objects)
      if (const auto* p = dynamic_cast<const TImageObject*>(o.get())) {
        // Every image of a shipped template lies inside the user's copy of that template, and the
        // file exists.
        EXPECT_EQ(p->FileName.rfind(User() + name + "/", 0), 0u);
        EXPECT_TRUE(fs::is_regular_file(p->FileName));
      }
  }
}

}  // namespace
