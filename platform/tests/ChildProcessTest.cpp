#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/ChildProcess.h"
#include "platform/testkit/Deadline.h"
#include "platform/testkit/ScopedEnvironment.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

using test::TScratchDir;

std::string Sh() {
  return FindProgram("sh");
}

TEST(RunChild, ExitStatusLinesEnvironmentAndFolder) {
  TScratchDir dir;
  std::vector<std::string> lines;
  TChildOptions o;
  // The arguments reach the program as they are: no shell reads them.
  o.Args = {Sh(), "-c", "echo \"$1\"; echo \"$VIDEO_FORMAT\" >&2; printf 'a\\rb\\n'; pwd; exit 3", "sh",
            "it's $HOME; `x` & <y>"};
  o.Env = {"VIDEO_FORMAT=PAL"};
  o.WorkingDir = dir.Path();
  o.OnLine = [&](const std::string& l) { lines.push_back(l); };
  const TChildResult r = RunChild(o);
  EXPECT_EQ(r.State, TChildState::csExited);
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_FALSE(r.Succeeded());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "it's $HOME; `x` & <y>");
  EXPECT_EQ(lines[1], "PAL");
  EXPECT_EQ(lines[2], "a");
  EXPECT_EQ(lines[3], "b");
  EXPECT_EQ(fs::canonical(lines[4]), fs::canonical(dir.Path()));
}

// The descriptors above the standard three that the shell of a child holds.
const char kListDescriptors[] =
    "n=3; while [ $n -lt 1024 ]; do [ -e /proc/$$/fd/$n ] && echo $n; n=$((n+1)); done; exit 0";

// A tool gets its standard descriptors only, also when the program holds one that a library
// opened without close-on-exec.
TEST(RunChild, AToolInheritsOnlyTheStandardDescriptors) {
  const int leaky = ::dup(2);  // dup never sets close-on-exec
  ASSERT_GE(leaky, 3);
  std::vector<std::string> lines;
  TChildOptions o;
  o.Args = {Sh(), "-c", kListDescriptors};
  o.OnLine = [&](const std::string& l) { lines.push_back(l); };
  const TChildResult r = RunChild(o);
  ::close(leaky);
  ASSERT_TRUE(r.Succeeded()) << r.Error;
  EXPECT_EQ(lines, std::vector<std::string>{});
}

TEST(RunChild, StandardInputAndOutputFiles) {
  TScratchDir dir;
  const std::string in = dir / "in", out = dir / "out";
  test::WriteFileBytes(in, "hello\nworld\n");
  TChildOptions o;
  o.Args = {FindProgram("cat")};
  o.StdinFile = in;
  o.StdoutFile = out;
  const TChildResult r = RunChild(o);
  ASSERT_TRUE(r.Succeeded()) << r.Error;
  EXPECT_EQ(test::ReadFileBytes(out), "hello\nworld\n");
  // A missing input is reported, and nothing runs.
  o.StdinFile = dir / "missing";
  EXPECT_EQ(RunChild(o).State, TChildState::csNotStarted);
}

TEST(RunChild, StopAndTimeoutEndTheToolAndWhatItStarted) {
  TScratchDir dir;
  const std::string marker = dir / "late";
  std::atomic<bool> stop{false};
  TChildOptions o;
  // A child of the tool that would write the marker after the tool is ended.
  o.Args = {Sh(), "-c", "(sleep 3; touch '" + marker + "') & sleep 30"};
  o.Stop = &stop;
  int polls = 0;
  o.OnPoll = [&] {
    if (++polls == 3) stop = true;
  };
  auto start = std::chrono::steady_clock::now();
  TChildResult r = RunChild(o);
  EXPECT_EQ(r.State, TChildState::csStopped);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  o.Stop = nullptr;
  o.OnPoll = nullptr;
  o.TimeoutMs = 300;
  start = std::chrono::steady_clock::now();
  r = RunChild(o);
  EXPECT_EQ(r.State, TChildState::csTimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ::sleep(4);
  EXPECT_FALSE(fs::exists(marker));
}

TEST(RunChild, ProgramsAreRunOnlyByAbsolutePath) {
  TChildOptions o;
  o.Args = {"sh", "-c", "true"};
  EXPECT_EQ(RunChild(o).State, TChildState::csNotStarted);
  o.Args = {"/no/such/program"};
  const TChildResult r = RunChild(o);
  EXPECT_EQ(r.State, TChildState::csNotStarted);
  EXPECT_NE(r.Error.find("/no/such/program"), std::string::npos);
  o.Args = {Sh(), "-c", "kill -9 $$"};
  EXPECT_EQ(RunChild(o).State, TChildState::csSignalled);
}

// A server of ours keeps our standard descriptors and gets the ones it is handed under their
// numbers (one under its own number too), and none of ours besides, close-on-exec or not.
TEST(StartChild, AServerGetsItsDescriptorsUnderTheirNumbersAndNoOtherOfOurs) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const int leaky = ::dup(2);  // dup never sets close-on-exec
  ASSERT_GE(leaky, 3);
  const int same = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 40);
  ASSERT_GE(same, 40);
  // The shell prints where its standard output goes, then lists its descriptors into the pipe.
  const std::string script =
      std::string("o=$(readlink /proc/$$/fd/1); exec >&3; echo \"$o\"; ") + kListDescriptors;
  std::string error;
  const pid_t pid = StartChild({Sh(), "-c", script}, {{fds[1], 3}, {same, same}}, error);
  ::close(fds[1]);
  ::close(same);
  ::close(leaky);
  ASSERT_GT(pid, 0) << error;
  std::string out;
  char buf[256];
  for (ssize_t got; (got = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(got));
  ::close(fds[0]);
  EndChild(pid, 5000);
  EXPECT_EQ(out, fs::read_symlink("/proc/self/fd/1").string() + "\n3\n" + std::to_string(same) + "\n");
}

