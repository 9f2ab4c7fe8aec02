// The player window as a user meets it: a real show played to its end in an SDL window under the
// dummy drivers, frames and music checked at known times; and its rules for keys, clicks and the
// pointer on a recording host.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <set>

#include "PlayerTestKit.h"
#include "ShowFixture.h"
#include "players/AboutDlg.h"
#include "players/PlayerSdl.h"
#include "players/PlayvaneMain.h"
#include "players/SdlMusic.h"
#include "transitions/teBmpMsk.h"

namespace lumetra {
namespace {

using player::TPlayvaneForm;
using test::TFrameSample;
using test::TTempDir;

class TRecordingHost : public player::IPlayerHost {
 public:
  TRecordingHost(IClock& clock, player::IPlayerHost* forward = nullptr) : clock_(clock), forward_(forward) {}
  void Present(const TBitmap32& screen, const TRect& rect) override {
    if (forward_) forward_->Present(screen, rect);
    rects.push_back(rect);
    TFrameSample f;
    f.Ms = clock_.NowMs();
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i)
        f.Points.push_back(screen.Pixel((2 * i + 1) * screen.Width() / 8, (2 * j + 1) * screen.Height() / 8));
    frames.push_back(std::move(f));
  }
  void TakeInputDuringTransition(TPlayvaneForm& form) override {
    ++drops;
    if (forward_) forward_->TakeInputDuringTransition(form);
  }
  void SetTitle(const std::string& t) override {
    title = t;
    if (forward_) forward_->SetTitle(t);
  }
  void Place(bool fullScreen, int w, int h) override {
    if (forward_)
      forward_->Place(fullScreen, w, h);
    else {
      width = fullScreen ? 640 : w;
      height = fullScreen ? 480 : h;
    }
  }
  void ClientSize(int& w, int& h) override {
    if (forward_)
      forward_->ClientSize(w, h);
    else {
      w = width;
      h = height;
    }
  }
  void SetIcon(const TBitmap32& icon) override {
    icons.push_back(icon);
    if (forward_) forward_->SetIcon(icon);
  }
  void ShowPointer(bool visible) override { pointer.push_back(visible); }
  bool PointerPosition(int& x, int& y) override {
    x = pointerX;
    y = pointerY;
    return pointerKnown;
  }
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    questions.push_back(caption + "|" + text);
    return answerYes;
  }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    messages.push_back(caption + "|" + text);
  }
  void ShowLoadWindow(const TBitmap32* plate) override {
    if (forward_) forward_->ShowLoadWindow(plate);
    if (plate)
      loadPlates.push_back(*plate);
    else if (!loadHidden)
      framesWhileLoading = int(frames.size()), loadHidden = true;
  }
  void ProcessMessages() override {
    ++messageRounds;
    if (forward_) forward_->ProcessMessages();
  }

  std::vector<TFrameSample> frames;
  std::vector<TRect> rects;  // what each frame brought to the screen
  std::vector<bool> pointer;
  std::vector<std::string> questions, messages;
  std::vector<TBitmap32> loadPlates, icons;
  bool pointerKnown = false;
  int pointerX = 0, pointerY = 0;
  bool loadHidden = false;
  int framesWhileLoading = -1, messageRounds = 0;
  std::string title;
  int drops = 0;
  int width = 320, height = 240;
  bool answerYes = false;

 private:
  IClock& clock_;
  player::IPlayerHost* forward_;
};

// The last frame shown at or before ms.
const TFrameSample* FrameAt(const std::vector<TFrameSample>& frames, std::int64_t ms) {
  const TFrameSample* found = nullptr;
  for (const auto& f : frames)
    if (f.Ms <= ms) found = &f;
  return found;
}

constexpr TColor32 kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kBlack = 0xFF000000u;

test::TTestShow ThreeSlideShow() {
  test::TTestShow testShow;
  // red -(mask 3, 1000 ms)-> green -(blend, 500 ms)-> blue -(cut)-> end
  testShow.Slides = {
      {0x0000FF, 46, 3, 1000, 1000}, {0x00FF00, 0, -1, 1000, 500}, {0xFF0000, 45, -1, 1000, 300}};
  testShow.Settings = [](TSlideShow& s) {
    s.FullScreen = false;
    s.WindowWidth = 320;
    s.WindowHeight = 240;
    s.EventEndShow = 0;
    s.FaderEnabled = true;
    s.FaderIn = 1000;
    s.FaderOut = 500;
  };
  return testShow;
}

