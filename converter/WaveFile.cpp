#include "converter/WaveFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace lumetra {
namespace {

std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) {
  return std::uint16_t(p[0] | p[1] << 8);
}
void Put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (8 * i));
}
void Put16(unsigned char* p, std::uint16_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}

}  // namespace

bool ReadWaveLayout(std::FILE* f, TWaveLayout& layout) {
  layout = {};
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || st.st_size < 12) return false;
  layout.FileBytes = std::uint64_t(st.st_size);
  unsigned char riff[12];
  if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(riff, 1, 12, f) != 12) return false;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;

  bool haveFmt = false, haveData = false;
  std::uint64_t pos = 12;
  // Each step moves forward by at least 8 bytes, so a damaged size can't loop for ever.
  while (pos + 8 <= layout.FileBytes && !(haveFmt && haveData)) {
    unsigned char head[8];
    if (std::fseek(f, long(pos), SEEK_SET) != 0 || std::fread(head, 1, 8, f) != 8) return false;
    const std::uint64_t size = Le32(head + 4);
    const std::uint64_t body = pos + 8;
    if (std::memcmp(head, "fmt ", 4) == 0) {
      unsigned char fmt[40] = {};
      const std::size_t want = std::size_t(std::min<std::uint64_t>(size, sizeof fmt));
      if (want < 16 || std::fread(fmt, 1, want, f) != want) return false;
      layout.FormatTag = Le16(fmt);
      layout.Channels = Le16(fmt + 2);
      layout.SampleRate = int(Le32(fmt + 4) & 0x7FFFFFFF);
      layout.BitsPerSample = Le16(fmt + 14);
      // WAVE_FORMAT_EXTENSIBLE: the sub-format GUID starts with the plain format tag.
      if (layout.FormatTag == 0xFFFE && want >= 26) layout.PcmSubFormat = Le16(fmt + 24) == 1;
      haveFmt = true;
    } else if (std::memcmp(head, "data", 4) == 0) {
      layout.DataOffset = body;
      layout.DataBytes = std::min<std::uint64_t>(size, layout.FileBytes - body);
      haveData = true;
    }
    pos = body + size + (size & 1);
  }
  return haveFmt && haveData;
}

void MakeWaveHeader(unsigned char (&h)[44], int channels, int sampleRate, int bitsPerSample,
                    std::uint64_t dataBytes) {
  const std::uint32_t data = std::uint32_t(std::min<std::uint64_t>(dataBytes, 0xFFFFFFFFull - 36));
  const int blockAlign = channels * (bitsPerSample / 8);
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, std::uint16_t(channels));
  Put32(h + 24, std::uint32_t(sampleRate));
  Put32(h + 28, std::uint32_t(sampleRate * blockAlign));
  Put16(h + 32, std::uint16_t(blockAlign));
  Put16(h + 34, std::uint16_t(bitsPerSample));
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data);
}

}  // namespace lumetra
