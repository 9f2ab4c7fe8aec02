// The left-hand pages and the timeline's commands on the offscreen platform: the folder filler
// on awkward trees, thumbnails of good, corrupt and vanishing files, the trash, navigation,
// adding and dropping photos, rotation, the transition, theme and template pages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <set>

#include "EditorTestKit.h"
#include "core/lang/IniLangReader.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/vx_registry.h"
#include "core/templates/vx_Templates.h"
#include "core/themes/vx_themes.h"
#include "core/ui/FormKit.h"
#include "core/ui/OpenUrl.h"
#include "core/ui/QtLanguage.h"
#include "core/ui/QtUiPoster.h"
#include "core/ui/testkit/FakeOpener.h"
#include "editor/browsers/Browsers.h"
#include "editor/browsers/ContentBrowsers.h"
#include "editor/browsers/PhotoBrowser.h"
#include "editor/mainwindow/Main.h"
#include "editor/thumbnails/PhotoThumbnails.h"
#include "editor/thumbnails/ThumbnailWorker.h"
#include "editor/timeline/VideoLine.h"
#include "platform/ProgramPaths.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/testkit/ScopedEnvironment.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using C = TCommand;
using test::TRecordingNotifier;

TBitmap32 Picture(int w, int h, TColor32 color) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, x < w / 2 ? color : 0xFF000000);
  return b;
}

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// A folder below the test's home, so that it shares a disk with the home trash.
fs::path HomeFolder(const std::string& name) {
  const char* home = std::getenv("HOME");
  const fs::path p = fs::path(home ? home : fs::temp_directory_path().string()) / ("browsers_" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

TEST(FolderBrowser, FillsParentFoldersAndPicturesOfAnAwkwardTree) {
  const fs::path dir = test::TempFolder("filler");
  fs::create_directories(dir / "b sub");
  fs::create_directories(dir / "A sub");
  fs::create_directories(dir / ".hidden");
  SavePictureJpeg((dir / "z.jpg").string(), Picture(8, 8, 0xFFFF0000), 90);
  WriteText(dir / "b.png", "not a png");
  WriteText(dir / "notes.txt", "text");
  fs::create_symlink(dir / "missing.jpg", dir / "broken.jpg");  // left out
  const std::string odd = std::string("caf\xE9-") + ".jpg";     // not valid UTF-8
  WriteText(dir / odd, "x");
  const auto entries = FillFolderBrowser(dir.string() + "/");
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"<..>", "A sub", "b sub", "b.png", odd, "z.jpg"}));
  EXPECT_EQ(entries[0].Kind, pkParent);
  EXPECT_EQ(entries[0].Path, dir.parent_path().string());
  EXPECT_EQ(entries[1].Kind, pkFolder);
  EXPECT_EQ(entries[1].Path, (dir / "A sub").string());
  EXPECT_EQ(entries.back().Kind, pkPicture);
  // The root has no parent item; a folder that cannot be read gives nothing.
  const auto root = FillFolderBrowser("/");
  ASSERT_FALSE(root.empty());
  EXPECT_NE(root[0].Kind, pkParent);
  EXPECT_TRUE(FillFolderBrowser((dir / "none").string()).empty());
}

TEST(PhotoThumbnails, GoodCorruptAndVanishingFilesAndStaleGenerations) {
  const fs::path dir = test::TempFolder("thumbs");
  SavePictureJpeg((dir / "good.jpg").string(), Picture(400, 300, 0xFF00FF00), 90);
  SavePicturePng((dir / "tall.png").string(), Picture(100, 400, 0xFF0000FF));
  WriteText(dir / "corrupt.jpg", std::string("\xFF\xD8\xFF\xE0 broken", 12));
  QObject context;
  std::map<int, QImage> results;
  std::uint64_t lastGeneration = 0;
  TPhotoThumbnailLoader loader(
      QtUiPoster(&context),
      [&](std::uint64_t g, int i, QImage p) {
        if (g == lastGeneration) results[i] = std::move(p);
      },
      2, 140, 110);
  // Work of a folder left behind is never delivered.
  loader.Start({{0, (dir / "good.jpg").string()}});
  lastGeneration = loader.Start({{0, (dir / "good.jpg").string()},
                                 {1, (dir / "corrupt.jpg").string()},
                                 {2, (dir / "vanished.jpg").string()},
                                 {3, (dir / "tall.png").string()}});
  ASSERT_TRUE(test::WaitFor([&] { return results.size() == 4; }));
  EXPECT_EQ(results[0].size(), QSize(140, 105));
  EXPECT_TRUE(results[1].isNull());
  EXPECT_TRUE(results[2].isNull());
  EXPECT_EQ(results[3].size(), QSize(27, 110));
  loader.Cancel();
}

// Decoding is the floor of a folder's wait: every core but the window's takes a share.
TEST(PhotoThumbnails, WorkersFollowTheCoresLeavingTheWindowsThreadFree) {
  const struct {
    unsigned cores;
    int workers;
  } cases[] = {{0, 2}, {1, 1}, {2, 1}, {4, 3}, {8, 7}, {16, 15}, {256, 32}};
  for (const auto& c : cases) EXPECT_EQ(PhotoThumbnailThreads(c.cores), c.workers) << c.cores << " cores";
}

TEST(Trash, MovesTheFileWithItsInfoAndTouchesNothingElse) {
  const char* data = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(data, nullptr);
  const fs::path trash = fs::path(data) / "Trash";
  fs::remove_all(trash);
  const fs::path dir = HomeFolder("trash");
  SavePictureJpeg((dir / "one.jpg").string(), Picture(8, 8, 0xFFFF0000), 90);
  WriteText(dir / "two.jpg", "keep");
  ASSERT_EQ(MoveToTrash((dir / "one.jpg").string()), "");
  EXPECT_FALSE(fs::exists(dir / "one.jpg"));
  EXPECT_TRUE(fs::exists(dir / "two.jpg"));
  EXPECT_TRUE(fs::exists(trash / "files" / "one.jpg"));
  const std::string text = test::ReadFileBytes((trash / "info" / "one.jpg.trashinfo").string());
  EXPECT_NE(text.find("[Trash Info]\nPath=" + (dir / "one.jpg").string() + "\nDeletionDate="),
            std::string::npos);
  // A second file of the same name gets a name of its own.
  SavePictureJpeg((dir / "one.jpg").string(), Picture(8, 8, 0xFFFF0000), 90);
  ASSERT_EQ(MoveToTrash((dir / "one.jpg").string()), "");
  EXPECT_TRUE(fs::exists(trash / "files" / "one.jpg.2"));
  EXPECT_TRUE(fs::exists(trash / "info" / "one.jpg.2.trashinfo"));
  // What does not exist is not "deleted".
  EXPECT_NE(MoveToTrash((dir / "none.jpg").string()), "");
  // A trash that cannot be written deletes nothing.
  fs::remove_all(trash);
  WriteText(trash, "a file where the trash should be");
  EXPECT_NE(MoveToTrash((dir / "two.jpg").string()), "");
  EXPECT_TRUE(fs::exists(dir / "two.jpg"));
  fs::remove(trash);
}

