#include "core/drawing/OutlineRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <limits>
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

// An outline's points and contours are counted in 16 bits (FT_Outline's n_points and
// n_contours are shorts), so one pass of the rasteriser or the stroker takes at most that
// many. A shape beyond it (the shape of a long underlined line, letters and bar joined) is
// drawn tile by tile, each tile from the part of the shape that reaches it (see Reduce).
constexpr std::size_t kStrokeBatchPoints = 2000;
constexpr std::size_t kMaxOutlinePoints = 32000;

// Points of a contour are boxed in chunks of this many, so that a tile is told which segments
// of a long contour lie beside it without looking at each point.
constexpr std::size_t kChunkPoints = 64;

struct Contour {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  FT_BBox box{};
  std::vector<std::size_t> starts;  // the points on the curve: where segments start
  std::vector<FT_BBox> chunks;      // boxes of points [64 i, 64 i + 64)
};

FT_BBox BoxOfPoints(const FT_Vector* p, std::size_t n) {
  FT_BBox b{p[0].x, p[0].y, p[0].x, p[0].y};
  for (std::size_t i = 1; i < n; ++i) {
    b.xMin = std::min(b.xMin, p[i].x);
    b.yMin = std::min(b.yMin, p[i].y);
    b.xMax = std::max(b.xMax, p[i].x);
    b.yMax = std::max(b.yMax, p[i].y);
  }
  return b;
}

FT_Pos To26(double v) {
  const double s = std::round(v * 64.0);
  return FT_Pos(std::clamp(s, -1.0e9, 1.0e9));
}

