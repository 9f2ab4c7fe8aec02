// The settings lock between programs that save at once: a waiter beside a program that saves back
// to back, a program that was held up between its read and its write, and a lock file that is no
// regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "core/services/vx_registry.h"
#include "platform/testkit/NotRegularFiles.h"

using namespace lumetra;
using namespace lumetra::test;

namespace {

// Waits until done() holds; false after a deadline that only ends a hung test.
template <class F>
bool WaitUntil(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A program (a thread with a settings object of its own) saves again and again, each save right
// after the last and slow; another one saves a value now and then. Each of those values is in the file
// after the first program saved twice more.
TEST(SettingsLock, AValueSavedBesideAProgramThatSavesBackToBackIsKept) {
  TTempDir dir;
  const std::string path = dir.File("Lumetra.conf");
  std::atomic<bool> stop{false};
  std::atomic<int> flushes{0};
  std::thread flusher([&] {
    TSettingsFile settings;
    if (!settings.Open(path)) return;
    for (int i = 0; !stop; ++i) {
      settings.WriteString("Counter", std::to_string(i));
      // Each save takes a while under the lock, as on a slow disk: a merge step runs there (it
      // runs once at once as well, when it is given, and then goes quickly).
      bool underTheLock = false;
      settings.MergeList("Slow", [&underTheLock](ISettingsStore&) {
        if (underTheLock) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      });
      underTheLock = true;
      if (settings.Flush()) ++flushes;
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return flushes >= 2; }));

  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TSettingsFile waiter;
    ASSERT_TRUE(waiter.Open(path));
    waiter.WriteString("Waiter" + std::to_string(round), "kept");
    ASSERT_TRUE(waiter.Flush());
    const int seen = flushes;
    ASSERT_TRUE(WaitUntil([&] { return flushes >= seen + 2; }));
    TSettingsFile after;
    ASSERT_TRUE(after.Open(path));
    for (int r = 0; r <= round; ++r) EXPECT_EQ(after.ReadString("Waiter" + std::to_string(r)), "kept") << r;
  }
  stop = true;
  flusher.join();
}

// A program is held up (stopped, in a debugger) after it read the file under the lock and before it
// wrote it; another one gives up waiting for the lock and saves. The first one, going on, finds the
// file replaced since its read: it reads and merges again, and both programs' values stay.
TEST(SettingsLock, AProgramHeldUpBetweenItsReadAndItsWriteKeepsWhatAnotherSavedMeanwhile) {
  TTempDir dir;
  const std::string path = dir.File("Lumetra.conf");
  {
    TSettingsFile start(path);
    start.WriteString("ShellW", "185");
    ASSERT_TRUE(start.Flush());
  }
  TSettingsFile held, other;
  ASSERT_TRUE(held.Open(path));
  ASSERT_TRUE(other.Open(path));
  held.WriteString("Path", "/home/u/Фото");
  other.WriteString("PanelW", "640");
  // A merge step runs at once and again inside the flush, after the read and before the write:
  // the second time the other program saves there.
  int runs = 0;
  bool otherSaved = false;
  held.MergeList("Pause", [&](ISettingsStore&) {
    if (++runs == 2) otherSaved = other.Flush();
  });
  ASSERT_TRUE(held.Flush());
  EXPECT_TRUE(otherSaved);

  TSettingsFile after;
  ASSERT_TRUE(after.Open(path));
  EXPECT_EQ(after.ReadString("Path"), "/home/u/Фото");
  EXPECT_EQ(after.ReadString("PanelW"), "640");
  EXPECT_EQ(after.ReadString("ShellW"), "185");
}

// A lock file that is no regular file of its own (a FIFO, a link to a FIFO, a folder, a link to
// another program's regular file, a link that leads nowhere) gives no lock: the flush neither
// waits on it nor follows the link (it locks no file the link leads to and makes none where it
// leads nowhere), and saves as it does without a lock; the lock file is left as it is.
TEST(SettingsLock, ALockFileThatIsNoRegularFileHoldsNoFlushUp) {
  TTempDir dir;
  const test::TNotRegularFiles special(dir.Path(), ".lock");
  const std::string lockEnd = ".lock";
  struct TLockFile {
    std::string Kind, Path;
    std::string Target;  // where a link leads; empty: not a link of ours
  };
  std::vector<TLockFile> lockFiles;
  for (const auto& f : special.Files()) {
    // The settings whose lock file it is (the device has no such name).
    if (f.Path.ends_with(lockEnd) && f.Path.rfind(dir.Path(), 0) == 0)
      lockFiles.push_back({f.Kind, f.Path, ""});
  }
  const std::string other = dir.File("other program's file");
  WriteFileBytes(other, "not ours");
  lockFiles.push_back({"link to a regular file", dir.File("to-file.lock"), other});
  lockFiles.push_back({"link that leads nowhere", dir.File("dangling.lock"), dir.File("nowhere")});
  for (const TLockFile& f : lockFiles)
    if (!f.Target.empty()) std::filesystem::create_symlink(f.Target, f.Path);
  // Whether the file a link leads to is left as it was: not made, not locked (a lock of our own
  // taken through another open of it would fail).
  auto untouched = [](const TLockFile& f) {
    if (f.Target.empty()) return true;
    const int fd = ::open(f.Target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return f.Target.ends_with("nowhere");
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free && !f.Target.ends_with("nowhere");
  };
  int tried = 0;
  for (const TLockFile& f : lockFiles) {
    SCOPED_TRACE(f.Kind);
    ++tried;
    const std::string path = f.Path.substr(0, f.Path.size() - lockEnd.size());
    struct stat before {};
    ASSERT_EQ(::lstat(f.Path.c_str(), &before), 0);
    auto settings = std::make_shared<TSettingsFile>();
    ASSERT_TRUE(settings->Open(path));
    settings->WriteString("Lock", f.Kind);
    // A merge step runs at once and again inside the flush, where the lock is held.
    auto probes = std::make_shared<std::vector<bool>>();
    settings->MergeList("Probe",
                        [probes, &f, untouched](ISettingsStore&) { probes->push_back(untouched(f)); });
    const auto flushed = special.WithinDeadline([settings] { return settings->Flush(); });
    ASSERT_TRUE(flushed.has_value()) << "the flush hung";
    EXPECT_TRUE(*flushed);
    ASSERT_GE(probes->size(), 2u);
    EXPECT_TRUE(probes->back()) << "the file the link leads to is locked or made during the flush";
    EXPECT_TRUE(untouched(f));
    TSettingsFile after;
    ASSERT_TRUE(after.Open(path));
    EXPECT_EQ(after.ReadString("Lock"), f.Kind);
    // Saved again, it keeps what it saved before.
    settings->WriteString("Again", "yes");
    const auto again = special.WithinDeadline([settings] { return settings->Flush(); });
    ASSERT_TRUE(again.has_value()) << "the second flush hung";
    ASSERT_TRUE(after.Open(path));
    EXPECT_EQ(after.ReadString("Lock"), f.Kind);
    EXPECT_EQ(after.ReadString("Again"), "yes");
    struct stat now {};
    ASSERT_EQ(::lstat(f.Path.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode, before.st_mode);
    EXPECT_EQ(now.st_ino, before.st_ino);
    EXPECT_TRUE(untouched(f));
  }
  EXPECT_EQ(tried, 5);
  EXPECT_EQ(ReadFileBytes(other), "not ours");
}

}  // namespace
