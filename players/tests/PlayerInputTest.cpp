// What the user asks of the player window is never lost or kept waiting: Escape, the close
// button and the system's request to end, pressed while a long transition plays, end the show at
// once. And the window is shown right: never larger than the screen, the first slide placed in
// its final size, message boxes in UTF-8.
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "PlayerTestKit.h"
#include "ShowFixture.h"
#include "players/PlayerSdl.h"
#include "players/PlayvaneMain.h"

namespace lumetra {
namespace {

using player::TPlayvaneForm;
using test::TTempDir;

// The SDL window under the dummy drivers, with a hook at the first frame of the first transition.
class THookedHost : public player::IPlayerHost {
 public:
  explicit THookedHost(player::IPlayerHost& sdl) : sdl_(sdl) {}
  void Present(const TBitmap32& screen, const TRect& rect) override { sdl_.Present(screen, rect); }
  void TakeInputDuringTransition(TPlayvaneForm& form) override {
    if (onTransition) std::exchange(onTransition, nullptr)();
    sdl_.TakeInputDuringTransition(form);
  }
  void SetTitle(const std::string& t) override { sdl_.SetTitle(t); }
  void Place(bool fullScreen, int w, int h) override {
    placed = {w, h};
    sdl_.Place(fullScreen, w, h);
  }
  void ClientSize(int& w, int& h) override { sdl_.ClientSize(w, h); }
  bool ScreenSize(int& w, int& h) override { return sdl_.ScreenSize(w, h); }
  void ShowPointer(bool) override {}
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  void ShowMessage(const std::string&, const std::string&) override {}

  std::function<void()> onTransition;
  std::pair<int, int> placed;

