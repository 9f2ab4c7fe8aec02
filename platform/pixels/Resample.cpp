#include "platform/pixels/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// LUMETRA_NO_SIMD builds the portable kernels (to test them on x86-64 too).
#if defined(__SSE2__) && !defined(LUMETRA_NO_SIMD)
#define LUMETRA_PIXELS_SSE2 1
#include <emmintrin.h>
#endif

namespace lumetra {

namespace {

constexpr int kWeightOne = 16384;  // weights are in units of 1/16384
// Vertical pass: sum(byte * weight) >> 7 gives an 8.7 fixed-point value that fits int16.
constexpr int kInterShift = 7;
// Horizontal pass: sum(int16 * weight) carries 7 + 14 fraction bits.
constexpr int kOutShift = 21;

enum class TFilter { Bilinear, Box, Tent };

// Weights of one axis for destination indices [d0, d1). The destination range [dstLo,
// dstLo + srcLen / scale) maps onto source indices [srcLo, srcHi).
TResampleAxis BuildAxis(double dstLo, double scale, int srcLo, int srcHi, int d0, int d1, TFilter filter) {
  const int srcLen = srcHi - srcLo;
  // A destination narrower than a pixel can make the scale huge; no filter needs to reach
  // further than the whole source, and the loops below stay bounded by it.
  const double radius = std::min(scale, double(srcLen));  // of the tent
  double wantTaps = 2;
  if (filter == TFilter::Box) wantTaps = std::ceil(scale) + 1;
  if (filter == TFilter::Tent) wantTaps = std::ceil(2 * radius) + 1;
  const int taps = int(std::clamp(wantTaps, 1.0, double(srcLen)));

  TResampleAxis axis;
  axis.Taps = taps;
  const int n = d1 - d0;
  axis.Start.resize(std::size_t(n));
  axis.Weight.assign(std::size_t(n) * std::size_t(taps), 0);

  std::vector<double> w;  // weights of source indices [lo, lo + w.size())
  for (int i = 0; i < n; ++i) {
    const int d = d0 + i;
    // Unclamped source interval and weights.
    w.clear();
    long long first = 0;
    auto add = [&](long long idx, double weight) {
      if (weight <= 0) return;
      idx = std::clamp<long long>(idx, srcLo, srcHi - 1);  // edge pixels take what lies beyond
      if (w.empty()) first = idx;
      if (idx < first) {
        w.insert(w.begin(), std::size_t(first - idx), 0.0);
        first = idx;
      }
      if (idx - first >= (long long)w.size()) w.resize(std::size_t(idx - first + 1), 0.0);
      w[std::size_t(idx - first)] += weight;
    };
    // Covered pixels map into the source; the clamp only guards the integer conversions.
    const double centre = std::clamp(srcLo + (d + 0.5 - dstLo) * scale, srcLo - 1.0, srcHi + 1.0);
    switch (filter) {
      case TFilter::Bilinear: {
        const double p = centre - 0.5;
        const double f0 = std::floor(p);
        const double f = p - f0;
        add((long long)f0, 1 - f);
        add((long long)f0 + 1, f);
        break;
      }
      case TFilter::Box: {
        // The parts of [a, b) beyond the source fall to its edge pixels.
        const double a = srcLo + (d - dstLo) * scale, b = a + scale;
        add(srcLo, std::min(b, double(srcLo)) - a);
        add(srcHi - 1, b - std::max(a, double(srcHi)));
        const double ka = std::clamp(std::floor(a), double(srcLo), double(srcHi));
        const double kb = std::clamp(std::ceil(b), double(srcLo), double(srcHi));
        for (long long k = (long long)ka; k < (long long)kb; ++k)
          add(k, std::min(b, double(k + 1)) - std::max(a, double(k)));
        break;
      }
      case TFilter::Tent: {
        for (long long k = (long long)std::floor(centre - radius); k <= (long long)std::ceil(centre + radius);
             ++k)
          add(k, 1 - std::abs(k + 0.5 - centre) / radius);
        break;
      }
    }
    if (w.empty()) {  // cannot happen for finite input; keep the edge pixel
      first = srcLo;
      w.assign(1, 1.0);
    }
    // Drop zero weights at both ends so the window fits the tap count.
    std::size_t b = 0, e = w.size();
    while (b + 1 < e && w[b] <= 0) ++b;
    while (e - 1 > b && w[e - 1] <= 0) --e;
    const long long lo = first + (long long)b;
    const int count = int(e - b);
    double sum = 0;
    for (std::size_t k = b; k < e; ++k) sum += w[k];

    int start = int(std::min<long long>(lo, srcHi - taps));
    start = std::max(start, srcLo);
    axis.Start[std::size_t(i)] = start;
    std::int16_t* out = &axis.Weight[std::size_t(i) * std::size_t(taps)];
    // Cumulative rounding: the weights sum to exactly kWeightOne (a flat colour stays flat)
    // and each is within one unit of its exact value, even for thousands of taps.
    double cum = 0;
    int placed = 0;
    for (int k = 0; k < count; ++k) {
      cum += w[b + std::size_t(k)];
      const int upTo = k + 1 == count ? kWeightOne : int(std::lround(cum / sum * kWeightOne));
      const int slot = std::clamp(int(lo - start) + k, 0, taps - 1);
      out[slot] = std::int16_t(out[slot] + (upTo - placed));
      placed = upTo;
    }
  }
  return axis;
}

TFilter FilterFor(TResamplerKind kind, double scale) {
  if (scale <= 1) return TFilter::Bilinear;
  return kind == TResamplerKind::Draft ? TFilter::Box : TFilter::Tent;
}

// Destination indices whose centre lies in [lo, hi), clipped to [clipLo, clipHi).
void CoveredRange(double lo, double hi, int clipLo, int clipHi, int& d0, int& d1) {
  const double a = std::ceil(std::clamp(lo - 0.5, double(clipLo), double(clipHi)));
  const double b = std::ceil(std::clamp(hi - 0.5, double(clipLo), double(clipHi)));
  d0 = int(a);
  d1 = std::max(d0, int(b));
}

#if !defined(LUMETRA_PIXELS_SSE2)
// Vertical pass: inter[j] = sum over taps of rows[t][j] * w[t], in 8.7 fixed point.
template <int N>
void VerticalPass(const std::uint8_t* const* rows, const std::int16_t* w, std::int16_t* inter, int n) {
  int wt[N];
  const std::uint8_t* r[N];
  for (int t = 0; t < N; ++t) {
    wt[t] = w[t];
    r[t] = rows[t];
  }
  for (int j = 0; j < n; ++j) {
    int acc = 1 << (kInterShift - 1);
    for (int t = 0; t < N; ++t) acc += int(r[t][j]) * wt[t];
    inter[j] = std::int16_t(acc >> kInterShift);
  }
}

#endif

#if defined(LUMETRA_PIXELS_SSE2)
// Adds the weighted sum of 16 bytes from column j of each row to a0..a3 (32-bit sums of columns
// j..j+3, j+4..j+7, j+8..j+11, j+12..j+15), two rows at a time through pmaddwd:
// (row t, row t + 1) x (w_t, w_t+1) per byte.
inline void SumRows16Sse2(const std::uint8_t* const* rows, const std::int16_t* w, int taps, int j,
                          __m128i& a0, __m128i& a1, __m128i& a2, __m128i& a3) {
  const __m128i zero = _mm_setzero_si128();
  for (int t = 0; t < taps; t += 2) {
    const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + j));
    const bool pair = t + 1 < taps;
    const __m128i r1 = pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + j)) : zero;
    const std::uint32_t w1 = pair ? std::uint16_t(w[t + 1]) : 0u;
    const __m128i wp = _mm_set1_epi32(int(std::uint16_t(w[t]) | (w1 << 16)));
    // Interleaving the bytes of both rows, then widening, gives (r0, r1) int16 pairs.
    const __m128i lo = _mm_unpacklo_epi8(r0, r1), hi = _mm_unpackhi_epi8(r0, r1);
    a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wp));
    a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wp));
    a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wp));
    a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wp));
  }
}

