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

// Per-run state. A frame of cells of E >= 3 is drawn straight from its picture, one band of E rows
// at a time: the band's column sums, then each cell's sum over E columns. Only two rows of sums are
// kept (a few tens of kilobytes), so the first run in a process faults in no frame-sized table.
class TPixelateData : public TTECustomData {
 public:
  using TTECustomData::TTECustomData;
  int B = 0;
  int MiddleFrame = 0;
  bool Wide = false;                  // cell sums need 64 bits
  std::vector<std::uint16_t> Cols16;  // four channels a column, summed over up to 257 rows
  std::vector<std::uint32_t> Cols32;  // four channels a column, summed over the band
};

// At most this many rows are summed in 16-bit lanes: 257 * 255 = 65535.
constexpr int Rows16 = 257;

TColor32 Avg(std::uint64_t b, std::uint64_t g, std::uint64_t r, std::uint64_t n) {
  return Color32(std::uint8_t(r / n), std::uint8_t(g / n), std::uint8_t(b / n));
}

// Column sums of Rows scanlines from First, per byte of the pixel (blue, green, red, alpha).
void SumBandColumns(const TBitmap32& Pic, int First, int Rows, int W, TPixelateData& d) {
  std::uint32_t* c32 = d.Cols32.data();
  std::fill(c32, c32 + 4 * std::size_t(W), 0u);
  for (int done = 0; done < Rows;) {
    const int n = std::min(Rows16, Rows - done);
    std::uint16_t* c16 = d.Cols16.data();
    std::fill(c16, c16 + 4 * std::size_t(W), std::uint16_t(0));
    for (int r = 0; r < n; ++r) {
      const TColor32* row = Pic.ScanLine(First + done + r);
      int x = 0;
#if defined(__SSE2__)
      const __m128i zero = _mm_setzero_si128();
      for (; x + 4 <= W; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        auto* at = reinterpret_cast<__m128i*>(c16 + 4 * std::size_t(x));
        _mm_storeu_si128(at, _mm_add_epi16(_mm_loadu_si128(at), _mm_unpacklo_epi8(p, zero)));
        _mm_storeu_si128(at + 1, _mm_add_epi16(_mm_loadu_si128(at + 1), _mm_unpackhi_epi8(p, zero)));
      }
#endif
      for (; x < W; ++x) {
        const TColor32 v = row[x];
        std::uint16_t* at = c16 + 4 * std::size_t(x);
        at[0] = std::uint16_t(at[0] + BlueComponent(v));
        at[1] = std::uint16_t(at[1] + GreenComponent(v));
        at[2] = std::uint16_t(at[2] + RedComponent(v));
      }
    }
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= 4 * std::size_t(W); i += 8) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c16 + i));
      auto* at = reinterpret_cast<__m128i*>(c32 + i);
      _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), _mm_unpacklo_epi16(s, zero)));
      _mm_storeu_si128(at + 1, _mm_add_epi32(_mm_loadu_si128(at + 1), _mm_unpackhi_epi16(s, zero)));
    }
#endif
    for (; i < 4 * std::size_t(W); ++i) c32[i] += c16[i];
    done += n;
  }
}

// Cells of E >= 3, the grid anchored at the bottom-left corner; the last cell of a row or column is
// the box that ends at the picture's edge.
void DrawCells(const TBitmap32& Pic, TBitmap32& Out, int W, int H, int E, TPixelateData& d) {
  const std::uint64_t n = std::uint64_t(E) * std::uint64_t(E);
  // Without wide sums a cell's sum fits 32 bits, and so does E * E.
  const TCellDivider div(std::uint32_t(d.Wide ? 1 : n));
  for (int Y0 = 0; Y0 < H; Y0 += E) {
    const int by = std::min(Y0, H - E);  // the box's bottom row, bottom-up
    SumBandColumns(Pic, H - by - E, E, W, d);
    const std::uint32_t* cols = d.Cols32.data();
    TColor32* first = Out.ScanLine(H - 1 - Y0);
    for (int x0 = 0; x0 < W; x0 += E) {
      const int bx = std::min(x0, W - E);
      const std::uint32_t* c = cols + 4 * std::size_t(bx);
      TColor32 v;
      if (!d.Wide) {
        std::uint32_t sb = 0, sg = 0, sr = 0;
        for (int i = 0; i < E; ++i, c += 4) {
          sb += c[0];
          sg += c[1];
          sr += c[2];
        }
        v = Color32(std::uint8_t(div(sr)), std::uint8_t(div(sg)), std::uint8_t(div(sb)));
      } else {
        std::uint64_t sb = 0, sg = 0, sr = 0;
        for (int i = 0; i < E; ++i, c += 4) {
          sb += c[0];
          sg += c[1];
          sr += c[2];
        }
        v = Avg(sb, sg, sr, n);
      }
      std::fill(first + x0, first + std::min(x0 + E, W), v);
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

TPixelateTransition::TPixelateTransition() {
  ParameterTable().SetDefaults(*this);
}

const TTEParameterTable& TPixelateTransition::ParameterTable() {
  using T = TPixelateTransition;
  // A number read goes to the 16-bit setting as it takes it; 0 is ignored.
  static constexpr TTEParameter items[] = {
      TENumber<&T::boxSize_, &T::SetBoxSize>("BoxSize", 50, 1, 65535, TTERangeRule::Store).AlwaysWrittenOut(),
  };
  static const TTEParameterTable table{nullptr, items, TEIsKind<T>};
  return table;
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
  d->Cols16.assign(4 * std::size_t(std::max(Data.Width, 0)), 0);
  d->Cols32.assign(4 * std::size_t(std::max(Data.Width, 0)), 0);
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
    e = Data.Frames - CurrentFrame + 1;
  }
  TBitmap32& out = *Data.Bitmap();
  if (W > 0 && H > 0) {
    if (e >= 3)
      DrawCells(*pic, out, W, H, e, d);
    else
      DrawFine(*pic, out, W, H);
  }
  Data.UpdateRect = {0, 0, W, H};
}

void RegisterTePixelt() {
  RegisterTransitionClass<TPixelateTransition>();
}

}  // namespace lumetra
