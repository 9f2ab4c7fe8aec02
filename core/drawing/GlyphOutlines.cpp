#include "core/drawing/GlyphOutlines.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <QString>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/xml/TextEncoding.h"

namespace lumetra {

namespace {

// FreeType faces are not thread-safe; one lock guards the library, the faces and the caches.
std::mutex& FontLock() {
  static std::mutex m;
  return m;
}

struct FaceCloser {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};

struct FontSetCloser {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

using TFontKey = std::tuple<std::string, bool, bool>;

// The fonts fontconfig sorts for a family and style, best first, and which of them draws
// each character the family's own face lacks (-1: none has it).
struct FallbackList {
  std::unique_ptr<FcFontSet, FontSetCloser> sorted;
  std::vector<std::optional<TFontFace>> faces;  // resolved on first use, by position in sorted
  std::unordered_map<char32_t, int> forChar;
};

struct FontState {
  FT_Library library = nullptr;
  std::map<TFontKey, TFontFace> matches;
  std::map<std::pair<std::string, int>, std::unique_ptr<FT_FaceRec_, FaceCloser>> faces;
  std::map<TFontKey, FallbackList> fallbacks;
  std::optional<std::vector<std::string>> families;
  FontState() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~FontState() {
    fallbacks.clear();
    faces.clear();
    if (library) FT_Done_FreeType(library);
  }
};

FontState& State() {
  static FontState s;
  return s;
}

// The pattern fontconfig is asked with for family in the wanted style, its substitutions
// applied; nullptr when it cannot be made.
FcPattern* WantedPattern(const std::string& family, bool bold, bool italic) {
  FcPattern* pat = FcPatternCreate();
  if (!pat) return nullptr;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  return pat;
}

// File, index and family of a font fontconfig answered. Of the font's family names the one
// asked for is reported (a face such as DejaVu Sans ExtraLight is also "DejaVu Sans Light"),
// else its first.
TFontFace FaceOfPattern(FcPattern* font, const std::string& wanted) {
  TFontFace out;
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return out;
  out.File = reinterpret_cast<const char*>(file);
  FcPatternGetInteger(font, FC_INDEX, 0, &out.Index);
  FcChar8* fam = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &fam) == FcResultMatch && fam; ++i) {
    const bool asked = FcStrCmpIgnoreCase(fam, reinterpret_cast<const FcChar8*>(wanted.c_str())) == 0;
    if (i == 0 || asked) out.Family = reinterpret_cast<const char*>(fam);
    if (asked) break;
  }
  return out;
}

TFontFace MatchLocked(const std::string& family, bool bold, bool italic) {
  FcPattern* pat = WantedPattern(family, bold, italic);
  if (!pat) return {};
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!match) return {};
  TFontFace out = FaceOfPattern(match, family);
  FcPatternDestroy(match);
  return out;
}

FT_Face OpenFaceLocked(const TFontFace& f);

// fontconfig reports the wanted style for a face it would embolden or slant itself, so the
// face's own flags decide what must be made.
void SetSynthesisLocked(TFontFace& f, bool bold, bool italic) {
  FT_Face face = OpenFaceLocked(f);
  if (!face) return;
  bool faceBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF)
    faceBold = faceBold || os2->usWeightClass >= 600;
  f.SynthBold = bold && !faceBold;
  f.SynthItalic = italic && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
}

TFontFace FindLocked(const std::string& family, bool bold, bool italic) {
  FontState& s = State();
  const TFontKey key = std::make_tuple(family, bold, italic);
  if (auto it = s.matches.find(key); it != s.matches.end()) return it->second;
  TFontFace f = MatchLocked(family, bold, italic);
  SetSynthesisLocked(f, bold, italic);
  s.matches.emplace(key, f);
  return f;
}

