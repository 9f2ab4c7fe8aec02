#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <future>

#include "TestUtil.h"
#include "core/services/vx_registry.h"
#include "core/services/vx_utils.h"

using namespace lumetra;
using namespace lumetra::test;

TEST(Utils, Durations) {
  EXPECT_EQ(FormatDurationMs(3600000 + 2 * 60000 + 3000 + 4), "1:02:03.004");
  EXPECT_EQ(FormatDurationMs(25 * 3600000), "25:00:00.000");
  EXPECT_EQ(FormatDurationMs(0), "0:00:00.000");
  EXPECT_EQ(FormatDuration(3600000 + 2 * 60000 + 3000 + 4), "1:02:03");
  // Long totals keep their hours: past 2^31 ms (about 596 hours) and past 2^32 ms alike.
  EXPECT_EQ(FormatDuration(std::int64_t(2147483647) * 2), "1193:02:47");
  EXPECT_EQ(FormatDuration((std::int64_t(1) << 32) + 61000), "1193:03:48");
}

TEST(Utils, ZeroPadAndIndexOfText) {
  EXPECT_EQ(ZeroPad(7, 3), "007");
  EXPECT_EQ(ZeroPad(1234, 3), "1234");
  EXPECT_EQ(ZeroPad(0, 0), "0");
  const std::vector<std::string> list = {"Alpha", "Привет", "beta"};
  EXPECT_EQ(IndexOfText("пРИВЕТ", &list), 1);
  EXPECT_EQ(IndexOfText("BETA", &list), 2);
  EXPECT_EQ(IndexOfText("gamma", &list), -1);
  EXPECT_EQ(IndexOfText("alpha", nullptr), -1);
  EXPECT_TRUE(SameText("ЁЖИК", "ёжик"));
  EXPECT_FALSE(SameText("ёжик", "ежик"));
}

TEST(Utils, ClampFloatText) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
  EXPECT_EQ(ClampFloatText("15", 1, 10), "10");
  EXPECT_EQ(ClampFloatText("0,5", 1, 10), "1");
  EXPECT_EQ(ClampFloatText("2.5", 1, 10), "2.5");
  EXPECT_EQ(ClampFloatText("2,25", 1, 10), "2.25");
  EXPECT_EQ(ClampFloatText("abc", 1, 10), "10");
  EXPECT_EQ(ClampFloatText("", 1, 10), "");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Utils, MessagesGoThroughTheNotifier) {
  TRecordingNotifier n;
  EXPECT_EQ(ShowMessageBox("text", MB_ICONERROR), IDOK);
  ASSERT_EQ(n.messages.size(), 1u);
  EXPECT_EQ(n.flags[0], 16);
}

TEST(SettingsFile, RoundTripAndDamage) {
  TTempDir dir;
  const std::string path = dir.File("Lumetra.conf");
  {
    TSettingsFile f(path);
    f.WriteString("Path", "/home/u/Фото");
    f.WriteString("F_NAME0", "line1\nline2\\end");
    f.WriteString("odd=key", "v=w");
    f.WriteInteger("PanelW", -250);
    ASSERT_TRUE(f.Flush());
  }
  TSettingsFile g;
  ASSERT_TRUE(g.Open(path));
  EXPECT_EQ(g.ReadString("Path"), "/home/u/Фото");
  EXPECT_EQ(g.ReadString("F_NAME0"), "line1\nline2\\end");
  EXPECT_EQ(g.ReadString("odd=key"), "v=w");
  EXPECT_EQ(g.ReadInteger("PanelW"), -250);
  EXPECT_FALSE(g.ReadString("Missing"));
  g.DeleteValue("Path");
  ASSERT_TRUE(g.Flush());
  TSettingsFile h;
  ASSERT_TRUE(h.Open(path));
  EXPECT_FALSE(h.ValueExists("Path"));

  // Damaged content: binary junk and lines without "=" are skipped, the rest stays readable.
  static const char kDamaged[] = "garbage\x01\xff\n=novalue\nLanguage=English\r\n\x00\x00zz";
  WriteFileBytes(path, std::string(kDamaged, sizeof kDamaged - 1));
  TSettingsFile d;
  ASSERT_TRUE(d.Open(path));
  EXPECT_EQ(d.ReadString("Language"), "English");
  EXPECT_FALSE(d.ReadInteger("Language"));
  // A missing file is an empty store.
  TSettingsFile e;
  EXPECT_TRUE(e.Open(dir.File("none.conf")));
}

