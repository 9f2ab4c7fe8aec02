/*
 * Tests the base layer of the transition effects: direction texts and their reversal, keeping a
 * direction within the class's allowed set, cloning settings, the strings format and building
 * transitions from it by registered class name. It also covers pass counting, the owning
 * transition list, the fixed table indices and the strict integer parser. TTestDirectional and the
 * kit's TTestWipeTransition, which accepts only tedNone, are the subjects. Tests that build
 * TTestDirectional from text register it themselves, so they don't depend on the order the tests
 * run in.
 */
#include <gtest/gtest.h>

#include "TransitionTestKit.h"
#include "transitions/TransEff.h"

namespace lumetra {
namespace {

using testkit::TTestWipeTransition;

// A class with the four straight directions (and a random one), published with default Down.
class TTestDirectional : public TTimedTransitionEffect {
  TE_TRANSITION_CLASS(TTestDirectional)
  TTestDirectional() {
    // With the straight directions allowed, tedDownRight is ignored and tedRandom is still
    // accepted, as DirectionOutsideTheAllowedSetIsIgnored checks.
    SetAllowedDirections(HorzVertDirections);
    InitDirection(tedDown);
  }
  // Publishing tedDown as the default makes SaveToStrings omit Direction while it equals Down and
  // write it for any other value.
  bool PublishesDirection(TTEEffectDirection& Default) const override {
    Default = tedDown;
    return true;
  }
  // An empty frame body is enough because this class is only used for its settings and is never
  // played.
  void ExecuteFrame(TTETransitionData&, int, int, int) override {}
};

TEST(TransEff, DirectionTextsRoundTrip) {
  // The loop relies on the enum values from tedRight to tedRandom being contiguous integers, and
  // each one must survive a round trip through its text.
  for (int d = tedRight; d <= tedRandom; ++d)
    EXPECT_EQ(TextToDirection(DirectionToText(TTEEffectDirection(d))), d);
  EXPECT_EQ(DirectionToText(tedNone), "");
  EXPECT_EQ(DirectionToText(tedDownLeft), "Down and left");
  // Matching is exact and case-sensitive, so lowercase "down" is unknown and gives tedNone.
  EXPECT_EQ(TextToDirection("down"), tedNone);  // exact text only
  EXPECT_EQ(TextToDirection("Nowhere"), tedNone);
}

TEST(TransEff, ReversedDirections) {
  TTestWipeTransition t;
  EXPECT_EQ(t.GetReversedDirection(), tedNone);
  class TAll : public TTestWipeTransition {
   public:
    TAll() { SetAllowedDirections(AllDirectionsButNone); }
  } a;
  const std::pair<TTEEffectDirection, TTEEffectDirection> pairs[] = {
      {tedRight, tedLeft},       {tedDown, tedUp}, {tedDownRight, tedUpLeft},
      {tedDownLeft, tedUpRight}, {tedIn, tedOut},  {tedRandom, tedRandom}};
  // Each pair is checked both ways, so reversal is its own inverse, and tedRandom maps to itself.
  for (auto [d, r] : pairs) {
    a.SetDirection(d);
    EXPECT_EQ(a.GetReversedDirection(), r);
    a.SetDirection(r);
    EXPECT_EQ(a.GetReversedDirection(), d);
  }
  a.SetDirection(tedUp);
  // With Reversed set, the effective direction is the reverse of the stored one, so Up plays as
  // Down.
  a.Reversed = true;
  EXPECT_EQ(a.GetEffectiveDirection(), tedDown);
}

TEST(TransEff, DirectionOutsideTheAllowedSetIsIgnored) {
  TTestDirectional t;
  t.SetDirection(tedDownRight);
  EXPECT_EQ(t.Direction(), tedDown);
  t.SetDirection(tedRandom);
  EXPECT_EQ(t.Direction(), tedRandom);
  TTestWipeTransition w;  // allows only tedNone
  w.SetDirection(tedRandom);
  EXPECT_EQ(w.Direction(), tedNone);
  // Assign keeps the rule too.
  TTestWipeTransition w2;
  // The copied direction (Down) is outside the wipe's allowed set, so the target keeps tedNone.
  w2.Assign(t);
  EXPECT_EQ(w2.Direction(), tedNone);
}

TEST(TransEff, AssignCopiesSettingsButNotEventsOrName) {
  TTestDirectional a;
  a.Milliseconds = 1234;
  a.AbortCheckInterval = 77;
  a.Pass2Options = {true, true, false, clBlack};
  a.PassSetting = teTwoPasses;
  a.Enabled = false;
  a.FlickerFreeWhenDisabled = true;
  a.SetDirection(tedLeft);
  a.Reversed = true;
  a.AbortOnClick = a.AbortOnEscape = true;
  a.Name = "X";
  a.OnAfterTransition = [](TTETransitionDevice&) {};
  // The clone keeps every setting made above but drops Name and the OnAfterTransition handler, as
  // the checks below show.
  auto b = a.Clone();
  EXPECT_STREQ(b->ClassName(), "TTestDirectional");
  EXPECT_EQ(b->Milliseconds, 1234);
  EXPECT_EQ(b->AbortCheckInterval, 77);
  EXPECT_EQ(b->Pass2Options, a.Pass2Options);
  EXPECT_EQ(b->PassSetting, teTwoPasses);
  EXPECT_FALSE(b->Enabled);
  EXPECT_TRUE(b->FlickerFreeWhenDisabled);
  EXPECT_EQ(b->Direction(), tedLeft);
  EXPECT_TRUE(b->Reversed && b->AbortOnClick && b->AbortOnEscape);
  EXPECT_EQ(b->Name, "");
  EXPECT_FALSE(b->OnAfterTransition);
}

TEST(TransEff, StringsFormat) {
  TTestWipeTransition timed;
  TValueList s;
  // Only the class line is written here, under the "A." prefix.
  timed.SaveToStrings(s, true, "A.");
  ASSERT_EQ(s.Count(), 1);
  EXPECT_EQ(s.Lines()[0], "A.Transition=TTestWipeTransition");
  s.Clear();
  timed.SaveToStrings(s, false, "");
  EXPECT_EQ(s.GetValue("Milliseconds"), "0");
  EXPECT_FALSE(s.HasName("Direction"));  // no published direction

  TTestDirectional d;
  s.Clear();
  d.SaveToStrings(s, true, "");
  EXPECT_FALSE(s.HasName("Direction"));  // the published default is omitted
  d.SetDirection(tedUp);
  d.Milliseconds = 900;
  // s is not cleared, so this save overwrites the keys written by the previous one.
  d.SaveToStrings(s, true, "");
  EXPECT_EQ(s.GetValue("Direction"), "Up");
  EXPECT_EQ(s.GetValue("Milliseconds"), "900");

  TTestDirectional e;
  e.LoadFromStrings(s, "");
  EXPECT_EQ(e.Direction(), tedUp);
  EXPECT_EQ(e.Milliseconds, 900);
  // Absent or empty keys leave the settings; a disallowed direction is ignored.
  TValueList partial;
  partial.SetValue("Direction", "In");
  // "In" is not a straight direction, so loading it leaves Up in place.
  e.LoadFromStrings(partial, "");
  EXPECT_EQ(e.Direction(), tedUp);
  EXPECT_EQ(e.Milliseconds, 900);
  partial.SetValue("Milliseconds", "12x");
  // A malformed number throws ETEConvertError instead of being skipped.
  EXPECT_THROW(e.LoadFromStrings(partial, ""), ETEConvertError);
}

TEST(TransEff, CreateTransitionFromStrings) {
  RegisterTransitionClass<TTestDirectional>();
  TValueList s;
  s.SetValue("P.Transition", "TTestDirectional");
  s.SetValue("P.Direction", "Left");
  s.SetValue("P.Milliseconds", "250");
  auto t = CreateTransitionFromStrings(s, "P.");
  ASSERT_TRUE(t);
  EXPECT_STREQ(t->ClassName(), "TTestDirectional");
  EXPECT_EQ(t->Direction(), tedLeft);
  EXPECT_EQ(t->Milliseconds, 250);

  s.SetValue("P.Transition", "TFlickerFreeTransition");
  EXPECT_STREQ(CreateTransitionFromStrings(s, "P.")->ClassName(), "TFlickerFreeTransition");

  // Only registered transition classes can come out of a text.
  for (const char* name : {"TTransitionList", "TNoSuchTransition", ""}) {
    s.SetValue("P.Transition", name);
    try {
      CreateTransitionFromStrings(s, "P.");
      // This line is reached only when no exception was thrown.
      FAIL() << name;
    } catch (const ETransitionEffectError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Unknow transition \"") + name + "\"");
    }
  }
}