FT_Face OpenFaceLocked(const TFontFace& f) {
  FontState& s = State();
  if (!s.library || f.File.empty()) return nullptr;
  const auto key = std::make_pair(f.File, f.Index);
  if (auto it = s.faces.find(key); it != s.faces.end()) return it->second.get();
  FT_Face face = nullptr;
  if (FT_New_Face(s.library, f.File.c_str(), f.Index, &face) != 0) face = nullptr;
  if (face && (!FT_IS_SCALABLE(face) || face->units_per_EM == 0)) {
    FT_Done_Face(face);
    face = nullptr;
  }
  s.faces.emplace(key, std::unique_ptr<FT_FaceRec_, FaceCloser>(face));
  return face;
}

// The fallback list of a family and style, sorted by fontconfig on first use.
FallbackList& FallbackListLocked(const TFontKey& key) {
  const auto [it, made] = State().fallbacks.try_emplace(key);
  FallbackList& list = it->second;
  if (made) {
    const auto& [family, bold, italic] = key;
    if (FcPattern* pat = WantedPattern(family, bold, italic)) {
      FcResult result = FcResultNoMatch;
      list.sorted.reset(FcFontSort(nullptr, pat, FcTrue, nullptr, &result));
      FcPatternDestroy(pat);
    }
    if (list.sorted) list.faces.resize(std::size_t(std::max(list.sorted->nfont, 0)));
  }
  return list;
}

// The face that draws c for the family and style of key where the family's own face (primary)
// lacks it: the first of the fonts fontconfig sorts for that family and style whose character
// set has c. nullptr when no installed font has c. The answer is cached per character.
const TFontFace* FallbackLocked(FallbackList& list, const TFontKey& key, const TFontFace& primary,
                                char32_t c) {
  if (!list.sorted) return nullptr;
  const auto& [family, bold, italic] = key;
  const auto [slot, fresh] = list.forChar.try_emplace(c, -1);
  if (fresh) {
    for (int i = 0; i < list.sorted->nfont; ++i) {
      FcPattern* font = list.sorted->fonts[i];
      FcCharSet* chars = nullptr;
      if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !chars ||
          !FcCharSetHasChar(chars, FcChar32(c)))
        continue;
      std::optional<TFontFace>& face = list.faces[std::size_t(i)];
      if (!face) {
        face = FaceOfPattern(font, family);
        SetSynthesisLocked(*face, bold, italic);
      }
      if (face->File == primary.File && face->Index == primary.Index) continue;
      FT_Face ft = OpenFaceLocked(*face);
      if (!ft || FT_Get_Char_Index(ft, FT_ULong(c)) == 0) continue;
      slot->second = i;
      break;
    }
  }
  return slot->second < 0 ? nullptr : &*list.faces[std::size_t(slot->second)];
}

// Outline decomposition into a path, from font units (y up) to pixels (y down).
struct PathSink {
  QPainterPath* path;
  double scale, ox, oy, shear;
  QPointF Map(const FT_Vector* v) const {
    const double x = double(v->x) + shear * double(v->y);
    return {ox + x * scale, oy - double(v->y) * scale};
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  auto* s = static_cast<PathSink*>(user);
  s->path->closeSubpath();
  s->path->moveTo(s->Map(to));
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  auto* s = static_cast<PathSink*>(user);
  s->path->lineTo(s->Map(to));
  return 0;
}
int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto* s = static_cast<PathSink*>(user);
  s->path->quadTo(s->Map(c), s->Map(to));
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* s = static_cast<PathSink*>(user);
  s->path->cubicTo(s->Map(c1), s->Map(c2), s->Map(to));
  return 0;
}

// The synthetic slant of FreeType's own oblique style (about 12 degrees).
constexpr double kObliqueShear = 0x0366A / 65536.0;