struct TFixture {
  TSlideShow show;
  TSettingsFile settings;
  std::unique_ptr<TMainForm> form;
  TBrowsers* browsers = nullptr;
  explicit TFixture(const fs::path& dir) : settings((dir / "Lumetra.conf").string()) {
    form = std::make_unique<TMainForm>(show, settings);
    form->show();
    // Larger than the test's screen: a window opens within its screen, the user may make it larger.
    form->resize(1200, 800);
    browsers = form->Browsers();
    // The first activation opens the start folder; the tests open theirs after it.
    test::WaitFor([this] { return !browsers->Photos().Folder().empty(); });
  }
  TPhotoBrowser& photos() { return browsers->Photos(); }
  // Runs a command as its menu item would, with the enabled state brought up to date first.
  void Trigger(TCommand c) {
    form->UpdateControls();
    form->Action(c)->trigger();
  }
  void SelectRows(std::initializer_list<int> rows) {
    photos().Browser->clearSelection();
    for (int r : rows) photos().Browser->item(r)->setSelected(true);
  }
  // Opens the folder and adds the named photos as slides, in that order.
  void AddSlides(const fs::path& dir, std::initializer_list<const char*> names) {
    photos().OpenFolder(dir.string(), TPhotoBrowser::FromOther);
    photos().Browser->clearSelection();
    for (const char* n : names) photos().Browser->item(Row(n))->setSelected(true);
    photos().AddPhotos(-1);
  }
  int Row(const std::string& name) {
    for (int i = 0; i < photos().Browser->count(); ++i)
      if (photos().Browser->item(i)->text().toStdString() == name) return i;
    return -1;
  }
};

// A folder of three photos and a sub-folder.
fs::path PhotoFolder(const std::string& name) {
  const fs::path dir = HomeFolder(name);
  fs::create_directories(dir / "sub");
  SavePictureJpeg((dir / "a.jpg").string(), Picture(64, 48, 0xFFFF0000), 90);
  SavePictureJpeg((dir / "b.jpg").string(), Picture(64, 48, 0xFF00FF00), 90);
  SavePicturePng((dir / "c.png").string(), Picture(64, 48, 0xFF0000FF));
  SavePictureJpeg((dir / "sub" / "d.jpg").string(), Picture(64, 48, 0xFF00FFFF), 90);
  return dir;
}

// The still preview shows slide index as the main window draws it at the picture's size.
bool PreviewShowsSlide(TFixture& f, int index) {
  QLabel* picture = f.form->PreviewPicture();
  TBitmap32 slide;
  if (picture->pixmap().isNull() ||
      !f.show.RenderSlide(slide, index, picture->width(), picture->height(), true))
    return false;
  return picture->pixmap().toImage().convertToFormat(QImage::Format_ARGB32) ==
         ToQImage(slide).convertToFormat(QImage::Format_ARGB32);
}

TEST(PhotoBrowser, OpensFoldersAndWalksTheHistory) {
  TRecordingNotifier notifier;
  const fs::path dir = PhotoFolder("nav");
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  EXPECT_EQ(p.Folder(), dir.string() + "/");
  ASSERT_EQ(p.Browser->count(), 5);  // <..>, sub, a, b, c
  ASSERT_TRUE(test::WaitFor([&] { return p.PendingThumbnails() == 0; }));
  // A double-click on a folder opens it; the history goes back and forward without growing.
  emit p.Browser->itemDoubleClicked(p.Browser->item(f.Row("sub")));
  EXPECT_EQ(p.Folder(), (dir / "sub").string() + "/");
  EXPECT_TRUE(f.form->Action(C::HistoryBack)->isEnabled());
  f.form->Action(C::HistoryBack)->trigger();
  EXPECT_EQ(p.Folder(), dir.string() + "/");
  EXPECT_TRUE(f.form->Action(C::HistoryForward)->isEnabled());
  f.form->Action(C::HistoryForward)->trigger();
  EXPECT_EQ(p.Folder(), (dir / "sub").string() + "/");
  const int count = p.History().Count();
  // The parent item goes one folder up.
  emit p.Browser->itemDoubleClicked(p.Browser->item(0));
  EXPECT_EQ(p.Folder(), dir.string() + "/");
  EXPECT_EQ(p.History().Count(), count + 1);
  EXPECT_TRUE(notifier.Messages.empty());
}

TEST(PhotoBrowser, ALargeFolderOfUnreadableFilesShowsPlaceholders) {
  TRecordingNotifier notifier;
  const fs::path dir = HomeFolder("large");
  for (int i = 0; i < 10000; ++i) WriteText(dir / ("f" + std::to_string(i) + ".jpg"), i % 2 ? "" : "junk");
  fs::create_symlink(dir / "gone.jpg", dir / "link.jpg");
  WriteText(dir / "locked.jpg", "x");
  fs::permissions(dir / "locked.jpg", fs::perms::none);
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  EXPECT_EQ(p.Browser->count(), 10002);  // the parent item and every readable name
  // Files that vanish while the thumbnails load are placeholders too.
  for (int i = 0; i < 100; ++i) fs::remove(dir / ("f" + std::to_string(9999 - i) + ".jpg"));
  ASSERT_TRUE(test::WaitFor([&] { return p.PendingThumbnails() == 0; }));
  EXPECT_FALSE(p.Browser->item(5)->icon().isNull());
  EXPECT_TRUE(notifier.Messages.empty());
  fs::remove_all(dir);
}

// Thumbnails keep their whole size when the browser is resized (by the splitter beside it, by the
// window, wider and narrower), whatever the shape of the pictures they show.
TEST(PhotoBrowser, ThumbnailsKeepTheirSizeWhenTheBrowserIsResized) {
  TRecordingNotifier notifier;
  const fs::path dir = PhotoFolder("resize");
  for (int i = 0; i < 12; ++i)
    SavePictureJpeg((dir / ("more" + std::to_string(i) + ".jpg")).string(), Picture(64, 48, 0xFF808000), 90);
  // The last item, whose thumbnail is narrow: the view must not take every item's size from it.
  SavePictureJpeg((dir / "zz tall.jpg").string(), Picture(20, 80, 0xFF008080), 90);
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  ASSERT_TRUE(test::WaitFor([&] { return p.PendingThumbnails() == 0; }));
  QListWidget* browser = p.Browser;
  auto* splitter = f.form->findChild<QSplitter*>(QStringLiteral("LeftSplitter"));
  ASSERT_NE(splitter, nullptr);
  const auto narrowest = [&] {
    int w = 1 << 20;
    for (int i = 0; i < browser->count(); ++i)
      w = std::min(w, browser->visualItemRect(browser->item(i)).width());
    return w;
  };
  struct TCase {
    const char* What;
    std::function<void()> Resize;
  };
  const TCase cases[] = {
      {"the splitter to 1100",
       [&] {
         splitter->setSizes({1100, splitter->width() - 1100});
       }},
      {"the splitter back to 611",
       [&] {
         splitter->setSizes({611, splitter->width() - 611});
       }},
      {"the window to 1024 x 768", [&] { f.form->resize(1024, 768); }},
      {"the window to 1280 x 1024", [&] { f.form->resize(1280, 1024); }},
      {"the splitter to 400",
       [&] {
         splitter->setSizes({400, splitter->width() - 400});
       }},
  };
  for (const TCase& c : cases) {
    c.Resize();
    QCoreApplication::processEvents();
    browser->doItemsLayout();  // what the view does after each resize, at once
    EXPECT_GE(narrowest(), 140) << "after moving " << c.What;
  }
}

TEST(PhotoBrowser, AddsAndInsertsSelectedPhotosInSelectionOrder) {
  TRecordingNotifier notifier;
  const fs::path dir = PhotoFolder("add");
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  // Three selected items of which one is a folder: two slides, the last one selected.
  f.SelectRows({f.Row("sub"), f.Row("a.jpg"), f.Row("b.jpg")});
  f.form->Action(C::AddPhoto)->setEnabled(true);
  p.AddPhotos(-1);
  ASSERT_EQ(f.show.GetSlideCount(), 2);
  EXPECT_EQ(f.form->Timeline()->GetSelectedIndex(), 1);
  EXPECT_EQ(f.show.SlideFiles[0], (dir / "a.jpg").string());
  EXPECT_TRUE(p.Browser->item(f.Row("a.jpg"))->font().bold());
  EXPECT_FALSE(p.Browser->item(f.Row("c.png"))->font().bold());
  // Dropping two photos before slide 1 inserts them as slides 1 and 2 in selection order.
  f.SelectRows({f.Row("b.jpg"), f.Row("c.png")});
  f.browsers->Drop(DecideDrop({TDragSource::Photos, true, 1, 2, PagePhotos, false, false}), 1);
  ASSERT_EQ(f.show.GetSlideCount(), 4);
  EXPECT_EQ(f.show.SlideFiles[1], (dir / "b.jpg").string());
  EXPECT_EQ(f.show.SlideFiles[2], (dir / "c.png").string());
  EXPECT_EQ(f.form->Timeline()->GetSelectedIndex(), 2);
  // A file that vanished is refused: the selection counts only what was inserted.
  fs::remove(dir / "a.jpg");
  f.SelectRows({f.Row("a.jpg"), f.Row("c.png")});
  p.InsertPhotos(0, -1);
  ASSERT_EQ(f.show.GetSlideCount(), 5);
  EXPECT_EQ(f.show.SlideFiles[0], (dir / "c.png").string());
  EXPECT_EQ(f.form->Timeline()->GetSelectedIndex(), 0);
  // Add all.
  f.form->Action(C::AddAllPhotos)->setEnabled(true);
  f.form->Action(C::AddAllPhotos)->trigger();
  EXPECT_EQ(f.show.GetSlideCount(), 7);  // b and c: a is gone
}

