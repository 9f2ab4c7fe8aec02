#include "transitions/teTrExpo.h"

#include <algorithm>

#include "platform/pixels/Rounding.h"

namespace lumetra {

TTETransitionExportDevice::~TTETransitionExportDevice() {
  UnPrepare();
}

void TTETransitionExportDevice::Prepare(const TBitmap32& Source, const TBitmap32& Target,
                                        TPixelFormat PixelFormat_, std::uint16_t Fps_, bool ExportSource,
                                        bool ExportTarget, TTEFrameEvent OnFrame_) {
  if (!OnFrame_) throw ETransitionEffectError("OnFrame event must be implemented");
  PixelFormat = PixelFormat_;
  Fps = Fps_;
  OnFrame = std::move(OnFrame_);
  ExportSourceFrame = ExportSource;
  ExportTargetFrame = ExportTarget;
  if (!Transition()) throw ETransitionEffectError("Device's transition is not assigned");
  try {
    InitializeData();
    if (Fps == 0) RunCopy()->Milliseconds = 0;
    Data->Width = std::min(Source.Width(), Target.Width());
    Data->Height = std::min(Source.Height(), Target.Height());
    const int w = Data->Width, h = Data->Height;
    Data->SetExternalTiming(true);
    Data->PaintTargetAtEnd = false;
    // The frame bitmap is made when a pass needs one (PrepareWorkBitmap); until then frames go nowhere.
    Data->Canvas = nullptr;
    const int bw = std::max(RunCopy()->GetBitmapsWidth(*Data), w);
    // The run reads the caller's pictures in place when they have the run's size and the transition
    // does not draw into its source; otherwise it works on copies of the run's size.
    const bool drawsInSource = (RunCopy()->GetCapabilities(this) & tecDrawsInSource) != 0;
    auto image = [&](const TBitmap32& Picture, std::unique_ptr<TBitmap32>& Copy, bool Writable) {
      if (!Writable && Picture.Width() == bw && Picture.Height() == h) return &Picture;
      const bool covers = Picture.Width() >= bw && Picture.Height() >= h;
      Copy = TakeBitmap(bw, h, covers ? TPoolFill::ForOverwrite : TPoolFill::Zeroed);
      Copy->Draw(0, 0, Picture);
      return static_cast<const TBitmap32*>(Copy.get());
    };
    source_ = image(Source, SourceImage, drawsInSource);
    target_ = image(Target, TargetImage, false);
  } catch (...) {
    UnPrepare();
    throw;
  }
}

void TTETransitionExportDevice::UnPrepare() {
  if (Data) FinalizeData();
  GiveBack(FrameBitmap);
  ReleaseImages();
  source_ = target_ = nullptr;
  frame_ = nullptr;
}

void TTETransitionExportDevice::SetupFrameCounts() {
  TTETransitionDevice::SetupFrameCounts();
  TTETransitionData& D = *Data;
  if (D.Pass == 1) {
    noFrames_ = false;
    const int ms = RunCopy()->Milliseconds;
    if (Fps == 0 || ms == 0) {
      TotalFrames = D.TotalFrames;
      FrameTime = 0;
      clockBaseMs_ = 0;
    } else {
      TotalFrames = Round(double(Fps) * double(ms) / 1000.0);
      if (TotalFrames <= 0) {
        // Too short for one frame at this rate: no frames rather than a division by zero.
        noFrames_ = true;
        FrameTime = 0;
        clockBaseMs_ = 0;
      } else {
        FrameTime = double(ms) / double(TotalFrames);
        clockBaseMs_ = ms;
        if (!ExportTargetFrame) RunCopy()->Milliseconds = ms + Round(FrameTime / 2);
      }
    }
  }
  if (noFrames_) D.Frames = 0;
}

void TTETransitionExportDevice::HandOutFrame() {
  bool abort = false;
  OnFrame(*this, frame_ ? *frame_ : *FrameBitmap, FrameIndex, TotalFrames, abort);
  if (abort) Abort();
  ++FrameIndex;
}

int TTETransitionExportDevice::GetExternalTime(bool Advance) {
  if (Fps == 0) {
    HandOutFrame();
    return 0;
  }
  const bool laterPass = Data && Data->Pass > 1;
  if (Advance) {
    // The last frame of the run shows the target, so an earlier pass of a two-pass run never takes
    // the last tick: its remaining frames are drawn but not handed out, and the clock stays.
    if (Data && Data->Pass < Data->PassCount && clockBaseMs_ > 0 && ticks_ + 1 >= TotalFrames)
      return Round(Clock);
    // The clock is counted in whole frame steps: summing FrameTime would let rounding error push
    // the last step past the transition time and lose the last frame.
    ++ticks_;
    Clock =
        TotalFrames > 0 ? double(ticks_) * clockBaseMs_ / double(TotalFrames) : double(ticks_) * FrameTime;
    if (double(RunCopy()->Milliseconds) >= Clock) HandOutFrame();
    return Round(Clock);
  }
  // A later pass starts one frame after the clock (there is no extra first frame in it).
  if (laterPass) return Round(FrameTime);
  if (ExportSourceFrame) return 0;
  if (ExportTargetFrame) return Round(FrameTime);
  return Round(FrameTime / 2);
}

void TTETransitionExportDevice::PrepareWorkBitmap() {
  TTETransitionDevice::PrepareWorkBitmap();
  // A work bitmap of the run's size that starts as the pass's source already is the frame the base
  // would build in FrameBitmap, frame after frame, by copying each changed area into it: then the
  // frames are handed out from the work bitmap itself and the per-frame copy falls away.
  TTETransitionData& D = *Data;
  const unsigned C = RunCopy()->GetCapabilities(this) & 0xFFu;
  TBitmap32* work = D.Bitmap();
  const bool fromSource = (C & tecNeedsSource) || !(C & tecDrawsWholeFrames);
  const bool shared = work && work != D.SrcBmp() && D.SrcBmp() && fromSource && work->Width() == D.Width &&
                      work->Height() == D.Height && D.OriginX == 0 && D.OriginY == 0;
  if (!shared && !FrameBitmap) {
    // Every pass starts by drawing its whole start picture into it (StartPassFrames).
    FrameBitmap = TakeBitmap(D.Width, D.Height, TPoolFill::ForOverwrite);
  }
  D.Canvas = shared ? work : FrameBitmap.get();
}

void TTETransitionExportDevice::StartPassFrames(const TBitmap32& Start) {
  TTETransitionData& D = *Data;
  if (D.Canvas != FrameBitmap.get()) {
    frame_ = D.Canvas;
    return;
  }
  frame_ = FrameBitmap.get();
  FrameBitmap->Draw(0, 0, TRect{0, 0, D.Width, D.Height}, Start);
}

void TTETransitionExportDevice::RunTransition() {
  TTransitionEffect& rc = *RunCopy();
  TTETransitionData& D = *Data;
  if (!Pass2Image && rc.GetPassCount(*this) == 2) {
    if (rc.Pass2Options.SolidColor == clNone) rc.Pass2Options.SolidColor = clWhite;
    CreateIntermediateBitmap();
  }
  FrameIndex = 1;
  // The caller's pictures are only read (Prepare copies a source the transition draws into).
  TBitmap32* source = const_cast<TBitmap32*>(source_);
  TBitmap32* target = const_cast<TBitmap32*>(target_);
  if (D.PassCount != 2) {
    D.SetSrcBitmap(source);
    D.DstBmp = target;
    PrepareWorkBitmap();
    StartPassFrames(*source);
    ExecutePass(1, nullptr, rc.Milliseconds);
    return;
  }
  const int total = rc.Milliseconds;
  if (rc.Pass2Options.DistributedTime && total != 0) rc.Milliseconds = total / 2;
  D.SetSrcBitmap(source);
  D.DstBmp = Pass2Image.get();
  PrepareWorkBitmap();
  StartPassFrames(*source);
  ExecutePass(1, nullptr, total);
  D.SetSrcBitmap(Pass2Image.get());
  GiveBack(SourceImage);
  source_ = nullptr;
  D.DstBmp = target;
  PrepareWorkBitmap();
  StartPassFrames(*Pass2Image);
  ExecutePass(2, nullptr, total);
}

void TTETransitionExport::SetPixelFormat(TPixelFormat Value) {
  if (Value == pixelFormat_) return;
  if (Value < pf15bit || Value > pf32bit) throw std::invalid_argument("PixelFormat not supported");
  pixelFormat_ = Value;
}

bool TTETransitionExport::Execute(const TBitmap32& Source, const TBitmap32& Target) {
  TTETransitionExportDevice device;
  device.SetBuffers(&buffers_);
  if (RandomFactory) device.SetRandomFactory(RandomFactory);
  device.SetTransition(Transition);
  device.Prepare(Source, Target, pixelFormat_, Fps, ExportSourceFrame, ExportTargetFrame, OnFrame);
  try {
    device.Execute(true);
  } catch (...) {
    device.UnPrepare();
    throw;
  }
  const bool ok = !device.Aborted;
  device.UnPrepare();
  return ok;
}

}  // namespace lumetra
