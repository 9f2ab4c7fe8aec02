#include "transitions/teBlend.h"

#include <algorithm>

#include "transitions/teBlndWk.h"
#include "transitions/teFuse.h"

namespace lumetra {

void RegisterTeBlend();
void RegisterTeBlend() {
  RegisterTransitionClass<TBlendTransition>();
}

namespace {
bool Is16Bit(TPixelFormat pf) {
  return pf == pf15bit || pf == pf16bit;
}
}  // namespace

int TBlendTransition::FramesFor(TPixelFormat PixelFormat) {
  // 31 frames at 8 levels each (LevelOfFrame) end at 248, near the 254 the other formats reach one
  // level per frame.
  return Is16Bit(PixelFormat) ? 31 : 254;
}

int TBlendTransition::LevelOfFrame(int k, TPixelFormat PixelFormat) {
  return Is16Bit(PixelFormat) ? k * 8 : k;
}

int TBlendTransition::EqualShare(const TBitmap32& A, const TBitmap32& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelCount() == 0) return 0;
  const std::size_t n = A.PixelCount();
  const TColor32* a = A.Bits();
  const TColor32* b = B.Bits();
  std::size_t equal = 0;
  for (std::size_t i = 0; i < n; ++i) equal += a[i] == b[i] ? 1 : 0;
  // Truncated: 3 equal pixels of 7 give 300 / 7 = 42. A size mismatch or an empty picture gives 0.
  return int(equal * 100 / n);
}

TPixelFormat TBlendTransition::GetPixelFormat(TTETransitionDevice& Device) const {
  const TPixelFormat pf = Device.GetPixelFormat();
  return (pf == pf32bit && !CpuHasMMX) ? pf24bit : pf;
}

void TBlendTransition::Initialize(TTETransitionData& Data, int& Frames) {
  TTimedTransitionEffect::Initialize(Data, Frames);
  Frames = FramesFor(Data.PixelFormat);
  // When not measured, EqualSharePercent keeps the value of the last run that measured it.
  if ((Is16Bit(Data.PixelFormat) || !CpuHasMMX) && Data.SrcBmp() && Data.DstBmp)
    EqualSharePercent = EqualShare(*Data.DstBmp, *Data.SrcBmp());
}

void TBlendTransition::ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int /*Step*/,
                                    int /*PrevFrame*/) {
  Data.UpdateRect = {0, 0, Data.Width, Data.Height};
  TBitmap32* work = Data.Bitmap();
  if (!work || !Data.DstBmp || !Data.SrcBmp()) return;
  // EqualSharePercent is passed as Options: above 9, pixels equal in both pictures are not
  // rewritten.
  BlendBitmaps(*work, *Data.DstBmp, *Data.SrcBmp(), EqualSharePercent,
               LevelOfFrame(CurrentFrame, Data.PixelFormat));
}

std::uint16_t TBlendTransition::GetCapabilities(TTETransitionDevice* Device) const {
  return std::uint16_t(TTimedTransitionEffect::GetCapabilities(Device) | tecSteppedByTime |
                       tecDrawsWholeFrames | tecWorkBitmap | tecSourceFromScreen | tecThreadSafe);
}

std::unique_ptr<TTransitionEffect> TBlendTransition::GetRunTransition(TTETransitionDevice& Device) {
  if (auto fuse = FuseStandIn(*this, Device)) return fuse;
  return TTimedTransitionEffect::GetRunTransition(Device);
}

}  // namespace lumetra