// Columns as int16 at kInterShift fixed point, from the rows' weighted sums.
void VerticalPassSse2(const std::uint8_t* const* rows, const std::int16_t* w, int taps, std::int16_t* inter,
                      int n) {
  const __m128i round = _mm_set1_epi32(1 << (kInterShift - 1));
  int j = 0;
  for (; j + 16 <= n; j += 16) {
    __m128i a0 = round, a1 = round, a2 = round, a3 = round;
    SumRows16Sse2(rows, w, taps, j, a0, a1, a2, a3);
    const __m128i v0 = _mm_packs_epi32(_mm_srai_epi32(a0, kInterShift), _mm_srai_epi32(a1, kInterShift));
    const __m128i v1 = _mm_packs_epi32(_mm_srai_epi32(a2, kInterShift), _mm_srai_epi32(a3, kInterShift));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(inter + j), v0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(inter + j + 8), v1);
  }
  for (; j < n; ++j) {
    int acc = 1 << (kInterShift - 1);
    for (int t = 0; t < taps; ++t) acc += int(rows[t][j]) * w[t];
    inter[j] = std::int16_t(acc >> kInterShift);
  }
}
#else
void VerticalPassAny(const std::uint8_t* const* rows, const std::int16_t* w, int taps, std::int16_t* inter,
                     int* acc, int n) {
  for (int j = 0; j < n; ++j) acc[j] = 1 << (kInterShift - 1);
  for (int t = 0; t < taps; ++t) {
    const std::uint8_t* r = rows[t];
    const int wt = w[t];
    if (wt == 0) continue;
    for (int j = 0; j < n; ++j) acc[j] += int(r[j]) * wt;
  }
  for (int j = 0; j < n; ++j) inter[j] = std::int16_t(acc[j] >> kInterShift);
}
#endif

