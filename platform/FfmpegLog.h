// FFmpeg's own messages routed into the program's log instead of straight to the terminal: quiet
// unless asked for. Every program that links FFmpeg calls RouteFfmpegLog first thing.
#pragma once

#include <string>

namespace lumetra {

// How much of FFmpeg's log a program passes on.
enum class TFfmpegLogLevel {
  Quiet,   // nothing
  Errors,  // FFmpeg's errors (and worse)
};

// The environment variable that asks for FFmpeg's errors ("error"); unset or any other value is
// quiet. The programs the editor starts inherit it.
inline constexpr const char* FfmpegLogVariable = "LUMETRA_FFMPEG_LOG";
// The level the environment asks for.
TFfmpegLogLevel FfmpegLogLevelFromEnvironment();

// Installs FFmpeg's log callback for the whole process: the lines passed on go to the program's
// log (standard error, each line starting with "<program>: ", as the program's own messages do),
// whole lines one at a time whatever thread FFmpeg logs from. May be called again to change the
// program name or the level.
void RouteFfmpegLog(const std::string& program, TFfmpegLogLevel level = FfmpegLogLevelFromEnvironment());

}  // namespace lumetra
