// How a slide plays in every program: the default times, the transition each program's rules
// choose (the cut, the mask transition and its smoothing, random and damaged numbers), the play
// orders and the masks folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/play/SlidePlay.h"

namespace lumetra {
namespace {

// Draws nothing: a row that would draw a random transition fails.
class TNoRandom : public IRandom {
 public:
  int Random(int) override {
    ADD_FAILURE() << "a random number was drawn";
    return 0;
  }
  double RandomFloat() override { return 0; }
};

TEST(SlidePlay, TimesAndTransitionsByProgram) {
  constexpr int kRandom = -100;  // the row draws a random transition
  struct TRow {
    const char* name;
    TPlayRules rules;
    TSlideSettings slide;  // time, transition time, effect, mask, two passes
    TShowDefaults show;
    int display, transition, effectMs, effect;
    bool cut;
    int mask, smoothing;
  } rows[] = {
      // clang-format off
      // name                         rules             time, tr., effect, mask, 2p   defaults      disp. trans effMs effect         cut    mask smooth
      // The slide's own times when above 0; 0, -1 and below take the show's default, in every program.
      {"own times",                   PreviewPlayRules, {3000,  800, 7,  -1, false}, {4000, 1000}, 3000,  800,  800, 7,              false, -1, 0},
      {"-1 is the default",           ShowPlayRules,    {  -1,   -1, 7,  -1, false}, {4000, 1000}, 4000, 1000, 1000, 7,              false, -1, 0},
      {"0 is the default",            PreviewPlayRules, {   0,    0, 7,  -1, false}, {4000, 1000}, 4000, 1000, 1000, 7,              false, -1, 0},
      {"below -1 is the default",     VideoPlayRules,   {  -5,   -9, 7,  -1, false}, {4000, 1000}, 4000, 1000, 1000, 7,              false, -1, 0},
      // A negative default of a damaged project: the video counts it as 0, the others as it is.
      {"negative default, video",     VideoPlayRules,   {  -1,   -1, 7,  -1, false}, { -50,  -20},    0,    0,    0, 7,              false, -1, 0},
      {"negative default, players",   ShowPlayRules,    {  -1,   -1, 7,  -1, false}, { -50,  -20},  -50,  -20,  -20, 7,              false, -1, 0},
      // The cut: its transition time joins the display time.
      {"cut",                         ShowPlayRules,    {2000,  300, CutEffectIndex,  -1, false}, {4000, 1000}, 2300, 0, 300, CutEffectIndex, true, -1, 0},
      // The mask transition carries its mask; mask 43 plays without smoothing.
      {"mask 12",                     PreviewPlayRules, {  -1,   -1, MaskEffectIndex, 12, true},  {4000, 1000}, 4000, 1000, 1000, MaskEffectIndex, false, 12, 5},
      {"mask 43",                     VideoPlayRules,   {  -1,   -1, MaskEffectIndex, 43, false}, {4000, 1000}, 4000, 1000, 1000, MaskEffectIndex, false, 43, 0},
      // Without a mask the plan keeps the mask transition: each program's screen decides.
      {"mask transition, no mask",    ShowPlayRules,    {  -1,   -1, MaskEffectIndex, -1, false}, {4000, 1000}, 4000, 1000, 1000, MaskEffectIndex, false, -1, 0},
      // A mask number on another transition is not carried.
      {"mask on a wipe",              ShowPlayRules,    {  -1,   -1, 3,  12, false}, {4000, 1000}, 4000, 1000, 1000, 3,              false, -1, 0},
      // A number outside the table: the preview and the video play the cut, the players draw.
      {"outside, preview",            PreviewPlayRules, {1000,  500, 60, -1, false}, {4000, 1000}, 1500,    0,  500, CutEffectIndex, true,  -1, 0},
      {"below -1, video",             VideoPlayRules,   {1000,  500, -7, -1, false}, {4000, 1000}, 1500,    0,  500, CutEffectIndex, true,  -1, 0},
      {"outside, players",            ShowPlayRules,    {1000,  500, 60, -1, false}, {4000, 1000}, 1000,  500,  500, kRandom,        false, -1, 0},
      {"random, preview",             PreviewPlayRules, {1000,  500, -1, -1, false}, {4000, 1000}, 1000,  500,  500, kRandom,        false, -1, 0},
      // Times beyond the longest a project holds count as that (a cut then adds two of them).
      {"longest own times",           ShowPlayRules,    {INT32_MAX, INT32_MAX, 7, -1, false}, {4000, 1000}, MaxShowTimeMs, MaxShowTimeMs, MaxShowTimeMs, 7, false, -1, 0},
      {"longest defaults",            PreviewPlayRules, {  -1,   -1, 7,  -1, false}, {INT32_MAX, INT32_MIN}, MaxShowTimeMs, -MaxShowTimeMs, -MaxShowTimeMs, 7, false, -1, 0},
      {"longest cut",                 VideoPlayRules,   {INT32_MAX, INT32_MAX, CutEffectIndex, -1, false}, {4000, 1000}, 2 * MaxShowTimeMs, 0, MaxShowTimeMs, CutEffectIndex, true, -1, 0},
      // clang-format on
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.effect == kRandom) {
      // The draw is RandomTransitionIndex's, the same number with the same seed.
      TRandom random(11), same(11);
      const int expected = RandomTransitionIndex(same);
      ASSERT_NE(expected, CutEffectIndex) << "pick another seed: this row expects no cut";
      const TSlidePlay p = PlanSlidePlay(r.slide, r.show, random, r.rules);
      EXPECT_EQ(p.Effect, expected);
      EXPECT_EQ(p.DisplayMs, r.display);
      EXPECT_EQ(p.TransitionMs, r.transition);
      continue;
    }
    TNoRandom random;
    const TSlidePlay p = PlanSlidePlay(r.slide, r.show, random, r.rules);
    EXPECT_EQ(p.DisplayMs, r.display);
    EXPECT_EQ(p.TransitionMs, r.transition);
    EXPECT_EQ(p.EffectMs, r.effectMs);
    EXPECT_EQ(p.Effect, r.effect);
    EXPECT_EQ(p.Cut, r.cut);
    EXPECT_EQ(p.Mask, r.mask);
    if (r.mask != -1) EXPECT_EQ(p.Smoothing, r.smoothing);
    EXPECT_EQ(p.TwoPasses, r.slide.TwoPasses);
  }
}

TEST(SlidePlay, PlayAsCutMovesTheTransitionTimeOnce) {
  TNoRandom random;
  TSlidePlay p = PlanSlidePlay({1000, 400, MaskEffectIndex, 5, false}, {4000, 1000}, random);
  PlayAsCut(p);
  PlayAsCut(p);
  EXPECT_TRUE(p.Cut);
  EXPECT_EQ(p.DisplayMs, 1400);
  EXPECT_EQ(p.TransitionMs, 0);
}

TEST(SlidePlay, RandomTransitionRanges) {
  TRandom r(7);
  bool sawCut = false;
  for (int i = 0; i < 20000; ++i) {
    // A slide's random transition: the cut can be drawn, the mask transition never.
    const int k = RandomTransitionIndex(r);
    ASSERT_GE(k, 0);
    ASSERT_LE(k, CutEffectIndex);
    sawCut |= k == CutEffectIndex;
    // A reader's default for a slide element without a transition: a real transition only.
    const int d = RandomStoredTransition(r);
    ASSERT_GE(d, 0);
    ASSERT_LT(d, CutEffectIndex);
  }
  EXPECT_TRUE(sawCut);
}

// The orders drawn before the one rule, written out: every program must still draw these.
std::vector<int> EachPositionShuffle(int n, IRandom& random) {
  std::vector<int> v(std::size_t(std::max(n, 0)));
  for (int i = 0; i < n; ++i) v[std::size_t(i)] = i;
  for (int i = 0; i < n; ++i) std::swap(v[std::size_t(i)], v[std::size_t(random.Random(n))]);
  return v;
}
std::vector<int> FirstHalfShuffle(int n, IRandom& random) {
  std::vector<int> v(std::size_t(std::max(n, 0)));
  for (int i = 0; i < n; ++i) v[std::size_t(i)] = i;
  if (n > 1)
    for (int i = 0; i <= n / 2; ++i) std::swap(v[std::size_t(i)], v[std::size_t(random.Random(n))]);
  return v;
}

TEST(SlidePlay, PlayOrdersKeepTheirDrawsForASeed) {
  struct TRow {
    int count;
    TShuffle how;
  } rows[] = {{0, TShuffle::EachPosition},  {1, TShuffle::EachPosition}, {2, TShuffle::EachPosition},
              {25, TShuffle::EachPosition}, {0, TShuffle::FirstHalf},    {1, TShuffle::FirstHalf},
              {2, TShuffle::FirstHalf},     {25, TShuffle::FirstHalf}};
  for (const TRow& r : rows) {
    SCOPED_TRACE(testing::Message() << r.count << (r.how == TShuffle::FirstHalf ? " first half" : " each"));
    TRandom a(5), b(5);
    const std::vector<int> order = BuildPlayOrder(r.count, true, a, r.how);
    EXPECT_EQ(order,
              r.how == TShuffle::FirstHalf ? FirstHalfShuffle(r.count, b) : EachPositionShuffle(r.count, b));
    // Both generators have drawn as many numbers.
    EXPECT_EQ(a.Random(1000000), b.Random(1000000));
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    TNoRandom none;
    EXPECT_EQ(sorted, BuildPlayOrder(r.count, false, none, r.how));
  }
  // A list in an order: the entries follow their positions.
  EXPECT_EQ(InPlayOrder(std::vector<std::string>{"a", "b", "c"}, {2, 0, 1}),
            (std::vector<std::string>{"c", "a", "b"}));
}

TEST(SlidePlay, MaskPictures) {
  EXPECT_EQ(MasksFolderIn("/usr/share/lumetra/"), "/usr/share/lumetra/Resources/Masks");
  EXPECT_EQ(MasksFolderIn("/usr/share/lumetra"), "/usr/share/lumetra/Resources/Masks");
  EXPECT_EQ(MaskPictureFile("/data/", 43), "/data/Resources/Masks/43.jpg");
  EXPECT_EQ(MaskSmoothingLevel(HardEdgeMask), 0);
  for (int m = 0; m < HardEdgeMask; ++m) EXPECT_EQ(MaskSmoothingLevel(m), 5);
}

}  // namespace
}  // namespace lumetra
