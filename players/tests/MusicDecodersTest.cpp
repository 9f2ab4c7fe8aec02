// The players' music decoders, and the writer's choice of what to store as Ogg Vorbis.
#include <gtest/gtest.h>

#include <cmath>

#include "PlayerTestKit.h"
#include "ShowFixture.h"
#include "platform/audio/MusicTranscode.h"
#include "players/MusicDecoders.h"

namespace lumetra {
namespace {

using test::TTempDir;

std::vector<std::uint8_t> Bytes(const std::string& path) {
  const std::string s = test::ReadFileBytes(path);
  return {s.begin(), s.end()};
}

// Decodes everything; the number of frames and the mean absolute sample.
std::pair<std::int64_t, double> DecodeAll(player::IMusicDecoder& d) {
  std::vector<std::int16_t> buf(4096 * std::size_t(d.Channels()));
  std::int64_t frames = 0;
  double sum = 0;
  for (int n; (n = d.Read(buf.data(), 4096)) > 0;) {
    frames += n;
    for (int i = 0; i < n * d.Channels(); ++i) sum += std::abs(int(buf[std::size_t(i)]));
  }
  return {frames, frames ? sum / double(frames * d.Channels()) : 0.0};
}

TEST(MusicDecoders, EveryPlayerFormatDecodesAndOthersAreTranscoded) {
  TTempDir dir;
  struct Case {
    const char* name;
    const char* encoder;
    bool players;
  };
  const Case cases[] = {
      {"t.wav", "pcm_s16le", true}, {"t24.wav", "pcm_s24le", true}, {"tf.wav", "pcm_f32le", true},
      {"t.flac", "flac", true},     {"t.ogg", "libvorbis", true},   {"t.mp3", "libmp3lame", true},
      {"t.wma", "wmav2", false},    {"t.m4a", "aac", false},        {"t.opus", "libopus", false},
  };
  for (const Case& k : cases) {
    const std::string path = dir.File(k.name);
    test::MakeTone(path, k.encoder, 440, 1.0);
    const auto bytes = Bytes(path);
    EXPECT_EQ(IsPlayerMusicFormat(bytes.data(), bytes.size()), k.players) << k.name;
    std::vector<std::uint8_t> playable = bytes;
    if (!k.players) {
      playable = TranscodeToOggVorbis(path);
      ASSERT_TRUE(IsPlayerMusicFormat(playable.data(), playable.size())) << k.name;
    }
    auto d = player::OpenMusicDecoder(playable);
    ASSERT_TRUE(d) << k.name;
    EXPECT_EQ(d->Channels(), 2) << k.name;
    EXPECT_EQ(d->SampleRate(), 44100) << k.name;
    const auto [frames, level] = DecodeAll(*d);
    EXPECT_NEAR(double(frames), 44100.0, 44100.0 * 0.1) << k.name;
    EXPECT_GT(level, 1000.0) << k.name;  // the tone is an eighth of full scale: about 1850
  }
}

TEST(MusicDecoders, DamagedTracksNeverCrash) {
  TTempDir dir;
  test::MakeTone(dir.File("t.mp3"), "libmp3lame", 440, 0.5);
  test::MakeTone(dir.File("t.ogg"), "libvorbis", 440, 0.5);
  test::MakeTone(dir.File("t.flac"), "flac", 440, 0.5);
  test::MakeTone(dir.File("t.wav"), "pcm_s16le", 440, 0.5);
  for (const char* name : {"t.mp3", "t.ogg", "t.flac", "t.wav"}) {
    const auto bytes = Bytes(dir.File(name));
    for (std::size_t cut : {std::size_t(3), std::size_t(20), std::size_t(60), bytes.size() / 2}) {
      auto d = player::OpenMusicDecoder({bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)});
      if (d) DecodeAll(*d);
    }
    // Bytes flipped all over the body.
    std::vector<std::uint8_t> noisy = bytes;
    for (std::size_t i = 64; i < noisy.size(); i += 37) noisy[i] ^= 0x5A;
    if (auto d = player::OpenMusicDecoder(noisy)) DecodeAll(*d);
  }
  // Headers that lie about their layout.
  std::vector<std::uint8_t> wav = Bytes(dir.File("t.wav"));
  wav[22] = 0;  // no channels
  EXPECT_FALSE(player::OpenMusicDecoder(wav));
  EXPECT_FALSE(player::OpenMusicDecoder({}));
  EXPECT_FALSE(player::OpenMusicDecoder({'h', 'e', 'l', 'l', 'o'}));
}

}  // namespace
}  // namespace lumetra
