/*
 * Draws and measures UTF-8 text with a font embedded in the program, rendered through FreeType
 * into 32-bit bitmaps, and wraps text to a pixel width. One TFont, made on first use, holds the
 * FreeType library and face. DrawText holds that font's mutex for the whole call, because the
 * face's pixel size and glyph slot are shared and each glyph load overwrites them. TextWidth calls
 * DrawText without a target, and WrapText measures its candidate lines with TextWidth.
 */
#include "players/PlayerFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

extern "C" {
// The difference of these two symbols is the font's length; the zero byte after the end label is
// not counted.
extern const unsigned char lumetra_player_font[];
extern const unsigned char lumetra_player_font_end[];
}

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
  // If FreeType or the face fails to load, the face stays null and every draw answers 0.
  static TFont& Get() {
    static TFont font;
    return font;
  }
  // Resizes only when the size differs from the last call. Callers must hold Lock.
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
  // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation or
  // invalid lead byte gives 0.
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + std::size_t(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Example: for the bytes C3 A9, 0xC3 & 0x1F is 0x03, then (0x03 << 6) | 0x29 is 0xE9.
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
}  // namespace

int DrawText(TBitmap32* target, int x, int y, const std::string& text, int size, TColor32 color, bool bold) {
  TFont& font = TFont::Get();
  std::lock_guard g(font.Lock);
  FT_Face face = font.Face(size);
  if (!face) return 0;
  int pen = x;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = NextCodePoint(text, i);
    // A glyph that fails to load is skipped and the pen does not advance. Measuring loads metrics
    // without rendering.
    if (FT_Load_Char(face, FT_ULong(c), target ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    if (target) {
      // Bold blends the glyph a second time one pixel to the right and widens each advance by one
      // pixel.
      for (int pass = 0; pass < (bold ? 2 : 1); ++pass) {
        const FT_Bitmap& bm = g->bitmap;
        for (unsigned row = 0; row < bm.rows; ++row)
          for (unsigned col = 0; col < bm.width; ++col) {
            const int a = bm.buffer[row * unsigned(bm.pitch) + col];
            if (a == 0) continue;
            const int px = pen + g->bitmap_left + int(col) + pass, py = y - g->bitmap_top + int(row);
            // The glyph's coverage replaces the colour's own alpha.
            const TColor32 over = (color & 0x00FFFFFFu) | (TColor32(a) << 24);
            target->SetPixelS(px, py, BlendOver(over, target->PixelS(px, py)));
          }
      }
    }
    // The advance is in 26.6 fixed point, so 640 gives 10 pixels.
    pen += int(g->advance.x >> 6) + (bold ? 1 : 0);
  }
  return pen - x;
}

int TextWidth(const std::string& text, int size) {
  return DrawText(nullptr, 0, 0, text, size, 0);
}

// Runs of spaces and CRs collapse to one space, and each LF ends a line, so two LFs give an empty
// line. A word wider than width stays whole on its own line.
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

}  // namespace lumetra::player
