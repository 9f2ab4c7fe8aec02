// Only web pages and existing files reach the desktop handler.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "core/lang/NamedTexts.h"
#include "core/tests/OtherUser.h"
#include "core/tests/TestUtil.h"
#include "core/ui/OpenUrl.h"
#include "core/ui/testkit/FakeOpener.h"
#include "core/ui/testkit/WaitFor.h"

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

// The desktop's opener is followed to its end without anyone waiting for it: one that ends with a
// failure (xdg-open ends with 3 where no program is set up for the file) is said, with what it was
// asked to open, once it has ended; one killed by a signal is said to have ended abnormally (it
// never said whether a program is set up); one that ends well says nothing; one that stays (until
// the program it started is closed) holds nothing up.
TEST(OpenUrl, AnOpenerThatEndsWithAFailureIsSaidWithThePathOnceItHasEnded) {
  TTempDir dir;
  const std::string photo = dir.File("Sea\nshow.jpg");
  WriteFileBytes(photo, "x");
  const std::string shown = "\r\n" + dir.File("Sea\u23CEshow.jpg");
  const struct {
    const char* Then;
    bool Stays;
    std::string Said;  // before the name; empty: nothing is said
  } cases[] = {
      {"exit 3", false, MSG_NO_PROGRAM_OPENS},
      {"sleep 0.2; exit 0", false, {}},
      {"kill -SEGV $$", false, MSG_OPENER_ENDED_ABNORMALLY},
      {"exec sleep 600", true, MSG_OPENER_ENDED_ABNORMALLY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Then);
    TRecordingNotifier notifier;
    const TFakeOpener opener(dir.File("opener"), c.Then);
    EXPECT_EQ(OpenUrlFailure(photo), "");
    ASSERT_TRUE(WaitFor([&] { return opener.Started(); }));
    EXPECT_EQ(opener.Asked(), photo);
    if (c.Stays) {
      EXPECT_FALSE(opener.Reaped());
      EXPECT_TRUE(notifier.messages.empty());
      ::kill(opener.Pid(), SIGTERM);
    }
    ASSERT_TRUE(WaitFor([&] { return opener.Reaped(); })) << "the opener was not reaped";
    // Told before it was reaped: the message waits in the event queue at most.
    QCoreApplication::processEvents();
    EXPECT_EQ(notifier.messages,
              c.Said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Said + shown});
  }
}

// A web address goes to the same opener, and its failure names the address.
TEST(OpenUrl, AWebAddressThatNoProgramOpensIsSaid) {
  TTempDir dir;
  TRecordingNotifier notifier;
  const TFakeOpener opener(dir.File("opener"), "exit 3");
  EXPECT_GT(OpenUrl("https://example.invalid/page"), 32);
  ASSERT_TRUE(WaitFor([&] { return opener.Reaped(); }));
  QCoreApplication::processEvents();  // its end is told before it is reaped
  EXPECT_EQ(opener.Asked(), "https://example.invalid/page");
  EXPECT_EQ(notifier.messages,
            std::vector<std::string>{MSG_NO_PROGRAM_OPENS + "\r\nhttps://example.invalid/page"});
}

// A folder that is there but may not be entered, or one below it, is not said to be missing: the
// user is told that access to it is denied, with the folder, and nothing is opened.
TEST(OpenUrl, ShowingAFileInAFolderThatMayNotBeEnteredSaysAccessIsDenied) {
  TTempDir dir;
  const std::string locked = dir.File("locked");
  std::filesystem::create_directories(locked + "/inner");
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const auto said = AsUnprivilegedUser(dir.Path(), [&] {
    std::string asked;
    SetUrlOpener([&](const std::string& url, bool) {
      asked += url + ";";
      return true;
    });
    std::string text = ShowInFolderFailure(locked + "/show") + "|" +
                       ShowInFolderFailure(locked + "/inner/show") + "|" +
                       ShowInFolderFailure(dir.File("gone/show")) + "|" + asked;
    SetUrlOpener(nullptr);
    return text;
  });
  ::chmod(locked.c_str(), 0755);
  if (!said) GTEST_SKIP() << "the test folder cannot be reached by another user";
  EXPECT_EQ(*said, MSG_ACCESS_DENIED + "\r\n" + locked + "|" + MSG_ACCESS_DENIED + "\r\n" + locked +
                       "/inner|" + MSG_FILE_NOT_FOUND + "|");
}
