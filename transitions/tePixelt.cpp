#include "transitions/tePixelt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumetra {

namespace {

// Per-run state. The summed-area table covers the picture with one zero row and column in front:
// entry (X, Y) holds, per channel, the sum over the pixels left of column X and below bottom-up row Y.
// Sums are kept modulo the width of T: a box sum is exact as long as the box's true sum fits in T,
// which the run checks when it picks T (the table's corner entries may wrap, the differences do not).
// A sum table of (W + 1) x (H + 1) entries of three channels and one spare entry, so that a row can
// be written four lanes at a time. It is built twice per run and every entry is written by the
// build, so it is not cleared first.
template <class T>
struct TSumTable {
  std::unique_ptr<T[]> Data;
  std::size_t Size = 0;
  T* Reserve(std::size_t N) {
    if (N + 1 != Size) {
      Data = std::make_unique_for_overwrite<T[]>(N + 1);
      Size = N + 1;
      Data[N] = 0;
    }
    return Data.get();
  }
};

class TPixelateData : public TTECustomData {
 public:
  using TTECustomData::TTECustomData;
  int B = 0;
  int MiddleFrame = 0;
  bool PictureSwitched = true;
  bool Wide = false;  // 64-bit sums
  TSumTable<std::uint32_t> Sums32;
  TSumTable<std::uint64_t> Sums64;
};

TColor32 Avg(std::uint64_t b, std::uint64_t g, std::uint64_t r, std::uint64_t n) {
  return Color32(std::uint8_t(r / n), std::uint8_t(g / n), std::uint8_t(b / n));
}

template <class T>
void BuildTable(TSumTable<T>& Table, const TBitmap32& Pic, int W, int H) {
  const std::size_t stride = std::size_t(W + 1) * 3;
  T* S = Table.Reserve(stride * std::size_t(H + 1));
  std::fill(S, S + stride, T(0));
  for (int Y = 0; Y < H; ++Y) {
    const TColor32* row = Pic.ScanLine(H - 1 - Y);
    const T* below = S + std::size_t(Y) * stride;
    T* cur = S + std::size_t(Y + 1) * stride;
    cur[0] = cur[1] = cur[2] = 0;
    int x = 0;
#if defined(__SSE2__)
    if constexpr (sizeof(T) == 4) {
      // One pixel's four channels per step; the fourth lane (alpha) lands on the next entry's
      // blue, which the next step overwrites (the last one on the next row's zero column or the
      // table's spare entry). Sums wrap like the scalar form.
      const __m128i zero = _mm_setzero_si128();
      __m128i acc = zero;
      for (; x < W; ++x) {
        const __m128i p = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(row[x])), zero), zero);
        acc = _mm_add_epi32(acc, p);
        const std::size_t i = std::size_t(x + 1) * 3;
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cur + i), _mm_add_epi32(b, acc));
      }
    }
#endif
    T rb = 0, rg = 0, rr = 0;
    for (; x < W; ++x) {
      const TColor32 c = row[x];
      rb = T(rb + BlueComponent(c));
      rg = T(rg + GreenComponent(c));
      rr = T(rr + RedComponent(c));
      const std::size_t i = std::size_t(x + 1) * 3;
      cur[i] = T(below[i] + rb);
      cur[i + 1] = T(below[i + 1] + rg);
      cur[i + 2] = T(below[i + 2] + rr);
    }
  }
  S[stride * std::size_t(H + 1)] = 0;
}

// Cells of E >= 3 from the table.
template <class T>
void DrawCells(const TSumTable<T>& Table, TBitmap32& Out, int W, int H, int E) {
  const T* S = Table.Data.get();
  const std::size_t stride = std::size_t(W + 1) * 3;
  const std::uint64_t n = std::uint64_t(E) * std::uint64_t(E);
  // A 32-bit table is only picked when E * E fits in 32 bits.
  const TCellDivider div(std::uint32_t(sizeof(T) == 4 ? n : 1));
  for (int Y0 = 0; Y0 < H; Y0 += E) {
    const int by = std::min(Y0, H - E);  // the box's bottom row, bottom-up
    const T* lo = S + std::size_t(by) * stride;
    const T* hi = S + std::size_t(by + E) * stride;
    TColor32* first = Out.ScanLine(H - 1 - Y0);
    for (int x0 = 0; x0 < W; x0 += E) {
      const int bx = std::min(x0, W - E);
      const std::size_t a = std::size_t(bx) * 3, b = std::size_t(bx + E) * 3;
      const T sb = T(hi[b] - hi[a] - lo[b] + lo[a]);
      const T sg = T(hi[b + 1] - hi[a + 1] - lo[b + 1] + lo[a + 1]);
      const T sr = T(hi[b + 2] - hi[a + 2] - lo[b + 2] + lo[a + 2]);
      TColor32 c;
      if constexpr (sizeof(T) == 4)
        c = Color32(std::uint8_t(div(sr)), std::uint8_t(div(sg)), std::uint8_t(div(sb)));
      else
        c = Avg(sb, sg, sr, n);
      std::fill(first + x0, first + std::min(x0 + E, W), c);
    }
    const int rows = std::min(E, H - Y0);
    for (int i = 1; i < rows; ++i)
      std::memcpy(Out.ScanLine(H - 1 - Y0 - i), first, std::size_t(W) * sizeof(TColor32));
  }
}

