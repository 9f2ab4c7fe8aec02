// The music player component: its state table, volume, position, the end-of-track report on the
// UI thread, byte ranges, unreadable files, and volume changes from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "AudioTestFiles.h"
#include "platform/audio/BassPlayer.h"

namespace lumetra {
namespace {

using test::RampFloat;
using test::TTempDir;
using test::WavBytes;
using test::WriteFile;

class BassPlayerTest : public testing::Test {
 protected:
  // A player rendering into a pull sink that this thread (or a test's audio thread) drains.
  std::unique_ptr<TBassPlayer> MakePlayer(int latencyFrames = 0) {
    auto player = std::make_unique<TBassPlayer>(ui_.Poster(), [this, latencyFrames](std::string*) {
      auto s = std::make_unique<TPullAudioSink>(AudioFormat{}, latencyFrames);
      sink_ = s.get();
      return s;
    });
    player->OnEndPlaying = [this](TBassPlayer* sender) {
      ++ends_;
      stateAtEnd_ = sender->State();
      endThread_ = std::this_thread::get_id();
    };
    return player;
  }
  std::unique_ptr<TBassPlayer> LoadedPlayer(int latencyFrames = 0) {
    auto p = MakePlayer(latencyFrames);
    EXPECT_TRUE(p->LoadBass());
    return p;
  }
  std::string Wav(std::int64_t frames) {
    const std::string path = dir_ / ("ramp" + std::to_string(frames) + ".wav");
    WriteFile(path, WavBytes(frames));
    return path;
  }
  std::vector<float> Pull(int frames) { return sink_->Pull(frames); }

  TTempDir dir_;
  TUiEventQueue ui_;
  TPullAudioSink* sink_ = nullptr;
  int ends_ = 0;
  std::uint8_t stateAtEnd_ = 255;
  std::thread::id endThread_;
};

enum class Call { Open, OpenBad, Play, Pause, Stop, SetVolume, GetPosition, GetLength, SetPosition };

TEST_F(BassPlayerTest, StateTableEveryCallInEveryState) {
  struct Row {
    std::uint8_t from;
    Call call;
    std::int64_t result;  // the call's result; for SetVolume and SetPosition what it set
    std::uint8_t to;
  };
  // From states 1 and 2 the stream has played 441 frames (10 ms).
  const Row rows[] = {
      {3, Call::Open, 1, 0},         {3, Call::OpenBad, 0, 3},      {3, Call::Play, 0, 3},
      {3, Call::Pause, 0, 3},        {3, Call::Stop, 0, 3},         {3, Call::SetVolume, 40, 3},
      {3, Call::GetPosition, 0, 3},  {3, Call::GetLength, 0, 3},    {3, Call::SetPosition, 0, 3},
      {0, Call::Open, 1, 0},         {0, Call::OpenBad, 0, 3},      {0, Call::Play, 1, 1},
      {0, Call::Pause, 1, 2},        {0, Call::Stop, 0, 3},         {0, Call::SetVolume, 40, 0},
      {0, Call::GetPosition, 0, 0},  {0, Call::GetLength, 1000, 0}, {0, Call::SetPosition, 250, 0},
      {1, Call::Open, 1, 0},         {1, Call::OpenBad, 0, 3},      {1, Call::Play, 1, 1},
      {1, Call::Pause, 1, 2},        {1, Call::Stop, 0, 3},         {1, Call::SetVolume, 40, 1},
      {1, Call::GetPosition, 10, 1}, {1, Call::GetLength, 1000, 1}, {1, Call::SetPosition, 250, 1},
      {2, Call::Open, 1, 0},         {2, Call::OpenBad, 0, 3},      {2, Call::Play, 1, 1},
      {2, Call::Pause, 1, 2},        {2, Call::Stop, 0, 3},         {2, Call::SetVolume, 40, 2},
      {2, Call::GetPosition, 10, 2}, {2, Call::GetLength, 1000, 2}, {2, Call::SetPosition, 250, 2},
  };
  const std::string good = Wav(44100);
  const std::string bad = dir_ / "missing.mp3";
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "from " << int(r.from) << " call " << int(r.call));
    auto p = LoadedPlayer();
    p->FileName = good;
    if (r.from != 3) {
      ASSERT_NE(p->Open(), 0u);
    }
    if (r.from == 1 || r.from == 2) {
      ASSERT_TRUE(p->Play());
      Pull(441);
    }
    if (r.from == 2) {
      ASSERT_TRUE(p->Pause());
    }
    ASSERT_EQ(p->State(), r.from);
    std::int64_t result = 0;
    switch (r.call) {
      case Call::Open:
        result = p->Open() != 0;
        break;
      case Call::OpenBad:
        p->FileName = bad;
        result = p->Open();
        EXPECT_FALSE(p->LastError().empty());
        break;
      case Call::Play:
        result = p->Play();
        break;
      case Call::Pause:
        result = p->Pause();
        break;
      case Call::Stop:
        p->Stop();
        break;
      case Call::SetVolume:
        p->SetVolume(40);
        result = p->Volume();
        break;
      case Call::GetPosition:
        result = p->GetPosition();
        break;
      case Call::GetLength:
        result = p->GetLength();
        break;
      case Call::SetPosition:
        p->SetPosition(250);
        result = p->GetPosition();
        break;
    }
    EXPECT_EQ(result, r.result);
    EXPECT_EQ(p->State(), r.to);
    // A re-opened stream starts again from its beginning.
    if (r.call == Call::Open) {
      EXPECT_EQ(p->GetPosition(), 0);
    }
  }
}