TEST(PlayerWindow, RealShowPlaysToItsEndUnderTheDummyDrivers) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TTempDir dir;
  test::MakeTone(dir.File("first.mp3"), "libmp3lame", 440, 1.0);
  test::MakeTone(dir.File("second.wma"), "wmav2", 880, 2.0);
  test::TTestShow testShow = ThreeSlideShow();
  testShow.Tracks = {dir.File("first.mp3"), dir.File("second.wma")};
  const std::string path = test::WriteTestShow(dir, testShow);

  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    TManualClock clock;
    clock.Set(1'000'000'000);
    const std::int64_t t0 = clock.NowMs();
    player::TSdlPlayerHost sdl;
    TRecordingHost host(clock, &sdl);
    TRandom random(3);
    TPlayvaneForm form(host, player::TPlayerKind::Show, clock, &random);
    auto music = std::make_unique<player::TSdlMusic>(form.Container(), false);
    player::TSdlMusic& m = *music;
    form.SetMusic(std::move(music));
    ASSERT_TRUE(form.Open(path));
    ASSERT_NE(sdl.Window(), nullptr);
    EXPECT_EQ(host.title, "Test show");
    // The loading window was on screen while the show opened, its bar filling, and went before the
    // show's window showed anything, once the first picture was decoded.
    ASSERT_GE(host.loadPlates.size(), 5u);
    EXPECT_TRUE(host.loadHidden);
    EXPECT_EQ(host.framesWhileLoading, 0);
    EXPECT_GE(host.messageRounds, int(host.loadPlates.size()));
    auto barEnd = [](const TBitmap32& p) { return BlueComponent(p.Pixel(p.Width() - 15, 39)); };
    EXPECT_LT(barEnd(host.loadPlates.front()), 100);
    EXPECT_GT(barEnd(host.loadPlates.back()), 200);
    EXPECT_GE(form.PicturesReady(), 1);
    // The second track was stored as Ogg Vorbis by the writer.
    std::vector<std::uint8_t> second;
    ASSERT_TRUE(form.Container().ReadRange(form.Show().Music[1].Range, second));
    EXPECT_EQ(std::string(second.begin(), second.begin() + 4), "OggS");

    form.FormActivate();
    std::vector<std::pair<std::int64_t, double>> loudness;  // ms since start, mean |sample|
    std::vector<std::int16_t> buf(441 * 2);
    int tracksEnded = 0;
    while (!form.Closed() && clock.NowMs() - t0 < 20000) {
      clock.Advance(10'000);
      // The audio device's pull, in step with the clock.
      m.Mix(buf.data(), 441);
      double sum = 0;
      for (auto s : buf) sum += std::abs(int(s));
      loudness.emplace_back(clock.NowMs() - t0, sum / double(buf.size()));
      if (!m.Playing() && m.Loaded()) ++tracksEnded;
      form.Tick();
    }
    ASSERT_TRUE(form.Closed());
    const std::int64_t end = clock.NowMs() - t0;
    // 1000 + 1000 (mask) + 1000 + 500 (blend) + 1300 (cut slide), then the cut to black.
    EXPECT_GE(end, 4800);
    EXPECT_LE(end, 5000);

    std::vector<TFrameSample> frames = host.frames;
    for (auto& f : frames) f.Ms -= t0;
    EXPECT_TRUE(test::Near(FrameAt(frames, 500)->Centre(), kRed));
    EXPECT_TRUE(test::Near(FrameAt(frames, 2500)->Centre(), kGreen));
    EXPECT_TRUE(test::Near(FrameAt(frames, 4000)->Centre(), kBlue));
    EXPECT_TRUE(test::Near(frames.back().Centre(), kBlack));
    // The mask transition: frames between 1 s and 2 s show red and green at once.
    int mixed = 0, maskFrames = 0;
    for (const auto& f : frames) {
      if (f.Ms <= 1000 || f.Ms >= 2000) continue;
      ++maskFrames;
      bool red = false, green = false;
      for (TColor32 p : f.Points) {
        red |= test::Near(p, kRed, 40);
        green |= test::Near(p, kGreen, 40);
      }
      mixed += red && green;
    }
    EXPECT_GE(maskFrames, 10);
    EXPECT_GE(mixed, 3);
    // Half way through the blend the picture is half green, half blue.
    const TColor32 half = FrameAt(frames, 3250)->Centre();
    EXPECT_NEAR(int(GreenComponent(half)), 128, 40);
    EXPECT_NEAR(int(BlueComponent(half)), 128, 40);
    EXPECT_EQ(RedComponent(half), 0);

    // Music: silent at the start of the fade-in, then the tone rising; the transcoded track
    // follows the first.
    auto loudAt = [&](std::int64_t ms) {
      for (const auto& [t, l] : loudness)
        if (t >= ms) return l;
      return -1.0;
    };
    EXPECT_LT(loudAt(60), 50.0);
    EXPECT_GT(loudAt(600), 300.0);
    EXPECT_GT(loudAt(900), loudAt(600));
    EXPECT_GT(host.drops, 0);  // input was looked at while transitions played
  }
  SDL_Quit();
}

