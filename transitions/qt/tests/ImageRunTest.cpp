// The animated picture control playing transitions on itself: synchronous and threaded runs end on
// the new look, the old look shows until the first frame, aborts and resizes end a run once, a
// failed start shows the new look.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <random>

#include "WidgetKit.h"
#include "transitions/qt/teImage.h"
#include "transitions/teBlend.h"
#include "transitions/teWipe.h"

namespace lumetra {
namespace {

using namespace widgetkit;

// A 97 x 61 control, shown and pumped once, with the 40 x 30 old picture stretched over its
// colour. The 50 x 20 new picture is kept here for tests to switch to after Prepare.
struct TImageFixture {
  TImageFixture(int W = 97, int H = 61) {
    image.resize(W, H);
    image.SetColor(0x204060);
    image.SetPictureMode(fcpmStretch);
    oldPicture = Picture(40, 30, 1);
    newPicture = Picture(50, 20, 2);
    image.SetPicture(&oldPicture);
    image.show();
    Pump(1);
  }
  // Gives what the control would paint for its current settings. It is rendered directly rather
  // than grabbed, so it gives the expected look even while a run holds the screen, and it is made
  // opaque to compare like Grab's bitmaps.
  TBitmap32 Look() {
    TBitmap32 b(image.width(), image.height());
    image.PaintToBitmap(b, image.ClientRect(), true);
    return Opaque(b);
  }
  TTEImage image;
  TBitmap32 oldPicture, newPicture;
};

// Any kind other than "blend" gives a wipe.
std::unique_ptr<TTransitionEffect> MakeTransition(const std::string& Kind, int Milliseconds) {
  std::unique_ptr<TTransitionEffect> t;
  if (Kind == "blend")
    t = std::make_unique<TBlendTransition>();
  else
    t = std::make_unique<TWipeTransition>();
  t->Milliseconds = Milliseconds;
  return t;
}

// One run: the transition kind, a synchronous or threaded Execute, the duration, and 2 passes to
// ask for teTwoPasses.
struct TRunCase {
  const char* kind;
  bool synchronous;
  int milliseconds;
  int passes;
};

TEST(ImageRunTest, RunsEndExactlyOnTheNewLook) {
  const TRunCase cases[] = {
      {"blend", true, 0, 1},   {"blend", false, 0, 1}, {"wipe", true, 0, 1},   {"wipe", false, 0, 1},
      {"blend", false, 80, 1}, {"wipe", false, 80, 1}, {"blend", true, 40, 2}, {"wipe", false, 60, 2},
  };
  for (const TRunCase& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.synchronous ? " sync " : " threaded ") +
                 std::to_string(c.milliseconds) + " ms, passes " + std::to_string(c.passes));
    // Each case gets a fresh fixture, so no case starts on the look the previous one left.
    TImageFixture f;
    auto t = MakeTransition(c.kind, c.milliseconds);
    if (c.passes == 2) t->PassSetting = teTwoPasses;
    const TBitmap32 oldLook = f.Look();
    int starts = 0, ends = 0, afters = 0;
    TBitmap32 atStart, atEnd;
    t->OnStartTransition = [&](TTETransitionDevice&) {
      ++starts;
      atStart = Grab(f.image);
    };
    t->OnEndTransition = [&](TTETransitionDevice&) { ++ends; };
    t->OnAfterTransition = [&](TTETransitionDevice&) {
      ++afters;
      // The device is done but still shows its last frame.
      atEnd = Grab(f.image);
    };
    ASSERT_TRUE(f.image.Prepare(t.get(), true, false));
    f.image.SetPicture(&f.newPicture);
    // Prepared, the control keeps the old look whatever the picture says.
    EXPECT_EQ(Differences(Grab(f.image), oldLook), 0);
    const TBitmap32 newLook = f.Look();
    // The old and new looks must differ, or the checks below would pass for a run that did
    // nothing.
    ASSERT_GT(Differences(oldLook, newLook), 0);
    f.image.Execute(c.synchronous);
    // A threaded Execute returns before the run ends, so the event loop runs until the control
    // drops its preparation; the same wait serves the synchronous cases.
    ASSERT_TRUE(WaitUntil([&] { return !f.image.IsPrepared(); }));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(afters, 1);
    // Nothing had been presented when the run started: the old look.
    EXPECT_EQ(Differences(atStart, oldLook), 0);
    EXPECT_EQ(Differences(atEnd, newLook), 0);
    EXPECT_EQ(Differences(Grab(f.image), newLook), 0);
  }
}

