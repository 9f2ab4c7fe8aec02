// A transition table for the converter tests, made apart from the model's headers.
#pragma once

#include <memory>

#include "transitions/TransitionTableIndexes.h"

namespace lumetra {
class TTransitionList;
namespace test {

// count entries: wipes of framesDrawn frames each, the cut at CutEffectIndex and the bitmap mask
// transition at MaskEffectIndex (a count that leaves them out makes a table of wipes).
std::shared_ptr<TTransitionList> MakeTestTransitionTable(int count = TransitionTableCount,
                                                         int framesDrawn = 10);

}  // namespace test
}  // namespace lumetra
