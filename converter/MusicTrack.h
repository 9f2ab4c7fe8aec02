// The show's music decoded in turn into one 16-bit stereo 44100 Hz WAV file, cut at the show's length.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumetra {

inline constexpr int kTrackSampleRate = 44100;
inline constexpr int kTrackChannels = 2;

struct TMusicTrackResult {
  std::int64_t Frames = 0;           // sample frames written
  std::vector<std::string> Skipped;  // files that gave no sound at all
  bool Stopped = false;              // stop was asked before the track was complete
};

// Decodes files one after another (FFmpeg) into wavPath, at most lengthMs long. A file that
// cannot be opened or decoded is skipped; one that fails midway keeps what was decoded. stop
// is polled between packets; progress gets the frames written so far. Throws
// std::system_error when the WAV cannot be written.
TMusicTrackResult WriteMusicTrack(const std::vector<std::string>& files, const std::string& wavPath,
                                  std::int64_t lengthMs, const std::atomic<bool>& stop,
                                  const std::function<void(std::int64_t)>& progress = {});

}  // namespace lumetra
