#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <QString>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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

// The names a font gives its glyphs, read with FreeType from the font file.
class TGlyphNames {
 public:
  TGlyphNames() { FT_Init_FreeType(&library_); }
  ~TGlyphNames() {
    for (FT_Face f : faces_) FT_Done_Face(f);
    FT_Done_FreeType(library_);
  }
  FT_Face Open(const TFontFace& font) {
    FT_Face f = nullptr;
    if (FT_New_Face(library_, font.File.c_str(), font.Index, &f) != 0) return nullptr;
    faces_.push_back(f);
    return f;
  }
  static std::string Name(FT_Face face, unsigned glyph) {
    char name[128] = "";
    if (!face || FT_Get_Glyph_Name(face, glyph, name, sizeof name) != 0) return "?";
    return name;
  }

 private:
  FT_Library library_ = nullptr;
  std::vector<FT_Face> faces_;
};

std::u32string Characters(const std::string& utf8) {
  return QString::fromStdString(utf8).toStdU32String();
}

struct TShapedCase {
  const char* text;
  // The glyphs left to right as drawn, by DejaVu Sans's names (its joined Arabic forms are named
  // by their presentation forms: uniFEE3 is meem's initial form, uniFEE2 its final one).
  std::vector<std::string> names;
  bool shaped;
};

// Joined forms in the writing's order: a right-to-left run reads from the right, its first
// character typed the rightmost; a number within it still reads left to right; a joiner that
// keeps two letters apart leaves each in the form it takes alone.
TEST(CaptionShaping, LinesAreShapedInTheirDirection) {
  const TShapedCase cases[] = {
      {"مرحبا بالعالم",
       {"uniFEE2", "uniFEDF", "uniFE8E", "uniFECC", "uniFEDF", "uniFE8E", "uniFE91", "space", "uniFE8E",
        "uniFE92", "uniFEA3", "uniFEAE", "uniFEE3"},
       true},
      {"שלום עולם",
       {"uni05DD", "uni05DC", "uni05D5", "uni05E2", "space", "uni05DD", "uni05D5", "uni05DC", "uni05E9"},
       true},
      // Persian "I want": the joiner after yeh leaves it final, khah starts a new word shape.
      {"می\u200Cخواهم", {"uniFEE2", "uniFEEB", "uni0627", "uniFEEE", "uniFEA7", "uniFBFD", "uniFEE3"}, true},
      {"Hello مرحبا 2026",
       {"H", "e", "l", "l", "o", "space", "two", "zero", "two", "six", "space", "uniFE8E", "uniFE92",
        "uniFEA3", "uniFEAE", "uniFEE3"},
       true},
      {"Summer AV", {"S", "u", "m", "m", "e", "r", "space", "A", "V"}, false},
  };
  TGlyphNames names;
  for (const TShapedCase& c : cases) {
    SCOPED_TRACE(c.text);
    const TShapedLine line = ShapeLine(c.text, "DejaVu Sans", 60, 0);
    ASSERT_FALSE(line.Faces.empty());
    ASSERT_EQ(line.Faces.size(), 1u) << "DejaVu Sans has every character of the line";
    FT_Face face = names.Open(line.Faces.front());
    EXPECT_EQ(line.Shaped, c.shaped);
    const std::u32string chars = Characters(c.text);
    std::vector<std::string> drawn;
    double x = -1e9;
    for (const TShapedGlyph& g : line.Glyphs) {
      EXPECT_GE(g.X, x) << "glyphs stand left to right";
      x = g.X;
      // A joiner is drawn as nothing; its glyph (if any) has no name of its own to check.
      if (chars.at(std::size_t(g.Cluster)) != U'\u200C') drawn.push_back(TGlyphNames::Name(face, g.Glyph));
    }
    EXPECT_EQ(drawn, c.names);
    EXPECT_GT(line.Width, 0.0);
  }
}

// A family that lacks the writing (Liberation Sans has no Arabic) shapes the run in the font
// fontconfig names for it: the Latin from the family, the Arabic joined and right to left.
TEST(CaptionShaping, AFallbackFontShapesTheRunItDraws) {
  const std::string text = "Hello مرحبا";
  const std::u32string chars = Characters(text);
  const TShapedLine line = ShapeLine(text, "Liberation Sans", 60, 0);
  ASSERT_GE(line.Faces.size(), 2u) << "an installed font has Arabic";
  TGlyphNames names;
  std::vector<int> arabic;  // clusters left to right
  for (const TShapedGlyph& g : line.Glyphs) {
    const char32_t c = chars.at(std::size_t(g.Cluster));
    if (c < 0x0600) {
      EXPECT_EQ(g.Face, 0u) << "the family draws its own letters";
      continue;
    }
    ASSERT_NE(g.Face, 0u);
    FT_Face face = names.Open(line.Faces.at(g.Face));
    ASSERT_NE(face, nullptr);
    // Every letter of this word joins: none is drawn in the form it takes alone.
    EXPECT_NE(g.Glyph, FT_Get_Char_Index(face, FT_ULong(c))) << "character " << g.Cluster;
    arabic.push_back(g.Cluster);
  }
  EXPECT_EQ(arabic, (std::vector<int>{10, 9, 8, 7, 6}));
}

}  // namespace
}  // namespace lumetra
