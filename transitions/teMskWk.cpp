/*
 * Pixel routines behind the masked transitions: hard-edge copy by a grey mask, mask history,
 * inversion, fading of mask greys, and blending of two 32-bit pictures by mask weights. Each
 * region routine bounds itself by the bitmaps it touches and hands a per-row lambda to
 * ForEachRegionRun (an outer rectangle less an inner one) or ForEachRectsRun (a rectangle list).
 * The blends weigh the first picture by w / 256 over the second, with w from 0 to 256. The SSE2
 * paths and the scalar tails compute, modulo 2^16, the same bytes as the reference loops' floor
 * division.
 */
#include "transitions/teMskWk.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumetra {

namespace {

// Common bounds of the bitmaps a region routine touches, and whether their rows are contiguous
// with the same stride (then whole-row regions are one run).
struct TBounds {
  int Width, Height;
  bool Contiguous;
};

template <class... B>
TBounds CommonBounds(const B&... bitmaps) {
  const int widths[] = {bitmaps.Width()...};
  const int heights[] = {bitmaps.Height()...};
  // The smallest width and height among the bitmaps, so no row is read past any of them;
  // Contiguous holds only when all widths are equal.
  TBounds b{*std::min_element(std::begin(widths), std::end(widths)),
            *std::min_element(std::begin(heights), std::end(heights)), true};
  for (int w : widths) b.Contiguous &= w == b.Width;
  return b;
}

// Example: a 200, b 100, w 128 gives 150. With a and b swapped, (-100 mod 2^16) * 128 mod 2^16 =
// 52736, shifted right by 8 gives 206, and 200 + 206 wraps to 150, the same as the reference's
// floor division.
inline std::uint8_t MixByte(std::uint8_t a, std::uint8_t b, unsigned w) {
  // b + floor((a - b) * w / 256), w 0..256, computed modulo 2^16 (see the cross-fade).
  return std::uint8_t(b + std::uint8_t(std::uint16_t(std::uint16_t(a - b) * w) >> 8));
}

inline TColor32 MixPixel(TColor32 a, TColor32 b, unsigned w) {
  return TColor32(MixByte(std::uint8_t(a), std::uint8_t(b), w)) |
         TColor32(MixByte(std::uint8_t(a >> 8), std::uint8_t(b >> 8), w)) << 8 |
         TColor32(MixByte(std::uint8_t(a >> 16), std::uint8_t(b >> 16), w)) << 16 |
         TColor32(MixByte(std::uint8_t(a >> 24), std::uint8_t(b >> 24), w)) << 24;
}

int FloorDiv256(int v) {
  // Rounds toward minus infinity: -1 gives -1 where plain division gives 0, and -257 gives -2.
  return v >= 0 ? v / 256 : -((-v + 255) / 256);
}

TColor32 MixPixelReference(TColor32 a, TColor32 b, int w) {
  TColor32 out = 0;
  for (int s = 0; s < 32; s += 8) {
    const int av = int((a >> s) & 0xFF), bv = int((b >> s) & 0xFF);
    // For w in 0..256 the result lies between bv and av, so the byte cast does not wrap.
    out |= TColor32(std::uint8_t(bv + FloorDiv256((av - bv) * w))) << s;
  }
  return out;
}

#if defined(__SSE2__)
// Four pixels of A over B with 16-bit weights wlo (pixels 0, 1) and whi (pixels 2, 3), each
// weight repeated over the pixel's four bytes.
inline __m128i Mix4(__m128i a, __m128i b, __m128i wlo, __m128i whi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i dlo = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
  const __m128i dhi = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
  // mullo keeps the low 16 bits and srli shifts in zeros, as MixByte does. After the shift each
  // lane is 0..255, so packus does not saturate, and add_epi8 wraps like the byte addition.
  const __m128i plo = _mm_srli_epi16(_mm_mullo_epi16(dlo, wlo), 8);
  const __m128i phi = _mm_srli_epi16(_mm_mullo_epi16(dhi, whi), 8);
  return _mm_add_epi8(b, _mm_packus_epi16(plo, phi));
}
#endif

}  // namespace

