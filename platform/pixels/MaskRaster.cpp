#include "platform/pixels/MaskRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace lumetra {

namespace {

constexpr int kCoordLimit = 1 << 28;

int ClampCoord(int v) {
  return std::clamp(v, -kCoordLimit, kCoordLimit);
}
TPoint ClampPoint(TPoint p) {
  return {ClampCoord(p.X), ClampCoord(p.Y)};
}

// floor(n / d) and ceil(n / d) for d > 0.
std::int64_t FloorDiv(std::int64_t n, std::int64_t d) {
  std::int64_t q = n / d;
  if ((n % d != 0) && (n < 0)) --q;
  return q;
}
std::int64_t CeilDiv(std::int64_t n, std::int64_t d) {
  return -FloorDiv(-n, d);
}

}  // namespace

void TMaskCanvas::SetClipRect(const TRect& r) noexcept {
  clip_ = IntersectRect(r, TRect{0, 0, mask_->Width(), mask_->Height()});
}

void TMaskCanvas::Span(int y, int x0, int x1) noexcept {
  if (y < clip_.Top || y >= clip_.Bottom) return;
  x0 = std::max(x0, clip_.Left);
  x1 = std::min(x1, clip_.Right);
  if (x0 < x1) std::memset(mask_->ScanLine(y) + x0, Value, std::size_t(x1 - x0));
}

void TMaskCanvas::FillSpan(int y, std::int64_t x0, std::int64_t x1) noexcept {
  if (x0 < x1)
    Span(y, int(std::clamp<std::int64_t>(x0, clip_.Left, clip_.Right)),
         int(std::clamp<std::int64_t>(x1, clip_.Left, clip_.Right)));
}

void TMaskCanvas::FillRect(const TRect& r) noexcept {
  const TRect c = IntersectRect(r, clip_);
  for (int y = c.Top; y < c.Bottom; ++y) Span(y, c.Left, c.Right);
}

void TMaskCanvas::Pixel(int x, int y) noexcept {
  if (x >= clip_.Left && x < clip_.Right && y >= clip_.Top && y < clip_.Bottom) mask_->ScanLine(y)[x] = Value;
}

void TMaskCanvas::Line(TPoint a, TPoint b, bool includeEnd) noexcept {
  if (clip_.IsEmpty()) return;
  a = ClampPoint(a);
  b = ClampPoint(b);
  const bool xMajor = std::abs(std::int64_t(b.X) - a.X) >= std::abs(std::int64_t(b.Y) - a.Y);
  // Walk the major axis as "u", the minor as "v"; transposed for y-major lines.
  const std::int64_t ua = xMajor ? a.X : a.Y, va = xMajor ? a.Y : a.X;
  const std::int64_t ub = xMajor ? b.X : b.Y, vb = xMajor ? b.Y : b.X;
  const std::int64_t du = ub - ua, dv = vb - va;
  const std::int64_t n = std::abs(du);  // steps from a to b
  const std::int64_t last = includeEnd ? n : n - 1;
  if (last < 0) return;
  const int su = du >= 0 ? 1 : -1;
  const int uLo = xMajor ? clip_.Left : clip_.Top, uHi = xMajor ? clip_.Right : clip_.Bottom;
  const int vLo = xMajor ? clip_.Top : clip_.Left, vHi = xMajor ? clip_.Bottom : clip_.Right;

  // Steps t whose u = ua + su * t lies inside [uLo, uHi).
  std::int64_t t0, t1;
  if (su > 0) {
    t0 = std::max<std::int64_t>(0, uLo - ua);
    t1 = std::min<std::int64_t>(last, uHi - 1 - ua);
  } else {
    t0 = std::max<std::int64_t>(0, ua - (uHi - 1));
    t1 = std::min<std::int64_t>(last, ua - uLo);
  }
  if (t0 > t1) return;

  if (n == 0) {  // a single point
    Pixel(a.X, a.Y);
    return;
  }
  // v(t) = va + floor((2 dv t + n) / 2n), kept as quotient and remainder.
  const std::int64_t d = 2 * n;
  std::int64_t num = 2 * dv * t0 + n;
  std::int64_t q = FloorDiv(num, d);
  std::int64_t r = num - q * d;
  const std::int64_t step = 2 * dv;
  for (std::int64_t t = t0; t <= t1; ++t) {
    const std::int64_t u = ua + su * t, v = va + q;
    if (v >= vLo && v < vHi) {
      if (xMajor)
        mask_->ScanLine(int(v))[u] = Value;
      else
        mask_->ScanLine(int(u))[v] = Value;
    }
    r += step;
    if (r >= d) {
      r -= d;
      ++q;
    } else if (r < 0) {
      r += d;
      --q;
    }
  }
}

