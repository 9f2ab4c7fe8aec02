#include "slideserver/client/vx_StorageSlides.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/Notifier.h"
#include "platform/ProgramPaths.h"
#include "platform/pixels/Rounding.h"
#include "slideserver/protocol/SlideProtocol.h"

extern char** environ;

namespace lumetra {

using namespace slideproto;

namespace {

const char* const kServerLost = "Slidomat module not found.";

const char* IoText(TIoResult r) {
  switch (r) {
    case TIoResult::Ok:
      return "ok";
    case TIoResult::Closed:
      return "the server closed the connection";
    case TIoResult::TimedOut:
      return "the server did not answer in time";
    case TIoResult::Failed:
      break;
  }
  return "socket error";
}

}  // namespace

// --- one frame

bool ReadSlideFrame(int fd, int timeoutMs, TBitmap32& frame, std::string& error) {
  std::uint8_t raw[kHeaderSize];
  TIoResult r = ReadExact(fd, raw, sizeof raw, timeoutMs);
  if (r != TIoResult::Ok) {
    error = IoText(r);
    return false;
  }
  const TMessageHeader header = DecodeHeader(raw);
  int width = 0, height = 0;
  if (!DecodeFrameReply(header, width, height)) {
    error = "bad frame reply (width " + std::to_string(header.Data) + ", " + std::to_string(header.Size) +
            " bytes)";
    return false;
  }
  TBitmap32 received(width, height);
  r = ReadExact(fd, received.Bits(), std::size_t(header.Size), timeoutMs);
  if (r != TIoResult::Ok) {
    error = std::string("frame cut short: ") + IoText(r);
    return false;
  }
  frame = std::move(received);
  return true;
}

bool FetchSlideFrame(int fd, int timeoutMs, TBitmap32& frame, std::string& error) {
  const std::string request = EncodeSlideRequest();
  const TIoResult r = WriteAll(fd, request.data(), request.size());
  if (r != TIoResult::Ok) {
    error = IoText(r);
    return false;
  }
  return ReadSlideFrame(fd, timeoutMs, frame, error);
}

// --- child process

TChildServerLauncher::TChildServerLauncher(std::string program) : program_(std::move(program)) {
  if (program_.empty()) program_ = ExecutableDir() + "slidomat";
}

TChildServerLauncher::~TChildServerLauncher() {
  Reap();
}

int TChildServerLauncher::Launch(std::string& error) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    error = std::string("socketpair: ") + std::strerror(errno);
    return -1;
  }
  int childEnd = sv[1];
  if (childEnd == 3) {
    // dup2 onto itself would leave close-on-exec set; move it out of the way first.
    childEnd = ::fcntl(sv[1], F_DUPFD_CLOEXEC, 4);
    ::close(sv[1]);
    if (childEnd < 0) {
      error = std::string("fcntl: ") + std::strerror(errno);
      ::close(sv[0]);
      return -1;
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, childEnd, 3);
  // The server gets its socket and the standard descriptors, nothing else of the editor's.
  posix_spawn_file_actions_addclosefrom_np(&actions, 4);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGCHLD}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The server draws its texts (the missing-picture placeholder) in the editor's language.
  std::string a0 = program_, a1 = "/start", a2 = "--fd", a3 = "3", a4 = "--lang",
              a5 = std::to_string(LoadedLanguage());
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program_.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(childEnd);
  if (rc != 0) {
    error = program_ + ": " + std::strerror(rc);
    ::close(sv[0]);
    return -1;
  }
  pid_ = pid;
  return sv[0];
}

void TChildServerLauncher::Reap() {
  if (pid_ <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ExitWaitMs);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  pid_ = -1;
}

// --- client

int SlideFrameHeight(int width, int screenProportion) {
  return Round(width * ScreenAspectFactor(screenProportion));
}

TStorageImages::TStorageImages(TSlideShow& show, std::unique_ptr<ISlideServerLauncher> launcher)
    : show_(show), launcher_(launcher ? std::move(launcher) : std::make_unique<TChildServerLauncher>()) {}

TStorageImages::~TStorageImages() {
  StopServer(true);
}

int TStorageImages::FrameHeight() const {
  return SlideFrameHeight(FrameWidth, show_.ScreenProportion);
}

bool TStorageImages::Launch(std::string& error) {
  fd_ = launcher_->Launch(error);
  return fd_ >= 0;
}

void TStorageImages::StopServer(bool polite) {
  StopReader();
  if (fd_ < 0) return;
  if (polite) {
    const std::string close = EncodeClose();
    WriteAll(fd_, close.data(), close.size());
  }
  ::close(fd_);
  fd_ = -1;
  launcher_->Reap();
}

bool TStorageImages::SendSetup(std::uint32_t position) {
  TXmlWriteOptions options;
  options.WithPassword = false;
  const std::string xml = show_.SaveToXmlText(xmProject, options);
  const std::string size = EncodeFrameSize(FrameWidth, FrameHeight());
  const std::string order = EncodePlayOrder(order_, position);
  const std::string project = EncodeProject(xml, position);
  return WriteAll(fd_, size.data(), size.size()) == TIoResult::Ok &&
         WriteAll(fd_, order.data(), order.size()) == TIoResult::Ok &&
         WriteAll(fd_, project.data(), project.size()) == TIoResult::Ok;
}