TEST(StartChild, EndChildWaitsThenForcesAndReaps) {
  struct TCase {
    const char* name;
    const char* script;
    bool reapFirst;  // the caller has reaped it already
    int waitMs;
    std::chrono::milliseconds atLeast, below;
  };
  using std::chrono::milliseconds;
  const TCase cases[] = {
      {"ends on its own", "exit 0", false, 20000, milliseconds(0), milliseconds(10000)},
      {"does not end: killed after the wait", "exec sleep 60", false, 300, milliseconds(300),
       milliseconds(10000)},
      {"reaped by the caller", "exit 0", true, 20000, milliseconds(0), milliseconds(10000)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const pid_t pid = StartChild({Sh(), "-c", c.script}, {}, error);
    ASSERT_GT(pid, 0) << error;
    if (c.reapFirst) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    const auto start = std::chrono::steady_clock::now();
    EndChild(pid, c.waitMs);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, c.atLeast);
    EXPECT_LT(took, c.below);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1) << "not reaped";
  }
}

TEST(StartChild, WhatCannotBeStartedSaysWhy) {
  std::string error;
  EXPECT_EQ(StartChild({"/no/such/program"}, {}, error), -1);
  EXPECT_NE(error.find("/no/such/program"), std::string::npos);
  error.clear();
  EXPECT_EQ(StartChild({Sh(), "-c", "exit 0"}, {{2, 2}}, error), -1) << "a standard descriptor is ours";
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(StartChild({}, {}, error), -1);
}

// What a watch was told, read from the test's thread while the watch's own thread tells it.
struct TToldEnd {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<TChildEnd> Ends;
  TChildWatch::TOnEnd Teller() {
    return [this](const TChildEnd& end) {
      std::lock_guard lock(Mutex);
      Ends.push_back(end);
      Changed.notify_all();
    };
  }
  // Whether an end was told before the deadline that only a hung test meets.
  bool Wait() {
    std::unique_lock lock(Mutex);
    return Changed.wait_for(lock, test::kHungAfter, [this] { return !Ends.empty(); });
  }
  std::size_t Count() {
    std::lock_guard lock(Mutex);
    return Ends.size();
  }
};

bool Reaped(pid_t pid) {
  return ::kill(pid, 0) < 0 && errno == ESRCH;
}

bool WaitReaped(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + test::kHungAfter;
  while (!Reaped(pid) && std::chrono::steady_clock::now() < deadline) ::usleep(5000);
  return Reaped(pid);
}

