/*
 * Slides the target in over the source, one pixel per frame along the effective direction.
 * Initialize sets the frame count from the width or height. ExecuteFrame clamps the frame and
 * step, then takes one of two paths. With a work bitmap it calls Scroll, which moves the previous
 * picture in place and copies only the strip that entered. Otherwise it calls PaintWhole, which
 * redraws both pictures into the device canvas every frame.
 */
#include "transitions/tePush.h"

#include <algorithm>
#include <cstring>

namespace lumetra {

void RegisterTePush();
void RegisterTePush() {
  RegisterTransitionClass<TPushTransition>();
}

// The work bitmap at origin 0, 0 wins over the canvas at the run's origin; with neither, Bitmap
// stays null and ExecuteFrame paints nothing.
TTEDrawTarget GetDrawTarget(const TTETransitionData& Data) {
  if (Data.Bitmap()) return {Data.Bitmap(), 0, 0};
  if (Data.Canvas) return {Data.Canvas, Data.OriginX, Data.OriginY};
  return {};
}

namespace {

void CopyPixels(TColor32* Dst, const TColor32* Src, int Count) {
  // A zero or negative count copies nothing, so the empty strips at k = 0 or k = W need no check
  // by the callers.
  if (Count > 0) std::memcpy(Dst, Src, std::size_t(Count) * sizeof(TColor32));
}

}  // namespace

TPushTransition::TPushTransition() {
  SetAllowedDirections(HorzVertDirections);
  InitDirection(DefaultDirection);
}

void TPushTransition::Initialize(TTETransitionData& Data, int& Frames) {
  TTimedTransitionEffect::Initialize(Data, Frames);
  const TTEEffectDirection d = GetEffectiveDirection();
  // A picture one pixel across still gets one frame (the whole target).
  Frames = std::max((d == tedRight || d == tedLeft) ? Data.Width - 1 : Data.Height - 1, 1);
}

std::uint16_t TPushTransition::GetCapabilities(TTETransitionDevice* Device) const {
  return std::uint16_t(TTimedTransitionEffect::GetCapabilities(Device) | tecSteppedByTime | tecWorkBitmap |
                       tecThreadSafe);
}

void TPushTransition::PaintWhole(const TTEDrawTarget& Out, const TBitmap32& Source, const TBitmap32& Target,
                                 int W, int H, TTEEffectDirection Direction, int k) {
  switch (Direction) {
    case tedDown:
      for (int y = 0; y < H; ++y)
        CopyPixels(Out.Row(y), y < k ? Target.ScanLine(H - k + y) : Source.ScanLine(y - k), W);
      break;
    case tedUp:
      for (int y = 0; y < H; ++y)
        CopyPixels(Out.Row(y), y < H - k ? Source.ScanLine(y + k) : Target.ScanLine(y - (H - k)), W);
      break;
    case tedRight:
      for (int y = 0; y < H; ++y) {
        // Example W = 10, k = 3: the row's first 3 pixels are target columns 7..9 and the other 7
        // are source columns 0..6.
        CopyPixels(Out.Row(y), Target.ScanLine(y) + (W - k), k);
        CopyPixels(Out.Row(y) + k, Source.ScanLine(y), W - k);
      }
      break;
    case tedLeft:
      for (int y = 0; y < H; ++y) {
        CopyPixels(Out.Row(y), Source.ScanLine(y) + k, W - k);
        CopyPixels(Out.Row(y) + (W - k), Target.ScanLine(y), k);
      }
      break;
    default:
      break;
  }
}

// Work must already hold the picture after frame k - s. Each direction shifts the kept part by s
// and fills the s-wide strip that opened with the same target pixels PaintWhole gives for frame k.
void TPushTransition::Scroll(TBitmap32& Work, const TBitmap32& Target, int W, int H,
                             TTEEffectDirection Direction, int k, int s) {
  const std::size_t stride = std::size_t(Work.Width());
  switch (Direction) {
    case tedDown:
      // Rows are contiguous: one move for the whole kept block.
      std::memmove(Work.ScanLine(s), Work.ScanLine(0), stride * std::size_t(H - s) * sizeof(TColor32));
      // Example H = 10, k = 3, s = 2: the kept rows move 2 rows higher, and rows 0 and 1 take
      // target rows 7 and 8, as PaintWhole does for k = 3.
      for (int y = 0; y < s; ++y) CopyPixels(Work.ScanLine(y), Target.ScanLine(H - k + y), W);
      break;
    case tedUp:
      std::memmove(Work.ScanLine(0), Work.ScanLine(s), stride * std::size_t(H - s) * sizeof(TColor32));
      for (int y = 0; y < s; ++y) CopyPixels(Work.ScanLine(H - s + y), Target.ScanLine(k - s + y), W);
      break;
    case tedRight:
      for (int y = 0; y < H; ++y) {
        TColor32* row = Work.ScanLine(y);
        std::memmove(row + s, row, std::size_t(W - s) * sizeof(TColor32));
        CopyPixels(row, Target.ScanLine(y) + (W - k), s);
      }
      break;
    case tedLeft:
      for (int y = 0; y < H; ++y) {
        TColor32* row = Work.ScanLine(y);
        std::memmove(row, row + s, std::size_t(W - s) * sizeof(TColor32));
        CopyPixels(row + (W - s), Target.ScanLine(y) + (k - s), s);
      }
      break;
    default:
      break;
  }
}

void TPushTransition::ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int /*PrevFrame*/) {
  const int W = Data.Width, H = Data.Height;
  Data.UpdateRect = {0, 0, W, H};
  const TTEEffectDirection d = GetEffectiveDirection();
  const int limit = (d == tedRight || d == tedLeft) ? W : H;
  // k stays within the run's extent and s within k, so Scroll's shifts and copies never exceed the
  // picture or the target's entered part.
  const int k = std::clamp(CurrentFrame, 0, limit);
  const int s = std::clamp(Step, 0, k);
  if (!Data.DstBmp) return;
  if (Data.Bitmap()) {
    // When s is 0 the work bitmap already shows frame k and is left unchanged.
    if (s > 0) Scroll(*Data.Bitmap(), *Data.DstBmp, W, H, d, k, s);
    return;
  }
  const TTEDrawTarget out = GetDrawTarget(Data);
  // Both pictures are needed because this path repaints the whole frame each time.
  if (out.Bitmap && Data.SrcBmp()) PaintWhole(out, *Data.SrcBmp(), *Data.DstBmp, W, H, d, k);
}

}  // namespace lumetra
