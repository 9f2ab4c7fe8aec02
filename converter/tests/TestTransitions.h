// A transition table for the converter tests, made apart from the model's headers.
#pragma once

#include <memory>

namespace lumetra {
class TTransitionList;
namespace test {

// count entries: wipes of framesDrawn frames each, the cut at count - 2 and the bitmap mask
// transition at count - 1.
std::shared_ptr<TTransitionList> MakeTestTransitionTable(int count = 47, int framesDrawn = 10);

}  // namespace test
}  // namespace lumetra
