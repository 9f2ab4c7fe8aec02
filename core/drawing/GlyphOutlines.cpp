#include "core/drawing/GlyphOutlines.h"

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <ft2build.h>
#include <hb-ft.h>
#include <hb.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <QString>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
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
  std::map<FT_Face, hb_font_t*> shapers;  // HarfBuzz over the faces above, made on first use
  hb_buffer_t* buffer = nullptr;
  FontState() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~FontState() {
    for (auto& [face, font] : shapers) hb_font_destroy(font);
    if (buffer) hb_buffer_destroy(buffer);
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

// A character that is drawn right only when its line is shaped: it runs right to left, or it joins
// or combines with its neighbours. Latin, Cyrillic, Greek and CJK need neither and keep the
// glyph-for-glyph drawing they always had.
bool NeedsShaping(char32_t c) {
  if (c < 0x0300) return false;
  if (c == 0x200C || c == 0x200D) return true;  // the joiners
  const FriBidiCharType type = fribidi_get_bidi_type(FriBidiChar(c));
  if (FRIBIDI_IS_RTL(type) || FRIBIDI_IS_ARABIC(type)) return true;
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      break;
  }
  // Scripts whose letters change with their neighbours: Hebrew to N'Ko and Mandaic, the Indic
  // scripts, Thai, Lao, Tibetan, Myanmar, Hangul jamo, Khmer, Mongolian, the scripts of south-east
  // Asia and those of the supplementary plane's Brahmi family.
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x0590, 0x0DFF}, {0x0E00, 0x109F}, {0x1100, 0x11FF},  {0x1780, 0x18AF},
      {0x1900, 0x1C7F}, {0x1CD0, 0x1CFF}, {0xA800, 0xA97F},  {0xA980, 0xAAFF},
      {0xABC0, 0xABFF}, {0xD7B0, 0xD7FF}, {0x11000, 0x11FFF}};
  for (const auto& [from, to] : kRanges)
    if (c >= from && c <= to) return true;
  return false;
}

// Characters that draw nothing of their own: they stay in the run of the character before them,
// so that a joiner a face lacks does not cut the word it joins.
bool FollowsItsNeighbour(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0xE0100 && c <= 0xE01EF);
}

// HarfBuzz over a face, at a size of one pixel per font unit: its positions are then the font's
// own units (times 64) and exact for any size the text is drawn at (nothing is hinted).
hb_font_t* ShaperLocked(FT_Face face) {
  FontState& s = State();
  if (auto it = s.shapers.find(face); it != s.shapers.end()) return it->second;
  hb_font_t* font = nullptr;
  if (FT_Set_Char_Size(face, 0, FT_F26Dot6(face->units_per_EM) * 64, 72, 72) == 0) {
    font = hb_ft_font_create_referenced(face);
    hb_ft_font_set_load_flags(font, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
  }
  s.shapers.emplace(face, font);
  return font;
}

// The embedding level of each character: the bidirectional algorithm over the line as one
// paragraph, its direction from its first strong character, white space at its end at the
// paragraph's level.
std::vector<FriBidiLevel> BidiLevels(const std::u32string& line) {
  const auto n = FriBidiStrIndex(line.size());
  std::vector<FriBidiCharType> types(line.size());
  std::vector<FriBidiBracketType> brackets(line.size());
  std::vector<FriBidiLevel> levels(line.size(), 0);
  static_assert(sizeof(FriBidiChar) == sizeof(char32_t));
  const auto* text = reinterpret_cast<const FriBidiChar*>(line.data());
  fribidi_get_bidi_types(text, n, types.data());
  fribidi_get_bracket_types(text, n, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  const bool ordered =
      fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data()) != 0 &&
      fribidi_reorder_line(0, types.data(), n, 0, direction, levels.data(), nullptr, nullptr) != 0;
  if (!ordered) std::fill(levels.begin(), levels.end(), FriBidiLevel(0));
  return levels;
}

// Each character's script, a common one (a space, a digit, a bracket) taking the script of the
// run it stands in.
std::vector<hb_script_t> Scripts(const std::u32string& line) {
  hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(line.size(), HB_SCRIPT_COMMON);
  hb_script_t last = HB_SCRIPT_INVALID;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const hb_script_t s = hb_unicode_script(funcs, line[i]);
    const bool common = s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
    if (!common) last = s;
    scripts[i] = common ? last : s;
  }
  // Common characters before the first of a script take the first's.
  const auto first =
      std::find_if(scripts.begin(), scripts.end(), [](hb_script_t s) { return s != HB_SCRIPT_INVALID; });
  std::fill(scripts.begin(), first, first == scripts.end() ? HB_SCRIPT_COMMON : *first);
  return scripts;
}