// Contours of the path; y is negated so that FreeType's upward y runs down the bitmap.
std::vector<Contour> Contours(const QPainterPath& path) {
  std::vector<Contour> out;
  Contour cur;
  auto flush = [&] {
    if (cur.points.size() >= 2) {
      const std::size_t n = cur.points.size();
      cur.box = BoxOfPoints(cur.points.data(), n);
      for (std::size_t i = 0; i < n; ++i)
        if (FT_CURVE_TAG(cur.tags[i]) == FT_CURVE_TAG_ON) cur.starts.push_back(i);
      for (std::size_t i = 0; i < n; i += kChunkPoints)
        cur.chunks.push_back(BoxOfPoints(cur.points.data() + i, std::min(kChunkPoints, n - i)));
      out.push_back(std::move(cur));
    }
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
        const TColor32* trow = tex.ScanLine(int((std::int64_t(row) + paint.ty) % tex.Height()));
        const std::int64_t tw = tex.Width();
        for (int x = x0; x < x1; ++x)
          line[x] = BlendOver(WithCoverage(trow[(x + paint.tx) % tw], cov), line[x]);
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

// Columns [x0, x1) and rows [y0, y1) of the bitmap.
struct Tile {
  FT_Pos x0, y0, x1, y1;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

Tile BitmapTile(const TBitmap32& dst) {
  return {0, 0, FT_Pos(dst.Width()), FT_Pos(dst.Height())};
}

// The tile's part that box (26.6, y upwards) reaches, grown by margin.
Tile Within(const Tile& t, const FT_BBox& box, FT_Pos margin) {
  return {std::max(t.x0, (box.xMin - margin) >> 6), std::max(t.y0, -((box.yMax + margin) >> 6) - 1),
          std::min(t.x1, ((box.xMax + margin) >> 6) + 1), std::min(t.y1, -((box.yMin - margin) >> 6))};
}

// Renders outline into the tile's pixels.
void Render(TBitmap32& dst, FT_Outline& outline, const TOutlinePaint& paint, const Tile& clip) {
  SpanTarget target{&dst, &paint};
  FT_Raster_Params params{};
  params.source = &outline;
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = Spans;
  params.user = &target;
  params.clip_box = {clip.x0, -clip.y1, clip.x1, -clip.y0};
  FT_BBox box{};
  FT_Outline_Get_CBox(&outline, &box);
  const FT_Pos left = std::max<FT_Pos>(clip.x0, box.xMin >> 6),
               right = std::min<FT_Pos>(clip.x1, (box.xMax + 63) >> 6);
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

void Render(TBitmap32& dst, FT_Outline& outline, const TOutlinePaint& paint) {
  Render(dst, outline, paint, BitmapTile(dst));
}

// An FT_Outline over points, tags and contour ends of its own.
struct OwnOutline {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;
  FT_Outline outline{};

  // Only of use while Fits(): the ends are shorts.
  void EndContour() { ends.push_back(short(points.size() - 1)); }
  bool Fits() const { return points.size() <= kMaxOutlinePoints && ends.size() <= kMaxOutlinePoints; }
  // Valid while the vectors stay as they are; only when Fits().
  FT_Outline& View() {
    outline.n_contours = short(ends.size());
    outline.n_points = short(points.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = ends.data();
    outline.flags = FT_OUTLINE_NONE;
    return outline;
  }
};

// An FT_Outline viewing the contours [begin, end), which together fit one.
struct OutlineView : OwnOutline {
  OutlineView(const std::vector<Contour>& c, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      points.insert(points.end(), c[i].points.begin(), c[i].points.end());
      tags.insert(tags.end(), c[i].tags.begin(), c[i].tags.end());
      ends.push_back(short(points.size() - 1));
    }
    View();
  }
};

// What of a contour can reach the tile's pixels. A pixel's coverage comes from the edges in it
// and, along its row, from how far the edges left of it rise or fall within the row; edges above,
// below or right of the tile give it nothing. So a run of segments that all lie left of the tile
// (or all right, above or below it) can be replaced by any path between the same two ends that
// stays there, and a contour that lies wholly there can be left out: the tile is covered as the
// whole outline covers it. The first and last segment of such a run are kept and only those
// between become one straight line, so that the joins a stroker makes where the run meets the
// rest of the contour stay as they were; with margin (at least the stroke's width and a pixel
// or two) for a contour to be stroked, whatever the stroker makes of the run also stays where it
// gives the tile nothing.
class Reducer {
 public:
  Reducer(const Tile& t, FT_Pos margin)
      : left_(t.x0 * 64 - margin),
        right_(t.x1 * 64 + margin),
        below_(-t.y1 * 64 - margin),
        above_(-t.y0 * 64 + margin) {}

  // Adds what of c reaches the tile to out.
  void Add(const Contour& c, OwnOutline& out) const {
    const int whole = Where(c.box.xMin, c.box.yMin) & Where(c.box.xMax, c.box.yMax) &
                      Where(c.box.xMin, c.box.yMax) & Where(c.box.xMax, c.box.yMin);
    if (whole != 0) return;  // wholly on one side
    if (c.box.xMin >= left_ && c.box.xMax < right_ && c.box.yMin >= below_ && c.box.yMax < above_) {
      Copy(c, 0, c.points.size(), out);
      out.EndContour();
      return;
    }
    // Segments: from each point on the curve to the next (the last one back to the first).
    const std::vector<std::size_t>& starts_ = c.starts;
    const std::size_t k = starts_.size();
    if (k == 0 || starts_[0] != 0) {
      Copy(c, 0, c.points.size(), out);
      out.EndContour();
      return;
    }
    chunkSide_.resize(c.chunks.size());
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
      const FT_BBox& b = c.chunks[i];
      chunkSide_[i] =
          Where(b.xMin, b.yMin) & Where(b.xMax, b.yMax) & Where(b.xMin, b.yMax) & Where(b.xMax, b.yMin);
    }
    side_.resize(k);
    bool one = true;
    for (std::size_t j = 0; j < k; ++j) {
      const std::size_t end = j + 1 < k ? starts_[j + 1] : c.points.size();
      // A segment within one chunk lies wherever the whole chunk does.
      int m = end < c.points.size() && starts_[j] / kChunkPoints == end / kChunkPoints
                  ? chunkSide_[starts_[j] / kChunkPoints]
                  : 0;
      if (m == 0) {
        m = 15;
        for (std::size_t i = starts_[j]; i <= end && m != 0; ++i) {
          const FT_Vector& v = i < c.points.size() ? c.points[i] : c.points[0];
          m &= Where(v.x, v.y);
        }
      }
      side_[j] = m & -m;  // one side of those the segment lies on
      one = one && side_[j] != 0 && side_[j] == side_[0];
    }
    if (one) return;
    out.points.push_back(c.points[0]);
    out.tags.push_back(c.tags[0]);
    for (std::size_t j = 0; j < k;) {
      std::size_t run = j + 1;
      while (run < k && side_[run] == side_[j]) ++run;
      if (side_[j] != 0 && run - j >= 3) {
        Segment(c, j, out);
        out.points.push_back(c.points[starts_[run - 1]]);
        out.tags.push_back(FT_CURVE_TAG_ON);
        Segment(c, run - 1, out);
      } else {
        for (std::size_t i = j; i < run; ++i) Segment(c, i, out);
      }
      j = run;
    }
    out.EndContour();
  }

 private:
  FT_Pos left_, right_, below_, above_;
  mutable std::vector<int> side_, chunkSide_;

  // The sides of the tile (1 left, 2 right, 4 below, 8 above) on which the point lies.
  int Where(FT_Pos x, FT_Pos y) const {
    return (x < left_ ? 1 : 0) | (x >= right_ ? 2 : 0) | (y < below_ ? 4 : 0) | (y >= above_ ? 8 : 0);
  }

  static void Copy(const Contour& c, std::size_t from, std::size_t to, OwnOutline& out) {
    out.points.insert(out.points.end(), c.points.begin() + std::ptrdiff_t(from),
                      c.points.begin() + std::ptrdiff_t(to));
    out.tags.insert(out.tags.end(), c.tags.begin() + std::ptrdiff_t(from),
                    c.tags.begin() + std::ptrdiff_t(to));
  }

  // The points of segment j after its start; the last segment's end is the contour's start,
  // which closes it.
  static void Segment(const Contour& c, std::size_t j, OwnOutline& out) {
    const std::size_t end = j + 1 < c.starts.size() ? c.starts[j + 1] + 1 : c.points.size();
    Copy(c, c.starts[j] + 1, end, out);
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

FT_BBox BoxOf(const std::vector<Contour>& c, std::size_t begin, std::size_t end) {
  FT_BBox b{std::numeric_limits<FT_Pos>::max(), std::numeric_limits<FT_Pos>::max(),
            std::numeric_limits<FT_Pos>::min(), std::numeric_limits<FT_Pos>::min()};
  for (std::size_t i = begin; i < end; ++i) {
    b.xMin = std::min(b.xMin, c[i].box.xMin);
    b.yMin = std::min(b.yMin, c[i].box.yMin);
    b.xMax = std::max(b.xMax, c[i].box.xMax);
    b.yMax = std::max(b.yMax, c[i].box.yMax);
  }
  return b;
}

// Calls draw(tile) for strips of the tile; draw answers false when the tile is too much for
// one pass, and the tile is then halved, down to single pixels.
template <class F>
void ByTiles(const Tile& t, F draw) {
  if (t.Empty()) return;
  if (t.x1 - t.x0 > kStripPixels) {
    for (FT_Pos x = t.x0; x < t.x1; x += kStripPixels)
      ByTiles(Tile{x, t.y0, std::min(x + kStripPixels, t.x1), t.y1}, draw);
    return;
  }
  if (draw(t)) return;
  if (t.x1 - t.x0 >= t.y1 - t.y0) {
    if (t.x1 - t.x0 < 2) return;
    const FT_Pos mid = t.x0 + (t.x1 - t.x0) / 2;
    ByTiles(Tile{t.x0, t.y0, mid, t.y1}, draw);
    ByTiles(Tile{mid, t.y0, t.x1, t.y1}, draw);
  } else {
    const FT_Pos mid = t.y0 + (t.y1 - t.y0) / 2;
    ByTiles(Tile{t.x0, t.y0, t.x1, mid}, draw);
    ByTiles(Tile{t.x0, mid, t.x1, t.y1}, draw);
  }
}

// The contours [begin, end) filled tile by tile, each tile in one pass from what reaches it.
void FillTiled(TBitmap32& dst, const std::vector<Contour>& c, std::size_t begin, std::size_t end,
               const TOutlinePaint& paint) {
  OwnOutline part;
  ByTiles(Within(BitmapTile(dst), BoxOf(c, begin, end), 0), [&](const Tile& t) {
    part.points.clear();
    part.tags.clear();
    part.ends.clear();
    const Reducer reduce(t, 0);
    for (std::size_t i = begin; i < end; ++i) reduce.Add(c[i], part);
    if (!part.Fits()) return false;
    if (!part.ends.empty()) Render(dst, part.View(), paint, t);
    return true;
  });
}

// Strokes outline and renders the stroke into the tile's pixels; false when the stroke is more
// than one outline holds.
bool StrokeInto(TBitmap32& dst, FT_Outline& outline, FT_Stroker stroker, const TOutlinePaint& paint,
                const Tile& clip) {
  if (FT_Stroker_ParseOutline(stroker, &outline, false) != 0) return true;
  FT_UInt np = 0, nc = 0;
  if (FT_Stroker_GetCounts(stroker, &np, &nc) != 0) return true;
  if (np > kMaxOutlinePoints || nc > kMaxOutlinePoints) return false;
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
  Render(dst, out, paint, clip);
  return true;
}

// One contour too long for a stroke in one pass, stroked tile by tile from what of it comes
// within the margin of each.
void StrokeTiled(TBitmap32& dst, const Contour& c, FT_Stroker stroker, FT_Pos radius,
                 const TOutlinePaint& paint) {
  const FT_Pos margin = 2 * radius + 128;
  OwnOutline part;
  ByTiles(Within(BitmapTile(dst), c.box, radius + 64), [&](const Tile& t) {
    part.points.clear();
    part.tags.clear();
    part.ends.clear();
    Reducer(t, margin).Add(c, part);
    if (!part.Fits()) return false;
    if (part.ends.empty()) return true;
    return StrokeInto(dst, part.View(), stroker, paint, t);
  });
}

void StrokeRange(TBitmap32& dst, const std::vector<Contour>& c, std::size_t begin, std::size_t end,
                 FT_Stroker stroker, FT_Pos radius, const TOutlinePaint& paint) {
  std::size_t points = 0;
  for (std::size_t i = begin; i < end; ++i) points += c[i].points.size();
  if (points <= kMaxOutlinePoints) {
    OutlineView view(c, begin, end);
    if (StrokeInto(dst, view.outline, stroker, paint, BitmapTile(dst))) return;
  }
  // Round joins multiply the points; halve the run until the stroke fits an outline, and draw
  // a single contour whose stroke does not in tiles.
  if (end - begin > 1) {
    const std::size_t mid = begin + (end - begin) / 2;
    StrokeRange(dst, c, begin, mid, stroker, radius, paint);
    StrokeRange(dst, c, mid, end, stroker, radius, paint);
  } else {
    StrokeTiled(dst, c[begin], stroker, radius, paint);
  }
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
  if (c.empty()) return;
  std::size_t points = 0;
  for (const Contour& k : c) points += k.points.size();
  if (points <= kMaxOutlinePoints) {
    OutlineView view(c, 0, c.size());
    Render(dst, view.outline, paint);
  } else {
    FillTiled(dst, c, 0, c.size(), paint);
  }
}

void StrokeOutline(TBitmap32& dst, const QPainterPath& path, double width, const TOutlinePaint& paint) {
  if (dst.Empty() || !(width > 0) || !RasterLibrary()) return;
  if (paint.kind == TOutlinePaint::Kind::Texture && (!paint.texture || paint.texture->Empty())) return;
  FT_Stroker stroker = nullptr;
  if (FT_Stroker_New(RasterLibrary(), &stroker) != 0) return;
  const FT_Pos radius = To26(width / 2);
  FT_Stroker_Set(stroker, radius, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
  const std::vector<Contour> c = Contours(path);
  Batches(c, kStrokeBatchPoints,
          [&](std::size_t b, std::size_t e) { StrokeRange(dst, c, b, e, stroker, radius, paint); });
  FT_Stroker_Done(stroker);
}

}  // namespace lumetra