// A show on a recording host without SDL.
struct TFormFixture {
  TTempDir dir;
  TManualClock clock;
  TRecordingHost host{clock};
  TRandom random{5};
  std::unique_ptr<TPlayvaneForm> form;
  std::string path;
  TFormFixture(test::TTestShow testShow, player::TPlayerKind kind = player::TPlayerKind::Show) {
    path = test::WriteTestShow(dir, testShow);
    clock.Set(5'000'000);
    form = std::make_unique<TPlayvaneForm>(host, kind, clock, &random);
  }
  bool Open() { return form->Open(path); }
  // Advances the clock by ms in 10 ms steps with a tick after each (transitions move it too).
  void Run(std::int64_t ms) {
    const std::int64_t end = clock.NowMs() + ms;
    while (clock.NowMs() < end && !form->Closed()) {
      clock.Advance(10'000);
      form->Tick();
    }
  }
};

TEST(PlayerWindow, BadShowsGiveOneMessageWithAnEmptyCaption) {
  TTempDir dir;
  const std::string good = test::WriteTestShow(dir, ThreeSlideShow());
  const std::string bytes = test::ReadFileBytes(good);
  struct Case {
    const char* what;
    std::string file;
  };
  const std::string noSlides = "<?xml?><LumetraProject><Settings></Settings></LumetraProject>";
  std::string trailer(8, '\0');
  trailer[0] = 10;
  // A show without slides that has its texts says it in its own language.
  const std::string noSlidesWithTexts =
      "<?xml?><LumetraProject><Settings></Settings><Localization><MSG_BAD_PROJECT_FORMAT>Le fichier de "
      "projet a un format incorrect.</MSG_BAD_PROJECT_FORMAT></Localization></LumetraProject>";
  const Case cases[] = {
      {"cut short", bytes.substr(0, bytes.size() / 2)},
      {"wrong root", std::string(10, 'x') + "<Other><a></a></Other>" + trailer},
      {"no slides", std::string(10, 'x') + noSlides + trailer},
      {"empty", ""},
      {"no slides, texts", std::string(10, 'x') + noSlidesWithTexts + trailer},
  };
  for (const Case& k : cases) {
    test::WriteFileBytes(dir.File("bad"), k.file);
    TManualClock clock;
    TRecordingHost host(clock);
    TPlayvaneForm form(host, player::TPlayerKind::Show, clock);
    EXPECT_FALSE(form.Open(dir.File("bad"))) << k.what;
    EXPECT_TRUE(host.loadHidden) << k.what;  // gone before the message
    ASSERT_EQ(host.messages.size(), 1u) << k.what;
    // The show's language is not known unless it has its texts: English, not the built-in texts.
    EXPECT_EQ(host.messages[0], k.file.find("Localization") != std::string::npos
                                    ? "|Le fichier de projet a un format incorrect."
                                    : "|The project file has a wrong format.")
        << k.what;
    form.FormActivate();  // nothing to show: no crash, nothing taken from the store
    form.Tick();
    EXPECT_TRUE(host.frames.empty());
  }  // A program file that cannot be opened at all: the message of its own, at the first attempt.
  TManualClock clock;
  TRecordingHost host(clock);
  TPlayvaneForm form(host, player::TPlayerKind::Show, clock);
  EXPECT_FALSE(form.Open(dir.File("missing")));
  EXPECT_TRUE(host.loadHidden);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "|Could not open file slide show, perhaps he is busy by another application.");
}

TEST(PlayerWindow, ManualShowAdvancesOnSpaceEnterAndClickAndIgnoresInputDuringATransition) {
  test::TTestShow testShow = ThreeSlideShow();
  testShow.Settings = [](TSlideShow& s) {
    s.AutoMode = false;
    s.FullScreen = false;
    s.WindowWidth = 200;
    s.WindowHeight = 150;
    s.EventEndShow = 2;
  };
  TFormFixture f(testShow);
  ASSERT_TRUE(f.Open());
  f.form->FormActivate();
  f.Run(5000);
  EXPECT_EQ(f.form->CurrentSlide(), 0);  // the first slide stays
  f.form->FormKeyDown(player::kKeySpace);
  EXPECT_EQ(f.form->CurrentSlide(), 1);
  f.form->FormKeyDown(player::kKeyEnter);
  EXPECT_EQ(f.form->CurrentSlide(), 2);
  EXPECT_TRUE(test::Near(f.host.frames.back().Centre(), kBlue));
  // The end: the picture goes to black, then the question with the show's title; No closes.
  f.form->ImageClick(10, 10);
  ASSERT_EQ(f.host.questions.size(), 1u);
  EXPECT_EQ(f.host.questions[0], "Lumetra|Начать просмотр заново?");
  EXPECT_TRUE(f.form->Closed());
  EXPECT_TRUE(test::Near(f.host.frames.back().Centre(), kBlack));
}

TEST(PlayerWindow, RepeatingShowStartsAgainAndAskedYesToo) {
  test::TTestShow testShow = ThreeSlideShow();
  testShow.Settings = [](TSlideShow& s) {
    s.FullScreen = false;
    s.EventEndShow = 1;
  };
  TFormFixture f(testShow);
  ASSERT_TRUE(f.Open());
  f.form->FormActivate();
  // 1000 + 1000 + 1000 + 500 + 1300: at 4.8 s the show is back at its first slide.
  f.Run(5500);
  EXPECT_FALSE(f.form->Closed());
  EXPECT_EQ(f.form->CurrentSlide(), 0);
  EXPECT_TRUE(test::Near(f.host.frames.back().Centre(), kRed));
  f.Run(1500);
  EXPECT_EQ(f.form->CurrentSlide(), 1);

  test::TTestShow ask = ThreeSlideShow();
  ask.Settings = [](TSlideShow& s) {
    s.FullScreen = false;
    s.EventEndShow = 2;
  };
  TFormFixture g(ask);
  g.host.answerYes = true;
  ASSERT_TRUE(g.Open());
  g.form->FormActivate();
  g.Run(5500);
  ASSERT_EQ(g.host.questions.size(), 1u);
  EXPECT_FALSE(g.form->Closed());
  EXPECT_EQ(g.form->CurrentSlide(), 0);
  EXPECT_TRUE(test::Near(g.host.frames.back().Centre(), kRed));
}

