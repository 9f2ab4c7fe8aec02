// The frame pipeline of the converter: play order, music list, and a saved project turned into
// the frames and the sound track of one video file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pixels/Clock.h"

namespace lumetra {

// Play position -> slide index: 0, 1, ..., count - 1, shuffled when randomSlides by swapping
// each position with a random one.
std::vector<int> BuildSlideOrder(int count, bool randomSlides, IRandom& random);

// A music track as the pipeline sees it.
struct TMusicTrackInfo {
  std::string FileName;
  std::int64_t Duration = -1;  // ms; unknown below 0
};

// The files of the sound track in play order: tracks whose file is missing and MIDI files are
// left out; with repeat the valid tracks are taken again and again until their durations
// cover showLengthMs; with randomMusic the list is shuffled.
std::vector<std::string> BuildMusicList(const std::vector<TMusicTrackInfo>& tracks, bool repeat,
                                        bool randomMusic, std::int64_t showLengthMs, IRandom& random);

}  // namespace lumetra
