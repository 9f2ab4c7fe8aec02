// Fades a PCM WAV file in at its start and out at its end, each along a straight line.
#pragma once

#include <string>

namespace lumetra {

// Results of TWaveFader::FadeFile.
enum : int {
  wfOk = 0,
  wfPartialFrame = -1,  // the data is not a whole number of sample frames
  wfSampleWidth = -2,   // bytes per sample neither 1 nor 2
  wfTooShort = -3,      // the two fades together are longer than the track
  wfChannels = -4,      // channel count neither 1 nor 2
  wfNotWave = -5,       // no RIFF/WAVE file with PCM "fmt " and "data" chunks
};

class TWaveFader {
 public:
  // Writes Destination as a copy of Source whose first FadeInMs rise from silence (after 69
  // untouched frames) and whose last FadeOutMs fall to silence. Returns wfOk or one of the
  // codes above; on any code but wfOk no destination is left behind. Every byte outside the
  // samples (other chunks) is copied unchanged. A file that cannot be opened, read or written
  // throws std::system_error (a destination half written is removed first).
  static int FadeFile(const std::string& Source, const std::string& Destination, int FadeInMs, int FadeOutMs);
};

}  // namespace lumetra