std::vector<std::u32string> SplitLines(const std::string& utf8) {
  // Only the characters that are drawn are converted: a long text costs no more than those.
  const std::size_t size = Utf8PrefixSize(utf8, std::size_t(MaxOutlineChars));
  const QString q = QString::fromUtf8(utf8.data(), qsizetype(size));
  std::u32string all = q.toStdU32String();
  if (all.size() > std::size_t(MaxOutlineChars)) all.resize(std::size_t(MaxOutlineChars));
  std::vector<std::u32string> lines(1);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const char32_t c = all[i];
    if (c == U'\r' || c == U'\n') {
      if (c == U'\r' && i + 1 < all.size() && all[i + 1] == U'\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// A face as one text uses it: its scale, its synthesised style and its line cell.
struct TGlyphFace {
  FT_Face face = nullptr;
  double scale = 0;  // font units to pixels
  double toOwn = 1;  // font units to those of the text's own face (the pen's)
  FT_Pos bolden = 0;
  double shear = 0;
  double ascent = 0, descent = 0;  // font units
};

TGlyphFace GlyphFaceOf(const TFontFace& f, FT_Face face, double emPixels, double ownEm) {
  TGlyphFace g;
  g.face = face;
  const double em = face->units_per_EM;
  g.scale = emPixels / em;
  g.toOwn = ownEm / em;
  g.bolden = f.SynthBold ? FT_Pos(face->units_per_EM / 24) : 0;
  g.shear = f.SynthItalic ? kObliqueShear : 0.0;
  // The cell of a line: the face's Windows ascent and descent where it has them.
  g.ascent = face->ascender;
  g.descent = -double(face->descender);
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    g.ascent = os2->usWinAscent;
    g.descent = os2->usWinDescent;
  }
  if (g.ascent + g.descent <= 0) {
    g.ascent = em * 0.9;
    g.descent = em * 0.2;
  }
  return g;
}

}  // namespace

TFontFace FindFontFace(const std::string& family, bool bold, bool italic) {
  std::lock_guard<std::mutex> lock(FontLock());
  return FindLocked(family, bold, italic);
}

std::vector<std::string> FontFamilies() {
  std::lock_guard<std::mutex> lock(FontLock());
  FontState& s = State();
  if (s.families) return *s.families;
  std::vector<std::string> names;
  FcPattern* pat = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  if (pat && os) {
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    if (FcFontSet* set = FcFontList(nullptr, pat, os)) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* fam = nullptr;
        for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &fam) == FcResultMatch && fam; ++k)
          names.emplace_back(reinterpret_cast<const char*>(fam));
      }
      FcFontSetDestroy(set);
    }
  }
  if (os) FcObjectSetDestroy(os);
  if (pat) FcPatternDestroy(pat);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int folded = QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
  });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // Only what fontconfig resolves to itself: the family shown is the family drawn (a name
  // its configuration rejects or turns into another family is left out).
  std::vector<std::string> out;
  for (std::string& name : names)
    if (MatchLocked(name, false, false).Family == name) out.push_back(std::move(name));
  s.families = out;
  return out;
}

namespace {

// How glyphs are loaded: outlines in font units as designed.
constexpr FT_Int32 kLoadFlags =
    FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM;

// The faces one text is drawn with: the family's own first, then each font fontconfig names for
// a character the family lacks, in the order the text needs them.
struct TTextFaces {
  TFontKey key;
  TFontFace own;
  double emPixels = 0;
  std::vector<TGlyphFace> used;
  std::vector<const TFontFace*> fonts;  // beside used
  FallbackList* fallbacks = nullptr;

  // False when the family's face cannot be loaded or the size is not drawable.
  bool Open(const std::string& family, double em, int style) {
    key = std::make_tuple(family, (style & fsBold) != 0, (style & fsItalic) != 0);
    own = FindLocked(family, std::get<1>(key), std::get<2>(key));
    FT_Face face = OpenFaceLocked(own);
    if (!face || !(em > 0)) return false;
    emPixels = em;
    used.push_back(GlyphFaceOf(own, face, em, face->units_per_EM));
    fonts.push_back(&own);
    return true;
  }
  double Scale() const { return used.front().scale; }

