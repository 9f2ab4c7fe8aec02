// Displays that something serves, for the checks of programs given one: an X server of the
// test's own (Xvfb, one screen), a listening socket standing for a Wayland compositor, and sockets
// served by a thread of the test: a compositor that answers, a display that accepts and never
// answers (a hung server) and one whose backlog is full (a server that no longer accepts).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lumetra::test {

// An X server started on a display number it picks itself, ended with the object.
class TX11Server {
 public:
  // Starts Xvfb with one screen of the given size ("640x480x24") and waits until it serves:
  // the server writes its display number on a pipe once it accepts clients. Display() is empty
  // when it could not be started (Xvfb missing, or it ended before serving). With an authority
  // file, the server takes only clients that show a cookie of it.
  explicit TX11Server(const std::string& screen = "640x480x24", const std::string& authority = "") {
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
    std::vector<std::string> args{"Xvfb", "-displayfd", "3",   "-screen", "0",
                                  screen, "-nolisten",  "tcp", "-noreset"};
    if (!authority.empty()) args.insert(args.end(), {"-auth", authority});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const bool started = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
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

// How a served socket serves the connections made to it.
enum class TServe {
  Answer,  // accepts each and answers its first request of 12 bytes as a Wayland compositor
           // answers wl_display.sync (the callback's done)
  Silent,  // accepts each and never answers: an X server or compositor that hangs
  Full     // never accepts, its backlog filled by the socket itself: a connect would block
};

// A Unix socket served by a thread of its own (for Answer and Silent), at a path or, for a name
// beginning with '\0', in the abstract namespace; ended, and its file removed, with the object.
// Ok() tells whether it serves (false when the name is taken).
class TServedSocket {
 public:
  TServedSocket(const std::string& name, TServe how)
      : listening_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    if (listening_ < 0 || name.empty() || name.size() >= sizeof(address.sun_path)) return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    const socklen_t length = name[0] == '\0'
                                 ? static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())
                                 : static_cast<socklen_t>(sizeof(address));
    if (::bind(listening_, reinterpret_cast<const sockaddr*>(&address), length) != 0) return;
    if (name[0] != '\0') file_ = name;
    if (::listen(listening_, how == TServe::Full ? 0 : 16) != 0) return;
    if (how == TServe::Full) {
      // Connections nobody accepts, until one more would wait.
      for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return;
        held_.push_back(fd);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
          if (errno != EAGAIN) return;
          ok_ = true;
          return;
        }
      }
      return;
    }
    if (::pipe2(stop_, O_CLOEXEC) != 0) return;
    ok_ = true;
    server_ = std::thread([this, how] { Serve(how); });
  }
  ~TServedSocket() {
    if (server_.joinable()) {
      const char c = 0;
      (void)!::write(stop_[1], &c, 1);
      server_.join();
    }
    for (const int fd : {stop_[0], stop_[1], listening_})
      if (fd >= 0) ::close(fd);
    for (const int fd : held_) ::close(fd);
    if (!file_.empty()) ::unlink(file_.c_str());
  }
  TServedSocket(const TServedSocket&) = delete;
  TServedSocket& operator=(const TServedSocket&) = delete;
  bool Ok() const { return ok_; }

 private:
  void Serve(TServe how) {
    std::vector<pollfd> watched{{stop_[0], POLLIN, 0}, {listening_, POLLIN, 0}};
    std::vector<std::string> received;  // what each client sent so far, by its place in watched
    for (;;) {
      if (::poll(watched.data(), watched.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (watched[0].revents) return;
      if (watched[1].revents & POLLIN) {
        const int fd = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) held_.push_back(fd);
        if (fd >= 0 && how == TServe::Answer) {
          watched.push_back({fd, POLLIN, 0});
          received.emplace_back();
        }
      }
      for (size_t i = 2; i < watched.size(); ++i) {
        if (!watched[i].revents) continue;
        char bytes[64];
        const ssize_t n = ::read(watched[i].fd, bytes, sizeof(bytes));
        std::string& got = received[i - 2];
        if (n > 0 && got.size() < 12) {
          got.append(bytes, static_cast<size_t>(n));
          if (got.size() >= 12) {
            uint32_t done[3] = {0, 12u << 16, 1};  // the callback's event 0, serial 1
            std::memcpy(&done[0], got.data() + 8, 4);
            (void)!::write(watched[i].fd, done, sizeof(done));
          }
        }
        if (n <= 0) watched[i].events = 0;  // the client left
      }
    }
  }

  int listening_;
  int stop_[2] = {-1, -1};
  std::vector<int> held_;  // the connections accepted, or made to fill the backlog
  std::string file_;
  std::thread server_;
  bool ok_ = false;
};

// An X display whose socket is served as how says, at the first number from 4800 on that no
// server uses: only its abstract socket, or only its file in /tmp/.X11-unix.
class TServedX11Display {
 public:
  TServedX11Display(TServe how, bool abstract) {
    if (::mkdir("/tmp/.X11-unix", 01777) == 0) ::chmod("/tmp/.X11-unix", 01777);  // as X servers make it
    for (int n = 4800; n < 4900 && display_.empty(); ++n) {
      const std::string number = std::to_string(n), file = "/tmp/.X11-unix/X" + number;
      if (::access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0 || ::access(file.c_str(), F_OK) == 0)
        continue;
      const std::string hidden = std::string(1, '\0') + file;
      if (!abstract && !Free(hidden)) continue;  // an abstract socket of that number is in use
      socket_ = std::make_unique<TServedSocket>(abstract ? hidden : file, how);
      if (socket_->Ok()) display_ = ":" + number;
    }
  }
  // ":N", or empty when no number was free.
  const std::string& Display() const { return display_; }

 private:
  // Whether nothing is bound to the abstract name.
  static bool Free(const std::string& hidden) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, hidden.data(), hidden.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool free =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address),
                          static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + hidden.size())) == 0;
    if (fd >= 0) ::close(fd);
    return free;
  }

  std::unique_ptr<TServedSocket> socket_;
  std::string display_;
};

}  // namespace lumetra::test
