/*
 * Entry points of the show player and the screensaver. RunScreensaver turns its arguments and the
 * XSCREENSAVER_WINDOW variable into a TSaverCommand. It then plays the show in its own or a
 * foreign window, draws the built-in preview, shows the about box, or quits. Playing sets the
 * picture limits and starts SDL, attaches the host to any named window, opens the program file
 * itself as the show and runs the event loop. Every path that starts SDL quits it after its host
 * is destroyed.
 */
#include "players/PlayerApp.h"

#include <SDL.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/pixels/PictureError.h"
#include "players/AboutDlg.h"
#include "players/PlayerSdl.h"
#include "players/PlayvaneMain.h"
#include "players/SdlMusic.h"

namespace lumetra::player {

// Surrounding whitespace is trimmed, and a 0x prefix selects hex. For example, " 0x1a00007 " gives
// 0x1a00007, while a bare "0x" is parsed in decimal and fails at the x. Leftover characters or
// overflow give 0, which callers take as no window.
std::uintptr_t ParseWindowId(const std::string& text) {
  std::string_view s(text);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  std::uintptr_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return 0;
  return v;
}

TSaverCommand ParseScreensaverArgs(const std::vector<std::string>& args, const char* xscreensaverWindow) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The -root and -window-id options win wherever they appear; -root takes its window from the
    // environment variable.
    if (args[i] == "-root") {
      const std::uintptr_t id = xscreensaverWindow ? ParseWindowId(xscreensaverWindow) : 0;
      return id ? TSaverCommand{TSaverMode::InWindow, id} : TSaverCommand{TSaverMode::Quit, 0};
    }
    if (args[i] == "-window-id") {
      const std::uintptr_t id = i + 1 < args.size() ? ParseWindowId(args[i + 1]) : 0;
      return id ? TSaverCommand{TSaverMode::InWindow, id} : TSaverCommand{TSaverMode::Quit, 0};
    }
  }
  // Only the second character of the first argument counts, in either case, so "/s", "-S" and "/p"
  // all work. No arguments, or any other letter, leads to the about box.
  const char c =
      !args.empty() && args[0].size() >= 2 ? char(std::toupper(static_cast<unsigned char>(args[0][1]))) : 0;
  if (c == 'S') return {TSaverMode::Show, 0};
  if (c == 'P') {
    if (args.size() < 2) return {TSaverMode::Quit, 0};
    // The preview option passes the host window in decimal; anything else names no window.
    std::uintptr_t id = 0;
    const std::string& a = args[1];
    // Unlike ParseWindowId, this accepts decimal only and trims nothing, so "0x10" or " 42" ends
    // the program.
    const auto r = std::from_chars(a.data(), a.data() + a.size(), id, 10);
    if (a.empty() || r.ec != std::errc() || r.ptr != a.data() + a.size() || id == 0)
      return {TSaverMode::Quit, 0};
    return {TSaverMode::Preview, id};
  }
  return {TSaverMode::About, 0};
}

std::string ProgramFile() {
  // Without /proc (a bare chroot) the name the program was started by still finds it.
  if (::access("/proc/self/exe", R_OK) == 0) return "/proc/self/exe";
  // AT_EXECFN gives the path the program was executed by; when it is absent, the /proc path is
  // returned anyway.
  const auto* execfn = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  return execfn ? std::string(execfn) : std::string("/proc/self/exe");
}

namespace {

void SetPlayerLimits() {
  // A show's slides are 1600 pixels wide; a declared size far beyond is a damaged file.
  TPictureLimits limits;
  // 2^26 = 67,108,864 pixels, for example 8192 x 8192.
  limits.MaxSide = 16384;
  limits.MaxPixels = std::uint64_t(1) << 26;
  SetPictureLimits(limits);
}

int PlayShow(TPlayerKind kind, std::uintptr_t window) {
  SetPlayerLimits();
  if (!StartSdlVideo(SDL_INIT_TIMER)) return 1;
  int rc = 0;
  {
    TSdlPlayerHost host;
    // A vanished window is a normal end, so 0 is returned; SDL_Quit is called here because the
    // early return skips the one below.
    if (window && !host.AttachForeignWindow(window)) {
      SDL_Quit();
      return 0;  // the window named is gone: nothing to draw into
    }
    TPlayvaneForm form(host, kind);
    form.SetMusic(CreateSdlMusic(form.Container()));
    if (form.Open(ProgramFile())) {
      form.FormActivate();
      RunEventLoop(host, form);
    } else {
      rc = 1;
    }
  }
  SDL_Quit();
  return rc;
}

// The built-in preview picture: a night-blue gradient with a pale moon.
void DrawPreview(TBitmap32& b) {
  const int w = b.Width(), h = b.Height();
  for (int y = 0; y < h; ++y) {
    // t runs from 0 at the top to 255 at the bottom; a one-row bitmap uses 0 and avoids dividing
    // by zero.
    const int t = h > 1 ? y * 255 / (h - 1) : 0;
    TColor32* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x)
      row[x] = Color32(std::uint8_t(10 + t / 8), std::uint8_t(16 + t / 6), std::uint8_t(60 + t / 3));
  }
  // The radius is a sixth of the shorter side, at least 2; the centre is two-thirds across and
  // one-third down.
  const int r = std::max(2, std::min(w, h) / 6), cx = w * 2 / 3, cy = h / 3;
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) b.SetPixelS(x, y, Color32(240, 236, 210));
}

int RunPreview(std::uintptr_t window) {
  if (!StartSdlVideo(0)) return 1;
  {
    TSdlPlayerHost host;
    if (host.AttachForeignWindow(window)) {
      host.Place(false, 0, 0);
      TBitmap32 b;
      // Until the settings dialog closes its window (or the system asks us to end).
      for (bool running = true; running && host.WindowAlive();) {
        int w = 0, h = 0;
        host.ClientSize(w, h);
        // A zero-sized client area ends the preview.
        if (w <= 0 || h <= 0) break;
        // The picture is redrawn only when the size changes; otherwise the kept one is presented
        // again.
        if (b.Width() != w || b.Height() != h) {
          b.SetSize(w, h);
          DrawPreview(b);
        }
        host.Present(b, b.BoundsRect());
        SDL_Event e;
        // On a timeout the loop checks WindowAlive again, so a closed host window is noticed
        // within roughly 200 ms.
        if (!SDL_WaitEventTimeout(&e, 200)) continue;
        // Every pending event is drained before the next present.
        do {
          if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
            running = false;
        } while (SDL_PollEvent(&e));
      }
    }
  }
  SDL_Quit();
  // Returns 0 even when the window could not be attached.
  return 0;
}

}  // namespace

int RunShowPlayer(int, char**) {
  return PlayShow(TPlayerKind::Show, 0);
}

int RunScreensaver(int argc, char** argv) {
  // argv[0] is skipped when present, so args holds only the options.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const TSaverCommand cmd = ParseScreensaverArgs(args, std::getenv("XSCREENSAVER_WINDOW"));
  switch (cmd.Mode) {
    case TSaverMode::Show:
      return PlayShow(TPlayerKind::Screensaver, 0);
    case TSaverMode::InWindow:
      return PlayShow(TPlayerKind::Screensaver, cmd.Window);
    case TSaverMode::Preview:
      return RunPreview(cmd.Window);
    case TSaverMode::Quit:
      return 0;
    case TSaverMode::About:
      return RunAboutBox();
  }
  // Reached only for a mode value outside the enumerators.
  return 0;
}

}  // namespace lumetra::player
