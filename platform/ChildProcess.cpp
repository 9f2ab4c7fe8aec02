#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

extern char** environ;

namespace lumetra {

namespace {

class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

std::string SystemError(const std::string& what, int code) {
  return what + ": " + std::strerror(code);
}

// The inherited environment with the entries of extra put over it.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& x : extra) replaced = replaced || x.substr(0, x.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> CStrings(std::vector<std::string>& list) {
  std::vector<char*> out;
  for (auto& s : list) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// No signal blocked and the ones we handle at their defaults, as a fresh program expects them;
// ownGroup: in a process group of its own.
void InitSpawnAttributes(posix_spawnattr_t& attr, bool ownGroup) {
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGCHLD}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (ownGroup) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);
}

// Starts args[0] with args, our environment with the entries of env put over it, actions
// (destroyed here) and the attributes of InitSpawnAttributes with extraFlags added: the child's
// id, or -1 with the reason in error.
pid_t SpawnWith(const std::vector<std::string>& args, posix_spawn_file_actions_t& actions, short extraFlags,
                std::string& error, const std::vector<std::string>& env = {}) {
  posix_spawnattr_t attr;
  InitSpawnAttributes(attr, false);
  short flags = 0;
  posix_spawnattr_getflags(&attr, &flags);
  posix_spawnattr_setflags(&attr, short(flags | extraFlags));
  std::vector<std::string> argList = args;
  std::vector<char*> argv = CStrings(argList);
  std::vector<std::string> envList;
  std::vector<char*> envp;
  if (!env.empty()) {
    envList = ChildEnvironment(env);
    envp = CStrings(envList);
  }
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argList[0].c_str(), &actions, &attr, argv.data(),
                               env.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    error = SystemError(args[0], rc);
    return -1;
  }
  return pid;
}

}  // namespace

std::string FindProgram(const std::string& name, const std::string& searchPath) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
  std::string path = searchPath;
  if (path.empty()) {
    const char* env = std::getenv("PATH");
    path = env && *env ? env : "/usr/bin:/bin";
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    start = end + 1;
    // An empty or relative entry would make the result depend on the current folder.
    if (dir.empty() || dir[0] != '/') continue;
    if (dir.back() != '/') dir += '/';
    const std::string candidate = dir + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

TChildResult RunChild(const TChildOptions& o) {
  TChildResult result;
  if (o.Args.empty() || o.Args[0].empty() || o.Args[0][0] != '/') {
    result.Error = "no absolute program path";
    return result;
  }
  TFd input(o.StdinFd >= 0
                ? ::fcntl(o.StdinFd, F_DUPFD_CLOEXEC, 3)
                : ::open(o.StdinFile.empty() ? "/dev/null" : o.StdinFile.c_str(), O_RDONLY | O_CLOEXEC));
  if (input.Get() < 0) {
    result.Error = SystemError(o.StdinFd >= 0 ? std::string("standard input") : o.StdinFile, errno);
    return result;
  }
  TFd output;
  if (o.StdoutFd >= 0) {
    output.Reset(::fcntl(o.StdoutFd, F_DUPFD_CLOEXEC, 3));
    if (output.Get() < 0) {
      result.Error = SystemError("standard output", errno);
      return result;
    }
  } else if (!o.StdoutFile.empty()) {
    output.Reset(::open(o.StdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (output.Get() < 0) {
      result.Error = SystemError(o.StdoutFile, errno);
      return result;
    }
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.Error = SystemError("pipe", errno);
    return result;
  }
  TFd readEnd(fds[0]), writeEnd(fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.Get(), 0);
  posix_spawn_file_actions_adddup2(&actions, output.Get() >= 0 ? output.Get() : writeEnd.Get(), 1);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 2);
  // A tool gets its three standard descriptors and nothing else, whatever a library of ours
  // opened without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!o.WorkingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, o.WorkingDir.c_str());
  posix_spawnattr_t attr;
  // Its own process group, so that a stop reaches whatever the tool starts.
  InitSpawnAttributes(attr, true);

  std::vector<std::string> args = o.Args;
  std::vector<std::string> env = ChildEnvironment(o.Env);
  std::vector<char*> argv = CStrings(args), envp = CStrings(env);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, args[0].c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  writeEnd.Reset();
  input.Reset();
  output.Reset();
  if (rc != 0) {
    result.Error = SystemError(args[0], rc);
    return result;
  }

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  Clock::time_point killAt{};
  bool ending = false;
  std::string line;
  bool open = true;
  const auto flushLine = [&] {
    if (!line.empty() && o.OnLine) o.OnLine(line);
    line.clear();
  };
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    if (open) {
      pollfd p{readEnd.Get(), POLLIN, 0};
      const int n = ::poll(&p, 1, 100);
      if (n > 0) {
        char buf[4096];
        const ssize_t got = ::read(readEnd.Get(), buf, sizeof buf);
        if (got > 0) {
          for (ssize_t i = 0; i < got; ++i) {
            if (buf[i] == '\n' || buf[i] == '\r')
              flushLine();
            else
              line += buf[i];
          }
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          open = false;
        }
      }
    } else {
      ::usleep(20000);
    }
    if (o.OnPoll) o.OnPoll();
    if (!ending) {
      const bool stop = o.Stop && o.Stop->load();
      const bool late = o.TimeoutMs > 0 && Clock::now() - start > std::chrono::milliseconds(o.TimeoutMs);
      if (stop || late) {
        result.State = stop ? TChildState::csStopped : TChildState::csTimedOut;
        ending = true;
        ::kill(-pid, SIGTERM);
        killAt = Clock::now() + std::chrono::seconds(2);
      }
    } else if (Clock::now() >= killAt) {
      ::kill(-pid, SIGKILL);
      killAt = Clock::time_point::max();
    }
    // The tool may close its output before it ends, or leave a child holding it open.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) reaped = true;
    if (r < 0 && errno != EINTR) break;
    if (reaped && open) {
      // Read what is left, without waiting for a grandchild that holds the pipe.
      for (;;) {
        pollfd p{readEnd.Get(), POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) break;
        char buf[4096];
        const ssize_t got = ::read(readEnd.Get(), buf, sizeof buf);
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
          if (buf[i] == '\n' || buf[i] == '\r')
            flushLine();
          else
            line += buf[i];
        }
      }
    }
  }
  flushLine();
  if (ending) {
    // Whatever the tool left in its group goes with it.
    ::kill(-pid, SIGKILL);
    return result;
  }
  if (WIFEXITED(status)) {
    result.State = TChildState::csExited;
    result.ExitCode = WEXITSTATUS(status);
  } else {
    result.State = TChildState::csSignalled;
    result.ExitCode = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    result.Error = args[0] + " ended by signal " + std::to_string(result.ExitCode - 128);
  }
  return result;
}

