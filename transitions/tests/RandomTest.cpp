// Random transition: choice of the run transition (cyclic order, uniform draw from the run's
// generator, shrinking lists, nesting), its time override and the strings format.
#include <gtest/gtest.h>

#include <set>

#include "TransitionTestKit.h"
#include "transitions/tePage.h"
#include "transitions/tePixelt.h"
#include "transitions/teRandom.h"

namespace lumetra {
namespace {

// Builds a pixelate transition told apart only by its time, so a test learns which list entry a
// run picked from Milliseconds.
std::unique_ptr<TTransitionEffect> Timed(int Ms) {
  auto t = std::make_unique<TPixelateTransition>();
  t->Milliseconds = Ms;
  return t;
}

TEST(Random, CyclicalPlaysEntriesInTurnAndSurvivesAShrinkingList) {
  TRandomTransition r;
  r.Mode = termCyclical;
  for (int i = 0; i < 3; ++i) r.AddTransition(Timed(100 + i));
  testkit::TRecordingDevice dev;
  std::vector<int> got;
  for (int i = 0; i < 5; ++i) got.push_back(r.GetRunTransition(dev)->Milliseconds);
  EXPECT_EQ(got, (std::vector<int>{100, 101, 102, 100, 101}));
  // After five runs the index is 1, the entry the fifth run returned, not the one that comes next.
  EXPECT_EQ(r.CurrentIndex(), 1);
  r.GetRunTransition(dev);  // index 2
  // Two entries go: the next run starts again at the first instead of reading past the end.
  r.Transitions.Remove(&r.Transitions.GetTransition(2));
  // Entry 2 goes first so that index 1 still names the middle entry when it is removed.
  r.Transitions.Remove(&r.Transitions.GetTransition(1));
  // With one entry left and the index at 2, the next run wraps to entry 0.
  EXPECT_EQ(r.GetRunTransition(dev)->Milliseconds, 100);
  EXPECT_EQ(r.CurrentIndex(), 0);
}

// Each seed runs twice; the pick depends only on the generator the device's factory supplies, so
// equal seeds repeat their picks, and across forty seeds all four entries turn up.
TEST(Random, RandomModeDrawsFromTheRunsGenerator) {
  std::set<int> seen;
  std::vector<int> first, second;
  for (int pass = 0; pass < 2; ++pass)
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      TRandomTransition r;
      for (int i = 0; i < 4; ++i) r.AddTransition(Timed(200 + i));
      testkit::TRecordingDevice dev;
      // Each run's generator is a TRandom built from the loop's seed.
      dev.SetRandomFactory([seed] { return std::make_unique<TRandom>(seed); });
      dev.Prepare(r, testkit::CoordPicture(4, 4, 1), testkit::CoordPicture(4, 4, 2));
      const int ms = dev.RunCopy()->Milliseconds;
      seen.insert(ms);
      (pass ? second : first).push_back(ms);
    }
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(first, second);  // same seeds, same choices
}

TEST(Random, TimeOverrideAndEmptyList) {
  TRandomTransition r;
  testkit::TRecordingDevice dev;
  // An empty list runs a TFlickerFreeTransition.
  EXPECT_STREQ(r.GetRunTransition(dev)->ClassName(), "TFlickerFreeTransition");
  r.AddTransition(Timed(300));
  // While the random transition's own time is unset, the entry keeps its 300; once it is set to
  // 800 the run transition takes 800.
  EXPECT_EQ(r.GetRunTransition(dev)->Milliseconds, 300);
  r.Milliseconds = 800;
  EXPECT_EQ(r.GetRunTransition(dev)->Milliseconds, 800);
  EXPECT_EQ(r.GetCapabilities(&dev), 0);
  // The change warning is not empty once the list holds an entry; for an empty random transition
  // it is empty.
  EXPECT_FALSE(r.GetChangeWarning().empty());
  EXPECT_TRUE(TRandomTransition().GetChangeWarning().empty());
}

TEST(Random, PlaysThroughTheDevicesAndEndsOnTarget) {
  for (auto [w, h] : testkit::KitSizes()) {
    TRandomTransition r;
    r.Mode = termCyclical;
    r.AddTransition(Timed(1000));
    r.AddTransition(std::make_unique<TPageTransition>());
    r.Milliseconds = 1000;
    // Each check must end on the target picture; repeating the pair lets the cyclical choice move
    // between the pixelate and the page entry.
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(testkit::ExportAndCheck(r, w, h, 25, 25));
      EXPECT_TRUE(testkit::PlayAndCheck(r, w, h));
    }
  }
}

