/*
 * Unit tests of the DVD helper functions: removing a folder tree, taking a drive letter from a
 * drive description, resolving paths and choosing the temporary folder, escaping XML, and cleaning
 * ISO 9660 volume labels. Each test builds its input either in a scratch folder or in a table of
 * cases, then checks the results with gtest expectations. The temporary-folder test sets and then
 * unsets TMPDIR through a scoped environment object.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TestMedia.h"
#include "converter/TempFolder.h"
#include "converter/dvd/DvdServices.h"
#include "platform/testkit/ScopedEnvironment.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// Creates or truncates the file and writes one byte, so the deletion tests have a real file with
// content.
void Touch(const std::string& path) {
  std::ofstream(path) << "x";
}

TEST(DeleteFolderTree, RemovesNestedAndReadOnlyEntriesButNeverFollowsLinks) {
  test::TScratchDir dir;
  const std::string tree = dir.File("tree"), outside = dir.File("outside");
  fs::create_directories(tree + "/a/b/c");
  fs::create_directories(outside);
  Touch(outside + "/keep.txt");
  Touch(tree + "/file.txt");
  Touch(tree + "/a/b/c/deep.txt");
  Touch(tree + "/a/readonly.txt");
  ::chmod((tree + "/a/readonly.txt").c_str(), 0444);
  ::chmod((tree + "/a/b").c_str(), 0555);  // a folder that cannot be written
  // The tree holds two links to things outside it, one to a folder and one to a file. Deletion
  // must remove the links themselves, so keep.txt surviving shows that neither link was followed.
  fs::create_directory_symlink(outside, tree + "/link-to-outside");
  fs::create_symlink(outside + "/keep.txt", tree + "/a/link-to-file");

  // A trailing slash on the folder is accepted. Success here also means the read-only file and the
  // unwritable folder a/b were removed.
  EXPECT_TRUE(DeleteFolderTree(tree + "/"));
  EXPECT_FALSE(fs::exists(tree));
  // What the links pointed at is left alone.
  EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
}

TEST(DeleteFolderTree, EmptyFolderGoesAndLinksOrFilesGivenAsTheFolderAreRefused) {
  test::TScratchDir dir;
  fs::create_directory(dir.File("empty"));
  EXPECT_TRUE(DeleteFolderTree(dir.File("empty")));
  EXPECT_FALSE(fs::exists(dir.File("empty")));

  fs::create_directory(dir.File("real"));
  Touch(dir.File("real/x"));
  // A link is refused as the folder to delete even though it leads to a real folder, and the
  // folder it leads to is left untouched.
  fs::create_directory_symlink(dir.File("real"), dir.File("alias"));
  EXPECT_FALSE(DeleteFolderTree(dir.File("alias")));
  EXPECT_TRUE(fs::exists(dir.File("real/x")));
  Touch(dir.File("plain"));
  // A plain file, a missing path and an empty path are each refused with false.
  EXPECT_FALSE(DeleteFolderTree(dir.File("plain")));
  EXPECT_FALSE(DeleteFolderTree(dir.File("missing")));
  EXPECT_FALSE(DeleteFolderTree(""));
}

TEST(DriveLetterOf, TakesTheCharacterAfterTheFirstComma) {
  const struct {
    const char* description;
    char letter;
  } cases[] = {{"0:1:0,E: HL-DT-ST", 'E'}, {"a,b,c", 'b'}, {"no comma", '\0'}, {"ends,", '\0'}, {"", '\0'}};
  // Only the character right after the first comma counts: "a,b,c" gives 'b', not 'c'. A missing
  // comma, a comma at the very end, or an empty string gives '\0'.
  for (const auto& c : cases) EXPECT_EQ(DriveLetterOf(c.description), c.letter) << c.description;
}

TEST(LongPaths, ResolveLinksAndTrimOrKeepWhatCannotBeResolved) {
  test::TScratchDir dir;
  fs::create_directory(dir.File("target"));
  fs::create_directory_symlink(dir.File("target"), dir.File("link"));
  // Spaces around the path are trimmed and the link resolves to its canonical target. A path that
  // does not exist comes back trimmed but otherwise as given.
  EXPECT_EQ(GetLongPath("  " + dir.File("link") + " "), fs::canonical(dir.File("target")).string());
  EXPECT_EQ(GetLongPath(" /no/such/path "), "/no/such/path");
  const std::string temp = GetTempFolderLong();
  ASSERT_FALSE(temp.empty());
  // The folder is always returned ending in a slash.
  EXPECT_EQ(temp.back(), '/');
  EXPECT_TRUE(fs::is_directory(temp));
}

// The DVD's temporaries go where the video's do: one rule for large temporary files, $TMPDIR
// when it is set (through a link, the folder it leads to), else /var/tmp when it can be written.
TEST(LongPaths, TheDvdTemporaryFolderIsTheVideosOne) {
  test::TScratchDir dir;
  fs::create_directory(dir.File("real"));
  fs::create_directory_symlink(dir.File("real"), dir.File("link"));
  const std::string real = fs::canonical(dir.File("real")).string() + "/";
  test::TScopedEnvironment environment;
  environment.Set("TMPDIR", dir.File("link"));
  {
    TTempFolder video;
    video.Create("lumetra-test");
    // Climbing twice with parent_path from the video's temporary folder must reach the same real
    // folder that GetTempFolderLong gives while TMPDIR leads there through a link.
    const std::string videoFolder = fs::path(video.Path()).parent_path().parent_path().string();
    EXPECT_EQ(GetTempFolderLong(), real);
    EXPECT_EQ(GetLongPath(videoFolder) + "/", real);
  }
  environment.Unset("TMPDIR");
  // With TMPDIR unset, both follow LargeTempFolder. /var/tmp is compared only where this process
  // may write to it and enter it.
  EXPECT_EQ(GetTempFolderLong(), GetLongPath(LargeTempFolder()) + "/");
  if (::access("/var/tmp", W_OK | X_OK) == 0) {
    EXPECT_EQ(GetTempFolderLong(), GetLongPath("/var/tmp") + "/");
  }
}

TEST(XmlEscape, EntitiesForMarkupAndNoControlCharacters) {
  EXPECT_EQ(XmlEscape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
  // The tab is kept, the control characters \x01 and \x1f are dropped, and non-ASCII text passes
  // through unchanged.
  EXPECT_EQ(XmlEscape("Слайд-шоу\tok\x01\x1f"), "Слайд-шоу\tok");
  EXPECT_EQ(XmlEscape(""), "");
}

TEST(MakeVolumeLabel, KeepsWhatIso9660AllowsAndFallsBackToTheDefault) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"DVD Slide Show", "DVD Slide Show"},
      {"Tom & Jerry's \"Best\" <2024>", "Tom & Jerry's _Best_ _2024_"},
      {"Отпуск 2024", "_ 2024"},
      {"Отпуск", "DVD Slide Show"},
      {"   ", "DVD Slide Show"},
      {"A very long volume label that goes past thirty-two", "A very long volume label that go"},
      {"a/b\\c", "a_b_c"},
  };
  // As the cases show, quotes, angle brackets and both kinds of slash become underscores while &
  // and the apostrophe stay. A run of non-ASCII letters becomes a single underscore. A label of
  // only non-ASCII letters, or only spaces, falls back to the default.
  for (const auto& c : cases) {
    const std::string label = MakeVolumeLabel(c.in);
    EXPECT_EQ(label, c.out) << c.in;
    // The long case is cut to exactly 32 characters, and every label stays within 32 bytes.
    EXPECT_LE(label.size(), 32u);
  }
}

}  // namespace
}  // namespace lumetra
