// Parameter tables: reading follows each setting's kind and range rule, writing omits defaults, a
// new transition of every class holds its table's defaults and Assign copies every setting.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "transitions/TransEff.h"

namespace lumetra {
namespace {

// A Shape value is an index into this list: the default 1 writes as "Square", "Shape=Star" reads
// as 2 and Shape 0 writes as "Shape=Round".
const char* const kShapes[] = {"Round", "Square", "Star"};

// One setting of each kind and rule.
class TParamsProbe : public TTimedTransitionEffect {
  TE_TRANSITION_CLASS(TParamsProbe)
  TParamsProbe() { ParameterTable().SetDefaults(*this); }
  TE_PARAMETER_TABLE
  void ExecuteFrame(TTETransitionData&, int, int, int) override {}
  // Reading "Odd" goes through this setter rather than straight to odd_, so an even value is
  // dropped: "Odd=4" leaves the default 3 and "Odd=9" gives 9.
  void SetOdd(int Value) {
    if (Value % 2) odd_ = Value;
  }

  // Clamped pulls out-of-range text to its nearest bound, Ignored keeps its old value instead,
  // Always is written even at its default, and Kept has no key, so only copying carries it.
  int Clamped{}, Ignored{}, Always{}, Shape{}, Kept{};
  // Under the Store rule any number is passed on to this 8-bit member as is, so 260 ends up as 260
  // - 256 = 4.
  std::uint8_t Stored{};
  bool Flag{};
  int odd_{};
};

// One table entry per setting, giving the member, its key, its default, its range and its rule.
// The array and the table are function statics, so every probe shares one table.
const TTEParameterTable& TParamsProbe::ParameterTable() {
  using T = TParamsProbe;
  static constexpr TTEParameter items[] = {
      TENumber<&T::Clamped>("Clamped", 5, 1, 10),
      TENumber<&T::Ignored>("Ignored", 5, 1, 10, TTERangeRule::Ignore),
      TENumber<&T::Stored>("Stored", 7, 0, 255, TTERangeRule::Store),
      TENumber<&T::odd_, &T::SetOdd>("Odd", 3, 1, 99),
      TENumber<&T::Always>("Always", 0, 0, 9).AlwaysWrittenOut(),
      TEFlag<&T::Flag>("Flag", true),
      TEChoice<&T::Shape>("Shape", 1, kShapes),
      TECopiedOnly<&T::Kept>(4),
  };
  static const TTEParameterTable table{nullptr, items, TEIsKind<T>};
  return table;
}

// Each case loads a single line into a new probe, so the member under test starts from its default
// and no other line affects it.
TEST(TransitionParameters, ReadingFollowsKindAndRange) {
  struct TCase {
    const char* Line;
    int TParamsProbe::*Member;
    int Want;
  };
  // Clamped: 70 becomes 10 and -3 becomes 1. Ignored: 70 and 0 keep 5, while " 9 " with blanks
  // gives 9. "star" matches no choice in this spelling, so Shape stays 1. "Kept=9" is not read
  // because Kept has no key.
  const TCase cases[] = {
      {"Clamped=7", &TParamsProbe::Clamped, 7},  {"Clamped=70", &TParamsProbe::Clamped, 10},
      {"Clamped=-3", &TParamsProbe::Clamped, 1}, {"Ignored=70", &TParamsProbe::Ignored, 5},
      {"Ignored=0", &TParamsProbe::Ignored, 5},  {"Ignored= 9 ", &TParamsProbe::Ignored, 9},
      {"Odd=4", &TParamsProbe::odd_, 3},         {"Odd=9", &TParamsProbe::odd_, 9},
      {"Shape=Star", &TParamsProbe::Shape, 2},   {"Shape=star", &TParamsProbe::Shape, 1},
      {"Kept=9", &TParamsProbe::Kept, 4},
  };
  for (const TCase& c : cases) {
    TParamsProbe t;
    TValueList l;
    l.Add(c.Line);
    t.LoadFromStrings(l, "");
    EXPECT_EQ(t.*c.Member, c.Want) << c.Line;
  }
  TParamsProbe t;
  TValueList l;
  l.Add("Stored=260");
  l.Add("Flag=FALSE");
  t.LoadFromStrings(l, "");
  EXPECT_EQ(t.Stored, 4);  // taken as the 8-bit member takes it
  EXPECT_FALSE(t.Flag);
  l.Clear();
  // Flag starts true here, and "yes" still reads as false, so this spelling does not count as
  // true.
  l.Add("Flag=yes");
  t.Flag = true;
  t.LoadFromStrings(l, "");
  EXPECT_FALSE(t.Flag);
  l.Clear();
  // Text that is not a number throws ETEConvertError instead of being clamped.
  l.Add("Clamped=12x");
  EXPECT_THROW(t.LoadFromStrings(l, ""), ETEConvertError);
}

TEST(TransitionParameters, WritingOmitsDefaultsButNotTheAlwaysWritten) {
  TParamsProbe t;
  TValueList l;
  // With defaults omitted, only the class line and the Always setting remain. The "P_" prefix goes
  // on every key, the class key included.
  t.SaveToStrings(l, true, "P_");
  EXPECT_EQ(l.Lines(), (std::vector<std::string>{"P_Transition=TParamsProbe", "P_Always=0"}));
  t.Clamped = 6;
  t.Flag = false;
  t.Shape = 0;
  t.Kept = 8;
  l.Clear();
  t.SaveToStrings(l, true, "");
  // Lines follow table order. The flag is written as "False" and the choice by its name. Kept (8)
  // is missing because it has no key.
  EXPECT_EQ(l.Lines(), (std::vector<std::string>{"Transition=TParamsProbe", "Clamped=6", "Always=0",
                                                 "Flag=False", "Shape=Round"}));
  l.Clear();
  t.SaveToStrings(l, false, "");
  // 9 lines: Transition, Milliseconds and the seven keyed settings (Clamped, Ignored, Stored, Odd,
  // Always, Flag and Shape).
  EXPECT_EQ(l.Count(), 9);  // the class name, Milliseconds and every setting with a name
  TParamsProbe back;
  back.LoadFromStrings(l, "");
  EXPECT_EQ(back.Clamped, 6);
  EXPECT_FALSE(back.Flag);
  EXPECT_EQ(back.Shape, 0);
  EXPECT_EQ(back.Kept, 4);  // not in the text
  // Clone carries Kept even though the text does not.
  const auto copy = t.Clone();
  EXPECT_EQ(static_cast<TParamsProbe&>(*copy).Kept, 8);
}

// The registered classes with a table, each with a new transition.
std::vector<std::unique_ptr<TTransitionEffect>> TableClasses() {
  std::vector<std::unique_ptr<TTransitionEffect>> all;
  for (const std::string& c : GetRegisteredTransitionClasses()) {
    auto t = CreateTransitionByClassName(c);
    // A class that cannot be created, or whose Parameters() is null, is left out.
    if (t && t->Parameters()) all.push_back(std::move(t));
  }
  return all;
}

TEST(TransitionParameters, NewTransitionsHoldTheirDefaultsUnderDistinctNames) {
  const auto all = TableClasses();
  EXPECT_GE(all.size(), 15u);
  for (const auto& t : all) {
    // The set starts with the common keys, so a table key that repeats one of them also fails the
    // insert.
    std::set<std::string> keys = {"Transition", "Direction", "Milliseconds"};
    t->Parameters()->ForEach([&](const TTEParameter& p) {
      EXPECT_TRUE(p.IsDefault(*t)) << t->ClassName() << " " << (p.Key ? p.Key : "(not stored)");
      if (p.Key) EXPECT_TRUE(keys.insert(p.Key).second) << t->ClassName() << " " << p.Key;
      // Store settings may hold any value, so only the other numbers need a default inside
      // Min..Max.
      if (p.Kind == TTEParamKind::Number && p.Range != TTERangeRule::Store && p.Key)
        EXPECT_TRUE(p.Default >= p.Min && p.Default <= p.Max) << t->ClassName() << " " << p.Key;
    });
  }
}

// For each class, every plain setting is moved off its default, then Clone must reproduce every
// value.
TEST(TransitionParameters, AssignCopiesEverySetting) {
  for (const auto& proto : TableClasses()) {
    const auto source = proto->NewInstance();
    int changed = 0;
    // A value other than the default that the class takes, for every plain setting.
    source->Parameters()->ForEach([&](const TTEParameter& p) {
      if (p.Kind == TTEParamKind::Custom) return;
      // The candidates are tried in order, and out-of-range ones are skipped. A setter that takes
      // only odd numbers, with default 3 and range 1..99, rejects 4 and 2 and then takes Min 1.
      for (int v : {p.Default + 1, p.Default - 1, p.Min, p.Max}) {
        if (v == p.Default || v < p.Min || v > p.Max) continue;
        p.Set(*source, v);
        // A setter may refuse the value, so a setting counts as changed only once reading it back
        // gives v.
        if (p.Get(*source) == v) {
          ++changed;
          return;
        }
      }
    });
    // Without at least one change, the comparison below could pass even if Clone copied nothing.
    EXPECT_GT(changed, 0) << proto->ClassName();
    const auto copy = source->Clone();
    source->Parameters()->ForEach([&](const TTEParameter& p) {
      if (p.Kind != TTEParamKind::Custom)
        EXPECT_EQ(p.Get(*copy), p.Get(*source))
            << proto->ClassName() << " " << (p.Key ? p.Key : "(not stored)");
    });
  }
}

}  // namespace
}  // namespace lumetra
