#include "core/drawing/GlyphOutlines.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <QString>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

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

struct FontState {
  FT_Library library = nullptr;
  std::map<std::tuple<std::string, bool, bool>, TFontFace> matches;
  std::map<std::pair<std::string, int>, std::unique_ptr<FT_FaceRec_, FaceCloser>> faces;
  FontState() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~FontState() {
    faces.clear();
    if (library) FT_Done_FreeType(library);
  }
};

FontState& State() {
  static FontState s;
  return s;
}

TFontFace MatchLocked(const std::string& family, bool bold, bool italic) {
  TFontFace out;
  FcPattern* pat = FcPatternCreate();
  if (!pat) return out;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!match) return out;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
    out.File = reinterpret_cast<const char*>(file);
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcChar8* fam = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
      out.Family = reinterpret_cast<const char*>(fam);
    out.Index = index;
  }
  FcPatternDestroy(match);
  return out;
}

FT_Face OpenFaceLocked(const TFontFace& f);

TFontFace FindLocked(const std::string& family, bool bold, bool italic) {
  FontState& s = State();
  const auto key = std::make_tuple(family, bold, italic);
  if (auto it = s.matches.find(key); it != s.matches.end()) return it->second;
  TFontFace f = MatchLocked(family, bold, italic);
  // fontconfig reports the wanted style for a face it would embolden or slant itself, so
  // the face's own flags decide what must be made.
  if (FT_Face face = OpenFaceLocked(f)) {
    bool faceBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF)
      faceBold = faceBold || os2->usWeightClass >= 600;
    f.SynthBold = bold && !faceBold;
    f.SynthItalic = italic && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
  }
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
  const QString q = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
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

}  // namespace

TFontFace FindFontFace(const std::string& family, bool bold, bool italic) {
  std::lock_guard<std::mutex> lock(FontLock());
  return FindLocked(family, bold, italic);
}

TTextOutline BuildTextOutline(const std::string& utf8, const std::string& family, double emPixels, int style,
                              TLineAlign align) {
  TTextOutline out;
  std::lock_guard<std::mutex> lock(FontLock());
  const TFontFace f = FindLocked(family, (style & fsBold) != 0, (style & fsItalic) != 0);
  FT_Face face = OpenFaceLocked(f);
  if (!face || !(emPixels > 0)) return out;

  const double em = face->units_per_EM;
  const double scale = emPixels / em;
  // The cell of a line: the face's Windows ascent and descent where it has them.
  double ascent = face->ascender, descent = -double(face->descender);
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent = os2->usWinAscent;
    descent = os2->usWinDescent;
  }
  if (ascent + descent <= 0) {
    ascent = em * 0.9;
    descent = em * 0.2;
  }
  const FT_Pos bolden = f.SynthBold ? FT_Pos(face->units_per_EM / 24) : 0;
  const double shear = f.SynthItalic ? kObliqueShear : 0.0;
  const double lineHeight = (ascent + descent) * scale;

  FT_Outline_Funcs funcs{};
  funcs.move_to = MoveTo;
  funcs.line_to = LineTo;
  funcs.conic_to = ConicTo;
  funcs.cubic_to = CubicTo;

  const std::vector<std::u32string> lines = SplitLines(utf8);
  std::vector<std::vector<QPainterPath>> lineShapes(lines.size());
  std::vector<double> widths(lines.size(), 0.0);
  for (std::size_t li = 0; li < lines.size(); ++li) {
    double pen = 0;  // font units
    FT_UInt prev = 0;
    PathSink sink{nullptr, scale, 0, li * lineHeight, shear};
    for (char32_t c : lines[li]) {
      const FT_UInt gi = FT_Get_Char_Index(face, FT_ULong(c));
      if (prev && gi && FT_HAS_KERNING(face)) {
        FT_Vector k{};
        if (FT_Get_Kerning(face, prev, gi, FT_KERNING_UNSCALED, &k) == 0) pen += double(k.x);
      }
      prev = gi;
      if (FT_Load_Glyph(
              face, gi,
              FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM) != 0)
        continue;
      FT_GlyphSlot slot = face->glyph;
      if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
        if (bolden) FT_Outline_Embolden(&slot->outline, bolden);
        sink.ox = pen * scale;
        QPainterPath glyph;
        glyph.setFillRule(Qt::WindingFill);
        sink.path = &glyph;
        FT_Outline_Decompose(&slot->outline, &funcs, &sink);
        glyph.closeSubpath();
        lineShapes[li].push_back(std::move(glyph));
      }
      pen += double(slot->metrics.horiAdvance) + double(bolden);
    }
    widths[li] = pen * scale;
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
      if (bolden) thick += double(bolden);
      QPainterPath bar;
      const double top = li * lineHeight - (pos + thick / 2) * scale;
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
