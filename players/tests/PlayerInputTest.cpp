// What the user asks of the player window is never lost or kept waiting: Escape, the close
// button and the system's request to end, pressed while a long transition plays, end the show at
// once. And the window is shown right: never larger than the screen, the first slide placed in
// its final size, message boxes in UTF-8.
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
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

// The clock of the child below: real time, and at the first wait of the first transition (once
// armed) it asks the player to end, as the user or the system would while the transition plays.
class TAskingClock : public IClock {
 public:
  std::int64_t NowUs() override { return SystemClock().NowUs(); }
  void SleepUs(std::int64_t us) override {
    if (armed && std::this_thread::get_id() == main_ && request) {
      armed = false;
      std::exchange(request, nullptr)();
    }
    SystemClock().SleepUs(us);
  }
  bool armed = false;
  std::function<void()> request;

 private:
  std::thread::id main_ = std::this_thread::get_id();
};

// A show of two slides whose transitions are stored as 2147483647 ms, as a damaged or forged show
// file may hold them.
std::string WriteShowWithEndlessTransitions(const TTempDir& dir, bool screensaver) {
  test::TTestShow s;
  s.Slides = {{0x0000FF, 24, -1, 300, 7777}, {0x00FF00, 24, -1, 300, 7777}};
  s.Screensaver = screensaver;
  s.Settings = [](TSlideShow& show) {
    show.FullScreen = false;
    show.WindowWidth = 320;
    show.WindowHeight = 240;
    show.EventEndShow = 2;
  };
  const std::string path = test::WriteTestShow(dir, s, screensaver ? "saver" : "show");
  std::string bytes = test::ReadFileBytes(path);
  const std::string was = "<EffectInterval>7777<", now = "<EffectInterval>2147483647<";
  int patched = 0;
  for (std::size_t at = bytes.find(was); at != std::string::npos; at = bytes.find(was, at + now.size())) {
    bytes.replace(at, was.size(), now);
    ++patched;
  }
  EXPECT_EQ(patched, 2);
  test::WriteFileBytes(path, bytes);
  return path;
}

// The child process of the test below: plays the show in real time and asks the player to end in
// the way named, once the first transition waits for its next frame. Its status: 0 when the player
// ended there, else what went wrong.
[[noreturn]] void PlayUpToTheLongWait(const std::string& which, const std::string& path) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) std::_Exit(90);
  const bool saver = which == "a key of the screensaver" || which == "the pointer of the screensaver";
  player::TSdlPlayerHost sdl;
  THookedHost host(sdl);
  TAskingClock clock;
  TPlayvaneForm form(host, saver ? player::TPlayerKind::Screensaver : player::TPlayerKind::Show, clock);
  if (!form.Open(path)) std::_Exit(91);
  // The reader keeps the transitions at the longest time a show holds, and the total counts them so.
  if (form.Show().GetSlideStartTime(-1) != 2 * (300 + std::int64_t(MaxShowTimeMs))) std::_Exit(92);
  host.onTransition = [&] { clock.armed = true; };
  clock.request = [&] {
    const Uint32 id = SDL_GetWindowID(sdl.Window());
    if (which == "SIGTERM" || which == "SIGTERM to the screensaver") {
      raise(SIGTERM);
    } else if (which == "the pointer of the screensaver") {
      for (const int at : {10, 100}) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = id;
        e.motion.x = e.motion.y = at;
        SDL_PushEvent(&e);
      }
    } else {
      SDL_Event e = Key(which == "Escape" ? SDLK_ESCAPE : SDLK_a, id);
      SDL_PushEvent(&e);
    }
  };
  form.FormActivate();
  while (!form.Closed()) {
    form.Tick();
    SDL_Delay(5);
  }
  std::_Exit(form.CurrentSlide() == 1 ? 0 : 93);
}