  struct TPick {
    std::size_t face = 0;  // in used
    FT_UInt index = 0;     // the glyph in that face
  };
  // The family's own face where it has c, else the one fontconfig names for it, else the
  // family's own missing-glyph box.
  TPick Pick(char32_t c) {
    TPick p{0, FT_Get_Char_Index(used.front().face, FT_ULong(c))};
    if (p.index != 0 || c < U' ') return p;
    if (!fallbacks) fallbacks = &FallbackListLocked(key);
    const TFontFace* fallback = FallbackLocked(*fallbacks, key, own, c);
    if (!fallback) return p;
    const auto at = std::find(fonts.begin(), fonts.end(), fallback);
    p.face = std::size_t(at - fonts.begin());
    if (at == fonts.end()) {
      fonts.push_back(fallback);
      used.push_back(
          GlyphFaceOf(*fallback, OpenFaceLocked(*fallback), emPixels, used.front().face->units_per_EM));
    }
    p.index = FT_Get_Char_Index(used[p.face].face, FT_ULong(c));
    return p;
  }
};

// A glyph placed on its line: the pen's origin in pixels from the line's start, y upwards.
struct TPlacedGlyph {
  std::size_t face = 0;  // in TTextFaces::used
  FT_UInt index = 0;
  double x = 0, y = 0;
  int cluster = 0;  // the first character of the line it draws
};

struct TLineLayout {
  std::vector<TPlacedGlyph> glyphs;  // left to right
  double width = 0;                  // pixels
  bool shaped = false;
};

// One glyph for each character in the order typed, kerned by the face's kerning table.
TLineLayout GlyphForGlyph(TTextFaces& faces, const std::u32string& line) {
  TLineLayout out;
  out.glyphs.reserve(line.size());
  const double scale = faces.Scale();
  double pen = 0;  // units of the family's own face
  FT_UInt prev = 0;
  std::size_t prevFace = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const TTextFaces::TPick p = faces.Pick(line[i]);
    const TGlyphFace& g = faces.used[p.face];
    if (prev && p.index && prevFace == p.face && FT_HAS_KERNING(g.face)) {
      FT_Vector k{};
      if (FT_Get_Kerning(g.face, prev, p.index, FT_KERNING_UNSCALED, &k) == 0) pen += double(k.x) * g.toOwn;
    }
    prev = p.index;
    prevFace = p.face;
    FT_Fixed advance = 0;
    if (FT_Get_Advance(g.face, p.index, kLoadFlags, &advance) != 0) continue;
    out.glyphs.push_back({p.face, p.index, pen * scale, 0.0, int(i)});
    pen += (double(advance) + double(g.bolden)) * g.toOwn;
  }
  out.width = pen * scale;
  return out;
}

TLineLayout LayOutLine(TTextFaces& faces, const std::u32string& line) {
  return GlyphForGlyph(faces, line);
}

}  // namespace

TShapedLine ShapeLine(const std::string& utf8, const std::string& family, double emPixels, int style) {
  TShapedLine out;
  std::lock_guard<std::mutex> lock(FontLock());
  TTextFaces faces;
  if (!faces.Open(family, emPixels, style)) return out;
  const TLineLayout line = LayOutLine(faces, SplitLines(utf8).front());
  for (const TFontFace* f : faces.fonts) out.Faces.push_back(*f);
  for (const TPlacedGlyph& g : line.glyphs) out.Glyphs.push_back({g.face, g.index, g.x, g.y, g.cluster});
  out.Width = line.width;
  out.Shaped = line.shaped;
  return out;
}

