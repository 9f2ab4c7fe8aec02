// The model's cut index and the transition table's agree.
#include <gtest/gtest.h>

#include "core/model/vx_SlideShow.h"
#include "transitions/TransEff.h"

namespace lumetra {
namespace {

TEST(TransitionIndex, ModelAndTableAgree) {
  EXPECT_EQ(CutEffectIndex, TableCutEffectIndex);
  EXPECT_EQ(MaskEffectIndex(), TableMaskEffectIndex);
}

}  // namespace
}  // namespace lumetra