TEST(ImageRunTest, UnionAreaAnimatesAndTheRestKeepsTheBackground) {
  TImageFixture f(120, 50);
  f.image.SetPictureMode(fcpmTopLeft);
  TBitmap32 small = Picture(20, 20, 3);
  f.image.SetPicture(&small);
  f.image.SetPictureMargin(4);
  auto t = MakeTransition("blend", 0);
  TRect deviceRect;
  TBitmap32 atEnd;
  t->OnAfterTransition = [&](TTETransitionDevice& d) {
    // The device's ControlRect is read once the run is over; it should be the union of both
    // picture rectangles.
    deviceRect = static_cast<TTEVCLControlTrDevice&>(d).ControlRect;
    atEnd = Grab(f.image);
  };
  ASSERT_TRUE(f.image.Prepare(t.get(), false, false));
  // The mode changes after Prepare, so the old rectangle comes from top-left mode and the new one
  // from centre mode. The client area is (4, 4, 116, 46), so left = 4 + (112 - 20) div 2 = 50 and
  // top = 4 + (42 - 20) div 2 = 15.
  f.image.SetPictureMode(fcpmCenter);
  f.image.Execute(true);
  // Old picture at (4, 4) 20 x 20, new one centred: (50, 15) 20 x 20.
  EXPECT_EQ(deviceRect, (TRect{4, 4, 70, 35}));
  EXPECT_EQ(Differences(atEnd, f.Look()), 0);
}

TEST(ImageRunTest, NothingPlaysWhenNoPictureAreaIsLeft) {
  TImageFixture f;
  f.image.SetPictureMode(fcpmCenter);
  auto t = MakeTransition("wipe", 0);
  int afters = 0;
  t->OnAfterTransition = [&](TTETransitionDevice&) { ++afters; };
  // With the picture hidden, neither look has a picture area. Prepare still succeeds, but Execute
  // plays nothing and raises no OnAfterTransition, yet the preparation is released.
  f.image.SetPictureVisible(false);
  ASSERT_TRUE(f.image.Prepare(t.get(), false, false));
  f.image.Execute(false);
  EXPECT_FALSE(f.image.IsPrepared());
  EXPECT_EQ(afters, 0);
}

TEST(ImageRunTest, FailedStartShowsTheNewLook) {
  TImageFixture f;
  TNoThreadTransition t;
  int afters = 0;
  t.OnAfterTransition = [&](TTETransitionDevice&) { ++afters; };
  ASSERT_TRUE(f.image.Prepare(&t, true, false));
  f.image.SetPicture(&f.newPicture);
  // Execute(false) asks for a threaded run, which TNoThreadTransition refuses. The error reaches
  // the caller, yet the control is left unprepared and showing the new picture.
  EXPECT_THROW(f.image.Execute(false), ETransitionEffectError);
  EXPECT_FALSE(f.image.IsPrepared());
  EXPECT_EQ(Differences(Grab(f.image), f.Look()), 0);
}

TEST(ImageRunTest, HiddenControlAndDisabledTransitionDoNotPrepare) {
  TImageFixture f;
  auto t = MakeTransition("blend", 0);
  t->Enabled = false;
  EXPECT_FALSE(f.image.Prepare(t.get(), true, false));
  t->Enabled = true;
  f.image.hide();
  EXPECT_FALSE(f.image.Prepare(t.get(), true, false));
  EXPECT_FALSE(f.image.IsPrepared());
}

TEST(ImageThreadTest, ResizeDuringARunEndsItOnce) {
  TImageFixture f;
  // 3000 ms keeps the run going well past the 30 ms pump, so the resize lands mid-run.
  auto t = MakeTransition("blend", 3000);
  int ends = 0, afters = 0;
  t->OnEndTransition = [&](TTETransitionDevice&) { ++ends; };
  t->OnAfterTransition = [&](TTETransitionDevice&) { ++afters; };
  ASSERT_TRUE(f.image.Prepare(t.get(), true, false));
  f.image.SetPicture(&f.newPicture);
  f.image.Execute(false);
  Pump(30);
  ASSERT_TRUE(f.image.IsExecuting());
  f.image.resize(80, 70);
  EXPECT_FALSE(f.image.IsPrepared());
  Pump(30);
  // A resize ends the run without OnEndTransition but with exactly one OnAfterTransition.
  EXPECT_EQ(afters, 1);
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(Differences(Grab(f.image), f.Look()), 0);
}