#if !defined(LUMETRA_PIXELS_SSE2)
// Horizontal pass over the destination columns of one row.
template <int N>
void HorizontalPass(const std::int16_t* inter, const int* start, const std::int16_t* weight, int colBegin,
                    TColor32* out, int n) {
  for (int i = 0; i < n; ++i) {
    const std::int16_t* p = inter + std::ptrdiff_t(start[i] - colBegin) * 4;
    const std::int16_t* w = weight + std::ptrdiff_t(i) * N;
    int a0 = 1 << (kOutShift - 1), a1 = a0, a2 = a0, a3 = a0;
    for (int t = 0; t < N; ++t) {
      const int wt = w[t];
      a0 += p[4 * t + 0] * wt;
      a1 += p[4 * t + 1] * wt;
      a2 += p[4 * t + 2] * wt;
      a3 += p[4 * t + 3] * wt;
    }
    out[i] = TColor32(a0 >> kOutShift) | (TColor32(a1 >> kOutShift) << 8) |
             (TColor32(a2 >> kOutShift) << 16) | (TColor32(a3 >> kOutShift) << 24);
  }
}

#endif

#if defined(LUMETRA_PIXELS_SSE2)
// pmaddwd takes two taps of all four channels at once: (c_t, c_t+1) x (w_t, w_t+1), the weight
// pairs packed beforehand (TStretchPlan::XPairs). For an odd tap count the last pair reads one
// pixel past the window with weight 0; the intermediate row has slack for it. Pairs > 0 is the
// pair count known at compile time (the loop unrolls); 0 takes it from pairs.
template <int Pairs>
inline __m128i HorizontalPixelSse2(const std::int16_t* p, const std::int32_t* w, int pairs) {
  __m128i acc = _mm_set1_epi32(1 << (kOutShift - 1));
  const int n = Pairs > 0 ? Pairs : pairs;
  for (int k = 0; k < n; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * k));
    const __m128i ab = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(ab, _mm_set1_epi32(w[k])));
  }
  return _mm_srai_epi32(acc, kOutShift);
}

