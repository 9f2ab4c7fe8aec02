#include "platform/FfmpegLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace lumetra {

namespace {

// A line longer than this is passed on in parts.
constexpr std::size_t kLongestLine = 4096;

std::mutex logMutex;      // the program's name, and standard error one whole line at a time
std::string programName;  // guarded by logMutex
std::atomic<int> passLevel{AV_LOG_QUIET};

void PassOn(const std::string& line) {
  const std::lock_guard<std::mutex> lock(logMutex);
  const std::string text = programName + ": " + line;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void LogCallback(void* object, int level, const char* format, va_list args) {
  if (level > passLevel.load(std::memory_order_relaxed)) return;
  // FFmpeg may hand a line over in pieces: each thread gathers its own up to the line's end.
  thread_local std::string pending;
  thread_local int printPrefix = 1;
  // Formatted whole: a piece longer than the first buffer is formatted again into one of its
  // length, from the same state of the line's prefix.
  char small[1024];
  const int prefixBefore = printPrefix;
  va_list copy;
  va_copy(copy, args);
  const int length = av_log_format_line2(object, level, format, copy, small, sizeof small, &printPrefix);
  va_end(copy);
  if (length < 0) return;
  if (std::size_t(length) < sizeof small) {
    pending.append(small, std::size_t(length));
  } else {
    std::string piece(std::size_t(length) + 1, '\0');
    printPrefix = prefixBefore;
    va_copy(copy, args);
    const int again =
        av_log_format_line2(object, level, format, copy, piece.data(), int(piece.size()), &printPrefix);
    va_end(copy);
    if (again < 0) return;
    piece.resize(std::min(std::size_t(again), std::size_t(length)));
    pending += piece;
  }
  if (!pending.empty() && pending.back() != '\n' && pending.size() < kLongestLine) return;
  if (pending.empty()) return;
  if (pending.back() != '\n') pending += '\n';
  PassOn(pending);
  pending.clear();
  printPrefix = 1;
}

}  // namespace

TFfmpegLogLevel FfmpegLogLevelFromEnvironment() {
  const char* asked = std::getenv(FfmpegLogVariable);
  return asked && std::string(asked) == "error" ? TFfmpegLogLevel::Errors : TFfmpegLogLevel::Quiet;
}

void RouteFfmpegLog(const std::string& program, TFfmpegLogLevel level) {
  {
    const std::lock_guard<std::mutex> lock(logMutex);
    programName = program;
  }
  const int pass = level == TFfmpegLogLevel::Errors ? AV_LOG_ERROR : AV_LOG_QUIET;
  passLevel.store(pass);
  av_log_set_level(pass);
  av_log_set_callback(&LogCallback);
}

}  // namespace lumetra