// 2 x 2 cells anchored at the bottom-left corner; a picture one pixel wide or high gets cells of
// one column or row.
void DrawFine(const TBitmap32& Pic, TBitmap32& Out, int W, int H) {
  const int cw = std::min(2, W), ch = std::min(2, H);
  // Cells of 1, 2 or 4 pixels: the mean is a shift.
  const int shift = (cw == 2) + (ch == 2);
  for (int Y0 = 0; Y0 + ch <= H; Y0 += ch) {
    const TColor32* r0 = Pic.ScanLine(H - 1 - Y0);
    const TColor32* r1 = Pic.ScanLine(H - ch - Y0);
    TColor32* o = Out.ScanLine(H - 1 - Y0);
    int x = 0;
#if defined(__SSE2__)
    if (cw == 2) {
      // Two cells (four pixels of two rows) a step: the rows' sums in 16-bit lanes, the two pixels
      // of each cell folded together, shifted and spread back over both pixels.
      const __m128i zero = _mm_setzero_si128();
      const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
      for (; x + 4 <= W; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x));
        __m128i lo = _mm_unpacklo_epi8(a, zero), hi = _mm_unpackhi_epi8(a, zero);
        if (ch == 2) {
          lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(b, zero));
          hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(b, zero));
        }
        lo = _mm_add_epi16(lo, _mm_srli_si128(lo, 8));
        hi = _mm_add_epi16(hi, _mm_srli_si128(hi, 8));
        const __m128i cells = _mm_srl_epi16(_mm_unpacklo_epi64(lo, hi), _mm_cvtsi32_si128(shift));
        const __m128i p = _mm_packus_epi16(cells, cells);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_or_si128(_mm_unpacklo_epi32(p, p), opaque));
      }
    }
#endif
    for (; x + cw <= W; x += cw) {
      std::uint32_t b = 0, g = 0, r = 0;
      for (int i = 0; i < cw; ++i) {
        b += BlueComponent(r0[x + i]) + (ch == 2 ? BlueComponent(r1[x + i]) : 0);
        g += GreenComponent(r0[x + i]) + (ch == 2 ? GreenComponent(r1[x + i]) : 0);
        r += RedComponent(r0[x + i]) + (ch == 2 ? RedComponent(r1[x + i]) : 0);
      }
      const TColor32 c =
          Color32(std::uint8_t(r >> shift), std::uint8_t(g >> shift), std::uint8_t(b >> shift));
      for (int i = 0; i < cw; ++i) o[x + i] = c;
    }
    if (x < W) o[x] = o[x - 1];  // odd width: the last column repeats its left neighbour
    if (ch == 2) std::memcpy(Out.ScanLine(H - 2 - Y0), o, std::size_t(W) * sizeof(TColor32));
  }
  if (H % ch) std::memcpy(Out.ScanLine(0), Out.ScanLine(1), std::size_t(W) * sizeof(TColor32));
}

bool NeedsWideSums(int B) {
  return std::uint64_t(B) * std::uint64_t(B) * 255u > 0xFFFFFFFFull;
}

}  // namespace

void PixelateReference(const TBitmap32& Picture, TBitmap32& Out, int Width, int Height, int E) {
  const int W = Width, H = Height;
  if (W <= 0 || H <= 0) return;
  auto px = [&](int x, int Y) { return Picture.Pixel(x, H - 1 - Y); };
  auto put = [&](int x, int Y, TColor32 c) { Out.SetPixel(x, H - 1 - Y, c); };
  if (E >= 3) {
    for (int Y = 0; Y < H; ++Y)
      for (int x = 0; x < W; ++x) {
        const int bx = std::min(x / E * E, W - E), by = std::min(Y / E * E, H - E);
        std::uint64_t b = 0, g = 0, r = 0;
        for (int j = by; j < by + E; ++j)
          for (int i = bx; i < bx + E; ++i) {
            b += BlueComponent(px(i, j));
            g += GreenComponent(px(i, j));
            r += RedComponent(px(i, j));
          }
        put(x, Y, Avg(b, g, r, std::uint64_t(E) * E));
      }
    return;
  }
  const int cw = std::min(2, W), ch = std::min(2, H);
  for (int Y = 0; Y < H; ++Y)
    for (int x = 0; x < W; ++x) {
      int cx = x / cw * cw, cy = Y / ch * ch;
      if (cx + cw > W) cx -= cw;  // odd last column: the cell to its left
      if (cy + ch > H) cy -= ch;  // odd top row: the row below
      std::uint64_t b = 0, g = 0, r = 0;
      for (int j = cy; j < cy + ch; ++j)
        for (int i = cx; i < cx + cw; ++i) {
          b += BlueComponent(px(i, j));
          g += GreenComponent(px(i, j));
          r += RedComponent(px(i, j));
        }
      put(x, Y, Avg(b, g, r, std::uint64_t(cw) * ch));
    }
}

