/*
 * Draws and runs the about box. RunAboutBox opens the program file as a show container and reads
 * its texts and icon while it steps the loading window. It then draws the box once with
 * DrawAboutBox into a fixed-size bitmap and presents it. DrawAboutBox returns the rectangles of
 * the two links and the close button, and the event loop tests clicks against them. The kept
 * bitmap is presented again whenever the window is exposed. Links go through ShellOpen, which
 * refuses anything but http or https addresses before it spawns xdg-open.
 */
#include "players/AboutDlg.h"

#include <SDL.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

#include "platform/pixels/Resample.h"
#include "players/IconPiece.h"
#include "players/LoadDlg.h"
#include "players/PlayerApp.h"
#include "players/PlayerFont.h"
#include "players/PlayerSdl.h"
#include "players/PlayvaneMain.h"

// Declared so that posix_spawnp hands the program's own environment on to xdg-open.
extern char** environ;

namespace lumetra::player {

bool IsWebAddress(const std::string& address) {
  auto starts = [&](const char* p) { return strncasecmp(address.c_str(), p, std::strlen(p)) == 0; };
  if (!(starts("http://") || starts("https://"))) return false;
  return std::none_of(address.begin(), address.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 32; });
}

bool ShellOpen(const std::string& address) {
  if (!IsWebAddress(address)) return false;
  std::string prog = "xdg-open";
  // prog gives argv[0] writable storage; the address is a single argument element, so spaces or
  // quotes in it are never split or interpreted.
  char* argv[] = {prog.data(), const_cast<char*>(address.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH for the opener. The exit status collected below is never examined,
  // so true means only that the opener was started.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // xdg-open hands the address on and ends; it is not waited for beyond that.
  int status = 0;
  // Waiting reaps the child so no finished process is left behind.
  waitpid(pid, &status, 0);
  return true;
}

TAboutLayout DrawAboutBox(TBitmap32& box, const TPlayerTexts& texts, bool ownBackground,
                          const TBitmap32* icon) {
  TAboutLayout L;
  box.SetSize(TAboutLayout::kWidth, TAboutLayout::kHeight);
  // Two backgrounds: ours for a show titled with the product's name, a plain one for the others.
  for (int y = 0; y < box.Height(); ++y) {
    // t runs from 0 to 59 down the box; for example y = 196 gives 196 * 60 / 392 = 30. The own
    // gradient darkens by t and the plain grey by t / 2, so every channel stays within a byte.
    const int t = y * 60 / box.Height();
    const TColor32 c = ownBackground ? Color32(std::uint8_t(236 - t), std::uint8_t(240 - t), 250)
                                     : Color32(std::uint8_t(242 - t / 2), std::uint8_t(242 - t / 2),
                                               std::uint8_t(242 - t / 2));
    box.FillRect({0, y, box.Width(), y + 1}, c);
  }
  const TColor32 ink = Color32(20, 20, 30), link = Color32(0, 0, 220);
  // The icon: the show's own, else a small framed picture.
  if (icon && !icon->Empty()) {
    // Any icon size is scaled into the 32 x 32 square and blended over the gradient.
    StretchDraw(box, TFloatRect{24, 24, 56, 56}, *icon, TResamplerKind::Linear, TDrawMode::Blend);
  } else {
    box.FillRect({24, 24, 56, 56}, Color32(40, 70, 140));
    box.FillRect({28, 28, 52, 52}, Color32(250, 210, 90));
  }
  DrawText(&box, 72, 48, texts.CAPTION_TITLE, 22, ink, true);
  box.FillRect({24, 72, box.Width() - 24, 74}, Color32(40, 70, 140));
  // The first text block has no lower limit; its wrap width leaves a 24-pixel margin on each side
  // (504 pixels).
  int y = 104;
  for (const std::string& line : WrapText(texts.CAPTION_INFO_1, 14, box.Width() - 48)) {
    DrawText(&box, 24, y, line, 14, ink);
    y += 20;
  }
  y += 8;
  for (const std::string& line : WrapText(texts.CAPTION_INFO_2, 13, box.Width() - 48)) {
    // The second block stops at baseline 290 so it cannot run into the links drawn at 330 and 356.
    if (y > 290) break;
    DrawText(&box, 24, y, line, 13, ink);
    y += 18;
  }
  // The hit rectangle spans 16 pixels above the baseline to 4 below it, as wide as the width
  // DrawText returns, and so covers the underline at baseline + 2.
  auto drawLink = [&](int x, int baseline, const std::string& text) {
    const int w = DrawText(&box, x, baseline, text, 14, link, true);
    box.FillRect({x, baseline + 2, x + w, baseline + 3}, link);
    return TRect{x, baseline - 16, x + w, baseline + 4};
  };
  L.SiteLink = drawLink(24, 330, texts.CAPTION_SITE);
  L.SupportLink = drawLink(24, 356, texts.CAPTION_SUPPORT);
  // The button is 110 x 32 and sits 24 pixels in from the bottom right: 418..528 across and
  // 336..368 down in the 552 x 392 box.
  L.CloseButton = {box.Width() - 24 - 110, box.Height() - 24 - 32, box.Width() - 24, box.Height() - 24};
  box.FillRect(L.CloseButton, Color32(120, 120, 130));
  box.FillRect(
      {L.CloseButton.Left + 1, L.CloseButton.Top + 1, L.CloseButton.Right - 1, L.CloseButton.Bottom - 1},
      Color32(225, 225, 230));
  const int cw = TextWidth(texts.CAPTION_CLOSE, 14);
  // The caption is centred across the button, with its baseline 21 pixels below the button's top.
  DrawText(&box, L.CloseButton.Left + (L.CloseButton.Width() - cw) / 2, L.CloseButton.Top + 21,
           texts.CAPTION_CLOSE, 14, ink);
  return L;
}

// Returns 1 when SDL video cannot start or the program file cannot be opened, and 0 otherwise.
int RunAboutBox() {
  if (!StartSdlVideo(0)) return 1;
  int rc = 0;
  {
    TSdlPlayerHost host;
    // The texts come from the show: the loading window while it is read.
    TLoadForm load;
    StepLoadWindow(host, load, 0, 0, 0);
    TShowContainer container;
    TBitmap32 icon;
    const bool opened = container.Open(ProgramFile());
    if (opened) {
      StepLoadWindow(host, load, 1, 0, 0);
      TSlideShow show;
      // The icon is tried only when the texts loaded; a read failure leaves icon empty.
      if (LoadShowTextsOrEnglish(container, &show)) {
        try {
          icon = ReadShowIcon(container, show.Icon);
        } catch (const std::exception&) {
          // The box keeps the default icon.
        }
      }
      container.Close();
      StepLoadWindow(host, load, TLoadForm::kOpeningSteps, 0, 0);
    }
    host.ShowLoadWindow(nullptr);
    if (!opened) {
      host.ShowMessage(kMsgProgramFileNotOpened, "");
      rc = 1;
    }
    if (opened) {
      const TPlayerTexts& texts = PlayerTexts();
      // The box gets its own background only when the title equals the default texts' title.
      const bool ownBackground = texts.CAPTION_TITLE == TPlayerTexts{}.CAPTION_TITLE;
      host.SetTitle(texts.CAPTION_ABOUT);
      host.Place(false, TAboutLayout::kWidth, TAboutLayout::kHeight);
      if (!icon.Empty()) host.SetIcon(icon);
      TBitmap32 box;
      // An empty icon is still passed; DrawAboutBox then draws its own framed picture.
      const TAboutLayout L = DrawAboutBox(box, texts, ownBackground, &icon);
      host.Present(box, box.BoundsRect());
      auto inside = [](const TRect& r, int x, int y) {
        return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
      };
      bool running = true;
      while (running) {
        SDL_Event e;
        // On a 200 ms timeout the loop simply waits again; only events change anything.
        if (!SDL_WaitEventTimeout(&e, 200)) continue;
        switch (e.type) {
          case SDL_QUIT:
            running = false;
            break;
          case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_RETURN) running = false;
            break;
          case SDL_MOUSEBUTTONUP:
            // The close button is tested first. Link clicks leave the box open, and ShellOpen's
            // result is ignored.
            if (inside(L.CloseButton, e.button.x, e.button.y))
              running = false;
            else if (inside(L.SiteLink, e.button.x, e.button.y))
              ShellOpen(texts.WWW_MAIN);
            else if (inside(L.SupportLink, e.button.x, e.button.y))
              ShellOpen(texts.WWW_SUPPORT);
            break;
          case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
              running = false;
            else if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
              host.Present(box, box.BoundsRect());
            break;
          default:
            break;
        }
      }
    }
  }
  SDL_Quit();
  return rc;
}

}  // namespace lumetra::player
