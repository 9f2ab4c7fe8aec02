// Test music made on the spot: 16-bit PCM WAV files with a known sample in every frame, and a
// private temporary folder to put them in.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testkit/ScratchDir.h"

namespace lumetra::test {

using TTempDir = TScratchDir;

// The left sample of frame i; the right one is its negative. Distinct over 20000 frames, so a
// decoded sample tells exactly which frame it came from.
inline std::int16_t RampSample(std::int64_t frame) {
  return static_cast<std::int16_t>(frame % 20000);
}
inline float RampFloat(std::int64_t frame) {
  return RampSample(frame) / 32768.0f;
}

inline void PutLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The bytes of a WAV file holding `frames` frames of the ramp (mono: the left samples only).
inline std::string WavBytes(std::int64_t frames, int sampleRate = 44100, int channels = 2) {
  std::string data;
  for (std::int64_t i = 0; i < frames; ++i) {
    PutLe(data, static_cast<std::uint16_t>(RampSample(i)), 2);
    if (channels == 2) PutLe(data, static_cast<std::uint16_t>(-RampSample(i)), 2);
  }
  std::string out = "RIFF";
  PutLe(out, static_cast<std::uint32_t>(36 + data.size()), 4);
  out += "WAVEfmt ";
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);  // PCM
  PutLe(out, static_cast<std::uint32_t>(channels), 2);
  PutLe(out, static_cast<std::uint32_t>(sampleRate), 4);
  PutLe(out, static_cast<std::uint32_t>(sampleRate * channels * 2), 4);
  PutLe(out, static_cast<std::uint32_t>(channels * 2), 2);
  PutLe(out, 16, 2);
  out += "data";
  PutLe(out, static_cast<std::uint32_t>(data.size()), 4);
  return out + data;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string DataFile(const std::string& name) {
  return std::string(LUMETRA_TEST_DATA_DIR) + "/" + name;
}

}  // namespace lumetra::test
