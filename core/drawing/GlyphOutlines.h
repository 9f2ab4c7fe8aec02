// Text as vector outlines: faces found by fontconfig, glyph outlines read with FreeType (lines of
// right-to-left or joining writing shaped by HarfBuzz in the order FriBidi gives), bold and
// italic synthesised where a family has no such face.
#pragma once

#include <QPainterPath>
#include <QRectF>
#include <string>
#include <vector>

namespace lumetra {

enum : int { fsBold = 1, fsItalic = 2, fsUnderline = 4 };

struct TFontFace {
  std::string File;  // empty when fontconfig found nothing usable
  int Index = 0;
  std::string Family;        // the family actually found
  bool SynthBold = false;    // bold wanted, the face is not bold: its outlines are widened
  bool SynthItalic = false;  // italic wanted, the face is upright: its outlines are slanted
};

// The face fontconfig gives for family with the wanted style (an unknown family gives the
// desktop's default face). Results are cached; safe from any thread.
TFontFace FindFontFace(const std::string& family, bool bold, bool italic);

// The families of the installed outline fonts as fontconfig names them, sorted, each one a
// name FindFontFace resolves to that very family. Read once; safe from any thread.
std::vector<std::string> FontFamilies();

enum class TLineAlign { Left, Right, Center };

struct TTextOutline {
  // Glyph outlines in pixels, y downwards, the first line's baseline on y = 0 and its
  // pen starting at x = 0. Non-zero winding.
  QPainterPath Path;
  // The text's cell: advance widths by ascent + descent of every line (a space has a cell
  // but no outline).
  QRectF Logical;
  // The same outlines shape by shape (a glyph; an underlined line is one shape): each can
  // be rasterised on its own, which is much faster than one outline spanning the text.
  std::vector<QPainterPath> Shapes;
  bool Ok = false;  // false when no face could be loaded (Path and Logical then empty)
};

// Most characters one text may have; the rest is left out.
constexpr int MaxOutlineChars = 10000;

// Outlines of utf8 in family at emPixels (the em square's height in pixels) with the
// style flags above. A character the family's face lacks is drawn, in the same size and
// style, with the font fontconfig sorts first among those that have it; only a character no
// installed font has is the face's missing-glyph box. A line's cell is the tallest of the
// faces that draw the text. Lines break at CR LF, LF or CR; each line is aligned in the
// widest. Underlines come from the family's face. A line that holds a right-to-left character
// or one of writing that joins or combines (Arabic, Hebrew points, the Indic scripts, Thai, the
// joiners, combining marks...) is split into runs of one direction, the paragraph's from its
// first strong character, and of one face, each run shaped; any other line is drawn glyph for
// glyph in the order typed, kerned by the face's kerning table.
TTextOutline BuildTextOutline(const std::string& utf8, const std::string& family, double emPixels, int style,
                              TLineAlign align = TLineAlign::Left);

// One glyph of a line as it is drawn.
struct TShapedGlyph {
  std::size_t Face = 0;  // in TShapedLine::Faces
  unsigned Glyph = 0;    // the glyph's index in that face
  double X = 0, Y = 0;   // the pen's origin in pixels from the line's start, y upwards
  int Cluster = 0;       // the first character of the line the glyph draws (counted in code points)
};

struct TShapedLine {
  std::vector<TFontFace> Faces;      // the family's own face first, then the fallbacks used
  std::vector<TShapedGlyph> Glyphs;  // left to right as drawn
  double Width = 0;                  // the line's advance in pixels
  bool Shaped = false;               // shaped in runs of one direction rather than glyph for glyph
};

// The glyphs BuildTextOutline draws for the first line of utf8, with the same faces and size.
TShapedLine ShapeLine(const std::string& utf8, const std::string& family, double emPixels, int style);

}  // namespace lumetra