namespace {

auto MaskCopyRun(TBitmap32& Dst, const TBitmap32& Src, const TGreyBitmap& Mask) {
  return [&](int y, int x, std::size_t n) {
    TColor32* d = Dst.ScanLine(y) + x;
    const TColor32* s = Src.ScanLine(y) + x;
    const std::uint8_t* m = Mask.ScanLine(y) + x;
    std::size_t i = 0;
    // Eight mask bytes are read as one word. All 255 leaves the pixels alone, all 0 copies eight
    // source pixels at once, and anything else goes pixel by pixel.
    for (; i + 8 <= n; i += 8) {
      std::uint64_t bits;
      std::memcpy(&bits, m + i, 8);
      if (bits == ~std::uint64_t(0)) continue;  // eight pixels left alone
      if (bits == 0) {
        std::memcpy(d + i, s + i, 8 * sizeof(TColor32));
        continue;
      }
      for (std::size_t k = i; k < i + 8; ++k)
        if (m[k] == 0) d[k] = s[k];
    }
    for (; i < n; ++i)
      if (m[i] == 0) d[i] = s[i];
  };
}

auto CombineRun(TGreyBitmap& Mask, TGreyBitmap& History) {
  return [&](int y, int x, std::size_t n) {
    std::uint8_t* m = Mask.ScanLine(y) + x;
    std::uint8_t* h = History.ScanLine(y) + x;
    for (std::size_t i = 0; i < n; ++i) {
      // h becomes 0 wherever the history or this frame's mask is 0. A pixel whose history was
      // already 0 gets 255 in the mask, so the copy skips it; where the history is 255, the mask
      // is unchanged.
      const std::uint8_t old = h[i];
      h[i] = std::uint8_t(m[i] & old);
      m[i] = std::uint8_t(m[i] | ~old);
    }
  };
}

auto FadeRun(TGreyBitmap& Mask, int D) {
  // D is clamped to a byte. With D 31, 40 becomes 9, 19 becomes 0, and 255 stays 255, so untouched
  // pixels never start fading.
  const int d = std::clamp(D, 0, 255);
  return [&Mask, d](int y, int x, std::size_t n) {
    std::uint8_t* m = Mask.ScanLine(y) + x;
    for (std::size_t i = 0; i < n; ++i) {
      const int v = m[i];
      m[i] = v == 255 ? std::uint8_t(255) : std::uint8_t(v > d ? v - d : 0);
    }
  };
}

auto FadeFromRun(TGreyBitmap& Mask, const TGreyBitmap& PrevMask, int D) {
  const int d = std::clamp(D, 0, 255);
  return [&Mask, &PrevMask, d](int y, int x, std::size_t n) {
    std::uint8_t* m = Mask.ScanLine(y) + x;
    const std::uint8_t* p = PrevMask.ScanLine(y) + x;
    for (std::size_t i = 0; i < n; ++i) {
      const int v = p[i];
      // Pixels the previous mask left at 255 keep whatever the current mask holds.
      if (v != 255) m[i] = std::uint8_t(v > d ? v - d : 0);
    }
  };
}

}  // namespace

void MaskCopyRegion(TBitmap32& Dst, const TBitmap32& Src, const TGreyBitmap& Mask, const TRect& Inner,
                    const TRect& Outer) {
  const TBounds b = CommonBounds(Dst, Src, Mask);
  // Callers pass the part known not to change as Inner and the update region as Outer.
  ForEachRegionRun(Outer, Inner, b.Width, b.Height, 8, b.Contiguous, MaskCopyRun(Dst, Src, Mask));
}

void MaskCopyRegion(TBitmap32& Dst, const TBitmap32& Src, const TGreyBitmap& Mask,
                    const std::vector<TRect>& Rects) {
  const TBounds b = CommonBounds(Dst, Src, Mask);
  ForEachRectsRun(Rects, b.Width, b.Height, 8, MaskCopyRun(Dst, Src, Mask));
}

void CombineMasks(TGreyBitmap& Mask, TGreyBitmap& History, const TRect& Inner, const TRect& Outer) {
  const TBounds b = CommonBounds(Mask, History);
  ForEachRegionRun(Outer, Inner, b.Width, b.Height, 32, b.Contiguous, CombineRun(Mask, History));
}

void CombineMasks(TGreyBitmap& Mask, TGreyBitmap& History, const std::vector<TRect>& Rects) {
  const TBounds b = CommonBounds(Mask, History);
  ForEachRectsRun(Rects, b.Width, b.Height, 32, CombineRun(Mask, History));
}

void InvertMask(TGreyBitmap& Mask) {
  std::uint8_t* p = Mask.Bits();
  // Works on the whole bitmap as one block of Width * Height bytes, whatever region the frame has.
  const std::size_t n = std::size_t(Mask.Width()) * std::size_t(Mask.Height());
  for (std::size_t i = 0; i < n; ++i) p[i] = std::uint8_t(~p[i]);
}