template <int Pairs>
void HorizontalPassSse2(const std::int16_t* inter, const int* start, const std::int32_t* pairsW, int pairs,
                        int colBegin, TColor32* out, int n) {
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    const __m128i a = HorizontalPixelSse2<Pairs>(inter + std::ptrdiff_t(start[i] - colBegin) * 4,
                                                 pairsW + std::ptrdiff_t(i) * pairs, pairs);
    const __m128i b = HorizontalPixelSse2<Pairs>(inter + std::ptrdiff_t(start[i + 1] - colBegin) * 4,
                                                 pairsW + std::ptrdiff_t(i + 1) * pairs, pairs);
    const __m128i px = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), px);
  }
  for (; i < n; ++i) {
    const __m128i a = HorizontalPixelSse2<Pairs>(inter + std::ptrdiff_t(start[i] - colBegin) * 4,
                                                 pairsW + std::ptrdiff_t(i) * pairs, pairs);
    out[i] = TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(a, a), a)));
  }
}
#else
void HorizontalPassAny(const std::int16_t* inter, const int* start, const std::int16_t* weight, int taps,
                       int colBegin, TColor32* out, int n) {
  for (int i = 0; i < n; ++i) {
    const std::int16_t* p = inter + std::ptrdiff_t(start[i] - colBegin) * 4;
    const std::int16_t* w = weight + std::ptrdiff_t(i) * taps;
    int a0 = 1 << (kOutShift - 1), a1 = a0, a2 = a0, a3 = a0;
    for (int t = 0; t < taps; ++t) {
      const int wt = w[t];
      a0 += p[4 * t + 0] * wt;
      a1 += p[4 * t + 1] * wt;
      a2 += p[4 * t + 2] * wt;
      a3 += p[4 * t + 3] * wt;
    }
    out[i] = TColor32(a0 >> kOutShift) | (TColor32(a1 >> kOutShift) << 8) |
             (TColor32(a2 >> kOutShift) << 16) | (TColor32(a3 >> kOutShift) << 24);
  }
}
#endif

}  // namespace

TStretchPlan PlanStretch(TBitmap32& dst, const TFloatRect& dstRect, const TRect& clip, const TBitmap32& src,
                         const TRect& srcRect, TResamplerKind kind, TDrawMode mode) {
  TStretchPlan plan;
  plan.Src = &src;
  plan.Dst = &dst;
  plan.Mode = mode;
  const TRect s = IntersectRect(srcRect, src.BoundsRect());
  const TRect c = IntersectRect(clip, dst.BoundsRect());
  if (s.IsEmpty() || c.IsEmpty() || &src == &dst) return plan;
  if (!std::isfinite(dstRect.Left) || !std::isfinite(dstRect.Top) || !std::isfinite(dstRect.Right) ||
      !std::isfinite(dstRect.Bottom))
    return plan;
  const double dw = dstRect.Width(), dh = dstRect.Height();
  // Thinner than a millionth of a pixel: nothing worth drawing, and the scale stays finite.
  if (!(dw > 1e-6) || !(dh > 1e-6)) return plan;

  int x0, x1, y0, y1;
  CoveredRange(dstRect.Left, dstRect.Right, c.Left, c.Right, x0, x1);
  CoveredRange(dstRect.Top, dstRect.Bottom, c.Top, c.Bottom, y0, y1);
  if (x0 >= x1 || y0 >= y1) return plan;

  const double sx = s.Width() / dw, sy = s.Height() / dh;
  plan.X = BuildAxis(dstRect.Left, sx, s.Left, s.Right, x0, x1, FilterFor(kind, sx));
  plan.Y = BuildAxis(dstRect.Top, sy, s.Top, s.Bottom, y0, y1, FilterFor(kind, sy));
  plan.SrcColBegin = *std::min_element(plan.X.Start.begin(), plan.X.Start.end());
  plan.SrcColEnd = *std::max_element(plan.X.Start.begin(), plan.X.Start.end()) + plan.X.Taps;
  plan.DstArea = {x0, y0, x1, y1};
#if defined(LUMETRA_PIXELS_SSE2)
  const int taps = plan.X.Taps, pairs = (taps + 1) / 2, cols = x1 - x0;
  plan.XPairs.assign(std::size_t(cols) * std::size_t(pairs), 0);
  for (int i = 0; i < cols; ++i)
    for (int t = 0; t < taps; ++t) {
      const auto w =
          std::uint32_t(std::uint16_t(plan.X.Weight[std::size_t(i) * std::size_t(taps) + std::size_t(t)]));
      plan.XPairs[std::size_t(i) * std::size_t(pairs) + std::size_t(t / 2)] |=
          std::int32_t(w << (16 * (t % 2)));
    }
#endif
  return plan;
}

