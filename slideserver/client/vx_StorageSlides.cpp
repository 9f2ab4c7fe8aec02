#include "slideserver/client/vx_StorageSlides.h"

#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/Notifier.h"
#include "platform/ChildProcess.h"
#include "platform/ProgramPaths.h"
#include "platform/pixels/Rounding.h"
#include "slideserver/protocol/SlideProtocol.h"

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
  // The server gets its socket on descriptor 3 and the standard descriptors, nothing else of the
  // editor's. It draws its texts (the missing-picture placeholder) in the editor's language.
  const pid_t pid = StartChild({program_, "/start", "--fd", "3", "--lang", std::to_string(LoadedLanguage())},
                               {{sv[1], 3}}, error);
  ::close(sv[1]);
  if (pid < 0) {
    ::close(sv[0]);
    return -1;
  }
  pid_ = pid;
  return sv[0];
}

void TChildServerLauncher::Reap() {
  EndChild(pid_, ExitWaitMs);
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
  ready_.Reset();
  readerError_.clear();
  reader_ = std::thread(&TStorageImages::ReaderLoop, this, fd_, TimeoutMs);
}

void TStorageImages::StopReader() {
  if (!reader_.joinable()) return;
  // Drops the frames fetched ahead; the reader ends at its next look at the queue.
  ready_.Abort();
  // Wakes a read that waits for the server; the write side stays open for the close message.
  ::shutdown(fd_, SHUT_RD);
  reader_.join();
}

void TStorageImages::ReaderLoop(int fd, int timeoutMs) {
  // A bulk copy in the background: woken when the caller takes a frame, it must not take the
  // caller's processor away from it (which would delay the frame it just handed over).
  sched_param param{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
  std::string error;
  try {
    for (;;) {
      // No frame is fetched before there is room for it: the server draws no further ahead.
      if (!ready_.WaitForRoom()) return;
      TBitmap32 frame;
      if (!FetchSlideFrame(fd, timeoutMs, frame, error)) break;
      if (!ready_.Add(frame)) return;
      if (OnFrameReady) OnFrameReady();
    }
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  readerError_ = error;
  ready_.Close();
  try {
    if (OnFrameReady) OnFrameReady();
  } catch (...) {
    // The waiting caller still sees the closed queue when it looks.
  }
}

bool TStorageImages::TakeFrame(TBitmap32& frame, std::string& error) {
  // The reader has its own timeout per frame; this one only guards against a stuck write.
  switch (ready_.PopFor(frame, std::chrono::milliseconds(TimeoutMs) + std::chrono::seconds(1))) {
    case TQueueTake::Item:
      return true;
    case TQueueTake::TimedOut:
      error = "the server did not answer in time";
      return false;
    case TQueueTake::Closed:
    case TQueueTake::Empty:
      break;
  }
  error = readerError_;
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
  return ready_.Ready();
}

TStorageImages::TTake TStorageImages::TryNextSlide(TBitmap32& frame) {
  if (lost_) return TTake::Failed;
  std::string error = "no server";
  if (fd_ >= 0) {
    const TQueueTake r = ready_.TryTake(frame);
    if (r == TQueueTake::Item) {
      ++handedOut_;
      retried_ = false;
      return TTake::Ready;
    }
    if (r == TQueueTake::Empty) return TTake::Pending;
    error = readerError_;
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
