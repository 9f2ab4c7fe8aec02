// The export component set up as the transition tests, the benchmarks and the thumbnail
// generator play a transition on it: one picture to another, 32-bit frames, no extra source frame.
#pragma once

#include <cstdint>

#include "transitions/teTrExpo.h"

namespace lumetra::testkit {

// Ex plays T at Fps (0: every frame the transition draws, without a clock), with the target
// picture as an extra last frame when ExportTarget. The random source and the frame callback
// stay the caller's.
inline void SetUpExport(TTETransitionExport& Ex, TTransitionEffect& T, std::uint16_t Fps, bool ExportTarget,
                        TPixelFormat Format = pf32bit) {
  Ex.Transition = &T;
  Ex.Fps = Fps;
  Ex.ExportSourceFrame = false;
  Ex.ExportTargetFrame = ExportTarget;
  Ex.SetPixelFormat(Format);
}

}  // namespace lumetra::testkit
