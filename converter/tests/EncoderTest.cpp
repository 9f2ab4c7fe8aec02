/*
 * Tests the image-to-video encoder and the music track builder by encoding generated pattern
 * frames with sine-wave music into a scratch folder and probing the written file. Each test
 * creates a fresh TImage2Avi and drives it in the required order: Start with the music list,
 * output path, preset and show length, then AddFrame or AddSameFrame, then Stop. Stops come from
 * Stop inside the OnProcessMessages callback or from RequestStop on another thread. Afterwards the
 * tests check the result codes, the probed streams, that an earlier file at the output path is
 * left as it was, and that no temporary files remain.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <future>
#include <thread>

#include "TestMedia.h"
#include "converter/ImageToAvi.h"
#include "converter/MusicTrack.h"
#include "converter/vx_video.h"
#include "core/lang/NamedTexts.h"
#include "platform/testkit/Deadline.h"

namespace lumetra {
namespace {

using test::PatternFrame;
using test::Probe;
using test::TScratchDir;

// Frames written per preset in the parameterised test; the probe must count exactly this many.
constexpr int kFrames = 6;

// Encodes frames of the preset's size with music into path; returns what Stop said.
TEncodeResult Encode(TImage2Avi& enc, const TVideoOutputOptions& o, const std::vector<std::string>& music,
                     const std::string& path, int frames) {
  // The show length is derived from the frame count and rate: 6 frames at 25/1 give 6*1000*1/25 =
  // 240, plus 1 is 241 ms; at 30000/1001 the truncated 200.2 becomes 200, plus 1 is 201. The extra
  // millisecond makes up for the truncating division.
  const TRational r = o.Rate;
  const std::int64_t lengthMs = std::int64_t(frames) * 1000 * r.Denominator / r.Numerator + 1;
  const auto s = enc.Start(music, path, o, lengthMs);
  // A failed Start is returned at once; nothing is added and Stop is not called.
  if (s != TEncodeResult::erOk) return s;
  for (int i = 0; i < frames; ++i) {
    const auto a = enc.AddFrame(PatternFrame(o.FrameWidth, o.FrameHeight, i));
    if (a != TEncodeResult::erOk) return a;
  }
  return enc.Stop();
}

// Maps a preset to the video codec name the probe should report; DVD targets give mpeg2video
// whatever VideoCodec says, and any codec not listed is expected as mpeg4.
std::string ExpectedVideoCodec(const TVideoOutputOptions& o) {
  if (o.Target == tgDVD) return "mpeg2video";
  if (o.VideoCodec == "libx264") return "h264";
  if (o.VideoCodec == "h263") return "h263";
  return "mpeg4";
}

// Maps the preset's audio encoder name to the probed codec name; an empty AudioCodec outside DVD
// is expected as amr_nb, and other names must match as they stand.
std::string ExpectedAudioCodec(const TVideoOutputOptions& o) {
  if (o.AudioCodec == "libmp3lame") return "mp3";
  if (o.AudioCodec == "libfaac") return "aac";
  if (o.AudioCodec.empty() && o.Target != tgDVD) return "amr_nb";
  return o.AudioCodec;
}

// One built-in preset, named by its output kind and its index within that kind's list.
struct TPresetCase {
  int Kind, Index;
};

std::vector<TPresetCase> AllBuiltInPresets() {
  std::vector<TPresetCase> cases;
  TVideo v;
  for (int kind : {okAvi, okHD, okDVD, okWeb, okApple, okMobile, okPSP, okVimeo}) {
    const int n = v.PresetCount(kind);
    for (int i = 0; i < n; ++i)
      if (v.GetPreset(kind, i).FrameWidth > 0) cases.push_back({kind, i});  // the empty DVD user entry
  }
  return cases;
}

class EveryPreset : public ::testing::TestWithParam<TPresetCase> {};

// Encodes every built-in preset with one second of music and checks codec, rate, frame count,
// size, container and the leftover files.
TEST_P(EveryPreset, WritesAPlayableFileWithSound) {
  TScratchDir dir;
  test::WriteSineWav(dir.File("music.wav"), 1.0);
  const auto o = TVideo().GetPreset(GetParam().Kind, GetParam().Index);
  TImage2Avi enc;
  enc.FaderUp = enc.FaderDown = 50;
  std::string error;
  // Keeps the last error text so a failed encode prints it beside the assertion.
  enc.OnError = [&](const std::string& t) { error = t; };
  const std::string out = dir.File("video.out");
  ASSERT_EQ(Encode(enc, o, {dir.File("music.wav")}, out, kFrames), TEncodeResult::erOk) << error;

  const auto p = Probe(out);
  const auto* v = p.First("video");
  const auto* a = p.First("audio");
  ASSERT_NE(v, nullptr);
  ASSERT_NE(a, nullptr) << "no sound";
  EXPECT_EQ(v->at("codec_name"), ExpectedVideoCodec(o));
  EXPECT_EQ(a->at("codec_name"), ExpectedAudioCodec(o));
  const TRational r = o.Rate;
  // The probed rate must match the preset's rate written as numerator/denominator, for example
  // 25/1.
  EXPECT_EQ(v->at("r_frame_rate"), std::to_string(r.Numerator) + "/" + std::to_string(r.Denominator));
  EXPECT_EQ(v->at("nb_read_frames"), std::to_string(kFrames));
  if (o.Target == tgDVD) {
    EXPECT_EQ(p.Format.at("format_name"), "mpeg");
    EXPECT_EQ(v->at("width"), "720");
    // DVD output is always 720 wide; PAL must give 576 lines and 4:3, any other norm 480 lines and
    // 16:9, with 48000 Hz audio.
    EXPECT_EQ(v->at("height"), o.Norm == nmPAL ? "576" : "480");
    EXPECT_EQ(v->at("display_aspect_ratio"), o.Norm == nmPAL ? "4:3" : "16:9");
    EXPECT_EQ(a->at("sample_rate"), "48000");
  } else {
    // Other targets round odd sizes down to even, so a width of 175 is expected as 174.
    EXPECT_EQ(v->at("width"), std::to_string(o.FrameWidth & ~1));
    EXPECT_EQ(v->at("height"), std::to_string(o.FrameHeight & ~1));
    EXPECT_EQ(a->at("channels"), std::to_string(o.AudioChannels));
    EXPECT_EQ(a->at("sample_rate"), std::to_string(o.AudioSampleRate));
  }
  if (o.OutputKind == okAvi) {
    EXPECT_EQ(p.Format.at("format_name"), "avi");
  } else if (o.Target != tgDVD) {
    EXPECT_NE(p.Format.at("format_name").find("mp4"), std::string::npos);
  }
  if (o.VideoTag == "DIVX") {
    EXPECT_EQ(v->at("codec_tag_string"), "DIVX");
  }
  if (o.VideoPreset == kX264MobilePreset) {
    EXPECT_EQ(v->at("profile"), "Constrained Baseline");
  }
  // Nothing is left beside the video, and the private folder is gone.
  EXPECT_EQ(test::ListFolder(dir.Path()).size(), 2u);
}

// Names each case from its kind and index, such as Kind2_3, since a parameterised test needs a
// distinct name for each case.
INSTANTIATE_TEST_SUITE_P(BuiltIn, EveryPreset, ::testing::ValuesIn(AllBuiltInPresets()),
                         [](const auto& info) {
                           return "Kind" + std::to_string(info.param.Kind) + "_" +
                                  std::to_string(info.param.Index);
                         });

// The small web preset, for the tests of the bridge itself.
TVideoOutputOptions SmallPreset() {
  // Starts from the first web preset, switches to mpeg4 without an encoder preset and sets 160x120
  // to match the pattern frames these tests add.
  auto o = TVideo().GetPreset(okWeb, 0);
  o.VideoCodec = "mpeg4";
  o.VideoPreset.clear();
  o.FrameWidth = 160;
  o.FrameHeight = 120;
  return o;
}

TEST(ImageToAvi, StopWhileTheEncoderWaitsFinishesTheFileAndRemovesTemporaries) {
  TScratchDir dir;
  test::WriteSineWav(dir.File("music.wav"), 2.0);
  TImage2Avi enc;
  const auto o = SmallPreset();
  // The 10000 ms length is far longer than the three frames added, so Stop has to close a file
  // whose show is unfinished.
  ASSERT_EQ(enc.Start({dir.File("music.wav")}, dir.File("out.mp4"), o, 10000), TEncodeResult::erOk);
  const std::string temp = enc.TempFolder();
  ASSERT_FALSE(temp.empty());
  // The temporary folder must be readable, writable and searchable by the owner alone.
  EXPECT_EQ(std::filesystem::status(temp).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // The temporaries live in the private folder, never beside the video.
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.mp4.wav")));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(enc.AddFrame(PatternFrame(160, 120, i)), TEncodeResult::erOk);
  EXPECT_EQ(enc.FrameAdded(), 3);
  // The encoder now waits for a fourth frame that never comes.
  EXPECT_EQ(enc.Stop(), TEncodeResult::erOk);
  EXPECT_TRUE(enc.Stoped());
  EXPECT_FALSE(std::filesystem::exists(temp));
  // After Stop the encoder refuses more frames with erStopped rather than reopening the file.
  EXPECT_EQ(enc.AddFrame(PatternFrame(160, 120, 3)), TEncodeResult::erStopped);
  const auto p = Probe(dir.File("out.mp4"));
  ASSERT_NE(p.First("video"), nullptr);
  EXPECT_EQ(p.First("video")->at("nb_read_frames"), "3");
  EXPECT_NE(p.First("audio"), nullptr);
  // Only the music and the video remain in the scratch folder.
  EXPECT_EQ(test::ListFolder(dir.Path()).size(), 2u);
}

TEST(ImageToAvi, HeldFramesAreRepeatedAndEveryHandedFrameIsWritten) {
  TScratchDir dir;
  TImage2Avi enc;
  ASSERT_EQ(enc.Start("", dir.File("out.mp4"), SmallPreset(), 10000), TEncodeResult::erOk);
  const TBitmap32 a = PatternFrame(160, 120, 0), b = PatternFrame(160, 120, 1);
  // Before any frame a repeat is a frame of its own.
  ASSERT_EQ(enc.AddSameFrame(a), TEncodeResult::erOk);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(enc.AddSameFrame(a), TEncodeResult::erOk);
  ASSERT_EQ(enc.AddFrame(b), TEncodeResult::erOk);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(enc.AddSameFrame(b), TEncodeResult::erOk);
  EXPECT_EQ(enc.FrameAdded(), 8);
  // Frames still queued when the owner stops are written before the file is closed.
  EXPECT_EQ(enc.Stop(), TEncodeResult::erOk);
  const auto p = Probe(dir.File("out.mp4"));
  ASSERT_NE(p.First("video"), nullptr);
  EXPECT_EQ(p.First("video")->at("nb_read_frames"), "8");
}

// A stopped encoding replaces nothing: the video the user had stays as it was.
TEST(ImageToAvi, StopFromTheWindowDuringAFrameHandOff) {
  TScratchDir dir;
  test::WriteFileBytes(dir.File("out.mp4"), "the old video");
  TImage2Avi enc;
  const auto o = SmallPreset();
  ASSERT_EQ(enc.Start("", dir.File("out.mp4"), o, 10000), TEncodeResult::erOk);
  EXPECT_TRUE(enc.TempFolder().empty());  // no music, no track
  ASSERT_EQ(enc.AddFrame(PatternFrame(160, 120, 0)), TEncodeResult::erOk);
  int calls = 0;
  // OnProcessMessages runs while AddFrame hands a frame over; stopping on its first call makes
  // that AddFrame return erStopped.
  enc.OnProcessMessages = [&] {
    if (++calls == 1) enc.Stop();
  };
  const auto r = enc.AddFrame(PatternFrame(160, 120, 1));
  EXPECT_EQ(r, TEncodeResult::erStopped);
  EXPECT_EQ(enc.AddFrame(PatternFrame(160, 120, 2)), TEncodeResult::erStopped);
  enc.OnProcessMessages = nullptr;
  // A second Stop after the stop still returns erOk, and the partial output is removed, so only
  // the old file remains.
  EXPECT_EQ(enc.Stop(), TEncodeResult::erOk);
  EXPECT_EQ(test::ReadFileBytes(dir.File("out.mp4")), "the old video");
  EXPECT_EQ(test::ListFolder(dir.Path()).size(), 1u);
}

TEST(ImageToAvi, StopRequestedFromAnotherThreadWhileFramesFlow) {
  TScratchDir dir;
  test::WriteFileBytes(dir.File("out.mp4"), "the old video");
  TImage2Avi enc;
  // The length and loop bound of 100000 keep the loop finite even if the stop never lands.
  ASSERT_EQ(enc.Start("", dir.File("out.mp4"), SmallPreset(), 100000), TEncodeResult::erOk);
  std::atomic<int> handed{0};
  // The stopper waits until at least five frames were handed over, then asks to stop from its own
  // thread; the loop ends on the first result that is not erOk.
  std::thread stopper([&] {
    while (handed.load() < 5) std::this_thread::yield();
    enc.RequestStop();
  });
  TEncodeResult r = TEncodeResult::erOk;
  const TBitmap32 frame = PatternFrame(160, 120, 0);
  for (int i = 0; i < 100000 && r == TEncodeResult::erOk; ++i) {
    r = enc.AddFrame(frame);
    handed.fetch_add(1);
  }
  stopper.join();
  EXPECT_EQ(r, TEncodeResult::erStopped);
  EXPECT_EQ(enc.Stop(), TEncodeResult::erOk);
  EXPECT_GE(handed.load(), 5);
  EXPECT_EQ(test::ReadFileBytes(dir.File("out.mp4")), "the old video");
  EXPECT_EQ(test::ListFolder(dir.Path()).size(), 1u);
}

TEST(ImageToAvi, StopDuringTheAudioStageNeverStartsTheVideo) {
  TScratchDir dir;
  test::WriteSineWav(dir.File("music.wav"), 5.0);
  TImage2Avi enc;
  std::string temp;
  // OnProcessMessages is called while Start still builds the music track; the first call records
  // the temporary folder and stops.
  enc.OnProcessMessages = [&] {
    if (temp.empty()) {
      temp = enc.TempFolder();
      enc.Stop();
    }
  };
  EXPECT_EQ(enc.Start({dir.File("music.wav")}, dir.File("out.mp4"), SmallPreset(), 5000),
            TEncodeResult::erStopped);
  EXPECT_FALSE(temp.empty());
  EXPECT_FALSE(std::filesystem::exists(temp));
  // No frame was encoded, so the video stage never began.
  EXPECT_EQ(enc.EncodeFrameNumber(), 0);
  EXPECT_EQ(enc.AddFrame(PatternFrame(160, 120, 0)), TEncodeResult::erStopped);
  EXPECT_EQ(test::ListFolder(dir.Path()).size(), 1u);  // only the music
}

TEST(ImageToAvi, StopRequestedFromAnotherThreadDuringTheAudioStage) {
  TScratchDir dir;
  test::WriteSineWav(dir.File("music.wav"), 5.0);
  TImage2Avi enc;
  std::thread stopper;
  std::promise<void> asked;
  enc.OnProcessMessages = [&] {
    // Only the first callback starts the stopper thread; later calls return at once.
    if (stopper.joinable()) return;
    stopper = std::thread([&] {
      enc.RequestStop();
      asked.set_value();
    });
    // The request arrives while the audio stage still runs, however busy the machine is.
    asked.get_future().wait_for(test::kHungAfter);
  };
  EXPECT_EQ(enc.Start({dir.File("music.wav")}, dir.File("out.mp4"), SmallPreset(), 5000),
            TEncodeResult::erStopped);
  stopper.join();
  EXPECT_TRUE(enc.Stoped());
  EXPECT_TRUE(enc.TempFolder().empty());
  EXPECT_EQ(test::ListFolder(dir.Path()).size(), 1u);
}

TEST(ImageToAvi, ASizeTheCodecRefusesFailsAtStart) {
  TScratchDir dir;
  test::WriteFileBytes(dir.File("out.3gp"), "old");
  // A size outside H.263's standard list must make Start fail before any frame is taken.
  auto o = TVideo().GetPreset(okMobile, 5);  // H.263 takes only its standard sizes
  o.FrameWidth = 320;
  o.FrameHeight = 240;
  TImage2Avi enc;
  int errors = 0;
  std::string text;
  enc.OnError = [&](const std::string& t) {
    ++errors;
    text = t;
  };
  test::WriteSineWav(dir.File("music.wav"), 0.5);
  EXPECT_EQ(enc.Start({dir.File("music.wav")}, dir.File("out.3gp"), o, 500), TEncodeResult::erFailed);
  EXPECT_TRUE(enc.Failed());
  EXPECT_EQ(errors, 1);
  // A prefix check: the reported text must begin with the video stream error message.
  EXPECT_EQ(text.rfind(MSG_VIDEO_STREAM_ERROR, 0), 0u) << text;
  // Once failed, AddFrame and Stop keep returning erFailed without reporting again.
  EXPECT_EQ(enc.AddFrame(PatternFrame(320, 240, 0)), TEncodeResult::erFailed);
  EXPECT_EQ(enc.Stop(), TEncodeResult::erFailed);
  EXPECT_EQ(errors, 1);  // told once
  EXPECT_EQ(test::ReadFileBytes(dir.File("out.3gp")), "old");
  EXPECT_EQ(test::ListFolder(dir.Path()).size(), 2u);

  // The next round starts clean.
  EXPECT_EQ(Encode(enc, SmallPreset(), {}, dir.File("ok.mp4"), 2), TEncodeResult::erOk);
  EXPECT_FALSE(enc.Failed());
}

TEST(ImageToAvi, AnEncoderThatDiesMidwayReturnsFailureAndKeepsTheOldFile) {
  TScratchDir dir;
  test::WriteFileBytes(dir.File("out.mp4"), "old video");
  auto o = SmallPreset();
  o.FrameWidth = 320;
  o.FrameHeight = 240;
  // A high bitrate with large noise frames makes the output grow past the file size limit quickly.
  o.VideoBitrate = 20000000;
  TImage2Avi enc;
  int errors = 0;
  enc.OnError = [&](const std::string&) { ++errors; };
  ASSERT_EQ(enc.Start("", dir.File("out.mp4"), o, 100000), TEncodeResult::erOk);

  // A full disk, as far as this process can tell: writes beyond 64 KiB fail with EFBIG.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Ignoring SIGXFSZ lets an oversized write fail with EFBIG instead of ending the process.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  TEncodeResult r = TEncodeResult::erOk;
  int added = 0;
  for (; added < 500 && r == TEncodeResult::erOk; ++added) {
    TBitmap32 noise(320, 240);
    // Each frame is filled by a xorshift sequence seeded from the frame number, so frames differ
    // and compress poorly; the alpha byte is forced on.
    std::uint32_t x = 2463534242u + added;
    for (std::size_t i = 0; i < noise.PixelCount(); ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      noise.Bits()[i] = x | 0xFF000000u;
    }
    r = enc.AddFrame(noise);
  }
  const auto stop = enc.Stop();
  // The old limit and signal handler are put back right after Stop and before any check, so later
  // code runs without the lowered limit.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r, TEncodeResult::erFailed) << added;
  EXPECT_EQ(stop, TEncodeResult::erFailed);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(test::ReadFileBytes(dir.File("out.mp4")), "old video");
  EXPECT_EQ(test::ListFolder(dir.Path()).size(), 1u);
}

TEST(ImageToAvi, UndecodableMusicIsSkipped) {
  TScratchDir dir;
  // Five thousand repeated bytes that the test expects no decoder to accept.
  test::WriteFileBytes(dir.File("broken.mp3"), std::string(5000, '\x55'));
  test::WriteSineWav(dir.File("good.wav"), 1.0);
  TImage2Avi enc;
  ASSERT_EQ(
      Encode(enc, SmallPreset(), {dir.File("missing.mp3"), dir.File("broken.mp3"), dir.File("good.wav")},
             dir.File("a.mp4"), 3),
      TEncodeResult::erOk);
  EXPECT_NE(Probe(dir.File("a.mp4")).First("audio"), nullptr);
  // With nothing decodable the video goes without sound.
  ASSERT_EQ(Encode(enc, SmallPreset(), {dir.File("broken.mp3")}, dir.File("b.mp4"), 3), TEncodeResult::erOk);
  const auto p = Probe(dir.File("b.mp4"));
  EXPECT_NE(p.First("video"), nullptr);
  EXPECT_EQ(p.First("audio"), nullptr);
  // Two encodes on one encoder leave TaskCount at 2.
  EXPECT_EQ(enc.TaskCount(), 2);
}

TEST(ImageToAvi, MusicTextSplitsAtSemicolonsOutsideQuotes) {
  // Quotes keep a semicolon inside a path, spaces inside the quotes are trimmed, and empty fields
  // are dropped.
  EXPECT_EQ(TImage2Avi::SplitMusicText("\"/m/a.mp3\";\"/m/b;c.mp3\";"),
            (std::vector<std::string>{"/m/a.mp3", "/m/b;c.mp3"}));
  EXPECT_EQ(TImage2Avi::SplitMusicText(""), std::vector<std::string>{});
  EXPECT_EQ(TImage2Avi::SplitMusicText(" \" /m/x.wav \" ;;"), std::vector<std::string>{"/m/x.wav"});
}

TEST(MusicTrack, FilesJoinInTurnAndAreCutAtTheShowLength) {
  TScratchDir dir;
  // a.wav holds 44100 interleaved samples over two channels, that is 22050 frames or 0.5 s; b.wav
  // holds 44100 mono frames, 1 s.
  test::WriteWav(dir.File("a.wav"), 2, 44100, std::vector<std::int16_t>(44100, 1000));   // 0.5 s
  test::WriteWav(dir.File("b.wav"), 1, 44100, std::vector<std::int16_t>(44100, -3000));  // 1 s mono
  std::atomic<bool> stop{false};
  const auto r = WriteMusicTrack({dir.File("a.wav"), dir.File("nothing.ogg"), dir.File("b.wav")},
                                 dir.File("track.wav"), 800, stop);
  // The 1.5 s of audio is cut at 800 ms: 0.8 * 44100 = 35280 frames; the missing Ogg file is
  // skipped and reported.
  EXPECT_EQ(r.Frames, 35280);
  EXPECT_EQ(r.Skipped, std::vector<std::string>{dir.File("nothing.ogg")});
  const auto s = test::ReadWavSamples(dir.File("track.wav"));
  ASSERT_EQ(s.size(), 35280u * 2);
  // Frame 1000 falls inside a.wav and keeps its value; frame 30000 lies past a.wav's 22050 frames,
  // so it comes from b.wav, and the tolerance allows for rounding.
  EXPECT_EQ(s[2 * 1000], 1000);
  EXPECT_EQ(s[2 * 30000], s[2 * 30000 + 1]);
  EXPECT_NEAR(s[2 * 30000], -3000, 2);  // mono spread to both sides
}

}  // namespace
}  // namespace lumetra