 private:
  player::IPlayerHost& sdl_;
};

test::TTestShow TwoSlidesWithALongBlend(bool screensaver) {
  test::TTestShow s;
  s.Slides = {{0x0000FF, 0, -1, 500, 20000}, {0x00FF00, 0, -1, 500, 20000}};
  s.Screensaver = screensaver;
  s.Settings = [](TSlideShow& show) {
    show.FullScreen = false;
    show.WindowWidth = 320;
    show.WindowHeight = 240;
    show.EventEndShow = 2;  // a show that ran to its end would ask: no question may come here
  };
  return s;
}

SDL_Event Key(SDL_Keycode key, Uint32 window) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = window;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  return e;
}

TEST(PlayerInput, EndingRequestsDuringATransitionEndTheShowAtOnce) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TTempDir dir;
  const std::string show = test::WriteTestShow(dir, TwoSlidesWithALongBlend(false), "show");
  const std::string saver = test::WriteTestShow(dir, TwoSlidesWithALongBlend(true), "saver");
  struct Case {
    const char* what;
    player::TPlayerKind kind;
    std::function<void(SDL_Window*)> request;
  };
  const Case cases[] = {
      {"Escape", player::TPlayerKind::Show,
       [](SDL_Window* w) {
         SDL_Event e = Key(SDLK_ESCAPE, SDL_GetWindowID(w));
         SDL_PushEvent(&e);
       }},
      {"close button", player::TPlayerKind::Show,
       [](SDL_Window* w) {
         SDL_Event e{};
         e.type = SDL_WINDOWEVENT;
         e.window.windowID = SDL_GetWindowID(w);
         e.window.event = SDL_WINDOWEVENT_CLOSE;
         SDL_PushEvent(&e);
       }},
      // SDL turns the signal into its quit request.
      {"SIGTERM", player::TPlayerKind::Show, [](SDL_Window*) { raise(SIGTERM); }},
      {"any key of the screensaver", player::TPlayerKind::Screensaver,
       [](SDL_Window* w) {
         SDL_Event e = Key(SDLK_a, SDL_GetWindowID(w));
         SDL_PushEvent(&e);
       }},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
      TManualClock clock;
      clock.Set(1'000'000'000);
      player::TSdlPlayerHost sdl;
      THookedHost host(sdl);
      TRandom random(1);
      TPlayvaneForm form(host, k.kind, clock, &random);
      ASSERT_TRUE(form.Open(k.kind == player::TPlayerKind::Show ? show : saver)) << k.what;
      std::int64_t asked = -1;
      host.onTransition = [&] {
        asked = clock.NowMs();
        k.request(sdl.Window());
      };
      form.FormActivate();
      const std::int64_t t0 = clock.NowMs();
      while (!form.Closed() && clock.NowMs() - t0 < 60000) {
        clock.Advance(10'000);
        form.Tick();
      }
      ASSERT_GE(asked, 0) << k.what;
      EXPECT_TRUE(form.Closed()) << k.what;
      // The next frame of the 20 s transition at the latest, not its end.
      EXPECT_LT(clock.NowMs() - asked, 500) << k.what;
      EXPECT_EQ(form.CurrentSlide(), 1) << k.what;
    }
    SDL_Quit();
  }
}

TEST(PlayerInput, ManualShowIgnoresSpaceAndClicksInsideATransitionButNotEscape) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  TTempDir dir;
  test::TTestShow testShow = TwoSlidesWithALongBlend(false);
  testShow.Slides.push_back({0xFF0000, 0, -1, 500, 500});
  auto base = testShow.Settings;
  testShow.Settings = [base](TSlideShow& s) {
    base(s);
    s.AutoMode = false;
  };
  const std::string path = test::WriteTestShow(dir, testShow);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    TManualClock clock;
    player::TSdlPlayerHost sdl;
    THookedHost host(sdl);
    TPlayvaneForm form(host, player::TPlayerKind::Show, clock);
    ASSERT_TRUE(form.Open(path));
    form.FormActivate();
    const Uint32 id = SDL_GetWindowID(sdl.Window());
    host.onTransition = [&] {
      SDL_Event space = Key(SDLK_SPACE, id);
      SDL_PushEvent(&space);
      SDL_Event click{};
      click.type = SDL_MOUSEBUTTONDOWN;
      click.button.windowID = id;
      click.button.clicks = 1;
      click.button.x = 10;
      click.button.y = 10;
      SDL_PushEvent(&click);
    };
    form.FormKeyDown(player::kKeySpace);
    // One change of slide: what came inside it started no second one.
    EXPECT_EQ(form.CurrentSlide(), 1);
    EXPECT_FALSE(form.Closed());
    host.onTransition = [&] {
      SDL_Event esc = Key(SDLK_ESCAPE, id);
      SDL_PushEvent(&esc);
    };
    form.FormKeyDown(player::kKeySpace);
    EXPECT_TRUE(form.Closed());
  }
  SDL_Quit();
}

TEST(PlayerInput, TheWindowNeverOutgrowsTheScreen) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  TTempDir dir;
  test::TTestShow testShow = TwoSlidesWithALongBlend(false);
  testShow.Settings = [](TSlideShow& s) {
    s.FullScreen = false;
    s.WindowWidth = 4321;
    s.WindowHeight = 4321;
  };
  // The editor writes no more than 65535; a forged file names any number.
  const std::string path = test::WriteTestShow(dir, testShow);
  std::string bytes = test::ReadFileBytes(path);
  for (const char* tag : {"WindowWidth", "WindowHeight"}) {
    const std::string was = std::string("<") + tag + ">4321<";
    const std::size_t at = bytes.find(was);
    ASSERT_NE(at, std::string::npos) << tag;
    bytes.replace(at, was.size(), std::string("<") + tag + ">2147483647<");
  }
  test::WriteFileBytes(path, bytes);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    player::TSdlPlayerHost sdl;
    int sw = 0, sh = 0;
    ASSERT_TRUE(sdl.ScreenSize(sw, sh));
    // The recording host below refuses the window SDL would make of it.
    struct TNoWindowHost : THookedHost {
      using THookedHost::THookedHost;
      void Place(bool, int w, int h) override { placed = {w, h}; }
      void ClientSize(int& w, int& h) override { std::tie(w, h) = placed; }
    } host(sdl);
    TManualClock clock;
    TPlayvaneForm form(host, player::TPlayerKind::Show, clock);
    ASSERT_TRUE(form.Open(path));
    EXPECT_EQ(host.placed, std::make_pair(sw, sh));
    EXPECT_EQ(form.Screen().Width(), sw);
    EXPECT_EQ(form.Screen().Height(), sh);
  }
  SDL_Quit();
}

