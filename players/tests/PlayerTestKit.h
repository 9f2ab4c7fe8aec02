// Helpers of the player tests: music files made by the ffmpeg tool, child processes with SDL's
// dummy drivers, and a host that records what the player window shows.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/testkit/Deadline.h"
#include "players/PlayerHost.h"

extern char** environ;

namespace lumetra::test {

// What a child process gets beside its arguments.
struct TProcessOptions {
  std::vector<std::string> Env;        // extra environment entries ("NAME=value")
  std::vector<std::string> Unset;      // names taken out of this process's environment
  std::string* ErrorOutput = nullptr;  // when given, receives the child's error output
};

// Runs argv (argv[0] a path); the exit code, or -1 when it did not end within timeoutMs (it is
// then killed), -2 when it could not be started.
inline int RunProcessWith(const std::vector<std::string>& argv, const TProcessOptions& options, int timeoutMs,
                          bool* timedOut = nullptr) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    bool keep = true;
    for (const auto& name : options.Unset) keep = keep && entry.rfind(name + "=", 0) != 0;
    if (keep) envStrings.push_back(entry);
  }
  for (const auto& e : options.Env) envStrings.push_back(e);
  std::vector<char*> a, en;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (auto& s : envStrings) en.push_back(s.data());
  en.push_back(nullptr);
  // The error output through a pipe read while the child runs, so that it never fills.
  int errPipe[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.ErrorOutput) {
    options.ErrorOutput->clear();
    if (pipe2(errPipe, O_CLOEXEC) != 0) return -2;
    fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), en.data());
  posix_spawn_file_actions_destroy(&actions);
  if (errPipe[1] >= 0) close(errPipe[1]);
  auto takeOutput = [&] {
    char buf[4096];
    ssize_t n;
    while (errPipe[0] >= 0 && (n = read(errPipe[0], buf, sizeof buf)) > 0)
      options.ErrorOutput->append(buf, n);
  };
  auto closeOutput = [&] {
    if (errPipe[0] >= 0) close(errPipe[0]);
  };
  if (spawned != 0) {
    closeOutput();
    return -2;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    takeOutput();
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      takeOutput();
      closeOutput();
      if (timedOut) *timedOut = true;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  takeOutput();
  closeOutput();
  if (timedOut) *timedOut = false;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The same with extra environment entries only.
inline int RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      int timeoutMs, bool* timedOut = nullptr) {
  TProcessOptions options;
  options.Env = env;
  return RunProcessWith(argv, options, timeoutMs, timedOut);
}

// A sine tone of the given length made by ffmpeg with the named encoder into path.
inline void MakeTone(const std::string& path, const char* encoder, int hz, double seconds) {
  const std::string src = "sine=frequency=" + std::to_string(hz) + ":duration=" + std::to_string(seconds);
  const int rc = RunProcess({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             src, "-ac", "2", "-c:a", encoder, path},
                            {}, 60000);
  ASSERT_EQ(rc, 0) << "ffmpeg could not make " << path;
}

// What one presented frame showed: its time and the colours at a 4 x 4 grid of points.
struct TFrameSample {
  std::int64_t Ms = 0;
  std::vector<TColor32> Points;
  TColor32 Centre() const { return Points[5]; }
};

inline bool Near(TColor32 a, TColor32 b, int tolerance = 6) {
  for (int s : {0, 8, 16})
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance) return false;
  return true;
}

}  // namespace lumetra::test
