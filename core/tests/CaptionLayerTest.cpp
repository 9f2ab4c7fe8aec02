#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/drawing/GR32_TextLayers.h"
#include "core/drawing/GlyphOutlines.h"

namespace lumetra {
namespace {

struct Centroid {
  double x = 0, y = 0, weight = 0;
};

// Centroid of the pixels where pick gives a weight.
Centroid CentroidOf(const TBitmap32& b, const std::function<double(TColor32)>& pick) {
  Centroid c;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const double w = pick(b.Pixel(x, y));
      c.x += w * x;
      c.y += w * y;
      c.weight += w;
    }
  if (c.weight > 0) {
    c.x /= c.weight;
    c.y /= c.weight;
  }
  return c;
}

double Alpha(TColor32 c) {
  return AlphaComponent(c);
}

TstrLayer Plain(const std::string& text, int size) {
  TstrLayer l;
  l.Text = text;
  l.FontName = "Liberation Sans";
  l.FontSize = size;
  l.Outline = false;
  l.Shadow = false;
  l.TextColor = 0xFFFFFFFFu;
  return l;
}

TEST(CaptionLayer, DefaultsAndPresets) {
  TstrLayer l;
  EXPECT_EQ(l.Text, "Text");
  EXPECT_EQ(l.FontSize, 16);
  EXPECT_EQ(l.TextColor, 0xFF333333u);
  EXPECT_EQ(l.GradientColors[0], 0xFFFF0000u);
  EXPECT_EQ(l.GradientColors[4], 0xFF0000FFu);
  ASSERT_EQ(l.Texture.Width(), 1);
  EXPECT_EQ(l.Texture.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(GradientPresets.size(), 55u);
  EXPECT_EQ(GradientPresets[5 * 3 + 4], 0xFF1352F3u);
  EXPECT_EQ(GradientPresets[54], 0xFFE8F1D0u);
}

TEST(CaptionLayer, FacesAreFoundAndStylesSynthesised) {
  const TFontFace arial = FindFontFace("Arial", false, false);
  ASSERT_FALSE(arial.File.empty());
  const TFontFace bold = FindFontFace("Liberation Sans", true, false);
  EXPECT_FALSE(bold.SynthBold);  // the family has a bold face
  EXPECT_NE(bold.File, FindFontFace("Liberation Sans", false, false).File);
  // A family with a single light face: bold is made by widening the outlines.
  const TFontFace light = FindFontFace("DejaVu Sans Light", true, true);
  if (light.File.find("ExtraLight") == std::string::npos) GTEST_SKIP() << "no single-face family installed";
  EXPECT_TRUE(light.SynthBold);
  EXPECT_TRUE(light.SynthItalic);
  TstrLayer regular = Plain("HHHH", 60), widened = Plain("HHHH", 60);
  regular.FontName = widened.FontName = "DejaVu Sans Light";
  widened.FontStyle = 1;
  regular.RenderText();
  widened.RenderText();
  EXPECT_GT(CentroidOf(widened.Bitmap, Alpha).weight, 1.3 * CentroidOf(regular.Bitmap, Alpha).weight);
}

TEST(CaptionLayer, FontSizeIsTheEmHeight) {
  // A capital H in Liberation Sans is 1409/2048 em tall; its ink spans that many pixels.
  TstrLayer l = Plain("H", 200);
  l.RenderText();
  int top = -1, bottom = -1;
  for (int y = 0; y < l.TextHeight; ++y)
    for (int x = 0; x < l.TextWidth; ++x)
      if (AlphaComponent(l.Bitmap.Pixel(x, y)) > 127) {
        if (top < 0) top = y;
        bottom = y;
      }
  EXPECT_NEAR(bottom - top + 1, 200.0 * 1409 / 2048, 2.0);
  // The cell is ascent + descent (0.905 + 0.212 em) plus the half pixel.
  EXPECT_NEAR(l.TextHeight, 200 * (1854.0 + 434.0) / 2048 + 0.5, 1.0);
}

TEST(CaptionLayer, ShadowIsOffsetByAngleAndDistance) {
  // ShadowAngle 45, distance 4 % of 100: about 2.83 pixels right and down.
  TstrLayer shadowOnly = Plain("Lumetra", 100);
  shadowOnly.Shadow = true;
  shadowOnly.FillMode = 9;  // nothing but the shadow
  shadowOnly.RenderText();
  TstrLayer both = Plain("Lumetra", 100);
  both.Shadow = true;
  both.RenderText();
  TstrLayer none = Plain("Lumetra", 100);
  none.RenderText();
  EXPECT_EQ(shadowOnly.TextWidth, both.TextWidth);
  EXPECT_NEAR(both.TextWidth - none.TextWidth, 2.83, 1.0);
  EXPECT_NEAR(both.TextHeight - none.TextHeight, 2.83, 1.0);

  const Centroid s = CentroidOf(shadowOnly.Bitmap, Alpha);
  const Centroid f = CentroidOf(none.Bitmap, Alpha);
  EXPECT_NEAR(s.x - f.x, 2.83, 0.3);
  EXPECT_NEAR(s.y - f.y, 2.83, 0.3);
  // The shadow is black, and the background transparent black.
  EXPECT_EQ(shadowOnly.Bitmap.Pixel(0, 0), 0u);

  // 225 degrees: the offset is negative, the text moves right and down instead.
  TstrLayer back = Plain("Lumetra", 100);
  back.Shadow = true;
  back.ShadowAngle = 225;
  back.FillMode = 9;
  back.RenderText();
  TstrLayer backFill = back;
  backFill.Shadow = false;
  backFill.FillMode = 0;
  backFill.RenderText();
  const Centroid bs = CentroidOf(back.Bitmap, Alpha);
  const Centroid bf = CentroidOf(backFill.Bitmap, Alpha);
  EXPECT_NEAR(bs.x - bf.x, 0.0, 0.3);  // the shadow sits where the text would be unshadowed
  EXPECT_NEAR(bs.y - bf.y, 0.0, 0.3);
  EXPECT_NEAR(back.TextWidth - backFill.TextWidth, 2.83, 1.0);
}

TEST(CaptionLayer, FontSizeIsClampedAndEmptyTextIsASpace) {
  TstrLayer big = Plain("I", 2500);
  big.RenderText();
  EXPECT_EQ(big.FontSize, 2000);
  TstrLayer at2000 = Plain("I", 2000);
  at2000.RenderText();
  EXPECT_EQ(big.TextHeight, at2000.TextHeight);
  TstrLayer zero = Plain("I", -7);
  zero.RenderText();
  EXPECT_EQ(zero.FontSize, 1);

  TstrLayer empty = Plain("", 100), space = Plain(" ", 100);
  empty.RenderText();
  space.RenderText();
  EXPECT_EQ(empty.Text, " ");
  EXPECT_EQ(empty.TextWidth, space.TextWidth);
  // A space is 569/2048 em wide in Liberation Sans, plus the half pixel.
  EXPECT_NEAR(empty.TextWidth, 100 * 569.0 / 2048 + 0.5, 1.0);
  // Outline and shadow off: every pixel is the text colour with alpha 0.
  for (std::size_t i = 0; i < empty.Bitmap.PixelCount(); ++i) ASSERT_EQ(empty.Bitmap.Bits()[i], 0x00FFFFFFu);
}

TEST(CaptionLayer, GradientPresetOverridesColours) {
  TstrLayer l = Plain("Gradient", 80);
  l.FillMode = 1;
  l.OutlineColor = 0;  // no edge colour
  l.GradientIndex = -1;
  l.GradientColors = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu};
  l.RenderText();
  EXPECT_EQ(l.GradientColors[0], 0xFFFF0000u);  // -1 keeps the caller's colours

  l.GradientIndex = 3;
  l.RenderText();
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(l.GradientColors[std::size_t(i)], GradientPresets[std::size_t(15 + i)]);

  // Out-of-table indexes from a file stay inside the table.
  l.GradientIndex = 42;
  l.RenderText();
  EXPECT_EQ(l.GradientIndex, 10);
  EXPECT_EQ(l.GradientColors[2], GradientPresets[52]);
  l.GradientIndex = -9;
  l.RenderText();
  EXPECT_EQ(l.GradientIndex, -1);
}

TEST(CaptionLayer, GradientRunsFromTopLeftToBottomRight) {
  TstrLayer l = Plain("MMMMMM", 120);
  l.FillMode = 1;
  l.OutlineColor = 0;
  l.GradientIndex = -1;
  l.GradientColors = {0xFFFF0000u, 0xFFFF0000u, 0xFF808080u, 0xFF0000FFu, 0xFF0000FFu};
  l.RenderText();
  const auto red = [](TColor32 c) { return AlphaComponent(c) == 255 && RedComponent(c) > 200 ? 1.0 : 0.0; };
  const auto blue = [](TColor32 c) { return AlphaComponent(c) == 255 && BlueComponent(c) > 200 ? 1.0 : 0.0; };
  const Centroid r = CentroidOf(l.Bitmap, red), b = CentroidOf(l.Bitmap, blue);
  ASSERT_GT(r.weight, 0);
  ASSERT_GT(b.weight, 0);
  EXPECT_LT(r.x, b.x);
  EXPECT_LT(r.x + r.y, b.x + b.y);
}

TEST(CaptionLayer, AngleTurnsCounterClockwise) {
  TstrLayer flat = Plain("Lumetra Lumetra", 60);
  flat.RenderText();
  TstrLayer up = Plain("Lumetra Lumetra", 60);
  up.Angle = 90;
  up.RenderText();
  EXPECT_NEAR(up.TextWidth, flat.TextHeight, 1.0);
  EXPECT_NEAR(up.TextHeight, flat.TextWidth, 1.0);

  TstrLayer tilt = Plain("Lumetra Lumetra", 60);
  tilt.Angle = 30;
  tilt.RenderText();
  const int half = tilt.TextWidth / 2;
  const Centroid left = CentroidOf(tilt.Bitmap.Copy({0, 0, half, tilt.TextHeight}), Alpha);
  const Centroid right = CentroidOf(tilt.Bitmap.Copy({half, 0, tilt.TextWidth, tilt.TextHeight}), Alpha);
  EXPECT_GT(left.y, right.y + 20);  // the end of the line is higher on the screen
}

TEST(CaptionLayer, SolidOutlineAndTextureFills) {
  TstrLayer l = Plain("I", 300);
  l.TextColor = 0xFF102030u;
  l.RenderText();
  const Centroid c = CentroidOf(l.Bitmap, Alpha);
  EXPECT_EQ(l.Bitmap.Pixel(int(c.x), int(c.y)), 0xFF102030u);

  l.Outline = true;  // 5 % of 300 = 15 pixel pen
  l.OutlineColor = 0xFF00FF00u;
  l.RenderText();
  EXPECT_EQ(l.Bitmap.Pixel(0, 0) & 0x00FFFFFFu, 0x0000FF00u);  // outline colour, alpha 0
  const Centroid o = CentroidOf(l.Bitmap, [](TColor32 p) { return p == 0xFF00FF00u ? 1.0 : 0.0; });
  EXPECT_GT(o.weight, 1000);

  l.Outline = false;
  l.FillMode = 2;
  l.Texture.SetSize(2, 1);
  l.Texture.SetPixel(0, 0, 0xFFFF0000u);
  l.Texture.SetPixel(1, 0, 0xFF0000FFu);
  l.RenderText();
  const TColor32 a = l.Bitmap.Pixel(int(c.x), int(c.y)), b = l.Bitmap.Pixel(int(c.x) + 1, int(c.y));
  EXPECT_NE(a, b);
  EXPECT_TRUE((a == 0xFFFF0000u && b == 0xFF0000FFu) || (a == 0xFF0000FFu && b == 0xFFFF0000u));
}

TEST(CaptionLayer, UnderlineAddsABarBelowTheBaseline) {
  TstrLayer plain = Plain("ab", 100), under = Plain("ab", 100);
  under.FontStyle = 4;
  plain.RenderText();
  under.RenderText();
  EXPECT_EQ(plain.TextHeight, under.TextHeight);
  const Centroid p = CentroidOf(plain.Bitmap, Alpha), u = CentroidOf(under.Bitmap, Alpha);
  EXPECT_GT(u.weight, p.weight);
  EXPECT_GT(u.y, p.y);
}

// Draws words of p, g, q, j and y in family at size, once plain and once underlined (no outline,
// no shadow), and checks that the underline runs unbroken under the line and leaves the
// letters above it as they were.
void ExpectUnderlineUnderTheLettersAsTheyWere(const char* family, int size, int words) {
  SCOPED_TRACE(std::string(family) + " " + std::to_string(size) + " px, " + std::to_string(words) + " words");
  std::string text = "pgq";
  for (int i = 1; i < words; ++i) text += i % 2 ? " jpy" : " pgq";
  TstrLayer plain = Plain(text, size), under = Plain(text, size);
  plain.FontName = under.FontName = family;
  under.FontStyle = fsUnderline;
  plain.RenderText();
  under.RenderText();
  ASSERT_EQ(plain.TextWidth, under.TextWidth);
  ASSERT_EQ(plain.TextHeight, under.TextHeight);
  const TBitmap32 &p = plain.Bitmap, &u = under.Bitmap;

  // The bar's rows, from the columns between letters: there it is all that is drawn.
  int barTop = u.Height(), barBottom = -1, firstGap = u.Width(), lastGap = -1;
  for (int x = 0; x < u.Width(); ++x) {
    bool letter = false;
    for (int y = 0; y < p.Height() && !letter; ++y) letter = AlphaComponent(p.Pixel(x, y)) != 0;
    for (int y = 0; y < u.Height() && !letter; ++y)
      if (AlphaComponent(u.Pixel(x, y)) != 0) {
        barTop = std::min(barTop, y);
        barBottom = std::max(barBottom, y);
        firstGap = std::min(firstGap, x);
        lastGap = std::max(lastGap, x);
      }
  }
  ASSERT_LE(barTop, barBottom) << "no bar between the letters";
  EXPECT_GT(lastGap - firstGap, u.Width() / 2);

  int barless = 0;  // columns from the first gap to the last with nothing in the bar's rows
  for (int x = firstGap; x <= lastGap; ++x) {
    bool bar = false;
    for (int y = barTop; y <= barBottom && !bar; ++y) bar = AlphaComponent(u.Pixel(x, y)) != 0;
    barless += bar ? 0 : 1;
  }
  EXPECT_EQ(barless, 0);

  int changed = 0;  // pixels above the bar that the underline turned from ink to empty or back
  for (int y = 0; y + 1 < barTop; ++y)
    for (int x = 0; x < u.Width(); ++x)
      changed += std::abs(int(AlphaComponent(u.Pixel(x, y))) - int(AlphaComponent(p.Pixel(x, y)))) > 128;
  EXPECT_EQ(changed, 0);
}

// The letters that cross the underline keep their counters open, in faces of either outline
// format: TrueType, and PostScript, whose contours wind the other way.
TEST(CaptionLayer, UnderlinedLettersKeepTheirCounters) {
  for (const char* family : {"DejaVu Sans", "Nimbus Sans", "C059"})
    ExpectUnderlineUnderTheLettersAsTheyWere(family, 100, 2);
}

// A line of hundreds of letters, most of them crossing the underline and joined to it, is drawn
// whole: the bar under all of it and every letter above it, counters open.
TEST(CaptionLayer, UnderlineRunsUnderALongLine) {
  ExpectUnderlineUnderTheLettersAsTheyWere("DejaVu Sans", 16, 120);
}

// A long underlined line is one shape, letters and bar joined, of many thousand points: it is
// drawn beyond what one pass of the rasteriser or the stroker takes (points in one contour, the
// stroke of one contour, the width of one caption bitmap). Each stretch of it must look like the
// same line drawn short: the bar under every column, the letters filled and outlined, their
// counters open.
struct LongLineCase {
  const char* what;
  const char* family;
  int size;
  float outline;        // percent of the size
  const char* pattern;  // repeated to chars characters
  int chars;
  bool shadow;
};

std::string Repeated(const std::string& pattern, int n) {
  std::string text;
  while (int(text.size()) < n) text += pattern;
  text.resize(std::size_t(n));
  return text;
}

TstrLayer UnderlinedLine(const LongLineCase& c, int chars) {
  TstrLayer l = Plain(Repeated(c.pattern, chars), c.size);
  l.FontName = c.family;
  l.FontStyle = fsUnderline;
  l.Outline = true;
  l.OutlineWidth = c.outline;
  l.OutlineColor = 0xFF00FF00u;
  l.Shadow = c.shadow;
  return l;
}

// What columns [x0, x1) of a caption show: pixels of the fill (white) and of the outline
// (green), counters (transparent pixels walled in by ink: no path of transparent pixels leads
// from them to the stretch's edge), and columns without ink in the bar's rows.
struct Ink {
  int fill = 0, outline = 0, counters = 0, barless = 0;
};

Ink InkOf(const TBitmap32& b, int x0, int x1, int barTop, int barBottom) {
  Ink ink;
  const int w = x1 - x0, h = b.Height();
  const auto open = [&](int x, int y) { return AlphaComponent(b.Pixel(x0 + x, y)) < 128; };
  std::vector<char> reached(std::size_t(w) * std::size_t(h), 0);
  std::vector<std::pair<int, int>> todo;
  const auto visit = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h || reached[std::size_t(y) * w + x] || !open(x, y)) return;
    reached[std::size_t(y) * w + x] = 1;
    todo.emplace_back(x, y);
  };
  for (int x = 0; x < w; ++x) visit(x, 0), visit(x, h - 1);
  for (int y = 0; y < h; ++y) visit(0, y), visit(w - 1, y);
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    visit(x - 1, y), visit(x + 1, y), visit(x, y - 1), visit(x, y + 1);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TColor32 p = b.Pixel(x0 + x, y);
      if (AlphaComponent(p) > 200 && RedComponent(p) > 200 && GreenComponent(p) > 200) ++ink.fill;
      if (AlphaComponent(p) > 200 && RedComponent(p) < 60 && GreenComponent(p) > 200) ++ink.outline;
      if (open(x, y) && !reached[std::size_t(y) * w + x]) ++ink.counters;
    }
  for (int x = x0; x < x1; ++x) {
    bool bar = false;
    for (int y = barTop; y <= barBottom && !bar; ++y) bar = AlphaComponent(b.Pixel(x, y)) > 64;
    ink.barless += bar ? 0 : 1;
  }
  return ink;
}

