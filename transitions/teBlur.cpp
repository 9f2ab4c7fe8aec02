#include "transitions/teBlur.h"

#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "transitions/tePixelt.h"

namespace lumetra {

namespace {

// The run needs no table of its own: every frame sums its squares from the pictures with running
// column and row sums, which gives the same integer sums as a padded summed-area table.
class TBlurData : public TTECustomData {
 public:
  using TTECustomData::TTECustomData;
  bool PictureSwitched = true;
  int MiddleFrame = 0;
};

// Pixels at least this many per thread before the rows are split.
constexpr int kPixelsPerThread = 1 << 17;

// The processors this process may run on. hardware_concurrency counts every processor of the
// machine, also those the process is kept off (taskset, cgroups): more threads than processors only
// makes them wait for each other.
unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(CPU_COUNT(&set), 1));
  return std::max(1u, std::thread::hardware_concurrency());
}

int BlurThreads(int Width, int Height) {
  static const unsigned hw = UsableProcessors();
  const long long px = (long long)std::max(Width, 0) * std::max(Height, 0);
  return int(std::clamp<long long>(px / kPixelsPerThread, 1, std::min(hw, 8u)));
}

// Sums[i] += Add[i] - Sub[i] over the 4 * Count bytes of a row. A column sum of at most 101 rows
// of 255 fits in 16 bits, so the lanes are 16 bits wide: eight per operation and half the traffic.
void AddRowBytes(std::uint16_t* Sums, const std::uint8_t* Add, const std::uint8_t* Sub, int Count) {
  int i = 0;
  const int n = Count * 4;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Add + i));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Sub + i));
    __m128i* p0 = reinterpret_cast<__m128i*>(Sums + i);
    __m128i* p1 = reinterpret_cast<__m128i*>(Sums + i + 8);
    const __m128i d0 = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(s, zero));
    const __m128i d1 = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(s, zero));
    _mm_storeu_si128(p0, _mm_add_epi16(_mm_loadu_si128(p0), d0));
    _mm_storeu_si128(p1, _mm_add_epi16(_mm_loadu_si128(p1), d1));
  }
#endif
  for (; i < n; ++i) Sums[i] = std::uint16_t(Sums[i] + Add[i] - Sub[i]);
}

