/*
 * Runs the frames of the masked transitions. Initialize sizes the run and takes grey masks from
 * the device's buffer pool. ExecuteFrame hands each frame to MaskFrame (hard edge) or SmoothFrame
 * (grey scale), and Finalize returns the masks. Subclasses only paint mask steps through
 * PaintMask; the base sets the update region around that call, then combines, inverts and copies
 * or blends through the region routines of teMskWk. Style and sub-style left at 0 are drawn from
 * the run's generator, or from a shared locked generator outside a run. Initialize must come
 * before any frame, since it creates the masks and smoothing constants the frames read.
 */
#include "transitions/teMasked.h"

#include <algorithm>
#include <mutex>

namespace lumetra {

namespace {

// The grey step per frame, indexed by smoothing level. Level 0 never smooths in the base
// UsesSmoothing, so its 0 is never used as a divisor. A smaller step gives more levels: 31 gives
// 255 / 31 = 8, and 1 gives 255.
constexpr int kSmoothSteps[8] = {0, 31, 16, 8, 4, 3, 2, 1};

// Random choices asked for outside a run (a settings preview, say) come from here.
IRandom& FallbackRandom() {
  // One generator shared by every masked instance outside a run; the draws in this file lock
  // FallbackMutex around it.
  static TRandom random;
  return random;
}
std::mutex& FallbackMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

TMaskedTransition::TMaskedTransition() {
  ParameterTable().SetDefaults(*this);
}

const TTEParameterTable& TMaskedTransition::ParameterTable() {
  using T = TMaskedTransition;
  // Every masked class reads the three settings; each writes only those it publishes.
  static constexpr TTEParameter items[] = {
      TENumber<&T::style_, &T::SetStyle>("Style", 1, 0, 65535).WrittenWhen([](const TTransitionEffect& t) {
        return static_cast<const T&>(t).PublishesStyle();
      }),
      TENumber<&T::subStyle_, &T::SetSubStyle>("SubStyle", 1, 0, 65535)
          .WrittenWhen(
              [](const TTransitionEffect& t) { return static_cast<const T&>(t).PublishesSubStyle(); }),
      TENumber<&T::smoothingLevel_, &T::SetSmoothingLevel>("SmoothingLevel", 0, 0, 65535)
          .WrittenWhen(
              [](const TTransitionEffect& t) { return static_cast<const T&>(t).PublishesSmoothingLevel(); }),
  };
  static const TTEParameterTable table{nullptr, items, TEIsKind<T>};
  return table;
}

void TMaskedTransition::SetStyle(std::uint16_t Value) {
  // An equal or out-of-range value changes nothing, so setting the current style again keeps its
  // sub-style. A new style resets the sub-style, so a sub-style must be set after its style.
  // Example: with 3 styles, SetStyle(4) is ignored and SetStyle(2) gives sub-style 1.
  if (Value == style_ || Value > styleCount_) return;
  style_ = Value;
  subStyle_ = Value == 0 ? 0 : 1;
}

void TMaskedTransition::SetSubStyle(std::uint16_t Value) {
  // Checked against the stored style, not the effective one: with the base GetSubStyleCount, style
  // 0 admits no sub-style but 0.
  if (Value == subStyle_ || Value > GetSubStyleCount(style_)) return;
  subStyle_ = Value;
}

void TMaskedTransition::SetSmoothingLevel(std::uint16_t Value) {
  if (Value <= GetMaxSmoothingLevel()) smoothingLevel_ = Value;
}

IRandom& TMaskedTransition::RunRandom() {
  return runRandom_ ? *runRandom_ : FallbackRandom();
}

std::uint16_t TMaskedTransition::GetEffectiveStyle() {
  if (style_ != 0) return style_;
  if (RandomStyle == 0) {
    // The lock is taken only for the shared fallback generator; a run's own generator is used
    // unlocked.
    std::unique_lock lock(FallbackMutex(), std::defer_lock);
    if (!runRandom_) lock.lock();
    // Drawn once and kept until Finalize clears it, so later calls in the run see the same style.
    RandomStyle = std::uint16_t(RunRandom().Random(styleCount_) + 1);
  }
  return RandomStyle;
}

std::uint16_t TMaskedTransition::GetEffectiveSubStyle() {
  std::uint16_t result = subStyle_;
  if (result == 0) {
    if (RandomSubStyle == 0) {
      // The style is fetched before locking because GetEffectiveStyle may take the same
      // std::mutex, which is not recursive.
      const std::uint16_t style = GetEffectiveStyle();
      std::unique_lock lock(FallbackMutex(), std::defer_lock);
      if (!runRandom_) lock.lock();
      RandomSubStyle = std::uint16_t(RunRandom().Random(GetSubStyleCount(style)) + 1);
    }
    result = RandomSubStyle;
  }
  // Reversal applies to fixed and random sub-styles alike, on every call, so RandomSubStyle keeps
  // the unreversed draw.
  if (Reversed) result = GetReversedSubStyle(GetEffectiveStyle(), result);
  return result;
}

bool TMaskedTransition::UsesSmoothing(TTETransitionDevice& Device) const {
  // Any other pixel format, or no MMX, falls back to the hard edge.
  if (smoothingLevel_ == 0 || !CpuHasMMX) return false;
  const TPixelFormat pf = Device.GetPixelFormat();
  return pf == pf15bit || pf == pf16bit || pf == pf24bit || pf == pf32bit || pf == pfDevice;
}

int TMaskedTransition::GetBitmapsWidth(const TTETransitionData& Data) const {
  // Mask rows are padded to the routines' grain. A run 100 pixels wide gets 104-pixel masks with
  // smoothing and 128-pixel masks without; a negative width counts as 0.
  const int grain = UsesSmoothing(Data.Device) ? 8 : 32;
  return AlignUp(std::max(Data.Width, 0), grain);
}

TPixelFormat TMaskedTransition::GetPixelFormat(TTETransitionDevice& Device) const {
  return UsesSmoothing(Device) ? pf32bit : Device.GetPixelFormat();
}

std::uint16_t TMaskedTransition::GetCapabilities(TTETransitionDevice* Device) const {
  return std::uint16_t(TTimedTransitionEffect::GetCapabilities(Device) | tecSteppedByTime |
                       tecDrawsWholeFrames | tecWorkBitmap | tecSourceFromScreen);
}

std::unique_ptr<TTEMask> TMaskedTransition::NewMask(const TTETransitionData& Data, std::uint8_t Fill,
                                                    std::uint8_t Pen) const {
  auto m = std::make_unique<TTEMask>();
  // Taken for overwrite and cleared at once. 255 means untouched: the hard-edge copy changes only
  // pixels at 0, and the blend shows the source at 255.
  m->Bitmap = Data.Device.Buffers().TakeGrey(GetBitmapsWidth(Data), Data.Height, TPoolFill::ForOverwrite);
  m->Bitmap.Clear(Fill);
  m->Pen = Pen;
  return m;
}

void TMaskedTransition::Initialize(TTETransitionData& Data, int& Frames) {
  TTimedTransitionEffect::Initialize(Data, Frames);
  // Set before CountFrames, so any random choice a subclass makes while counting comes from this
  // run's generator.
  runRandom_ = &Data.Random();
  Smoothing = UsesSmoothing(Data.Device);
  Frames = std::max(CountFrames(Data), 0);
  // MaskFrames keeps the number of steps that paint shapes; the frames added for smoothing paint
  // none.
  MaskFrames = Frames;
  if (Smoothing) {
    SmoothStep = kSmoothSteps[smoothingLevel_];
    SmoothLevels = 255 / SmoothStep;
    // Centres the used greys in 0..254. At level 1 (step 31, 8 levels), SmoothTop = 254 - (255 -
    // 218) / 2 = 236 and SmoothBottom = 236 - 7 * 31 = 19. At level 7 they are 254 and 0.
    SmoothTop = 254 - (255 - ((SmoothLevels - 1) * SmoothStep + 1)) / 2;
    SmoothBottom = SmoothTop - (SmoothLevels - 1) * SmoothStep;
    // The last step gets SmoothLevels - 1 more frames to descend the grey scale; a run of no steps
    // gets none.
    if (Frames > 0) Frames += SmoothLevels - 1;
    SmoothMask = NewMask(Data, 255, 255);
    if (UsesSecondSmoothMask()) SecondSmoothMask = NewMask(Data, 255, 255);
    BlendRoutine = BuildSmoothBlend();
    // With one smoothing mask, SmoothFrame fades by the previous frame's dirty rectangles before
    // clearing them itself, so they must survive between frames.
    if (!UsesSecondSmoothMask() && Data.DirtyRects) Data.DirtyRects->AutoClear = false;
  } else {
    Mask = NewMask(Data, 255, 0);
    if (UsesSecondMask()) SecondMask = NewMask(Data, 255, 0);
  }
}

void TMaskedTransition::Finalize(TTETransitionData& Data) {
  BlendRoutine = {};
  // The masks go back to the device's buffers for the next run.
  for (auto* m : {&Mask, &SecondMask, &SmoothMask, &SecondSmoothMask}) {
    if (*m) Data.Device.Buffers().Give(std::move((*m)->Bitmap));
    m->reset();
  }
  // Both passes of a two-pass run play the same random choice; the next run draws anew.
  if (Data.PassCount == 1 || Data.Pass == 2) {
    RandomStyle = 0;
    RandomSubStyle = 0;
    runRandom_ = nullptr;
  }
  TTimedTransitionEffect::Finalize(Data);
}

void TMaskedTransition::ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) {
  if (Smoothing)
    SmoothFrame(Data, CurrentFrame, Step, PrevFrame);
  else if (Mask)
    MaskFrame(Data, CurrentFrame, Step, PrevFrame, *Mask, SecondMask.get(), false, true, true);
}

// A frame that reported more than one dirty rectangle is processed by them (their union, each
// pixel once), otherwise by its update region.
static bool UseDirtyRects(const TTETransitionData& Data) {
  return Data.DirtyRects && Data.DirtyRects->Count() > 1;
}

void TMaskedTransition::MaskFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame,
                                  TTEMask& M, TTEMask* Second, bool MaskOnly, bool Draw, bool RecordRects) {
  const TRect run{0, 0, Data.Width, Data.Height};
  // Without permission to paint, the mask still advances so that later frames build on its steps,
  // but no pixel changes.
  if (!Data.AllowPaint) {
    PaintMask(M, CurrentFrame, Step, PrevFrame, Data, Draw, RecordRects);
  } else {
    Data.UpdateRect = run;
    Data.UnUpdateRect = {};
    PaintMask(M, CurrentFrame, Step, PrevFrame, Data, Draw, RecordRects);
    // Clipped after painting, so a region a subclass reports beyond the run, or an unchanged part
    // outside the update region, cannot reach the copy.
    Data.UpdateRect = IntersectRect(Data.UpdateRect, run);
    Data.UnUpdateRect = IntersectRect(Data.UnUpdateRect, Data.UpdateRect);
    if (!MaskOnly) {
      if (InvertsMask()) InvertMask(M.Bitmap);
      const bool rects = UseDirtyRects(Data);
      // With the second mask as history, pixels already changed in earlier frames go back to 255
      // and are not copied again.
      if (UsesSecondMask() && Second) {
        if (rects)
          CombineMasks(M.Bitmap, Second->Bitmap, Data.DirtyRects->Rects());
        else
          CombineMasks(M.Bitmap, Second->Bitmap, Data.UnUpdateRect, Data.UpdateRect);
      }
      if (Data.Bitmap() && Data.DstBmp) {
        if (rects)
          MaskCopyRegion(*Data.Bitmap(), *Data.DstBmp, M.Bitmap, Data.DirtyRects->Rects());
        else
          MaskCopyRegion(*Data.Bitmap(), *Data.DstBmp, M.Bitmap, Data.UnUpdateRect, Data.UpdateRect);
      }
    }
  }
  // Resets the frame's region of the mask to 255 for the next frame; this runs even when painting
  // is not allowed.
  if (!MaskOnly && FillsMaskAfterFrame(Data.Device)) {
    const TRect r = IntersectRect(Data.UpdateRect, TRect{0, 0, M.Bitmap.Width(), M.Bitmap.Height()});
    for (int y = r.Top; y < r.Bottom; ++y)
      std::fill_n(M.Bitmap.ScanLine(y) + r.Left, r.Width(), std::uint8_t(255));
  }
}

