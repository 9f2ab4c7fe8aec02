/*
 * Checks TWaveFader::FadeFile on WAV files built by the test helpers. The tests cover where the
 * fade ramps fall and what gains they apply, and that chunks around the data pass through
 * unchanged. They also cover the result code of each malformed header with no output left behind,
 * an oversized data size, and 8-bit samples.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "TestMedia.h"
#include "converter/WaveFile.h"
#include "converter/wavefader.h"

namespace lumetra {
namespace {

using test::ReadFileBytes;
using test::TScratchDir;
using test::WriteFileBytes;
using test::WriteWav;

// Returns frames × channels equal samples, so any change in them shows the gain that was applied.
std::vector<std::int16_t> Constant(std::size_t frames, int channels, std::int16_t value) {
  return std::vector<std::int16_t>(frames * std::size_t(channels), value);
}

TEST(WaveFader, TenSecondsWithThreeSecondFades) {
  TScratchDir dir;
  // Ten seconds at 44100 Hz. A 3000 ms fade spans 132300 frames, so 66150 frames into it the
  // sample should read half of 10000.
  const std::size_t frames = 441000;
  WriteWav(dir.File("in.wav"), 2, 44100, Constant(frames, 2, 10000));
  ASSERT_EQ(TWaveFader::FadeFile(dir.File("in.wav"), dir.File("out.wav"), 3000, 3000), wfOk);
  const auto s = test::ReadWavSamples(dir.File("out.wav"));
  ASSERT_EQ(s.size(), frames * 2);
  auto at = [&](std::size_t f) { return s[2 * f]; };
  // The first 69 frames pass, then the ramp starts from silence over 132300 frames.
  for (std::size_t f = 0; f <= 68; ++f) ASSERT_EQ(at(f), 10000) << f;
  EXPECT_EQ(at(69), 0);
  EXPECT_NEAR(at(69 + 66150), 5000, 1);
  EXPECT_NEAR(at(69 + 132299), 10000, 1);
  // Left and right alike.
  for (std::size_t f = 60; f < 200000; f += 997) ASSERT_EQ(s[2 * f], s[2 * f + 1]) << f;
  // The middle is untouched, up to and including the frame where the fade-out begins.
  const std::size_t outStart = frames - 132300;
  EXPECT_EQ(at(200000), 10000);
  // outStart = 441000 − 132300 = 308700. The gain is 1.0 at outStart + 1 and falls by 1/132300 per
  // frame to 2/132300 on the last frame, about 0.15 of a unit, hence the tolerance of 1.
  EXPECT_EQ(at(outStart), 10000);
  EXPECT_EQ(at(outStart + 1), 10000);  // gain 1.0
  EXPECT_NEAR(at(outStart + 1 + 66150), 5000, 1);
  EXPECT_LE(std::abs(at(frames - 1)), 1);  // ends in silence
}

TEST(WaveFader, ZeroMsStillGivesAOneFrameRamp) {
  TScratchDir dir;
  WriteWav(dir.File("in.wav"), 1, 8000, Constant(1000, 1, -2000));
  ASSERT_EQ(TWaveFader::FadeFile(dir.File("in.wav"), dir.File("out.wav"), 0, 0), wfOk);
  const auto s = test::ReadWavSamples(dir.File("out.wav"));
  // Mono, so sample index equals frame index. With 0 ms the ramp is still one frame long and
  // silences frame 69 alone.
  EXPECT_EQ(s[68], -2000);
  EXPECT_EQ(s[69], 0);
  EXPECT_EQ(s[70], -2000);
  EXPECT_EQ(s[998], -2000);
  EXPECT_EQ(s[999], -2000);  // the fade-out starts on the last frame, which still passes
}

TEST(WaveFader, ReadsChunksAroundTheDataAndKeepsThem) {
  TScratchDir dir;
  // A LIST chunk between "fmt " and "data" (odd size, padded) and another after the data.
  std::string list = std::string("LIST") + std::string("\x05\0\0\0", 4) + "INFOa" + std::string(1, '\0');
  std::string tail = std::string("LIST") + std::string("\x04\0\0\0", 4) + "INFO";
  WriteWav(dir.File("in.wav"), 2, 1000, Constant(2000, 2, 1000), list, tail);
  ASSERT_EQ(TWaveFader::FadeFile(dir.File("in.wav"), dir.File("out.wav"), 100, 100), wfOk);
  const std::string in = ReadFileBytes(dir.File("in.wav"));
  const std::string out = ReadFileBytes(dir.File("out.wav"));
  ASSERT_EQ(in.size(), out.size());
  // dataStart = 36 + 14 + 8 = 58, since the leading LIST chunk has an 8-byte header, 5 payload
  // bytes and 1 pad byte. Everything before the samples must be copied unchanged, as must the
  // 12-byte tail.
  const std::size_t dataStart = 36 + list.size() + 8;
  EXPECT_EQ(out.substr(0, dataStart), in.substr(0, dataStart));
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  const auto s = test::ReadWavSamples(dir.File("out.wav"));
  ASSERT_EQ(s.size(), 4000u);
  EXPECT_EQ(s[2 * 68], 1000);
  EXPECT_EQ(s[2 * 69], 0);  // the LIST chunk was not taken for samples
  EXPECT_EQ(s[2 * 1000], 1000);
  EXPECT_EQ(s[2 * 1999], 20);  // gain 2/100 on the last frame
}

TEST(WaveFader, ResultCodesLeaveNoDestination) {
  TScratchDir dir;
  // Builds a 44-byte header followed by dataBytes zero bytes, so each case differs only in the
  // fields it sets.
  auto header = [](int channels, int bits, std::uint32_t dataBytes) {
    unsigned char h[44];
    MakeWaveHeader(h, channels, 44100, bits, dataBytes);
    return std::string(reinterpret_cast<char*>(h), 44) + std::string(dataBytes, '\0');
  };
  const struct {
    const char* name;
    std::string bytes;
    int fadeMs;
    int want;
  } cases[] = {
      {"partial frame", header(2, 16, 4 * 1000 + 2), 10, wfPartialFrame},
      {"24-bit", header(2, 24, 6 * 1000), 10, wfSampleWidth},
      {"4-bit", header(1, 4, 1000), 10, wfSampleWidth},
      {"no channels", header(0, 16, 1000), 10, wfChannels},
      {"too short", header(2, 16, 4 * 1000), 20, wfTooShort},
      {"4 channels", header(4, 16, 8 * 1000), 1, wfChannels},
      {"not riff", std::string(100, 'x'), 10, wfNotWave},
      {"no data chunk", header(2, 16, 0).substr(0, 36), 10, wfNotWave},
  };
  // Each case rewrites the input and removes the output first, so an output left by an earlier
  // case cannot hide one written now.
  for (const auto& c : cases) {
    WriteFileBytes(dir.File("in.wav"), c.bytes);
    std::filesystem::remove(dir.File("out.wav"));
    // In "too short", the 1000 frames at 44100 Hz are fewer than two 20 ms ramps of 882 frames
    // each.
    EXPECT_EQ(TWaveFader::FadeFile(dir.File("in.wav"), dir.File("out.wav"), c.fadeMs, c.fadeMs), c.want)
        << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.wav"))) << c.name;
  }
  // A missing input throws std::system_error instead of returning a result code.
  EXPECT_THROW(TWaveFader::FadeFile(dir.File("missing.wav"), dir.File("out.wav"), 1, 1), std::system_error);
}

TEST(WaveFader, DataSizeBeyondTheFileIsCut) {
  TScratchDir dir;
  WriteWav(dir.File("in.wav"), 1, 1000, Constant(500, 1, 300));
  std::string b = ReadFileBytes(dir.File("in.wav"));
  // Offset 40 holds the data size when no chunk sits before "data". Setting its two low bytes
  // raises 1000 to 65535, yet the output keeps the input's size.
  b[40] = '\xFF';  // declared data size far beyond the file
  b[41] = '\xFF';
  WriteFileBytes(dir.File("in.wav"), b);
  ASSERT_EQ(TWaveFader::FadeFile(dir.File("in.wav"), dir.File("out.wav"), 10, 10), wfOk);
  EXPECT_EQ(ReadFileBytes(dir.File("out.wav")).size(), b.size());
}

TEST(WaveFader, EightBitSamplesFadeAroundTheirMiddle) {
  TScratchDir dir;
  std::string bytes(44 + 300, char(228));  // +100 around 128
  unsigned char h[44];
  MakeWaveHeader(h, 1, 1000, 8, 300);
  bytes.replace(0, 44, reinterpret_cast<char*>(h), 44);
  WriteFileBytes(dir.File("in.wav"), bytes);
  // 8-bit samples are unsigned with silence at 128. Here 100 ms at 1000 Hz makes 100-frame ramps,
  // so the ramp's midpoint reads 128 + 50 = 178.
  ASSERT_EQ(TWaveFader::FadeFile(dir.File("in.wav"), dir.File("out.wav"), 100, 100), wfOk);
  const std::string out = ReadFileBytes(dir.File("out.wav"));
  EXPECT_EQ(std::uint8_t(out[44 + 68]), 228);
  EXPECT_EQ(std::uint8_t(out[44 + 69]), 128);
  EXPECT_EQ(std::uint8_t(out[44 + 69 + 50]), 178);
  EXPECT_EQ(std::uint8_t(out[44 + 299]), 130);  // gain 2/100 of +100
}

}  // namespace
}  // namespace lumetra
