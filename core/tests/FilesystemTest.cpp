#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TestUtil.h"
#include "core/files/vx_filesystem.h"
#include "core/lang/NamedTexts.h"
#include "platform/ProgramPaths.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/testkit/ScopedEnvironment.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

using test::ReadFileBytes;
using test::TTempDir;

void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  test::WriteFileBytes(path, text);
}

TEST(Filesystem, ShellCopyNeverOverwritesAndRenamesOnCollision) {
  TTempDir t;
  WriteFile(t / "src/a.txt", "new");
  WriteFile(t / "src/sub/b.jpg", "bee");
  WriteFile(t / "src/.hidden", "h");
  WriteFile(t / "dst/a.txt", "old");
  WriteFile(t / "dst/a (2).txt", "older");
  fs::create_directories(t / "dst/sub");

  EXPECT_EQ(ShellCopy(t / "src/*.*", t / "dst"), 0);
  EXPECT_EQ(ReadFileBytes(t / "dst/a.txt"), "old");
  EXPECT_EQ(ReadFileBytes(t / "dst/a (2).txt"), "older");
  EXPECT_EQ(ReadFileBytes(t / "dst/a (3).txt"), "new");
  EXPECT_EQ(ReadFileBytes(t / "dst/sub (2)/b.jpg"), "bee");  // the existing folder is left alone
  EXPECT_FALSE(fs::exists(t / "dst/sub/b.jpg"));
  EXPECT_EQ(ReadFileBytes(t / "dst/.hidden"), "h");

  // A single file or folder is copied into the target folder, which is made when missing.
  EXPECT_EQ(ShellCopy(t / "src/sub", t / "new/deep"), 0);
  EXPECT_EQ(ReadFileBytes(t / "new/deep/sub/b.jpg"), "bee");
  EXPECT_NE(ShellCopy(t / "missing", t / "new"), 0);
}

TEST(Filesystem, ShellCopyFollowsNoLinks) {
  TTempDir t;
  WriteFile(t / "secret", "secret");
  WriteFile(t / "victim", "victim");
  WriteFile(t / "src/a.txt", "payload");
  fs::create_directories(t / "dst");
  fs::create_symlink(t / "secret", t / "src/link");
  // A link planted where the copy would go must not be written through.
  fs::create_symlink(t / "victim", t / "dst/a.txt");

  EXPECT_EQ(ShellCopy(t / "src/*", t / "dst"), 0);
  EXPECT_EQ(ReadFileBytes(t / "victim"), "victim");
  EXPECT_EQ(ReadFileBytes(t / "dst/a (2).txt"), "payload");
  ASSERT_TRUE(fs::is_symlink(t / "dst/link"));
  EXPECT_EQ(fs::read_symlink(t / "dst/link"), fs::path(t / "secret"));
}

TEST(Filesystem, ShellCopyIntoItselfEnds) {
  TTempDir t;
  WriteFile(t / "src/a.txt", "a");
  EXPECT_EQ(ShellCopy(t / "src", t / "src/inner"), 0);
  EXPECT_EQ(ReadFileBytes(t / "src/inner/src/a.txt"), "a");
  EXPECT_FALSE(fs::exists(t / "src/inner/src/inner"));
}

TEST(Filesystem, ListImageFilesSortsThenCuts) {
  TTempDir t;
  for (const char* n :
       {"j.jpg", "B.png", "a.JPG", "h.gif", "e.bmp", "c.tif", "g.jpeg", "f.png", "d.jpg", "i.png"})
    WriteFile(t / n, "x");
  WriteFile(t / ".0hidden.jpg", "x");
  WriteFile(t / "notes.txt", "x");
  fs::create_directories(t / "0folder.jpg");
  std::vector<std::string> folders{"stale"}, images;
  ASSERT_TRUE(ListImageFiles(t.Path(), folders, images, 4));
  EXPECT_TRUE(folders.empty());
  EXPECT_EQ(images, (std::vector<std::string>{"a.JPG", "B.png", "c.tif", "d.jpg"}));
  ASSERT_TRUE(ListImageFiles(t.Path() + "/", folders, images, -1));
  EXPECT_EQ(images.size(), 10u);
  EXPECT_FALSE(ListImageFiles(t / "nope", folders, images, -1));
  EXPECT_EQ(images.size(), 10u);  // untouched on failure
}