// Pixels of columns [0, width) that differ between a and b by more than a quarter of a channel's
// range: the union of bar and letters is computed anew for each line, and its points may move
// by a fraction of a pixel with the line's length.
int Differing(const TBitmap32& a, const TBitmap32& b, int width) {
  int n = 0;
  for (int y = 0; y < std::min(a.Height(), b.Height()); ++y)
    for (int x = 0; x < width; ++x) {
      const TColor32 p = a.Pixel(x, y), q = b.Pixel(x, y);
      for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 64) {
          ++n;
          break;
        }
    }
  return n;
}

TEST(CaptionLayer, ALongUnderlinedLineIsDrawnWhole) {
  const char* const sentence = "Jumpy gray fog quietly yields to a sunny July, sings Peggy. ";
  const LongLineCase cases[] = {
      {"stroke of one contour beyond one pass", "C059", 12, 5, sentence, 800, false},
      {"one contour beyond an outline's points", "Liberation Serif", 16, 5, sentence, 2400, true},
      {"counters beyond the first pass", "C059", 20, 5, "gpq gpq jpy ", 2000, false},
      {"wider than a caption bitmap", "DejaVu Sans", 16, 5, sentence, 5000, true},
  };
  for (const LongLineCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A prefix about 1,500 pixels wide: short enough to be drawn in one pass, as every short
    // caption is.
    TstrLayer probe = UnderlinedLine(c, 100);
    probe.RenderText();
    TstrLayer shortLine = UnderlinedLine(c, 100 * 1500 / probe.TextWidth),
              longLine = UnderlinedLine(c, c.chars);
    shortLine.RenderText();
    const int window = shortLine.TextWidth - 3 * c.size;  // short of where the short line ends
    ASSERT_GT(window, 1000);
    ASSERT_LT(shortLine.TextWidth, 1900);
    // Stretches of the long line: its start, one in the middle, and its end.
    std::vector<int> starts;
    std::vector<TBitmap32> stretches;
    const auto keep = [&](const TstrLayer& l, int start) {
      TBitmap32 b(window, l.Bitmap.Height());
      b.Clear(0);
      for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < window; ++x) b.SetPixel(x, y, l.Bitmap.Pixel(start - l.Part.Left + x, y));
      starts.push_back(start);
      stretches.push_back(std::move(b));
    };
    for (const double at : {0.0, 0.5, 1.0}) {
      // The end stops short of the bar's end.
      const auto from = [&](int width) { return std::min(int(at * width), width - window - 3 * c.size); };
      if (at == 0 || longLine.Partial())
        longLine.RenderText([&](int width, int height) {
          return TRect{from(width), 0, from(width) + window, height};
        });
      ASSERT_EQ(longLine.TextHeight, shortLine.TextHeight);
      ASSERT_GT(longLine.TextWidth, 2100);
      ASSERT_GE(from(longLine.TextWidth), 0);
      EXPECT_EQ(longLine.Partial(), longLine.TextWidth > MaxCaptionSide);
      keep(longLine, from(longLine.TextWidth));
    }

    // The bar's rows: those inked nearly all along the short line.
    int barTop = -1, barBottom = -1;
    for (int y = 0; y < shortLine.Bitmap.Height(); ++y) {
      int inked = 0;
      for (int x = 0; x < window; ++x) inked += AlphaComponent(shortLine.Bitmap.Pixel(x, y)) > 64 ? 1 : 0;
      if (inked > window * 9 / 10) {
        if (barTop < 0) barTop = y;
        barBottom = y;
      }
    }
    ASSERT_GE(barTop, 0) << "no bar under the short line";
    // From the first letter's stem on: the bar's rounded end is not under the letters.
    const int first = c.size;
    const Ink want = InkOf(shortLine.Bitmap, first, window, barTop, barBottom);
    ASSERT_EQ(want.barless, 0);
    ASSERT_GT(want.counters, 0);
    ASSERT_GT(want.outline, 0);

    // The start is the short line's start.
    EXPECT_EQ(Differing(stretches[0], shortLine.Bitmap, window), 0);
    for (std::size_t i = 0; i < stretches.size(); ++i) {
      SCOPED_TRACE("from column " + std::to_string(starts[i]));
      const Ink got = InkOf(stretches[i], first, window, barTop, barBottom);
      EXPECT_EQ(got.barless, 0);
      EXPECT_NEAR(got.fill, want.fill, want.fill / 5);
      EXPECT_NEAR(got.outline, want.outline, want.outline / 5);
      EXPECT_NEAR(got.counters, want.counters, want.counters / 4);
    }
  }
}

TEST(CaptionLayer, ScaleFontAndHugeCaptions) {
  TstrLayer l = Plain("Text", 80);
  l.RenderText();
  const int h = l.TextHeight;
  l.ScaleFont(h / 2.0);
  EXPECT_NEAR(l.FontSize, 40, 1);
  TstrLayer fresh;
  fresh.ScaleFont(50);  // nothing rendered yet: nothing to scale by
  EXPECT_EQ(fresh.FontSize, 16);

  TstrLayer huge = Plain(std::string(3000, 'W'), 2000);
  EXPECT_THROW(huge.RenderText(), ERangeError);
  TstrLayer wide = Plain("W", 100);
  wide.Outline = true;
  wide.OutlineWidth = 1e30f;
  EXPECT_THROW(wide.RenderText(), ERangeError);
}

}  // namespace
}  // namespace lumetra
