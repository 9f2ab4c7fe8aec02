// The fixed points of the programs' 47-entry transition table, the same in every program and in
// every file that stores a transition number: the plain cut and the mask transition, and the
// mask transition's smoothing.
#pragma once

namespace lumetra {

inline constexpr int TransitionTableCount = 47;
// The plain cut: no frames, the next picture at once.
inline constexpr int CutEffectIndex = 45;
// The mask transition; a slide without a mask plays a cut instead.
inline constexpr int MaskEffectIndex = 46;
// Mask pictures 0..43 (a slide's EffectMask holds one of them or -1).
inline constexpr int MaskCount = 44;
// Mask 43 is a hard-edge design: the mask transition plays it without smoothing (level 0), every
// other mask with level 5. The one rule of the editor, the converter, the players and the tools.
inline constexpr int HardEdgeMask = 43;
inline constexpr int MaskSmoothingLevel(int mask) {
  return mask == HardEdgeMask ? 0 : 5;
}

}  // namespace lumetra
