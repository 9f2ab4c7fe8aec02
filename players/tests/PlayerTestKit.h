// Helpers of the player tests: music files made by the ffmpeg tool, child processes with SDL's
// dummy drivers, and a host that records what the player window shows.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "players/PlayerHost.h"

extern char** environ;

namespace lumetra::test {

// Runs argv (argv[0] a path) with extra environment entries; the exit code, or -1 when it did not
// end within timeoutMs (it is then killed), -2 when it could not be started.
inline int RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      int timeoutMs, bool* timedOut = nullptr) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  for (const auto& e : env) envStrings.push_back(e);
  std::vector<char*> a, en;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (auto& s : envStrings) en.push_back(s.data());
  en.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, a[0], nullptr, nullptr, a.data(), en.data()) != 0) return -2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      if (timedOut) *timedOut = true;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (timedOut) *timedOut = false;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
