// The full-screen view's show logic on a recording host and a manual clock: the order of frames,
// transitions and timers, the end of the show, the player buttons, input during a change of slide,
// and where the music starts.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "ViewTestKit.h"
#include "core/lang/NamedTexts.h"
#include "transitions/TransitionTable.h"

namespace lumetra {
namespace {

using namespace viewtest;

// Records what the scheduler asks as short words; a transition takes its nominal time on the clock.
class TLogHost : public IViewHost {
 public:
  explicit TLogHost(TManualClock& clock) : clock_(clock) {}
  std::vector<std::string> Log;
  std::vector<std::string> Errors;  // what ReportError was given
  bool ReplayAnswer = true;
  std::int64_t AskTakesMs = 0;
  int FramesLeft = 1 << 30;
  std::int64_t Armed = -1;
  // Runs inside the transition, as input that arrives while a slide changes would.
  std::function<void()> DuringTransition;
  bool Closed = false;

  bool StartFrames(const std::vector<int>&, int position) override {
    Log.push_back("start@" + std::to_string(position));
    return true;
  }
  // The slide server is drawing: frames are not fetched yet.
  bool Stalled = false;
  TFrame ShowNextFrame() override {
    if (Stalled) return TFrame::Pending;
    if (FramesLeft-- <= 0) {
      Log.push_back("lost");
      return TFrame::Failed;
    }
    Log.push_back("frame");
    return TFrame::Shown;
  }
  void ShowWaiting(bool waiting) override { Log.push_back(waiting ? "waiting" : "waited"); }
  void ClearImage() override { Log.push_back("clear"); }
  bool PrepareTransition(TTransitionEffect& t, bool whole) override {
    preparedMs_ = t.Milliseconds;  // the device plays a copy made here
    Log.push_back(std::string("cover") + (whole ? "" : "-opening"));
    return true;
  }
  void PlayTransition() override {
    Log.push_back("play " + std::to_string(preparedMs_));
    if (DuringTransition) DuringTransition();
    clock_.Advance(std::int64_t(preparedMs_) * 1000);
  }
  void ArmTimer(std::int64_t ms) override {
    Armed = ms;
    Log.push_back("arm " + std::to_string(ms));
  }
  void CancelTimer() override { Armed = -1; }
  bool AskReplay() override {
    Log.push_back("ask");
    clock_.Advance(AskTakesMs * 1000);
    return ReplayAnswer;
  }
  void ReportError(const std::string& text) override { Errors.push_back(text); }
  void CloseView() override {
    Closed = true;
    Log.push_back("close");
  }

  std::string Take() {
    std::ostringstream s;
    for (std::size_t i = 0; i < Log.size(); ++i) s << (i ? ", " : "") << Log[i];
    Log.clear();
    return s.str();
  }

 private:
  TManualClock& clock_;
  int preparedMs_ = 0;
};

struct TFixture {
  TSlideShow show;
  TManualClock clock;
  TLogHost host{clock};
  TLogMusic music;
  TTransitionList list;
  TRandom random{7};
  std::unique_ptr<TViewScheduler> view;