TEST(PlayerWindow, PointerHidingAndTheScreensaversSlack) {
  test::TTestShow testShow = ThreeSlideShow();
  testShow.Settings = [](TSlideShow& s) {
    s.FullScreen = false;
    s.CursorMode = 500;
    s.EventEndShow = 1;
  };
  TFormFixture f(testShow);
  ASSERT_TRUE(f.Open());
  f.form->FormActivate();
  f.form->MouseMove(50, 50);
  f.Run(400);
  EXPECT_TRUE(f.form->PointerVisible());
  f.Run(200);
  EXPECT_FALSE(f.form->PointerVisible());
  f.form->MouseMove(51, 50);
  EXPECT_TRUE(f.form->PointerVisible());
  f.Run(600);
  EXPECT_FALSE(f.form->PointerVisible());

  // The screensaver: moves of 2 pixels keep it, 3 pixels close it; any key closes it.
  for (const auto& [dx, dy, closes] :
       {std::tuple{2, 0, false}, {0, -2, false}, {2, 2, false}, {3, 0, true}, {0, 3, true}, {-3, 1, true}}) {
    TFormFixture s(ThreeSlideShow(), player::TPlayerKind::Screensaver);
    ASSERT_TRUE(s.Open());
    s.form->FormActivate();
    s.form->MouseMove(100, 100);
    s.form->MouseMove(100 + dx, 100 + dy);
    EXPECT_EQ(s.form->Closed(), closes) << dx << "," << dy;
    // Forced settings: it repeats and the pointer goes at once.
    EXPECT_EQ(s.form->Show().EventEndShow, 1);
    if (!closes) {
      s.Run(100);
      EXPECT_FALSE(s.form->PointerVisible());
      s.form->FormKeyDown('a' + 0x10000);
      EXPECT_TRUE(s.form->Closed());
    }
  }
}

TEST(PlayerWindow, MaskSmoothingFrameOpeningAndResize) {
  test::TTestShow testShow;
  testShow.Slides = {{0x0000FF, 46, 43, 1000, 500}, {0x00FF00, 46, 3, 1000, 500}, {0xFF0000, 45}};
  testShow.Settings = [](TSlideShow& s) {
    s.FullScreen = false;
    s.WindowWidth = 400;
    s.WindowHeight = 300;
  };
  TFormFixture f(testShow);
  ASSERT_TRUE(f.Open());
  f.form->FormActivate();
  auto& mask = dynamic_cast<TBmpMaskTransition&>(f.form->Transitions().GetTransition(46));
  EXPECT_EQ(mask.SmoothingLevel(), 0);  // mask 43 plays without smoothing, as in the editor
  EXPECT_FALSE(mask.Mask().Empty());
  f.Run(1100);
  EXPECT_EQ(f.form->CurrentSlide(), 1);
  EXPECT_EQ(mask.SmoothingLevel(), 5);
  // A resize refits the picture and the transition's rectangle at once.
  f.form->FormResize(800, 300);
  EXPECT_EQ(f.form->ImageRect(), (TRect{200, 0, 600, 300}));
  EXPECT_EQ(f.form->TransitionRect(), (TRect{0, 0, 800, 300}));
  EXPECT_TRUE(test::Near(f.form->Screen().Pixel(400, 150), kGreen));
  EXPECT_EQ(f.form->Screen().Pixel(100, 150), kBlack);
}

TEST(PlayerWindow, ControlPanelButtons) {
  test::TTestShow testShow = ThreeSlideShow();
  testShow.Settings = [](TSlideShow& s) {
    s.FullScreen = false;
    s.WindowWidth = 400;
    s.WindowHeight = 300;
    s.ShowPlayer = true;
  };
  TFormFixture f(testShow);
  ASSERT_TRUE(f.Open());
  f.form->FormActivate();
  const TRect p = f.form->PanelRect();
  EXPECT_EQ(p, (TRect{59, 233, 340, 285}));
  auto click = [&](player::TPanelButton b) {
    for (int x = p.Left; x < p.Right; ++x)
      if (f.form->PanelButtonAt(x, p.Top + 20) == b) return f.form->ImageClick(x, p.Top + 20);
    FAIL();
  };
  click(player::TPanelButton::Pause);
  EXPECT_TRUE(f.form->Paused());
  f.Run(3000);
  EXPECT_EQ(f.form->CurrentSlide(), 0);  // paused: no change
  click(player::TPanelButton::Play);
  EXPECT_FALSE(f.form->Paused());
  f.Run(1100);
  EXPECT_EQ(f.form->CurrentSlide(), 1);
  click(player::TPanelButton::End);
  EXPECT_EQ(f.form->CurrentSlide(), 2);
  EXPECT_TRUE(test::Near(f.form->Screen().Pixel(200, 100), kBlue));
  click(player::TPanelButton::Stop);
  EXPECT_TRUE(f.form->Stopped());
  EXPECT_EQ(f.form->CurrentSlide(), 0);
  EXPECT_TRUE(test::Near(f.form->Screen().Pixel(200, 100), kRed));
  f.Run(3000);
  EXPECT_EQ(f.form->CurrentSlide(), 0);
  click(player::TPanelButton::Play);
  f.Run(1100);
  EXPECT_EQ(f.form->CurrentSlide(), 1);
}

