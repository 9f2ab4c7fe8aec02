/*
 * Fades a PCM WAV file into a new file. FadeFile reads the file's layout and refuses an unsuitable
 * file with a result code before it creates the destination. It copies the bytes before the
 * samples unchanged, then streams the sample frames through one buffer while TFadeState gives each
 * frame a gain, and finally copies the bytes after the samples. A read or write failure throws
 * std::system_error and removes the partial destination.
 */
#include "converter/wavefader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include "converter/WaveFile.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {
namespace {

struct TFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

// errno can still be 0 after a short read at end of file, in which case EIO is reported instead.
[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno ? errno : EIO, std::generic_category(), what);
}

// Linear fade state over the sample frames, as the frame counter f walks the whole data.
struct TFadeState {
  // state 0 is the fade-in, 1 the unchanged middle and 2 the fade-out, which runs to the end.
  int state = 0;
  double inGain = 0, inStep = 0, outGain = 1, outStep = 0;
  std::int64_t outStart = 0;

  // The gain for frame f, or a negative value when the frame passes unchanged.
  double Next(std::int64_t f) {
    switch (state) {
      case 0: {
        // The first 69 frames (0..68) are left as they are.
        if (f <= 68) return -1;
        // Frame 69 gets gain 0 and each later frame gets inStep more. Once the gain passes 1,
        // about inLen frames later, the middle state begins.
        const double g = inGain;
        inGain += inStep;
        if (inGain > 1) state = 1;
        return g;
      }
      case 1:
        // The frame that reaches outStart still passes unchanged. The fade-out starts at gain 1 on
        // the next frame and stops falling at 0.
        if (f >= outStart) state = 2;
        return -1;
      default: {
        const double g = outGain;
        outGain -= outStep;
        if (outGain < 0) outGain = 0;
        return g;
      }
    }
  }
};

inline std::int16_t Scale16(std::int16_t s, double g) {
  const double v = RoundHalfEven(s * g);
  return std::int16_t(std::clamp(v, -32768.0, 32767.0));
}
inline std::uint8_t Scale8(std::uint8_t s, double g) {
  // 8-bit PCM is unsigned around 128. For example, 200 at gain 0.5 becomes 72*0.5 + 128 = 164, and
  // gain 0 gives 128, which is silence.
  const double v = RoundHalfEven((int(s) - 128) * g) + 128;
  return std::uint8_t(std::clamp(v, 0.0, 255.0));
}

void CopyBytes(std::FILE* from, std::FILE* to, std::uint64_t count, std::vector<unsigned char>& buf,
               const std::string& src, const std::string& dst) {
  while (count > 0) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(count, buf.size()));
    if (std::fread(buf.data(), 1, n, from) != n) ThrowErrno(src);
    if (std::fwrite(buf.data(), 1, n, to) != n) ThrowErrno(dst);
    count -= n;
  }
}

}  // namespace

int TWaveFader::FadeFile(const std::string& Source, const std::string& Destination, int FadeInMs,
                         int FadeOutMs) {
  // Cleared so that ThrowErrno never reports an errno left over from earlier calls.
  errno = 0;
  TFile src(std::fopen(Source.c_str(), "rbe"));
  if (!src) ThrowErrno(Source);
  TWaveLayout w;
  if (!ReadWaveLayout(src.get(), w) || !w.IsPcm()) return wfNotWave;

  const int bytesPerSample = w.BitsPerSample / 8;
  const int frameBytes = w.Channels * bytesPerSample;
  if (frameBytes == 0) return w.Channels == 0 ? wfChannels : wfSampleWidth;
  if (w.DataBytes % std::uint64_t(frameBytes) != 0) return wfPartialFrame;
  if (bytesPerSample != 1 && bytesPerSample != 2) return wfSampleWidth;
  const std::int64_t frames = std::int64_t(w.DataBytes / std::uint64_t(frameBytes));
  // Fade lengths are in frames, with a minimum of 1, and negative times count as 0. For example,
  // 44100 Hz and 500 ms give 22050 frames, computed in 64 bits.
  const std::int64_t inLen =
      std::max<std::int64_t>(1, std::int64_t(w.SampleRate) * std::max(FadeInMs, 0) / 1000);
  const std::int64_t outLen =
      std::max<std::int64_t>(1, std::int64_t(w.SampleRate) * std::max(FadeOutMs, 0) / 1000);
  if (inLen + outLen > frames) return wfTooShort;
  // Checked before the destination exists, so a refused file leaves nothing behind.
  if (w.Channels != 1 && w.Channels != 2) return wfChannels;

  TFile dst(std::fopen(Destination.c_str(), "wbe"));
  if (!dst) ThrowErrno(Destination);
  try {
    std::vector<unsigned char> buf(std::size_t(frameBytes) * 16384);
    // Everything before the samples (RIFF header, "fmt ", any LIST or other chunk) as it is.
    if (std::fseek(src.get(), 0, SEEK_SET) != 0) ThrowErrno(Source);
    CopyBytes(src.get(), dst.get(), w.DataOffset, buf, Source, Destination);

    TFadeState fade;
    fade.inStep = 1.0 / double(inLen);
    fade.outStep = 1.0 / double(outLen);
    fade.outStart = frames - outLen;
    std::int64_t f = 0;
    while (f < frames) {
      const std::size_t count =
          std::size_t(std::min<std::int64_t>(frames - f, std::int64_t(buf.size() / frameBytes)));
      const std::size_t bytes = count * std::size_t(frameBytes);
      if (std::fread(buf.data(), 1, bytes, src.get()) != bytes) ThrowErrno(Source);
      for (std::size_t i = 0; i < count; ++i, ++f) {
        const double g = fade.Next(f);
        if (g < 0) continue;
        unsigned char* p = buf.data() + i * std::size_t(frameBytes);
        for (int c = 0; c < w.Channels; ++c) {
          if (bytesPerSample == 2) {
            unsigned char* q = p + 2 * c;
            // 16-bit samples are little-endian, low byte first. They are read through uint16 so
            // that the sign comes out right in int16.
            const auto s = std::int16_t(std::uint16_t(q[0] | q[1] << 8));
            const auto r = std::uint16_t(Scale16(s, g));
            q[0] = (unsigned char)r;
            q[1] = (unsigned char)(r >> 8);
          } else {
            p[c] = Scale8(p[c], g);
          }
        }
      }
      if (std::fwrite(buf.data(), 1, bytes, dst.get()) != bytes) ThrowErrno(Destination);
    }
    // Whatever follows the samples (a trailing LIST chunk, a pad byte) as it is.
    const std::uint64_t end = w.DataOffset + w.DataBytes;
    CopyBytes(src.get(), dst.get(), w.FileBytes - end, buf, Source, Destination);
    if (std::fflush(dst.get()) != 0) ThrowErrno(Destination);
    // The handle is released before fclose so it is not closed a second time and a failing close
    // can still be reported.
    std::FILE* raw = dst.release();
    if (std::fclose(raw) != 0) ThrowErrno(Destination);
  } catch (...) {
    // The destination is closed before it is removed.
    dst.reset();
    std::remove(Destination.c_str());
    throw;
  }
  return wfOk;
}

}  // namespace lumetra
