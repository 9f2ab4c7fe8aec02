// The players' music clock: the fade table, pauses, rewinds and late ticks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/playback/vx_threadtimer.h"
#include "platform/testkit/Deadline.h"

namespace lumetra::player {
namespace {

// Runs the clock for ms milliseconds in 50 ms ticks; answers the volume set at each elapsed time.
struct TClockRun {
  TManualClock clock;
  std::map<std::int64_t, int> set;
  TMyThread t{[this](int v) { set[t.Elapsed()] = v; }, clock};
  void Run(std::int64_t ms) {
    t.Tick(clock.NowMs());
    for (std::int64_t i = 0; i < ms; i += 50) {
      clock.Advance(50000);
      t.Tick(clock.NowMs());
    }
  }
};

TEST(MusicClock, FadeInTable) {
  struct Case {
    int fadeIn;
    std::map<std::int64_t, int> expected;  // elapsed -> volume set then (a subset)
    std::int64_t lastSet;                  // no volume is set after this
  };
  const Case cases[] = {
      // 3000 ms: 0 at 50 ms, then +100/60 per step up to 2950 ms, and full volume at 3000 ms.
      {3000, {{50, 0}, {100, 2}, {150, 3}, {1500, 48}, {2950, 97}, {3000, 100}}, 3000},
      // 1000 ms: the steps end at 90 percent; the end of the fade-in sets 100.
      {1000, {{50, 0}, {950, 90}, {1000, 100}}, 1000},
      // Short fade-ins: without the end rule the music would stay silent.
      {100, {{50, 0}, {100, 100}}, 100},
      {40, {{50, 100}}, 50},
  };
  for (const Case& k : cases) {
    TClockRun r;
    r.t.SetFades(k.fadeIn, 0);
    r.t.SetTotalTime(60000);
    r.t.SetVolume(0);
    r.Run(6000);
    for (const auto& [at, v] : k.expected) {
      ASSERT_TRUE(r.set.count(at)) << k.fadeIn << " @" << at;
      EXPECT_EQ(r.set[at], v) << k.fadeIn << " @" << at;
    }
    EXPECT_EQ(r.set.rbegin()->first, k.lastSet) << k.fadeIn;
  }
}

TEST(MusicClock, FadeOutStartsBeforeThePlannedEndAndTakesOver) {
  TClockRun r;
  r.t.SetFades(3000, 3000);
  r.t.SetTotalTime(10000);
  r.t.SetVolume(0);
  r.Run(10000);
  EXPECT_EQ(r.set[3000], 100);
  EXPECT_FALSE(r.set.count(6950));
  EXPECT_EQ(r.set.count(7000), 0u);  // the first fade-out step only begins the fade
  EXPECT_EQ(r.set[7050], 98);
  EXPECT_EQ(r.set[10000], 0);
  EXPECT_EQ(r.t.FadeState(), 3);

  // A show shorter than both fades: the fade-out takes over at 1000 ms, from where the fade-in was.
  TClockRun s;
  s.t.SetFades(3000, 3000);
  s.t.SetTotalTime(4000);
  s.t.SetVolume(0);
  s.Run(4000);
  EXPECT_EQ(s.set[950], 30);
  EXPECT_EQ(s.set[1050], 28);
  EXPECT_EQ(s.t.FadeState(), 3);
  EXPECT_FALSE(s.set.count(3000) && s.set[3000] == 100);
}

TEST(MusicClock, PauseRewindAndLateTicks) {
  TClockRun r;
  r.t.SetFades(0, 1000);
  r.t.SetTotalTime(5000);
  r.Run(1000);
  EXPECT_EQ(r.t.Elapsed(), 1000);
  r.t.Pause();
  r.Run(10000);  // a pause of ten seconds does not count
  EXPECT_EQ(r.t.Elapsed(), 1000);
  r.t.Unpause();
  // One late look at the clock counts every step it missed.
  r.clock.Advance(3000 * 1000);
  r.t.Tick(r.clock.NowMs());
  EXPECT_EQ(r.t.Elapsed(), 4000);
  EXPECT_EQ(r.t.FadeState(), 3);
  r.t.Rewind();
  r.Run(500);
  EXPECT_EQ(r.t.Elapsed(), 0);  // held at 0 until unpaused
  EXPECT_EQ(r.t.FadeState(), 0);
  r.t.Unpause();
  r.Run(500);
  EXPECT_EQ(r.t.Elapsed(), 500);
}

TEST(MusicClock, ThreadRunsAndStops) {
  std::atomic<int> calls{0};
  TMyThread t([&](int) { ++calls; });
  t.SetFades(200, 0);
  t.SetTotalTime(10000);
  t.Start();
  while (t.Elapsed() < 300) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  t.StopLoop();
  EXPECT_GE(calls.load(), 2);
  EXPECT_FALSE(t.Started());
}

// The music behind the volume may refuse it (no audio output, nothing loaded): the failure
// reaches the owner and the thread ends, instead of ending the program.
TEST(MusicClock, FailingVolumeEndsTheThreadAndIsReported) {
  std::atomic<int> failures{0};
  std::string text;
  TMyThread t([](int) -> void { throw std::runtime_error("no audio output"); });
  t.OnFailure = [&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      text = x.what();
    }
    ++failures;
  };
  t.SetFades(200, 0);
  t.SetTotalTime(10000);
  t.Start();
  for (const auto end = std::chrono::steady_clock::now() + test::kHungAfter;
       failures.load() == 0 && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  t.StopLoop();
  EXPECT_EQ(failures.load(), 1);
  EXPECT_EQ(text, "no audio output");
}

}  // namespace
}  // namespace lumetra::player
