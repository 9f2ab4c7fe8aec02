/*
 * Plays a waterfall as a masked transition. Each stream, one column for vertical runs or one row
 * for horizontal ones, advances by the frame's step times a random factor, and PaintMask fills
 * what it crosses in the mask with the pen. During ExecuteFrame, PaintMask also writes 0 into
 * newPixels_ at each pixel it uncovers. ExecuteFrame then copies exactly those pixels from the
 * target into the work bitmap and resets them to 255, so newPixels_ is all 255 between frames.
 * Without a mask, painting or newPixels_, the base class draws the frame.
 */
#include "transitions/teWFall.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumetra {

namespace {

// Dst[i] := Src[i] where Mask[i] is 0; four pixels at a time without branches on single pixels.
void CopyWhereZero(TColor32* Dst, const TColor32* Src, const std::uint8_t* Mask, int Count) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= Count; i += 4) {
    std::uint32_t m4;
    // Read through memcpy because Mask + i need not be aligned for a 32-bit load.
    std::memcpy(&m4, Mask + i, 4);
    // All four pixels masked: nothing to copy.
    if (m4 == 0xFFFFFFFFu) continue;
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + i));
    auto* dp = reinterpret_cast<__m128i*>(Dst + i);
    // All four unmasked: copy the four pixels without reading Dst.
    if (m4 == 0) {
      _mm_storeu_si128(dp, s);
      continue;
    }
    // Each mask byte is spread over its whole 32-bit lane. e.g. bytes {0, 255, 0, 255} give take =
    // {all ones, 0, all ones, 0}, so pixels 0 and 2 come from Src while 1 and 3 keep Dst.
    __m128i m = _mm_cvtsi32_si128(int(m4));
    m = _mm_unpacklo_epi8(m, m);
    m = _mm_unpacklo_epi16(m, m);
    const __m128i take = _mm_cmpeq_epi32(m, zero);
    const __m128i d = _mm_loadu_si128(dp);
    _mm_storeu_si128(dp, _mm_or_si128(_mm_and_si128(take, s), _mm_andnot_si128(take, d)));
  }
#endif
  for (; i < Count; ++i)
    if (Mask[i] == 0) Dst[i] = Src[i];
}

}  // namespace

TWaterfallTransition::TWaterfallTransition() {
  SetAllowedDirections(HorzVertDirections);
  InitDirection(DefaultDirection);
}

TTEEffectDirection TWaterfallTransition::RunDirection() const {
  const TTEEffectDirection d = GetEffectiveDirection();
  // Any other direction runs as tedDown.
  return (d == tedRight || d == tedLeft || d == tedUp) ? d : tedDown;
}

std::uint16_t TWaterfallTransition::GetCapabilities(TTETransitionDevice* Device) const {
  return std::uint16_t(TMaskedTransition::GetCapabilities(Device) | tecThreadSafe);
}

int TWaterfallTransition::CountFrames(TTETransitionData& Data) {
  const TTEEffectDirection d = RunDirection();
  const int L = std::max(d == tedRight || d == tedLeft ? Data.Width : Data.Height, 0);
  // A picture too small for a fall still gets one frame, so every run ends on its target.
  return std::max(L * 80 / 100, 1);
}

void TWaterfallTransition::Initialize(TTETransitionData& Data, int& Frames) {
  const TTEEffectDirection d = RunDirection();
  // One stream per column for vertical runs and one per row for horizontal ones, all starting at
  // position 0.
  FallPositions.assign(std::size_t(std::max(d == tedRight || d == tedLeft ? Data.Height : Data.Width, 0)), 0);
  TMaskedTransition::Initialize(Data, Frames);
  if (Mask) {
    newPixels_ =
        Data.Device.Buffers().TakeGrey(Mask->Bitmap.Width(), Mask->Bitmap.Height(), TPoolFill::ForOverwrite);
    // 255 means "not uncovered this frame"; PaintMask writes 0 only while paintNew_ is set.
    newPixels_.Clear(255);
  }
}