TEST(PhotoBrowser, OpeningAProjectMarksTheUsedPhotos) {
  TRecordingNotifier notifier;
  const fs::path dir = PhotoFolder("marks");
  std::string project;
  {
    TSlideShow other;
    other.AddImageFile((dir / "b.jpg").string());
    project = (dir / "uses b.qpz").string();
    ASSERT_TRUE(other.SaveToFile(project));
  }
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  EXPECT_FALSE(p.Browser->item(f.Row("b.jpg"))->font().bold());
  ASSERT_TRUE(f.form->OpenProject(project));
  EXPECT_TRUE(p.Browser->item(f.Row("b.jpg"))->font().bold());
  EXPECT_FALSE(p.Browser->item(f.Row("a.jpg"))->font().bold());
}

// A folder from an old archive: a photo whose name is not UTF-8 beside German and Cyrillic ones
// is shown, added, saved and found again when the project is opened.
TEST(PhotoBrowser, APhotoWhoseNameIsNotUtf8IsShownAddedAndFoundAgain) {
  TRecordingNotifier notifier;
  const fs::path dir = HomeFolder("names");
  const std::string names[] = {"caf\xE9 \xFC.jpg", "Straße ä.jpg", "Привет.jpg"};
  for (const std::string& name : names)
    SavePictureJpeg((dir / name).string(), Picture(64, 48, 0xFFFF0000), 90);
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  ASSERT_EQ(p.Browser->count(), 4);  // <..> and the three photos
  ASSERT_TRUE(test::WaitFor([&] { return p.PendingThumbnails() == 0; }));
  std::vector<std::string> paths;
  for (int row = 1; row < p.Browser->count(); ++row) {
    EXPECT_FALSE(p.Browser->item(row)->icon().isNull()) << row;
    paths.push_back(p.ItemPath(row));
  }
  ASSERT_NE(std::find(paths.begin(), paths.end(), (dir / names[0]).string()), paths.end());
  f.SelectRows({1, 2, 3});
  f.form->Action(C::AddPhoto)->setEnabled(true);
  p.AddPhotos(-1);
  ASSERT_EQ(f.show.GetSlideCount(), 3);
  EXPECT_EQ(f.show.SlideFiles, paths);

  f.show.FileName = (dir / "Лето é.qpz").string();
  ASSERT_TRUE(f.form->SaveProject(false));
  ASSERT_TRUE(f.form->OpenProject(f.show.FileName));
  EXPECT_EQ(f.show.SlideFiles, paths);
  for (int row = 1; row < p.Browser->count(); ++row) EXPECT_TRUE(p.Browser->item(row)->font().bold()) << row;
  EXPECT_TRUE(notifier.Messages.empty());
  fs::remove_all(dir);
}

// A folder whose name holds a line feed is named on one line under its icon, with the line feed
// shown, and the status bar shows its path on one line too.
TEST(PhotoBrowser, AFolderWhoseNameHoldsALineFeedIsNamedOnOneLine) {
  TRecordingNotifier notifier;
  const fs::path dir = HomeFolder("linefeed");
  fs::create_directories(dir / "Holi\ndays");
  fs::create_directories(dir / "plain");
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  QListWidget* browser = p.Browser;
  auto* status = f.form->findChild<QLabel*>(QStringLiteral("StatusPanel1"));
  ASSERT_NE(status, nullptr);
  p.OpenFolder((dir / "plain").string(), TPhotoBrowser::FromOther);
  const int oneLine = status->sizeHint().height();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  ASSERT_EQ(browser->count(), 3);  // <..>, the two folders
  ASSERT_TRUE(test::WaitFor([&] { return p.PendingThumbnails() == 0; }));
  // The dark pixels of the caption under an item's icon.
  const auto captionInk = [&](int row) {
    const QRect cell = browser->visualItemRect(browser->item(row));
    const QRect caption(cell.left(), cell.top() + 110, cell.width(), cell.height() - 110);
    const QImage shot = browser->viewport()->grab(caption).toImage();
    int ink = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) ink += qGray(shot.pixel(x, y)) < 128;
    return ink;
  };
  int odd = -1, plain = -1;
  for (int row = 0; row < browser->count(); ++row) {
    if (p.ItemPath(row) == (dir / "Holi\ndays").string()) odd = row;
    if (p.ItemPath(row) == (dir / "plain").string()) plain = row;
  }
  ASSERT_GE(odd, 0);
  ASSERT_GE(plain, 0);
  const QString name = browser->item(odd)->text();
  EXPECT_TRUE(name.startsWith(QStringLiteral("Holi")) && name.endsWith(QStringLiteral("days")))
      << name.toStdString();
  EXPECT_FALSE(name.contains(QChar(u'\n')));
  EXPECT_EQ(name.size(), 9);
  EXPECT_GT(captionInk(plain), 0);
  EXPECT_GT(captionInk(odd), captionInk(plain) / 2);
  // Opened, its path stands on the status bar's one line.
  emit browser->itemDoubleClicked(browser->item(odd));
  EXPECT_EQ(p.Folder(), (dir / "Holi\ndays").string() + "/");
  EXPECT_FALSE(status->text().contains(QChar(u'\n')));
  EXPECT_TRUE(status->text().contains(QStringLiteral("Holi")) &&
              status->text().contains(QStringLiteral("days")));
  EXPECT_EQ(status->sizeHint().height(), oneLine);
  // The folder tree names it on one line too.
  const QModelIndex current = p.Tree->currentIndex();
  ASSERT_TRUE(current.isValid());
  auto* names = qobject_cast<QStyledItemDelegate*>(p.Tree->itemDelegateForIndex(current));
  ASSERT_NE(names, nullptr);
  const QString treeName = names->displayText(current.data(), QLocale());
  EXPECT_TRUE(treeName.startsWith(QStringLiteral("Holi")) && treeName.endsWith(QStringLiteral("days")) &&
              !treeName.contains(QChar(u'\n')) && !treeName.contains(QChar::LineSeparator))
      << treeName.toStdString();
  EXPECT_TRUE(notifier.Messages.empty());
  fs::remove_all(dir);
}

