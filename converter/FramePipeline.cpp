#include "converter/FramePipeline.h"

#include <algorithm>
#include <new>

#include "platform/pixels/Rounding.h"

namespace lumetra {

TFramePipeline::TFramePipeline(int width, int height, double rate, TRect frameWindow, int blackTailFrames)
    : width_(width),
      height_(height),
      window_(IntersectRect(frameWindow, TRect{0, 0, width, height})),
      blackTail_(blackTailFrames),
      account_(rate) {
  if (window_.IsEmpty()) window_ = {0, 0, width, height};
}

bool TFramePipeline::Hand(IFrameEncoder& encoder, const TBitmap32& frame, const std::atomic<bool>& stop) {
  if (stop.load() || encoder.Stoped()) {
    last_ = TEncodeResult::erStopped;
    return false;
  }
  last_ = encoder.AddFrame(frame);
  return last_ == TEncodeResult::erOk;
}

TPipelineResult TFramePipeline::Run(ISlideFrames& slides, ITransitionExport& exporter, IFrameEncoder& encoder,
                                    const std::atomic<bool>& stop) {
  last_ = TEncodeResult::erOk;
  planned_ = 0;
  const double rate = account_.Rate();
  std::int64_t totalMs = 0;
  auto result = [&] {
    if (last_ == TEncodeResult::erFailed) return TPipelineResult::prEncoderFailed;
    return last_ == TEncodeResult::erOk ? TPipelineResult::prDone : TPipelineResult::prStopped;
  };
  try {
    // Four frame bitmaps for the whole conversion.
    current_.SetSize(width_, height_);
    nextFull_.SetSize(width_, height_);
    const int count = slides.SlideCount();
    for (int p = 0; p < count; ++p) {
      const TSlidePlan plan = slides.PrepareSlide(p);
      totalMs += std::max<std::int64_t>(plan.SlideDuration, 0);
      if (!plan.Cut) totalMs += std::max<std::int64_t>(plan.TransitionDuration, 0);
      planned_ = Round64(double(totalMs) / 1000.0 * rate);
      if (p == 0) {
        slides.ComposeSlide(0, current_);
      } else {
        std::swap(current_, nextFull_);  // the slide composed as the previous round's next
      }

      const int hold = account_.HoldFrames(plan.SlideDuration);
      for (int i = 0; i < hold; ++i)
        if (!Hand(encoder, current_, stop)) return result();

      if (p + 1 < count) {
        nextFull_.SetSize(width_, height_);
        slides.ComposeSlide(p + 1, nextFull_);
      } else {
        nextFull_.SetSize(width_, height_);
        nextFull_.Clear(clBlack32);
      }

      const TTransitionFrames frames =
          plan.Cut ? TTransitionFrames{}
                   : account_.TransitionFrames(plan.TransitionDuration, plan.TwoPassTransition);
      if (frames.Total() == 0) continue;  // a cut, or a transition too short for one frame

      const bool full = plan.FullFrameTransition;
      const TBitmap32* source = &current_;
      const TBitmap32* target = &nextFull_;
      if (!full) {
        current_.CopyTo(window_, cropped_);
        nextFull_.CopyTo(window_, next_);
        source = &cropped_;
        target = &next_;
      }
      black_.SetSizeForOverwrite(target->Width(), target->Height());
      black_.Clear(clBlack32);

      // Only the frame's opening changes: each frame is drawn into the held picture.
      auto onFrame = [&](const TBitmap32& f) {
        if (full) return Hand(encoder, f, stop);
        current_.Draw(window_.Left, window_.Top, f);
        return Hand(encoder, current_, stop);
      };
      const std::int64_t before = encoder.FrameAdded();
      if (frames.SecondPass > 0) {
        if (frames.FirstPass > 0)
          exporter.Export(plan.TransitionIndex, *source, black_, frames.FirstPass, onFrame);
        if (last_ == TEncodeResult::erOk)
          exporter.Export(plan.TransitionIndex, black_, *target, frames.SecondPass, onFrame);
      } else {
        exporter.Export(plan.TransitionIndex, *source, *target, frames.FirstPass, onFrame);
      }
      if (last_ != TEncodeResult::erOk) return result();
      // A transition may deliver more or fewer frames than asked; the difference is carried.
      account_.Delivered(frames.Total(), encoder.FrameAdded() - before);
    }
    const int tail = account_.TailFrames() + blackTail_;
    if (count == 0) {
      nextFull_.SetSize(width_, height_);
      nextFull_.Clear(clBlack32);
    }
    for (int i = 0; i < tail; ++i)
      if (!Hand(encoder, nextFull_, stop)) return result();
  } catch (const std::bad_alloc&) {
    return TPipelineResult::prOutOfMemory;
  }
  return result();
}

}  // namespace lumetra