TEST(Filesystem, ListSubfolders) {
  TTempDir t;
  for (const char* n : {"wood", "Gold", ".git", "film"}) fs::create_directories(t / n);
  WriteFile(t / "file", "x");
  std::vector<std::string> list;
  ASSERT_TRUE(ListSubfolders(t.Path(), list));
  EXPECT_EQ(list, (std::vector<std::string>{"film", "Gold", "wood"}));
  EXPECT_FALSE(ListSubfolders(t / "nope", list));
}

TEST(Filesystem, NamesAndPaths) {
  EXPECT_TRUE(IsImageFile("/x/photo.JPG"));
  EXPECT_TRUE(IsImageFile("a.jpeg"));
  EXPECT_TRUE(IsImageFile("a.j2k"));
  EXPECT_FALSE(IsImageFile("a.jpe"));
  EXPECT_FALSE(IsImageFile("jpg"));
  EXPECT_FALSE(IsImageFile("a.jpg/b"));
  EXPECT_EQ(ParentFolderPath("/home/u/Photos/a.jpg"), "/home/u/Photos/");
  EXPECT_EQ(ParentFolderPath("/home/u/Photos/"), "/home/u/Photos/");
  EXPECT_EQ(ParentFolderPath("a.jpg"), "");
  EXPECT_EQ(SpecialFolderIndex(SHELL_VIDEO), 1);
  EXPECT_EQ(SpecialFolderIndex(SHELL_DOC), 2);
  EXPECT_EQ(SpecialFolderIndex(SHELL_IMAGES), 3);
  EXPECT_EQ(SpecialFolderIndex(SHELL_MUSIC), 4);
  EXPECT_EQ(SpecialFolderIndex("Photos"), -1);
}

