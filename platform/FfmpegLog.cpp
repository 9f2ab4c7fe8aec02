#include "platform/FfmpegLog.h"

extern "C" {
#include <libavutil/log.h>
}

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
  char piece[1024];
  va_list copy;
  va_copy(copy, args);
  const int length = av_log_format_line2(object, level, format, copy, piece, sizeof piece, &printPrefix);
  va_end(copy);
  if (length < 0) return;
  pending += piece;
  const bool cut = std::size_t(length) >= sizeof piece;
  if (!cut && !pending.empty() && pending.back() != '\n' && pending.size() < kLongestLine) return;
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
