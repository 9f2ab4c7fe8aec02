#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/drawing/GR32_TextLayers.h"
#include "core/drawing/GlyphOutlines.h"

namespace lumetra {
namespace {

// FNV-1a over the caption's size and pixels.
std::uint64_t PictureHash(const TBitmap32& b) {
  std::uint64_t h = 14695981039346656037ull;
  const auto mix = [&h](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      h ^= (v >> (8 * i)) & 0xFFu;
      h *= 1099511628211ull;
    }
  };
  mix(std::uint32_t(b.Width()));
  mix(std::uint32_t(b.Height()));
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) mix(b.Pixel(x, y));
  return h;
}

struct TUnshapedCase {
  const char* text;
  const char* family;
  int style;
  int alignment;
  std::uint64_t hash;  // of the caption as drawn glyph for glyph before lines were shaped
};

// Writing that needs neither shaping nor a right-to-left direction keeps the very pictures it
// had: kerned Latin in every style, Cyrillic and Greek, Japanese drawn by the fallback font
// beside a Latin family, lines aligned in the widest.
TEST(CaptionShaping, TextThatNeedsNoShapingIsDrawnAsBefore) {
  const TUnshapedCase cases[] = {
      {"Summer by the sea, AV To 2026", "DejaVu Sans", 0, 0, 0x6cda95d77609ec81ull},
      {"Wave of the Year", "Liberation Sans", fsBold | fsItalic | fsUnderline, 0, 0x6f2b1cb477a2a961ull},
      {"Привет, мир — Καλημέρα κόσμε", "DejaVu Sans", fsItalic, 0, 0xa4e488ef1a97f80full},
      {"Grüße – こんにちは世界", "Liberation Sans", 0, 0, 0x3aa174660b27e095ull},
      {"Line one\nA longer second line\r\nthree", "DejaVu Serif", 0, 2, 0x0d158af885ddef17ull},
  };
  for (const TUnshapedCase& c : cases) {
    SCOPED_TRACE(c.text);
    TstrLayer l;
    l.Text = c.text;
    l.FontName = c.family;
    l.FontSize = 48;
    l.FontStyle = std::uint8_t(c.style);
    l.Alignment = std::uint8_t(c.alignment);
    l.Outline = true;
    l.OutlineWidth = 5;
    l.OutlineColor = 0xFF2040A0u;
    l.Shadow = true;
    l.TextColor = 0xFFFFE080u;
    l.RenderText();
    EXPECT_EQ(PictureHash(l.Bitmap), c.hash) << std::hex << "0x" << PictureHash(l.Bitmap) << "ull";
  }
}

}  // namespace
}  // namespace lumetra
