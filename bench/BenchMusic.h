// Music files for the benchmarks that convert projects: 16-bit stereo WAV, a 220 Hz tone.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "converter/WaveFile.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra {

// Interleaved 16-bit stereo samples at 44.1 kHz as a WAV file.
inline void WriteBenchWave(const std::string& path, const std::vector<std::int16_t>& samples) {
  unsigned char h[44];
  MakeWaveHeader(h, 2, 44100, 16, samples.size() * 2);
  std::string bytes(reinterpret_cast<const char*>(h), 44);
  bytes.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  test::WriteFileBytes(path, bytes);
}

inline void WriteBenchMusic(const std::string& path, double seconds) {
  const std::size_t frames = std::size_t(seconds * 44100);
  std::vector<std::int16_t> s(frames * 2);
  for (std::size_t i = 0; i < frames; ++i)
    s[2 * i] = s[2 * i + 1] = std::int16_t(6000 * std::sin(6.28318 * 220.0 * double(i) / 44100));
  WriteBenchWave(path, s);
}

}  // namespace lumetra
