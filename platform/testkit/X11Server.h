// An X server of the test's own (Xvfb, one screen), for the checks of programs given a display
// that a server serves: started on a display number it picks itself, ended with the object.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace lumetra::test {

class TX11Server {
 public:
  // Starts Xvfb with one screen of the given size ("640x480x24") and waits until it serves:
  // the server writes its display number on a pipe once it accepts clients. Display() is empty
  // when it could not be started (Xvfb missing, or it ended before serving).
  explicit TX11Server(const std::string& screen = "640x480x24") {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    if (ready[1] == 3) {  // moved off 3, where a copy of it must land without O_CLOEXEC
      const int moved = ::fcntl(ready[1], F_DUPFD_CLOEXEC, 10);
      ::close(ready[1]);
      ready[1] = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);  // a descriptor without O_CLOEXEC
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string fd = "3", screenArg = screen;
    char xvfb[] = "Xvfb", displayfd[] = "-displayfd", screenOpt[] = "-screen", zero[] = "0",
         nolisten[] = "-nolisten", tcp[] = "tcp", noreset[] = "-noreset";
    char* argv[] = {xvfb,     displayfd, fd.data(), screenOpt, zero, screenArg.data(),
                    nolisten, tcp,       noreset,   nullptr};
    const bool started = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (!started) {
      pid_ = -1;
      ::close(ready[0]);
      return;
    }
    // The number and a line end; the pipe ends early only if the server does.
    std::string number;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    if (c == '\n' && !number.empty()) display_ = ":" + number;
  }
  ~TX11Server() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  TX11Server(const TX11Server&) = delete;
  TX11Server& operator=(const TX11Server&) = delete;

  // ":N", or empty when the server did not come up.
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace lumetra::test