// A file's whole path: taken from the base or the working folder, "." and repeated slashes dropped,
// and the bytes of a name that is no UTF-8 kept. ".." is left to the kernel where the folder before
// it cannot be resolved.
TEST(Filesystem, WholeFilePath) {
  const std::string here = std::filesystem::current_path().string();
  const struct {
    const char* Path;
    const char* Base;
    std::string Whole;
  } cases[] = {
      {"trip.qpz", "/home/u/Shows", "/home/u/Shows/trip.qpz"},
      {"./trip.qpz", "/home/u/Shows/", "/home/u/Shows/trip.qpz"},
      {"/home/u//Shows/./trip.qpz", "/elsewhere", "/home/u/Shows/trip.qpz"},
      {"../Other/trip.qpz", "/nowhere/u/Shows", "/nowhere/u/Shows/../Other/trip.qpz"},
      {"/../trip.qpz", "", "/trip.qpz"},
      {"R\xE9sum\xE9 \xFF.qpz", "/home/u", "/home/u/R\xE9sum\xE9 \xFF.qpz"},
      {"", "/home/u", ""},
      {"trip.qpz", "", here + "/trip.qpz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(WholeFilePath(c.Path, c.Base), c.Whole);
  }
}

// Through a linked folder ".." leads where the kernel goes: to the folder the link points into,
// so the whole path names the very file that "ls" and open() find. Names after the last ".." stay
// as given: a link to a project stays the link, the recent list shows the name the user chose.
TEST(Filesystem, WholeFilePathThroughLinkedFolders) {
  TTempDir t;
  const std::string top = std::filesystem::canonical(t.Path()).string();
  WriteFile(t / "real/deep/d.qpz", "d");
  WriteFile(t / "real/p.qpz", "p");
  WriteFile(t / "real/R\xE9sum\xE9.qpz", "r");
  std::filesystem::create_directory_symlink(t / "real/deep", t / "link");
  std::filesystem::create_symlink(t / "real/p.qpz", t / "real/deep/to-p.qpz");
  const struct {
    const char* Path;
    std::string Whole;
  } cases[] = {
      {"link/../p.qpz", top + "/real/p.qpz"},
      {"./link/./../p.qpz", top + "/real/p.qpz"},
      {"link/../R\xE9sum\xE9.qpz", top + "/real/R\xE9sum\xE9.qpz"},
      {"link/../deep/../p.qpz", top + "/real/p.qpz"},
      {"link/../../real/p.qpz", top + "/real/p.qpz"},
      {"link/d.qpz", top + "/link/d.qpz"},
      {"link/./d.qpz", top + "/link/d.qpz"},
      {"real/../link/to-p.qpz", top + "/link/to-p.qpz"},
      {"link/../deep/to-p.qpz", top + "/real/deep/to-p.qpz"},
      {"real/p.qpz", top + "/real/p.qpz"},
      {"link/../missing.qpz", top + "/real/missing.qpz"},
      {"gone/./../p.qpz", top + "/gone/../p.qpz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    const std::string whole = WholeFilePath(c.Path, top);
    EXPECT_EQ(whole, c.Whole);
    // Whatever it names, the kernel finds it (or not) by the given path as by the whole one.
    EXPECT_EQ(::access(whole.c_str(), F_OK) == 0, ::access((top + "/" + c.Path).c_str(), F_OK) == 0);
  }
}

// The photo browser lists by name what the loader reads by content: the two come from one list.
TEST(Filesystem, EveryPictureTheLoaderReadsIsListedAndOffered) {
  TTempDir t;
  WriteFile(t / "grey.pgm", std::string("P5\n2 1\n255\n") + char(10) + char(200));
  WriteFile(t / "colour.PPM", std::string("P6\n1 1\n255\n") + char(255) + char(0) + char(0));
  WriteFile(t / "bitmap.pbm", "P1\n2 1\n0 1\n");
  WriteFile(t / "notes.txt", "text");
  std::vector<std::string> folders, images;
  ASSERT_TRUE(ListImageFiles(t.Path(), folders, images, -1));
  EXPECT_EQ(images, (std::vector<std::string>{"bitmap.pbm", "colour.PPM", "grey.pgm"}));
  for (const std::string& name : images) {
    TPictureInfo info;
    EXPECT_NO_THROW(LoadPicture(t / name, 0, 0, &info)) << name;
    EXPECT_EQ(info.Format, TPictureFormat::Pnm) << name;
  }
  // Every format the loader reads has its extensions in the list, and the dialogs offer them all.
  const std::string filter = PictureDialogFilter();
  for (TPictureFormat f = TPictureFormat::Jpeg; f != TPictureFormat::Other; f = TPictureFormat(int(f) + 1)) {
    int names = 0;
    for (const TPictureExtension& e : PictureExtensions()) names += e.Format == f ? 1 : 0;
    EXPECT_GT(names, 0) << PictureFormatName(f);
  }
  const std::size_t open = filter.find('(');
  ASSERT_NE(open, std::string::npos);
  const std::string patterns = " " + filter.substr(open + 1, filter.size() - open - 2) + " ";
  for (const TPictureExtension& e : PictureExtensions()) {
    EXPECT_TRUE(IsImageFile("a" + std::string(e.Extension))) << e.Extension;
    EXPECT_NE(patterns.find(" *" + std::string(e.Extension) + " "), std::string::npos) << e.Extension;
  }
  // The title comes from the language file's text, without its own list of patterns.
  EXPECT_EQ(filter.rfind("Все изображения и фото (*.jpg *.jpeg ", 0), 0u) << filter;
  EXPECT_EQ(filter.find(';'), std::string::npos);
}

TEST(Filesystem, SpecialFoldersFollowXdg) {
  const std::string dirs =
      "# "
      "comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_MUSIC_DIR=\"/srv/"
      "mu\\\"sic\"\nXDG_VIDEOS_DIR=relative\n";
  EXPECT_EQ(ParseUserDirsValue(dirs, "XDG_PICTURES_DIR", "/home/u"), "/home/u/Bilder");
  EXPECT_EQ(ParseUserDirsValue(dirs, "XDG_MUSIC_DIR", "/home/u"), "/srv/mu\"sic");
  EXPECT_EQ(ParseUserDirsValue(dirs, "XDG_VIDEOS_DIR", "/home/u"), "");
  EXPECT_EQ(ParseUserDirsValue(dirs, "XDG_PICTURES", "/home/u"), "");

  TTempDir t;
  const test::TScopedEnvironment home{{"HOME", t.Path()}, {"XDG_CONFIG_HOME", t / "cfg"}};
  WriteFile(t / "cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  fs::create_directories(t / "Bilder");
  EXPECT_EQ(GetSpecialFolder(CSIDL_MYPICTURES), t / "Bilder");
  EXPECT_EQ(GetSpecialFolder(CSIDL_PROFILE), t.Path());
  EXPECT_EQ(GetSpecialFolder(12345), "");
  EXPECT_EQ(SharedFolderPath(3), t / "Bilder");
}

TEST(Filesystem, MissingUserFoldersAreNotMadeOnlyTheDataFolderIs) {
  TTempDir t;
  const test::TScopedEnvironment home{
      {"HOME", t.Path()}, {"XDG_CONFIG_HOME", t / "cfg"}, {"XDG_DATA_HOME", t / "data"}};
  for (int csidl : {CSIDL_PERSONAL, CSIDL_MYMUSIC, CSIDL_MYVIDEO, CSIDL_MYPICTURES, CSIDL_DESKTOPDIRECTORY}) {
    EXPECT_EQ(GetSpecialFolder(csidl), "") << csidl;
    EXPECT_EQ(SharedFolderPath(csidl == CSIDL_PERSONAL ? 2 : 3), "");
  }
  for (const char* name : {"Documents", "Music", "Videos", "Pictures", "Desktop"})
    EXPECT_FALSE(fs::exists(t / name)) << name;
  // Our own folders go below the data folder, which is made when missing.
  EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), t / "data");
  EXPECT_TRUE(fs::is_directory(t / "data"));
  fs::create_directories(t / "Documents");
  EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL), t / "Documents");
}

