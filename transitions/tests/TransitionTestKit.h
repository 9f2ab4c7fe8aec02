// Test kit for transitions: coordinate-coded pictures, an event log, a recording device with guard
// borders (synchronous or threaded), a simple test transition, and checks through the export device.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testkit/Deadline.h"
#include "transitions/TransEff.h"
#include "transitions/teTrExpo.h"
#include "transitions/testkit/ExportKit.h"

namespace lumetra::testkit {

// Every pixel names its picture (Salt 0..3) and its coordinates (up to 2047 x 2047).
inline TColor32 CoordPixel(int x, int y, int Salt) {
  const unsigned b = unsigned((x >> 8) & 7) | (unsigned((y >> 8) & 7) << 3) | (unsigned(Salt & 3) << 6);
  return Color32(std::uint8_t(x), std::uint8_t(y), std::uint8_t(b));
}

inline TBitmap32 CoordPicture(int Width, int Height, int Salt) {
  TBitmap32 b(Width, Height);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, y, CoordPixel(x, y, Salt));
  return b;
}

// The part (0, 0, Width, Height) of two bitmaps is equal; the first difference is described.
inline ::testing::AssertionResult SameArea(const TBitmap32& A, int AX, int AY, const TBitmap32& B, int Width,
                                           int Height) {
  if (AX < 0 || AY < 0 || AX + Width > A.Width() || AY + Height > A.Height() || Width > B.Width() ||
      Height > B.Height())
    return ::testing::AssertionFailure() << "area out of the bitmaps";
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      if (A.Pixel(AX + x, AY + y) != B.Pixel(x, y))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs: " << std::hex
                                             << A.Pixel(AX + x, AY + y) << " vs " << B.Pixel(x, y);
  return ::testing::AssertionSuccess();
}

// Events of runs, in order, from any thread.
class TRunLog {
 public:
  void Add(const std::string& Event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(Event);
    }
    added_.notify_all();
  }
  // Waits until Event is in the log, at most timeout; false when it did not come.
  bool WaitFor(const std::string& Event, std::chrono::milliseconds timeout = lumetra::test::kHungAfter) {
    std::unique_lock lock(mutex_);
    return added_.wait_for(lock, timeout,
                           [&] { return std::find(events_.begin(), events_.end(), Event) != events_.end(); });
  }
  std::vector<std::string> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  int CountOf(const std::string& Event) const {
    std::lock_guard lock(mutex_);
    return int(std::count(events_.begin(), events_.end(), Event));
  }
  std::string Joined() const {
    std::lock_guard lock(mutex_);
    std::string s;
    for (const auto& e : events_) s += (s.empty() ? "" : " ") + e;
    return s;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable added_;
  std::vector<std::string> events_;
};

// Logs "before", "start", "end", "after" of a transition's runs.
inline void HookEvents(TTransitionEffect& T, TRunLog& Log) {
  T.OnBeforeTransition = [&Log](TTETransitionDevice&) { Log.Add("before"); };
  T.OnStartTransition = [&Log](TTETransitionDevice&) { Log.Add("start"); };
  T.OnEndTransition = [&Log](TTETransitionDevice&) { Log.Add("end"); };
  T.OnAfterTransition = [&Log](TTETransitionDevice&) { Log.Add("after"); };
}

// A device that plays on an off-screen canvas larger than the run, with the run at (Margin, Margin)
// and a guard colour around it; synchronously, or on a worker with an event poster.
class TRecordingDevice : public TTETransitionDevice {
 public:
  static constexpr TColor32 GuardColor = 0xFF13579Bu;

  ~TRecordingDevice() override { UnPrepare(); }

  void Prepare(TTransitionEffect& Transition, const TBitmap32& Source, const TBitmap32& Target,
               int Margin = 3) {
    SetTransition(&Transition);
    InitializeData();
    margin_ = Margin;
    Data->Width = std::min(Source.Width(), Target.Width());
    Data->Height = std::min(Source.Height(), Target.Height());
    Data->OriginX = Data->OriginY = Margin;
    Canvas.SetSize(Data->Width + 2 * Margin, Data->Height + 2 * Margin);
    Canvas.Clear(GuardColor);
    Canvas.Draw(Margin, Margin, TRect{0, 0, Data->Width, Data->Height}, Source);
    Data->Canvas = &Canvas;
    const int bw = std::max(RunCopy()->GetBitmapsWidth(*Data), Data->Width);
    SourceImage = std::make_unique<TBitmap32>(bw, Data->Height);
    SourceImage->Draw(0, 0, Source);
    TargetImage = std::make_unique<TBitmap32>(bw, Data->Height);
    TargetImage->Draw(0, 0, Target);
  }