bool TStorageImages::Start(const std::vector<int>& order, int startIndex) {
  if (lost_) return false;
  // A new run gets a new server.
  StopServer(true);
  order_ = order;
  startPosition_ = std::uint32_t(std::max(startIndex, 0));
  handedOut_ = 0;
  retried_ = false;
  std::string error;
  if (FrameWidth < 1 || FrameWidth > kMaxFrameSide || FrameHeight() < 1 || FrameHeight() > kMaxFrameSide) {
    ReportLost("frame size out of range");
    return false;
  }
  if (fd_ < 0 && !Launch(error)) {
    ReportLost(error);
    return false;
  }
  if (SendSetup(startPosition_)) {
    StartReader();
    return true;
  }
  if (Restart(error)) return true;
  ReportLost(error);
  return false;
}

bool TStorageImages::Restart(std::string& error) {
  StopServer(false);
  if (!Launch(error)) return false;
  // Continue at the frame that was due.
  std::uint64_t position = startPosition_ + handedOut_;
  if (show_.EventEndShow != 0 && !order_.empty() && position >= order_.size()) position %= order_.size();
  if (SendSetup(std::uint32_t(std::min<std::uint64_t>(position, UINT32_MAX)))) {
    StartReader();
    return true;
  }
  error = "the restarted server did not take its setup";
  return false;
}

void TStorageImages::StartReader() {
  {
    std::lock_guard lock(mutex_);
    ready_.clear();
    stopReader_ = false;
    readerFailed_ = false;
    readerError_.clear();
  }
  reader_ = std::thread(&TStorageImages::ReaderLoop, this, fd_, TimeoutMs);
}

void TStorageImages::StopReader() {
  if (!reader_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopReader_ = true;
  }
  changed_.notify_all();
  // Wakes a read that waits for the server; the write side stays open for the close message.
  ::shutdown(fd_, SHUT_RD);
  reader_.join();
  std::lock_guard lock(mutex_);
  ready_.clear();
}

void TStorageImages::ReaderLoop(int fd, int timeoutMs) {
  // A bulk copy in the background: woken when the caller takes a frame, it must not take the
  // caller's processor away from it (which would delay the frame it just handed over).
  sched_param param{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
  std::string error;
  try {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopReader_ || ready_.size() < kFramesAhead; });
        if (stopReader_) return;
      }
      TBitmap32 frame;
      if (!FetchSlideFrame(fd, timeoutMs, frame, error)) break;
      {
        std::lock_guard lock(mutex_);
        if (stopReader_) return;
        ready_.push_back(std::move(frame));
      }
      changed_.notify_all();
      if (OnFrameReady) OnFrameReady();
    }
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  {
    std::lock_guard lock(mutex_);
    readerFailed_ = true;
    readerError_ = error;
  }
  changed_.notify_all();
  try {
    if (OnFrameReady) OnFrameReady();
  } catch (...) {
    // The waiting caller still sees readerFailed_ when it looks.
  }
}

bool TStorageImages::TakeFrame(TBitmap32& frame, std::string& error) {
  std::unique_lock lock(mutex_);
  // The reader has its own timeout per frame; this one only guards against a stuck write.
  const bool woken = changed_.wait_for(lock, std::chrono::milliseconds(TimeoutMs) + std::chrono::seconds(1),
                                       [&] { return !ready_.empty() || readerFailed_; });
  if (!ready_.empty()) {
    frame = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return true;
  }
  error = woken ? readerError_ : "the server did not answer in time";
  return false;
}

bool TStorageImages::NextSlide(TBitmap32& frame) {
  if (lost_) return false;
  std::string error = "no server";
  if (fd_ >= 0 && TakeFrame(frame, error)) {
    ++handedOut_;
    return true;
  }
  if (fd_ >= 0) std::fprintf(stderr, "lumetra: slide server: %s; starting it again\n", error.c_str());
  // The server died or misbehaved: one new server, at the frame that was due.
  if (Restart(error) && TakeFrame(frame, error)) {
    ++handedOut_;
    return true;
  }
  ReportLost(error);
  return false;
}

bool TStorageImages::FrameReady() {
  if (lost_ || fd_ < 0) return true;
  std::lock_guard lock(mutex_);
  return !ready_.empty() || readerFailed_;
}

TStorageImages::TTake TStorageImages::TryNextSlide(TBitmap32& frame) {
  if (lost_) return TTake::Failed;
  std::string error = "no server";
  if (fd_ >= 0) {
    std::unique_lock lock(mutex_);
    if (!ready_.empty()) {
      frame = std::move(ready_.front());
      ready_.pop_front();
      lock.unlock();
      changed_.notify_all();
      ++handedOut_;
      retried_ = false;
      return TTake::Ready;
    }
    if (!readerFailed_) return TTake::Pending;
    error = readerError_;
    lock.unlock();
    std::fprintf(stderr, "lumetra: slide server: %s; starting it again\n", error.c_str());
  }
  // The server died or misbehaved: one new server, at the frame that was due; its reader tells
  // when the frame is there.
  if (!retried_ && Restart(error)) {
    retried_ = true;
    return TTake::Pending;
  }
  ReportLost(error);
  return TTake::Failed;
}

void TStorageImages::ReportLost(const std::string& error) {
  std::fprintf(stderr, "lumetra: slide server lost: %s\n", error.c_str());
  StopServer(false);
  lost_ = true;
  ShowMessageBox(show_.Reporter(), MSG_NOT_FOUND_IMAGE_1 + "\r\n" + kServerLost, MB_OK | MB_ICONWARNING);
}

}  // namespace lumetra