TEST(Random, StringsRoundTripWithANestedRandomTransition) {
  TRandomTransition r;
  r.Mode = termCyclical;
  r.AddTransition(Timed(500));
  auto inner = std::make_unique<TRandomTransition>();
  auto page = std::make_unique<TPageTransition>();
  page->SetDirection(tedUp);
  inner->AddTransition(std::move(page));
  r.AddTransition(std::move(inner));
  TValueList s;
  // Entry i's keys go under XRnd<i>_, and a nested random transition adds its own Rnd<j>_ level,
  // so the page's direction lands at XRnd2_Rnd1_Direction.
  r.SaveToStrings(s, true, "X");
  EXPECT_EQ(s.GetValue("XTransition"), "TRandomTransition");
  EXPECT_EQ(s.GetValue("XMode"), "Cyclical");
  EXPECT_EQ(s.GetValue("XCount"), "2");
  EXPECT_EQ(s.GetValue("XRnd1_Milliseconds"), "500");
  EXPECT_EQ(s.GetValue("XRnd2_Rnd1_Transition"), "TPageTransition");
  EXPECT_EQ(s.GetValue("XRnd2_Rnd1_Direction"), "Up");
  auto loaded = CreateTransitionFromStrings(s, "X");
  TValueList again;
  loaded->SaveToStrings(again, true, "X");
  EXPECT_EQ(again.Lines(), s.Lines());
  std::vector<std::string> used;
  EXPECT_TRUE(loaded->EnumUsedClasses([&](const char* c) { used.emplace_back(c); }));
  // The classes come in list order, the nested random transition followed by its own entry.
  EXPECT_EQ(used, (std::vector<std::string>{"TPixelateTransition", "TRandomTransition", "TPageTransition"}));

  TValueList empty;
  TRandomTransition().SaveToStrings(empty, true, "");
  // An empty list with defaults omitted writes only the class line, with no Count or Mode.
  EXPECT_EQ(empty.Lines(), (std::vector<std::string>{"Transition=TRandomTransition"}));
}

TEST(Random, BadStrings) {
  TValueList s;
  s.SetValue("Transition", "TRandomTransition");
  s.SetValue("Count", "3");
  s.SetValue("Rnd1_Transition", "TPixelateTransition");
  s.SetValue("Rnd2_Transition", "TNoSuchTransition");
  TRandomTransition r;
  try {
    r.LoadFromStrings(s, "");
    FAIL() << "no error";
  } catch (const ETransitionEffectError& e) {
    EXPECT_STREQ(e.what(), "Unknow transition \"TNoSuchTransition\"");
  }
  // The entry read before the failing one stays in the list, so the count is 1 even though Count
  // said 3.
  EXPECT_EQ(r.Transitions.GetTransitionCount(), 1);
  s.SetValue("Count", "x");
  EXPECT_THROW(TRandomTransition().LoadFromStrings(s, ""), ETEConvertError);
  s.SetValue("Mode", "Sometimes");
  s.SetValue("Count", "0");
  TRandomTransition m;
  m.Mode = termCyclical;
  m.LoadFromStrings(s, "");
  // An unrecognised Mode value does not throw and leaves the mode set before loading.
  EXPECT_EQ(m.Mode, termCyclical);
}

TEST(Random, NestingIsCapped) {
  // Builds Depth random transitions, each holding one entry, with the prefix growing by Rnd1_ a
  // level, and a pixelate at the bottom.
  auto nested = [](int Depth) {
    TValueList s;
    std::string p;
    for (int i = 0; i < Depth; ++i) {
      s.SetValue(p + "Transition", "TRandomTransition");
      s.SetValue(p + "Count", "1");
      p += "Rnd1_";
    }
    s.SetValue(p + "Transition", "TPixelateTransition");
    return s;
  };
  // Exactly MaxNesting levels load; one more level, or 500, throws.
  EXPECT_NO_THROW(CreateTransitionFromStrings(nested(TRandomTransition::MaxNesting), ""));
  EXPECT_THROW(CreateTransitionFromStrings(nested(TRandomTransition::MaxNesting + 1), ""),
               ETransitionEffectError);
  EXPECT_THROW(CreateTransitionFromStrings(nested(500), ""), ETransitionEffectError);

  // Built in code past the cap, a run plays a cut.
  auto outer = std::make_unique<TRandomTransition>();
  // leaf walks down the chain as each new random transition becomes the only entry of the previous
  // one, giving MaxNesting + 3 random transitions above the timed pixelate.
  TRandomTransition* leaf = outer.get();
  for (int i = 0; i < TRandomTransition::MaxNesting + 2; ++i) {
    auto next = std::make_unique<TRandomTransition>();
    TRandomTransition* n = next.get();
    leaf->AddTransition(std::move(next));
    leaf = n;
  }
  leaf->AddTransition(Timed(10));
  testkit::TRecordingDevice dev;
  EXPECT_STREQ(outer->GetRunTransition(dev)->ClassName(), "TFlickerFreeTransition");
}

TEST(Random, AssignFromAnotherKindKeepsTheListAndClearsTheTime) {
  TRandomTransition r;
  r.AddTransition(Timed(1));
  r.Milliseconds = 700;
  TPageTransition p;
  p.Milliseconds = 1234;
  p.AbortOnClick = true;
  // From another kind of transition, AbortOnClick is copied and the list kept, while Milliseconds
  // becomes 0, neither the 700 it had nor the 1234 given.
  r.Assign(p);
  EXPECT_EQ(r.Milliseconds, 0);
  EXPECT_TRUE(r.AbortOnClick);
  EXPECT_EQ(r.Transitions.GetTransitionCount(), 1);
  TRandomTransition copy;
  r.Mode = termCyclical;
  copy.Assign(r);
  EXPECT_EQ(copy.Mode, termCyclical);
  ASSERT_EQ(copy.Transitions.GetTransitionCount(), 1);
  // Assigning from a random transition copies Mode and the list as new objects, so the two lists
  // share no entry.
  EXPECT_NE(&copy.Transitions.GetTransition(0), &r.Transitions.GetTransition(0));
}

}  // namespace
}  // namespace lumetra
