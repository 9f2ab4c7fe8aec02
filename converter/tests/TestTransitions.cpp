/*
 * Fills a transition list with count entries chosen by index: the flicker-free cut, the bitmap
 * mask transition, or the test kit's wipe drawn over framesDrawn frames.
 */
#include "TestTransitions.h"

#include "transitions/TransEff.h"
#include "transitions/teBmpMsk.h"
#include "transitions/tests/TransitionTestKit.h"

namespace lumetra::test {

std::shared_ptr<TTransitionList> MakeTestTransitionTable(int count, int framesDrawn) {
  auto list = std::make_shared<TTransitionList>();
  for (int i = 0; i < count; ++i) {
    if (i == CutEffectIndex) {
      list->Add(std::make_unique<TFlickerFreeTransition>());
    } else if (i == MaskEffectIndex) {
      auto t = std::make_unique<TBmpMaskTransition>();
      // Only the mask and wipe entries get 1000 ms; the cut entry keeps its type's default.
      t->Milliseconds = 1000;
      list->Add(std::move(t));
    } else {
      // The transition kit's wipe: uncovers the target from left to right.
      auto t = std::make_unique<testkit::TTestWipeTransition>();
      t->FrameCount = framesDrawn;
      t->Milliseconds = 1000;
      list->Add(std::move(t));
    }
  }
  return list;
}

}  // namespace lumetra::test