// A program followed to its end is reaped and told with how it ended: its exit status or the signal
// that killed it, and, where its error output was kept, the last line it wrote there (which still
// reaches our own error output, whole). Its environment has the entries given over ours.
TEST(ChildWatch, ItsEndIsToldWithTheStatusOrSignalAndTheLastLineOfItsErrorOutput) {
  TScratchDir dir;
  const struct {
    const char* Script;
    bool Keep;
    TChildState State;
    int Code;
    const char* LastLine;
    const char* Written;  // what reaches our error output
  } cases[] = {
      {"exit 0", true, TChildState::csExited, 0, "", ""},
      {"echo first >&2; printf 'cannot open the display\\n\\n' >&2; exit 3", true, TChildState::csExited, 3,
       "cannot open the display", "first\ncannot open the display\n\n"},
      {"printf 'no line end' >&2; exit 1", true, TChildState::csExited, 1, "no line end", "no line end"},
      {"echo not kept >&2; exit 2", false, TChildState::csExited, 2, "", "not kept\n"},
      {"echo dying >&2; kill -SEGV $$", true, TChildState::csSignalled, SIGSEGV, "dying", "dying\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Script);
    // Our error output, in a file for the test's length.
    const std::string ours = dir / "ours.txt";
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(ours.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    TToldEnd told;
    pid_t pid = -1;
    {
      const TChildWatch watch({{Sh(), "-c", c.Script}, dir.Path(), {}, c.Keep}, told.Teller());
      pid = watch.Pid();
      if (pid > 0) told.Wait();
    }
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(told.Count(), 1u);
    EXPECT_EQ(told.Ends[0].State, c.State);
    EXPECT_EQ(told.Ends[0].Code, c.Code);
    EXPECT_EQ(told.Ends[0].Succeeded(), c.Code == 0 && c.State == TChildState::csExited);
    EXPECT_EQ(told.Ends[0].LastLine, c.LastLine);
    EXPECT_TRUE(WaitReaped(pid)) << "not reaped after its end was told";
    // Everything it wrote reached our error output.
    EXPECT_EQ(test::ReadFileBytes(ours), c.Written);
  }
}

// A program that keeps running is not waited on: nothing is told while it runs. Once the watch is
// let go, its end is told to nobody, and it is still reaped. Its environment has the display given
// over ours, also over an empty one.
TEST(ChildWatch, AProgramThatKeepsRunningIsNotWaitedOnAndIsReapedAfterTheWatchIsLetGo) {
  TScratchDir dir;
  test::TScopedEnvironment env{{"DISPLAY", ""}};
  const std::string started = dir / "started";
  TToldEnd told;
  pid_t pid = -1;
  {
    const TChildWatch watch(
        {{Sh(), "-c", "printf '%s' \"$DISPLAY\" > \"$1.part\"; mv \"$1.part\" \"$1\"; exec sleep 600", "sh",
          started},
         {},
         {"DISPLAY=:32"},
         true},
        told.Teller());
    pid = watch.Pid();
    ASSERT_GT(pid, 0) << watch.Error();
    const auto deadline = std::chrono::steady_clock::now() + test::kHungAfter;
    while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline) ::usleep(5000);
    ASSERT_TRUE(fs::exists(started));
    EXPECT_EQ(test::ReadFileBytes(started), ":32");
    EXPECT_FALSE(Reaped(pid));
    EXPECT_EQ(told.Count(), 0u);
  }
  ::kill(pid, SIGTERM);
  EXPECT_TRUE(WaitReaped(pid)) << "not reaped";
  EXPECT_EQ(told.Count(), 0u);
}

TEST(ChildWatch, WhatCannotBeStartedSaysWhyAndIsNotTold) {
  TToldEnd told;
  {
    const TChildWatch missing({{"/no/such/program"}, {}, {}, true}, told.Teller());
    EXPECT_EQ(missing.Pid(), -1);
    EXPECT_NE(missing.Error().find("/no/such/program"), std::string::npos);
    const TChildWatch none({}, told.Teller());
    EXPECT_EQ(none.Pid(), -1);
    EXPECT_FALSE(none.Error().empty());
  }
  EXPECT_EQ(told.Count(), 0u);
}

TEST(FindProgram, SearchesOnlyAbsoluteFoldersOfThePath) {
  TScratchDir dir;
  const std::string tool = dir / "mytool";
  std::ofstream(tool) << "#!/bin/sh\n";
  fs::permissions(tool, fs::perms::owner_all);
  std::ofstream(dir / "plain") << "x";
  EXPECT_EQ(FindProgram("mytool", "relative:" + dir.Path()), tool);
  EXPECT_EQ(FindProgram("plain", dir.Path()), "");
  EXPECT_EQ(FindProgram("mytool", "/nonexistent"), "");
  EXPECT_EQ(FindProgram(tool), tool);
  EXPECT_EQ(FindProgram(""), "");
  EXPECT_FALSE(FindProgram("sh").empty());
  EXPECT_EQ(FindProgram("sh")[0], '/');
}

}  // namespace
}  // namespace lumetra
