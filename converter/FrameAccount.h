// Frame counts of a video: how long each slide and transition lasts in frames, with the
// rounding error carried from one to the next so that the video keeps time with its music.
#pragma once

#include <cstdint>

namespace lumetra {

// Frames asked of one transition: one pass, or two passes through black.
struct TTransitionFrames {
  int FirstPass = 0;
  int SecondPass = 0;  // 0 for a one-pass transition
  int Total() const { return FirstPass + SecondPass; }
};

class TFrameAccount {
 public:
  // rate in frames per second (> 0).
  explicit TFrameAccount(double rate) : rate_(rate) {}

  // Frames that hold a slide for ms. The carried error goes into the count as soon as it
  // reaches a whole frame (never below 0 frames).
  int HoldFrames(std::int64_t ms);
  // Frames asked of a transition of ms. A two-pass transition splits the same budget in two,
  // so that it keeps time exactly as a one-pass one. A budget of 0 means a cut.
  TTransitionFrames TransitionFrames(std::int64_t ms, bool twoPasses);
  // A transition was asked for requested frames and delivered delivered to the encoder.
  void Delivered(std::int64_t requested, std::int64_t delivered) { carry_ += double(requested - delivered); }
  // Black frames after the last transition that make up for what is still owed.
  int TailFrames() const;

  double Carry() const { return carry_; }
  double Rate() const { return rate_; }

 private:
  int Frames(std::int64_t ms);

  double rate_;
  double carry_ = 0;
};

}  // namespace lumetra