// A window manager makes a window full screen only once it is shown, and SDL tells of the new size
// later: the first slide must still be placed in the final size, centred.
TEST(PlayerWindowPlacement, FirstSlideIsPlacedInTheWindowsFinalSize) {
  struct TLateSizeHost : player::IPlayerHost {
    int w = 0, h = 0;
    bool shown = false;
    std::vector<std::pair<int, int>> frameSizes;
    TColor32 firstCentre = 0, firstTop = 0;
    void Present(const TBitmap32& screen, const TRect&) override {
      if (frameSizes.empty()) {
        firstCentre = screen.Pixel(screen.Width() / 2, screen.Height() / 2);
        firstTop = screen.Pixel(screen.Width() / 2, 2);
      }
      frameSizes.emplace_back(screen.Width(), screen.Height());
    }
    void SetTitle(const std::string&) override {}
    void Place(bool fullScreen, int width, int height) override {
      ASSERT_TRUE(fullScreen);
      w = width;  // the size it is made with, before the window manager has its say
      h = height;
    }
    void ShowWindow() override {
      shown = true;
      w = 1280;
      h = 720;
    }
    void ClientSize(int& width, int& height) override {
      width = w;
      height = h;
    }
    void ShowPointer(bool) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    void ShowMessage(const std::string&, const std::string&) override {}
  } host;
  TTempDir dir;
  test::TTestShow testShow = TwoSlidesWithALongBlend(false);
  testShow.Settings = [](TSlideShow& s) {
    s.FullScreen = true;
    s.WindowWidth = 800;
    s.WindowHeight = 600;
  };
  TManualClock clock;
  TPlayvaneForm form(host, player::TPlayerKind::Show, clock);
  ASSERT_TRUE(form.Open(test::WriteTestShow(dir, testShow)));
  form.FormActivate();
  ASSERT_TRUE(host.shown);
  ASSERT_FALSE(host.frameSizes.empty());
  EXPECT_EQ(host.frameSizes.front(), std::make_pair(1280, 720));
  // 4:3 in 16:9: centred, full height, black bars left and right.
  EXPECT_EQ(form.ImageRect(), (TRect{160, 0, 1120, 720}));
  EXPECT_TRUE(test::Near(host.firstCentre, 0xFFFF0000u));
  EXPECT_TRUE(test::Near(host.firstTop, 0xFFFF0000u));
}

// The message boxes take their locale from the environment; whatever it is, they draw UTF-8.
TEST(PlayerMessageBox, TextsAreDrawnInUtf8UnderAnyLocale) {
  struct Case {
    const char* lcAll;
    const char* lang;
  };
  const Case cases[] = {
      {nullptr, nullptr}, {"C", nullptr}, {"POSIX", "C"}, {nullptr, "C"}, {"C.UTF-8", nullptr}};
  std::vector<std::pair<const char*, std::string>> saved;
  for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* value = getenv(v)) saved.emplace_back(v, value);
  for (const Case& k : cases) {
    for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(v);
    if (k.lcAll) setenv("LC_ALL", k.lcAll, 1);
    if (k.lang) setenv("LANG", k.lang, 1);
    EXPECT_TRUE(player::UseUtf8ForMessageBoxes()) << (k.lcAll ? k.lcAll : "-");
    EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");  // the program's own locale is left alone
    // What SDL's message box does before it draws.
    ASSERT_NE(setlocale(LC_ALL, ""), nullptr);
    EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8") << (k.lcAll ? k.lcAll : "-");
    setlocale(LC_ALL, "C");
  }
  for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(v);
  for (const auto& [name, value] : saved) setenv(name, value.c_str(), 1);
}

}  // namespace
}  // namespace lumetra