// A thumbnail's tooltip and a favourite's in the favourites menu name the photo or the folder as
// it is, on one line: a right-to-left override does not turn "photo⟨U+202E⟩gnp.jpg" into
// "photogpj.png", the isolates do not vanish, and a line feed does not split the tooltip.
TEST(PhotoBrowser, TooltipsOfThumbnailsAndFavouritesShowTheNameOnOneLine) {
  TRecordingNotifier notifier;
  const fs::path dir = HomeFolder("tooltips");
  const std::string names[] = {"photo\u202Egnp.jpg", "a\u2066b\u2069c\u2067d\u2069e\u2068f\u2069.jpg",
                               "line\nfeed.jpg", "plain.jpg"};
  for (const std::string& name : names) {
    SavePictureJpeg((dir / name).string(), Picture(64, 48, 0xFFFF0000), 90);
    fs::create_directories(dir / ("folder " + name));
  }
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    int row = -1;
    for (int i = 0; i < p.Browser->count(); ++i)
      if (p.ItemPath(i) == (dir / name).string()) row = i;
    ASSERT_GE(row, 0);
    EXPECT_EQ(p.Browser->item(row)->toolTip(), OneLineName(name));
    ASSERT_GE(p.AddFavorite(name, (dir / ("folder " + name)).string()), 0);
  }
  emit p.FavoritesPopup->aboutToShow();
  const QList<QAction*> actions = p.FavoritesPopup->actions();
  ASSERT_EQ(actions.size(),
            3 + qsizetype(std::size(names)));  // add, edit, the separator, then each favourite
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(actions[qsizetype(3 + i)]->text(), OneLineName(names[i]));
    EXPECT_EQ(actions[qsizetype(3 + i)]->toolTip(), OneLineName((dir / ("folder " + names[i])).string()));
  }
  EXPECT_TRUE(notifier.Messages.empty());
  fs::remove_all(dir);
}

// The favourites menu shows a favourite's folder as its tooltip when the mouse rests on it: the
// tooltip that appears, not only the item's property, is the path on one line.
TEST(PhotoBrowser, TheFavouritesMenuShowsTheFolderOfAnItemAsItsTooltip) {
  TRecordingNotifier notifier;
  const fs::path dir = HomeFolder("favourite_tooltips");
  const fs::path folder = dir / "Sea\nof \u202Esummer";
  fs::create_directories(folder);
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  ASSERT_EQ(p.AddFavorite("Summer", folder.string()), 0);
  QMenu* menu = p.FavoritesPopup;
  menu->popup(f.form->mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(test::WaitFor([menu] { return menu->isVisible(); }));
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 4);  // add, edit, the separator, the favourite
  const QRect item = menu->actionGeometry(actions[3]);
  QTest::mouseMove(menu, item.center());
  QHelpEvent hover(QEvent::ToolTip, item.center(), menu->mapToGlobal(item.center()));
  QApplication::sendEvent(menu, &hover);
  ASSERT_TRUE(test::WaitFor([] { return QToolTip::isVisible(); })) << "no tooltip shown";
  EXPECT_EQ(QToolTip::text().toStdString(), (dir / "Sea\u23CEof \u27E8U+202E\u27E9summer").string());
  QToolTip::hideText();
  menu->close();
  EXPECT_TRUE(notifier.Messages.empty());
  fs::remove_all(dir);
}

// The open command starts the desktop's program for the photo; where there is none (no xdg-open,
// no desktop handler), it says so and names the photo on one line.
TEST(PhotoBrowser, OpeningAPhotoThatNoProgramOpensSaysSoWithItsPath) {
  const fs::path dir = HomeFolder("open_photo");
  const std::string photo = (dir / "rlo\u202Egpj.exe.jpg").string();
  SavePictureJpeg(photo, Picture(64, 48, 0xFFFF0000), 90);
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  // No xdg-open in the search path.
  fs::create_directories(dir / "no programs");
  test::TScopedEnvironment path({{"PATH", (dir / "no programs").string()}});
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  for (const bool opens : {false, true}) {
    SCOPED_TRACE(opens ? "opens" : "no program");
    TRecordingNotifier notifier;
    std::vector<std::string> asked;
    SetUrlOpener([&](const std::string& url, bool) {
      asked.push_back(url);
      return opens;
    });
    p.SelectedImage = -1;
    for (int i = 0; i < p.Browser->count(); ++i)
      if (p.ItemPath(i) == photo) p.SelectedImage = i;
    ASSERT_GE(p.SelectedImage, 0);
    f.Trigger(C::OpenPhoto);
    SetUrlOpener(nullptr);
    EXPECT_EQ(asked, std::vector<std::string>{photo});
    const std::vector<std::string> said{MSG_NO_PROGRAM_OPENS + "\r\n" +
                                        (dir / "rlo\u27E8U+202E\u27E9gpj.exe.jpg").string()};
    EXPECT_EQ(notifier.Messages, opens ? std::vector<std::string>{} : said);
  }
  fs::remove_all(dir);
}

// Where xdg-open is there but finds no program for the photo (it ends with 3, as on a minimal
// desktop), the open command says so, with the photo, once the opener has ended.
TEST(PhotoBrowser, AnOpenerThatFindsNoProgramForThePhotoIsSaid) {
  const fs::path dir = HomeFolder("opener_fails");
  const std::string photo = (dir / "sea.jpg").string();
  SavePictureJpeg(photo, Picture(64, 48, 0xFFFF0000), 90);
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  TRecordingNotifier notifier;
  const test::TFakeOpener opener(dir / "opener", "exit 3");
  p.SelectedImage = -1;
  for (int i = 0; i < p.Browser->count(); ++i)
    if (p.ItemPath(i) == photo) p.SelectedImage = i;
  ASSERT_GE(p.SelectedImage, 0);
  f.Trigger(C::OpenPhoto);
  ASSERT_TRUE(test::WaitFor([&] { return opener.Reaped(); })) << "the opener was not reaped";
  QCoreApplication::processEvents();  // its end is told before it is reaped
  EXPECT_EQ(opener.Asked(), photo);
  EXPECT_EQ(notifier.Messages, std::vector<std::string>{MSG_NO_PROGRAM_OPENS + "\r\n" + photo});
  fs::remove_all(dir);
}

// A folder of many photos: the browser keeps thumbnails for what is on the screen and near it
// only, however far the view is scrolled, and every photo on the screen shows its picture.
TEST(PhotoBrowser, AFolderOfManyPhotosHoldsABoundedNumberOfThumbnails) {
  TRecordingNotifier notifier;
  const fs::path dir = HomeFolder("many");
  constexpr int kPhotos = 1500;
  const fs::path first = dir / "p0000.jpg";
  SavePictureJpeg(first.string(), Picture(16, 12, 0xFFFF0000), 90);
  for (int i = 1; i < kPhotos; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%04d.jpg", i);
    std::error_code ec;
    fs::create_hard_link(first, dir / name, ec);
    if (ec) fs::copy_file(first, dir / name);
  }
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  QListWidget* browser = p.Browser;
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  ASSERT_EQ(browser->count(), kPhotos + 1);
  // The pictures the items show: each thumbnail is one of its own, the waiting pictures share one.
  const auto distinctPictures = [&] {
    std::set<qint64> keys;
    for (int i = 0; i < browser->count(); ++i) keys.insert(browser->item(i)->icon().cacheKey());
    return keys.size();
  };
  // Every photo on the screen shows its red half.
  const auto screenDrawn = [&] {
    const QRect screen = browser->viewport()->rect();
    for (int i = 1; i < browser->count(); ++i) {
      if (!browser->visualItemRect(browser->item(i)).intersects(screen)) continue;
      const QImage shown = browser->item(i)->icon().pixmap(QSize(140, 110)).toImage();
      if (shown.isNull() || qRed(shown.pixel(shown.width() / 4, shown.height() / 2)) < 200 ||
          qGreen(shown.pixel(shown.width() / 4, shown.height() / 2)) > 60)
        return false;
    }
    return true;
  };
  // More than the cache holds, and fewer than the photos there are.
  constexpr std::size_t kBound = 400;
  static_assert(kBound * 3 / 2 < kPhotos);
  QScrollBar* bar = browser->verticalScrollBar();
  ASSERT_TRUE(test::WaitFor([&] { return bar->maximum() > 0; }, 60000));
  // Screen after screen from the top, until half as many photos again as the bound have been on
  // the screen: each was shown with its own thumbnail, so those left behind gave theirs back.
  std::set<int> seen;
  for (int step = 0; seen.size() <= kBound * 3 / 2; ++step) {
    ASSERT_LT(bar->value(), bar->maximum()) << "the folder ended after " << seen.size() << " photos";
    bar->setValue(step * bar->pageStep());
    ASSERT_TRUE(test::WaitFor(screenDrawn, 120000)) << "screen " << step;
    EXPECT_LE(distinctPictures(), kBound) << "screen " << step;
    const QRect screen = browser->viewport()->rect();
    for (int i = 1; i < browser->count(); ++i)
      if (browser->visualItemRect(browser->item(i)).intersects(screen)) seen.insert(i);
  }
  // Then in long jumps to the end.
  for (int step = 0; step <= 10; ++step) {
    bar->setValue(bar->maximum() * step / 10);
    ASSERT_TRUE(test::WaitFor(screenDrawn, 120000)) << "step " << step;
    EXPECT_LE(distinctPictures(), kBound) << "step " << step;
  }
  ASSERT_TRUE(test::WaitFor([&] { return p.PendingThumbnails() == 0; }, 120000));
  EXPECT_LE(distinctPictures(), kBound);
  EXPECT_TRUE(screenDrawn());
  EXPECT_TRUE(notifier.Messages.empty());
  fs::remove_all(dir);
}