  void UnPrepare() {
    if (Data) FinalizeData();
    SourceImage.reset();
    Pass2Image.reset();
    TargetImage.reset();
  }

  void RunTransition() override {
    TTransitionEffect& rc = *RunCopy();
    TTETransitionData& D = *Data;
    if (D.PassCount == 2 && !Pass2Image) {
      if (rc.Pass2Options.SolidColor == clNone) rc.Pass2Options.SolidColor = clBlack;
      CreateIntermediateBitmap();
    }
    const int total = rc.Milliseconds;
    std::unique_ptr<TTEChrono> chrono;
    if (D.PassCount == 2 && rc.Pass2Options.DistributedTime && total != 0) {
      rc.Milliseconds = total / 2;
      chrono = std::make_unique<TTEChrono>(Clock());
    }
    for (int pass = 1; pass <= D.PassCount; ++pass) {
      const bool two = D.PassCount == 2;
      D.SetSrcBitmap(pass == 1 ? SourceImage.get() : Pass2Image.get());
      D.DstBmp = (two && pass == 1) ? Pass2Image.get() : TargetImage.get();
      PrepareWorkBitmap();
      ExecutePass(pass, chrono.get(), total);
    }
  }

  bool IsThreadSafe() const override { return true; }
  bool UsesPalette() const override { return false; }
  TPixelFormat GetPixelFormat() const override { return pf32bit; }
  bool SupportsTwoPasses() const override { return true; }
  bool PollAbortInput(bool, bool) override { return AbortInput; }

  // The guard around the run area is untouched.
  ::testing::AssertionResult GuardIntact() const {
    for (int y = 0; y < Canvas.Height(); ++y)
      for (int x = 0; x < Canvas.Width(); ++x) {
        const bool inside =
            x >= margin_ && y >= margin_ && x < Canvas.Width() - margin_ && y < Canvas.Height() - margin_;
        if (!inside && Canvas.Pixel(x, y) != GuardColor)
          return ::testing::AssertionFailure() << "guard pixel (" << x << ", " << y << ") written";
      }
    return ::testing::AssertionSuccess();
  }
  int Margin() const { return margin_; }

  TBitmap32 Canvas;
  bool AbortInput = false;

 private:
  int margin_ = 0;
};

// A plain timed wipe from left to right over Frames frames: frame i shows the target in columns
// [0, i * W / Frames). It records every ExecuteFrame call as "current/step/prev".
class TTestWipeTransition : public TTimedTransitionEffect {
  TE_TRANSITION_CLASS(TTestWipeTransition)
  void Assign(const TTransitionEffect& Source) override {
    TTimedTransitionEffect::Assign(Source);
    if (auto* s = dynamic_cast<const TTestWipeTransition*>(&Source)) {
      FrameCount = s->FrameCount;
      Log = s->Log;
      Throw = s->Throw;
    }
  }
  void Initialize(TTETransitionData& Data, int& Frames) override {
    TTimedTransitionEffect::Initialize(Data, Frames);
    if (Throw == 1) throw std::runtime_error("set-up failed");
    Frames = FrameCount;
  }
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override {
    if (Throw == 2) throw std::runtime_error("frame failed");
    if (Log)
      Log->Add("frame " + std::to_string(CurrentFrame) + "/" + std::to_string(Step) + "/" +
               std::to_string(PrevFrame));
    const int w = Data.Width;
    const int x0 = int(std::int64_t(PrevFrame) * w / FrameCount);
    const int x1 = int(std::int64_t(CurrentFrame) * w / FrameCount);
    TBitmap32& work = *Data.Bitmap();
    for (int y = 0; y < Data.Height; ++y)
      for (int x = x0; x < x1; ++x) work.SetPixel(x, y, Data.DstBmp->Pixel(x, y));
    Data.UpdateRect = {x0, 0, x1, Data.Height};
  }
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override {
    return std::uint16_t(TTimedTransitionEffect::GetCapabilities(Device) | tecSteppedByTime |
                         tecDrawsWholeFrames | tecWorkBitmap | tecThreadSafe);
  }

  int FrameCount = 10;
  TRunLog* Log = nullptr;
  int Throw = 0;  // 1: Initialize throws, 2: ExecuteFrame throws
};

// What an export run handed out.
struct TExportRecord {
  int Frames = 0;
  std::vector<std::int32_t> Indices;
  std::vector<std::int32_t> Totals;
  TBitmap32 First;
  TBitmap32 Last;
  bool Result = false;
};