std::unique_ptr<TTransitionEffect> MakeFuseFallback(const TTransitionEffect& Source,
                                                    TTETransitionDevice& Device) {
  std::unique_ptr<TTransitionEffect> fuse = CreateTransitionByClassName("TFuseTransition");
  if (!fuse) {
    auto cut = std::make_unique<TFlickerFreeTransition>();
    cut->Assign(Source);
    return cut;
  }
  fuse->Assign(Source);
  TValueList style;
  style.SetValue("Style", "1");
  fuse->LoadFromStrings(style, "");
  return fuse->GetRunTransition(Device);
}

TPixelateTransition::TPixelateTransition() = default;

void TPixelateTransition::Assign(const TTransitionEffect& Source) {
  TTimedTransitionEffect::Assign(Source);
  if (auto* s = dynamic_cast<const TPixelateTransition*>(&Source)) boxSize_ = s->boxSize_;
}

TPixelFormat TPixelateTransition::GetPixelFormat(TTETransitionDevice&) const {
  return pf24bit;
}

std::uint16_t TPixelateTransition::GetCapabilities(TTETransitionDevice* Device) const {
  return std::uint16_t(TTimedTransitionEffect::GetCapabilities(Device) | tecSteppedByTime |
                       tecDrawsWholeFrames | tecWorkBitmap | tecThreadSafe);
}

std::unique_ptr<TTransitionEffect> TPixelateTransition::GetRunTransition(TTETransitionDevice& Device) {
  const TPixelFormat pf = Device.GetPixelFormat();
  if (pf < pf15bit || pf > pf32bit) return MakeFuseFallback(*this, Device);
  return TTimedTransitionEffect::GetRunTransition(Device);
}

void TPixelateTransition::Initialize(TTETransitionData& Data, int& Frames) {
  TTimedTransitionEffect::Initialize(Data, Frames);
  auto d = std::make_unique<TPixelateData>(Data);
  d->B = std::max(1, std::min({int(boxSize_), Data.Width, Data.Height}));
  Frames = 2 * d->B - 1;
  d->MiddleFrame = d->B;
  d->Wide = NeedsWideSums(d->B);
  const TBitmap32& src = *Data.SrcBmp();
  if (d->Wide)
    BuildTable(d->Sums64, src, Data.Width, Data.Height);
  else
    BuildTable(d->Sums32, src, Data.Width, Data.Height);
  d->PictureSwitched = true;
  Data.CustomData = std::move(d);
}

void TPixelateTransition::ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int, int) {
  auto& d = static_cast<TPixelateData&>(*Data.CustomData);
  const int W = Data.Width, H = Data.Height;
  int e;
  const TBitmap32* pic = Data.SrcBmp();
  if (CurrentFrame < d.MiddleFrame) {
    e = CurrentFrame + 1;
  } else {
    pic = Data.DstBmp;
    if (d.PictureSwitched) {
      if (d.Wide)
        BuildTable(d.Sums64, *pic, W, H);
      else
        BuildTable(d.Sums32, *pic, W, H);
      d.PictureSwitched = false;
    }
    e = Data.Frames - CurrentFrame + 1;
  }
  TBitmap32& out = *Data.Bitmap();
  if (W > 0 && H > 0) {
    if (e >= 3) {
      if (d.Wide)
        DrawCells(d.Sums64, out, W, H, e);
      else
        DrawCells(d.Sums32, out, W, H, e);
    } else {
      DrawFine(*pic, out, W, H);
    }
  }
  Data.UpdateRect = {0, 0, W, H};
}

void TPixelateTransition::LoadFromStrings(const TValueList& Strings, const std::string& Prefix) {
  TTimedTransitionEffect::LoadFromStrings(Strings, Prefix);
  const std::string v = Strings.GetValue(Prefix + "BoxSize");
  if (!v.empty()) SetBoxSize(std::uint16_t(TEStrToInt(v)));
}

void TPixelateTransition::SaveToStrings(TValueList& Strings, bool OmitDefaults,
                                        const std::string& Prefix) const {
  TTimedTransitionEffect::SaveToStrings(Strings, OmitDefaults, Prefix);
  Strings.SetValue(Prefix + "BoxSize", std::to_string(boxSize_));
}

void RegisterTePixelt() {
  RegisterTransitionClass<TPixelateTransition>();
}

}  // namespace lumetra