void StretchRows(const TStretchPlan& plan, int rowBegin, int rowEnd) {
  if (plan.Empty()) return;
  rowBegin = std::max(rowBegin, 0);
  rowEnd = std::min(rowEnd, plan.Rows());
  if (rowBegin >= rowEnd) return;

  const int cols = plan.SrcColEnd - plan.SrcColBegin;
  const int n = cols * 4;
  const int outW = plan.DstArea.Width();
  const int ty = plan.Y.Taps, tx = plan.X.Taps;
  std::vector<std::int16_t> inter(std::size_t(n) + 8);
#if !defined(LUMETRA_PIXELS_SSE2)
  std::vector<int> acc(ty > 7 ? std::size_t(n) : 0);
#endif
  std::vector<TColor32> blendRow(plan.Mode == TDrawMode::Blend ? std::size_t(outW) : 0);
  std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(ty));

  for (int r = rowBegin; r < rowEnd; ++r) {
    const int sy = plan.Y.Start[std::size_t(r)];
    for (int t = 0; t < ty; ++t)
      rows[std::size_t(t)] =
          reinterpret_cast<const std::uint8_t*>(plan.Src->ScanLine(sy + t) + plan.SrcColBegin);
    const std::int16_t* wy = &plan.Y.Weight[std::size_t(r) * std::size_t(ty)];
#if defined(LUMETRA_PIXELS_SSE2)
    VerticalPassSse2(rows.data(), wy, ty, inter.data(), n);
#else
    switch (ty) {
      case 1:
        VerticalPass<1>(rows.data(), wy, inter.data(), n);
        break;
      case 2:
        VerticalPass<2>(rows.data(), wy, inter.data(), n);
        break;
      case 3:
        VerticalPass<3>(rows.data(), wy, inter.data(), n);
        break;
      case 4:
        VerticalPass<4>(rows.data(), wy, inter.data(), n);
        break;
      case 5:
        VerticalPass<5>(rows.data(), wy, inter.data(), n);
        break;
      case 6:
        VerticalPass<6>(rows.data(), wy, inter.data(), n);
        break;
      case 7:
        VerticalPass<7>(rows.data(), wy, inter.data(), n);
        break;
      default:
        VerticalPassAny(rows.data(), wy, ty, inter.data(), acc.data(), n);
        break;
    }
#endif

    TColor32* dstRow = plan.Dst->ScanLine(plan.DstArea.Top + r) + plan.DstArea.Left;
    TColor32* out = plan.Mode == TDrawMode::Blend ? blendRow.data() : dstRow;
    const int* xs = plan.X.Start.data();
#if defined(LUMETRA_PIXELS_SSE2)
    const std::int32_t* pw = plan.XPairs.data();
    switch ((tx + 1) / 2) {
      case 1:
        HorizontalPassSse2<1>(inter.data(), xs, pw, 1, plan.SrcColBegin, out, outW);
        break;
      case 2:
        HorizontalPassSse2<2>(inter.data(), xs, pw, 2, plan.SrcColBegin, out, outW);
        break;
      default:
        HorizontalPassSse2<0>(inter.data(), xs, pw, (tx + 1) / 2, plan.SrcColBegin, out, outW);
        break;
    }
#else
    const std::int16_t* wx = plan.X.Weight.data();
    switch (tx) {
      case 1:
        HorizontalPass<1>(inter.data(), xs, wx, plan.SrcColBegin, out, outW);
        break;
      case 2:
        HorizontalPass<2>(inter.data(), xs, wx, plan.SrcColBegin, out, outW);
        break;
      case 3:
        HorizontalPass<3>(inter.data(), xs, wx, plan.SrcColBegin, out, outW);
        break;
      case 4:
        HorizontalPass<4>(inter.data(), xs, wx, plan.SrcColBegin, out, outW);
        break;
      default:
        HorizontalPassAny(inter.data(), xs, wx, tx, plan.SrcColBegin, out, outW);
        break;
    }
#endif
    if (plan.Mode == TDrawMode::Blend) BlendRowOver(blendRow.data(), dstRow, outW);
  }
}

