// The full-screen view's window offscreen, with an injected clock, frames made by the test (and
// once by the real slide server), real transitions on the screen device and a recording music
// player.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include "ViewTestKit.h"
#include "editor/view/ViewForm2.h"
#include "transitions/qt/teVclScr.h"

namespace lumetra {
namespace {

using namespace viewtest;

// A clock that moves only when slept on, and can run input inside a sleep: a transition sleeps
// between its frames, so that is input arriving while a slide changes.
class TInputClock : public IClock {
 public:
  std::int64_t NowUs() override { return now_; }
  void SleepUs(std::int64_t us) override {
    if (us > 0) now_ += us;
    if (OnSleep) {
      auto f = std::move(OnSleep);
      OnSleep = nullptr;
      f();
    }
  }
  void Advance(std::int64_t ms) { now_ += ms * 1000; }
  std::function<void()> OnSleep;

 private:
  std::int64_t now_ = 0;
};

// Each slide's frame is one colour: slide i is grey level 40 + 20 i.
class TColourFrames : public IViewFrames {
 public:
  std::vector<int> Order;
  std::size_t Next_ = 0;
  int Starts = 0;
  bool Start(const std::vector<int>& order, int position, int frameWidth) override {
    Order = order;
    Next_ = std::size_t(position);
    Width = frameWidth;
    ++Starts;
    return true;
  }
  bool Next(TBitmap32& frame) override {
    const int slide = Order.empty() ? 0 : Order[Next_ % Order.size()];
    ++Next_;
    frame.SetSize(Width, Width * 3 / 4);
    const std::uint8_t g = std::uint8_t(40 + 20 * slide);
    frame.Clear(Color32(g, g, g));
    return true;
  }
  int Width = 0;
};

int ShownSlide(const TViewForm2& form) {
  const QImage& p = form.Image->Picture();
  if (p.isNull()) return -1;
  return (qGray(p.pixel(p.width() / 2, p.height() / 2)) - 40) / 20;
}

struct TFormFixture {
  TSlideShow show;
  TInputClock clock;
  TColourFrames* frames = nullptr;
  TLogMusic* music = nullptr;
  TAnswerNotifier notifier;
  TScopedNotifier scoped{&notifier};
  std::unique_ptr<TViewForm2> form;

