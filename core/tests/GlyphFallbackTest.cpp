#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <QString>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/drawing/GR32_TextLayers.h"
#include "core/drawing/GlyphOutlines.h"

namespace lumetra {
namespace {

// Latin, Cyrillic and Japanese in one caption, as a German, Russian and Japanese user write it.
const std::string kMixed = "Grüße – Привет, мир – こんにちは世界";
// An unassigned code point: no installed font has it, so it is drawn as the missing-glyph box.
const std::string kNoFontHasIt = "\u0378";

TstrLayer Caption(const std::string& text, const std::string& family) {
  TstrLayer l;
  l.Text = text;
  l.FontName = family;
  l.FontSize = 48;
  l.Outline = false;
  l.Shadow = false;
  l.TextColor = 0xFFFFFFFFu;
  l.RenderText();
  return l;
}

bool SamePicture(const TBitmap32& a, const TBitmap32& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (!std::equal(a.ScanLine(y), a.ScanLine(y) + a.Width(), b.ScanLine(y))) return false;
  return true;
}

// A character drawn alone gives the very picture of the missing-glyph box.
bool DrawnAsBox(const std::string& character, const std::string& family) {
  return SamePicture(Caption(character, family).Bitmap, Caption(kNoFontHasIt, family).Bitmap);
}

std::vector<std::string> Characters(const std::string& utf8) {
  std::vector<std::string> out;
  for (char32_t c : QString::fromStdString(utf8).toStdU32String())
    if (c != U' ') out.push_back(QString::fromStdU32String(std::u32string(1, c)).toStdString());
  return out;
}

// A family none of whose faces has Cyrillic or CJK letters but all have Latin ones, where one
// is installed (fonts-dejavu-extra's DejaVu Math TeX Gyre, for one).
std::string LatinOnlyFamily() {
  for (const std::string& family : FontFamilies()) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* os = FcObjectSetBuild(FC_CHARSET, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    bool latinOnly = set && set->nfont > 0;
    for (int i = 0; latinOnly && i < set->nfont; ++i) {
      FcCharSet* chars = nullptr;
      latinOnly = FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch &&
                  FcCharSetHasChar(chars, U'A') && !FcCharSetHasChar(chars, U'я') &&
                  !FcCharSetHasChar(chars, U'日');
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    if (latinOnly) return family;
  }
  return {};
}

TEST(GlyphFallback, EveryCharacterOfAMixedCaptionIsDrawnWhereAnInstalledFontHasIt) {
  // Liberation Sans lacks the Japanese, Droid Sans Fallback the Latin and Cyrillic letters.
  std::vector<std::string> families = {"Liberation Sans", "Droid Sans Fallback"};
  ASSERT_EQ(FindFontFace("Droid Sans Fallback", false, false).Family, "Droid Sans Fallback")
      << "scripts/setup installs fonts-droid-fallback";
  if (const std::string latin = LatinOnlyFamily(); !latin.empty())
    families.push_back(latin);
  else
    std::printf("no Latin-only family installed; its row is left out\n");
  for (const std::string& family : families) {
    SCOPED_TRACE(family);
    for (const std::string& c : Characters(kMixed)) EXPECT_FALSE(DrawnAsBox(c, family)) << c;

    // Region by region: each glyph of the caption has the size and the height above the
    // baseline that the character has drawn alone.
    const TTextOutline mixed = BuildTextOutline(kMixed, family, 48, 0);
    std::vector<QRectF> alone;
    for (const std::string& c : Characters(kMixed))
      for (const QPainterPath& s : BuildTextOutline(c, family, 48, 0).Shapes)
        alone.push_back(s.boundingRect());
    ASSERT_EQ(mixed.Shapes.size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
      const QRectF m = mixed.Shapes[i].boundingRect();
      EXPECT_NEAR(m.width(), alone[i].width(), 1e-6) << "glyph " << i;
      EXPECT_NEAR(m.height(), alone[i].height(), 1e-6) << "glyph " << i;
      EXPECT_NEAR(m.top(), alone[i].top(), 1e-6) << "glyph " << i;
    }
    // The caption's cell holds the tallest face that draws it.
    EXPECT_LE(mixed.Logical.top(), mixed.Path.boundingRect().top() + 1);
  }
}

TEST(GlyphFallback, OnlyACharacterNoFontHasIsABoxAndFallbacksKeepTheStyle) {
  const TstrLayer box = Caption(kNoFontHasIt, "Liberation Sans");
  int ink = 0;
  for (int y = 0; y < box.Bitmap.Height(); ++y)
    for (int x = 0; x < box.Bitmap.Width(); ++x) ink += AlphaComponent(box.Bitmap.Pixel(x, y)) > 127 ? 1 : 0;
  EXPECT_GT(ink, 0);  // the face's missing-glyph box is drawn, not nothing

  // Bold Japanese in a Latin family is the bold (or widened) fallback, wider in ink.
  const auto inkOf = [](const std::string& text, int style) {
    const TTextOutline t = BuildTextOutline(text, "Liberation Sans", 64, style);
    TstrLayer l = Caption(text, "Liberation Sans");
    l.FontStyle = std::uint8_t(style);
    l.RenderText();
    double sum = 0;
    for (int y = 0; y < l.Bitmap.Height(); ++y)
      for (int x = 0; x < l.Bitmap.Width(); ++x) sum += AlphaComponent(l.Bitmap.Pixel(x, y));
    return std::make_pair(sum, t.Shapes.size());
  };
  const auto regular = inkOf("世界", 0), bold = inkOf("世界", fsBold);
  EXPECT_EQ(regular.second, 2u);
  EXPECT_GT(bold.first, 1.1 * regular.first);
  // Italic: the fallback glyph, of a family without an italic face, is slanted as the
  // family's own synthetic oblique (x += 0x366A / 65536 of the height above the baseline).
  const QPainterPath upright = BuildTextOutline("世", "Liberation Sans", 64, 0).Path;
  const QRectF leaning = BuildTextOutline("世", "Liberation Sans", 64, fsItalic).Path.boundingRect();
  const QRectF slanted = QTransform(1, 0, -0x366A / 65536.0, 1, 0, 0).map(upright).boundingRect();
  EXPECT_NEAR(leaning.left(), slanted.left(), 1e-3);
  EXPECT_NEAR(leaning.right(), slanted.right(), 1e-3);
  EXPECT_GT(leaning.left(), upright.boundingRect().left() + 3);
}

TEST(GlyphFallback, TheFontListNamesEachFamilyAsItIsDrawn) {
  const std::vector<std::string> families = FontFamilies();
  ASSERT_FALSE(families.empty());
  EXPECT_NE(std::find(families.begin(), families.end(), "Liberation Sans"), families.end());
  for (const std::string& family : families) {
    EXPECT_EQ(family.find('['), std::string::npos) << family;
    EXPECT_EQ(FindFontFace(family, false, false).Family, family);
  }
  EXPECT_TRUE(
      std::is_sorted(families.begin(), families.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
      }));
}

}  // namespace
}  // namespace lumetra