// Runs show, which opens a modal dialog, and lets look at the dialog before it is closed.
void LookAtModalDialog(const std::function<void()>& show, const std::function<void(QDialog*)>& look) {
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    look(dialog);
    dialog->reject();
  });
  poll.start();
  show();
}

// The trash question and the properties window speak the interface language: its texts, its
// date and Qt's own button ("Aceptar" in Spanish, as in every other dialog).
TEST(PhotoBrowser, TrashQuestionAndPropertiesComeInTheInterfaceLanguage) {
  const struct {
    int Language;
    const char* Trash;
    const char* Title;
    const char* Name;
    const char* Ok;
  } cases[] = {
      {LANG_ENGLISH, "Move to the trash?\r\nb.jpg", "Properties", "Name:", "OK"},
      {LANG_SPANISH, nullptr, nullptr, nullptr, "Aceptar"},
  };
  const fs::path dir = PhotoFolder("english");
  test::TScopedEnvironment data({{"LUMETRA_DATA_DIR", std::string(LUMETRA_SOURCE_DIR) + "/data"}});
  struct TRussianAgain {
    ~TRussianAgain() { LoadInterfaceLanguage(LANG_RUSSIAN); }
  } russianAgain;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    LoadInterfaceLanguage(c.Language);
    TFixture f(dir);
    TPhotoBrowser& p = f.photos();
    p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
    const auto cyrillic = [](const QString& t) {
      return std::any_of(t.begin(), t.end(),
                         [](QChar c) { return c.unicode() >= 0x400 && c.unicode() <= 0x52F; });
    };
    p.SelectedImage = f.Row("b.jpg");
    if (c.Trash) {
      TRecordingNotifier no(IDNO);
      p.DeleteItem();
      ASSERT_EQ(no.Messages.size(), 1u);
      EXPECT_EQ(no.Messages[0], c.Trash);
    }
    QStringList shown, buttons;
    LookAtModalDialog([&] { p.ShowProperties(); },
                      [&](QDialog* dialog) {
                        shown << dialog->windowTitle();
                        for (QLabel* l : dialog->findChildren<QLabel*>()) shown << l->text();
                        for (QPushButton* b : dialog->findChildren<QPushButton*>())
                          buttons << b->text().remove(QLatin1Char('&'));
                      });
    ASSERT_FALSE(shown.isEmpty());
    const std::string all = shown.join(QLatin1Char('|')).toStdString();
    if (c.Title) {
      EXPECT_EQ(shown[0], QString::fromUtf8(c.Title));
    }
    if (c.Name) {
      EXPECT_TRUE(shown.contains(QString::fromUtf8(c.Name))) << all;
    }
    for (const QString& t : shown) EXPECT_FALSE(cyrillic(t)) << t.toStdString();
    EXPECT_EQ(buttons, QStringList{QString::fromUtf8(c.Ok)});
    const QDateTime modified = QFileInfo(QString::fromStdString((dir / "b.jpg").string())).lastModified();
    EXPECT_TRUE(shown.contains(LanguageLocale(c.Language).toString(modified))) << all;
  }
}

// The properties window shows a photo's size and date whether its name is UTF-8 or not (a name
// from an old archive, which Qt cannot find a file by).
TEST(PhotoBrowser, PropertiesShowSizeAndDateOfANameThatIsNotUtf8) {
  const fs::path dir = HomeFolder("properties");
  const std::string names[] = {"café.jpg", "caf\xE9.jpg"};
  const std::time_t modified = 1614834367;  // 2021-03-04 05:06:07 UTC
  for (const std::string& name : names) {
    SavePictureJpeg((dir / name).string(), Picture(64, 48, 0xFFFF0000), 90);
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
  }
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  ASSERT_EQ(p.Browser->count(), 3);
  for (int row = 1; row < p.Browser->count(); ++row) {
    const std::string path = p.ItemPath(row);
    SCOPED_TRACE(path);
    const std::uintmax_t size = fs::file_size(path);
    ASSERT_GT(size, 0u);
    p.SelectedImage = row;
    QStringList shown;
    LookAtModalDialog([&] { p.ShowProperties(); },
                      [&](QDialog* dialog) {
                        for (QLabel* l : dialog->findChildren<QLabel*>()) shown << l->text();
                      });
    const std::string all = shown.join(QLatin1Char('|')).toStdString();
    EXPECT_NE(all.find(" (" + std::to_string(size) + " "), std::string::npos) << all;
    EXPECT_TRUE(shown.contains(QLocale().toString(QDateTime::fromSecsSinceEpoch(modified)))) << all;
    EXPECT_TRUE(shown.contains(QStringLiteral("64 x 48"))) << all;
  }
  fs::remove_all(dir);
}

TEST(PhotoBrowser, DeleteGoesToTheTrashOnlyForThePressedItem) {
  const fs::path dir = PhotoFolder("delete");
  const char* data = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(data, nullptr);
  fs::remove_all(fs::path(data) / "Trash");
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  {
    // Nothing pressed: the folder shown is never deleted.
    TRecordingNotifier yes(IDYES);
    p.SelectedImage = -1;
    p.DeleteItem();
    p.SelectedImage = 0;  // the parent item
    p.DeleteItem();
    EXPECT_TRUE(yes.Messages.empty());
    EXPECT_TRUE(fs::exists(dir));
  }
  {
    TRecordingNotifier no(IDNO);
    p.SelectedImage = f.Row("b.jpg");
    p.DeleteItem();
    EXPECT_EQ(no.Messages.size(), 1u);
    EXPECT_TRUE(fs::exists(dir / "b.jpg"));
  }
  TRecordingNotifier yes(IDYES);
  p.SelectedImage = f.Row("b.jpg");
  p.DeleteItem();
  EXPECT_FALSE(fs::exists(dir / "b.jpg"));
  EXPECT_TRUE(fs::exists(fs::path(data) / "Trash" / "files" / "b.jpg"));
  EXPECT_TRUE(fs::exists(dir / "a.jpg"));
  EXPECT_EQ(f.Row("b.jpg"), -1);
  EXPECT_EQ(p.Browser->count(), 4);
}

TEST(PhotoBrowser, RotationRefreshesTheThumbnailAndTheSlides) {
  TRecordingNotifier notifier;
  const fs::path dir = PhotoFolder("rotate");
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  f.SelectRows({f.Row("c.png")});
  p.AddPhotos(-1);
  ASSERT_EQ(f.show.GetSlideCount(), 1);
  ASSERT_TRUE(test::WaitFor([&] { return f.form->Timeline()->PendingThumbnails() == 0; }));
  const QImage before = f.form->Timeline()->Model().Cell(0).Picture;
  p.SelectedImage = f.Row("c.png");
  p.Rotate(6);
  EXPECT_TRUE(notifier.Messages.empty());
  TPictureInfo info;
  LoadPicture((dir / "c.png").string(), 0, 0, &info);
  EXPECT_EQ(info.DisplayWidth(), 48);
  EXPECT_EQ(info.DisplayHeight(), 64);
  const QSize icon = p.Browser->item(f.Row("c.png"))->icon().availableSizes().value(0);
  EXPECT_LT(icon.width(), icon.height());
  ASSERT_TRUE(test::WaitFor([&] { return f.form->Timeline()->PendingThumbnails() == 0; }));
  EXPECT_NE(f.form->Timeline()->Model().Cell(0).Picture, before);
}

