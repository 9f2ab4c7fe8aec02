// Displays that something serves, for the checks of programs given one: an X server of the
// test's own (Xvfb, one screen) and a listening socket standing for a Wayland compositor.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

extern char** environ;

namespace lumetra::test {

// An X server started on a display number it picks itself, ended with the object.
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

// A listening Unix socket at path, as a compositor's; closed with the object, its file left
// behind (as by a compositor that ended), served by nobody. Ok() tells whether it listens.
class TListeningSocket {
 public:
  explicit TListeningSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ok_ = fd_ >= 0 && path.size() < sizeof(address.sun_path) &&
          ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
          ::listen(fd_, 4) == 0;
  }
  ~TListeningSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  TListeningSocket(const TListeningSocket&) = delete;
  TListeningSocket& operator=(const TListeningSocket&) = delete;
  bool Ok() const { return ok_; }

 private:
  int fd_;
  bool ok_ = false;
};

}  // namespace lumetra::test