// One output row from the column sums (columns -R .. W + R - 1, Span = 2R + 1): a running sum of
// Span columns, divided per channel; alpha opaque. The running sum is kept as 2N + 1, so the
// quotient is one multiplication: float(2N + 1) * (Inv / 2) is exactly the product BoxQuotient
// rounds (both factors are the same values scaled by powers of two). Two pixels' column
// differences come from one 16-bit subtraction (they lie within +-101 * 255), widened and doubled
// by one madd each.
void BoxRow(TColor32* Out, const std::uint16_t* Cols, int W, int Span, float Inv) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  auto col = [&](const std::uint16_t* p) {
    return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  };
  __m128i acc = zero;
  for (int i = 0; i < Span; ++i) acc = _mm_add_epi32(acc, col(Cols + std::size_t(i) * 4));
  acc = _mm_add_epi32(_mm_slli_epi32(acc, 1), _mm_set1_epi32(1));
  const __m128 inv = _mm_set1_ps(Inv * 0.5f);
  const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
  const __m128i two = _mm_set1_epi32(2);
  const std::uint16_t* add = Cols + std::size_t(Span) * 4;
  const std::uint16_t* sub = Cols;
  // BoxQuotientOdd four lanes at a time.
  auto quot = [&](__m128i a) { return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(a), inv)); };
  auto diff2 = [&](const std::uint16_t* a, const std::uint16_t* b, __m128i& lo, __m128i& hi) {
    const __m128i d = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    lo = _mm_madd_epi16(_mm_unpacklo_epi16(d, zero), two);
    hi = _mm_madd_epi16(_mm_unpackhi_epi16(d, zero), two);
  };
  int x = 0;
  // Four pixels at a time share the packing and one store; the block reads the differences up to
  // the next block's first pixel, so it runs while one follows.
  for (; x + 4 < W; x += 4) {
    __m128i d0, d1, d2, d3;
    diff2(add, sub, d0, d1);
    diff2(add + 8, sub + 8, d2, d3);
    const __m128i a0 = acc;
    const __m128i a1 = _mm_add_epi32(a0, d0);
    const __m128i a2 = _mm_add_epi32(a1, d1);
    const __m128i a3 = _mm_add_epi32(a2, d2);
    acc = _mm_add_epi32(a3, d3);
    const __m128i p =
        _mm_packus_epi16(_mm_packs_epi32(quot(a0), quot(a1)), _mm_packs_epi32(quot(a2), quot(a3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + x), _mm_or_si128(p, opaque));
    add += 16;
    sub += 16;
  }
  for (; x < W; ++x) {
    const __m128i q = quot(acc);
    const __m128i b = _mm_packus_epi16(_mm_packs_epi32(q, q), zero);
    Out[x] = std::uint32_t(_mm_cvtsi128_si32(_mm_or_si128(b, opaque)));
    if (x + 1 < W) {
      acc = _mm_add_epi32(acc, _mm_slli_epi32(_mm_sub_epi32(col(add), col(sub)), 1));
      add += 4;
      sub += 4;
    }
  }
#else
  std::uint32_t ab = 0, ag = 0, ar = 0;
  for (int i = 0; i < Span; ++i) {
    ab += Cols[std::size_t(i) * 4];
    ag += Cols[std::size_t(i) * 4 + 1];
    ar += Cols[std::size_t(i) * 4 + 2];
  }
  const std::uint16_t* add = Cols + std::size_t(Span) * 4;
  const std::uint16_t* sub = Cols;
  for (int x = 0; x < W; ++x) {
    Out[x] = 0xFF000000u | (BoxQuotient(ar, Inv) << 16) | (BoxQuotient(ag, Inv) << 8) | BoxQuotient(ab, Inv);
    if (x + 1 < W) {
      ab += std::uint32_t(add[0]) - sub[0];
      ag += std::uint32_t(add[1]) - sub[1];
      ar += std::uint32_t(add[2]) - sub[2];
      add += 4;
      sub += 4;
    }
  }
#endif
}

}  // namespace

void BlurRows(const TBitmap32& Picture, TBitmap32& Out, int W, int H, int R, int Y0, int Y1) {
  if (W <= 0 || H <= 0 || Y0 >= Y1) return;
  if (R == 0) {
    // The run's last frame: every square is the pixel itself.
    for (int y = Y0; y < Y1; ++y) {
      const TColor32* in = Picture.ScanLine(y);
      TColor32* out = Out.ScanLine(y);
      for (int x = 0; x < W; ++x) out[x] = in[x] | 0xFF000000u;
    }
    return;
  }
  const int span = 2 * R + 1;
  const float inv = 1.0f / float(span * span);
  // Column sums over the rows y - R .. y + R, four lanes per column (B, G, R and alpha, unused),
  // for the columns -R .. W + R - 1; the columns outside the picture are all white.
  const int cols = W + 2 * R;
  std::vector<std::uint16_t> cs(std::size_t(cols) * 4, std::uint16_t(255 * span));
  std::vector<std::uint8_t> white(std::size_t(W) * 4, 255), black(std::size_t(W) * 4, 0);
  auto rowBytes = [&](int y) -> const std::uint8_t* {
    return (y < 0 || y >= H) ? white.data() : reinterpret_cast<const std::uint8_t*>(Picture.ScanLine(y));
  };
  std::uint16_t* inner = cs.data() + std::size_t(R) * 4;
  std::fill(inner, inner + std::size_t(W) * 4, std::uint16_t(0));
  for (int y = Y0 - R; y <= Y0 + R; ++y) AddRowBytes(inner, rowBytes(y), black.data(), W);
  for (int y = Y0; y < Y1; ++y) {
    BoxRow(Out.ScanLine(y), cs.data(), W, span, inv);
    if (y + 1 < Y1) AddRowBytes(inner, rowBytes(y + R + 1), rowBytes(y - R), W);
  }
}