TTextOutline BuildTextOutline(const std::string& utf8, const std::string& family, double emPixels, int style,
                              TLineAlign align) {
  TTextOutline out;
  std::lock_guard<std::mutex> lock(FontLock());
  TTextFaces faces;
  if (!faces.Open(family, emPixels, style)) return out;
  FT_Face face = faces.used.front().face;
  const double em = face->units_per_EM;
  const double scale = faces.Scale();

  const std::vector<std::u32string> lines = SplitLines(utf8);
  std::vector<TLineLayout> laid;
  laid.reserve(lines.size());
  for (const std::u32string& line : lines) laid.push_back(LayOutLine(faces, line));

  // A line's cell holds the tallest of the faces that draw the text.
  double ascent = 0, descent = 0;  // units of the text's own face
  for (const TGlyphFace& g : faces.used) {
    ascent = std::max(ascent, g.ascent * g.toOwn);
    descent = std::max(descent, g.descent * g.toOwn);
  }
  const TGlyphFace& own = faces.used.front();
  const double lineHeight = (ascent + descent) * scale;

  FT_Outline_Funcs funcs{};
  funcs.move_to = MoveTo;
  funcs.line_to = LineTo;
  funcs.conic_to = ConicTo;
  funcs.cubic_to = CubicTo;

  std::vector<std::vector<QPainterPath>> lineShapes(lines.size());
  std::vector<double> widths(lines.size(), 0.0);
  for (std::size_t li = 0; li < lines.size(); ++li) {
    for (const TPlacedGlyph& pg : laid[li].glyphs) {
      const TGlyphFace& g = faces.used[pg.face];
      if (FT_Load_Glyph(g.face, pg.index, kLoadFlags) != 0) continue;
      FT_GlyphSlot glyphSlot = g.face->glyph;
      if (glyphSlot->format == FT_GLYPH_FORMAT_OUTLINE && glyphSlot->outline.n_points > 0) {
        if (g.bolden) FT_Outline_Embolden(&glyphSlot->outline, g.bolden);
        QPainterPath glyph;
        glyph.setFillRule(Qt::WindingFill);
        PathSink sink{&glyph, g.scale, pg.x, double(li) * lineHeight - pg.y, g.shear};
        FT_Outline_Decompose(&glyphSlot->outline, &funcs, &sink);
        glyph.closeSubpath();
        lineShapes[li].push_back(std::move(glyph));
      }
    }
    widths[li] = laid[li].width;
  }

  const double width = *std::max_element(widths.begin(), widths.end());
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (std::size_t li = 0; li < lines.size(); ++li) {
    double dx = 0;
    if (align == TLineAlign::Right) dx = width - widths[li];
    if (align == TLineAlign::Center) dx = (width - widths[li]) / 2;
    std::vector<QPainterPath> shapes = std::move(lineShapes[li]);
    for (QPainterPath& g : shapes) g.translate(dx, 0);
    if ((style & fsUnderline) && widths[li] > 0) {
      double thick = face->underline_thickness > 0 ? face->underline_thickness : em / 20;
      double pos = face->underline_thickness > 0 ? face->underline_position : -em / 10;
      if (own.bolden) thick += double(own.bolden);
      QPainterPath bar;
      const double top = double(li) * lineHeight - (pos + thick / 2) * scale;
      bar.addRect(QRectF(dx, top, widths[li], thick * scale));
      // A union, not an added contour: glyph contours may wind either way. Glyphs that
      // cross the bar join it as one shape.
      std::vector<QPainterPath> apart;
      for (QPainterPath& g : shapes) {
        if (g.intersects(bar))
          bar = bar.united(g);
        else
          apart.push_back(std::move(g));
      }
      bar.setFillRule(Qt::WindingFill);
      apart.push_back(std::move(bar));
      shapes = std::move(apart);
    }
    for (QPainterPath& g : shapes) {
      path.addPath(g);
      out.Shapes.push_back(std::move(g));
    }
  }
  path.setFillRule(Qt::WindingFill);
  out.Path = path;
  out.Logical = QRectF(0, -ascent * scale, width, lineHeight * double(lines.size()));
  out.Ok = true;
  return out;
}

}  // namespace lumetra