TEST(ImageThreadTest, AbortAtRandomPointsEndsEachRunOnce) {
  TImageFixture f(64, 48);
  // A fixed seed makes the 200 abort points repeat from one test run to the next.
  std::mt19937 random(20261213);
  auto blend = MakeTransition("blend", 40);
  auto wipe = MakeTransition("wipe", 40);
  int afters = 0, ends = 0;
  for (TTransitionEffect* t : {blend.get(), wipe.get()}) {
    t->OnEndTransition = [&](TTETransitionDevice&) { ++ends; };
    t->OnAfterTransition = [&](TTETransitionDevice&) { ++afters; };
  }
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE(run);
    afters = ends = 0;
    // Even runs play the wipe onto the new picture and odd runs the blend back onto the old one,
    // so each run changes the look.
    TTransitionEffect* t = run % 2 ? blend.get() : wipe.get();
    ASSERT_TRUE(f.image.Prepare(t, true, false));
    f.image.SetPicture(run % 2 ? &f.oldPicture : &f.newPicture);
    f.image.Execute(false);
    // There are four ways to reach the abort. The test can sleep without events so an end may be
    // queued undelivered, or pump up to about 59 ms so a 40 ms run may already be over. It can
    // also deliver one batch of events, or abort at once.
    const int way = int(random() % 4);
    const int waitUs = int(random() % 60000);
    if (way == 0) {
      QThread::usleep(unsigned(waitUs));  // the end may already be queued
    } else if (way == 1) {
      Pump(waitUs / 1000);
    } else if (way == 2) {
      QCoreApplication::processEvents();
    }
    // Every third run releases with UnPrepare and the rest with Abort; either must finish the run.
    if (run % 3 == 0)
      f.image.UnPrepare();
    else
      f.image.Abort();
    EXPECT_FALSE(f.image.IsPrepared());
    Pump(2);  // an end that escaped would arrive now
    EXPECT_EQ(afters, 1);
    // An abort may skip OnEndTransition, but OnAfterTransition comes exactly once.
    EXPECT_LE(ends, 1);
    EXPECT_EQ(Differences(Grab(f.image), f.Look()), 0);
  }
}

TEST(ImageThreadTest, DestroyingTheControlDuringARunEndsItFirst) {
  auto t = MakeTransition("wipe", 2000);
  int afters = 0;
  t->OnAfterTransition = [&](TTETransitionDevice&) { ++afters; };
  {
    // The fixture, and with it the control, is destroyed 20 ms into a 2000 ms run when this block
    // ends.
    auto f = std::make_unique<TImageFixture>();
    ASSERT_TRUE(f->image.Prepare(t.get(), true, false));
    f->image.SetPicture(&f->newPicture);
    f->image.Execute(false);
    Pump(20);
  }
  Pump(20);
  EXPECT_EQ(afters, 1);
}

TEST(ImageThreadTest, EndHandlerMayPrepareTheNextRun) {
  TImageFixture f;
  auto first = MakeTransition("blend", 0);
  auto second = MakeTransition("wipe", 0);
  int secondAfters = 0;
  bool prepared = false;
  first->OnAfterTransition = [&](TTETransitionDevice&) {
    prepared = f.image.Prepare(second.get(), true, false);
    // Releasing from inside the device's own event is ignored.
    f.image.UnPrepare();
  };
  second->OnAfterTransition = [&](TTETransitionDevice&) { ++secondAfters; };
  ASSERT_TRUE(f.image.Prepare(first.get(), true, false));
  f.image.SetPicture(&f.newPicture);
  f.image.Execute(false);
  // Waits until the first run's after-handler has prepared the second run. It then pumps so
  // anything still queued from the first run arrives before the second run's preparation is
  // checked.
  ASSERT_TRUE(WaitUntil([&] { return prepared; }));
  Pump(5);
  ASSERT_TRUE(f.image.IsPrepared());
  f.image.SetPicture(&f.oldPicture);
  f.image.Execute(false);
  ASSERT_TRUE(WaitUntil([&] { return !f.image.IsPrepared(); }));
  EXPECT_EQ(secondAfters, 1);
  EXPECT_EQ(Differences(Grab(f.image), f.Look()), 0);
}

}  // namespace
}  // namespace lumetra
