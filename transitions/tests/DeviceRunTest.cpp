#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TransitionTestKit.h"
#include "transitions/TransEff.h"

namespace lumetra {
namespace {

using testkit::CoordPicture;
using testkit::HookEvents;
using testkit::TRecordingDevice;
using testkit::TRunLog;
using testkit::TTestWipeTransition;

// The log without the per-frame lines.
std::string EventsOnly(const TRunLog& log) {
  std::string s;
  for (const auto& e : log.Events())
    if (e.rfind("frame", 0) != 0) s += (s.empty() ? "" : " ") + e;
  return s;
}

int FramesIn(const TRunLog& log) {
  int n = 0;
  for (const auto& e : log.Events()) n += e.rfind("frame", 0) == 0;
  return n;
}

struct TFixture {
  TTestWipeTransition t;
  TRunLog log;
  TRecordingDevice dev;
  TManualClock clock;
  TBitmap32 src = CoordPicture(40, 10, 1);
  TBitmap32 dst = CoordPicture(40, 10, 2);
  explicit TFixture(int frames = 10) {
    t.FrameCount = frames;
    t.Log = &log;
    HookEvents(t, log);
    dev.SetClock(clock);
  }
};

TEST(DeviceRun, SetupFrameCountsWithExtraFramesAndPasses) {
  const struct {
    int frames, passes;
    bool src, tgt;
    int total, last1, last2;
    bool srcIn1, tgtIn1, tgtIn2;
  } cases[] = {
      {10, 1, false, false, 10, 10, 0, false, false, false},
      {10, 1, true, false, 11, 11, 0, true, false, false},
      {10, 1, false, true, 11, 11, 0, false, true, false},
      {10, 1, true, true, 12, 12, 0, true, true, false},
      {10, 2, false, false, 20, 10, 10, false, false, false},
      {10, 2, true, true, 22, 11, 11, true, false, true},
      {7, 2, false, true, 15, 7, 8, false, false, true},
  };
  for (const auto& c : cases) {
    TFixture f;
    f.dev.ExportSourceFrame = c.src;
    f.dev.ExportTargetFrame = c.tgt;
    f.dev.Prepare(f.t, f.src, f.dst);
    TTETransitionData& D = *f.dev.Data;
    D.Frames = c.frames;
    D.PassCount = c.passes;
    D.Pass = 1;
    f.dev.SetupFrameCounts();
    EXPECT_EQ(D.TotalFrames, c.total);
    EXPECT_EQ(D.LastFrame, c.last1);
    EXPECT_EQ(D.SourceFrameIncluded, c.srcIn1);
    EXPECT_EQ(D.TargetFrameIncluded, c.tgtIn1);
    if (c.passes == 2) {
      D.Pass = 2;
      f.dev.SetupFrameCounts();
      EXPECT_EQ(D.TotalFrames, c.total);  // fixed on pass 1
      EXPECT_EQ(D.LastFrame, c.last2);
      EXPECT_FALSE(D.SourceFrameIncluded);
      EXPECT_EQ(D.TargetFrameIncluded, c.tgtIn2);
    }
  }
}

TEST(DeviceRun, SynchronousEventOrderAndFinalPicture) {
  TFixture f(5);
  f.dev.Prepare(f.t, f.src, f.dst);
  f.dev.Execute(true);
  EXPECT_EQ(f.log.Joined(),
            "before start frame 1/1/0 frame 2/1/1 frame 3/1/2 frame 4/1/3 frame 5/1/4 end after");
  EXPECT_TRUE(f.dev.GuardIntact());
  EXPECT_TRUE(testkit::SameArea(f.dev.Canvas, 3, 3, f.dst, 40, 10));
}

TEST(DeviceRun, TwoPassesFireStartAndEndOnce) {
  TFixture f(4);
  f.t.PassSetting = teTwoPasses;
  f.dev.Prepare(f.t, f.src, f.dst);
  f.dev.Execute(true);
  EXPECT_EQ(EventsOnly(f.log), "before start end after");
  EXPECT_EQ(FramesIn(f.log), 8);
  EXPECT_TRUE(testkit::SameArea(f.dev.Canvas, 3, 3, f.dst, 40, 10));
}

TEST(DeviceRun, AbortedRunHasNoEndButAnAfter) {
  TFixture f(10);
  int polls = 0;
  f.t.AbortCheckInterval = -1;  // ask at every frame
  f.t.OnAbortQuery = [&](TTETransitionDevice&, TTransitionEffect& rc, bool& abort) {
    EXPECT_NE(&rc, &f.t);  // the run copy is asked
    abort = ++polls == 4;
  };
  f.dev.Prepare(f.t, f.src, f.dst);
  f.dev.Execute(true);
  EXPECT_EQ(EventsOnly(f.log), "before start after");
  EXPECT_LT(FramesIn(f.log), 10);
  EXPECT_TRUE(f.dev.Aborted);
  // The abort happened in the last pass: the target is still shown.
  EXPECT_TRUE(testkit::SameArea(f.dev.Canvas, 3, 3, f.dst, 40, 10));
}

TEST(DeviceRun, AbortInputEndsASynchronousRun) {
  TFixture f(10);
  f.t.AbortOnEscape = true;
  f.dev.AbortInput = true;
  f.dev.Prepare(f.t, f.src, f.dst);
  f.dev.Execute(true);
  EXPECT_EQ(FramesIn(f.log), 0);
  EXPECT_EQ(EventsOnly(f.log), "before start after");
}

// However long a step lasts (here 13000 s between frames), a synchronous run waits for it in short
// slices with an abort check between them: the owner's abort query (its look at the window's
// input) runs all through the wait, and the abort it answers ends the run at once.
TEST(DeviceRun, LongStepsAreWaitedForInShortSlicesWithAbortChecks) {
  TFixture f(4);
  f.t.Milliseconds = 65'000'000;
  const std::int64_t start = f.clock.NowUs();
  std::int64_t last = start, longestGap = 0;
  f.t.OnAbortQuery = [&](TTETransitionDevice&, TTransitionEffect&, bool& abort) {
    const std::int64_t now = f.clock.NowUs();
    longestGap = std::max(longestGap, now - last);
    last = now;
    abort = now - start >= 2'000'000;  // the user asks after two seconds
  };
  f.dev.Prepare(f.t, f.src, f.dst);
  f.dev.Execute(true);
  EXPECT_TRUE(f.dev.Aborted);
  EXPECT_EQ(FramesIn(f.log), 1);
  EXPECT_LE(longestGap, 50'000);
  EXPECT_LT(f.clock.NowUs() - start, 2'100'000);
  EXPECT_EQ(EventsOnly(f.log), "before start after");
}

TEST(DeviceRun, ZeroFramesDrawNothingAndFireNoEnd) {
  TFixture f(0);
  f.dev.Prepare(f.t, f.src, f.dst);
  f.dev.Execute(true);
  EXPECT_EQ(f.log.Joined(), "before start after");
  EXPECT_TRUE(testkit::SameArea(f.dev.Canvas, 3, 3, f.src, 40, 10));
}

// A failing set-up or frame still ends its pass (target painted, end reported), as a finished
// pass does; the set-up failure stays inside, the frame failure reaches the caller.
TEST(DeviceRun, FailingSetUpEndsThePassQuietly) {
  TFixture f(5);
  f.t.Throw = 1;
  f.dev.Prepare(f.t, f.src, f.dst);
  EXPECT_NO_THROW(f.dev.Execute(true));
  EXPECT_EQ(f.log.Joined(), "before start end after");
  EXPECT_TRUE(testkit::SameArea(f.dev.Canvas, 3, 3, f.dst, 40, 10));
}

TEST(DeviceRun, FailingFrameReachesTheCallerAfterTheEnd) {
  TFixture f(5);
  f.t.Throw = 2;
  f.dev.Prepare(f.t, f.src, f.dst);
  EXPECT_THROW(f.dev.Execute(true), std::runtime_error);
  EXPECT_EQ(f.log.Joined(), "before start end after");
  EXPECT_FALSE(f.dev.Executing);
}

TEST(DeviceRun, DisabledTransitionPlaysNothing) {
  TFixture f(5);
  f.t.Enabled = false;
  f.dev.Prepare(f.t, f.src, f.dst);
  EXPECT_STREQ(f.dev.RunCopy()->ClassName(), "TFlickerFreeTransition");
  f.dev.Execute(true);
  EXPECT_EQ(f.log.Joined(), "before after");
}

TEST(DeviceRun, MisuseIsReported) {
  TRecordingDevice dev;
  EXPECT_THROW(dev.Execute(true), ETransitionEffectError);
  TFixture f(5);
  f.dev.Prepare(f.t, f.src, f.dst);
  EXPECT_THROW(f.dev.SetTransition(nullptr), ETransitionEffectError);  // busy
  // No poster: a threaded run cannot report its end.
  EXPECT_THROW(f.dev.Execute(false), ETransitionEffectError);
  TQueuedEventPoster poster;
  f.dev.SetEventPoster(&poster);
  TFlickerFreeTransition cut;  // thread safe; a transition without the bit is refused
  class TNotSafe : public TTestWipeTransition {
   public:
    std::unique_ptr<TTransitionEffect> NewInstance() const override { return std::make_unique<TNotSafe>(); }
    std::uint16_t GetCapabilities(TTETransitionDevice* d) const override {
      return std::uint16_t(TTestWipeTransition::GetCapabilities(d) & ~tecThreadSafe);
    }
  };
  TNotSafe ns;
  TRecordingDevice dev2;
  dev2.SetEventPoster(&poster);
  dev2.Prepare(ns, f.src, f.dst);
  EXPECT_THROW(dev2.Execute(false), ETransitionEffectError);
}

TEST(DeviceRun, RandomDirectionIsDrawnFromTheAllowedSet) {
  class TDir : public TTestWipeTransition {
   public:
    explicit TDir(TTEEffectDirections allowed = HorzVertDirections) { SetAllowedDirections(allowed); }
    std::unique_ptr<TTransitionEffect> NewInstance() const override {
      return std::make_unique<TDir>(AllowedDirections());
    }
  };
  for (std::uint32_t seed = 0; seed < 40; ++seed) {
    TDir t;
    t.SetDirection(tedRandom);
    TRecordingDevice dev;
    dev.SetRandomFactory([seed] { return std::make_unique<TRandom>(seed); });
    dev.Prepare(t, CoordPicture(4, 4, 1), CoordPicture(4, 4, 2));
    const TTEEffectDirection d = dev.RunCopy()->Direction();
    EXPECT_TRUE(d == tedRight || d == tedLeft || d == tedDown || d == tedUp) << int(d);
    EXPECT_EQ(t.Direction(), tedRandom);
  }
  // A set with nothing to choose from ends at once with tedNone.
  TDir only(DirectionBit(tedRandom));
  only.SetDirection(tedRandom);
  TRecordingDevice dev;
  dev.Prepare(only, CoordPicture(4, 4, 1), CoordPicture(4, 4, 2));
  EXPECT_EQ(dev.RunCopy()->Direction(), tedNone);
}

TEST(DeviceRun, Pass2ReversedInvertsPassOne) {
  class TRev : public TTestWipeTransition {
   public:
    std::unique_ptr<TTransitionEffect> NewInstance() const override { return std::make_unique<TRev>(); }
    void Initialize(TTETransitionData& Data, int& Frames) override {
      TTestWipeTransition::Initialize(Data, Frames);
      if (Log) Log->Add(Reversed ? "rev" : "fwd");
    }
  };
  TRev t;
  TRunLog log;
  t.Log = &log;
  t.FrameCount = 1;
  t.PassSetting = teTwoPasses;
  t.Pass2Options.Reversed = true;
  TRecordingDevice dev;
  dev.Prepare(t, CoordPicture(4, 4, 1), CoordPicture(4, 4, 2));
  dev.Execute(true);
  EXPECT_EQ(EventsOnly(log), "rev fwd");
  EXPECT_FALSE(dev.RunCopy()->Reversed);
  EXPECT_FALSE(t.Reversed);
}

// A transition whose frames cost time on the manual clock.
class TSlowWipe : public TTestWipeTransition {
 public:
  std::unique_ptr<TTransitionEffect> NewInstance() const override { return std::make_unique<TSlowWipe>(); }
  void Assign(const TTransitionEffect& Source) override {
    TTestWipeTransition::Assign(Source);
    if (auto* s = dynamic_cast<const TSlowWipe*>(&Source)) {
      Clock = s->Clock;
      CostUs = s->CostUs;
    }
  }
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override {
    TTestWipeTransition::ExecuteFrame(Data, CurrentFrame, Step, PrevFrame);
    if (Clock) Clock->Advance(CostUs);
  }
  TManualClock* Clock = nullptr;
  std::int64_t CostUs = 0;
};

TEST(DeviceRun, FakeClockPacingSlowFramesSkipAndEndOnTime) {
  TSlowWipe t;
  TRunLog log;
  TManualClock clock;
  t.Log = &log;
  t.FrameCount = 100;
  t.Milliseconds = 1000;
  t.Clock = &clock;
  t.CostUs = 30000;  // 30 ms a frame: only about 33 fit in a second
  TRecordingDevice dev;
  dev.SetClock(clock);
  dev.Prepare(t, CoordPicture(50, 4, 1), CoordPicture(50, 4, 2));
  dev.Execute(true);
  const auto events = log.Events();
  int frames = 0, maxStep = 0, lastFrame = 0;
  for (const auto& e : events) {
    int cur, step, prev;
    if (std::sscanf(e.c_str(), "frame %d/%d/%d", &cur, &step, &prev) == 3) {
      ++frames;
      maxStep = std::max(maxStep, step);
      EXPECT_EQ(step, cur - prev);
      lastFrame = cur;
    }
  }
  EXPECT_GT(maxStep, 1);
  EXPECT_LT(frames, 50);
  EXPECT_GE(lastFrame, 90);
  EXPECT_LE(clock.NowUs(), 1000000 + 2 * 30000);  // the pass ends on time
  EXPECT_TRUE(testkit::SameArea(dev.Canvas, 3, 3, CoordPicture(50, 4, 2), 50, 4));
}

TEST(DeviceRun, FakeClockPacingFastFramesWait) {
  TSlowWipe t;
  TRunLog log;
  TManualClock clock;
  t.Log = &log;
  t.FrameCount = 20;
  t.Milliseconds = 1000;
  TRecordingDevice dev;
  dev.SetClock(clock);
  dev.Prepare(t, CoordPicture(20, 4, 1), CoordPicture(20, 4, 2));
  dev.Execute(true);
  EXPECT_EQ(FramesIn(log), 20);  // every frame, one step each
  EXPECT_GE(clock.NowUs(), 900000);
  EXPECT_LE(clock.NowUs(), 1000000);
}

TEST(DeviceRun, DistributedTimeUsedUpInPassOneStillPaintsTheTarget) {
  TSlowWipe t;
  TRunLog log;
  TManualClock clock;
  t.Log = &log;
  t.FrameCount = 4;
  t.Milliseconds = 100;
  t.Clock = &clock;
  t.CostUs = 200000;  // one frame of pass 1 already takes twice the whole time
  t.PassSetting = teTwoPasses;
  t.Pass2Options.DistributedTime = true;
  TRecordingDevice dev;
  dev.SetClock(clock);
  const TBitmap32 dst = CoordPicture(8, 4, 2);
  dev.Prepare(t, CoordPicture(8, 4, 1), dst);
  dev.Execute(true);
  int pass2Frames = 0;
  bool inPass2 = false;
  int prevCur = 0;
  for (const auto& e : log.Events()) {
    int cur, step, prev;
    if (std::sscanf(e.c_str(), "frame %d/%d/%d", &cur, &step, &prev) == 3) {
      if (cur <= prevCur) inPass2 = true;
      pass2Frames += inPass2;
      prevCur = cur;
    }
  }
  EXPECT_EQ(pass2Frames, 0);
  EXPECT_TRUE(testkit::SameArea(dev.Canvas, 3, 3, dst, 8, 4));
}

// ---- threaded runs (also run under ThreadSanitizer: names contain "Thread")

// A threaded run: a wipe (its frames cost no time unless given a clock) with its events logged,
// on a 16 x 8 recording device whose events are queued for this thread.
struct TThreadedFixture {
  TSlowWipe t;
  TRunLog log;
  TQueuedEventPoster poster;
  const TBitmap32 src = CoordPicture(16, 8, 1);
  const TBitmap32 dst = CoordPicture(16, 8, 2);
  TRecordingDevice dev;  // last: it ends its worker before the rest goes

  TThreadedFixture() {
    HookEvents(t, log);
    dev.SetEventPoster(&poster);
  }
  // Makes the run long enough (100000 frames over 10 s) to be caught while it runs.
  void MakeLong() {
    t.FrameCount = 100000;
    t.Milliseconds = 10000;
  }
  // Prepares d and starts the run on its worker.
  void Start(TRecordingDevice& d) {
    d.Prepare(t, src, dst);
    d.Execute(false);
  }
  void Start() { Start(dev); }
  // Runs the events queued for this thread until Event is in the log; false when it has not
  // come before a hung test's deadline.
  bool PumpUntil(const std::string& Event) {
    const auto deadline = std::chrono::steady_clock::now() + test::kHungAfter;
    while (log.CountOf(Event) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      poster.ProcessEvents(5);  // returns as soon as an event is queued
    }
    return true;
  }
};

TEST(DeviceRunThread, ThreadedRunFiresEveryEventOnceOnTheOwnerThread) {
  for (bool twoPasses : {false, true}) {
    TThreadedFixture f;
    f.t.Log = &f.log;
    f.t.FrameCount = 6;
    if (twoPasses) f.t.PassSetting = teTwoPasses;
    const auto owner = std::this_thread::get_id();
    f.t.OnStartTransition = [&](TTETransitionDevice&) {
      EXPECT_EQ(std::this_thread::get_id(), owner);
      f.log.Add("start");
    };
    f.t.OnEndTransition = [&](TTETransitionDevice&) {
      EXPECT_EQ(std::this_thread::get_id(), owner);
      f.log.Add("end");
    };
    f.t.OnAfterTransition = [&](TTETransitionDevice& d) {
      EXPECT_EQ(std::this_thread::get_id(), owner);
      EXPECT_FALSE(d.CanRelease);
      f.log.Add("after");
    };
    f.Start();
    ASSERT_TRUE(f.PumpUntil("after"));
    f.poster.ProcessEvents(20);  // nothing more comes
    EXPECT_EQ(EventsOnly(f.log), "before start end after");
    EXPECT_EQ(FramesIn(f.log), twoPasses ? 12 : 6);
    EXPECT_FALSE(f.dev.AsyncExecuting);
    EXPECT_TRUE(f.dev.CanRelease);
    EXPECT_TRUE(testkit::SameArea(f.dev.Canvas, 3, 3, f.dst, 16, 8));
    f.dev.FinishExecution();  // a second call reports nothing more
    EXPECT_EQ(f.log.CountOf("after"), 1);
  }
}

TEST(DeviceRunThread, AbortedThreadedRunReportsItsEndOnce) {
  TThreadedFixture f;
  f.MakeLong();
  f.Start();
  ASSERT_TRUE(f.PumpUntil("start"));
  f.dev.Abort();
  ASSERT_TRUE(f.PumpUntil("after"));
  EXPECT_EQ(f.log.Joined(), "before start after");
  EXPECT_TRUE(f.dev.Aborted);
}

TEST(DeviceRunThread, WorkerSwallowsAFailingFrameAndStillReports) {
  TThreadedFixture f;
  f.t.Throw = 2;
  f.Start();
  ASSERT_TRUE(f.PumpUntil("after"));
  EXPECT_EQ(f.log.Joined(), "before start end after");
}

TEST(DeviceRunThread, DirectPosterEndsTheRunOnTheWorker) {
  TThreadedFixture f;
  TDirectEventPoster direct;
  f.dev.SetEventPoster(&direct);
  f.Start();
  ASSERT_TRUE(f.log.WaitFor("after"));
  EXPECT_EQ(f.log.Joined(), "before start end after");
  // The device can run again; the finished worker is joined then.
  f.log.Clear();
  f.dev.Execute(false);
  ASSERT_TRUE(f.log.WaitFor("after"));
  EXPECT_EQ(f.log.Joined(), "before start end after");
}

TEST(DeviceRunThread, OwnerCanEndAWorkerThatWaitsForItsStartEvent) {
  // Nobody pumps the queue, so the worker waits for its start event; the owner's
  // FinishExecution must still be able to end and join it.
  TThreadedFixture f;
  // Queues like the owner's poster and notes each post, so the test knows when the worker has
  // posted its start event and waits for it.
  class TNotingPoster final : public ITransitionEventPoster {
   public:
    void Post(std::function<void()> work) override {
      Queue.Post(std::move(work));
      Posts.Add("posted");
    }
    TQueuedEventPoster Queue;
    TRunLog Posts;
  } noting;
  f.dev.SetEventPoster(&noting);
  f.Start();
  ASSERT_TRUE(noting.Posts.WaitFor("posted"));
  f.dev.FinishExecution();
  EXPECT_EQ(f.log.Joined(), "before after");
  noting.Queue.ProcessEvents(50);  // the late start and end posts find nothing to do
  EXPECT_EQ(f.log.Joined(), "before after");
}

TEST(DeviceRunThread, DestroyingTheDeviceDuringARunJoinsTheWorker) {
  TThreadedFixture f;
  f.MakeLong();
  {
    TRecordingDevice dev;
    dev.SetEventPoster(&f.poster);
    f.Start(dev);
    ASSERT_TRUE(f.PumpUntil("start"));
  }
  f.poster.ProcessEvents(20);  // the end post of a destroyed device is dropped
  EXPECT_EQ(f.log.CountOf("end"), 0);
}

TEST(DeviceRunThread, AsyncExecuteThatCannotRunReportsAtOnce) {
  TThreadedFixture f;
  f.dev.Prepare(f.t, TBitmap32(0, 0), f.dst);  // width 0
  f.dev.Execute(false);
  EXPECT_EQ(f.log.Joined(), "before after");
  EXPECT_FALSE(f.dev.HasWorker());
}

TEST(DeviceRunThread, PaintBitmapIsLockedWhileAWorkerRuns) {
  TThreadedFixture f;
  f.MakeLong();
  f.dev.Prepare(f.t, f.src, f.dst);
  {
    auto p = f.dev.GetPaintBitmap();
    EXPECT_EQ(p.Bitmap, f.dev.SourceImage.get());
    EXPECT_FALSE(p.Locked());
  }
  f.dev.Execute(false);
  ASSERT_TRUE(f.PumpUntil("start"));
  for (int i = 0; i < 20; ++i) {
    auto p = f.dev.GetPaintBitmap();
    ASSERT_TRUE(p.Bitmap);
    EXPECT_TRUE(p.Locked());
    EXPECT_EQ(p.Bitmap->Width(), 16);
  }
  f.dev.Abort();
  EXPECT_TRUE(f.PumpUntil("after"));
}

TEST(TEChrono, StartPauseReset) {
  TManualClock clock;
  TTEChrono c(clock);
  clock.Advance(5000);
  EXPECT_EQ(c.GetMilliseconds(), 0);
  c.Start();
  clock.Advance(100000);
  c.Pause();
  clock.Advance(70000);
  EXPECT_EQ(c.GetMilliseconds(), 100);
  c.Start();
  c.Start();  // no restart
  clock.Advance(50000);
  EXPECT_DOUBLE_EQ(c.GetMilliseconds(), 150);
  EXPECT_EQ(c.StartCount, 2);
  c.Reset();
  EXPECT_EQ(c.GetMilliseconds(), 0);
  EXPECT_TRUE(c.Stopped);
  EXPECT_EQ(c.ResetCount, 1);
  c.Reset();
  EXPECT_EQ(c.ResetCount, 1);
}

}  // namespace
}  // namespace lumetra

namespace lumetra {
namespace {

// A frame clock that never moves: the timed loop must still end, one frame per step.
class TStuckClockDevice : public TRecordingDevice {
 public:
  int GetExternalTime(bool) override {
    ++Calls;
    return 0;
  }
  int Calls = 0;
};

TEST(DeviceRun, TimedLoopsEndWhateverTheClockSays) {
  {
    TTestWipeTransition t;
    TRunLog log;
    t.Log = &log;
    t.FrameCount = 7;
    t.Milliseconds = 1000;
    TStuckClockDevice dev;
    dev.ExportTargetFrame = true;
    dev.Prepare(t, CoordPicture(14, 2, 1), CoordPicture(14, 2, 2));
    dev.Data->SetExternalTiming(true);
    dev.Execute(true);
    EXPECT_EQ(FramesIn(log), 7);
    EXPECT_LT(dev.Calls, 100);
    EXPECT_TRUE(testkit::SameArea(dev.Canvas, 3, 3, CoordPicture(14, 2, 2), 14, 2));
  }
  {
    // Real-time pacing that has run out of time on the extra target frame (nothing left to
    // share the time with) ends too.
    TSlowWipe t;
    TRunLog log;
    TManualClock clock;
    t.Log = &log;
    t.FrameCount = 5;
    t.Milliseconds = 100;
    t.Clock = &clock;
    t.CostUs = 50000;
    TRecordingDevice dev;
    dev.SetClock(clock);
    dev.ExportTargetFrame = true;
    dev.Prepare(t, CoordPicture(10, 2, 1), CoordPicture(10, 2, 2));
    dev.Execute(true);
    EXPECT_LE(FramesIn(log), 5);
    EXPECT_TRUE(testkit::SameArea(dev.Canvas, 3, 3, CoordPicture(10, 2, 2), 10, 2));
  }
}

}  // namespace
}  // namespace lumetra

namespace lumetra {
namespace {

// Draws the whole target into the work bitmap but reports only part of it as changed; the next
// frame looks at what reached the canvas.
class TPartialReport : public TTestWipeTransition {
 public:
  std::unique_ptr<TTransitionEffect> NewInstance() const override {
    return std::make_unique<TPartialReport>();
  }
  void Assign(const TTransitionEffect& Source) override {
    TTestWipeTransition::Assign(Source);
    if (auto* s = dynamic_cast<const TPartialReport*>(&Source)) {
      Dirty = s->Dirty;
      Seen = s->Seen;
    }
  }
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int, int) override {
    if (CurrentFrame == 2) {
      *Seen = *Data.Canvas;
      return;
    }
    Data.Bitmap()->Draw(0, 0, *Data.DstBmp);
    Data.UpdateRect = {2, 1, 10, 5};
    Data.UnUpdateRect = {4, 2, 6, 4};
    if (Dirty && Data.DirtyRects) {
      Data.DirtyRects->AddRect({0, 0, 1, 1});
      Data.DirtyRects->AddRect({11, 5, 20, 6});
    }
  }
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override {
    return std::uint16_t(TTestWipeTransition::GetCapabilities(Device) | (Dirty ? tecDirtyRects : 0));
  }
  bool Dirty = false;
  TBitmap32* Seen = nullptr;
};

TEST(DeviceRun, PresentFrameCopiesOnlyTheChangedArea) {
  for (bool dirty : {false, true}) {
    TPartialReport t;
    TBitmap32 seen;
    t.Dirty = dirty;
    t.Seen = &seen;
    t.FrameCount = 2;
    TRecordingDevice dev;
    const TBitmap32 src = CoordPicture(20, 6, 1), dst = CoordPicture(20, 6, 2);
    dev.Prepare(t, src, dst, 2);
    dev.Execute(true);
    ASSERT_EQ(seen.Width(), 24);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 20; ++x) {
        bool changed;
        if (dirty)
          changed = (x == 0 && y == 0) || (x >= 11 && y == 5);
        else
          changed = x >= 2 && x < 10 && y >= 1 && y < 5 && !(x >= 4 && x < 6 && y >= 2 && y < 4);
        const bool excluded = x >= 4 && x < 6 && y >= 2 && y < 4;
        if (dirty && excluded) changed = false;
        ASSERT_EQ(seen.Pixel(x + 2, y + 2), changed ? dst.Pixel(x, y) : src.Pixel(x, y))
            << x << "," << y << " " << dirty;
      }
    EXPECT_TRUE(dev.GuardIntact());
  }
}

}  // namespace
}  // namespace lumetra