TEST_F(BassPlayerTest, EveryCallButStopWithoutStreamNeedsTheOutput) {
  auto p = MakePlayer();  // never loaded
  EXPECT_FALSE(p->Loaded());
  EXPECT_NO_THROW(p->Stop());
  const std::function<void()> calls[] = {
      [&] { p->Open(); },         [&] { p->Play(); },        [&] { p->Pause(); },
      [&] { p->SetVolume(50); },  [&] { p->GetPosition(); }, [&] { p->GetLength(); },
      [&] { p->SetPosition(5); }, [&] { p->CheckLoaded(); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const EBassPlayerError& e) {
      EXPECT_STREQ(e.what(), "Не найден компонент для воспроизведения аудио.");
    }
  }
  // An output that cannot open leaves the player unloaded; FreeBass closes a loaded one.
  TBassPlayer noOutput(ui_.Poster(), [](std::string* error) {
    *error = "no device";
    return std::unique_ptr<IAudioSink>();
  });
  EXPECT_FALSE(noOutput.LoadBass());
  EXPECT_FALSE(noOutput.Loaded());
  EXPECT_THROW(noOutput.Open(), EBassPlayerError);
  auto q = LoadedPlayer();
  q->FileName = Wav(100);
  ASSERT_NE(q->Open(), 0u);
  ASSERT_TRUE(q->Play());
  q->FreeBass();  // stops the stream before the output goes
  EXPECT_FALSE(q->Loaded());
  EXPECT_EQ(q->State(), bpsNoStream);
  EXPECT_EQ(q->BassLibrary, "bass.dll");
  EXPECT_EQ(q->BassWMALibrary, "basswma.dll");
}

TEST_F(BassPlayerTest, VolumeIsLimitedWhereAppliedAndStoredAsGiven) {
  struct Case {
    int percent;
    float gain;
  };
  auto p = LoadedPlayer();
  EXPECT_EQ(p->Volume(), 100);
  p->FileName = Wav(44100);
  for (const Case c : {Case{150, 1.0f}, Case{-5, 0.0f}, Case{50, 0.5f}, Case{0, 0.0f}, Case{100, 1.0f}}) {
    ASSERT_NE(p->Open(), 0u);
    p->SetVolume(c.percent);
    EXPECT_EQ(p->Volume(), c.percent);
    EXPECT_FLOAT_EQ(p->AppliedGain(), c.gain);
    ASSERT_TRUE(p->Play());
    const auto s = Pull(1000);
    EXPECT_FLOAT_EQ(s[2 * 999], RampFloat(999) * c.gain) << c.percent;
  }
  // The volume set before a stream exists is what the next stream plays with.
  p->Stop();
  p->SetVolume(25);
  ASSERT_NE(p->Open(), 0u);
  ASSERT_TRUE(p->Play());
  EXPECT_FLOAT_EQ(Pull(1000)[2 * 999], RampFloat(999) * 0.25f);
}

TEST_F(BassPlayerTest, SoundFollowsPlayPauseAndStop) {
  auto p = LoadedPlayer();
  p->FileName = Wav(44100);
  ASSERT_NE(p->Open(), 0u);
  EXPECT_EQ(Pull(100)[2 * 99], 0.0f);  // opened, not playing
  ASSERT_TRUE(p->Play());
  EXPECT_EQ(Pull(100)[2 * 99], RampFloat(99));
  ASSERT_TRUE(p->Pause());
  EXPECT_EQ(Pull(100)[2 * 99], 0.0f);
  EXPECT_EQ(p->GetPosition(), 2);  // 100 frames at 44100 Hz
  ASSERT_TRUE(p->Play());
  EXPECT_EQ(Pull(1)[0], RampFloat(100));  // continues where it paused
  p->Stop();
  EXPECT_EQ(Pull(100)[2 * 99], 0.0f);
}

