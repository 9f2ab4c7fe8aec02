#include "transitions/teWFall.h"

#include <algorithm>

namespace lumetra {

TWaterfallTransition::TWaterfallTransition() {
  SetAllowedDirections(HorzVertDirections);
  InitDirection(tedDown);
}

TTEEffectDirection TWaterfallTransition::RunDirection() const {
  const TTEEffectDirection d = GetEffectiveDirection();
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
  FallPositions.assign(std::size_t(std::max(d == tedRight || d == tedLeft ? Data.Height : Data.Width, 0)), 0);
  TMaskedTransition::Initialize(Data, Frames);
}

void TWaterfallTransition::Finalize(TTETransitionData& Data) {
  FallPositions.clear();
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
    const int c0 = std::max(a, 0), c1 = std::min(b, L - 1);
    if (horizontal) {
      if (i < m.Height() && c0 <= c1) std::fill(m.ScanLine(i) + c0, m.ScanLine(i) + c1 + 1, pen);
    } else if (i < m.Width()) {
      for (int y = c0; y <= std::min(c1, m.Height() - 1); ++y) m.ScanLine(y)[i] = pen;
    }
  }
  if (lo > hi) {
    // No stream moved: nothing changes.
    Data.UpdateRect = {};
    return;
  }
  // From the lowest old position on: a stream's first move also uncovers its first fall position.
  const int a = reverse ? L - hi : lo, b = reverse ? L - lo + 1 : hi + 1;
  Data.UpdateRect = horizontal ? TRect{a, 0, b, H} : TRect{0, a, W, b};
}

void RegisterTeWFall() {
  RegisterTransitionClass<TWaterfallTransition>();
}

}  // namespace lumetra