void StretchDraw(TBitmap32& dst, const TFloatRect& dstRect, const TBitmap32& src, TResamplerKind kind,
                 TDrawMode mode) {
  StretchDraw(dst, dstRect, dst.BoundsRect(), src, src.BoundsRect(), kind, mode);
}

void StretchDraw(TBitmap32& dst, const TFloatRect& dstRect, const TRect& clip, const TBitmap32& src,
                 const TRect& srcRect, TResamplerKind kind, TDrawMode mode) {
  const TStretchPlan plan = PlanStretch(dst, dstRect, clip, src, srcRect, kind, mode);
  StretchRows(plan, 0, plan.Rows());
}

TBitmap32 Resize(const TBitmap32& src, int width, int height, TResamplerKind kind) {
  TBitmap32 out;
  if (width < 1 || height < 1 || src.Empty()) return out;
  out.SetSize(width, height);
  StretchDraw(out, TFloatRect{0, 0, double(width), double(height)}, src, kind, TDrawMode::Opaque);
  return out;
}

// ---------------------------------------------------------------------------------------
// Grey masks

namespace {

// One axis of a grey stretch: destination pixel i (0..Count-1) takes Taps source samples from
// Start[i] on, weights in units of 1/16384. The destination span [Pos, Pos + Size) shows the n
// source pixels; pixel centres are mapped, bilinear when the span grows the source, area (box)
// weights when it shrinks it; samples beyond the source take the nearest edge pixel.
struct TGreyAxis {
  int Taps = 0;
  std::vector<int> Start;
  std::vector<int> Weight;
  // Every weight in [0, 16384] and each pixel's weights summing to 16384: the sums of the
  // vector kernels then stay in range. Rounding can leave a weight below 0 in rare cases; such
  // axes take the scalar kernel.
  bool Plain = true;
};

TGreyAxis GreyAxis(int Count, int n, double Pos, double Size) {
  TGreyAxis a;
  const double scale = double(n) / Size;
  a.Taps = scale <= 1 ? 2 : int(std::ceil(scale)) + 1;
  a.Start.resize(std::size_t(Count));
  a.Weight.assign(std::size_t(Count) * std::size_t(a.Taps), 0);
  std::vector<double> w(std::size_t(a.Taps));
  for (int i = 0; i < Count; ++i) {
    int first;
    std::fill(w.begin(), w.end(), 0.0);
    if (scale <= 1) {
      const double q = (i + 0.5 - Pos) * scale - 0.5;
      first = int(std::floor(q));
      const double f = q - first;
      w[0] = 1 - f;
      w[1] = f;
    } else {
      const double s0 = (i - Pos) * scale, s1 = s0 + scale;
      first = int(std::floor(s0));
      for (int t = 0; t < a.Taps; ++t) {
        const double lo = std::max(s0, double(first + t)), hi = std::min(s1, double(first + t + 1));
        w[std::size_t(t)] = hi > lo ? (hi - lo) / scale : 0.0;
      }
    }
    // Clamp sample positions into the source by folding the weight of outside taps onto the edge.
    a.Start[std::size_t(i)] = std::clamp(first, 0, std::max(n - a.Taps, 0));
    int* out = &a.Weight[std::size_t(i) * std::size_t(a.Taps)];
    int sum = 0, last = -1;
    for (int t = 0; t < a.Taps; ++t) {
      const int src = std::clamp(first + t, 0, n - 1);
      const int slot = std::min(src - a.Start[std::size_t(i)], a.Taps - 1);
      const int v = int(std::lround(w[std::size_t(t)] * 16384));
      out[slot] += v;
      sum += v;
      if (v > 0) last = slot;
    }
    if (last >= 0) out[last] += 16384 - sum;  // weights sum to exactly 1
    int total = 0;
    for (int t = 0; t < a.Taps; ++t) {
      if (out[t] < 0 || out[t] > 16384) a.Plain = false;
      total += out[t];
    }
    if (total != 16384) a.Plain = false;
  }
  return a;
}

// The reference kernel, what every machine computes: a row is summed vertically into 32-bit
// columns with 8 fraction bits, then horizontally into bytes, in unsigned arithmetic.
void StretchGreyScalar(TGreyBitmap& dst, int W, int H, const TGreyBitmap& src, const TGreyAxis& ax,
                       const TGreyAxis& ay, std::uint8_t flip) {
  const int mw = src.Width(), mh = src.Height();
  std::vector<std::uint32_t> column(std::size_t(mw) + std::size_t(ax.Taps));
  for (int y = 0; y < H; ++y) {
    const int* wy = &ay.Weight[std::size_t(y) * std::size_t(ay.Taps)];
    const int sy = ay.Start[std::size_t(y)];
    std::fill(column.begin(), column.end(), 0u);
    for (int t = 0; t < ay.Taps && sy + t < mh; ++t) {
      if (wy[t] == 0) continue;
      const std::uint8_t* s = src.ScanLine(sy + t);
      const auto wt = std::uint32_t(wy[t]);
      for (int x = 0; x < mw; ++x) column[std::size_t(x)] += wt * s[x];
    }
    for (int x = 0; x < mw; ++x) column[std::size_t(x)] = (column[std::size_t(x)] + 32) >> 6;
    std::uint8_t* d = dst.ScanLine(y);
    for (int x = 0; x < W; ++x) {
      const int* wx = &ax.Weight[std::size_t(x) * std::size_t(ax.Taps)];
      const int sx = ax.Start[std::size_t(x)];
      std::uint32_t acc = 0;
      for (int t = 0; t < ax.Taps && sx + t < mw; ++t)
        acc += std::uint32_t(wx[t]) * column[std::size_t(sx + t)];
      d[x] = std::uint8_t(std::min<std::uint32_t>((acc + (1u << 21)) >> 22, 255) ^ flip);
    }
  }
}

#if defined(LUMETRA_PIXELS_SSE2)
// The same sums on whole rows, for plain axes. The columns are kept biased by -32768 in int16
// (unbiased they reach 65280) so that pmaddwd takes two taps at once; as a pixel's weights sum
// to 16384, the bias comes back as 16384 * 32768 = 2^29 in the horizontal sums.
constexpr int kGreyBias = 32768;

// Vertical pass over n columns from the given rows (non-zero weights, rows inside the source).
void GreyVerticalSse2(const std::uint8_t* const* rows, const std::int16_t* w, int taps, std::int16_t* out,
                      int n) {
  const __m128i round = _mm_set1_epi32(32), bias = _mm_set1_epi32(kGreyBias);
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    __m128i a0 = round, a1 = round, a2 = round, a3 = round;
    SumRows16Sse2(rows, w, taps, x, a0, a1, a2, a3);
    auto col = [&](__m128i a) { return _mm_sub_epi32(_mm_srli_epi32(a, 6), bias); };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packs_epi32(col(a0), col(a1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 8), _mm_packs_epi32(col(a2), col(a3)));
  }
  for (; x < n; ++x) {
    std::uint32_t acc = 32;
    for (int t = 0; t < taps; ++t) acc += std::uint32_t(w[t]) * rows[t][x];
    out[x] = std::int16_t(int(acc >> 6) - kGreyBias);
  }
}