// A stretch of the line in one direction, one script and one face, shaped as a whole.
struct TRun {
  std::size_t from = 0, length = 0;
  FriBidiLevel level = 0;
  hb_script_t script = HB_SCRIPT_COMMON;
  std::size_t face = 0;
};

// The line split into runs of one direction (by the bidirectional algorithm), one script and one
// face (the family's own where it has the characters, else the fallback of today), each shaped
// by HarfBuzz, the runs then set in their visual order.
TLineLayout ShapeRuns(TTextFaces& faces, const std::u32string& line) {
  TLineLayout out;
  out.shaped = true;
  const std::vector<FriBidiLevel> levels = BidiLevels(line);
  const std::vector<hb_script_t> scripts = Scripts(line);
  std::vector<std::size_t> faceOf(line.size(), 0);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char32_t c = line[i];
    const bool mark = hb_unicode_general_category(hb_unicode_funcs_get_default(), c) ==
                      HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK;
    if (i > 0 && (FollowsItsNeighbour(c) ||
                  (mark && FT_Get_Char_Index(faces.used[faceOf[i - 1]].face, FT_ULong(c)) != 0)))
      faceOf[i] = faceOf[i - 1];
    else
      faceOf[i] = faces.Pick(c).face;
  }
  std::vector<TRun> runs;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (runs.empty() || levels[i] != runs.back().level || scripts[i] != runs.back().script ||
        faceOf[i] != runs.back().face)
      runs.push_back({i, 0, levels[i], scripts[i], faceOf[i]});
    ++runs.back().length;
  }

  // Visual order: from the highest level down to the lowest odd one, each stretch of runs at
  // that level or above is reversed.
  std::vector<std::size_t> order(runs.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  int highest = 0, lowestOdd = 256;
  for (const TRun& r : runs) {
    highest = std::max(highest, int(r.level));
    if (r.level % 2) lowestOdd = std::min(lowestOdd, int(r.level));
  }
  for (int level = highest; level >= lowestOdd && level > 0; --level) {
    for (std::size_t k = 0; k < order.size();) {
      if (runs[order[k]].level < level) {
        ++k;
        continue;
      }
      std::size_t end = k;
      while (end < order.size() && runs[order[end]].level >= level) ++end;
      std::reverse(order.begin() + std::ptrdiff_t(k), order.begin() + std::ptrdiff_t(end));
      k = end;
    }
  }

  FontState& state = State();
  if (!state.buffer) state.buffer = hb_buffer_create();
  hb_buffer_t* buffer = state.buffer;
  double pen = 0;  // pixels
  for (const std::size_t ri : order) {
    const TRun& run = runs[ri];
    const TGlyphFace& g = faces.used[run.face];
    hb_font_t* font = ShaperLocked(g.face);
    if (!font) continue;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(line.data()), int(line.size()),
                        unsigned(run.from), int(run.length));
    hb_buffer_set_direction(buffer, run.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (run.script != HB_SCRIPT_COMMON) hb_buffer_set_script(buffer, run.script);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    const double px = g.scale / 64.0;  // HarfBuzz's units to pixels
    const double bolden = double(g.bolden) * g.scale;
    for (unsigned k = 0; k < count; ++k) {
      out.glyphs.push_back({run.face, FT_UInt(info[k].codepoint), pen + pos[k].x_offset * px,
                            pos[k].y_offset * px, int(info[k].cluster)});
      pen += pos[k].x_advance * px + (pos[k].x_advance != 0 ? bolden : 0.0);
    }
  }
  out.width = pen;
  return out;
}

TLineLayout LayOutLine(TTextFaces& faces, const std::u32string& line) {
  if (std::any_of(line.begin(), line.end(), NeedsShaping)) return ShapeRuns(faces, line);
  return GlyphForGlyph(faces, line);
}

// The glyphs of a line (left to right) that join its underline bar as one shape, in their
// order: each glyph that crosses the bar, and each that meets a glyph before it that joined.
// Only glyphs whose boxes reach one another are compared, so a line costs in proportion to its
// glyphs.
std::vector<std::size_t> GlyphsJoiningTheBar(const std::vector<QPainterPath>& glyphs,
                                             const QPainterPath& bar) {
  std::vector<std::size_t> joining;
  std::multimap<double, std::size_t> byRight;  // the glyphs that joined, by their boxes' right edges
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const QRectF box = glyphs[i].controlPointRect();
    bool joins = glyphs[i].intersects(bar);
    for (auto it = byRight.lower_bound(box.left()); !joins && it != byRight.end(); ++it)
      joins = glyphs[i].intersects(glyphs[it->second]);
    if (!joins) continue;
    joining.push_back(i);
    byRight.emplace(box.right(), i);
  }
  return joining;
}

