// The preview player's state machine with a clock the test moves, frames the test hands over and
// a screen that records what it is told: slide, transition, slide to the end; pause and resume;
// stop during a transition; a server that dies; failed starts; the music's start point.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "EditorTestKit.h"
#include "core/model/vx_SlideShow.h"
#include "core/play/SlidePlay.h"
#include "editor/preview/PreviewPlayer.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {
namespace {

using TResult = IPreviewFrames::TResult;

// A frame of one slide: its width tells which.
TBitmap32 FrameOf(int slide) {
  return TBitmap32(10 + slide, 8);
}

struct TWorld;

class TFakeFrames : public IPreviewFrames {
 public:
  explicit TFakeFrames(TWorld& w) : w_(w) {}
  ~TFakeFrames() override;
  bool Start(const std::vector<int>& order, int startIndex, int frameWidth) override;
  TResult TryNextSlide(TBitmap32& frame) override;
  bool NextReady() override;

 private:
  TWorld& w_;
};

struct TWorld : IPreviewHost, IPreviewScreen, IPreviewMusic {
  // The server.
  bool serverStarts = true;
  bool holdFrames = false;  // frames wait until released
  bool nextReady = true;    // the server is a frame ahead
  int dieAtFrame = -1;      // the frame (counted from 0) at which the server is lost
  int framesHanded = 0;
  int servers = 0, serversAlive = 0;
  std::vector<int> order;
  int position = 0;
  int frameWidth = 0;
  // The window.
  int selected = 0;
  std::vector<std::string> log;
  bool timer = false;
  bool playing = false;
  std::vector<std::string> messages;
  // The picture.
  int shown = -1;  // slide on the picture, -1 empty
  bool active = false, prepared = false, running = false;
  std::vector<int> transitions;  // effects prepared
  // The music.
  bool musicOpenFails = false;
  std::string musicFile;
  int musicState = 0;  // 0 none, 1 playing, 2 paused
  std::int64_t musicPosition = 0;
  int volume = 100;

  int SelectedIndex() const override { return selected; }
  void SelectFrame(int index) override {
    selected = index;
    log.push_back("select " + std::to_string(index));
  }
  void ShowSlide(int index) override {
    selected = index;
    log.push_back("still " + std::to_string(index));
  }
  void SetPositionText(std::int64_t) override {}
  void PlayingChanged(bool p) override { playing = p; }
  void SetTimer(bool on) override { timer = on; }
  void Message(const std::string& text, int) override { messages.push_back(text); }

  int FrameWidth() const override { return 320; }
  void SetActive(bool a) override { active = a; }
  void ShowFrame(const TBitmap32& frame) override {
    shown = frame.Width() - 10;
    log.push_back("frame " + std::to_string(shown));
  }
  void Clear() override {
    shown = -1;
    log.push_back("clear");
  }
  bool PrepareTransition(const TPreviewSlidePlan& plan) override {
    prepared = true;
    transitions.push_back(plan.Effect);
    return true;
  }
  void ExecuteTransition() override {
    running = true;
    log.push_back("transition");
  }
  void AbortTransition() override {
    prepared = running = false;
    log.push_back("abort");
  }
  bool TransitionActive() const override { return prepared; }

  bool Open(const std::string& file, std::string& error) override {
    if (musicOpenFails) {
      error = "cannot decode";
      return false;
    }
    musicFile = file;
    musicState = 0;
    return true;
  }
  void SetPosition(std::int64_t ms) override { musicPosition = ms; }
  void Play() override { musicState = 1; }
  void Pause() override { musicState = 2; }
  void Stop() override {
    musicState = 0;
    musicFile.clear();
  }
  bool Playing() const override { return musicState == 1; }
  bool Paused() const override { return musicState == 2; }
  void SetVolume(int percent) override { volume = percent; }
};

TFakeFrames::~TFakeFrames() {
  --w_.serversAlive;
}
bool TFakeFrames::Start(const std::vector<int>& order, int startIndex, int frameWidth) {
  ++w_.servers;
  ++w_.serversAlive;
  w_.order = order;
  w_.position = startIndex;
  w_.frameWidth = frameWidth;
  return w_.serverStarts;
}
bool TFakeFrames::NextReady() {
  return w_.nextReady;
}
TResult TFakeFrames::TryNextSlide(TBitmap32& frame) {
  if (w_.dieAtFrame >= 0 && w_.framesHanded >= w_.dieAtFrame) return TResult::Failed;
  if (w_.holdFrames) return TResult::Pending;
  frame =
      w_.position < int(w_.order.size()) ? FrameOf(w_.order[std::size_t(w_.position)]) : TBitmap32(10, 10);
  ++w_.position;
  ++w_.framesHanded;
  return TResult::Ready;
}

struct TFixture {
  TSlideShow show;
  TWorld world;
  TManualClock clock;
  TRandom random{7};
  std::unique_ptr<TPreviewPlayer> player;

