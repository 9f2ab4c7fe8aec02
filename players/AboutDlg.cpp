#include "players/AboutDlg.h"

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "players/PlayerApp.h"
#include "players/PlayerSdl.h"

extern "C" {
extern const unsigned char lumetra_player_font[];
extern const unsigned char lumetra_player_font_end[];
}
extern char** environ;

// The program carries its font: the machine it runs on may have none we know.
__asm__(
    ".section .rodata\n"
    ".global lumetra_player_font\n"
    ".balign 16\n"
    "lumetra_player_font:\n"
    ".incbin \"" LUMETRA_PLAYER_FONT
    "\"\n"
    ".global lumetra_player_font_end\n"
    "lumetra_player_font_end:\n"
    ".byte 0\n"
    ".previous\n");

namespace lumetra::player {

namespace {

class TFont {
 public:
  static TFont& Get() {
    static TFont font;
    return font;
  }
  FT_Face Face(int size) {
    if (!face_) return nullptr;
    if (size != size_) {
      FT_Set_Pixel_Sizes(face_, 0, FT_UInt(size));
      size_ = size;
    }
    return face_;
  }
  std::mutex Lock;

 private:
  TFont() {
    if (FT_Init_FreeType(&lib_) != 0) return;
    const long bytes = long(lumetra_player_font_end - lumetra_player_font);
    if (FT_New_Memory_Face(lib_, lumetra_player_font, bytes, 0, &face_) != 0) face_ = nullptr;
  }
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
  int size_ = 0;
};

// The next code point of UTF-8 text at i; a broken sequence gives U+FFFD and one byte.
char32_t NextCodePoint(const std::string& s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + std::size_t(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = len == 1 ? b : b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    const auto n = static_cast<unsigned char>(s[i + std::size_t(k)]);
    if ((n & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (n & 0x3F);
  }
  i += std::size_t(len);
  return c;
}

// Draws text with its baseline at y; answers the width. Without a target it only measures.
int DrawText(TBitmap32* target, int x, int y, const std::string& text, int size, TColor32 color,
             bool bold = false) {
  TFont& font = TFont::Get();
  std::lock_guard g(font.Lock);
  FT_Face face = font.Face(size);
  if (!face) return 0;
  int pen = x;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = NextCodePoint(text, i);
    if (FT_Load_Char(face, FT_ULong(c), target ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    if (target) {
      for (int pass = 0; pass < (bold ? 2 : 1); ++pass) {
        const FT_Bitmap& bm = g->bitmap;
        for (unsigned row = 0; row < bm.rows; ++row)
          for (unsigned col = 0; col < bm.width; ++col) {
            const int a = bm.buffer[row * unsigned(bm.pitch) + col];
            if (a == 0) continue;
            const int px = pen + g->bitmap_left + int(col) + pass, py = y - g->bitmap_top + int(row);
            const TColor32 over = (color & 0x00FFFFFFu) | (TColor32(a) << 24);
            target->SetPixelS(px, py, BlendOver(over, target->PixelS(px, py)));
          }
      }
    }
    pen += int(g->advance.x >> 6) + (bold ? 1 : 0);
  }
  return pen - x;
}

}  // namespace

int TextWidth(const std::string& text, int size) {
  return DrawText(nullptr, 0, 0, text, size, 0);
}

std::vector<std::string> WrapText(const std::string& text, int size, int width) {
  std::vector<std::string> lines;
  std::string line, word;
  auto flushWord = [&] {
    if (word.empty()) return;
    const std::string candidate = line.empty() ? word : line + " " + word;
    if (!line.empty() && TextWidth(candidate, size) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
    word.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r') {
      flushWord();
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      }
    } else {
      word += c;
    }
  }
  flushWord();
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool IsWebAddress(const std::string& address) {
  auto starts = [&](const char* p) { return strncasecmp(address.c_str(), p, std::strlen(p)) == 0; };
  if (!(starts("http://") || starts("https://"))) return false;
  return std::none_of(address.begin(), address.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 32; });
}

bool ShellOpen(const std::string& address) {
  if (!IsWebAddress(address)) return false;
  std::string prog = "xdg-open";
  char* argv[] = {prog.data(), const_cast<char*>(address.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // xdg-open hands the address on and ends; it is not waited for beyond that.
  int status = 0;
  waitpid(pid, &status, 0);
  return true;
}

TAboutLayout DrawAboutBox(TBitmap32& box, const TPlayerTexts& texts, bool ownBackground) {
  TAboutLayout L;
  box.SetSize(TAboutLayout::kWidth, TAboutLayout::kHeight);
  // Two backgrounds: ours for a show titled with the product's name, a plain one for the others.
  for (int y = 0; y < box.Height(); ++y) {
    const int t = y * 60 / box.Height();
    const TColor32 c = ownBackground ? Color32(std::uint8_t(236 - t), std::uint8_t(240 - t), 250)
                                     : Color32(std::uint8_t(242 - t / 2), std::uint8_t(242 - t / 2),
                                               std::uint8_t(242 - t / 2));
    box.FillRect({0, y, box.Width(), y + 1}, c);
  }
  const TColor32 ink = Color32(20, 20, 30), link = Color32(0, 0, 220);
  // The icon: a small framed picture.
  box.FillRect({24, 24, 56, 56}, Color32(40, 70, 140));
  box.FillRect({28, 28, 52, 52}, Color32(250, 210, 90));
  DrawText(&box, 72, 48, texts.CAPTION_TITLE, 22, ink, true);
  box.FillRect({24, 72, box.Width() - 24, 74}, Color32(40, 70, 140));
  int y = 104;
  for (const std::string& line : WrapText(texts.CAPTION_INFO_1, 14, box.Width() - 48)) {
    DrawText(&box, 24, y, line, 14, ink);
    y += 20;
  }
  y += 8;
  for (const std::string& line : WrapText(texts.CAPTION_INFO_2, 13, box.Width() - 48)) {
    if (y > 290) break;
    DrawText(&box, 24, y, line, 13, ink);
    y += 18;
  }
  auto drawLink = [&](int x, int baseline, const std::string& text) {
    const int w = DrawText(&box, x, baseline, text, 14, link, true);
    box.FillRect({x, baseline + 2, x + w, baseline + 3}, link);
    return TRect{x, baseline - 16, x + w, baseline + 4};
  };
  L.SiteLink = drawLink(24, 330, texts.CAPTION_SITE);
  L.SupportLink = drawLink(24, 356, texts.CAPTION_SUPPORT);
  L.CloseButton = {box.Width() - 24 - 110, box.Height() - 24 - 32, box.Width() - 24, box.Height() - 24};
  box.FillRect(L.CloseButton, Color32(120, 120, 130));
  box.FillRect(
      {L.CloseButton.Left + 1, L.CloseButton.Top + 1, L.CloseButton.Right - 1, L.CloseButton.Bottom - 1},
      Color32(225, 225, 230));
  const int cw = TextWidth(texts.CAPTION_CLOSE, 14);
  DrawText(&box, L.CloseButton.Left + (L.CloseButton.Width() - cw) / 2, L.CloseButton.Top + 21,
           texts.CAPTION_CLOSE, 14, ink);
  return L;
}

int RunAboutBox() {
  TShowContainer container;
  TSlideShow show;
  bool ownBackground = true;
  if (container.Open(ProgramFile())) {
    try {
      std::string error;
      if (ReadShowContainer(show, container, error)) LoadPlayerTexts(show);
    } catch (const std::exception&) {
      // The box shows its built-in texts.
    }
  }
  container.Close();
  const TPlayerTexts& texts = PlayerTexts();
  ownBackground = texts.CAPTION_TITLE == TPlayerTexts{}.CAPTION_TITLE;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 0;
  {
    TSdlPlayerHost host;
    host.SetTitle(texts.CAPTION_ABOUT);
    host.Place(false, TAboutLayout::kWidth, TAboutLayout::kHeight);
    TBitmap32 box;
    const TAboutLayout L = DrawAboutBox(box, texts, ownBackground);
    host.Present(box, box.BoundsRect());
    auto inside = [](const TRect& r, int x, int y) {
      return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
    };
    bool running = true;
    while (running) {
      SDL_Event e;
      if (!SDL_WaitEventTimeout(&e, 200)) continue;
      switch (e.type) {
        case SDL_QUIT:
          running = false;
          break;
        case SDL_KEYDOWN:
          if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_RETURN) running = false;
          break;
        case SDL_MOUSEBUTTONUP:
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
  SDL_Quit();
  return 0;
}

}  // namespace lumetra::player
