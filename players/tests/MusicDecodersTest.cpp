// The players' music decoders, and the writer's choice of what to store as Ogg Vorbis.
#include <gtest/gtest.h>

#include <cmath>

#include "PlayerTestKit.h"
#include "ShowFixture.h"
#include "platform/audio/MusicTranscode.h"
#include "platform/playback/MusicDecoders.h"
#include "players/vx_SlideShow.h"

namespace lumetra {
namespace {

using player::IsPlayerMusicFormat;
using test::TTempDir;

std::vector<std::uint8_t> Bytes(const std::string& path) {
  const std::string s = test::ReadFileBytes(path);
  return {s.begin(), s.end()};
}

// An ID3v2.3 tag of about size bytes in front of the file at path, its picture frame holding
// bytes that look like compressed data (as cover art does).
void PutBigTagInFront(const std::string& path, std::size_t size) {
  std::string body = "APIC";
  const std::size_t frame = size - 20;
  for (int i = 3; i >= 0; --i) body += char((frame >> (8 * i)) & 0xFF);
  body += std::string(2, '\0');
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < frame; ++i) {
    x = x * 1103515245u + 12345u;
    body += char(x >> 23);
  }
  std::string tag = "ID3";
  tag += '\3';
  tag += '\0';
  tag += '\0';
  for (int i = 3; i >= 0; --i) tag += char((body.size() >> (7 * i)) & 0x7F);
  test::WriteFileBytes(path, tag + body + test::ReadFileBytes(path));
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
      {"t.wav", "pcm_s16le", true},
      {"t24.wav", "pcm_s24le", true},
      {"tf.wav", "pcm_f32le", true},
      {"t.flac", "flac", true},
      {"t.ogg", "libvorbis", true},
      {"t.mp3", "libmp3lame", true},
      {"t.wma", "wmav2", false},
      {"t.m4a", "aac", false},
      {"t.opus", "libopus", false},
      // Beyond what the players' WAV reader takes: silence there.
      {"tf64.wav", "pcm_f64le", false},
      // ADTS AAC behind a tag larger than a quick look at the start covers: noise as MP3.
      {"tag.aac", "aac", false},
      // MP3 behind such a tag stays MP3, and its tag is not played.
      {"tag.mp3", "libmp3lame", true},
  };
  for (const Case& k : cases) {
    const std::string path = dir.File(k.name);
    test::MakeTone(path, k.encoder, 440, 1.0);
    if (std::string(k.name).starts_with("tag.")) PutBigTagInFront(path, 70 * 1024);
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
    EXPECT_LT(level, 3000.0) << k.name;  // not noise
  }
}

TEST(MusicDecoders, WriterStoresWhatThePlayersDoNotPlayAsOggVorbis) {
  TTempDir dir;
  test::MakeTone(dir.File("f64.wav"), "pcm_f64le", 440, 0.5);
  test::MakeTone(dir.File("tag.aac"), "aac", 440, 0.5);
  PutBigTagInFront(dir.File("tag.aac"), 70 * 1024);
  test::MakeTone(dir.File("tag.mp3"), "libmp3lame", 440, 0.5);
  PutBigTagInFront(dir.File("tag.mp3"), 70 * 1024);
  test::TTestShow testShow;
  testShow.Slides = {{0x0000FF}};
  testShow.Tracks = {dir.File("f64.wav"), dir.File("tag.aac"), dir.File("tag.mp3")};
  const std::string path = test::WriteTestShow(dir, testShow);
  player::TShowContainer c;
  ASSERT_TRUE(c.Open(path));
  player::TSlideShow show;
  std::string error;
  ASSERT_TRUE(player::ReadShowContainer(show, c, error)) << error;
  ASSERT_EQ(show.GetMusicCount(), 3);
  for (int i = 0; i < 3; ++i) {
    std::vector<std::uint8_t> stored;
    ASSERT_TRUE(c.ReadRange(show.Music[std::size_t(i)].Range, stored)) << i;
    if (i < 2)
      EXPECT_EQ(std::string(stored.begin(), stored.begin() + 4), "OggS") << i;
    else
      EXPECT_EQ(stored, Bytes(dir.File("tag.mp3")));  // kept as it is
    auto d = player::OpenMusicDecoder(stored);
    ASSERT_TRUE(d) << i;
    const auto [frames, level] = DecodeAll(*d);
    EXPECT_NEAR(double(frames), 22050.0, 22050.0 * 0.15) << i;
    EXPECT_GT(level, 1000.0) << i;
    EXPECT_LT(level, 3000.0) << i;  // the tone, not full-scale noise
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
