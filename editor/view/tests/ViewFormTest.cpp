// The full-screen view's window offscreen, with an injected clock, frames made by the test (and
// once by the real slide server), real transitions on the screen device and a recording music
// player.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ViewTestKit.h"
#include "core/ui/testkit/WaitFor.h"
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
  // The slide server is drawing: frames are not fetched yet.
  bool Stalled = false;
  TResult TryNext(TBitmap32& frame) override {
    if (Stalled) return TResult::Pending;
    const int slide = Order.empty() ? 0 : Order[Next_ % Order.size()];
    ++Next_;
    frame.SetSize(Width, Width * 3 / 4);
    const std::uint8_t g = std::uint8_t(40 + 20 * slide);
    frame.Clear(Color32(g, g, g));
    return TResult::Ready;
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
  // The form over frames (null: the real slide server, started as a child process).
  void Make(std::unique_ptr<IViewFrames> f) {
    auto m = std::make_unique<TLogMusic>();
    music = m.get();
    form = std::make_unique<TViewForm2>(show, nullptr, std::move(f), std::move(m), clock);
    form->Scheduler().MusicClockThread = false;
    form->Scheduler().FileExists = [](const std::string&) { return true; };
  }
  // stalled: the frames are not drawn yet.
  void Open(int slide = -1, bool stalled = false) {
    auto f = std::make_unique<TColourFrames>();
    f->Stalled = stalled;
    frames = f.get();
    Make(std::move(f));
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
  TFormFixture f({{1000, 0, 300}, {1000, 0, 300}});
  f.Make(nullptr);
  TViewForm2& form = *f.form;
  TAnswerNotifier& notifier = f.notifier;
  TInputClock& clock = f.clock;
  form.Start(-1);
  form.show();
  form.FormActivate();
  // The first frame comes while the window goes on with its events.
  ASSERT_TRUE(test::WaitFor([&] { return !form.Image->Picture().isNull() || !notifier.Texts.empty(); }));
  ASSERT_TRUE(notifier.Texts.empty()) << notifier.Texts.front();
  ASSERT_FALSE(form.Image->Picture().isNull());
  EXPECT_EQ(form.Image->Picture().width(), 320);
  EXPECT_EQ(form.Image->Picture().height(), 240);
  clock.Advance(50);
  form.MainTimerTimeout();
  clock.Advance(1000);
  form.MainTimerTimeout();
  ASSERT_TRUE(test::WaitFor([&] { return !form.Scheduler().WaitingForFrame(); }));
  EXPECT_EQ(form.Scheduler().Position(), 1);
  EXPECT_TRUE(notifier.Texts.empty());
  form.close();
}

// While the first frame is awaited the view is black with a busy pointer; Escape closes it at
// once, and the frame that comes later shows nothing.
TEST(ViewForm, WaitingForTheFirstFrame) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "the frame comes");
    TFormFixture f({{1000, 0, 300}, {1000, 0, 300}});
    f.Open(-1, true);
    EXPECT_TRUE(f.form->Scheduler().WaitingForFrame());
    EXPECT_TRUE(f.form->Image->Picture().isNull());
    EXPECT_EQ(f.form->Image->cursor().shape(), Qt::BusyCursor);
    EXPECT_FALSE(f.form->MainTimer->isActive());
    if (escape) {
      f.Key(Qt::Key_Escape);
      EXPECT_FALSE(f.form->isVisible());
    }
    f.frames->Stalled = false;
    f.form->FrameNews();
    EXPECT_EQ(ShownSlide(*f.form), escape ? -1 : 0);
    EXPECT_EQ(f.form->MainTimer->isActive(), !escape);
    EXPECT_NE(f.form->Image->cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(f.notifier.Texts.empty());
  }
}

// The slidomat child of this process (0 when there is none).
pid_t SlideServerChild() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid() && line.substr(open + 1, close - open - 1) == "slidomat") return std::stoi(name);
  }
  return 0;
}

// A slide server that stops before its first frame does not hold the window: it goes on with its
// events, Escape closes the view, and no message about the server comes after.
TEST(ViewForm, AStalledSlideServerLeavesTheWindowAnswering) {
  TFormFixture f({{1000, 0, 300}, {1000, 0, 300}});
  f.notifier.Answer = IDOK;
  f.Make(nullptr);
  TViewForm2& form = *f.form;
  TAnswerNotifier& notifier = f.notifier;
  form.Start(-1);
  const pid_t server = SlideServerChild();
  ASSERT_GT(server, 0);
  ASSERT_EQ(::kill(server, SIGSTOP), 0);
  bool closed = false;
  QObject::connect(&form, &QDialog::finished, [&] { closed = true; });
  int ticks = 0;
  QTimer zero;
  QObject::connect(&zero, &QTimer::timeout, [&] { ++ticks; });
  zero.start(0);
  form.show();  // its activation asks for the first frame
  ASSERT_TRUE(test::WaitFor([&] { return ticks >= 20 || closed; }));
  EXPECT_FALSE(closed);
  EXPECT_TRUE(notifier.Texts.empty()) << notifier.Texts.front();
  EXPECT_TRUE(form.Image->Picture().isNull());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&form, &escape);
  ASSERT_TRUE(test::WaitFor([&] { return closed; }));
  const int atClose = ticks;
  ASSERT_TRUE(test::WaitFor([&] { return ticks >= atClose + 20; }));
  EXPECT_TRUE(notifier.Texts.empty()) << notifier.Texts.front();
  EXPECT_TRUE(form.Image->Picture().isNull());
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace lumetra