// A photo that cannot be turned is named with the reason, also one deleted since its folder was
// listed (which the command once passed over in silence); the thumbnail stays.
TEST(PhotoBrowser, ARefusedRotationNamesThePhotoAndWhy) {
  const fs::path dir = PhotoFolder("rotate-refused");
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  fs::remove(dir / "b.jpg");
  ASSERT_EQ(::chmod((dir / "c.png").c_str(), 0444), 0);
  const struct {
    const char* name;
    const std::string& reason;
  } cases[] = {{"b.jpg", MSG_NOT_ROTATE_MISSING}, {"c.png", MSG_NOT_ROTATE_READ_ONLY}};
  for (const auto& c : cases) {
    TRecordingNotifier notifier;
    p.SelectedImage = f.Row(c.name);
    ASSERT_GE(p.SelectedImage, 0) << c.name;
    p.Rotate(6);
    EXPECT_EQ(notifier.Messages,
              std::vector<std::string>{MSG_ERROR_WRITE + "\r\n" + c.name + "\r\n" + c.reason});
  }
  ::chmod((dir / "c.png").c_str(), 0644);
}

TEST(TimelineCommands, DeleteMoveTimesAndTransitionsOfTheSelection) {
  TRecordingNotifier notifier(IDYES);
  const fs::path dir = PhotoFolder("commands");
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  f.SelectRows({f.Row("a.jpg"), f.Row("b.jpg"), f.Row("c.png")});
  p.AddPhotos(-1);
  ASSERT_EQ(f.show.GetSlideCount(), 3);
  TVideoLine* line = f.form->Timeline();
  line->SelectFrame(2);
  f.form->UpdateControls();
  f.form->Action(C::MoveToBeginning)->trigger();
  EXPECT_EQ(f.show.SlideFiles[0], (dir / "c.png").string());
  line->SelectFrame(0);
  f.form->findChild<QAction*>(QStringLiteral("DisplayTimeItem3"))->trigger();
  EXPECT_EQ(f.show.GetSlide(0)->TimeInterval, 3000);
  // Remove and dissolve on a transition cell; the popup shows the transition items then.
  line->SelectEffect(1);
  f.form->Action(C::RemoveEffect)->trigger();
  EXPECT_EQ(f.show.GetSlide(1)->Effect, CutEffectIndex);
  EXPECT_FALSE(line->Model().Cell(1).EffectPicture.isNull());
  auto* popup = f.form->findChild<QMenu*>(QStringLiteral("VideoLinePopup"));
  emit popup->aboutToShow();
  EXPECT_FALSE(f.form->Action(C::EffectTime)->isVisible());
  EXPECT_TRUE(f.form->Action(C::DissolveEffect)->isVisible());
  EXPECT_FALSE(f.form->Action(C::StretchPicture)->isVisible());
  emit popup->aboutToHide();
  EXPECT_TRUE(f.form->Action(C::StretchPicture)->isVisible());
  f.form->Action(C::DissolveEffect)->trigger();
  EXPECT_EQ(f.show.GetSlide(1)->Effect, 0);
  // Shift selects a range; delete takes every selected slide.
  line->SelectFrame(0);
  line->Model().ClickFrameWith(1, true, false);
  EXPECT_EQ(line->Model().SelectedFrames(), (std::vector<int>{0, 1}));
  f.browsers->DeleteSelectedSlides();
  ASSERT_EQ(f.show.GetSlideCount(), 1);
  EXPECT_EQ(f.show.SlideFiles[0], (dir / "b.jpg").string());
  // A slide dragged onto the photo browser leaves the show; clear all asks first.
  f.browsers->Drop(DecideDrop({TDragSource::Timeline, false, 0, 1, PageEffects, false, true}), 0);
  EXPECT_EQ(f.show.GetSlideCount(), 1);
  line->SelectFrame(0);
  f.browsers->Drop(DecideDrop({TDragSource::Timeline, false, 0, 1, PagePhotos, false, true}), 0);
  EXPECT_EQ(f.show.GetSlideCount(), 0);
}

TEST(ContentBrowsers, TransitionThemeAndTemplatePagesListTheShippedData) {
  TRecordingNotifier notifier(IDYES);
  const fs::path dir = PhotoFolder("content");
  // A data folder of its own: the other tests of this program share theirs and may be copying
  // the shipped templates into it or saving one while this one counts them.
  test::TScopedEnvironment data({{"XDG_DATA_HOME", (dir / "data").string()}});
  TFixture f(dir);
  TContentBrowsers& c = f.browsers->Content();
  EXPECT_EQ(c.Icons().MissingCount(), 0);
  ASSERT_TRUE(c.Icons().HasList(IEffectIcons::TwoPass));
  EXPECT_NE(c.Icons().Icon(IEffectIcons::TwoPass, 10), nullptr);  // grey: no two-pass picture
  EXPECT_EQ(c.Icons().Icon(IEffectIcons::Standard, 46), nullptr);
  f.form->Pages()->setCurrentIndex(PageEffects);
  c.LoadEffectThumbnails(true, true, true);
  EXPECT_EQ(c.EffectBrowsers[0]->count(), 46);
  EXPECT_EQ(c.EffectBrowsers[1]->count(), 44);
  EXPECT_EQ(c.EffectBrowsers[2]->count(), 44);
  // A slide's transition shows in its browser; double-click applies the item.
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  f.SelectRows({f.Row("a.jpg"), f.Row("b.jpg")});
  p.AddPhotos(-1);
  f.show.SetSlideEffect(0, 11, true, -1);
  f.form->Timeline()->SelectFrame(0);
  c.ShowSlideEffectInBrowser(true);
  EXPECT_EQ(c.VisibleEffectBrowser(), 2);
  EXPECT_EQ(c.EffectBrowsers[2]->currentRow(), 10);
  c.EffectBrowsers[1]->setCurrentRow(43);
  c.KindButtons[1]->click();
  c.ApplyEffectToSlide(1);
  EXPECT_EQ(f.show.GetSlide(1)->Effect, MaskEffectIndex);
  EXPECT_EQ(f.show.GetSlide(1)->EffectMask, 43);
  f.show.Modified = false;
  f.form->Action(C::ApplyEffectToAll)->setEnabled(true);
  f.form->Action(C::ApplyEffectToAll)->trigger();
  EXPECT_EQ(f.show.GetSlide(0)->EffectMask, 43);
  EXPECT_TRUE(f.show.Modified);

  // Themes: the groups and pictures of the shipped Themes folder.
  std::vector<std::string> groups;
  ListThemeFolders(groups);
  f.form->Pages()->setCurrentIndex(PageThemes);
  ASSERT_EQ(c.ThemesBox->count(), int(groups.size()));
  ASSERT_FALSE(groups.empty());
  c.ThemesBox->setCurrentIndex(0);
  EXPECT_EQ(c.ThemesBrowser->count(), int(ListThemeFiles(groups[0]).size()));
  c.ThemesBrowser->setCurrentRow(0);
  c.ThemesBrowser->item(0)->setSelected(true);
  c.ApplyTheme();
  EXPECT_EQ(f.show.GetThemeName(), ListThemeFiles(groups[0])[0]);
  f.form->Action(C::RemoveTheme)->trigger();
  EXPECT_TRUE(f.show.GetThemeName().empty());

  // Templates: one item per user template, copied from the shipped ones.
  f.form->Pages()->setCurrentIndex(PageTemplates);
  ListSlideTemplates();
  EXPECT_EQ(c.TemplatesBrowser->count(), int(SlideTemplateList.size()));
  ASSERT_GT(c.TemplatesBrowser->count(), 0);
  const int slides = f.show.GetSlideCount();
  f.browsers->Drop(DecideDrop({TDragSource::Templates, true, 0, slides, PageTemplates, false, false}), 0);
  EXPECT_EQ(f.show.GetSlideCount(), slides + 1);
  f.form->Pages()->setCurrentIndex(PagePhotos);
  EXPECT_EQ(c.TemplatesBrowser->count(), 0);
}

