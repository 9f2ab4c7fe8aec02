// The frame loop of a video: each slide held for its frames, each transition exported frame by
// frame, and every frame handed to the encoder in play order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "converter/FrameAccount.h"
#include "converter/ImageToAvi.h"
#include "platform/pixels/Bitmap32.h"

namespace lumetra {

// What the loop needs to know of the slide at one play position.
struct TSlidePlan {
  std::int64_t SlideDuration = 0;       // ms the slide is held
  std::int64_t TransitionDuration = 0;  // ms of the transition after it
  int TransitionIndex = 0;              // entry of the transition table
  bool TwoPassTransition = false;       // through black in two passes
  bool FullFrameTransition = true;      // false: only the theme frame's opening changes
  bool Cut = false;                     // the plain cut: no transition frames
};

// The show, as the loop sees it.
class ISlideFrames {
 public:
  virtual ~ISlideFrames() = default;
  virtual int SlideCount() const = 0;
  virtual TSlidePlan PrepareSlide(int position) = 0;
  // Draws the slide at a play position into frame, which has the video's size. Called in play
  // order, one call at a time, possibly on another thread than PrepareSlide (while it runs):
  // it must not touch what PrepareSlide changes.
  virtual void ComposeSlide(int position, TBitmap32& frame) = 0;
};

// The off-screen transition export.
class ITransitionExport {
 public:
  virtual ~ITransitionExport() = default;
  // Plays table entry index from source to target (both of one size) asking for frames frames
  // (> 0), handing each frame to onFrame; onFrame answers false to abort.
  virtual void Export(int index, const TBitmap32& source, const TBitmap32& target, int frames,
                      const std::function<bool(const TBitmap32&)>& onFrame) = 0;
};

enum class TPipelineResult {
  prDone,           // every frame was handed over
  prStopped,        // the user stopped
  prEncoderFailed,  // the encoder failed (it has told the user)
  prOutOfMemory,    // a frame could not be drawn for want of memory
  prNothingToShow,  // refused before encoding: no slide takes any time (it has told the user)
};

class TFramePipeline {
 public:
  // width x height: the video's frame; frameWindow: the theme frame's opening at that size (the
  // whole frame without a theme); blackTailFrames: black frames added at the very end.
  TFramePipeline(int width, int height, double rate, TRect frameWindow, int blackTailFrames);

  // Runs the whole show through the encoder. stop is the user's stop, polled between frames.
  TPipelineResult Run(ISlideFrames& slides, ITransitionExport& exporter, IFrameEncoder& encoder,
                      const std::atomic<bool>& stop);

  // Slides composed ahead on a worker thread while the loop hands frames to the encoder, so
  // that the encoder never waits for a decode; each takes one frame of memory. 0: every slide
  // is composed on the loop's thread when it is needed.
  int LookAhead = 2;

  // Frames the show should have by its times (slide and transition times at the rate).
  std::int64_t PlannedFrames() const { return planned_; }
  const TFrameAccount& Account() const { return account_; }

 private:
  // same: frame is unchanged since it was last handed.
  bool Hand(IFrameEncoder& encoder, const TBitmap32& frame, const std::atomic<bool>& stop, bool same = false);
  class TComposer;

  int width_, height_;
  TRect window_;
  int blackTail_;
  TFrameAccount account_;
  std::int64_t planned_ = 0;
  TEncodeResult last_ = TEncodeResult::erOk;
  TBitmap32 current_, next_, nextFull_, cropped_, black_;
};

}  // namespace lumetra
