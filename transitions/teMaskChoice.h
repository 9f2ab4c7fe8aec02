// The style choice of a masked run, made before the masked base sets the run up: the catalogue's
// masked transitions need their effective style and sub-style to count frames and to choose
// their kind of mask, so the random ones are drawn here, from the run's own generator.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "transitions/teMasked.h"

namespace lumetra {

// Draws the random style and sub-style of the run (when Style or SubStyle is 0 and not drawn
// yet), in the order the masked base would draw them.
inline void DrawRunChoice(TMaskedTransition& T, TTETransitionData& Data) {
  if (T.Style() == 0 && T.RandomStyle == 0)
    T.RandomStyle = std::uint16_t(Data.Random().Random(T.StyleCount()) + 1);
  const std::uint16_t style = T.Style() != 0 ? T.Style() : T.RandomStyle;
  if (T.SubStyle() == 0 && T.RandomSubStyle == 0 && style != 0)
    T.RandomSubStyle = std::uint16_t(Data.Random().Random(T.GetSubStyleCount(style)) + 1);
}

// The effective style and sub-style without drawing anything: 0 where a random choice is not
// made yet. The sub-style is the reversed one when the transition plays reversed.
inline std::pair<std::uint16_t, std::uint16_t> PeekRunChoice(const TMaskedTransition& T) {
  const std::uint16_t style = T.Style() != 0 ? T.Style() : T.RandomStyle;
  std::uint16_t sub = T.SubStyle() != 0 ? T.SubStyle() : T.RandomSubStyle;
  if (T.Reversed && style != 0 && sub != 0) sub = T.GetReversedSubStyle(style, sub);
  return {style, sub};
}

// Smallest rectangle holding both (an empty one counts as nothing).
inline TRect UnionRect(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
          std::max(a.Bottom, b.Bottom)};
}

}  // namespace lumetra
