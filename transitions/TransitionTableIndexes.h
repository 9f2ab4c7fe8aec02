// The fixed points of the programs' 47-entry transition table, the same in every program and in
// every file that stores a transition number: the plain cut and the mask transition.
#pragma once

namespace lumetra {

inline constexpr int TransitionTableCount = 47;
// The plain cut: no frames, the next picture at once.
inline constexpr int CutEffectIndex = 45;
// The mask transition; a slide without a mask plays a cut instead.
inline constexpr int MaskEffectIndex = 46;
// Mask pictures 0..43 (a slide's EffectMask holds one of them or -1).
inline constexpr int MaskCount = 44;

}  // namespace lumetra