void BlurPicture(const TBitmap32& Picture, TBitmap32& Out, int W, int H, int R, int Threads) {
  if (W <= 0 || H <= 0) return;
  const int n = std::clamp(Threads, 1, H);
  if (n == 1) {
    BlurRows(Picture, Out, W, H, R, 0, H);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(std::size_t(n - 1));
  for (int i = 1; i < n; ++i)
    pool.emplace_back(BlurRows, std::cref(Picture), std::ref(Out), W, H, R, int((long long)H * i / n),
                      int((long long)H * (i + 1) / n));
  BlurRows(Picture, Out, W, H, R, 0, H / n);
  for (auto& t : pool) t.join();
}

void BlurReference(const TBitmap32& Picture, TBitmap32& Out, int W, int H, int R) {
  const std::uint32_t n = std::uint32_t(2 * R + 1) * std::uint32_t(2 * R + 1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      std::uint32_t s[3] = {0, 0, 0};
      for (int j = y - R; j <= y + R; ++j)
        for (int i = x - R; i <= x + R; ++i) {
          const bool in = i >= 0 && j >= 0 && i < W && j < H;
          const TColor32 c = in ? Picture.Pixel(i, j) : 0xFFFFFFFFu;
          s[0] += BlueComponent(c);
          s[1] += GreenComponent(c);
          s[2] += RedComponent(c);
        }
      Out.SetPixel(x, y, Color32(std::uint8_t(s[2] / n), std::uint8_t(s[1] / n), std::uint8_t(s[0] / n)));
    }
}

TBlurTransition::TBlurTransition() {
  ParameterTable().SetDefaults(*this);
}

const TTEParameterTable& TBlurTransition::ParameterTable() {
  using T = TBlurTransition;
  static constexpr TTEParameter items[] = {
      TENumber<&T::radius_, &T::SetRadius>("Radius", 50, 1, 50, TTERangeRule::Ignore).AlwaysWrittenOut(),
      TECopiedOnly<&T::Threads>(0),
  };
  static const TTEParameterTable table{nullptr, items, TEIsKind<T>};
  return table;
}

TPixelFormat TBlurTransition::GetPixelFormat(TTETransitionDevice&) const {
  return pf24bit;
}

std::uint16_t TBlurTransition::GetCapabilities(TTETransitionDevice* Device) const {
  return std::uint16_t(TTimedTransitionEffect::GetCapabilities(Device) | tecSteppedByTime |
                       tecDrawsWholeFrames | tecWorkBitmap | tecThreadSafe);
}

std::unique_ptr<TTransitionEffect> TBlurTransition::GetRunTransition(TTETransitionDevice& Device) {
  const TPixelFormat pf = Device.GetPixelFormat();
  if (pf < pf15bit || pf > pf32bit) return MakeFuseFallback(*this, Device);
  return TTimedTransitionEffect::GetRunTransition(Device);
}

void TBlurTransition::Initialize(TTETransitionData& Data, int& Frames) {
  TTimedTransitionEffect::Initialize(Data, Frames);
  auto d = std::make_unique<TBlurData>(Data);
  Frames = 2 * radius_;
  d->MiddleFrame = radius_ + 1;
  d->PictureSwitched = true;
  Data.CustomData = std::move(d);
}

void TBlurTransition::ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int, int) {
  auto& d = static_cast<TBlurData&>(*Data.CustomData);
  const TBitmap32* pic = Data.SrcBmp();
  int r = CurrentFrame;
  if (CurrentFrame >= d.MiddleFrame) {
    d.PictureSwitched = false;
    pic = Data.DstBmp;
    r = 2 * radius_ - CurrentFrame;
  }
  r = std::clamp(r, 0, 50);
  BlurPicture(*pic, *Data.Bitmap(), Data.Width, Data.Height, r,
              Threads > 0 ? Threads : BlurThreads(Data.Width, Data.Height));
  Data.UpdateRect = {0, 0, Data.Width, Data.Height};
}

void RegisterTeBlur() {
  RegisterTransitionClass<TBlurTransition>();
}

}  // namespace lumetra