void TMaskCanvas::Polyline(std::span<const TPoint> points, bool includeLast) noexcept {
  if (points.empty()) return;
  for (std::size_t i = 1; i < points.size(); ++i) Line(points[i - 1], points[i], false);
  if (includeLast) Pixel(points.back().X, points.back().Y);
}

void TMaskCanvas::FillPolygon(std::span<const TPoint> points, TFillRule rule) {
  if (points.size() < 3 || clip_.IsEmpty()) return;
  struct Edge {
    std::int64_t xTop, yTop, dx, dy;  // from the upper end, dy > 0
    int dir;                          // +1 downward, -1 upward
  };
  std::vector<Edge> edges;
  edges.reserve(points.size());
  int yMin = kCoordLimit, yMax = -kCoordLimit;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const TPoint p = ClampPoint(points[i]), q = ClampPoint(points[(i + 1) % points.size()]);
    if (p.Y == q.Y) continue;  // horizontal edges never cross a row's centre line
    const bool down = q.Y > p.Y;
    const TPoint top = down ? p : q, bottom = down ? q : p;
    edges.push_back(
        {top.X, top.Y, std::int64_t(bottom.X) - top.X, std::int64_t(bottom.Y) - top.Y, down ? 1 : -1});
    yMin = std::min(yMin, top.Y);
    yMax = std::max(yMax, bottom.Y);
  }
  const int rowBegin = std::max(yMin, clip_.Top), rowEnd = std::min(yMax, clip_.Bottom);
  struct Crossing {
    std::int64_t x;  // first pixel column whose centre is right of (or on) the edge
    int dir;
  };
  std::vector<Crossing> xs;
  for (int y = rowBegin; y < rowEnd; ++y) {
    xs.clear();
    for (const Edge& e : edges) {
      // The row's centre line y + 0.5 crosses edges with yTop <= y < yTop + dy.
      if (y < e.yTop || y >= e.yTop + e.dy) continue;
      // ceil(x(y + 0.5) - 0.5) with x(Y) = xTop + (Y - yTop) dx / dy.
      const std::int64_t num = (2 * (y - e.yTop) + 1) * e.dx + 2 * e.xTop * e.dy - e.dy;
      xs.push_back({CeilDiv(num, 2 * e.dy), e.dir});
    }
    std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    int winding = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      winding += rule == TFillRule::EvenOdd ? 1 : xs[i].dir;
      const bool inside = rule == TFillRule::EvenOdd ? (winding & 1) != 0 : winding != 0;
      if (inside && xs[i].x < xs[i + 1].x) {
        const int x0 = int(std::clamp<std::int64_t>(xs[i].x, clip_.Left, clip_.Right));
        const int x1 = int(std::clamp<std::int64_t>(xs[i + 1].x, clip_.Left, clip_.Right));
        Span(y, x0, x1);
      }
    }
  }
}

void TMaskCanvas::Polygon(std::span<const TPoint> points, TFillRule rule) {
  if (points.empty()) return;
  FillPolygon(points, rule);
  for (std::size_t i = 0; i < points.size(); ++i) Line(points[i], points[(i + 1) % points.size()], true);
}

