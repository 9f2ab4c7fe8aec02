// Helpers of the converter tests: generated WAV files, ffprobe reports and other tools' output
// (scratch folders and whole-file reads and writes come from the shared test kit).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/pixels/Bitmap32.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra::test {

// A 16-bit PCM WAV of the given samples (interleaved), with optional extra chunks: extraBefore
// sits between "fmt " and "data", extraAfter follows the data.
void WriteWav(const std::string& path, int channels, int rate, const std::vector<std::int16_t>& samples,
              const std::string& extraBefore = {}, const std::string& extraAfter = {});
// Stereo sine of the given length.
void WriteSineWav(const std::string& path, double seconds, int rate = 44100, double hz = 440);
// Samples of a 16-bit WAV written by WriteWav (or any canonical one).
std::vector<std::int16_t> ReadWavSamples(const std::string& path);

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

// Runs a tool (found on $PATH) and returns its standard and error output; exitCode receives
// its status (-1 when it could not run).
std::string ToolOutput(const std::vector<std::string>& args, int* exitCode = nullptr);

// Names in folder (without "." and "..").
std::vector<std::string> ListFolder(const std::string& folder);

}  // namespace lumetra::test