TEST_F(BassPlayerTest, PositionIsClampedToTheTrack) {
  auto p = LoadedPlayer();
  p->FileName = Wav(44100);
  ASSERT_NE(p->Open(), 0u);
  ASSERT_TRUE(p->Play());
  Pull(4410);
  p->SetPosition(-100);
  EXPECT_EQ(p->GetPosition(), 0);
  EXPECT_EQ(Pull(1)[0], RampFloat(0));
  p->SetPosition(600);
  EXPECT_EQ(p->GetPosition(), 600);
  EXPECT_EQ(Pull(1)[0], RampFloat(26460));
  p->SetPosition(5000);  // beyond the end: to the end, and the track ends there
  EXPECT_EQ(p->GetPosition(), 1000);
  Pull(10);
  ui_.RunPending();
  EXPECT_EQ(ends_, 1);
  EXPECT_EQ(p->State(), bpsNoStream);
}

TEST_F(BassPlayerTest, EndIsReportedOnceOnTheUiThreadAfterTheLastSample) {
  for (const int latency : {0, 4096}) {
    SCOPED_TRACE(latency);
    ends_ = 0;
    auto p = LoadedPlayer(latency);
    p->FileName = Wav(10000);
    ASSERT_NE(p->Open(), 0u);
    ASSERT_TRUE(p->Play());
    Pull(9999);
    EXPECT_EQ(ui_.RunPending(), 0);
    auto last = Pull(1);
    EXPECT_EQ(last[0], RampFloat(9999));
    if (latency > 0) {
      // The last sample is still in the output: no report until it has been heard.
      Pull(latency - 1);
      EXPECT_EQ(ui_.RunPending(), 0);
    }
    Pull(1);
    EXPECT_EQ(p->State(), bpsPlaying);  // nothing of the player ran on the audio side
    EXPECT_EQ(ui_.RunPending(), 1);
    EXPECT_EQ(ends_, 1);
    EXPECT_EQ(stateAtEnd_, bpsNoStream);
    EXPECT_EQ(endThread_, std::this_thread::get_id());
    Pull(50000);
    EXPECT_EQ(ui_.RunPending(), 0);
    EXPECT_EQ(ends_, 1);
  }
}

// The players' end handler opens and plays the next track from inside the report.
TEST_F(BassPlayerTest, EndHandlerCanPlayTheNextTrack) {
  auto p = LoadedPlayer();
  const std::vector<std::string> tracks = {Wav(300), Wav(500), Wav(700)};
  std::size_t next = 1;
  p->OnEndPlaying = [&](TBassPlayer* sender) {
    ++ends_;
    if (next == tracks.size()) return;
    sender->FileName = tracks[next++];
    ASSERT_NE(sender->Open(), 0u);
    ASSERT_TRUE(sender->Play());
  };
  p->FileName = tracks[0];
  ASSERT_NE(p->Open(), 0u);
  ASSERT_TRUE(p->Play());
  // Frames of music between two reports: the ramp's samples are non-zero except in frame 0.
  std::vector<int> heard;
  for (int round = 0; round < 3; ++round) {
    int nonZero = 0;
    for (int pulls = 0; ui_.RunPending() == 0 && pulls < 100; ++pulls) {
      const auto s = Pull(100);
      for (int i = 0; i < 100; ++i) nonZero += s[2 * i] != 0.0f;
    }
    heard.push_back(nonZero + 1);
  }
  EXPECT_EQ(ends_, 3);
  EXPECT_EQ(p->State(), bpsNoStream);
  EXPECT_EQ(heard, (std::vector<int>{300, 500, 700}));
}

TEST_F(BassPlayerTest, StaleEndReportIsIgnored) {
  const std::string track = Wav(1000);
  struct Case {
    const char* what;
    std::function<void(TBassPlayer&)> between;
    std::uint8_t state;
  };
  const Case cases[] = {
      {"re-open", [](TBassPlayer& p) { ASSERT_NE(p.Open(), 0u); }, bpsStopped},
      {"re-open and play", [](TBassPlayer& p) { p.Open(), p.Play(); }, bpsPlaying},
      {"stop", [](TBassPlayer& p) { p.Stop(); }, bpsNoStream},
      {"seek back", [](TBassPlayer& p) { p.SetPosition(0); }, bpsPlaying},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ends_ = 0;
    auto p = LoadedPlayer();
    p->FileName = track;
    ASSERT_NE(p->Open(), 0u);
    ASSERT_TRUE(p->Play());
    Pull(2000);  // the report is queued now
    c.between(*p);
    ui_.RunPending();
    EXPECT_EQ(ends_, 0);
    EXPECT_EQ(p->State(), c.state);
  }
  // A report that arrives after the player is gone touches nothing.
  {
    auto p = LoadedPlayer();
    p->FileName = track;
    ASSERT_NE(p->Open(), 0u);
    ASSERT_TRUE(p->Play());
    Pull(2000);
  }
  EXPECT_EQ(ui_.RunPending(), 1);
  EXPECT_EQ(ends_, 0);
}