pid_t StartChild(const std::vector<std::string>& args, const std::vector<TPassedFd>& passed,
                 std::string& error) {
  if (args.empty() || args[0].empty()) {
    error = "no program";
    return -1;
  }
  int top = 2;
  for (const TPassedFd& p : passed) {
    if (p.Fd < 0 || p.ChildFd < 3) {
      error = "bad descriptor for the child";
      return -1;
    }
    top = std::max(top, p.ChildFd);
  }
  // Each one is copied above every number the child gets first: a dup2 onto its own number
  // would leave close-on-exec set, and one hand-over must not overwrite another's source.
  std::deque<TFd> copies;
  for (const TPassedFd& p : passed) {
    copies.emplace_back(::fcntl(p.Fd, F_DUPFD_CLOEXEC, top + 1));
    if (copies.back().Get() < 0) {
      error = SystemError("fcntl", errno);
      return -1;
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::vector<bool> given(std::size_t(top) + 1, false);
  for (std::size_t i = 0; i < passed.size(); ++i) {
    posix_spawn_file_actions_adddup2(&actions, copies[i].Get(), passed[i].ChildFd);
    given[std::size_t(passed[i].ChildFd)] = true;
  }
  for (int n = 3; n <= top; ++n)
    if (!given[std::size_t(n)]) posix_spawn_file_actions_addclose(&actions, n);
  posix_spawn_file_actions_addclosefrom_np(&actions, top + 1);
  return SpawnWith(args, actions, 0, error);
}

namespace {

// A file that takes a child's error output in place of a pipe: it never fills and never breaks
// (a pipe would end the child by SIGPIPE once we have gone). Unnamed, in TMPDIR or /tmp; -1 when
// none can be made.
int ErrorOutputFile() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = tmp && *tmp ? tmp : "/tmp";
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/lumetra-child-XXXXXX";
  fd = ::mkostemp(name.data(), O_APPEND | O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

// The last line of what a child wrote, read piece by piece; bounded however long a line is.
class TLastLine {
 public:
  void Add(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == '\n' || data[i] == '\r') {
        if (!line_.empty()) last_ = std::move(line_);
        line_.clear();
      } else if (line_.size() < kMost) {
        line_ += data[i];
      }
    }
  }
  std::string Last() const { return line_.empty() ? last_ : line_; }

 private:
  static constexpr std::size_t kMost = 4096;
  std::string line_, last_;
};

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    data += put;
    size -= std::size_t(put);
  }
}

}  // namespace

