// Only web pages and existing files reach the desktop handler.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "core/lang/NamedTexts.h"
#include "core/tests/TestUtil.h"
#include "core/ui/OpenUrl.h"

using namespace lumetra;
using namespace lumetra::test;

TEST(OpenUrl, OpenUrlOpensOnlyWebPagesAndExistingFiles) {
  TTempDir dir;
  WriteFileBytes(dir.File("a.txt"), "x");
  std::vector<std::pair<std::string, bool>> opened;
  SetUrlOpener([&](const std::string& url, bool local) {
    opened.emplace_back(url, local);
    return true;
  });
  EXPECT_GT(OpenUrl("https://example.invalid/page"), 32);
  EXPECT_GT(OpenUrl("HTTP://example.invalid/"), 32);
  EXPECT_GT(OpenUrl(dir.File("a.txt")), 32);
  EXPECT_LE(OpenUrl("javascript:alert(1)"), 32);
  EXPECT_LE(OpenUrl("file:///etc/passwd"), 32);
  EXPECT_LE(OpenUrl(dir.File("missing.txt")), 32);
  EXPECT_LE(OpenUrl(""), 32);
  SetUrlOpener(nullptr);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_FALSE(opened[0].second);
  EXPECT_TRUE(opened[2].second);
}

// What the user is told when an address does not open: a local name that is no regular file was
// not found; a file that is there, or a web address, that the desktop's handler did not take has
// no program to open it, and is named on one line. Nothing when it opened.
TEST(OpenUrl, AFailureSaysWhetherTheFileIsMissingOrNoProgramOpensIt) {
  TTempDir dir;
  WriteFileBytes(dir.File("help.html"), "<html></html>");
  WriteFileBytes(dir.File("line\nfeed.html"), "<html></html>");
  std::filesystem::create_directories(dir.File("folder"));
  const struct {
    std::string Address;
    bool Opens;
    std::string Said;
  } cases[] = {
      {dir.File("help.html"), true, ""},
      {dir.File("help.html"), false, MSG_NO_PROGRAM_OPENS + "\r\n" + dir.File("help.html")},
      {dir.File("line\nfeed.html"), false, MSG_NO_PROGRAM_OPENS + "\r\n" + dir.File("line\u23CEfeed.html")},
      {"https://example.invalid/page", false, MSG_NO_PROGRAM_OPENS + "\r\nhttps://example.invalid/page"},
      {dir.File("missing.html"), true, MSG_FILE_NOT_FOUND},
      {dir.File("missing.html"), false, MSG_FILE_NOT_FOUND},
      {dir.File("folder"), false, MSG_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Address + (c.Opens ? " opens" : " does not open"));
    SetUrlOpener([&c](const std::string&, bool) { return c.Opens; });
    EXPECT_EQ(OpenUrlFailure(c.Address), c.Said);
  }
  SetUrlOpener(nullptr);
}

// Showing a file in its folder by the same rule: the folder that holds it is asked for (a stand-in
// opener stands for the file manager too); nothing is said when it opened, a folder that is not
// there was not found, and one that no program opens is named on one line.
TEST(OpenUrl, ShowingAFileInItsFolderSaysWhetherTheFolderIsMissingOrNoProgramOpensIt) {
  TTempDir dir;
  std::filesystem::create_directories(dir.File("line\nfeed"));
  WriteFileBytes(dir.File("line\nfeed/show"), "x");
  const struct {
    std::string Path;
    bool Opens;
    std::vector<std::string> Asked;
    std::string Said;
  } cases[] = {
      {dir.File("line\nfeed/show"), true, {dir.File("line\nfeed")}, ""},
      {dir.File("line\nfeed/show"),
       false,
       {dir.File("line\nfeed")},
       MSG_NO_PROGRAM_OPENS + "\r\n" + dir.File("line\u23CEfeed")},
      {dir.File("line\nfeed"), false, {dir.Path()}, MSG_NO_PROGRAM_OPENS + "\r\n" + dir.Path()},
      {dir.File("gone/show"), true, {}, MSG_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path + (c.Opens ? " opens" : " does not open"));
    std::vector<std::string> asked;
    SetUrlOpener([&](const std::string& url, bool local) {
      EXPECT_TRUE(local);
      asked.push_back(url);
      return c.Opens;
    });
    EXPECT_EQ(ShowInFolderFailure(c.Path), c.Said);
    EXPECT_EQ(asked, c.Asked);
  }
  SetUrlOpener(nullptr);
}