  explicit TFixture(const std::vector<TSlideSetup>& slides) {
    FillShow(show, slides);
    CreateTransitionTable(list, TTransitionTableKind::Editor);
    MakeView();
  }
  void MakeView() {
    view = std::make_unique<TViewScheduler>(show, host, music, list, clock, &random);
    view->MusicClockThread = false;
    view->FileExists = [](const std::string& f) { return f.rfind("missing", 0) != 0; };
  }
  // Lets the armed timer fire once at its time.
  void Fire() {
    ASSERT_GE(host.Armed, 0) << "no timer armed";
    clock.Advance(host.Armed * 1000);
    host.Armed = -1;
    view->MainTimer();
  }
  void Begin(int slide = -1) {
    view->Start(slide);
    view->Activate();
  }
};

// One automatic show of three slides to its end, for each end behaviour.
TEST(ViewScheduler, AutomaticShowRunsToItsEnd) {
  struct TCase {
    const char* name;
    int endShow;
    bool replay;
    const char* end;  // what the last change of slide does
  } cases[] = {
      {"close", 0, false, "cover, clear, play 500, close"},
      {"repeat", 1, false, "cover, frame, play 500, arm 1000"},
      {"ask, yes", 2, true, "cover, clear, play 500, ask, frame, arm 1000"},
      {"ask, no", 2, false, "cover, clear, play 500, ask, close"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFixture f({{}, {}, {}});
    f.show.EventEndShow = std::uint8_t(c.endShow);
    f.host.AskTakesMs = 30000;
    f.host.ReplayAnswer = c.replay;
    f.Begin();
    EXPECT_EQ(f.host.Take(), "start@0, frame, arm 50");
    f.Fire();  // the play loop begins
    EXPECT_EQ(f.host.Take(), "arm 1000");
    f.Fire();
    EXPECT_EQ(f.host.Take(), "cover, frame, play 500, arm 1000");
    EXPECT_EQ(f.view->Position(), 1);
    f.Fire();
    EXPECT_EQ(f.host.Take(), "cover, frame, play 500, arm 1000");
    f.Fire();
    EXPECT_EQ(f.host.Take(), c.end);
    EXPECT_EQ(f.host.Closed, std::string(c.end).ends_with("close"));
    if (!f.host.Closed) {
      EXPECT_EQ(f.view->Position(), 0);
    }
  }
}

TEST(ViewScheduler, TransitionOverrunShortensTheNextSlide) {
  TFixture f({{1000, 0, 500}, {1000, 0, 500}, {1000, 0, 500}});
  f.Begin();
  f.Fire();
  f.host.Take();
  // The change of slide takes 300 ms more than its transition's time.
  f.host.DuringTransition = [&] { f.clock.Advance(300'000); };
  f.Fire();
  EXPECT_EQ(f.host.Take(), "cover, frame, play 500, arm 700");
}

TEST(ViewScheduler, CutAddsItsTimeToTheSlideAndPlaysNothingVisible) {
  TFixture f({{1000, CutEffectIndex, 500}, {1000, 0, 500}});
  f.Begin();
  EXPECT_EQ(f.view->TransitionIndex(), CutEffectIndex);
  EXPECT_EQ(f.view->DisplayTime(), 1500);
  EXPECT_EQ(f.view->TransitionTime(), 0);
  f.Fire();
  EXPECT_EQ(f.host.Take(), "start@0, frame, arm 50, arm 1500");
  f.Fire();
  EXPECT_EQ(f.host.Take(), "cover, frame, play 0, arm 1000");
}

TEST(ViewScheduler, WholeViewUnlessBothSlidesDrawTheFrame) {
  struct TCase {
    bool first, second;
    int endShow;
    bool wholeFirst, wholeLast;
  } cases[] = {
      {true, true, 0, false, true},  {true, true, 1, false, false}, {true, false, 1, true, true},
      {false, true, 1, true, false}, {true, true, 2, false, true},
  };
  for (const TCase& c : cases) {
    TFixture f({{1000, 0, 500, c.first}, {1000, 0, 500, c.second}});
    f.show.EventEndShow = std::uint8_t(c.endShow);
    f.Begin();
    EXPECT_EQ(f.view->WholeView(), c.wholeFirst);
    f.Fire();
    f.Fire();
    EXPECT_EQ(f.view->WholeView(), c.wholeLast);
  }
}

TEST(ViewScheduler, ManualModeAdvancesByKeysAndClicksOnly) {
  TFixture f({{}, {}});
  f.show.AutoMode = false;
  f.Begin();
  f.Fire();
  EXPECT_EQ(f.host.Take(), "start@0, frame, arm 50");
  EXPECT_LT(f.host.Armed, 0) << "manual mode arms no slide timer";
  f.view->KeyDown(false);
  EXPECT_EQ(f.host.Take(), "cover, frame, play 500");
  f.view->ImageClick();  // the last slide: the end of the show
  EXPECT_EQ(f.host.Take(), "cover, clear, play 500, close");
}

TEST(ViewScheduler, InputDuringAChangeOfSlide) {
  // A key or click that reaches the view while a slide changes starts no second change; Escape
  // closes the view once the change is over.
  TFixture f({{}, {}, {}});
  f.show.AutoMode = false;
  f.Begin();
  f.Fire();
  f.host.Take();
  f.host.DuringTransition = [&] {
    f.view->KeyDown(false);
    f.view->ImageClick();
    f.view->PlayImageClick();
    f.view->EndImageClick();
    f.view->MainTimer();
    EXPECT_TRUE(f.view->Busy());
  };
  f.view->KeyDown(false);
  EXPECT_EQ(f.host.Take(), "cover, frame, play 500");
  EXPECT_EQ(f.view->Position(), 1);

  f.host.DuringTransition = [&] {
    f.view->KeyDown(true);
    EXPECT_FALSE(f.host.Closed);
  };
  f.view->ImageClick();
  EXPECT_EQ(f.host.Take(), "cover, frame, play 500, close");
  EXPECT_TRUE(f.view->Closed());
  f.view->KeyDown(false);
  EXPECT_EQ(f.host.Take(), "") << "a closed view does nothing";
}

TEST(ViewScheduler, AnsweringTheQuestionDoesNotShortenTheFirstSlide) {
  TFixture f({{1000, 0, 500}, {2000, 0, 500}});
  f.show.EventEndShow = 2;
  f.host.AskTakesMs = 60000;
  f.Begin();
  f.Fire();
  f.Fire();
  f.host.Take();
  f.Fire();
  EXPECT_EQ(f.host.Take(), "cover, clear, play 500, ask, frame, arm 1000");
  // The new round: the first slide keeps its own display time and transition.
  f.Fire();
  EXPECT_EQ(f.host.Take(), "cover, frame, play 500, arm 2000");
}

TEST(ViewScheduler, RandomOrderPlaysEverySlideOnce) {
  std::vector<TSlideSetup> slides(9);
  TFixture f(slides);
  f.show.RandomSlides = true;
  f.MakeView();
  f.Begin();
  std::vector<int> order = f.view->Order();
  EXPECT_NE(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8})) << "seeded: shuffled";
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ViewScheduler, StartAtASlideStartsAtItsPosition) {
  TFixture f({{}, {}, {}});
  f.view->Start(2);
  EXPECT_EQ(f.view->Position(), 2);
  EXPECT_EQ(f.host.Take(), "start@2");
  f.view->Start(7);  // not in the order: the position stays
  EXPECT_EQ(f.view->Position(), 2);
}

TEST(ViewScheduler, PauseHoldsTheSlideClock) {
  TFixture f({{1000, 0, 500}, {1000, 0, 500}});
  f.Begin();
  f.Fire();
  f.host.Take();
  f.clock.Advance(400'000);
  f.view->PauseImageClick();
  EXPECT_TRUE(f.view->Paused());
  EXPECT_LT(f.host.Armed, 0);
  f.clock.Advance(10'000'000);  // ten seconds paused do not count
  f.view->PlayImageClick();
  EXPECT_FALSE(f.view->Paused());
  EXPECT_EQ(f.host.Armed, 600);
  // Pause twice acts as play.
  f.view->PauseImageClick();
  f.view->PauseImageClick();
  EXPECT_FALSE(f.view->Paused());
  EXPECT_EQ(f.host.Armed, 600);
}

TEST(ViewScheduler, StopWaitsAtTheFirstSlideAndPlayGoesOn) {
  TFixture f({{}, {}, {}});
  f.Begin();
  f.Fire();
  f.Fire();
  f.host.Take();
  f.view->StopImageClick();
  EXPECT_EQ(f.host.Take(), "start@0, frame");
  EXPECT_TRUE(f.view->StopRequested());
  EXPECT_LT(f.host.Armed, 0) << "stopped: nothing runs";
  f.view->PlayImageClick();
  EXPECT_EQ(f.host.Take(), "arm 50");
  f.Fire();
  EXPECT_FALSE(f.view->StopRequested());
  EXPECT_EQ(f.host.Take(), "arm 1000");
  f.view->EndImageClick();
  EXPECT_EQ(f.host.Take(), "start@2, frame, arm 50");
  EXPECT_EQ(f.view->Position(), 2);
  f.view->BeginImageClick();
  EXPECT_EQ(f.host.Take(), "start@0, frame, arm 50");
}

TEST(ViewScheduler, LostFramesCloseTheView) {
  TFixture f({{}, {}});
  f.host.FramesLeft = 1;
  f.Begin();
  f.Fire();
  f.host.Take();
  f.Fire();
  EXPECT_EQ(f.host.Take(), "cover, lost, close");
  EXPECT_TRUE(f.view->Closed());
}

// A frame the slide server has not drawn yet is waited for without holding the window: the
// scheduler returns at once, ignores input meanwhile, and goes on with the frame's news. Escape
// during the wait closes the view at once, and news that comes later does nothing.
TEST(ViewScheduler, AFrameNotYetDrawnIsAwaitedWithoutHoldingTheWindow) {
  struct TCase {
    const char* name;
    bool manual;
    std::function<void(TFixture&)> stallAt;  // runs with the server stalled
    const char* waiting;                     // what that does at once
    const char* arrived;                     // what the frame's news does
  } cases[] = {
      {"activation", false, [](TFixture& f) { f.Begin(); }, "start@0, waiting", "frame, waited, arm 50"},
      {"change of slide", false, [](TFixture& f) { f.Fire(); }, "cover, waiting",
       "frame, waited, play 500, arm 1000"},
      {"key in manual mode", true, [](TFixture& f) { f.view->KeyDown(false); }, "cover, waiting",
       "frame, waited, play 500"},
      {"begin button", false, [](TFixture& f) { f.view->BeginImageClick(); }, "start@0, waiting",
       "frame, waited, arm 50"},
      {"stop button", false, [](TFixture& f) { f.view->StopImageClick(); }, "start@0, waiting",
       "frame, waited"},
      {"end button", false, [](TFixture& f) { f.view->EndImageClick(); }, "start@2, waiting",
       "frame, waited, arm 50"},
  };
  for (const TCase& c : cases) {
    for (const bool escape : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (escape ? ", Escape" : ", the frame comes"));
      TFixture f({{}, {}, {}});
      f.show.AutoMode = !c.manual;
      if (std::string(c.name) != "activation") {
        f.Begin();
        f.Fire();  // the play loop begins
        f.host.Take();
      }
      f.host.Stalled = true;
      c.stallAt(f);
      EXPECT_EQ(f.host.Take(), c.waiting);
      EXPECT_TRUE(f.view->WaitingForFrame());
      const int position = f.view->Position();
      f.view->FrameNews();  // news of a frame still not there
      f.view->KeyDown(false);
      f.view->ImageClick();
      f.view->PauseImageClick();
      f.view->PlayImageClick();
      f.view->BeginImageClick();
      f.view->StopImageClick();
      f.view->EndImageClick();
      EXPECT_EQ(f.host.Take(), "") << "input waits with the frame";
      EXPECT_EQ(f.view->Position(), position);
      if (escape) {
        f.view->KeyDown(true);
        EXPECT_EQ(f.host.Take(), "waited, close");
        EXPECT_TRUE(f.view->Closed());
        EXPECT_FALSE(f.view->WaitingForFrame());
      }
      f.host.Stalled = false;
      f.view->FrameNews();
      EXPECT_EQ(f.host.Take(), escape ? "" : c.arrived);
      EXPECT_FALSE(f.view->WaitingForFrame());
      if (escape) {
        EXPECT_LT(f.host.Armed, 0) << "nothing goes on after the view closed";
      }
    }
  }
}

// ---- music

TEST(ViewScheduler, PlaylistSkipsUnusableTracksAndCapsItsPasses) {
  TSlideShow show;
  FillShow(show, {{1000, 0, 1000}});  // two seconds
  AddTrack(show, "a.mp3", 500);
  AddTrack(show, "missing.mp3", 500);
  AddTrack(show, "zero.mp3", 0);
  TRandom random(1);
  auto exists = [](const std::string& f) { return f.rfind("missing", 0) != 0; };
  show.RepeatMusic = false;
  EXPECT_EQ(BuildViewPlaylist(show, 2000, random, exists).Files, (std::vector<std::string>{"a.mp3"}));
  show.RepeatMusic = true;  // passes until the music is longer than the show
  EXPECT_EQ(BuildViewPlaylist(show, 2000, random, exists).Files.size(), 5u);
  // A track of one millisecond and a show of a day: the passes stop at the cap.
  show.Music[0]->Duration = 1;
  EXPECT_EQ(BuildViewPlaylist(show, 86'400'000, random, exists).Files.size(),
            std::size_t(kMaxPlaylistPasses));
}

TEST(ViewScheduler, MusicStartsWhereTheSlideBegins) {
  TViewPlaylist list;
  list.Files = {"a", "b", "c"};
  list.Tracks = {0, 1, 2};
  list.Lengths = {10000, 10000, 10000};
  struct TCase {
    const char* name;
    std::int64_t at;
    int fadeIn, fadeOut;
    bool play;
    int track;
    std::int64_t offset;
    int state;
    double volume;
  } cases[] = {
      {"start, fading in", 0, 4000, 4000, true, 0, 0, 0, 0.0},
      {"start, fade in of length 0", 0, 0, 4000, true, 0, 0, 0, 100.0},
      {"start, no fades", 0, 0, 0, true, 0, 0, 0, 100.0},
      {"inside the fade-in", 1000, 4000, 4000, true, 0, 1000, 2, 25.0},
      {"middle", 15000, 4000, 4000, true, 1, 5000, 0, 100.0},
      {"inside the fade-out", 27000, 4000, 4000, true, 2, 7000, 3, 25.0},
      {"fade-out of length 0 at the very end", 29999, 4000, 0, true, 2, 9999, 0, 100.0},
      {"beyond the music", 30000, 4000, 4000, false, 0, 0, 0, 100.0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TMusicStart s = FindMusicStart(list, c.at, 28000, c.fadeIn, c.fadeOut);
    EXPECT_EQ(s.Play, c.play);
    if (!c.play) continue;
    EXPECT_EQ(s.Track, c.track);
    EXPECT_EQ(s.OffsetMs, c.offset);
    EXPECT_EQ(s.FadeState, c.state);
    EXPECT_DOUBLE_EQ(s.Volume, c.volume);
  }
}

TEST(ViewScheduler, MusicPlaysFadesAndMovesToTheNextTrack) {
  TFixture f({{8500, 0, 1500}, {8500, 0, 1500}});
  AddTrack(f.show, "a.ogg", 5000);
  AddTrack(f.show, "b.ogg", 30000);
  f.show.FaderEnabled = true;
  f.show.FaderIn = 1000;
  f.show.FaderOut = 1000;
  f.MakeView();
  f.Begin(1);  // the second slide begins at ten seconds: track b at five
  EXPECT_EQ(f.music.Log, (std::vector<std::string>{"open b.ogg", "seek 5000"}));
  EXPECT_EQ(f.music.Volume, 100);
  f.Fire();
  EXPECT_EQ(f.music.Log.back(), "play");
  EXPECT_EQ(f.view->MusicClock().Elapsed(), 10000);
  // The clock fades out over the last second.
  f.view->MusicClock().Tick(f.clock.NowMs());
  f.clock.Advance(9'500'000);
  f.view->MusicClock().Tick(f.clock.NowMs());
  EXPECT_EQ(f.view->MusicClock().FadeState(), 3);
  EXPECT_LT(f.music.Volume, 100);
  // The end of b: the list does not repeat, so the music stops there.
  f.music.Log.clear();
  f.view->NextTrack();
  EXPECT_EQ(f.music.Log, (std::vector<std::string>{"stop"}));
  // With repeat it wraps; a track that cannot be opened is reported and the show goes on.
  f.show.RepeatMusic = true;
  f.music.FailOpen = true;
  f.view->NextTrack();
  ASSERT_EQ(f.host.Errors.size(), 1u);
  EXPECT_EQ(f.host.Errors[0], MSG_NOT_OPEN_MUSIC + "\r\n(cannot decode)");
  EXPECT_FALSE(f.view->Closed());
}

TEST(ViewScheduler, FadeLengthZeroIsNoFade) {
  // Fading on with both lengths 0: the music plays at full volume from the start.
  TFixture f({{1000, 0, 500}});
  AddTrack(f.show, "a.ogg", 60000);
  f.show.FaderEnabled = true;
  f.show.FaderIn = 0;
  f.show.FaderOut = 0;
  f.MakeView();
  f.Begin();
  f.Fire();
  EXPECT_EQ(f.music.Volume, 100);
  for (int i = 0; i < 10; ++i) {
    f.clock.Advance(50'000);
    f.view->MusicClock().Tick(f.clock.NowMs());
  }
  EXPECT_EQ(f.music.Volume, 100);
  // Fading in over 30 ms (less than one step of the clock) ends at full volume too.
  TFixture g({{1000, 0, 500}});
  AddTrack(g.show, "a.ogg", 60000);
  g.show.FaderEnabled = true;
  g.show.FaderIn = 30;
  g.show.FaderOut = 0;
  g.MakeView();
  g.Begin();
  g.Fire();
  for (int i = 0; i < 4; ++i) {
    g.clock.Advance(50'000);
    g.view->MusicClock().Tick(g.clock.NowMs());
  }
  EXPECT_EQ(g.music.Volume, 100);
}

TEST(ViewScheduler, CursorRules) {
  struct TCase {
    int mode;
    bool moved, force;
    bool show, hide;
    int interval;
  } cases[] = {
      {-1, true, true, false, false, 55},      {0, true, true, false, true, 55},
      {3000, false, false, false, true, 3000}, {3000, true, false, true, true, 3000},
      {3000, false, true, true, true, 3000},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TViewCursor::ShowOnActivity(c.mode, c.moved, c.force), c.show) << c.mode;
    EXPECT_EQ(TViewCursor::HideOnTimer(c.mode), c.hide) << c.mode;
    EXPECT_EQ(TViewCursor::TimerInterval(c.mode), c.interval) << c.mode;
  }
}

TEST(ViewScheduler, Geometry) {
  EXPECT_EQ(ViewFrameWidth(1920, 1080, 2), 1920);  // 16:9 on 16:9
  EXPECT_EQ(ViewFrameWidth(1920, 1080, 0), 1440);  // 4:3 on 16:9: as high as the screen
  EXPECT_EQ(ViewFrameWidth(800, 800, 0), 800);
  const TRect fit = FitViewPicture(1440, 1080, 1920, 1080);
  EXPECT_EQ(fit.Left, 240);
  EXPECT_EQ(fit.Width(), 1440);
  const TRect panel = PlacePlayerPanel(800, 600, 200, 40);
  EXPECT_EQ(panel.Left, 300);
  EXPECT_EQ(panel.Bottom, 585);
}

}  // namespace
}  // namespace lumetra
