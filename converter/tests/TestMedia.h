// Helpers of the converter tests: scratch folders, generated WAV files and ffprobe reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/pixels/Bitmap32.h"

namespace lumetra::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TScratchDir {
 public:
  TScratchDir();
  ~TScratchDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A 16-bit PCM WAV of the given samples (interleaved), with optional extra chunks: extraBefore
// sits between "fmt " and "data", extraAfter follows the data.
void WriteWav(const std::string& path, int channels, int rate, const std::vector<std::int16_t>& samples,
              const std::string& extraBefore = {}, const std::string& extraAfter = {});
// Stereo sine of the given length.
void WriteSineWav(const std::string& path, double seconds, int rate = 44100, double hz = 440);
// Samples of a 16-bit WAV written by WriteWav (or any canonical one).
std::vector<std::int16_t> ReadWavSamples(const std::string& path);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// A frame with a moving pattern, so encoders see motion.
TBitmap32 PatternFrame(int width, int height, int index);

// One stream (or the format, as "format") of an ffprobe report: key -> value.
using TProbeEntry = std::map<std::string, std::string>;
struct TProbe {
  std::vector<TProbeEntry> Streams;
  TProbeEntry Format;
  const TProbeEntry* First(const std::string& type) const;
};
// Runs ffprobe with frame counting on path.
TProbe Probe(const std::string& path);

// Names in folder (without "." and "..").
std::vector<std::string> ListFolder(const std::string& folder);

}  // namespace lumetra::test
