// The programs' 47-entry transition table: classes, settings and per-program differences, and every
// entry played at tiny and odd sizes, in one and two passes.
#include <gtest/gtest.h>

#include <map>

#include "TransitionTestKit.h"
#include "transitions/TransitionTable.h"
#include "transitions/teBmpMsk.h"

namespace lumetra {
namespace {

bool Registered(const char* ClassName) {
  return CreateTransitionByClassName(ClassName) != nullptr;
}

TEST(TransitionTable, EntriesAndIndexRules) {
  const auto& e = TransitionTableEntries();
  ASSERT_EQ(int(e.size()), 47);
  EXPECT_STREQ(e[CutEffectIndex].ClassName, "TFlickerFreeTransition");
  EXPECT_STREQ(e[MaskEffectIndex].ClassName, "TBmpMaskTransition");
  EXPECT_STREQ(e[MaskEffectIndex].Name, "MaskTransition");
  for (int i = 0; i < 46; ++i)
    EXPECT_EQ(std::string(e[std::size_t(i)].Name), "Transition" + std::to_string(i + 1));
  std::map<std::string, int> perClass;
  for (const auto& x : e) ++perClass[x.ClassName];
  EXPECT_EQ(perClass["TPageTransition"], 4);
  EXPECT_EQ(perClass["TRadialTransition"], 4);
  EXPECT_EQ(perClass["TWipeTransition"], 4);
  EXPECT_EQ(perClass["TCircleTransition"], 4);
  EXPECT_EQ(perClass.size(), 18u);
}

TEST(TransitionTable, ListHoldsEverySlotWithItsSettings) {
  TTransitionList list;
  const std::vector<std::string> missing = CreateTransitionTable(list, TTransitionTableKind::Editor);
  ASSERT_EQ(list.GetTransitionCount(), 47);
  EXPECT_TRUE(missing.empty());
  // Expected strings-format values per entry (the class's own keys and the direction).
  const std::map<int, std::map<std::string, std::string>> want = {
      {2, {{"Puzzle", "True"}}},
      {3, {{"Radius", "50"}}},
      {5, {{"SmoothingLevel", "5"}}},
      {6, {{"SmoothingLevel", "5"}, {"Style", "2"}}},
      {7, {{"SmoothingLevel", "5"}, {"Style", "3"}}},
      {9, {{"SmoothingLevel", "5"}, {"Style", "2"}}},
      {10, {{"Direction", "Random"}}},
      {13, {{"Style", "6"}}},
      {15, {{"SmoothingLevel", "2"}, {"Style", "2"}}},
      {16, {{"Direction", "Right"}}},
      {17, {{"Direction", "Left"}}},
      {18, {{"Direction", "Up"}}},
      {19, {{"Direction", "Down"}}},
      {20, {{"BoxSize", "50"}}},
      {22, {{"Direction", "Up"}}},
      {28, {{"SmoothingLevel", "5"}, {"Style", "4"}}},
      {30, {{"Direction", "Left"}}},
      {34, {{"Direction", "Up"}, {"ElasticSrc", "True"}}},
      {37, {{"Direction", "Down"}}},
      {41, {{"Direction", "Down"}}},
      {44, {{"Direction", "Right"}}},
      {46, {{"SmoothingLevel", "5"}}},
  };
  for (int i = 0; i < 47; ++i) {
    const auto& entry = TransitionTableEntries()[std::size_t(i)];
    const TTransitionEffect& t = list.GetTransition(i);
    EXPECT_EQ(t.Name, entry.Name);
    if (!Registered(entry.ClassName)) {
      EXPECT_STREQ(t.ClassName(), "TFlickerFreeTransition");
      continue;
    }
    EXPECT_STREQ(t.ClassName(), entry.ClassName) << i;
    EXPECT_EQ(t.Milliseconds, i == CutEffectIndex ? 0 : 1000) << i;
    EXPECT_EQ(t.PassSetting, teOnePass);
    auto w = want.find(i);
    if (w == want.end()) continue;
    TValueList s;
    t.SaveToStrings(s, false, "");
    for (const auto& [key, value] : w->second) EXPECT_EQ(s.GetValue(key), value) << i << " " << key;
  }
}

TEST(TransitionTable, EntryZeroDiffersBetweenPrograms) {
  if (!Registered("TBlendTransition")) GTEST_SKIP() << "TBlendTransition not registered yet";
  const auto editor = CreateTransitionTableEntry(0, TTransitionTableKind::Editor);
  const auto player = CreateTransitionTableEntry(0, TTransitionTableKind::Player);
  EXPECT_TRUE(editor->Pass2Options.DistributedTime);
  EXPECT_TRUE(editor->Pass2Options.Reversed);
  EXPECT_EQ(editor->Pass2Options.SolidColor, clBlack);
  EXPECT_EQ(player->Pass2Options, TTEPass2OptionsType{});
  for (int i = 1; i < 47; ++i) {
    auto a = CreateTransitionTableEntry(i, TTransitionTableKind::Editor);
    auto b = CreateTransitionTableEntry(i, TTransitionTableKind::Player);
    if (!a) continue;
    EXPECT_EQ(a->Pass2Options, b->Pass2Options) << i;
  }
  EXPECT_EQ(CreateTransitionTableEntry(47, TTransitionTableKind::Editor), nullptr);
  EXPECT_EQ(CreateTransitionTableEntry(-1, TTransitionTableKind::Editor), nullptr);
}

// Every entry at tiny and odd sizes, one and two passes: the exported frame count, the last frame is
// the target, and nothing outside the run area is written (the guard border; ASan covers reads).
TEST(TransitionTable, EveryEntryPlaysAndEndsOnTheTarget) {
  int played = 0;
  for (int i = 0; i < 47; ++i) {
    for (auto kind : {TTransitionTableKind::Editor, TTransitionTableKind::Player}) {
      auto t = CreateTransitionTableEntry(i, kind);
      if (!t) {
        ADD_FAILURE() << "entry " << i << " not registered";
        break;
      }
      // The mask transition plays a cut without a mask (checked below), so the run gets one.
      if (auto* m = dynamic_cast<TBmpMaskTransition*>(t.get())) {
        TGreyBitmap mask(40, 30);
        for (int y = 0; y < 30; ++y)
          for (int x = 0; x < 40; ++x) mask.SetPixel(x, y, std::uint8_t((x * 7 + y * 3) & 255));
        m->SetMask(mask);
      }
      for (auto [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {2, 3}, {37, 23}, {64, 4}}) {
        SCOPED_TRACE("entry " + std::to_string(i) + " at " + std::to_string(w) + "x" + std::to_string(h));
        t->PassSetting = teOnePass;
        // 1000 ms at 25 frames per second: 25 frames, the last one the target; the cut hands out
        // its one frame and the target.
        EXPECT_TRUE(testkit::ExportAndCheck(*t, w, h, 25, i == CutEffectIndex ? 2 : 25));
        EXPECT_TRUE(testkit::PlayAndCheck(*t, w, h));
        t->PassSetting = teTwoPasses;
        EXPECT_TRUE(testkit::ExportAndCheck(*t, w, h, 0));
        EXPECT_TRUE(testkit::PlayAndCheck(*t, w, h));
      }
      ++played;
    }
  }
  EXPECT_EQ(played, 2 * 47);
}

TEST(TransitionTable, MaskEntryWithoutAMaskPlaysACut) {
  auto t = CreateTransitionTableEntry(MaskEffectIndex, TTransitionTableKind::Player);
  ASSERT_TRUE(t);
  EXPECT_TRUE(testkit::ExportAndCheck(*t, 37, 23, 25, 2));
  EXPECT_TRUE(testkit::PlayAndCheck(*t, 37, 23));
}

}  // namespace
}  // namespace lumetra