inline int Load32(const std::int16_t* p) {
  int v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Horizontal pass, four destination pixels at a time: for each pair of taps, each pixel's two
// adjacent columns are one 32-bit load, weighed by pmaddwd against its weight pair (weights
// [(group * pairs + p) * 8 + lane * 2 + k]). start and weights are padded to whole groups.
void GreyHorizontalSse2(const std::int16_t* col, const int* start, const std::int16_t* weights, int pairs,
                        std::uint8_t* d, int n, std::uint8_t flip) {
  const __m128i add = _mm_set1_epi32((1 << 29) + (1 << 21));
  const __m128i flipv = _mm_set1_epi8(char(flip));
  for (int x = 0; x < n; x += 4) {
    const int* s = start + x;
    const std::int16_t* w = weights + std::size_t(x / 4) * std::size_t(pairs) * 8;
    __m128i acc = add;
    for (int p = 0; p < pairs; ++p) {
      const int o = 2 * p;
      const __m128i v = _mm_setr_epi32(Load32(col + s[0] + o), Load32(col + s[1] + o), Load32(col + s[2] + o),
                                       Load32(col + s[3] + o));
      acc =
          _mm_add_epi32(acc, _mm_madd_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8 * p))));
    }
    __m128i b = _mm_srli_epi32(acc, 22);  // at most 255
    b = _mm_packs_epi32(b, b);
    b = _mm_xor_si128(_mm_packus_epi16(b, b), flipv);
    const auto four = std::uint32_t(_mm_cvtsi128_si32(b));
    if (n - x >= 4)
      std::memcpy(d + x, &four, 4);
    else
      std::memcpy(d + x, &four, std::size_t(n - x));
  }
}

