#include "converter/FrameAccount.h"

#include <algorithm>
#include <cmath>

#include "platform/pixels/Rounding.h"

namespace lumetra {

int TFrameAccount::Frames(std::int64_t ms) {
  const double x = double(std::max<std::int64_t>(ms, 0)) / 1000.0 * rate_;
  int n = Trunc(x);
  carry_ += x - n;
  // What is owed (or given too much) in whole frames is settled here; a slide cannot be held
  // for less than nothing, so a debt larger than the count waits for the next one.
  if (carry_ >= 1) {
    const int whole = Trunc(carry_);
    n += whole;
    carry_ -= whole;
  } else if (carry_ <= -1) {
    const int whole = std::min(Trunc(-carry_), n);
    n -= whole;
    carry_ += whole;
  }
  return n;
}

int TFrameAccount::HoldFrames(std::int64_t ms) {
  return Frames(ms);
}

TTransitionFrames TFrameAccount::TransitionFrames(std::int64_t ms, bool twoPasses) {
  const int n = Frames(ms);
  if (!twoPasses) return {n, 0};
  return {n / 2, n - n / 2};
}

int TFrameAccount::TailFrames() const {
  return carry_ > 0 ? int(std::ceil(carry_)) : 0;
}

}  // namespace lumetra
