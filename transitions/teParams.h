// Transition parameters as tables: each transition class lists its settings once (name in the
// settings text, where the value lives, default, range, kind), and copying the settings (Assign),
// reading and writing the settings text and setting the defaults are all made from that list.
// Running code keeps reading the members directly; the table is only for copying and storage.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

namespace lumetra {

class TTransitionEffect;
class TValueList;

enum class TTEParamKind : std::uint8_t {
  Number,  // decimal text; a text that is no number stops the reading (ETEConvertError)
  Flag,    // "True"/"False"; any text but "true" (ASCII case ignored) reads as False
  Choice,  // one of Texts, stored as its index; an unknown text leaves the value as it was
  Custom,  // written and read by ToText and FromText
};

// What reading a number outside Min..Max does.
enum class TTERangeRule : std::uint8_t {
  Clamp,   // the number is clamped into the range
  Ignore,  // the value is left as it was
  Store,   // the number goes to the member (or setter) as its type takes it; the range is what
           // an editor offers
};

struct TTEParameter {
  using TGet = int (*)(const TTransitionEffect&);
  using TSet = void (*)(TTransitionEffect&, int);
  using TTest = bool (*)(const TTransitionEffect&);
  using TCopy = void (*)(TTransitionEffect& Dest, const TTransitionEffect& Source);

  // The name in the settings text; null for a setting that Assign copies but the text never holds.
  const char* Key = nullptr;
  TTEParamKind Kind = TTEParamKind::Number;
  int Default = 0;
  int Min = 0, Max = 0;
  TTERangeRule Range = TTERangeRule::Clamp;
  // Written even when defaults are omitted.
  bool AlwaysWritten = false;
  // Copied by Assign (a setting whose copy depends on another one leaves it to that one's Copy).
  bool Copied = true;
  // The value (Number, Flag, Choice); Set goes through the class's setter where it has one, Init
  // stores the default straight into the member.
  TGet Get = nullptr;
  TSet Set = nullptr;
  TSet Init = nullptr;
  std::span<const char* const> Texts;  // Choice
  // Optional: whether the class writes this setting at all (null: it does); whether the value
  // counts as changed for OmitDefaults (null: Get() != Default); the copy Assign makes (null:
  // Set(Get(Source))); the text form of a Custom setting.
  TTest Written = nullptr;
  TTest Differs = nullptr;
  TCopy Copy = nullptr;
  std::string (*ToText)(const TTransitionEffect&) = nullptr;
  void (*FromText)(TTransitionEffect&, const std::string&) = nullptr;

  constexpr TTEParameter AlwaysWrittenOut() const {
    TTEParameter p = *this;
    p.AlwaysWritten = true;
    return p;
  }
  constexpr TTEParameter WrittenWhen(TTest Test) const {
    TTEParameter p = *this;
    p.Written = Test;
    return p;
  }
  constexpr TTEParameter DiffersWhen(TTest Test) const {
    TTEParameter p = *this;
    p.Differs = Test;
    return p;
  }
  constexpr TTEParameter NotCopied() const {
    TTEParameter p = *this;
    p.Copied = false;
    return p;
  }
  constexpr TTEParameter CopiedBy(TCopy Fn) const {
    TTEParameter p = *this;
    p.Copy = Fn;
    return p;
  }

  // Reads the value of this setting from its text (Key's value, not empty).
  void Read(TTransitionEffect& T, const std::string& Text) const;
  // The text written for the value.
  std::string Text(const TTransitionEffect& T) const;
  bool IsDefault(const TTransitionEffect& T) const { return Differs ? !Differs(T) : Get(T) == Default; }
};

// One class's settings, after those of the class it derives from (Parent).
struct TTEParameterTable {
  const TTEParameterTable* Parent = nullptr;
  std::span<const TTEParameter> Items;
  // Whether a transition is of this table's class (Assign copies only between those).
  bool (*IsKind)(const TTransitionEffect&) = nullptr;

