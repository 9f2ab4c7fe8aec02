#include "converter/FramePipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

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

// Composes the slides in play order on its own thread, at most depth finished slides ahead
// of the one the loop takes; with depth 0 it composes on the caller's thread when asked.
class TFramePipeline::TComposer {
 public:
  TComposer(ISlideFrames& slides, int count, int width, int height, int depth)
      : slides_(slides), count_(count), width_(width), height_(height), depth_(depth) {
    if (depth_ > 0 && count_ > 0) thread_ = std::thread(&TComposer::Loop, this);
  }
  ~TComposer() {
    {
      std::lock_guard lock(m_);
      cancel_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // The slide at position into frame (positions are taken in order, each once); frame's old
  // pixels are kept for a later slide. Throws what composing the slide threw.
  void Take(int position, TBitmap32& frame) {
    if (depth_ <= 0) {
      frame.SetSize(width_, height_);
      slides_.ComposeSlide(position, frame);
      return;
    }
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return !ready_.empty() || error_; });
    if (ready_.empty()) std::rethrow_exception(error_);
    std::swap(frame, ready_.front());
    spare_.push_back(std::move(ready_.front()));
    ready_.pop_front();
    lock.unlock();
    cv_.notify_all();
  }

 private:
  void Loop() {
    for (int p = 0; p < count_; ++p) {
      TBitmap32 frame;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return cancel_ || int(ready_.size()) < depth_; });
        if (cancel_) return;
        if (!spare_.empty()) {
          frame = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      try {
        frame.SetSize(width_, height_);
        slides_.ComposeSlide(p, frame);
      } catch (...) {
        // Given to the loop when it reaches this slide; the slides before it still play.
        std::lock_guard lock(m_);
        error_ = std::current_exception();
        cv_.notify_all();
        return;
      }
      std::lock_guard lock(m_);
      ready_.push_back(std::move(frame));
      cv_.notify_all();
    }
  }

  ISlideFrames& slides_;
  const int count_, width_, height_, depth_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<TBitmap32> ready_;   // the next positions to take, in order
  std::vector<TBitmap32> spare_;  // pixels to reuse
  std::exception_ptr error_;
  bool cancel_ = false;
  std::thread thread_;
};

bool TFramePipeline::Hand(IFrameEncoder& encoder, const TBitmap32& frame, const std::atomic<bool>& stop,
                          bool same) {
  if (stop.load() || encoder.Stoped()) {
    last_ = TEncodeResult::erStopped;
    return false;
  }
  last_ = same ? encoder.AddSameFrame(frame) : encoder.AddFrame(frame);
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
    // Stopped and joined whichever way the loop is left.
    TComposer composer(slides, count, width_, height_, LookAhead);
    for (int p = 0; p < count; ++p) {
      const TSlidePlan plan = slides.PrepareSlide(p);
      totalMs += std::max<std::int64_t>(plan.SlideDuration, 0);
      if (!plan.Cut) totalMs += std::max<std::int64_t>(plan.TransitionDuration, 0);
      planned_ = Round64(double(totalMs) / 1000.0 * rate);
      if (p == 0) {
        composer.Take(0, current_);
      } else {
        std::swap(current_, nextFull_);  // the slide composed as the previous round's next
      }

      const int hold = account_.HoldFrames(plan.SlideDuration);
      // The held picture is handed once; the encoder repeats it.
      for (int i = 0; i < hold; ++i)
        if (!Hand(encoder, current_, stop, i > 0)) return result();

      if (p + 1 < count) {
        composer.Take(p + 1, nextFull_);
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
      if (!Hand(encoder, nextFull_, stop, i > 0)) return result();
  } catch (const std::bad_alloc&) {
    return TPipelineResult::prOutOfMemory;
  }
  return result();
}

}  // namespace lumetra
