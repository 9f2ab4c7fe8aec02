// Names that lead to something other than a regular file, for the tests of every reader of a
// named file: a FIFO, a character device, a folder and a symbolic link to the FIFO. A reader
// runs under a deadline that only ends a hung test: when it has not returned in time, the FIFO
// is opened for writing and closed again, so that a reader waiting on it is let go (and the test
// fails) instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/testkit/ScratchDir.h"

namespace lumetra::test {

struct TSpecialFile {
  std::string Kind;  // "FIFO", "device", "folder", "link to a FIFO"
  std::string Path;
};

// Makes the special files in folder, each name ending in extension (".jpg", ".mp3", ...), so a
// reader that goes by the extension takes it for one of its own.
class TNotRegularFiles {
 public:
  TNotRegularFiles(const std::string& folder, const std::string& extension) {
    fifo_ = folder + "/fifo" + extension;
    if (::mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO at " + fifo_);
    const std::string dir = folder + "/folder" + extension;
    std::filesystem::create_directory(dir);
    const std::string link = folder + "/link" + extension;
    std::filesystem::create_symlink(fifo_, link);
    files_ = {{"FIFO", fifo_}, {"device", "/dev/null"}, {"folder", dir}, {"link to a FIFO", link}};
  }

  const std::vector<TSpecialFile>& Files() const { return files_; }
  const std::string& Fifo() const { return fifo_; }

  // Runs read() on a thread of its own and gives its result (an exception it throws is thrown
  // here), or nothing when it was still running after the deadline (it is then let go through
  // the FIFO, or left behind). What read refers to must outlive a reader that hangs.
  template <typename F>
  auto WithinDeadline(F read, std::chrono::seconds deadline = std::chrono::seconds(60)) const
      -> std::optional<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<std::promise<R>>();
    std::future<R> result = promise->get_future();
    std::thread([promise, read]() mutable {
      try {
        promise->set_value(read());
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    }).detach();
    if (result.wait_for(deadline) == std::future_status::ready) return result.get();
    // Hung: a writer that comes and goes ends a wait on the FIFO's open and its reads.
    for (int i = 0; i < 600 && result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready;
         ++i) {
      const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
    return std::nullopt;
  }

 private:
  std::string fifo_;
  std::vector<TSpecialFile> files_;
};

// For a reader that must run on the test's own thread (a window's): should it still wait on
// the FIFO after the deadline, a writer comes and goes on the FIFO until the watchdog ends, which
// lets it go. Fired tells whether that was needed (the reader hung).
class TFifoWatchdog {
 public:
  explicit TFifoWatchdog(const std::string& fifo, std::chrono::seconds deadline = std::chrono::seconds(60))
      : thread_([this, fifo, deadline] {
          std::unique_lock lock(mutex_);
          if (done_.wait_for(lock, deadline, [this] { return stop_; })) return;
          fired_ = true;
          while (!done_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_; })) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
          }
        }) {}
  ~TFifoWatchdog() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    done_.notify_all();
    thread_.join();
  }
  TFifoWatchdog(const TFifoWatchdog&) = delete;
  TFifoWatchdog& operator=(const TFifoWatchdog&) = delete;

  bool Fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool stop_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

}  // namespace lumetra::test