// Thumbnails show the slide number: after a slide is dragged elsewhere, and after slides come
// or go, each thumbnail shows its slide's number as a fresh drawing of every thumbnail does.
TEST(TimelineCommands, ThumbnailsFollowTheSlideNumbersAfterMovesInsertsAndDeletes) {
  TRecordingNotifier notifier(IDYES);
  const fs::path dir = PhotoFolder("renumber");
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  f.show.AutoText = true;  // "Slide No. [&SlideNum]" on every slide
  f.SelectRows({f.Row("a.jpg"), f.Row("b.jpg"), f.Row("c.png")});
  p.AddPhotos(-1);
  TVideoLine* line = f.form->Timeline();
  ASSERT_EQ(line->FrameCount(), 3);
  const auto pictures = [&] {
    EXPECT_TRUE(test::WaitFor([&] { return line->PendingThumbnails() == 0; }));
    std::vector<QImage> r;
    for (int i = 0; i < line->FrameCount(); ++i) r.push_back(line->Model().Cell(i).Picture);
    return r;
  };
  const auto expectFresh = [&](const char* after) {
    const std::vector<QImage> shown = pictures();
    line->RedrawThumbnails(f.show);
    const std::vector<QImage> fresh = pictures();
    ASSERT_EQ(shown.size(), fresh.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
      EXPECT_TRUE(shown[i] == fresh[i]) << after << ": frame " << i;
  };
  line->RedrawThumbnails(f.show);  // every thumbnail drawn the one way the timeline draws
  pictures();
  line->SelectFrame(2);
  f.browsers->Drop(TDropAction::MoveSlide, 0);
  EXPECT_EQ(f.show.GetSlide(0)->Name, "c.png");
  expectFresh("moving the last slide to the front");
  line->SelectFrame(0);
  f.browsers->Drop(TDropAction::MoveSlide, 3);
  expectFresh("moving the first slide to the end");
  f.show.InsertImageFile(0, (dir / "a.jpg").string());
  expectFresh("inserting before the first slide");
  f.show.DeleteSlide(1);
  expectFresh("deleting a slide");
}

// The large preview shows the selected slide's number as its thumbnail does after every command
// that changes the number or the slide count, also when the selection stays where it was.
TEST(TimelineCommands, ThePreviewFollowsTheSlideNumbersOfTheSelectedSlide) {
  TRecordingNotifier notifier(IDYES);
  const fs::path dir = PhotoFolder("previewnumber");
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  f.show.AutoText = true;
  f.show.AutoTextObject.Text = "Slide No.[&SlideNum] of [&SlideCount]";
  f.AddSlides(dir, {"a.jpg", "b.jpg", "c.png"});
  f.AddSlides(dir, {"a.jpg"});
  TVideoLine* line = f.form->Timeline();
  ASSERT_EQ(line->FrameCount(), 4);
  f.browsers->AskImageFiles = [&](const QString&) {
    return QStringList{QString::fromStdString((dir / "b.jpg").string())};
  };
  struct TCase {
    const char* Command;
    int Selected;  // the slide selected and shown before the command
    std::function<void()> Run;
  };
  const TCase cases[] = {
      {"drag the last slide to the front", 3, [&] { f.browsers->Drop(TDropAction::MoveSlide, 0); }},
      {"drag the first slide behind the third", 0, [&] { f.browsers->Drop(TDropAction::MoveSlide, 3); }},
      {"move to the end", 1, [&] { f.Trigger(C::MoveToEnd); }},
      {"move to the beginning", 2, [&] { f.Trigger(C::MoveToBeginning); }},
      {"add pictures behind the selected slide", 1, [&] { f.Trigger(C::AddImages); }},
      {"insert photos before it", 2,
       [&] {
         f.SelectRows({f.Row("c.png")});
         p.InsertPhotos(0, -1);
       }},
      {"delete the slide before it", 2, [&] { f.show.DeleteSlide(0); }},
      {"cut it", 1, [&] { f.Trigger(C::CutSlide); }},
      {"paste it before the last", 2, [&] { f.Trigger(C::PasteSlide); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    line->setFocus();
    line->SelectFrame(c.Selected);
    f.form->ShowSlide(c.Selected, true);
    ASSERT_TRUE(PreviewShowsSlide(f, c.Selected));
    c.Run();
    const int selected = line->Model().SelectedFrame();
    ASSERT_GE(selected, 0);
    EXPECT_EQ(f.form->PreviewTag(), 2);
    EXPECT_TRUE(test::WaitFor([&] { return PreviewShowsSlide(f, selected); }))
        << "the preview still shows the old number of slide " << selected + 1;
  }
}

// A template or design shown by its page gives way to the selected slide when the page is left;
// without a selected slide the picture empties.
TEST(ContentBrowsers, LeavingTheTemplatesOrDesignsPageShowsTheSelectedSlideAgain) {
  TRecordingNotifier notifier(IDYES);
  const fs::path dir = PhotoFolder("leavepage");
  TFixture f(dir);
  TContentBrowsers& c = f.browsers->Content();
  f.AddSlides(dir, {"a.jpg", "b.jpg", "c.png"});
  TVideoLine* line = f.form->Timeline();
  line->SelectFrame(1);
  f.form->ShowSlide(1, true);
  QTabWidget* pages = f.form->Pages();

  pages->setCurrentIndex(PageTemplates);
  ASSERT_GT(c.TemplatesBrowser->count(), 0);
  EXPECT_EQ(f.form->PreviewTag(), 4);
  EXPECT_FALSE(PreviewShowsSlide(f, 1)) << "the first template shows";
  pages->setCurrentIndex(PagePhotos);
  EXPECT_EQ(f.form->PreviewTag(), 2);
  EXPECT_TRUE(PreviewShowsSlide(f, 1)) << "the template stayed";

  pages->setCurrentIndex(PageThemes);
  ASSERT_GT(c.ThemesBrowser->count(), 1);
  c.ThemesBrowser->setCurrentRow(1);
  c.ThemesBrowser->item(1)->setSelected(true);
  EXPECT_EQ(f.form->PreviewTag(), 4);
  EXPECT_FALSE(PreviewShowsSlide(f, 1)) << "the design shows";
  pages->setCurrentIndex(PageEffects);
  EXPECT_TRUE(PreviewShowsSlide(f, 1)) << "the design stayed";

  // From one of the two pages to the other: the new page shows its own picture.
  pages->setCurrentIndex(PageTemplates);
  pages->setCurrentIndex(PageThemes);
  pages->setCurrentIndex(PageCreate);
  EXPECT_TRUE(PreviewShowsSlide(f, 1));

  line->ClearSelection();
  pages->setCurrentIndex(PageTemplates);
  EXPECT_FALSE(f.form->PreviewPicture()->pixmap().isNull());
  pages->setCurrentIndex(PagePhotos);
  EXPECT_EQ(f.form->PreviewTag(), 0);
  EXPECT_TRUE(f.form->PreviewPicture()->pixmap().isNull());
}

// A click is how most people choose: it must ready the page's buttons and its preview as the
// arrow keys do, also when the clicked item is already the current one.
TEST(ContentBrowsers, AClickChoosesAThemeOrATemplateForTheButtonsAndThePreview) {
  TRecordingNotifier notifier(IDYES);
  const fs::path dir = PhotoFolder("click");
  TFixture f(dir);
  TContentBrowsers& c = f.browsers->Content();
  const auto click = [](QListWidget* list, int row) {
    QCoreApplication::processEvents();
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(row)).center());
  };

  f.form->Pages()->setCurrentIndex(PageThemes);
  ASSERT_GT(c.ThemesBrowser->count(), 1);
  click(c.ThemesBrowser, 1);
  EXPECT_EQ(c.SelectedTheme(), c.ThemesBrowser->item(1)->data(Qt::UserRole + 1).toString().toStdString());
  EXPECT_TRUE(f.form->Action(C::ApplyTheme)->isEnabled());
  EXPECT_FALSE(f.form->PreviewPicture()->pixmap().isNull());
  c.ThemesBrowser->clearSelection();
  EXPECT_FALSE(f.form->Action(C::ApplyTheme)->isEnabled());
  click(c.ThemesBrowser, 1);  // the current item once more
  EXPECT_TRUE(f.form->Action(C::ApplyTheme)->isEnabled());
  f.form->Action(C::ApplyTheme)->trigger();
  EXPECT_FALSE(f.show.GetThemeName().empty());

  f.form->Pages()->setCurrentIndex(PageTemplates);
  ASSERT_GT(c.TemplatesBrowser->count(), 1);
  const qint64 first = f.form->PreviewPicture()->pixmap().cacheKey();
  click(c.TemplatesBrowser, 1);
  EXPECT_EQ(c.SelectedTemplate(), c.TemplatesBrowser->item(1)->text().toStdString());
  for (C command : {C::TemplateAdd, C::TemplateEdit, C::TemplateDelete})
    EXPECT_TRUE(f.form->Action(command)->isEnabled()) << int(command);
  EXPECT_NE(f.form->PreviewPicture()->pixmap().cacheKey(), first)
      << "the preview still shows the first template";
  c.TemplatesBrowser->clearSelection();
  EXPECT_FALSE(f.form->Action(C::TemplateAdd)->isEnabled());
  click(c.TemplatesBrowser, 1);
  EXPECT_TRUE(f.form->Action(C::TemplateAdd)->isEnabled());
  const int slides = f.show.GetSlideCount();
  f.form->Action(C::TemplateAdd)->trigger();
  EXPECT_EQ(f.show.GetSlideCount(), slides + 1);
  f.form->Pages()->setCurrentIndex(PagePhotos);
}

TEST(ContentBrowsers, ADemonstrationEndsOnTheNextPicture) {
  TRecordingNotifier notifier;
  const fs::path dir = PhotoFolder("demo");
  TFixture f(dir);
  TContentBrowsers& c = f.browsers->Content();
  f.form->Pages()->setCurrentIndex(PageEffects);
  QWidget* demo = nullptr;
  // Without slides: between the two built-in pictures; the preview keeps the second.
  f.form->PreviewPicture()->clear();
  c.EffectBrowsers[0]->setCurrentRow(1);
  ASSERT_TRUE(
      test::WaitFor([&] { return (demo = f.form->findChild<QWidget*>(QStringLiteral("EffectDemo"))); }));
  ASSERT_TRUE(
      test::WaitFor([&] { return demo->isHidden() && !f.form->PreviewPicture()->pixmap().isNull(); }));
  // With the last slide selected the demonstration ends on an empty picture.
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  f.SelectRows({f.Row("a.jpg")});
  p.AddPhotos(-1);
  f.form->Timeline()->SelectFrame(0);
  c.EffectBrowsers[0]->setCurrentRow(2);
  ASSERT_TRUE(test::WaitFor([&] { return demo->isVisible(); }));
  ASSERT_TRUE(test::WaitFor([&] { return demo->isHidden(); }));
  EXPECT_TRUE(f.form->PreviewPicture()->pixmap().isNull());
  // A demonstration stopped by another choice leaves the preview alone.
  c.EffectBrowsers[0]->setCurrentRow(3);
  ASSERT_TRUE(test::WaitFor([&] { return demo->isVisible(); }));
  c.StopDemonstration();
  f.form->ShowSlide(0, true);
  const qint64 shown = f.form->PreviewPicture()->pixmap().cacheKey();
  test::WaitFor([] { return false; }, 300);
  EXPECT_EQ(f.form->PreviewPicture()->pixmap().cacheKey(), shown);
}

// After "Add all" every photo is selected; a plain click on one of them chooses it alone, as in
// every file browser, while a press that turns into a drag takes them all along.
TEST(PhotoBrowser, APlainClickOnOneOfSeveralSelectedPhotosSelectsItAlone) {
  TRecordingNotifier notifier;
  const fs::path dir = PhotoFolder("plainclick");
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  QListWidget* browser = p.Browser;
  QWidget* viewport = browser->viewport();
  const int b = f.Row("b.jpg");
  const QPoint at = browser->visualItemRect(browser->item(b)).center();
  auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, pos, viewport->mapToGlobal(pos),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &e);
  };
  const std::initializer_list<int> photos{f.Row("a.jpg"), b, f.Row("c.png")};

  f.SelectRows(photos);
  send(QEvent::MouseButtonPress, at, Qt::LeftButton);
  EXPECT_EQ(p.SelectedCount(), 3) << "the press keeps the selection for a drag";
  send(QEvent::MouseButtonRelease, at + QPoint(2, 0), Qt::NoButton);
  EXPECT_EQ(p.SelectedCount(), 1);
  EXPECT_TRUE(browser->item(b)->isSelected());
  f.Trigger(C::AddPhoto);
  EXPECT_EQ(f.show.GetSlideCount(), 1) << "the clicked photo alone is added";

  // A drag takes the whole selection, and dropped nowhere keeps it.
  f.SelectRows(photos);
  send(QEvent::MouseButtonPress, at, Qt::LeftButton);
  send(QEvent::MouseMove, at + QPoint(0, 10), Qt::LeftButton);
  ASSERT_TRUE(f.browsers->DragShowing());
  send(QEvent::MouseButtonRelease, at + QPoint(0, 10), Qt::NoButton);
  EXPECT_EQ(p.SelectedCount(), 3);
  EXPECT_EQ(f.show.GetSlideCount(), 1);
}