void TMaskedTransition::PaintSmoothSteps(TTETransitionData& Data, int A, int B, std::uint8_t G) {
  // Steps beyond the mask's own (the trailing frames of the grey scale) have no shape.
  A = std::max(A, 0);
  // Steps past MaskFrames belong to the grey-scale trail and paint nothing; an empty range leaves
  // Data untouched.
  B = std::min(B, MaskFrames);
  if (A >= B) return;
  SmoothMask->Pen = G;
  MaskFrame(Data, B, B - A, A, *SmoothMask, nullptr, true, true, false);
}

void TMaskedTransition::SmoothFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) {
  if (!SmoothMask) return;
  const bool second = UsesSecondSmoothMask() && SecondSmoothMask;
  // With two smoothing masks, they swap each frame. SecondSmoothMask then holds the previous
  // frame's mask, and the new steps go onto the other.
  if (second) std::swap(SmoothMask, SecondSmoothMask);
  const int T = SmoothTop, B = SmoothBottom, s = SmoothStep, n = SmoothLevels;
  const int f = CurrentFrame, k = std::max(Step, 1), p = PrevFrame;
  // D is how far earlier greys fall this frame, s per elapsed step. Nothing falls on the first
  // frame, and D is capped at SmoothTop, since no painted grey lies above it.
  const int D = p == 0 ? 0 : std::min(k * s, T);
  const int Hi = T;
  // The k new steps take greys from Hi downward by s, newest highest. Past SmoothBottom, Lo stops
  // there and Full counts the oldest new steps that go straight to 0. At level 1 with k 10: (236 -
  // 19) / 31 = 7, so Full = 10 - 7 - 1 = 2, and steps p + 1 and p + 2 become 0.
  int Lo = Hi - (k - 1) * s;
  int Full = 0;
  if (Lo < B) {
    Lo = B;
    Full = k - (Hi - B) / s - 1;
  }
  const int Last = f;
  const int First = std::max(p - n, 0);

  // The fade comes before the new steps are painted, so those keep their full grey.
  if (D > 0 && !second) {
    if (UseDirtyRects(Data))  // they still hold the previous frame's rectangles
      FadeMask(SmoothMask->Bitmap, Data.DirtyRects->Rects(), D);
    else
      FadeMask(SmoothMask->Bitmap, Data.PrevUnUpdateRect, Data.PrevUpdateRect, D);
  }
  if (Data.DirtyRects) Data.DirtyRects->Clear();

  if (second) {
    if (InvertsMask()) PaintSmoothSteps(Data, f, f + 1, 255);
    for (int g = Hi; g >= Lo; g -= s) {
      // g = T gives step f; each s lower gives the step before.
      const int st = (g - T) / s + f;
      PaintSmoothSteps(Data, st - 1, st, std::uint8_t(g));
    }
  } else {
    if (Full > 0) {
      if (InvertsMask()) {
        const TRect r = IntersectRect(Data.PrevUpdateRect,
                                      TRect{0, 0, SmoothMask->Bitmap.Width(), SmoothMask->Bitmap.Height()});
        for (int y = r.Top; y < r.Bottom; ++y)
          std::fill_n(SmoothMask->Bitmap.ScanLine(y) + r.Left, r.Width(), std::uint8_t(0));
      } else {
        PaintSmoothSteps(Data, First, First + Full, 0);
      }
    }
    // Painted oldest first, so where shapes overlap the newest step's higher grey remains.
    for (int g = Lo; g <= Hi; g += s) {
      const int st = (g - T) / s + f;
      PaintSmoothSteps(Data, st - 1, st, std::uint8_t(g));
    }
  }
  if (!second && InvertsMask() && f < Data.Frames)
    PaintSmoothSteps(Data, f, f + 1, 255);
  else if (Full > 0 && !InvertsMask())
    PaintSmoothSteps(Data, p, p + Full, 0);

  // The region of this frame: the steps still changing.
  const int regionLast = std::min(Last, MaskFrames);
  // Mask-only and not drawing: this only sets the update region and the dirty rectangles to cover
  // steps First + 1 to regionLast, the part the blend must redo.
  if (First < regionLast) {
    MaskFrame(Data, regionLast, regionLast - First, First, *SmoothMask, nullptr, true, false, true);
  } else {
    Data.UpdateRect = {};
    Data.UnUpdateRect = {};
  }
  const bool rects = UseDirtyRects(Data);
  // Where the previous mask was painted (below 255), the new mask takes that grey lowered by D,
  // over what this frame painted there.
  if (D > 0 && second) {
    if (rects)
      FadeMaskFrom(SmoothMask->Bitmap, SecondSmoothMask->Bitmap, Data.DirtyRects->Rects(), D);
    else
      FadeMaskFrom(SmoothMask->Bitmap, SecondSmoothMask->Bitmap, Data.UnUpdateRect, Data.UpdateRect, D);
  }
  if (Data.Bitmap() && Data.DstBmp && Data.SrcBmp()) {
    if (rects)
      SmoothBlendRegion(BlendRoutine, *Data.Bitmap(), *Data.DstBmp, *Data.SrcBmp(), SmoothMask->Bitmap,
                        Data.DirtyRects->Rects());
    else
      SmoothBlendRegion(BlendRoutine, *Data.Bitmap(), *Data.DstBmp, *Data.SrcBmp(), SmoothMask->Bitmap,
                        Data.UnUpdateRect, Data.UpdateRect);
  }
}

}  // namespace lumetra