// Whom a watched child's end is told to; emptied when the watch is let go.
struct TChildWatch::TTeller {
  std::mutex Mutex;
  TOnEnd OnEnd;
};

// Follows pid to its end and reaps it: wakes on its process descriptor (or, where the kernel has
// none, waits for it); meanwhile passes what it writes to errorFile (when not -1) on to our error
// output, keeping the last line. Teller is told how it ended before it is reaped: whoever sees it
// reaped has been told.
void TChildWatch::Follow(pid_t pid, int errorFile, const std::shared_ptr<TTeller>& teller) {
  const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  TLastLine last;
  off_t done = 0;
  const auto passOn = [&] {
    if (errorFile < 0) return;
    char buf[4096];
    ssize_t got;
    while ((got = ::pread(errorFile, buf, sizeof buf, done)) > 0) {
      done += got;
      WriteAll(STDERR_FILENO, buf, std::size_t(got));
      last.Add(buf, std::size_t(got));
    }
  };
  siginfo_t info{};
  bool known = false;
  for (;;) {
    // With its error output to pass on, it is looked at ten times a second; else only its end wakes us.
    if (pidFd >= 0) {
      pollfd p{pidFd, POLLIN, 0};
      ::poll(&p, 1, errorFile >= 0 ? 100 : -1);
    } else if (errorFile >= 0) {
      ::usleep(100000);
    }
    passOn();
    info.si_pid = 0;
    const int options = WEXITED | WNOWAIT | (pidFd >= 0 || errorFile >= 0 ? WNOHANG : 0);
    const int r = ::waitid(P_PID, id_t(pid), &info, options);
    if (r == 0 && info.si_pid == pid) {
      known = true;
      break;
    }
    if (r < 0 && errno != EINTR) break;  // reaped by someone else: how it ended is not known
  }
  passOn();
  if (pidFd >= 0) ::close(pidFd);
  if (errorFile >= 0) ::close(errorFile);
  if (known) {
    TChildEnd end;
    if (info.si_code == CLD_EXITED) {
      end.Code = info.si_status;
    } else {
      end.State = TChildState::csSignalled;
      end.Code = info.si_status;
    }
    end.LastLine = last.Last();
    std::lock_guard lock(teller->Mutex);
    if (teller->OnEnd) teller->OnEnd(end);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

TChildWatch::TChildWatch(const TDetachedChild& child, TOnEnd onEnd) : teller_(std::make_shared<TTeller>()) {
  teller_->OnEnd = std::move(onEnd);
  if (child.Args.empty() || child.Args[0].empty()) {
    error_ = "no program";
    return;
  }
  const int errorFile = child.KeepLastLine ? ErrorOutputFile() : -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (errorFile >= 0) posix_spawn_file_actions_adddup2(&actions, errorFile, STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!child.WorkingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, child.WorkingDir.c_str());
  pid_ = SpawnWith(child.Args, actions, POSIX_SPAWN_SETSID, error_, child.Env);
  if (pid_ < 0) {
    if (errorFile >= 0) ::close(errorFile);
    return;
  }
  // Nobody waits for it but this thread.
  std::thread(Follow, pid_, errorFile, teller_).detach();
}

TChildWatch::~TChildWatch() {
  std::lock_guard lock(teller_->Mutex);
  teller_->OnEnd = nullptr;
}

bool StartDetachedChild(const std::vector<std::string>& args, const std::string& workingDir,
                        std::string& error) {
  const TChildWatch watch({args, workingDir, {}, false}, nullptr);
  error = watch.Error();
  return watch.Pid() > 0;
}

void EndChild(pid_t pid, int waitMs) {
  if (pid <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return;
    }
    ::usleep(2000);
  }
}

}  // namespace lumetra