  explicit TFormFixture(const std::vector<TSlideSetup>& slides, int endShow = 0) {
    FillShow(show, slides);
    show.FullScreen = false;
    show.WindowWidth = 320;
    show.WindowHeight = 240;
    show.EventEndShow = std::uint8_t(endShow);
  }
  void Open(int slide = -1) {
    auto f = std::make_unique<TColourFrames>();
    frames = f.get();
    auto m = std::make_unique<TLogMusic>();
    music = m.get();
    form = std::make_unique<TViewForm2>(show, nullptr, std::move(f), std::move(m), clock);
    form->Scheduler().MusicClockThread = false;
    form->Scheduler().FileExists = [](const std::string&) { return true; };
    form->Start(slide);
    form->show();
    form->FormActivate();
  }
  // The main timer fires at its time.
  void Fire() {
    ASSERT_TRUE(form->MainTimer->isActive()) << "no timer armed";
    clock.Advance(form->MainTimer->interval());
    form->MainTimerTimeout();
  }
  void Key(int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &e);
  }
  void Click() {
    const QPointF at(10, 10);
    QMouseEvent e(QEvent::MouseButtonPress, at, form->Image->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(form->Image, &e);
  }
};

TEST(ViewForm, ShowsSlidesWithTransitionsToTheEnd) {
  struct TCase {
    const char* name;
    int endShow;
    int answer;
    bool closes;
  } cases[] = {
      {"close", 0, IDYES, true},
      {"repeat", 1, IDYES, false},
      {"ask, yes", 2, IDYES, false},
      {"ask, no", 2, IDNO, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFormFixture f({{1000, 0, 300}, {1000, 1, 300}, {1000, 0, 300}}, c.endShow);
    f.notifier.Answer = c.answer;
    f.Open();
    EXPECT_TRUE(f.form->isVisible());
    EXPECT_EQ(ShownSlide(*f.form), 0);
    f.Fire();  // the play loop
    EXPECT_EQ(f.form->MainTimer->interval(), 1000);
    for (int slide = 1; slide < 3; ++slide) {
      f.Fire();
      EXPECT_EQ(ShownSlide(*f.form), slide);
      EXPECT_FALSE(TTEVCLScreenTrDevice::AnyPrepared())
          << "the transition has played and uncovered the image";
    }
    f.Fire();
    EXPECT_EQ(!f.form->isVisible(), c.closes);
    EXPECT_EQ(f.notifier.Texts.size(), c.endShow == 2 ? 1u : 0u);
    if (!c.closes) {
      EXPECT_EQ(ShownSlide(*f.form), 0) << "a new round";
    }
  }
}

TEST(ViewForm, KeysAndClicksDuringATransition) {
  TFormFixture f({{1000, 0, 400}, {1000, 0, 400}, {1000, 0, 400}});
  f.show.AutoMode = false;
  f.Open();
  f.Fire();
  // Space, a click and the play button inside the transition start no second change of slide.
  f.clock.OnSleep = [&] {
    EXPECT_TRUE(f.form->Scheduler().Busy());
    f.Key(Qt::Key_Space);
    f.Click();
    f.form->PlayImage->click();
  };
  f.Key(Qt::Key_Space);
  EXPECT_EQ(f.form->Scheduler().Position(), 1);
  EXPECT_EQ(ShownSlide(*f.form), 1);
  // Escape inside the transition closes the view once the transition is over.
  f.clock.OnSleep = [&] {
    f.Key(Qt::Key_Escape);
    EXPECT_TRUE(f.form->isVisible());
  };
  f.Click();
  EXPECT_EQ(ShownSlide(*f.form), 2);
  EXPECT_FALSE(f.form->isVisible());
  EXPECT_FALSE(TTEVCLScreenTrDevice::AnyPrepared());
}

// However long the transition (2147483647 ms, kept at the longest a project holds), the window's
// input is taken all through its waits: Escape that reaches the window's queue in the middle of a
// wait ends the transition at once, and the view closes.
TEST(ViewForm, EscapeEndsATransitionOfAnyLength) {
  TFormFixture f({{1000, 24, INT32_MAX}, {1000, 24, INT32_MAX}});
  f.Open();
  f.Fire();  // the play loop
  std::int64_t asked = -1;
  f.clock.OnSleep = [&] {
    asked = f.clock.NowUs();
    QCoreApplication::postEvent(f.form.get(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  };
  f.Fire();  // the first slide's time is over: the transition
  ASSERT_GE(asked, 0) << "the transition did not wait";
  EXPECT_LT(f.clock.NowUs() - asked, 1'000'000);
  EXPECT_FALSE(f.form->isVisible());
  EXPECT_FALSE(TTEVCLScreenTrDevice::AnyPrepared());
}

TEST(ViewForm, ManualModeEndsAtTheLastSlide) {
  TFormFixture f({{1000, 0, 300}, {1000, 0, 300}});
  f.show.AutoMode = false;
  f.Open();
  f.Fire();
  EXPECT_FALSE(f.form->MainTimer->isActive());
  f.Key(Qt::Key_Shift);  // a modifier alone is no input
  EXPECT_EQ(f.form->Scheduler().Position(), 0);
  f.Key(Qt::Key_Right);
  EXPECT_EQ(ShownSlide(*f.form), 1);
  f.Click();
  EXPECT_FALSE(f.form->isVisible());
}

TEST(ViewForm, FadeLengthZeroPlaysAtFullVolume) {
  TFormFixture f({{1000, 0, 300}});
  AddTrack(f.show, "/music/a.ogg", 60000);
  f.show.FaderEnabled = true;
  f.show.FaderIn = 0;
  f.show.FaderOut = 0;
  f.Open();
  f.Fire();
  EXPECT_EQ(f.music->Volume, 100);
  EXPECT_EQ(f.music->Log, (std::vector<std::string>{"open /music/a.ogg", "play"}));
  f.form->close();
  EXPECT_EQ(f.music->Log.back(), "stop") << "closing stops the music";
}

TEST(ViewForm, PlayerPanelAndPointer) {
  TFormFixture f({{1000, 0, 300}, {1000, 0, 300}});
  f.show.ShowPlayer = true;
  f.show.CursorMode = 0;
  f.Open();
  ASSERT_TRUE(f.form->PlayerPanel->isVisible());
  const QRect p = f.form->PlayerPanel->geometry();
  EXPECT_EQ(p.bottom() + 1, f.form->height() - 15);
  EXPECT_NEAR(p.center().x(), f.form->width() / 2, 1);
  EXPECT_EQ(f.form->CursorTimer->interval(), 55);
  f.form->CursorTimerTimeout();
  EXPECT_TRUE(f.form->PointerHidden());
  f.form->PauseImage->click();  // mode 0 hides the pointer for good
  EXPECT_TRUE(f.form->PointerHidden());
  EXPECT_TRUE(f.form->Scheduler().Paused());
  f.form->PauseImage->click();
  EXPECT_FALSE(f.form->Scheduler().Paused());

  TFormFixture g({{1000, 0, 300}});
  g.show.CursorMode = 2000;
  g.Open();
  g.form->CursorTimerTimeout();
  EXPECT_TRUE(g.form->PointerHidden());
  g.Click();  // a click shows it again
  EXPECT_FALSE(g.form->PointerHidden());
  EXPECT_EQ(g.form->CursorTimer->interval(), 2000);
  EXPECT_FALSE(g.form->PlayerPanel->isVisible());
}

TEST(ViewForm, LaterActivationsTakeNoSecondFrame) {
  TFormFixture f({{1000, 0, 300}, {1000, 0, 300}});
  f.Open(1);
  EXPECT_EQ(ShownSlide(*f.form), 1);
  const std::size_t taken = f.frames->Next_;
  f.form->FormActivate();
  f.form->FormActivate();
  EXPECT_EQ(f.frames->Next_, taken);
  EXPECT_EQ(f.frames->Starts, 1);
}

TEST(ViewForm, FramesFromTheSlideServer) {
  // The real server, started as a child process, draws the frames.
  TSlideShow show;
  FillShow(show, {{1000, 0, 300}, {1000, 0, 300}});
  show.FullScreen = false;
  show.WindowWidth = 320;
  show.WindowHeight = 240;
  TAnswerNotifier notifier;
  TScopedNotifier scoped(&notifier);
  TInputClock clock;
  TViewForm2 form(show, nullptr, nullptr, std::make_unique<TLogMusic>(), clock);
  form.Scheduler().MusicClockThread = false;
  form.Start(-1);
  form.show();
  form.FormActivate();
  ASSERT_TRUE(notifier.Texts.empty()) << notifier.Texts.front();
  ASSERT_FALSE(form.Image->Picture().isNull());
  EXPECT_EQ(form.Image->Picture().width(), 320);
  EXPECT_EQ(form.Image->Picture().height(), 240);
  clock.Advance(50);
  form.MainTimerTimeout();
  clock.Advance(1000);
  form.MainTimerTimeout();
  EXPECT_EQ(form.Scheduler().Position(), 1);
  EXPECT_TRUE(notifier.Texts.empty());
  form.close();
}

}  // namespace
}  // namespace lumetra
