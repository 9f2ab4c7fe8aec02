#include "core/drawing/OutlineRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumetra {

namespace {

// A FreeType library per thread: handles are not shared between threads.
struct ThreadLibrary {
  FT_Library lib = nullptr;
  ThreadLibrary() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~ThreadLibrary() {
    if (lib) FT_Done_FreeType(lib);
  }
};

FT_Library RasterLibrary() {
  thread_local ThreadLibrary t;
  return t.lib;
}

// An outline's points are counted in 16 bits; batches stay below that. A fill takes as many
// contours at once as fit: a hole (a letter's counter) is one only beside the contour around it,
// and the shape of a long underlined line runs to many thousand points.
constexpr std::size_t kFillBatchPoints = 32000;
constexpr std::size_t kStrokeBatchPoints = 2000;
constexpr std::size_t kMaxOutlinePoints = 32000;

struct Contour {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
};

FT_Pos To26(double v) {
  const double s = std::round(v * 64.0);
  return FT_Pos(std::clamp(s, -1.0e9, 1.0e9));
}

// Contours of the path; y is negated so that FreeType's upward y runs down the bitmap.
std::vector<Contour> Contours(const QPainterPath& path) {
  std::vector<Contour> out;
  Contour cur;
  auto flush = [&] {
    if (cur.points.size() >= 2 && cur.points.size() <= kMaxOutlinePoints) out.push_back(std::move(cur));
    cur = Contour{};
  };
  auto add = [&](const QPainterPath::Element& e, char tag) {
    cur.points.push_back({To26(e.x), To26(-e.y)});
    cur.tags.push_back(tag);
  };
  const int n = path.elementCount();
  for (int i = 0; i < n; ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        flush();
        add(e, FT_CURVE_TAG_ON);
        break;
      case QPainterPath::LineToElement:
        add(e, FT_CURVE_TAG_ON);
        break;
      case QPainterPath::CurveToElement:
        if (i + 2 < n) {
          add(e, FT_CURVE_TAG_CUBIC);
          add(path.elementAt(i + 1), FT_CURVE_TAG_CUBIC);
          add(path.elementAt(i + 2), FT_CURVE_TAG_ON);
        }
        i += 2;
        break;
      case QPainterPath::CurveToDataElement:
        break;
    }
  }
  flush();
  return out;
}

struct SpanTarget {
  TBitmap32* dst;
  const TOutlinePaint* paint;
};

inline TColor32 WithCoverage(TColor32 c, unsigned coverage) {
  const std::uint32_t a = ((c >> 24) * coverage + 127) / 255;
  return (c & 0x00FFFFFFu) | (a << 24);
}

void Spans(int y, int count, const FT_Span* spans, void* user) {
  const auto* t = static_cast<const SpanTarget*>(user);
  TBitmap32& dst = *t->dst;
  const TOutlinePaint& paint = *t->paint;
  const int row = -y - 1;
  if (row < 0 || row >= dst.Height()) return;
  TColor32* line = dst.ScanLine(row);
  const int w = dst.Width();
  for (int s = 0; s < count; ++s) {
    const int x0 = std::max(0, int(spans[s].x));
    const int x1 = std::min(w, int(spans[s].x) + int(spans[s].len));
    const unsigned cov = spans[s].coverage;
    switch (paint.kind) {
      case TOutlinePaint::Kind::Solid: {
        const TColor32 c = WithCoverage(paint.color, cov);
        if ((c >> 24) == 255) {
          std::fill(line + x0, line + std::max(x0, x1), c);
        } else {
          for (int x = x0; x < x1; ++x) line[x] = BlendOver(c, line[x]);
        }
        break;
      }
      case TOutlinePaint::Kind::Gradient: {
        const double base = (row + 0.5) * paint.dy + paint.t0;
        for (int x = x0; x < x1; ++x) {
          const double t = std::clamp((x + 0.5) * paint.dx + base, 0.0, 1.0);
          line[x] = BlendOver(WithCoverage(paint.ramp[std::size_t(t * 255.0 + 0.5)], cov), line[x]);
        }
        break;
      }
      case TOutlinePaint::Kind::Texture: {
        const TBitmap32& tex = *paint.texture;
        const TColor32* trow = tex.ScanLine(row % tex.Height());
        const int tw = tex.Width();
        for (int x = x0; x < x1; ++x) line[x] = BlendOver(WithCoverage(trow[x % tw], cov), line[x]);
        break;
      }
    }
  }
}

// Outlines wider than this many pixels are drawn in strips of it. The rasteriser keeps the cells
// of a band of rows in a pool of fixed size, and one row of a wide outline with many edges (a
// long underlined line joined to its letters) can need more cells than the pool holds: the
// rows not drawn by then are lost. A row of a strip has at most one cell more than its pixels.
constexpr FT_Pos kStripPixels = 256;

void Render(TBitmap32& dst, FT_Outline& outline, const TOutlinePaint& paint) {
  SpanTarget target{&dst, &paint};
  FT_Raster_Params params{};
  params.source = &outline;
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = Spans;
  params.user = &target;
  params.clip_box = {0, -FT_Pos(dst.Height()), FT_Pos(dst.Width()), 0};
  FT_BBox box{};
  FT_Outline_Get_CBox(&outline, &box);
  const FT_Pos left = std::max<FT_Pos>(0, box.xMin >> 6),
               right = std::min<FT_Pos>(dst.Width(), (box.xMax + 63) >> 6);
  if (right - left <= kStripPixels) {
    FT_Outline_Render(RasterLibrary(), &outline, &params);
    return;
  }
  // The cells left of a strip add up in the column before it and those right of it are left out,
  // so each pixel of a strip is covered as in one pass over the whole outline.
  for (FT_Pos x = left; x < right; x += kStripPixels) {
    params.clip_box.xMin = x;
    params.clip_box.xMax = std::min(x + kStripPixels, right);
    FT_Outline_Render(RasterLibrary(), &outline, &params);
  }
}