void RangeCopy(TColor32* Dst, const TColor32* Src, const std::uint8_t* Mask, int Low, int High,
               std::size_t Count) {
  // Both bounds are inclusive.
  for (std::size_t i = 0; i < Count; ++i)
    if (Mask[i] >= Low && Mask[i] <= High) Dst[i] = Src[i];
}

void FadeMask(TGreyBitmap& Mask, const TRect& Inner, const TRect& Outer, int D) {
  const TBounds b = CommonBounds(Mask);
  ForEachRegionRun(Outer, Inner, b.Width, b.Height, 8, true, FadeRun(Mask, D));
}

void FadeMask(TGreyBitmap& Mask, const std::vector<TRect>& Rects, int D) {
  const TBounds b = CommonBounds(Mask);
  ForEachRectsRun(Rects, b.Width, b.Height, 8, FadeRun(Mask, D));
}

void FadeMaskFrom(TGreyBitmap& Mask, const TGreyBitmap& PrevMask, const TRect& Inner, const TRect& Outer,
                  int D) {
  const TBounds b = CommonBounds(Mask, PrevMask);
  ForEachRegionRun(Outer, Inner, b.Width, b.Height, 8, b.Contiguous, FadeFromRun(Mask, PrevMask, D));
}

void FadeMaskFrom(TGreyBitmap& Mask, const TGreyBitmap& PrevMask, const std::vector<TRect>& Rects, int D) {
  const TBounds b = CommonBounds(Mask, PrevMask);
  ForEachRectsRun(Rects, b.Width, b.Height, 8, FadeFromRun(Mask, PrevMask, D));
}

void SmoothBlendRowReference(TColor32* Dst, const TColor32* Tgt, const TColor32* Src,
                             const std::uint8_t* Mask, std::size_t Count) {
  for (std::size_t i = 0; i < Count; ++i) {
    // w = m + 1 except at 0, so 255 gives 256 (the source exactly) and 0 gives 0 (the target); no
    // pixel gets w 1. Example: m 127 gives w 128, the midpoint.
    const int w = Mask[i] == 0 ? 0 : Mask[i] + 1;
    Dst[i] = MixPixelReference(Src[i], Tgt[i], w);
  }
}

void SmoothBlendRowFast(TColor32* Dst, const TColor32* Tgt, const TColor32* Src, const std::uint8_t* Mask,
                        std::size_t Count) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  for (; i + 4 <= Count; i += 4) {
    std::uint32_t m4;
    std::memcpy(&m4, Mask + i, 4);
    if (m4 == 0xFFFFFFFFu) {  // untouched: the source
      std::memcpy(Dst + i, Src + i, 4 * sizeof(TColor32));
      continue;
    }
    if (m4 == 0) {  // finished: the target
      std::memcpy(Dst + i, Tgt + i, 4 * sizeof(TColor32));
      continue;
    }
    __m128i m = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(m4)), zero);  // 16-bit m0..m3
    // w = m + 1, but 0 where m is 0 (cmpeq gives -1 there)
    const __m128i w = _mm_add_epi16(_mm_add_epi16(m, one), _mm_cmpeq_epi16(m, zero));
    const __m128i w2 = _mm_unpacklo_epi16(w, w);  // w0 w0 w1 w1 w2 w2 w3 w3
    // wlo repeats w0 and w1 over their pixels' four bytes, and whi repeats w2 and w3, the layout
    // Mix4 expects.
    const __m128i wlo = _mm_unpacklo_epi32(w2, w2);
    const __m128i whi = _mm_unpackhi_epi32(w2, w2);
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + i));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Tgt + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + i), Mix4(s, t, wlo, whi));
  }
#endif
  // Pixels past the last group of four, or all of them without SSE2, take the scalar path, which
  // yields the same bytes.
  for (; i < Count; ++i) {
    const unsigned w = Mask[i] == 0 ? 0u : Mask[i] + 1u;
    Dst[i] = MixPixel(Src[i], Tgt[i], w);
  }
}

TTESmoothBlend BuildSmoothBlend() {
  // Always the fast row; its scalar tail serves builds without SSE2.
  return TTESmoothBlend{&SmoothBlendRowFast};
}