TEST(Filesystem, FolderThumbnailFillsCellsInOrder) {
  TTempDir t;
  WriteFile(t / "a.jpg", "wide");
  WriteFile(t / "b.jpg", "tall");
  WriteFile(t / "c.png", "broken");
  TBitmap32 folder(188, 156);
  folder.Clear(0xFF808080u);
  int calls = 0;
  auto load = [&](const std::string& path, int, int, TBitmap32& out) {
    ++calls;
    if (path.ends_with("a.jpg")) {
      out.SetSize(400, 100);  // wide: spans the cell's width
      out.Clear(0xFFFF0000u);
    } else if (path.ends_with("b.jpg")) {
      out.SetSize(100, 400);  // tall: spans the cell's height
      out.Clear(0xFF0000FFu);
    } else {
      return false;
    }
    return true;
  };
  const TBitmap32 thumb = MakeFolderThumbnail(t.Path(), folder, load);
  EXPECT_EQ(calls, 3);
  ASSERT_EQ(thumb.Width(), 188);
  // Cell 0 (12,21)-(91,79): 79 x Round(79 / 4) = 79 x 20, centred: top 21 + (58 - 20) / 2 = 40.
  EXPECT_EQ(thumb.Pixel(12, 40), 0xFFFF0000u);
  EXPECT_EQ(thumb.Pixel(90, 59), 0xFFFF0000u);
  EXPECT_EQ(thumb.Pixel(50, 39), 0xFF808080u);
  EXPECT_EQ(thumb.Pixel(50, 60), 0xFF808080u);
  // Cell 1 (96,21)-(175,79): Round(58 / 4) = 14 wide (14.5 to even), left 96 + (79 - 14) / 2 = 128.
  EXPECT_EQ(thumb.Pixel(128, 21), 0xFF0000FFu);
  EXPECT_EQ(thumb.Pixel(141, 78), 0xFF0000FFu);
  EXPECT_EQ(thumb.Pixel(127, 50), 0xFF808080u);
  EXPECT_EQ(thumb.Pixel(142, 50), 0xFF808080u);
  // The broken third picture leaves its cell alone.
  EXPECT_EQ(thumb.Pixel(50, 110), 0xFF808080u);
}

TEST(Filesystem, FolderThumbnailWithTheShippedFolderPicture) {
  const TBitmap32 folder = LoadPicture(ProgramDataDir() + "Resources/Dir.bmp");
  ASSERT_EQ(folder.Width(), 188);
  ASSERT_EQ(folder.Height(), 156);
  TTempDir t;
  TBitmap32 red(300, 200);
  red.Clear(0xFFFF0000u);
  SavePicturePng(t / "a.png", red);
  const TBitmap32 thumb = MakeFolderThumbnail(t.Path(), folder);
  EXPECT_EQ(thumb.Pixel(51, 50), 0xFFFF0000u);             // the first cell shows the picture
  EXPECT_EQ(thumb.Pixel(135, 50), folder.Pixel(135, 50));  // the second is empty
  EXPECT_EQ(MakeFolderThumbnail(t / "missing", folder), folder);
}

}  // namespace
}  // namespace lumetra
