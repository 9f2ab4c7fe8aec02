/*
 * Holds the pixel loops for cross-fades and colour tints. BlendRow computes s + floor((t - s) *
 * level / 256) per byte with wrapping 16-bit arithmetic. With SSE2 it works four pixels at a time
 * and leaves a scalar tail; BlendRowReference gets the same bytes by signed floor division.
 * BlendBitmaps runs one BlendRow over the three contiguous bitmaps. FadeToColor builds a lookup
 * table per colour channel and applies it row by row.
 */
#include "transitions/teBlndWk.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumetra {

namespace {

// One byte of the cross-fade. The product is taken modulo 2^16 and its high byte added modulo
// 256, which equals s + floor((t - s) * level / 256) for every level from 0 to 256.
inline std::uint8_t MixByte(std::uint8_t t, std::uint8_t s, unsigned level) {
  // With t 10, s 200 and level 128, diff is 65346 and the product modulo 2^16 is 41216. Its high
  // byte is 161, and 200 + 161 wraps to 105 = 200 + floor(-190 * 128 / 256).
  const std::uint16_t diff = std::uint16_t(t - s);
  return std::uint8_t(s + std::uint8_t(std::uint16_t(diff * level) >> 8));
}

}  // namespace

void BlendRowReference(TColor32* Dst, const TColor32* Target, const TColor32* Source, std::size_t Count,
                       int Level, bool SkipEqual) {
  for (std::size_t i = 0; i < Count; ++i) {
    if (SkipEqual && Target[i] == Source[i]) continue;
    TColor32 out = 0;
    for (int b = 0; b < 32; b += 8) {
      const int t = int((Target[i] >> b) & 0xFF), s = int((Source[i] >> b) & 0xFF);
      // floor division of the signed product
      int q = (t - s) * Level;
      // Rounds negative products toward minus infinity: -24320 gives -95 and -1 gives -1, where
      // plain division would give 0.
      q = q >= 0 ? q / 256 : -((-q + 255) / 256);
      out |= TColor32(std::uint8_t(s + q)) << b;
    }
    Dst[i] = out;
  }
}

void BlendRow(TColor32* Dst, const TColor32* Target, const TColor32* Source, std::size_t Count, int Level,
              bool SkipEqual) {
  // At 256 the product keeps only the low byte of T - S, so the result is T exactly.
  const unsigned level = unsigned(std::clamp(Level, 0, 256));
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i lv = _mm_set1_epi16(short(level));
  for (; i + 4 <= Count; i += 4) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Target + i));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + i));
    // The 16-bit subtraction and mullo wrap exactly like MixByte's diff and product. After the
    // logical shift each lane is already 0..255, so packus never saturates, and add_epi8 wraps
    // like the scalar sum.
    const __m128i dlo = _mm_sub_epi16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(s, zero));
    const __m128i dhi = _mm_sub_epi16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(s, zero));
    const __m128i plo = _mm_srli_epi16(_mm_mullo_epi16(dlo, lv), 8);
    const __m128i phi = _mm_srli_epi16(_mm_mullo_epi16(dhi, lv), 8);
    __m128i r = _mm_add_epi8(s, _mm_packus_epi16(plo, phi));
    if (SkipEqual) {
      // Compares whole pixels; equal ones take Dst's old content, which is loaded before the
      // store.
      const __m128i eq = _mm_cmpeq_epi32(t, s);
      const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Dst + i));
      r = _mm_or_si128(_mm_and_si128(eq, old), _mm_andnot_si128(eq, r));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + i), r);
  }
#endif
  // The last Count % 4 pixels, or every pixel when built without SSE2.
  for (; i < Count; ++i) {
    if (SkipEqual && Target[i] == Source[i]) continue;
    const TColor32 t = Target[i], s = Source[i];
    Dst[i] = TColor32(MixByte(std::uint8_t(t), std::uint8_t(s), level)) |
             TColor32(MixByte(std::uint8_t(t >> 8), std::uint8_t(s >> 8), level)) << 8 |
             TColor32(MixByte(std::uint8_t(t >> 16), std::uint8_t(s >> 16), level)) << 16 |
             TColor32(MixByte(std::uint8_t(t >> 24), std::uint8_t(s >> 24), level)) << 24;
  }
}

void BlendBitmaps(TBitmap32& Dst, const TBitmap32& Target, const TBitmap32& Source, int Options, int Level) {
  if (Dst.Width() != Target.Width() || Dst.Width() != Source.Width() || Dst.Height() != Target.Height() ||
      Dst.Height() != Source.Height())
    return;
  // Rows are contiguous: one run over the whole picture.
  BlendRow(Dst.Bits(), Target.Bits(), Source.Bits(), Dst.PixelCount(), Level, Options > 9);
}

void FadeToColor(TBitmap32& Bitmap, int Level, const TRect& Rect, TColor Color) {
  const TRect r = IntersectRect(Rect, Bitmap.BoundsRect());
  if (r.IsEmpty()) return;
  const int level = std::clamp(Level, 0, 255);
  const TColor32 c = Color32FromWin(Color);
  std::uint8_t table[3][256];  // B, G, R
  for (int ch = 0; ch < 3; ++ch) {
    const int C = int((c >> (8 * ch)) & 0xFF);
    for (int i = 0; i < 256; ++i)
      table[ch][i] = std::uint8_t(((level + 1) * (i + 1) + (C + 1) * (255 - level)) / 256 - 1);
  }
  auto fade = [&table](TColor32* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const TColor32 v = p[i];
      p[i] = (v & 0xFF000000u) | TColor32(table[2][(v >> 16) & 0xFF]) << 16 |
             TColor32(table[1][(v >> 8) & 0xFF]) << 8 | TColor32(table[0][v & 0xFF]);
    }
  };
  // The whole bitmap is one contiguous run; a smaller rectangle is faded row by row from r.Left.
  if (r == Bitmap.BoundsRect()) {
    fade(Bitmap.Bits(), Bitmap.PixelCount());
    return;
  }
  for (int y = r.Top; y < r.Bottom; ++y) fade(Bitmap.ScanLine(y) + r.Left, std::size_t(r.Width()));
}

}  // namespace lumetra