void SmoothBlendRegion(const TTESmoothBlend& Routine, TBitmap32& Dst, const TBitmap32& Tgt,
                       const TBitmap32& Src, const TGreyBitmap& Mask, const TRect& Inner,
                       const TRect& Outer) {
  if (!Routine) return;
  const TBounds b = CommonBounds(Dst, Tgt, Src, Mask);
  ForEachRegionRun(Outer, Inner, b.Width, b.Height, 8, b.Contiguous, [&](int y, int x, std::size_t n) {
    Routine.Row(Dst.ScanLine(y) + x, Tgt.ScanLine(y) + x, Src.ScanLine(y) + x, Mask.ScanLine(y) + x, n);
  });
}

void SmoothBlendRegion(const TTESmoothBlend& Routine, TBitmap32& Dst, const TBitmap32& Tgt,
                       const TBitmap32& Src, const TGreyBitmap& Mask, const std::vector<TRect>& Rects) {
  if (!Routine) return;
  const TBounds b = CommonBounds(Dst, Tgt, Src, Mask);
  ForEachRectsRun(Rects, b.Width, b.Height, 8, [&](int y, int x, std::size_t n) {
    Routine.Row(Dst.ScanLine(y) + x, Tgt.ScanLine(y) + x, Src.ScanLine(y) + x, Mask.ScanLine(y) + x, n);
  });
}

TTERampBlend BuildRampBlend(int Ramp, bool Add) {
  TTERampBlend r;
  // Only 8, 16, 32, 64 and 128 are kept, and any other ramp becomes 16, so 256 / R divides
  // exactly.
  r.Ramp = (Ramp == 8 || Ramp == 16 || Ramp == 32 || Ramp == 64 || Ramp == 128) ? Ramp : 16;
  r.Add = Add;
  return r;
}

void RampWeights(const TTERampBlend& Routine, int Level, std::uint16_t Weights[256]) {
  const int R = Routine.Ramp;
  for (int m = 0; m < 256; ++m) {
    // Subtracting: x = clamp(m - Level, 0, R); adding: x = min(m + Level, R). With R 16 and Level
    // 3, m 10 gives 7 (weight 112) when subtracting and 13 (weight 208) when adding. m 20 when
    // subtracting reaches 16, weight 256, the first picture in full.
    const int x = Routine.Add ? std::min(m + Level, R) : std::min(std::max(m - Level, 0), R);
    Weights[m] = std::uint16_t(x * (256 / R));
  }
}

void WeightedBlendRowReference(TColor32* Dst, const TColor32* A, const TColor32* B, const std::uint8_t* Mask,
                               const std::uint16_t Weights[256], std::size_t Count) {
  for (std::size_t i = 0; i < Count; ++i) Dst[i] = MixPixelReference(A[i], B[i], Weights[Mask[i]]);
}

void WeightedBlendRow(TColor32* Dst, const TColor32* A, const TColor32* B, const std::uint8_t* Mask,
                      const std::uint16_t Weights[256], std::size_t Count) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= Count; i += 4) {
    // Weights of 0..256 fit a short; each is repeated over its pixel's four bytes.
    const short w0 = short(Weights[Mask[i]]), w1 = short(Weights[Mask[i + 1]]);
    const short w2 = short(Weights[Mask[i + 2]]), w3 = short(Weights[Mask[i + 3]]);
    const __m128i wlo = _mm_setr_epi16(w0, w0, w0, w0, w1, w1, w1, w1);
    const __m128i whi = _mm_setr_epi16(w2, w2, w2, w2, w3, w3, w3, w3);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(A + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + i), Mix4(a, b, wlo, whi));
  }
#endif
  for (; i < Count; ++i) Dst[i] = MixPixel(A[i], B[i], Weights[Mask[i]]);
}

void RampBlendRegion(const TTERampBlend& SubRoutine, const TTERampBlend& AddRoutine, int Level,
                     TBitmap32& Dst, const TBitmap32& A, const TBitmap32& B, const TGreyBitmap& Mask,
                     const TRect& Inner, const TRect& Outer) {
  std::uint16_t weights[256];
  // A non-negative Level uses the subtracting routine, and a negative one uses the adding routine
  // with -Level; the table is built once for the whole region.
  if (Level >= 0)
    RampWeights(SubRoutine, Level, weights);
  else
    RampWeights(AddRoutine, -Level, weights);
  const TBounds b = CommonBounds(Dst, A, B, Mask);
  ForEachRegionRun(Outer, Inner, b.Width, b.Height, 8, b.Contiguous, [&](int y, int x, std::size_t n) {
    WeightedBlendRow(Dst.ScanLine(y) + x, A.ScanLine(y) + x, B.ScanLine(y) + x, Mask.ScanLine(y) + x, weights,
                     n);
  });
}

}  // namespace lumetra