// A settings file that cannot be read says why, in the system's words, for the message that names
// it; one that was read, or is not there, has no reason.
TEST(SettingsFile, AFileThatCannotBeReadSaysWhy) {
  TTempDir dir;
  std::filesystem::create_directories(dir.File("folder.conf"));
  ASSERT_EQ(::mkfifo(dir.File("fifo.conf").c_str(), 0600), 0);
  WriteFileBytes(dir.File("large.conf"), std::string(TSettingsFile::kMaxFileSize + 1, 'x'));
  WriteFileBytes(dir.File("good.conf"), "Language=English\n");
  const struct {
    const char* File;
    bool Read;
    std::string Why;
  } cases[] = {
      {"folder.conf", false, "Is a directory"},
      {"fifo.conf", false, "not a regular file"},
      {"large.conf", false, "File too large"},
      {"good.conf", true, ""},
      {"none.conf", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TSettingsFile f;
    EXPECT_EQ(f.Open(dir.File(c.File)), c.Read);
    EXPECT_EQ(f.ReadFailed(), !c.Read);
    EXPECT_EQ(f.ReadError(), c.Why);
  }
}

TEST(SettingsFile, OpenSettingsKeyCreatesTheFolders) {
  TTempDir dir;
  test::TScopedEnvironment config{{"XDG_CONFIG_HOME", dir.File("cfg")}};
  TSettingsFile f;
  EXPECT_EQ(OpenSettingsKey(f, true), 0);
  EXPECT_EQ(f.Path(), dir.File("cfg") + "/Velk Software/Lumetra/Lumetra.conf");
  f.WriteString("Update", "1");
  EXPECT_TRUE(f.Flush());
  TSettingsFile g;
  EXPECT_EQ(OpenSettingsKey(g, true), 0);
  EXPECT_EQ(g.ReadString("Update"), "1");
  // A folder that cannot be made counts as failed.
  WriteFileBytes(dir.File("blocked"), "");
  config.Set("XDG_CONFIG_HOME", dir.File("blocked"));
  TSettingsFile h;
  EXPECT_EQ(OpenSettingsKey(h, true), 2);
}

// Two editors with one home: each holds the settings from its start and flushes what it wrote.
TEST(SettingsFile, TwoProgramsKeepEachOthersValues) {
  TTempDir dir;
  const std::string path = dir.File("Lumetra.conf");
  {
    TSettingsFile start(path);
    start.WriteString("Projects", "0");
    start.WriteString("ShellW", "185");
    start.WriteString("Update", "old");
    ASSERT_TRUE(start.Flush());
  }
  TSettingsFile first, second;
  ASSERT_TRUE(first.Open(path));
  ASSERT_TRUE(second.Open(path));
  first.WriteString("FAVORITES", "1");
  first.WriteString("F_PATH0", "/home/u/Фото");
  first.WriteString("Projects", "1");
  first.DeleteValue("Update");
  ASSERT_TRUE(first.Flush());
  second.WriteString("Path", "/home/u/Видео");
  second.WriteString("Projects", "0");  // the value second read, written again: it still counts
  ASSERT_TRUE(second.Flush());
  // After its flush an object reads the merged file.
  EXPECT_EQ(second.ReadString("F_PATH0"), "/home/u/Фото");
  EXPECT_FALSE(second.ValueExists("Update"));

  TSettingsFile after;
  ASSERT_TRUE(after.Open(path));
  EXPECT_EQ(after.ReadString("FAVORITES"), "1");
  EXPECT_EQ(after.ReadString("F_PATH0"), "/home/u/Фото");
  EXPECT_EQ(after.ReadString("Path"), "/home/u/Видео");
  EXPECT_EQ(after.ReadString("Projects"), "0");  // both wrote it: the later flush's value
  EXPECT_EQ(after.ReadString("ShellW"), "185");  // nobody wrote it
  EXPECT_FALSE(after.ValueExists("Update"));     // deleted by first, untouched by second

  // A flush with nothing written leaves the file alone; a key deleted and written again is kept.
  const std::string text = ReadFileBytes(path);
  EXPECT_TRUE(first.Flush());
  EXPECT_EQ(ReadFileBytes(path), text);
  first.DeleteValue("Path");
  first.WriteString("Path", "/tmp");
  ASSERT_TRUE(first.Flush());
  ASSERT_TRUE(after.Open(path));
  EXPECT_EQ(after.ReadString("Path"), "/tmp");
  EXPECT_EQ(after.ReadString("FAVORITES"), "1");
}

// Two processes flush in turns as fast as they can: no write is lost and the file stays whole.
TEST(SettingsFile, InterleavedFlushesOfTwoProcessesLoseNothing) {
  TTempDir dir;
  const std::string path = dir.File("Lumetra.conf");
  constexpr int kProcesses = 2;
  constexpr int kFlushes = 100;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t children[kProcesses] = {};
  for (int c = 0; c < kProcesses; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      ::close(go[1]);
      char byte;
      // Both start together, when the parent closes the pipe.
      if (::read(go[0], &byte, 1) != 0) ::_exit(2);
      TSettingsFile settings;
      if (!settings.Open(path)) ::_exit(3);
      const std::string own = "Child" + std::to_string(c) + "_";
      for (int i = 0; i < kFlushes; ++i) {
        settings.WriteString(own + std::to_string(i), std::string(i % 7, 'x') + "\n=" + std::to_string(i));
        settings.WriteString("Shared", own + std::to_string(i));
        if (i > 0 && i % 10 == 0) settings.DeleteValue(own + std::to_string(i - 1));
        if (!settings.Flush()) ::_exit(4);
      }
      ::_exit(0);
    }
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t child : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const std::string text = ReadFileBytes(path);
  EXPECT_EQ(text.rfind("# Lumetra settings\n", 0), 0u);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  TSettingsFile after;
  ASSERT_TRUE(after.Open(path));
  for (int c = 0; c < kProcesses; ++c) {
    const std::string own = "Child" + std::to_string(c) + "_";
    for (int i = 0; i < kFlushes; ++i) {
      const bool deleted = i % 10 == 9 && i + 1 < kFlushes;
      if (deleted)
        EXPECT_FALSE(after.ValueExists(own + std::to_string(i))) << own << i;
      else
        EXPECT_EQ(after.ReadString(own + std::to_string(i)),
                  std::string(i % 7, 'x') + "\n=" + std::to_string(i))
            << own << i;
    }
  }
  const auto shared = after.ReadString("Shared");
  ASSERT_TRUE(shared);
  EXPECT_TRUE(*shared == "Child0_" + std::to_string(kFlushes - 1) ||
              *shared == "Child1_" + std::to_string(kFlushes - 1))
      << *shared;
}

// A program that holds the settings lock and never lets it go (stopped or hung) does not stop
// another one's flush: after a bounded wait that one saves all the same, merged with the file.
TEST(SettingsFile, FlushGoesOnWhileAnotherProcessHoldsTheLock) {
  TTempDir dir;
  const std::string path = dir.File("Lumetra.conf");
  {
    TSettingsFile start(path);
    start.WriteString("ShellW", "185");
    ASSERT_TRUE(start.Flush());
  }
  TSettingsFile settings;
  ASSERT_TRUE(settings.Open(path));
  int held[2], release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(held[0]);
    ::close(release[1]);
    const int fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(2);
    char byte = 1;
    if (::write(held[1], &byte, 1) != 1) ::_exit(3);
    // Holds the lock until the test closes its end of the pipe (or ends).
    while (::read(release[0], &byte, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(held[1]);
  ::close(release[0]);
  char byte = 0;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  ::close(held[0]);

  settings.WriteString("Path", "/home/u/Фото");
  auto flushed = std::async(std::launch::async, [&settings] { return settings.Flush(); });
  const bool returned = flushed.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // The holder ends (which lets a flush still waiting go on) before anything is asserted.
  ::close(release[1]);
  int status = -1;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(returned) << "the flush waited for the lock as long as it was held";
  EXPECT_TRUE(flushed.get());

  const std::string text = ReadFileBytes(path);
  EXPECT_EQ(text.rfind("# Lumetra settings\n", 0), 0u);
  TSettingsFile after;
  ASSERT_TRUE(after.Open(path));
  EXPECT_EQ(after.ReadString("Path"), "/home/u/Фото");
  EXPECT_EQ(after.ReadString("ShellW"), "185");
}