std::string Le(std::uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}

// A Windows icon file of one side x side picture of colour (0xAARRGGBB), stored as a 32-bit
// bitmap; bpp other than 32 makes a picture the players do not read.
std::string IconFile(int side, TColor32 colour, int bpp = 32) {
  std::string dib = Le(40, 4) + Le(std::uint32_t(side), 4) + Le(std::uint32_t(2 * side), 4) + Le(1, 2) +
                    Le(std::uint32_t(bpp), 2) + std::string(24, '\0');
  for (int i = 0; i < side * side; ++i) dib += Le(colour, 4);
  dib += std::string(std::size_t(side * ((side + 31) / 32) * 4), '\0');  // the AND mask
  return Le(0, 2) + Le(1, 2) + Le(1, 2) + std::string(1, char(side)) + std::string(1, char(side)) +
         std::string(2, '\0') + Le(1, 2) + Le(32, 2) + Le(std::uint32_t(dib.size()), 4) + Le(22, 4) + dib;
}

// Replaces the text of the first element named tag in the show file's project text (the
// project text runs to the trailer, so its length may change).
void EditShowXml(const std::string& path, const std::string& tag, const std::string& value) {
  std::string bytes = test::ReadFileBytes(path);
  const std::string open = "<" + tag + ">", close = "</" + tag + ">";
  const std::size_t a = bytes.rfind(open);
  ASSERT_NE(a, std::string::npos) << tag;
  const std::size_t b = bytes.find(close, a);
  ASSERT_NE(b, std::string::npos) << tag;
  bytes.replace(a + open.size(), b - a - open.size(), value);
  test::WriteFileBytes(path, bytes);
}

TEST(PlayerWindow, TheShowsIconOnTheWindowAndADamagedOneIgnored) {
  struct Case {
    const char* what;
    std::string icon;        // the icon file's bytes; empty: no icon set
    std::string iconEndPos;  // a value put into the show file afterwards; empty: none
    int side;                // the window's icon; 0: the default stays
  };
  std::string badPng = IconFile(16, kRed);
  badPng.replace(22, 8, std::string("\x89PNG\r\n\x1a\n", 8));  // a PNG signature over a bitmap
  const Case cases[] = {
      {"a 16 x 16 bitmap", IconFile(16, kRed), "", 16},
      {"a 48 x 48 bitmap", IconFile(48, kBlue), "", 48},
      {"no icon", "", "", 0},
      {"a picture of 8 bits", IconFile(16, kRed, 8), "", 0},
      {"a damaged PNG picture", badPng, "", 0},
      {"a range beyond the file", IconFile(16, kRed), "99999999999", 0},
      {"an empty range", IconFile(16, kRed), "0", 0},
  };
  for (const Case& k : cases) {
    TTempDir dir;
    const std::string iconPath = dir.File("show.ico");
    if (!k.icon.empty()) test::WriteFileBytes(iconPath, k.icon);
    test::TTestShow testShow = ThreeSlideShow();
    const auto base = testShow.Settings;
    testShow.Settings = [&](TSlideShow& s) {
      base(s);
      if (!k.icon.empty()) s.IconName = iconPath;
    };
    TManualClock clock;
    TRecordingHost host(clock);
    const std::string path = test::WriteTestShow(dir, testShow);
    if (!k.iconEndPos.empty()) EditShowXml(path, "IconEndPos", k.iconEndPos);
    TPlayvaneForm form(host, player::TPlayerKind::Show, clock);
    ASSERT_TRUE(form.Open(path)) << k.what;  // the show plays with or without its icon
    form.FormActivate();
    EXPECT_TRUE(test::Near(host.frames.back().Centre(), kRed)) << k.what;
    if (k.side == 0) {
      EXPECT_TRUE(host.icons.empty()) << k.what;
      continue;
    }
    ASSERT_EQ(host.icons.size(), 1u) << k.what;
    EXPECT_EQ(host.icons[0].Width(), k.side) << k.what;
    EXPECT_EQ(host.icons[0].Height(), k.side) << k.what;
    EXPECT_EQ(host.icons[0].Pixel(k.side / 2, k.side / 2), k.side == 16 ? kRed : kBlue) << k.what;
  }
}

TEST(PlayerWindow, TheAboutBoxShowsTheShowsIcon) {
  TBitmap32 box, icon(16, 16);
  icon.Clear(kRed);
  player::DrawAboutBox(box, player::TPlayerTexts{}, true, &icon);
  EXPECT_TRUE(test::Near(box.Pixel(40, 40), kRed));  // stretched over the icon's 32 x 32 place
  player::DrawAboutBox(box, player::TPlayerTexts{}, true);
  EXPECT_FALSE(test::Near(box.Pixel(40, 40), kRed));  // its own picture
}