// Exports T from a coordinate picture (salt 1) to another (salt 2) at Width x Height.
inline TExportRecord ExportRun(TTransitionEffect& T, int Width, int Height, std::uint16_t Fps,
                               bool ExportSource = false, bool ExportTarget = true, std::uint32_t Seed = 1) {
  TExportRecord r;
  const TBitmap32 src = CoordPicture(Width, Height, 1);
  const TBitmap32 dst = CoordPicture(Width, Height, 2);
  TTETransitionExport ex;
  SetUpExport(ex, T, Fps, ExportTarget);
  ex.ExportSourceFrame = ExportSource;
  std::uint32_t seed = Seed;
  ex.RandomFactory = [&seed] { return std::make_unique<TRandom>(seed++); };
  ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32& Frame, std::int32_t Index, std::int32_t Total,
                   bool&) {
    if (r.Frames == 0) r.First = Frame;
    r.Last = Frame;
    ++r.Frames;
    r.Indices.push_back(Index);
    r.Totals.push_back(Total);
  };
  r.Result = ex.Execute(src, dst);
  return r;
}

// Exports T at Width x Height and checks: the frame indices run 1, 2, 3...; at most TotalFrames
// frames and, when ExpectedFrames >= 0, exactly that many; the last frame is exactly the target.
// ASan checks the memory side (build the tests with LUMETRA_SANITIZE).
inline ::testing::AssertionResult ExportAndCheck(TTransitionEffect& T, int Width, int Height,
                                                 std::uint16_t Fps, int ExpectedFrames = -1,
                                                 std::uint32_t Seed = 1) {
  const TExportRecord r = ExportRun(T, Width, Height, Fps, false, true, Seed);
  std::ostringstream where;
  where << T.ClassName() << " at " << Width << "x" << Height << ", fps " << Fps << ": ";
  if (!r.Result) return ::testing::AssertionFailure() << where.str() << "run reported an abort";
  if (ExpectedFrames >= 0 && r.Frames != ExpectedFrames)
    return ::testing::AssertionFailure() << where.str() << r.Frames << " frames, expected " << ExpectedFrames;
  for (int i = 0; i < r.Frames; ++i) {
    if (r.Indices[std::size_t(i)] != i + 1)
      return ::testing::AssertionFailure()
             << where.str() << "frame " << i << " has index " << r.Indices[std::size_t(i)];
    if (r.Totals[std::size_t(i)] != r.Totals[0] || r.Indices[std::size_t(i)] > r.Totals[0])
      return ::testing::AssertionFailure() << where.str() << "TotalFrames inconsistent at frame " << i;
  }
  if (Width > 0 && Height > 0) {
    if (r.Frames == 0) return ::testing::AssertionFailure() << where.str() << "no frames";
    if (r.Last.Width() != Width || r.Last.Height() != Height)
      return ::testing::AssertionFailure()
             << where.str() << "frame size " << r.Last.Width() << "x" << r.Last.Height();
    const TBitmap32 dst = CoordPicture(Width, Height, 2);
    auto same = SameArea(r.Last, 0, 0, dst, Width, Height);
    if (!same)
      return ::testing::AssertionFailure()
             << where.str() << "last frame is not the target: " << same.message();
  }
  return ::testing::AssertionSuccess();
}

// Plays T on a recording device with guard borders and checks that the guard is untouched and the
// run area ends as the target.
inline ::testing::AssertionResult PlayAndCheck(TTransitionEffect& T, int Width, int Height,
                                               std::uint32_t Seed = 1) {
  TRecordingDevice dev;
  TManualClock clock;
  dev.SetClock(clock);
  dev.SetRandomFactory([Seed] { return std::make_unique<TRandom>(Seed); });
  const TBitmap32 src = CoordPicture(Width, Height, 1);
  const TBitmap32 dst = CoordPicture(Width, Height, 2);
  dev.Prepare(T, src, dst);
  dev.Execute(true);
  std::ostringstream where;
  where << T.ClassName() << " at " << Width << "x" << Height << ": ";
  auto guard = dev.GuardIntact();
  if (!guard) return ::testing::AssertionFailure() << where.str() << guard.message();
  auto same = SameArea(dev.Canvas, dev.Margin(), dev.Margin(), dst, Width, Height);
  if (!same)
    return ::testing::AssertionFailure() << where.str() << "run area is not the target: " << same.message();
  return ::testing::AssertionSuccess();
}

// Sizes worth trying: single pixel, odd sizes, widths around the 8 and 32 pixel grains.
inline const std::vector<std::pair<int, int>>& KitSizes() {
  static const std::vector<std::pair<int, int>> sizes = {{1, 1},   {7, 5},   {8, 3},
                                                         {33, 17}, {64, 48}, {100, 9}};
  return sizes;
}

}  // namespace lumetra::testkit