TEST(DragAndDrop, FourPixelsStartTheOverlayInsideTheWindow) {
  TRecordingNotifier notifier;
  const fs::path dir = PhotoFolder("drag");
  TFixture f(dir);
  TPhotoBrowser& p = f.photos();
  p.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  QWidget* viewport = p.Browser->viewport();
  const QRect r = p.Browser->visualItemRect(p.Browser->item(f.Row("a.jpg")));
  const QPoint at = r.center();
  auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, pos, viewport->mapToGlobal(pos),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &e);
  };
  send(QEvent::MouseButtonPress, at, Qt::LeftButton);
  EXPECT_TRUE(f.browsers->DragArmed());
  send(QEvent::MouseMove, at + QPoint(3, 0), Qt::LeftButton);
  EXPECT_FALSE(f.browsers->DragShowing());
  send(QEvent::MouseMove, at + QPoint(0, 4), Qt::LeftButton);
  EXPECT_TRUE(f.browsers->DragShowing());
  // The picture is a child of the main window, not a window of its own.
  EXPECT_EQ(f.browsers->DragPicture()->parentWidget(), f.form.get());
  EXPECT_FALSE(f.browsers->DragPicture()->isWindow());
  // Released over the timeline: the photo becomes a slide.
  const QPoint overLine = viewport->mapFromGlobal(f.form->Timeline()->mapToGlobal(QPoint(20, 20)));
  send(QEvent::MouseMove, overLine, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, overLine, Qt::NoButton);
  EXPECT_FALSE(f.browsers->DragShowing());
  EXPECT_EQ(f.show.GetSlideCount(), 1);
}

}  // namespace
}  // namespace lumetra