bool TMaskCanvas::EllipseRowSpan(const TRect& bounds, int y, std::int64_t& x0, std::int64_t& x1) noexcept {
  const std::int64_t l = ClampCoord(bounds.Left), t = ClampCoord(bounds.Top);
  const std::int64_t rgt = ClampCoord(bounds.Right), b = ClampCoord(bounds.Bottom);
  const std::int64_t a = rgt - l, h = b - t;  // full width and height
  if (a <= 0 || h <= 0 || y < t || y >= b) return false;
  // In doubled coordinates about the centre, pixel (x, y) is X = 2x + 1 - (l + r),
  // Y = 2y + 1 - (t + b), and it is inside when X^2 h^2 + Y^2 a^2 <= a^2 h^2.
  const std::int64_t Y = 2 * std::int64_t(y) + 1 - (t + b);  // |Y| < h
  std::int64_t m;  // the largest X >= 0 with X^2 h^2 <= a^2 h^2 - Y^2 a^2
  if (a == h && a <= (1 << 15)) {
    // A circle: X^2 <= a^2 - Y^2.
    const std::int64_t rest = a * a - Y * Y;
    if (rest < 0) return false;
    m = std::int64_t(std::sqrt(double(rest)));
    while (m > 0 && m * m > rest) --m;
    while ((m + 1) * (m + 1) <= rest) ++m;
  } else if (a <= (1 << 15) && h <= (1 << 15)) {
    // Every product below 2^62: plain 64-bit arithmetic (the common case, and the fast one).
    const std::int64_t a2 = a * a, h2 = h * h;
    const std::int64_t rest = a2 * h2 - Y * Y * a2;
    if (rest < 0) return false;
    m = std::int64_t(std::sqrt(double(rest) / double(h2)));
    while (m > 0 && m * m * h2 > rest) --m;
    while ((m + 1) * (m + 1) * h2 <= rest) ++m;
  } else {
    using i128 = __int128;
    const i128 a2 = i128(a) * a, h2 = i128(h) * h, lim = a2 * h2;
    const i128 rest = lim - i128(Y) * Y * a2;
    if (rest < 0) return false;
    m = std::int64_t(std::sqrt(double(rest) / double(h2)));
    while (m > 0 && i128(m) * m * h2 > rest) --m;
    while (i128(m + 1) * (m + 1) * h2 <= rest) ++m;
  }
  // Columns with |2x + 1 - (l + r)| <= m.
  x0 = CeilDiv(l + rgt - m - 1, 2);
  x1 = FloorDiv(l + rgt + m - 1, 2) + 1;
  return x0 < x1;
}

void TMaskCanvas::FillEllipse(const TRect& bounds) noexcept {
  const int y0 = std::max(ClampCoord(bounds.Top), clip_.Top);
  const int y1 = std::min(ClampCoord(bounds.Bottom), clip_.Bottom);
  std::int64_t x0, x1;
  for (int y = y0; y < y1; ++y)
    if (EllipseRowSpan(bounds, y, x0, x1))
      Span(y, int(std::clamp<std::int64_t>(x0, clip_.Left, clip_.Right)),
           int(std::clamp<std::int64_t>(x1, clip_.Left, clip_.Right)));
}

void TMaskCanvas::FillEllipseRing(const TRect& outer, const TRect& inner) noexcept {
  const int y0 = std::max(ClampCoord(outer.Top), clip_.Top);
  const int y1 = std::min(ClampCoord(outer.Bottom), clip_.Bottom);
  std::int64_t x0, x1, i0, i1;
  for (int y = y0; y < y1; ++y) {
    if (!EllipseRowSpan(outer, y, x0, x1)) continue;
    auto put = [&](std::int64_t a, std::int64_t b) {
      if (a < b)
        Span(y, int(std::clamp<std::int64_t>(a, clip_.Left, clip_.Right)),
             int(std::clamp<std::int64_t>(b, clip_.Left, clip_.Right)));
    };
    if (!EllipseRowSpan(inner, y, i0, i1)) {
      put(x0, x1);
      continue;
    }
    put(x0, std::min(x1, i0));
    put(std::max(x0, i1), x1);
  }
}

void TMaskCanvas::FillDisc(int cx, int cy, int r) noexcept {
  if (r <= 0) return;
  cx = ClampCoord(cx);
  cy = ClampCoord(cy);
  r = std::min(r, kCoordLimit);
  FillEllipse({cx - r, cy - r, cx + r, cy + r});
}

}  // namespace lumetra