void TWaterfallTransition::ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) {
  if (!Mask || !Data.AllowPaint || newPixels_.Empty()) {
    TMaskedTransition::ExecuteFrame(Data, CurrentFrame, Step, PrevFrame);
    return;
  }
  const TRect run{0, 0, Data.Width, Data.Height};
  Data.UpdateRect = run;
  Data.UnUpdateRect = {};
  // paintNew_ is set only around this call, so PaintMask calls made by the base class leave
  // newPixels_ alone.
  paintNew_ = true;
  PaintMask(*Mask, CurrentFrame, Step, PrevFrame, Data, true, true);
  paintNew_ = false;
  Data.UpdateRect = IntersectRect(Data.UpdateRect, run);
  const TRect r = IntersectRect(Data.UpdateRect, TRect{0, 0, newPixels_.Width(), newPixels_.Height()});
  if (r.IsEmpty()) return;
  TBitmap32* work = Data.Bitmap();
  const TBitmap32* dst = Data.DstBmp;
  if (work && dst) {
    const TRect c = IntersectRect(
        r, TRect{0, 0, std::min(work->Width(), dst->Width()), std::min(work->Height(), dst->Height())});
    for (int y = c.Top; y < c.Bottom; ++y)
      CopyWhereZero(work->ScanLine(y) + c.Left, dst->ScanLine(y) + c.Left, newPixels_.ScanLine(y) + c.Left,
                    c.Width());
  }
  // Reset even without a work or target bitmap, so the next frame sees only the pixels it uncovers
  // itself.
  for (int y = r.Top; y < r.Bottom; ++y)
    std::fill_n(newPixels_.ScanLine(y) + r.Left, r.Width(), std::uint8_t(255));
}

void TWaterfallTransition::Finalize(TTETransitionData& Data) {
  FallPositions.clear();
  // newPixels_ goes back to the device's pool for later runs.
  Data.Device.Buffers().Give(std::move(newPixels_));
  FallPositions.shrink_to_fit();
  TMaskedTransition::Finalize(Data);
}

void TWaterfallTransition::PaintMask(TTEMask& Mask, int /*CurrentFrame*/, int Step, int /*PrevFrame*/,
                                     TTETransitionData& Data, bool Draw, bool /*RecordRects*/) {
  const TTEEffectDirection dir = RunDirection();
  const bool horizontal = dir == tedRight || dir == tedLeft;
  const bool reverse = dir == tedLeft || dir == tedUp;
  const int W = Data.Width, H = Data.Height;
  const int L = horizontal ? W : H;
  const int k = std::max(Step, 0);
  IRandom& random = Data.Random();
  TGreyBitmap& m = Mask.Bitmap;
  const std::uint8_t pen = Mask.Pen;
  int lo = L, hi = 0;
  const int streams = int(FallPositions.size());
  for (int i = 0; i < streams; ++i) {
    const int e = random.Random(4);
    // A factor of 0 holds the stream still this frame; the others move k * e positions.
    if (e == 0) continue;
    const int old = FallPositions[std::size_t(i)];
    lo = std::min(lo, old);
    if (old >= L) continue;
    // Past the end a stream has nothing left to uncover: its position stops at L.
    const int now = int(std::min<std::int64_t>(std::int64_t(old) + std::int64_t(k) * e, L));
    FallPositions[std::size_t(i)] = now;
    hi = std::max(hi, now);
    if (!Draw) continue;
    // Positions old..now inclusive; position p is coordinate p, or L - p for the reversed streams.
    const int a = reverse ? L - now : old, b = reverse ? L - old : now;
    // e.g. tedUp, L = 480, old = 100, now = 106: rows 374..380 are filled. When a forward stream
    // reaches L, coordinate L is cut to L - 1.
    const int c0 = std::max(a, 0), c1 = std::min(b, L - 1);
    for (TGreyBitmap* t : {&m, paintNew_ ? &newPixels_ : nullptr}) {
      if (!t) continue;
      // The mask gets the pen; newPixels_ gets 0, the mark for "uncovered this frame".
      const std::uint8_t v = t == &m ? pen : 0;
      if (horizontal) {
        if (i < t->Height() && c0 <= c1)
          std::fill(t->ScanLine(i) + c0, t->ScanLine(i) + std::min(c1 + 1, t->Width()), v);
      } else if (i < t->Width()) {
        for (int y = c0; y <= std::min(c1, t->Height() - 1); ++y) t->ScanLine(y)[i] = v;
      }
    }
  }
  // lo starts at L and hi at 0, so they cross only when no stream below L moved.
  if (lo > hi) {
    // No stream moved: nothing changes.
    Data.UpdateRect = {};
    return;
  }
  // From the lowest old position on: a stream's first move also uncovers its first fall position.
  const int a = reverse ? L - hi : lo, b = reverse ? L - lo + 1 : hi + 1;
  // e.g. tedDown with lo = 100 and hi = 106 gives TRect{0, 100, W, 107}.
  Data.UpdateRect = horizontal ? TRect{a, 0, b, H} : TRect{0, a, W, b};
}

void RegisterTeWFall() {
  RegisterTransitionClass<TWaterfallTransition>();
}

}  // namespace lumetra
