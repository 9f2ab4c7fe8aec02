// Decoding, resampling, seeking and byte-range reading of music files.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AudioTestFiles.h"
#include "platform/audio/AudioDecoder.h"

namespace lumetra {
namespace {

using test::DataFile;
using test::RampFloat;
using test::TTempDir;
using test::WavBytes;
using test::WriteFile;

// Read returns the frames written, two interleaved floats each, so a short return marks the end;
// the 44100-frame ramp takes ten full reads of 4096 and an eleventh of 3140.
std::vector<float> ReadAll(TAudioDecoder& d) {
  std::vector<float> all;
  std::vector<float> buf(4096 * 2);
  // Bounded: a decoder that never ends fails the test instead of hanging it.
  for (int i = 0; i < 100000; ++i) {
    const int got = d.Read(buf.data(), 4096);
    all.insert(all.end(), buf.begin(), buf.begin() + got * 2);
    if (got < 4096) break;
  }
  return all;
}

TEST(AudioDecoder, WavDecodesSampleExact) {
  TTempDir dir;
  WriteFile(dir / "ramp.wav", WavBytes(44100));
  TAudioDecoder d(dir / "ramp.wav", 0, -1, AudioFormat{});
  // 44100 frames at 44100 Hz is 1000 ms.
  EXPECT_EQ(d.LengthMs(), 1000);
  const auto all = ReadAll(d);
  ASSERT_EQ(all.size(), 44100u * 2);
  // Every 997th frame is checked: the left sample must equal the ramp exactly and the right its
  // negative, so a shifted or lost frame shows.
  for (std::int64_t i = 0; i < 44100; i += 997) {
    EXPECT_EQ(all[i * 2], RampFloat(i)) << i;
    EXPECT_EQ(all[i * 2 + 1], -RampFloat(i)) << i;
  }
  EXPECT_TRUE(d.AtEnd());
  EXPECT_EQ(d.PositionMs(), 1000);
  float dummy[2];
  // Once at the end, a further Read yields no frames.
  EXPECT_EQ(d.Read(dummy, 1), 0);
}

TEST(AudioDecoder, MonoWavIsResampledToStereoOutput) {
  TTempDir dir;
  WriteFile(dir / "mono.wav", WavBytes(22050, 22050, 1));
  TAudioDecoder d(dir / "mono.wav", 0, -1, AudioFormat{44100, 2});
  const auto all = ReadAll(d);
  const std::size_t frames = all.size() / 2;
  // 22050 frames at 22050 Hz is one second, about 44100 frames at 44100 Hz; the 64-frame margin
  // allows for the resampler's edges.
  EXPECT_NEAR(static_cast<double>(frames), 44100.0, 64.0);
  // The mono source is spread to both channels, so left and right match.
  for (std::size_t i = 0; i < frames; i += 501) EXPECT_FLOAT_EQ(all[2 * i], all[2 * i + 1]) << i;
}

TEST(AudioDecoder, SeekLandsOnTheExactFrame) {
  TTempDir dir;
  WriteFile(dir / "ramp.wav", WavBytes(44100));
  TAudioDecoder d(dir / "ramp.wav", 0, -1, AudioFormat{});
  float buf[2 * 100];
  // Reading 100 frames first means each seek starts from a moved position.
  ASSERT_EQ(d.Read(buf, 100), 100);
  struct Case {
    std::int64_t ms, frame;
  };
  // The frame is ms times 44.1: 999 ms gives 44055.9, expected as 44056, so the position is
  // rounded, not truncated; 0 checks a seek back to the start.
  for (const Case c : {Case{500, 22050}, Case{10, 441}, Case{0, 0}, Case{999, 44056}}) {
    d.SeekMs(c.ms);
    EXPECT_EQ(d.PositionMs(), c.ms);
    ASSERT_EQ(d.Read(buf, 1), 1) << c.ms;
    EXPECT_EQ(buf[0], RampFloat(c.frame)) << c.ms;
  }
  // Past the end: nothing more to read, and a seek back plays again.
  d.SeekMs(5000);
  // 5000 ms lies past the 1000 ms track, so nothing is left to read.
  EXPECT_EQ(d.Read(buf, 100), 0);
  d.SeekMs(0);
  EXPECT_EQ(d.Read(buf, 100), 100);
  EXPECT_EQ(buf[2 * 99], RampFloat(99));
}

TEST(AudioDecoder, ByteRangePlaysAWavStoredInsideALargerFile) {
  TTempDir dir;
  const std::string wav = WavBytes(4410);
  // Other music before and after it, as in a show file, so reading past the range would show.
  const std::string before = std::string(1000, 'x') + WavBytes(500) + std::string(77, '\0');
  const std::string after = WavBytes(9000) + std::string(3000, 'y');
  WriteFile(dir / "show.bin", before + wav + after);
  // The embedded WAV begins right after `before`, and the range end is start plus its size.
  const std::int64_t start = static_cast<std::int64_t>(before.size());
  TAudioDecoder d(dir / "show.bin", start, start + static_cast<std::int64_t>(wav.size()), AudioFormat{});
  // 4410 frames at 44100 Hz is 100 ms, counted over the range, not the whole file.
  EXPECT_EQ(d.LengthMs(), 100);
  const auto all = ReadAll(d);
  ASSERT_EQ(all.size(), 4410u * 2);
  EXPECT_EQ(all[0], RampFloat(0));
  EXPECT_EQ(all[2 * 4409], RampFloat(4409));
  d.SeekMs(50);
  float one[2];
  ASSERT_EQ(d.Read(one, 1), 1);
  // 50 ms into the range is frame 2205 of the embedded ramp, not of the file.
  EXPECT_EQ(one[0], RampFloat(2205));
}

TEST(AudioDecoder, BadRangesAndUnreadableFilesAreErrors) {
  TTempDir dir;
  WriteFile(dir / "ramp.wav", WavBytes(100));
  WriteFile(dir / "text.mp3", "this is not music at all, only words\n");
  WriteFile(dir / "empty.ogg", "");
  WriteFile(dir / "cut.wav", WavBytes(4410).substr(0, 30));
  struct Case {
    std::string path;
    std::int64_t start, end;
  };
  // The last four cases are ranges over a valid WAV: negative start, start after end, end one byte
  // past the file, and a range whose first byte is not the header.
  const std::int64_t size = static_cast<std::int64_t>(WavBytes(100).size());
  const Case cases[] = {
      {dir / "missing.wav", 0, -1},
      {dir / "text.mp3", 0, -1},
      {dir / "empty.ogg", 0, -1},
      {dir / "cut.wav", 0, -1},
      {dir / "", 0, -1},
      {dir / "ramp.wav", -1, 10},
      {dir / "ramp.wav", 20, 10},
      {dir / "ramp.wav", 0, size + 1},
      {dir / "ramp.wav", 10, 20},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(TAudioDecoder(c.path, c.start, c.end, AudioFormat{}), EAudioError)
        << c.path << " " << c.start;
  }
}

// A damaged MP3 (found by fuzzing) whose frames change their layout midway: it decodes what it
// can, or is refused, and never crashes the resampler.
TEST(AudioDecoder, DamagedFileDecodesWhatItCan) {
  // Either outcome passes: an EAudioError, or a decode under 60 seconds of stereo at 44100 Hz that
  // reaches its end.
  try {
    TAudioDecoder d(DataFile("damaged.mp3"), 0, -1, AudioFormat{});
    const auto all = ReadAll(d);
    EXPECT_LT(all.size(), 44100u * 2 * 60);
    EXPECT_TRUE(d.AtEnd());
  } catch (const EAudioError&) {
  }
}

class AudioDecoderFormats : public testing::TestWithParam<const char*> {};

// Half a second of a 440 Hz tone in each format the library should read.
TEST_P(AudioDecoderFormats, DecodesHalfASecondOfTone) {
  TAudioDecoder d(DataFile(GetParam()), 0, -1, AudioFormat{48000, 2});
  const auto all = ReadAll(d);
  const double frames = static_cast<double>(all.size() / 2);
  EXPECT_NEAR(frames, 24000.0, 2400.0);
  const std::int64_t length = d.LengthMs();
  // Length may be -1 where the format gives none; otherwise it must be within 60 ms of 500.
  EXPECT_TRUE(length == -1 || std::abs(length - 500) <= 60) << length;
  double energy = 0;
  for (float s : all) energy += static_cast<double>(s) * s;
  // A sine peaking at 1/8 has an RMS near 0.088, so silence or near-silence fails.
  EXPECT_GT(std::sqrt(energy / static_cast<double>(all.size())), 0.03);  // the tone peaks at 1/8
  d.SeekMs(250);
  float buf[2 * 256];
  EXPECT_EQ(d.Read(buf, 256), 256);
}

INSTANTIATE_TEST_SUITE_P(Files, AudioDecoderFormats,
                         testing::Values("tone.mp3", "tone.ogg", "tone.flac", "tone.wma", "tone.m4a",
                                         "tone.aac"),
                         [](const auto& info) {
                           std::string n = info.param;
                           // Test names use the extension: tone.mp3 runs as mp3.
                           return n.substr(n.find('.') + 1);
                         });

}  // namespace
}  // namespace lumetra
