// RIFF/WAVE layout: finding the "fmt " and "data" chunks of a PCM file, and writing a plain header.
#pragma once

#include <cstdint>
#include <cstdio>

namespace lumetra {

struct TWaveLayout {
  int FormatTag = 0;  // 1 PCM; 0xFFFE extensible (PcmSubFormat tells whether it holds PCM)
  bool PcmSubFormat = false;
  int Channels = 0;
  int SampleRate = 0;
  int BitsPerSample = 0;
  std::uint64_t DataOffset = 0;  // first byte of the samples
  std::uint64_t DataBytes = 0;   // the data chunk's size, cut to what the file holds
  std::uint64_t FileBytes = 0;

  bool IsPcm() const { return FormatTag == 1 || (FormatTag == 0xFFFE && PcmSubFormat); }
};

// Walks the chunks of a RIFF/WAVE file (any order, any other chunks between them, odd sizes
// padded). False when the file is no RIFF/WAVE file or lacks "fmt " or "data". Leaves the file
// position undefined.
bool ReadWaveLayout(std::FILE* f, TWaveLayout& layout);

// The 44-byte header of a PCM file with dataBytes of samples (sizes saturate at 4 GiB).
void MakeWaveHeader(unsigned char (&header)[44], int channels, int sampleRate, int bitsPerSample,
                    std::uint64_t dataBytes);

}  // namespace lumetra