TEST(PlayerWindow, ScreensaverTakesItsReferencePointerWhenMadeAndActivated) {
  struct Case {
    const char* what;
    int atActivation;  // how far the pointer moved (x) between opening and activation
    int firstMove;     // x of the first pointer move, from where the pointer was at activation
    bool closes;
  };
  const Case cases[] = {
      {"the first move 3 pixels away closes", 0, 3, true},
      {"the first move 2 pixels away keeps it", 0, 2, false},
      {"taken again at activation", 40, 1, false},
      {"taken again at activation, then 3 pixels", 40, -3, true},
  };
  for (const Case& k : cases) {
    TFormFixture s(ThreeSlideShow(), player::TPlayerKind::Screensaver);
    s.host.pointerKnown = true;
    s.host.pointerX = 300;
    s.host.pointerY = 200;
    ASSERT_TRUE(s.Open());
    s.host.pointerX += k.atActivation;
    s.form->FormActivate();
    EXPECT_FALSE(s.form->Closed()) << k.what;
    s.host.pointerX += k.firstMove;
    // The event's own coordinates are the window's; the screen's position decides.
    s.form->MouseMove(7, 7);
    EXPECT_EQ(s.form->Closed(), k.closes) << k.what;
  }
}

// The screensaver's rule on its own: the pointer's screen positions as the host reports them when
// the window is made, when it is activated, and at each move or click, one at a time.
TEST(ScreensaverPointer, ClosesOnceThePointerIsMoreThanTwoPixelsFromTheReference) {
  enum TStep { Made, Activated, Move, Click };
  struct Step {
    TStep what;
    int x, y;
    bool known = true;  // whether the host can tell the position (made and activated only)
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int closesAt;  // the step that closes it, -1 for none
  };
  const Case cases[] = {
      {"a move of 1 pixel", {{Made, 300, 200}, {Activated, 300, 200}, {Move, 301, 200}}, -1},
      {"a move of 2 pixels", {{Made, 300, 200}, {Activated, 300, 200}, {Move, 302, 200}}, -1},
      {"2 pixels both ways", {{Made, 300, 200}, {Activated, 300, 200}, {Move, 298, 198}}, -1},
      {"a move of 3 pixels", {{Made, 300, 200}, {Activated, 300, 200}, {Move, 303, 200}}, 2},
      {"3 pixels down", {{Made, 300, 200}, {Activated, 300, 200}, {Move, 300, 203}}, 2},
      {"one jump of 10 pixels", {{Made, 300, 200}, {Activated, 300, 200}, {Move, 310, 200}}, 2},
      {"slow moves of 1 pixel: the third is 3 from the reference",
       {{Made, 300, 200}, {Activated, 300, 200}, {Move, 301, 200}, {Move, 302, 200}, {Move, 303, 200}},
       4},
      {"slow moves of 4 pixels: the first",
       {{Made, 300, 200}, {Activated, 300, 200}, {Move, 304, 200}, {Move, 308, 200}, {Move, 312, 200}},
       2},
      {"to and fro within 2 pixels",
       {{Made, 300, 200}, {Activated, 300, 200}, {Move, 302, 200}, {Move, 298, 200}, {Move, 302, 202}},
       -1},
      {"a click 1 pixel away, then one 3 pixels away",
       {{Made, 300, 200}, {Activated, 300, 200}, {Click, 301, 200}, {Click, 297, 200}},
       3},
      {"taken again at activation", {{Made, 300, 200}, {Activated, 340, 200}, {Move, 341, 201}}, -1},
      {"taken again at activation, then 3 pixels",
       {{Made, 300, 200}, {Activated, 340, 200}, {Move, 341, 200}, {Move, 337, 200}},
       3},
      {"moved before activation: not measured from where it was made",
       {{Made, 300, 200}, {Move, 301, 200}, {Activated, 340, 200}, {Move, 302, 200}},
       3},
      {"a host that cannot tell: the first move gives the reference",
       {{Made, 0, 0, false}, {Activated, 0, 0, false}, {Move, 50, 50}, {Move, 52, 50}, {Move, 53, 50}},
       4},
  };
  for (const Case& k : cases) {
    player::TSaverPointerRule rule;
    int closedAt = -1;
    for (int i = 0; i < int(k.steps.size()) && closedAt < 0; ++i) {
      const Step& s = k.steps[std::size_t(i)];
      if (s.what == Made || s.what == Activated)
        rule.TakeReference(s.known, {s.x, s.y});
      else if (rule.Closes({s.x, s.y}))
        closedAt = i;
    }
    EXPECT_EQ(closedAt, k.closesAt) << k.what;
  }
}

// A show of four slides, the third without the theme's frame, under a theme whose opening is the
// middle half of the picture.
test::TTestShow FramedShow() {
  test::TTestShow t;
  // red -(blend)-> green -(blend)-> blue (no frame) -(blend)-> white -(blend)-> black
  t.Slides = {{0x0000FF, 0, -1, 1000, 500},
              {0x00FF00, 0, -1, 1000, 500},
              {0xFF0000, 0, -1, 1000, 500},
              {0xFFFFFF, 0, -1, 1000, 500}};
  t.Settings = [](TSlideShow& s) {
    s.FullScreen = false;
    s.WindowWidth = 400;
    s.WindowHeight = 300;
    s.EventEndShow = 0;
    s.Theme.FrameBitmap = std::make_unique<TBitmap32>(160, 120);  // see-through: only its opening counts
    s.Theme.FrameRect = {40, 30, 120, 90};
    s.Slides[2]->Enabled = false;
  };
  return t;
}

