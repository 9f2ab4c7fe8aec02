#include "transitions/teDrip.h"

#include <algorithm>
#include <cstring>

namespace lumetra {

void RegisterTeDrip();
void RegisterTeDrip() {
  RegisterTransitionClass<TDripTransition>();
}

TDripTransition::TDripTransition() {
  SetAllowedDirections(HorzVertDirections);
  InitDirection(DefaultDirection);
}

void TDripTransition::Initialize(TTETransitionData& Data, int& Frames) {
  TTimedTransitionEffect::Initialize(Data, Frames);
  const TTEEffectDirection d = GetEffectiveDirection();
  // A picture one pixel across still gets one frame (the whole target).
  Frames = std::max((d == tedRight || d == tedLeft) ? Data.Width - 1 : Data.Height - 1, 1);
}

std::uint16_t TDripTransition::GetCapabilities(TTETransitionDevice* Device) const {
  // The source is never copied into the work bitmap: every frame paints the whole picture.
  std::uint16_t c = std::uint16_t(tecTwoPasses | tecNeedsTarget | tecSteppedByTime | tecWorkBitmap |
                                  tecSourceFromScreen | tecThreadSafe);
  (void)Device;
  const TTEEffectDirection d = GetEffectiveDirection();
  if (d == tedDown || d == tedUp) c |= tecDrawsWholeFrames;
  return c;
}

TRect TDripTransition::Paint(const TTEDrawTarget& Out, const TBitmap32& Target, int W, int H,
                             TTEEffectDirection Direction, int CurrentFrame, int PrevFrame) {
  const bool horz = Direction == tedRight || Direction == tedLeft;
  const int n = horz ? W : H;
  // Lines uncovered so far and by this frame, counted from the entry edge (the frame count is the
  // size minus one, so a line stays in the rest, but for pictures one line across).
  const int k = std::clamp(CurrentFrame, 0, n);
  const int p = std::clamp(PrevFrame, 0, k);
  if (k == 0 || W <= 0 || H <= 0) return {};
  auto copyRow = [&](int y, int x0, int x1, const TColor32* src) {
    if (x1 > x0) std::memcpy(Out.Row(y) + x0, src, std::size_t(x1 - x0) * sizeof(TColor32));
  };
  switch (Direction) {
    case tedLeft:  // band grows from the left edge; front = column k - 1, rest = columns k..W-1
      for (int y = 0; y < H; ++y) {
        const TColor32* t = Target.ScanLine(y);
        copyRow(y, p, k, t + p);
        std::fill(Out.Row(y) + k, Out.Row(y) + W, t[k - 1]);
      }
      return {p, 0, W, H};
    case tedRight:  // from the right edge; front = column W - k, rest = columns 0..W-k-1
      for (int y = 0; y < H; ++y) {
        const TColor32* t = Target.ScanLine(y);
        copyRow(y, W - k, W - p, t + (W - k));
        std::fill(Out.Row(y), Out.Row(y) + (W - k), t[W - k]);
      }
      return {0, 0, W - p, H};
    case tedUp:  // from the top edge down; front = row k - 1, rest = rows k..H-1
      for (int y = p; y < k; ++y) copyRow(y, 0, W, Target.ScanLine(y));
      for (int y = k; y < H; ++y) copyRow(y, 0, W, Target.ScanLine(k - 1));
      return {0, p, W, H};
    case tedDown:  // from the bottom edge up; front = row H - k, rest = rows 0..H-k-1
      for (int y = H - k; y < H - p; ++y) copyRow(y, 0, W, Target.ScanLine(y));
      for (int y = 0; y < H - k; ++y) copyRow(y, 0, W, Target.ScanLine(H - k));
      return {0, 0, W, H - p};
    default:
      return {};
  }
}

void TDripTransition::ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int /*Step*/, int PrevFrame) {
  Data.UpdateRect = {};
  const TTEDrawTarget out = GetDrawTarget(Data);
  if (!out.Bitmap || !Data.DstBmp) return;
  Data.UpdateRect =
      Paint(out, *Data.DstBmp, Data.Width, Data.Height, GetEffectiveDirection(), CurrentFrame, PrevFrame);
}

}  // namespace lumetra