TEST(TransEff, FlickerFreeCut) {
  TFlickerFreeTransition cut;
  EXPECT_EQ(cut.GetCapabilities(nullptr), tecNeedsTarget | tecThreadSafe);
  EXPECT_EQ(cut.GetDisplayName(), "Flicker free cut");
  TTestWipeTransition base;
  // The qualified call reaches the base implementation and bypasses the override in
  // TTestWipeTransition.
  EXPECT_EQ(base.TTransitionEffect::GetCapabilities(nullptr), tecNeedsTarget | tecNeedsSource | tecTwoPasses);
  // teTwoPasses on a class without the two-pass bit plays one pass.
  testkit::TRecordingDevice dev;
  cut.PassSetting = teTwoPasses;
  // The cut lacks tecTwoPasses, so teTwoPasses still gives one pass.
  EXPECT_EQ(cut.GetPassCount(dev), 1);
  base.PassSetting = teTwoPasses;
  EXPECT_EQ(base.GetPassCount(dev), 2);
  base.PassSetting = tePaletteDependent;
  // The recording device reports no palette, so tePaletteDependent plays one pass.
  EXPECT_EQ(base.GetPassCount(dev), 1);
}

TEST(TransEff, ListOwnsAssignsAndChecksIndices) {
  RegisterTransitionClass<TTestDirectional>();
  TTransitionList list;
  // Fills a full table: the cut slot gets a 0 ms TFlickerFreeTransition, odd slots get the
  // directional class and even slots the wipe. Milliseconds of 1000 + i tell the slots apart.
  for (int i = 0; i < TransitionTableCount; ++i) {
    std::unique_ptr<TTransitionEffect> t;
    if (i == CutEffectIndex)
      t = std::make_unique<TFlickerFreeTransition>();
    else if (i % 2)
      t = std::make_unique<TTestDirectional>();
    else
      t = std::make_unique<TTestWipeTransition>();
    t->Milliseconds = i == CutEffectIndex ? 0 : 1000 + i;
    t->Name = "Transition" + std::to_string(i + 1);
    // Add returns the stored item, which now points back to its list.
    EXPECT_EQ(list.Add(std::move(t)).TransitionList(), &list);
  }
  TTransitionList copy;
  // Assign makes separate objects of the same class and timing, which the NE check on the
  // addresses confirms.
  copy.Assign(list);
  ASSERT_EQ(copy.GetTransitionCount(), 47);
  for (int i = 0; i < 47; ++i) {
    EXPECT_STREQ(copy.GetTransition(i).ClassName(), list.GetTransition(i).ClassName());
    EXPECT_EQ(copy.GetTransition(i).Milliseconds, list.GetTransition(i).Milliseconds);
    EXPECT_NE(&copy.GetTransition(i), &list.GetTransition(i));
  }
  EXPECT_THROW(list.GetTransition(47), std::out_of_range);
  EXPECT_THROW(list.GetTransition(-1), std::out_of_range);
  // Remove hands ownership back and clears the back pointer, and removing the same pointer again
  // returns empty.
  auto removed = list.Remove(&list.GetTransition(0));
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->TransitionList(), nullptr);
  EXPECT_EQ(list.GetTransitionCount(), 46);
  EXPECT_FALSE(list.Remove(removed.get()));
}

TEST(TransEff, IndexRules) {
  // Stored in every project and show file: the same in every program.
  EXPECT_EQ(TransitionTableCount, 47);
  EXPECT_EQ(CutEffectIndex, 45);
  EXPECT_EQ(MaskEffectIndex, 46);
  // The random transition's range moved with it to core/play (SlidePlayTest).
}

TEST(TransEff, StrToInt) {
  EXPECT_EQ(TEStrToInt("42"), 42);
  // Surrounding spaces are accepted, while an out-of-range value, a fraction or embedded spaces
  // throw.
  EXPECT_EQ(TEStrToInt(" -7 "), -7);
  for (const char* bad : {"", "x", "1.5", "99999999999", "12 3"})
    EXPECT_THROW(TEStrToInt(bad), ETEConvertError) << bad;
}

}  // namespace
}  // namespace lumetra