void StretchGreySse2(TGreyBitmap& dst, int W, int H, const TGreyBitmap& src, const TGreyAxis& ax,
                     const TGreyAxis& ay, std::uint8_t flip) {
  const int mw = src.Width(), mh = src.Height();
  const int pairs = (ax.Taps + 1) / 2;
  const int groups = (W + 3) / 4;
  // Padding pixels and taps weigh 0 (padding pixels read column 0).
  std::vector<int> start(std::size_t(groups) * 4, 0);
  std::vector<std::int16_t> weights(std::size_t(groups) * std::size_t(pairs) * 8, 0);
  for (int x = 0; x < W; ++x) {
    start[std::size_t(x)] = ax.Start[std::size_t(x)];
    const int* w = &ax.Weight[std::size_t(x) * std::size_t(ax.Taps)];
    for (int t = 0; t < ax.Taps; ++t)
      weights[(std::size_t(x / 4) * std::size_t(pairs) + std::size_t(t / 2)) * 8 + std::size_t(x % 4) * 2 +
              std::size_t(t % 2)] = std::int16_t(w[t]);
  }
  // The last pair of a pixel may read one column past its taps; taps past the source weigh 0.
  std::vector<std::int16_t> col(std::size_t(std::max(mw, ax.Taps)) + 2, 0);
  std::vector<const std::uint8_t*> rows(std::size_t(ay.Taps));
  std::vector<std::int16_t> wy(std::size_t(ay.Taps));
  for (int y = 0; y < H; ++y) {
    const int* w = &ay.Weight[std::size_t(y) * std::size_t(ay.Taps)];
    const int sy = ay.Start[std::size_t(y)];
    int taps = 0;
    for (int t = 0; t < ay.Taps && sy + t < mh; ++t) {
      if (w[t] == 0) continue;
      rows[std::size_t(taps)] = src.ScanLine(sy + t);
      wy[std::size_t(taps)] = std::int16_t(w[t]);
      ++taps;
    }
    GreyVerticalSse2(rows.data(), wy.data(), taps, col.data(), mw);
    GreyHorizontalSse2(col.data(), start.data(), weights.data(), pairs, dst.ScanLine(y), W, flip);
  }
}
#endif

}  // namespace

void StretchGrey(TGreyBitmap& dst, int width, int height, const TGreyBitmap& src, const TFloatRect& area,
                 bool invert) {
  width = std::min(width, dst.Width());
  height = std::min(height, dst.Height());
  const double areaW = area.Right - area.Left, areaH = area.Bottom - area.Top;
  if (width <= 0 || height <= 0 || src.Empty() || &src == &dst) return;
  if (!std::isfinite(area.Left) || !std::isfinite(area.Top) || !(areaW > 0) || !(areaH > 0) ||
      !std::isfinite(areaW) || !std::isfinite(areaH))
    return;
  const TGreyAxis ax = GreyAxis(width, src.Width(), area.Left, areaW);
  const TGreyAxis ay = GreyAxis(height, src.Height(), area.Top, areaH);
  const std::uint8_t flip = invert ? 0xFF : 0;  // 255 - v for a byte
#if defined(LUMETRA_PIXELS_SSE2)
  if (ax.Plain && ay.Plain) return StretchGreySse2(dst, width, height, src, ax, ay, flip);
#endif
  StretchGreyScalar(dst, width, height, src, ax, ay, flip);
}

}  // namespace lumetra