  // Stores this class's defaults (not the parent's) into T; for the class's constructor.
  void SetDefaults(TTransitionEffect& T) const;
  // The whole chain, parent first: Assign, reading and writing the settings text.
  void Assign(TTransitionEffect& Dest, const TTransitionEffect& Source) const;
  void Load(TTransitionEffect& T, const TValueList& Strings, const std::string& Prefix) const;
  void Save(const TTransitionEffect& T, TValueList& Strings, bool OmitDefaults,
            const std::string& Prefix) const;
  // Every setting of the chain, parent first; Fn(const TTEParameter&).
  template <class Fn>
  void ForEach(Fn&& F) const {
    if (Parent) Parent->ForEach(F);
    for (const TTEParameter& p : Items) F(p);
  }
};

// In a transition class: its table, and the override that hands it to the engine. Define
// ParameterTable() in the class's unit and call ParameterTable().SetDefaults(*this) in its
// constructor.
#define TE_PARAMETER_TABLE                                          \
  static const ::lumetra::TTEParameterTable& ParameterTable();      \
  const ::lumetra::TTEParameterTable* Parameters() const override { \
    return &ParameterTable();                                       \
  }

// ---- building the entries (from inside the class, so private members and setters can be named)

namespace teparams {

template <auto Member>
struct TMember;
template <class C, class M, M C::*P>
struct TMember<P> {
  using Class = C;
  using Type = M;
  static int Get(const TTransitionEffect& T) { return int(static_cast<const C&>(T).*P); }
  static void Store(TTransitionEffect& T, int V) { static_cast<C&>(T).*P = static_cast<M>(V); }
};

template <auto Setter>
struct TSetter;
template <class C, class A, void (C::*P)(A)>
struct TSetter<P> {
  static void Set(TTransitionEffect& T, int V) { (static_cast<C&>(T).*P)(static_cast<A>(V)); }
};

}  // namespace teparams

template <class C>
bool TEIsKind(const TTransitionEffect& T) {
  return dynamic_cast<const C*>(&T) != nullptr;
}

// A number kept in Member (read through Setter when given).
template <auto Member, auto Setter = nullptr>
constexpr TTEParameter TENumber(const char* Key, int Default, int Min, int Max,
                                TTERangeRule Range = TTERangeRule::Clamp) {
  using M = teparams::TMember<Member>;
  TTEParameter p;
  p.Key = Key;
  p.Kind = TTEParamKind::Number;
  p.Default = Default;
  p.Min = Min;
  p.Max = Max;
  p.Range = Range;
  p.Get = &M::Get;
  p.Init = &M::Store;
  if constexpr (std::is_same_v<decltype(Setter), std::nullptr_t>)
    p.Set = &M::Store;
  else
    p.Set = &teparams::TSetter<Setter>::Set;
  return p;
}

template <auto Member>
constexpr TTEParameter TEFlag(const char* Key, bool Default) {
  TTEParameter p = TENumber<Member>(Key, Default, 0, 1);
  p.Kind = TTEParamKind::Flag;
  return p;
}

// One of Texts, kept in Member as its index (read through Setter when given).
template <auto Member, auto Setter = nullptr>
constexpr TTEParameter TEChoice(const char* Key, int Default, std::span<const char* const> Texts) {
  TTEParameter p = TENumber<Member, Setter>(Key, Default, 0, int(Texts.size()) - 1);
  p.Kind = TTEParamKind::Choice;
  p.Texts = Texts;
  return p;
}

// A setting Assign copies but the settings text does not hold.
template <auto Member>
constexpr TTEParameter TECopiedOnly(int Default) {
  TTEParameter p = TENumber<Member>(nullptr, Default, INT_MIN, INT_MAX, TTERangeRule::Store);
  return p;
}

// A setting with a text form of its own; Copy and Differs are required.
constexpr TTEParameter TECustom(const char* Key, std::string (*ToText)(const TTransitionEffect&),
                                void (*FromText)(TTransitionEffect&, const std::string&),
                                TTEParameter::TTest Differs, TTEParameter::TCopy Copy) {
  TTEParameter p;
  p.Key = Key;
  p.Kind = TTEParamKind::Custom;
  p.ToText = ToText;
  p.FromText = FromText;
  p.Differs = Differs;
  p.Copy = Copy;
  return p;
}

}  // namespace lumetra