TEST(PlayerWindow, FrameThemeTransitionsCoverTheOpeningOnlyBetweenFramedSlides) {
  TFormFixture f(FramedShow());
  ASSERT_TRUE(f.Open());
  EXPECT_EQ(f.form->Show().EffectL, 400);
  EXPECT_EQ(f.form->Show().EffectB, 900);
  f.form->FormActivate();
  const TRect opening{100, 75, 300, 225}, whole{0, 0, 400, 300};
  // Per slide: the area of the transition that leaves it.
  struct Step {
    int slide;
    bool wholeArea;
    TRect rect;
  };
  const Step steps[] = {{0, false, opening}, {1, true, whole}, {2, true, whole}, {3, true, whole}};
  std::vector<std::size_t> firstFrame;
  for (const Step& k : steps) {
    ASSERT_EQ(f.form->CurrentSlide(), k.slide);
    EXPECT_EQ(f.form->WholeArea(), k.wholeArea) << k.slide;
    EXPECT_EQ(k.wholeArea ? f.form->ImageRect() : f.form->TransitionRect(), k.rect) << k.slide;
    firstFrame.push_back(f.host.frames.size());
    f.Run(1500);
  }
  EXPECT_TRUE(f.form->Closed());
  // What each transition brought to the screen: the frames after a slide's first, up to the
  // whole picture shown once the transition has ended.
  auto transitionRects = [&](std::size_t from, std::size_t to) {
    return std::vector<TRect>(f.host.rects.begin() + std::ptrdiff_t(from + 1),
                              f.host.rects.begin() + std::ptrdiff_t(to - 1));
  };
  const std::vector<TRect> framed = transitionRects(firstFrame[0], firstFrame[1]);
  ASSERT_GE(framed.size(), 5u);
  for (const TRect& r : framed) EXPECT_EQ(IntersectRect(r, opening), r);  // red -> green: the opening only
  const TFrameSample& half = f.host.frames[firstFrame[0] + 1 + framed.size() / 2];
  EXPECT_GT(int(GreenComponent(half.Centre())), 60);
  EXPECT_GT(int(RedComponent(half.Centre())), 60);
  for (std::size_t k : {1u, 2u}) {  // green -> blue and blue -> white: the whole window
    const std::vector<TRect> whole = transitionRects(firstFrame[k], firstFrame[k + 1]);
    ASSERT_GE(whole.size(), 5u) << k;
    for (const TRect& r : whole) EXPECT_EQ(r, whole.front()) << k;
    EXPECT_EQ(whole.front(), (TRect{0, 0, 400, 300})) << k;
  }
}

// Music that records what the window asks of it; every track opens.
class TRecordingMusic final : public player::IPlayerMusic {
 public:
  bool Open(const player::TSoundObject& track) override {
    opened.push_back(track.FileName);
    loaded = true;
    return true;
  }
  bool Loaded() const override { return loaded; }
  void Play() override { ++plays; }
  void Pause() override {}
  void Stop() override {
    ++stops;
    loaded = false;
  }
  void SetVolume(int percent) override { volumes.push_back(percent); }
  bool TakeEnded() override { return false; }

  std::vector<std::string> opened;
  std::vector<int> volumes;
  bool loaded = false;
  int plays = 0, stops = 0;
};

// A WAV file of a few silent samples: stored as it is in the show.
void WriteWav(const std::string& path) {
  const std::string data(400, '\0');
  const std::string fmt = Le(1, 2) + Le(1, 2) + Le(8000, 4) + Le(16000, 4) + Le(2, 2) + Le(16, 2);
  test::WriteFileBytes(path, "RIFF" + Le(std::uint32_t(4 + 8 + fmt.size() + 8 + data.size()), 4) + "WAVE" +
                                 "fmt " + Le(std::uint32_t(fmt.size()), 4) + fmt + "data" +
                                 Le(std::uint32_t(data.size()), 4) + data);
}

TEST(PlayerWindow, BeginPlayMusicDecidesWhetherTheMusicStartsAgainWithTheShow) {
  for (const bool beginPlayMusic : {false, true}) {
    TTempDir media;
    WriteWav(media.File("one.wav"));
    WriteWav(media.File("two.wav"));
    test::TTestShow t = ThreeSlideShow();
    t.Tracks = {media.File("one.wav"), media.File("two.wav")};
    t.Settings = [beginPlayMusic](TSlideShow& s) {
      s.FullScreen = false;
      s.EventEndShow = 1;
      s.BeginPlayMusic = beginPlayMusic;
      s.FaderEnabled = true;
      s.FaderIn = 1000;
      s.FaderOut = 500;
    };
    TFormFixture f(t);
    auto music = std::make_unique<TRecordingMusic>();
    TRecordingMusic& m = *music;
    f.form->SetMusic(std::move(music));
    ASSERT_TRUE(f.Open());
    f.form->FormActivate();
    ASSERT_EQ(m.opened.size(), 1u);
    EXPECT_EQ(m.plays, 1);
    f.Run(4000);
    const std::size_t volumesBefore = m.volumes.size();
    // 4.8 s: the show starts again.
    f.Run(1500);
    ASSERT_EQ(f.form->CurrentSlide(), 0) << beginPlayMusic;
    if (!beginPlayMusic) {
      // The music plays on: nothing stopped, opened or faded in again.
      EXPECT_EQ(m.stops, 0);
      EXPECT_EQ(m.opened.size(), 1u);
      EXPECT_TRUE(m.loaded);
    } else {
      // From the first track, with a fresh fade-in from silence.
      EXPECT_EQ(m.stops, 1);
      ASSERT_EQ(m.opened.size(), 2u);
      EXPECT_EQ(m.opened[1], m.opened[0]);
      EXPECT_EQ(m.plays, 2);
      const std::vector<int> after(m.volumes.begin() + std::ptrdiff_t(volumesBefore), m.volumes.end());
      ASSERT_FALSE(after.empty());
      EXPECT_NE(std::find(after.begin(), after.end(), 0), after.end());
      EXPECT_LT(f.form->MusicClock().Elapsed(), 1000);
    }
  }
}