// The chosen glyphs as one path, every one winding as TrueType outlines do once turned y
// downwards, which is against the bar's rectangle: Qt's union of the bar with a glyph that winds
// as the bar does fills the glyph's counters, and glyphs of faces that wind either way would
// cancel where they overlap.
QPainterPath GlyphsWoundForTheBar(const std::vector<QPainterPath>& glyphs,
                                  const std::vector<bool>& postScriptWound,
                                  const std::vector<std::size_t>& chosen) {
  QPainterPath all;
  all.setFillRule(Qt::WindingFill);
  for (const std::size_t i : chosen) all.addPath(postScriptWound[i] ? glyphs[i].toReversed() : glyphs[i]);
  return all;
}

// Points along the bar's long sides, at most one for each glyph of the line and none closer
// than step: the union sorts segments into boxes, and two sides that span the whole line would
// be compared with every segment of the text.
std::vector<double> BarCorners(const QRectF& bar, double step, std::size_t glyphs) {
  std::vector<double> xs;
  step = std::max(step, bar.width() / double(glyphs + 1));
  for (std::size_t k = 1; bar.left() + double(k) * step < bar.right(); ++k)
    xs.push_back(bar.left() + double(k) * step);
  return xs;
}

// The bar's rectangle as addRect draws it, with a corner at each of xs on its long sides.
QPainterPath BarWithCorners(const QRectF& bar, const std::vector<double>& xs) {
  QPainterPath p;
  p.moveTo(bar.left(), bar.top());
  for (const double x : xs) p.lineTo(x, bar.top());
  p.lineTo(bar.right(), bar.top());
  p.lineTo(bar.right(), bar.bottom());
  for (auto x = xs.rbegin(); x != xs.rend(); ++x) p.lineTo(*x, bar.bottom());
  p.lineTo(bar.left(), bar.bottom());
  p.closeSubpath();
  return p;
}

// The united outline without the corners BarWithCorners put on the bar's sides where they
// stayed between two points of the same side: the outline is then the one the plain rectangle
// gives, and a turned caption gets no kinks where the corners would round.
QPainterPath WithoutBarCorners(const QPainterPath& united, const QRectF& bar, const std::vector<double>& xs) {
  QPainterPath out;
  out.setFillRule(Qt::WindingFill);
  const int n = united.elementCount();
  for (int i = 0; i < n; ++i) {
    const QPainterPath::Element e = united.elementAt(i);
    if (e.type == QPainterPath::MoveToElement) {
      out.moveTo(e.x, e.y);
      continue;
    }
    if (e.type != QPainterPath::LineToElement) return united;  // the union draws straight lines only
    const bool onSide =
        (e.y == bar.top() || e.y == bar.bottom()) && std::binary_search(xs.begin(), xs.end(), e.x);
    const bool between = i + 1 < n && united.elementAt(i + 1).type == QPainterPath::LineToElement &&
                         united.elementAt(i - 1).y == e.y && united.elementAt(i + 1).y == e.y;
    if (!(onSide && between)) out.lineTo(e.x, e.y);
  }
  return out;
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
  // Whether each glyph winds as PostScript outlines do (TrueType ones wind the other way).
  std::vector<std::vector<bool>> linePostScriptWound(lines.size());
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
        linePostScriptWound[li].push_back(FT_Outline_Get_Orientation(&glyphSlot->outline) ==
                                          FT_ORIENTATION_POSTSCRIPT);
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
      const QRectF barRect(dx, double(li) * lineHeight - (pos + thick / 2) * scale, widths[li],
                           thick * scale);
      QPainterPath bar;
      bar.addRect(barRect);
      // A union, not an added contour: glyph contours may wind either way. The glyphs that
      // join the bar are united with it in one step.
      const std::vector<std::size_t> joining = GlyphsJoiningTheBar(shapes, bar);
      if (!joining.empty()) {
        const std::vector<double> corners = BarCorners(barRect, emPixels, shapes.size());
        bar = WithoutBarCorners(BarWithCorners(barRect, corners)
                                    .united(GlyphsWoundForTheBar(shapes, linePostScriptWound[li], joining)),
                                barRect, corners);
      }
      bar.setFillRule(Qt::WindingFill);
      std::vector<QPainterPath> apart;
      apart.reserve(shapes.size() - joining.size() + 1);
      for (std::size_t i = 0, k = 0; i < shapes.size(); ++i) {
        if (k < joining.size() && joining[k] == i)
          ++k;
        else
          apart.push_back(std::move(shapes[i]));
      }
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