// A transition stored as 2147483647 ms (it would take 24 days) neither stalls the player in one
// long sleep nor keeps it from ending: Escape, the system's request to end, and a key or a move of
// the pointer in the screensaver end it at once, in the middle of the transition's wait.
TEST(PlayerInput, EndingRequestsEndATransitionOfAnyLength) {
  if (const char* child = getenv("LUMETRA_LONG_WAIT_CHILD"))
    PlayUpToTheLongWait(child, getenv("LUMETRA_LONG_WAIT_SHOW"));
  TTempDir dir;
  const std::string show = WriteShowWithEndlessTransitions(dir, false);
  const std::string saver = WriteShowWithEndlessTransitions(dir, true);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string filter = std::string("--gtest_filter=") +
                             testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
                             testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::pair<const char*, const std::string*> cases[] = {
      {"Escape", &show},
      {"SIGTERM", &show},
      {"a key of the screensaver", &saver},
      {"the pointer of the screensaver", &saver},
      {"SIGTERM to the screensaver", &saver},
  };
  for (const auto& [which, path] : cases) {
    bool timedOut = false;
    // A player that ends at once ends well within this; one asleep in the transition never does.
    const int status = test::RunProcess(
        {self, filter}, {std::string("LUMETRA_LONG_WAIT_CHILD=") + which, "LUMETRA_LONG_WAIT_SHOW=" + *path},
        test::kHungAfterMs, &timedOut);
    EXPECT_FALSE(timedOut) << which << ": still in the transition";
    EXPECT_EQ(status, 0) << which;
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

// SDL's message boxes run a loop of their own, on X11 in a process SDL forks for them while the
// program waits: this one does the same and stays up until it is ended. It tells on the output that
// it is up, and which process holds it.
int BoxThatStaysUp(const SDL_MessageBoxData*, int*) {
  const pid_t box = fork();
  if (box == 0)
    for (;;) pause();
  if (box < 0) return -1;
  std::printf("box up %d\n", int(box));
  std::fflush(stdout);
  int status = 0;
  while (waitpid(box, &status, 0) < 0 && errno == EINTR) {
  }
  return 0;
}

// The child process of the test below: the show player up to its box, which stays up.
[[noreturn]] void PlayUpToTheBox(const std::string& which, const std::string& show) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) std::_Exit(90);
  player::TSdlPlayerHost host;
  host.SetMessageBoxRunner(BoxThatStaysUp);
  TManualClock clock;
  TPlayvaneForm form(host, player::TPlayerKind::Show, clock);
  // SDL notes the request, to be acted on at its next look at its events.
  if (which == "before") raise(SIGTERM);
  if (!form.Open(show)) std::_Exit(1);
  form.FormActivate();
  for (int i = 0; i < 10000 && !form.Closed(); ++i) {
    clock.Advance(10'000);
    form.Tick();
  }
  std::_Exit(form.Closed() ? 0 : 91);
}

// A process that has ended, or that has only its exit status left for a parent to take.
bool ProcessGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// The system's request to end (SIGTERM) while a box is up ends the program at once, and the box with
// it: the status is the one the program ends with after the box (1 after the message of a show that
// cannot be played, 0 after the question at the end, as No). A request that came before the box is
// not kept waiting behind it.
TEST(PlayerMessageBox, TheSystemsRequestToEndEndsTheProgramWhileABoxIsUp) {
  const char* child = getenv("LUMETRA_BOX_CHILD");
  if (child) PlayUpToTheBox(child, getenv("LUMETRA_BOX_SHOW"));
  TTempDir dir;
  test::TTestShow asking;
  asking.Slides = {{0x0000FF, CutEffectIndex, -1, 200, 0}, {0x00FF00, CutEffectIndex, -1, 200, 0}};
  asking.Settings = [](TSlideShow& s) {
    s.FullScreen = false;
    s.WindowWidth = 320;
    s.WindowHeight = 240;
    s.EventEndShow = 2;
  };
  const std::string question = test::WriteTestShow(dir, asking, "asking");
  const std::string bytes = test::ReadFileBytes(question);
  const std::string damaged = dir.File("damaged");
  test::WriteFileBytes(damaged, bytes.substr(0, bytes.size() - 100));
  struct Case {
    const char* what;
    const char* child;
    std::string show;
    bool boxComes;
    int status;
  };
  const Case cases[] = {
      {"the message of a damaged show", "message", damaged, true, 1},
      {"the question at the show's end", "question", question, true, 0},
      {"a request that came before the message", "before", damaged, false, 1},
  };
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string filter = std::string("--gtest_filter=") +
                             testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
                             testing::UnitTest::GetInstance()->current_test_info()->name();
  for (const Case& k : cases) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string("LUMETRA_BOX_CHILD=") + k.child);
    env.push_back("LUMETRA_BOX_SHOW=" + k.show);
    std::vector<char*> envp,
        argv = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data()), 0) << k.what;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // Its output, up to the line that tells the box is up or to its end.
    pid_t box = 0;
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + test::kHungAfter;
    while (box == 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[512];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, std::size_t(n));
      if (const std::size_t at = text.find("box up ");
          at != std::string::npos && text.find('\n', at) != std::string::npos)
        box = pid_t(std::stoi(text.substr(at + 7)));
    }
    EXPECT_EQ(box != 0, k.boxComes) << k.what << "\n" << text;
    if (box != 0 && k.boxComes) kill(pid, SIGTERM);
    // A program that ends at once ends well within this; one that waits for the box never does.
    bool timedOut = false;
    int status = 0;
    for (const auto end = std::chrono::steady_clock::now() + test::kHungAfter;;) {
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      if (std::chrono::steady_clock::now() > end) {
        timedOut = true;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(out[0]);
    EXPECT_FALSE(timedOut) << k.what << ": still running behind its box";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == k.status)
        << k.what << ": status " << status << "\n"
        << text;
    if (box != 0) {
      bool gone = false;
      for (const auto end = std::chrono::steady_clock::now() + test::kHungAfter;
           !(gone = ProcessGone(box)) && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_TRUE(gone) << k.what << ": the box stays";
      if (!gone) kill(box, SIGKILL);
    }
  }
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