  // n slides of 1 s with 0.5 s transitions (transition 0, or effects[i]).
  explicit TFixture(int n, std::vector<int> effects = {}) {
    for (int i = 0; i < n; ++i) {
      auto s = std::make_unique<TSlide>();
      s->TimeInterval = 1000;
      s->EffectInterval = 500;
      s->Effect = i < int(effects.size()) ? effects[std::size_t(i)] : 0;
      show.AddSlide(std::move(s));
    }
    player = std::make_unique<TPreviewPlayer>(
        show, world, world, world, [this] { return std::make_unique<TFakeFrames>(world); }, clock, random);
    player->UseMusicClock = false;
    player->FileExists = [](const std::string&) { return true; };
  }
  // Moves the clock in steps of the main window's timer while it runs.
  void Run(int ms) {
    for (int t = 0; t < ms; t += 50) {
      clock.Advance(50'000);
      if (world.timer) player->Tick();
    }
  }
  void EndTransition() {
    ASSERT_TRUE(world.running);
    world.prepared = world.running = false;
    player->TransitionEnded();
  }
};

TEST(PreviewPlayer, ThreeSlidesPlaySlideTransitionSlideAndEndWithTheSelectionBack) {
  test::TRecordingNotifier notifier;
  TFixture f(3);
  f.world.selected = 0;
  f.player->Start();
  EXPECT_EQ(f.player->State(), TPreviewPlayer::TState::Showing);
  EXPECT_TRUE(f.world.active);
  EXPECT_TRUE(f.world.playing);
  EXPECT_EQ(f.world.frameWidth, 320);
  EXPECT_EQ(f.world.shown, 0);
  f.Run(950);
  EXPECT_EQ(f.world.shown, 0);
  f.Run(100);
  // After 1 s the next frame is on screen and the transition to it plays.
  EXPECT_EQ(f.world.shown, 1);
  EXPECT_TRUE(f.world.running);
  f.EndTransition();
  f.Run(1500);
  EXPECT_EQ(f.world.shown, 2);
  f.EndTransition();
  f.Run(1500);
  // After the last slide: a transition to the empty picture, then the end.
  EXPECT_EQ(f.world.shown, -1);
  EXPECT_TRUE(f.player->Playing());
  f.EndTransition();
  EXPECT_FALSE(f.player->Playing());
  EXPECT_FALSE(f.world.playing);
  EXPECT_FALSE(f.world.timer);
  EXPECT_FALSE(f.world.active);
  EXPECT_EQ(f.world.serversAlive, 0);
  const std::vector<std::string> expected{"select 0",   "frame 0",    "frame 1",  "select 1",
                                          "transition", "frame 2",    "select 2", "transition",
                                          "clear",      "transition", "still 0"};
  EXPECT_EQ(f.world.log, expected);
  EXPECT_EQ(f.world.transitions, (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(notifier.Messages.empty());
}

TEST(PreviewPlayer, StartsAtTheSelectedSlideAndWaitsForAFrameThatIsLate) {
  TFixture f(3);
  f.world.selected = 1;
  f.world.holdFrames = true;
  f.player->Start();
  EXPECT_EQ(f.player->State(), TPreviewPlayer::TState::Starting);
  EXPECT_EQ(f.world.position, 1);
  EXPECT_FALSE(f.world.timer);
  f.world.holdFrames = false;
  f.world.nextReady = false;
  f.player->FrameEvent();
  // The first frame shows at once; the clock waits until the server is a frame ahead.
  EXPECT_EQ(f.world.shown, 1);
  EXPECT_EQ(f.player->State(), TPreviewPlayer::TState::Buffering);
  EXPECT_FALSE(f.world.timer);
  f.world.nextReady = true;
  f.player->FrameEvent();
  EXPECT_EQ(f.player->State(), TPreviewPlayer::TState::Showing);
  EXPECT_TRUE(f.world.timer);
  EXPECT_EQ(f.player->PlayTime(), 1500);
  f.world.holdFrames = true;
  f.Run(1050);
  // Due but not fetched: the clock waits with the old picture and the prepared transition.
  EXPECT_EQ(f.player->State(), TPreviewPlayer::TState::WaitingFrame);
  EXPECT_FALSE(f.world.timer);
  EXPECT_EQ(f.world.shown, 1);
  EXPECT_FALSE(f.world.running);
  f.clock.Advance(300'000);
  f.world.holdFrames = false;
  f.player->FrameEvent();
  EXPECT_EQ(f.world.shown, 2);
  EXPECT_TRUE(f.world.running);
  EXPECT_TRUE(f.world.timer);
  // The wait counts as play time.
  EXPECT_GE(f.player->PlayTime(), 1500 + 1050 + 300);
}

TEST(PreviewPlayer, PauseAbortsTheTransitionAndResumeGoesOnWithTheNextSlidesTime) {
  TFixture f(3);
  f.player->Start();
  f.world.musicState = 1;
  f.Run(1050);
  ASSERT_TRUE(f.world.running);
  f.player->Pause();
  EXPECT_EQ(f.player->State(), TPreviewPlayer::TState::Paused);
  EXPECT_FALSE(f.world.running);
  EXPECT_FALSE(f.world.timer);
  EXPECT_FALSE(f.world.playing);
  EXPECT_EQ(f.world.musicState, 2);
  EXPECT_EQ(f.player->PlayTime(), f.show.GetSlideStartTime(1));
  f.Run(5000);  // nothing moves while paused
  EXPECT_EQ(f.world.shown, 1);
  f.player->Pause();  // the pause button again resumes
  EXPECT_EQ(f.player->State(), TPreviewPlayer::TState::Showing);
  EXPECT_TRUE(f.world.timer);
  EXPECT_EQ(f.world.musicState, 1);
  f.Run(950);
  EXPECT_EQ(f.world.shown, 1);
  f.Run(100);
  EXPECT_EQ(f.world.shown, 2);
  // A late transition end of the aborted run changes nothing.
  EXPECT_TRUE(f.player->Playing());
}

TEST(PreviewPlayer, StopDuringATransitionEndsEverything) {
  TFixture f(3);
  f.show.Music.push_back(std::make_unique<TSoundObject>());
  f.show.Music[0]->FileName = "/music/a.mp3";
  f.show.Music[0]->Duration = 60000;
  f.world.selected = 2;
  f.player->Start();
  EXPECT_EQ(f.world.musicState, 1);
  f.Run(1050);
  ASSERT_TRUE(f.world.running);
  f.player->Stop(true);
  EXPECT_FALSE(f.player->Playing());
  EXPECT_FALSE(f.world.running);
  EXPECT_FALSE(f.world.timer);
  EXPECT_EQ(f.world.musicState, 0);
  EXPECT_EQ(f.world.serversAlive, 0);
  EXPECT_EQ(f.world.log.back(), "still 2");
  // Whatever arrives late is ignored; a new start makes a new server.
  f.player->TransitionEnded();
  f.player->FrameEvent();
  f.player->Tick();
  EXPECT_FALSE(f.player->Playing());
  f.player->Start();
  EXPECT_EQ(f.world.servers, 2);
  EXPECT_TRUE(f.player->Playing());
}

TEST(PreviewPlayer, FailedStartsAndALostServerLeaveNothingHalfStarted) {
  struct TCase {
    const char* name;
    int slides;
    bool serverStarts;
    int dieAtFrame;
  };
  const TCase cases[] = {
      {"no slides", 0, true, -1},
      {"no server", 3, false, -1},
      {"no first frame", 3, true, 0},
      {"server dies mid-preview", 3, true, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFixture f(c.slides);
    f.world.serverStarts = c.serverStarts;
    f.world.dieAtFrame = c.dieAtFrame;
    f.player->Start();
    f.Run(1100);
    EXPECT_FALSE(f.player->Playing());
    EXPECT_FALSE(f.world.playing);
    EXPECT_FALSE(f.world.timer);
    EXPECT_FALSE(f.world.active);
    EXPECT_FALSE(f.world.prepared);
    EXPECT_EQ(f.world.serversAlive, 0);
    EXPECT_EQ(f.world.musicState, 0);
    // The client tells the user; the player adds nothing of its own.
    EXPECT_TRUE(f.world.messages.empty());
    if (c.dieAtFrame == 1) {
      EXPECT_EQ(f.world.log.back(), "still 0");
    }
  }
}

TEST(PreviewPlayer, UnreadableMusicLeavesThePreviewPlayingSilently) {
  TFixture f(2);
  f.show.RepeatMusic = true;
  for (const char* name : {"/m/a.ogg", "/m/b.ogg"}) {
    f.show.Music.push_back(std::make_unique<TSoundObject>());
    f.show.Music.back()->FileName = name;
    f.show.Music.back()->Duration = 400;
  }
  f.world.musicOpenFails = true;
  f.player->Start();
  EXPECT_TRUE(f.player->Playing());
  EXPECT_TRUE(f.world.messages.empty());
  // At the end of a track the next one is tried, and its failure is told.
  f.player->MusicEnded();
  ASSERT_EQ(f.world.messages.size(), 1u);
  EXPECT_NE(f.world.messages[0].find("(cannot decode)"), std::string::npos);
  EXPECT_TRUE(f.player->Playing());
}

TEST(PreviewPlayer, CutStaysForItsTransitionTimeAndRandomOrderIsAPermutation) {
  TSlideShow show;
  auto s = std::make_unique<TSlide>();
  s->TimeInterval = 1000;
  s->EffectInterval = 500;
  s->Effect = CutEffectIndex;
  show.AddSlide(std::move(s));
  auto m = std::make_unique<TSlide>();
  m->Effect = MaskEffectIndex;
  m->EffectMask = 7;
  m->TwoPasses = true;
  show.AddSlide(std::move(m));
  TRandom random(3);
  TPreviewSlidePlan plan;
  ASSERT_TRUE(PlanPreviewSlide(show, {0, 1}, 0, random, plan));
  EXPECT_EQ(plan.Duration, 1500);
  EXPECT_EQ(plan.EffectDuration, 0);
  ASSERT_TRUE(PlanPreviewSlide(show, {0, 1}, 1, random, plan));
  EXPECT_EQ(plan.Duration, show.DefaultInterval);
  EXPECT_EQ(plan.EffectDuration, show.DefaultEffectInterval);
  EXPECT_EQ(plan.TransitionMs, Round(show.DefaultEffectInterval * 1.2));
  EXPECT_EQ(plan.Mask, 7);
  EXPECT_TRUE(plan.TwoPasses);
  EXPECT_FALSE(PlanPreviewSlide(show, {0, 1}, 2, random, plan));

  std::vector<int> order = BuildPlayOrder(20, true, random);
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, BuildPlayOrder(20, false, random));
  EXPECT_NE(order, sorted);
}

// A stored time of 0 or below -1 (a damaged project) takes the show's default, as the preview's own
// play clock, the video and the players count it: the slide does not flash by while the clock
// and the music wait its default time.
TEST(PreviewPlayer, TimesOfZeroOrBelowTakeTheDefaults) {
  TSlideShow show;
  for (const int stored : {0, -5}) {
    auto s = std::make_unique<TSlide>();
    s->TimeInterval = stored;
    s->EffectInterval = stored;
    s->Effect = 3;
    show.AddSlide(std::move(s));
  }
  TRandom random(3);
  TPreviewSlidePlan plan;
  for (const int position : {0, 1}) {
    ASSERT_TRUE(PlanPreviewSlide(show, {0, 1}, position, random, plan));
    EXPECT_EQ(plan.Duration, show.DefaultInterval);
    EXPECT_EQ(plan.EffectDuration, show.DefaultEffectInterval);
    EXPECT_EQ(plan.TransitionMs, Round(show.DefaultEffectInterval * 1.2));
  }
  EXPECT_EQ(show.GetSlideStartTime(1), std::int64_t(plan.Duration) + plan.EffectDuration);
}

// The cut waits 300 ms on the play clock before it shows the next slide, without holding up the
// window's thread; a pause in the wait drops it.
TEST(PreviewPlayer, TheCutWaitsItsMomentOnThePlayClock) {
  TFixture f(3, {CutEffectIndex, CutEffectIndex});
  f.player->Start();
  f.Run(1450);
  EXPECT_EQ(f.world.shown, 0);
  f.Run(50);  // 1.5 s: the slide's time and its cut's
  EXPECT_EQ(f.world.shown, 1);
  EXPECT_TRUE(f.world.prepared);
  EXPECT_FALSE(f.world.running);
  EXPECT_TRUE(f.world.timer);  // the clock goes on meanwhile
  f.Run(250);
  EXPECT_FALSE(f.world.running);
  f.Run(50);
  EXPECT_TRUE(f.world.running);
  f.EndTransition();
  // Paused while the second cut waits: nothing plays it later.
  f.Run(1200);
  EXPECT_EQ(f.world.shown, 2);
  EXPECT_FALSE(f.world.running);
  f.player->Pause();
  f.player->Pause();
  f.Run(400);
  EXPECT_FALSE(f.world.running);
  f.player->Stop(false);
}

// Five slides of 4 s + 1 s, tracks of 10 s, fades of 3 s: the show is 25 s long.
TEST(PreviewPlayer, MusicStartsWhereTheChosenSlideIsWithTheFadeItIsIn) {
  TSlideShow show;
  for (int i = 0; i < 5; ++i) {
    auto s = std::make_unique<TSlide>();
    s->TimeInterval = 4000;
    s->EffectInterval = 1000;
    s->Effect = 0;
    show.AddSlide(std::move(s));
  }
  for (int i = 0; i < 2; ++i) {
    show.Music.push_back(std::make_unique<TSoundObject>());
    show.Music.back()->FileName = "/m/" + std::to_string(i) + ".ogg";
    show.Music.back()->Duration = 10000;
  }
  show.FaderEnabled = true;
  show.FaderIn = 3000;
  show.FaderOut = 3000;
  show.RepeatMusic = true;
  TRandom random(1);
  const auto music = BuildPreviewMusicList(
      show, [](const std::string&) { return true; }, random);
  // 20 s of music in a 25 s show: a second pass, 40 s.
  EXPECT_EQ(music.Tracks, (std::vector<int>{0, 1, 0, 1}));
  const std::vector<int> order{0, 1, 2, 3, 4};
  struct TCase {
    int position;
    int index;
    std::int64_t offset;
    int fadeState;
    double volume;
  };
  const TCase cases[] = {
      {0, 0, 0, 0, 0},       // the start: fading in from silence
      {3, 1, 5000, 0, 100},  // 15 s: the second track, 5 s in, full volume
      {4, 0, 0, 0, 100},     // 20 s: the third entry, from its start
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.position);
    const TMusicSeek seek = SeekPreviewMusic(show, music, order, c.position);
    EXPECT_EQ(seek.Elapsed, c.position * 5000);
    EXPECT_EQ(seek.Index, c.position == 4 ? 2 : c.index);
    EXPECT_EQ(seek.Offset, c.offset);
    EXPECT_EQ(seek.FadeState, c.fadeState);
    EXPECT_DOUBLE_EQ(seek.Volume, c.volume);
  }
  // Inside the fade-out and inside the fade-in.
  show.Slides[4]->TimeInterval = 1000;  // slide 4 begins at 20 s, 2 s before the end
  TMusicSeek out = SeekPreviewMusic(show, music, order, 4);
  EXPECT_EQ(out.FadeState, 3);
  const double length = double(show.GetSlideStartTime(-1));
  EXPECT_NEAR(out.Volume, 100 - (20000 + 3000 - length) / 3000.0 * 100, 1e-9);
  show.Slides[0]->TimeInterval = 1000;
  show.Slides[0]->EffectInterval = 500;
  TMusicSeek in = SeekPreviewMusic(show, music, order, 1);
  EXPECT_EQ(in.FadeState, 2);
  EXPECT_NEAR(in.Volume, 1500 / 3000.0 * 100, 1e-9);
  // Without repeat the music ends before the show: one pass only.
  show.RepeatMusic = false;
  EXPECT_EQ(BuildPreviewMusicList(
                show, [](const std::string&) { return true; }, random)
                .Files.size(),
            2u);
  // Files that are missing are left out.
  EXPECT_TRUE(BuildPreviewMusicList(
                  show, [](const std::string&) { return false; }, random)
                  .Files.empty());
}

}  // namespace
}  // namespace lumetra