TEST(PlayerWindow, RandomOrderDiffersFromStartToStartAndStaysOnRestart) {
  test::TTestShow t;
  for (int i = 0; i < 8; ++i) t.Slides.push_back({TColor(0x101010 * (i + 1)), CutEffectIndex, -1, 200, 0});
  t.Settings = [](TSlideShow& s) {
    s.FullScreen = false;
    s.RandomSlides = true;
    s.EventEndShow = 1;
  };
  std::set<std::vector<int>> orders;
  for (unsigned seed : {1u, 2u, 3u}) {
    TFormFixture f(t);
    f.random = TRandom(seed);
    ASSERT_TRUE(f.Open());
    const std::vector<int> order = f.form->SlideOrder();
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    orders.insert(order);
    f.form->FormActivate();
    f.Run(1700);  // past the end: the show starts again in the same order
    EXPECT_LT(f.form->CurrentSlide(), 2);
    EXPECT_EQ(f.form->SlideOrder(), order);
  }
  EXPECT_EQ(orders.size(), 3u);
}

// The window's inputs: each case opens the three-slide show, does its steps, and checks the
// state right after them and once the slide clock has had 1.5 s.
TEST(PlayerWindow, KeysClicksAndPanelButtons) {
  using Act = std::function<void(TFormFixture&)>;
  struct Case {
    const char* what;
    bool autoMode;
    Act act;
    bool closed;
    int slide;
    bool paused;
    int slideLater;  // -1: closed by then
  };
  auto key = [](int k) { return [k](TFormFixture& f) { f.form->FormKeyDown(k); }; };
  const Case cases[] = {
      {"Escape closes", true, key(player::kKeyEscape), true, 0, false, -1},
      {"Escape closes a manual show", false, key(player::kKeyEscape), true, 0, false, -1},
      {"a double-click closes", true, [](TFormFixture& f) { f.form->ImageDblClick(); }, true, 0, false, -1},
      {"another key does nothing", false, key('a' + 0x10000), false, 0, false, 0},
      {"Space in a manual show", false, key(player::kKeySpace), false, 1, false, 1},
      {"End while playing", true, [](TFormFixture& f) { f.form->EndImageClick(); }, false, 2, false, -1},
      {"End while paused does not start the clock", true,
       [](TFormFixture& f) {
         f.form->PauseImageClick();
         f.form->EndImageClick();
       },
       false, 2, true, 2},
      {"Begin from the second slide", true,
       [](TFormFixture& f) {
         f.Run(1100);
         f.form->BeginImageClick(true);
       },
       false, 0, false, 1},
      {"Begin while paused waits for Play", true,
       [](TFormFixture& f) {
         f.Run(1100);
         f.form->PauseImageClick();
         f.form->BeginImageClick(true);
       },
       false, 0, false, 0},
      {"Begin after Stop does nothing", true,
       [](TFormFixture& f) {
         f.Run(1100);
         f.form->StopImageClick();
         f.form->BeginImageClick(true);
       },
       false, 0, false, 0},
  };
  for (const Case& k : cases) {
    test::TTestShow t = ThreeSlideShow();
    t.Settings = [&k](TSlideShow& s) {
      s.FullScreen = false;
      s.AutoMode = k.autoMode;
      s.EventEndShow = 0;
    };
    TFormFixture f(t);
    ASSERT_TRUE(f.Open()) << k.what;
    f.form->FormActivate();
    k.act(f);
    EXPECT_EQ(f.form->Closed(), k.closed) << k.what;
    if (k.closed) continue;
    EXPECT_EQ(f.form->CurrentSlide(), k.slide) << k.what;
    EXPECT_EQ(f.form->Paused(), k.paused) << k.what;
    const TColor32 colours[] = {kRed, kGreen, kBlue};
    EXPECT_TRUE(test::Near(f.form->Screen().Pixel(160, 120), colours[k.slide])) << k.what;
    f.Run(1500);
    if (k.slideLater < 0) {
      EXPECT_TRUE(f.form->Closed()) << k.what;
    } else {
      EXPECT_FALSE(f.form->Closed()) << k.what;
      EXPECT_EQ(f.form->CurrentSlide(), k.slideLater) << k.what;
    }
  }
}

}  // namespace
}  // namespace lumetra