TEST_F(BassPlayerTest, UnreadableFileLeavesNoStream) {
  WriteFile(dir_ / "words.mp3", "no music here\n");
  WriteFile(dir_ / "empty.wav", "");
  for (const std::string& name : {dir_ / "missing.ogg", dir_ / "words.mp3", dir_ / "empty.wav", dir_ / ""}) {
    auto p = LoadedPlayer();
    p->FileName = name;
    EXPECT_EQ(p->Open(), 0u) << name;
    EXPECT_FALSE(p->LastError().empty());
    EXPECT_EQ(p->State(), bpsNoStream);
    EXPECT_FALSE(p->Play());
    EXPECT_EQ(p->GetPosition(), 0);
  }
}

TEST_F(BassPlayerTest, TrackStoredInsideAnotherFilePlays) {
  const std::string before(12345, 'p');
  const std::string track = WavBytes(4410);
  WriteFile(dir_ / "show", before + track + WavBytes(500) + "trailer!");
  auto p = LoadedPlayer();
  p->FileName = dir_ / "show";
  p->FileStart = static_cast<std::int64_t>(before.size());
  p->FileEnd = p->FileStart + static_cast<std::int64_t>(track.size());
  ASSERT_NE(p->Open(), 0u) << p->LastError();
  EXPECT_EQ(p->GetLength(), 100);
  ASSERT_TRUE(p->Play());
  const auto s = Pull(4410);
  EXPECT_EQ(s[0], RampFloat(0));
  EXPECT_EQ(s[2 * 4409], RampFloat(4409));
  EXPECT_EQ(Pull(1)[0], 0.0f);  // nothing of the file after the range
  ui_.RunPending();
  EXPECT_EQ(ends_, 1);
}

// The music clock changes the volume from its own thread while the UI thread opens, plays,
// seeks and stops, and the output pulls samples on a third.
TEST_F(BassPlayerTest, ConcurrentVolumeChangesAgainstOpenAndStop) {
  auto p = LoadedPlayer();
  p->FileName = Wav(2000);
  std::atomic<bool> done{false};
  std::thread output([&] {
    std::vector<float> buf(2 * 256);
    while (!done.load()) sink_->Pull(buf.data(), 256);
  });
  std::thread clock([&] {
    for (int v = 0; !done.load(); v = (v + 7) % 130) {
      p->SetVolume(v - 10);
      (void)p->Volume();
      std::this_thread::yield();
    }
  });
  int opened = 0;
  for (int i = 0; i < 120; ++i) {
    if (p->Open() != 0) ++opened;
    p->Play();
    if (i % 3 == 0) p->SetPosition(20);
    if (i % 5 == 0) p->Pause();
    (void)p->GetPosition();
    ui_.RunPending();
    if (i % 2 == 0) p->Stop();
  }
  done.store(true);
  output.join();
  clock.join();
  ui_.RunPending();
  EXPECT_EQ(opened, 120);
  EXPECT_GE(p->Volume(), -10);
  EXPECT_LE(p->Volume(), 119);
}

// The real output (SDL's dummy driver in tests): the end arrives through the UI queue from
// SDL's audio thread.
TEST_F(BassPlayerTest, SdlDeviceReportsEndOnUiThread) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  TBassPlayer p(ui_.Poster());
  p.OnEndPlaying = [this](TBassPlayer* sender) {
    ++ends_;
    stateAtEnd_ = sender->State();
    endThread_ = std::this_thread::get_id();
  };
  ASSERT_TRUE(p.LoadBass()) << p.LastError();
  p.FileName = Wav(4410);
  ASSERT_NE(p.Open(), 0u);
  ASSERT_TRUE(p.Play());
  // Bounded wait so that a lost report fails instead of hanging; not a timing check.
  for (int i = 0; i < 200 && ends_ == 0; ++i) {
    ui_.WaitForTask(std::chrono::milliseconds(100));
    ui_.RunPending();
  }
  EXPECT_EQ(ends_, 1);
  EXPECT_EQ(stateAtEnd_, bpsNoStream);
  EXPECT_EQ(endThread_, std::this_thread::get_id());
  EXPECT_EQ(p.State(), bpsNoStream);
}

}  // namespace
}  // namespace lumetra