// An FT_Outline viewing the contours [begin, end).
struct OutlineView {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;
  FT_Outline outline{};
  OutlineView(const std::vector<Contour>& c, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      points.insert(points.end(), c[i].points.begin(), c[i].points.end());
      tags.insert(tags.end(), c[i].tags.begin(), c[i].tags.end());
      ends.push_back(short(points.size() - 1));
    }
    outline.n_contours = short(ends.size());
    outline.n_points = short(points.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = ends.data();
    outline.flags = FT_OUTLINE_NONE;
  }
};

// Calls fn(begin, end) for runs of contours holding at most limit points together.
template <class F>
void Batches(const std::vector<Contour>& c, std::size_t limit, F fn) {
  std::size_t begin = 0, points = 0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (points > 0 && points + c[i].points.size() > limit) {
      fn(begin, i);
      begin = i;
      points = 0;
    }
    points += c[i].points.size();
  }
  if (begin < c.size()) fn(begin, c.size());
}

void StrokeRange(TBitmap32& dst, const std::vector<Contour>& c, std::size_t begin, std::size_t end,
                 FT_Stroker stroker, const TOutlinePaint& paint) {
  OutlineView view(c, begin, end);
  if (FT_Stroker_ParseOutline(stroker, &view.outline, false) != 0) return;
  FT_UInt np = 0, nc = 0;
  if (FT_Stroker_GetCounts(stroker, &np, &nc) != 0) return;
  if (np > kMaxOutlinePoints || nc > kMaxOutlinePoints) {
    // Round joins multiply the points; halve the run until the stroke fits an outline.
    if (end - begin > 1) {
      const std::size_t mid = begin + (end - begin) / 2;
      StrokeRange(dst, c, begin, mid, stroker, paint);
      StrokeRange(dst, c, mid, end, stroker, paint);
    }
    return;
  }
  std::vector<FT_Vector> points(np);
  std::vector<char> tags(np);
  std::vector<short> ends(nc);
  FT_Outline out{};
  out.points = points.data();
  out.tags = tags.data();
  out.contours = ends.data();
  out.n_points = 0;
  out.n_contours = 0;
  FT_Stroker_Export(stroker, &out);
  Render(dst, out, paint);
}

}  // namespace

TOutlinePaint LinearGradientPaint(double x0, double y0, double x1, double y1, const TColor32* colors,
                                  int count) {
  TOutlinePaint p;
  p.kind = TOutlinePaint::Kind::Gradient;
  const double vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
  if (len2 > 0) {
    p.dx = vx / len2;
    p.dy = vy / len2;
    p.t0 = -(x0 * vx + y0 * vy) / len2;
  }
  for (int i = 0; i < 256; ++i) {
    if (count <= 1) {
      p.ramp[std::size_t(i)] = count == 1 ? colors[0] : 0;
      continue;
    }
    const double pos = i / 255.0 * (count - 1);
    const int k = std::min(int(pos), count - 2);
    const double f = pos - k;
    const TColor32 a = colors[k], b = colors[k + 1];
    auto mix = [f](std::uint32_t ca, std::uint32_t cb) {
      return std::uint32_t(std::lround(ca + (double(cb) - ca) * f));
    };
    p.ramp[std::size_t(i)] = (mix(a >> 24, b >> 24) << 24) | (mix((a >> 16) & 0xFF, (b >> 16) & 0xFF) << 16) |
                             (mix((a >> 8) & 0xFF, (b >> 8) & 0xFF) << 8) | mix(a & 0xFF, b & 0xFF);
  }
  return p;
}

void FillOutline(TBitmap32& dst, const QPainterPath& path, const TOutlinePaint& paint) {
  if (dst.Empty() || !RasterLibrary()) return;
  if (paint.kind == TOutlinePaint::Kind::Texture && (!paint.texture || paint.texture->Empty())) return;
  const std::vector<Contour> c = Contours(path);
  Batches(c, kFillBatchPoints, [&](std::size_t b, std::size_t e) {
    OutlineView view(c, b, e);
    Render(dst, view.outline, paint);
  });
}

void StrokeOutline(TBitmap32& dst, const QPainterPath& path, double width, const TOutlinePaint& paint) {
  if (dst.Empty() || !(width > 0) || !RasterLibrary()) return;
  if (paint.kind == TOutlinePaint::Kind::Texture && (!paint.texture || paint.texture->Empty())) return;
  FT_Stroker stroker = nullptr;
  if (FT_Stroker_New(RasterLibrary(), &stroker) != 0) return;
  FT_Stroker_Set(stroker, To26(width / 2), FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
  const std::vector<Contour> c = Contours(path);
  Batches(c, kStrokeBatchPoints,
          [&](std::size_t b, std::size_t e) { StrokeRange(dst, c, b, e, stroker, paint); });
  FT_Stroker_Done(stroker);
}

}  // namespace lumetra
