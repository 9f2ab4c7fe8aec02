/*
 * Implements the non-device half of the transition engine: case-insensitive name=value settings
 * lists, direction text mapping, the base transition's copying, persistence and pass counting, an
 * owning transition list, and a mutex-guarded registry of factories keyed by class name.
 * SaveToStrings writes the class name under Prefix + "Transition". CreateTransitionFromStrings
 * reads that name back through the registry, then LoadFromStrings restores Direction, Milliseconds
 * and the class's parameter table. Clone is NewInstance followed by Assign, and
 * TTransitionList::Assign copies every member through Clone.
 */
#include "transitions/TransEff.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace lumetra {

namespace {

// Lengths must match first; only A–Z are folded to lowercase, so other bytes must be identical.
// For example, "Direction" matches "DIRECTION" but not "Direction ".
bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Indexed by TTEEffectDirection value, from tedNone at 0 to tedRandom at 11, so this order must
// follow the enum for both conversion functions.
const char* const kDirectionTexts[] = {
    "",   "Right", "Left",  "Down", "Up", "Down and right", "Down and left", "Up and right", "Up and left",
    "In", "Out",   "Random"};

}  // namespace

int TEStrToInt(std::string_view Text) {
  std::string_view t = Text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  // from_chars rejects a leading '+', so it is stripped here. For example, " +42\t" trims to
  // "+42", then to "42", and returns 42.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  int v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Rejects empty text, out-of-range numbers and trailing characters. For example, "4x" stops
  // parsing at 'x'. The message quotes the untrimmed input.
  if (t.empty() || ec != std::errc() || p != t.data() + t.size())
    throw ETEConvertError("'" + std::string(Text) + "' is not a valid integer value");
  return v;
}

// ---- TValueList

int TValueList::IndexOfName(std::string_view Name) const {
  // Only lines containing '=' count. The name is everything before the first '=', and the first
  // match wins, so later duplicates are shadowed.
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::string& l = lines_[i];
    const auto eq = l.find('=');
    if (eq != std::string::npos && SameTextAscii(std::string_view(l).substr(0, eq), Name)) return int(i);
  }
  return -1;
}

std::string TValueList::GetValue(std::string_view Name) const {
  const int i = IndexOfName(Name);
  if (i < 0) return {};
  const std::string& l = lines_[std::size_t(i)];
  // The value is everything after the first '=', so "A=b=c" yields "b=c".
  return l.substr(l.find('=') + 1);
}

bool TValueList::HasName(std::string_view Name) const {
  return IndexOfName(Name) >= 0;
}

void TValueList::SetValue(std::string_view Name, std::string_view Value) {
  const int i = IndexOfName(Name);
  // An empty value deletes the line instead of storing "Name=", so an empty GetValue result and a
  // missing name read alike.
  if (Value.empty()) {
    if (i >= 0) lines_.erase(lines_.begin() + i);
    return;
  }
  // The name is stored as passed, so replacing "Direction=Up" through "direction" also changes the
  // stored case.
  std::string line = std::string(Name) + "=" + std::string(Value);
  if (i >= 0)
    lines_[std::size_t(i)] = std::move(line);
  else
    lines_.push_back(std::move(line));
}

// ---- directions

std::string DirectionToText(TTEEffectDirection Direction) {
  // Values above tedRandom give empty text instead of indexing past the table.
  if (Direction > tedRandom) return {};
  return kDirectionTexts[Direction];
}

TTEEffectDirection TextToDirection(std::string_view Text) {
  // The match is exact and case-sensitive; any text not in the table yields tedNone.
  for (int d = 0; d <= tedRandom; ++d)
    if (Text == kDirectionTexts[d]) return TTEEffectDirection(d);
  return tedNone;
}

// ---- TTransitionEffect

std::unique_ptr<TTransitionEffect> TTransitionEffect::Clone() const {
  auto copy = NewInstance();
  copy->Assign(*this);
  return copy;
}

void TTransitionEffect::Assign(const TTransitionEffect& Source) {
  // Skips the copy when Source is this object.
  if (&Source == this) return;
  Milliseconds = Source.Milliseconds;
  AbortCheckInterval = Source.AbortCheckInterval;
  Pass2Options = Source.Pass2Options;
  PassSetting = Source.PassSetting;
  ClientCoordinates = Source.ClientCoordinates;
  Enabled = Source.Enabled;
  FlickerFreeWhenDisabled = Source.FlickerFreeWhenDisabled;
  // Goes through SetDirection, so a direction outside this object's allowed set leaves its own
  // direction unchanged.
  SetDirection(Source.Direction());
  Reversed = Source.Reversed;
  AbortOnClick = Source.AbortOnClick;
  AbortOnEscape = Source.AbortOnEscape;
  // Class-specific settings are copied by this object's own parameter table.
  if (const TTEParameterTable* t = Parameters()) t->Assign(*this, Source);
}

// tedNone and tedRandom have no opposite and come back unchanged.
TTEEffectDirection TTransitionEffect::GetReversedDirection() const {
  switch (direction_) {
    case tedRight:
      return tedLeft;
    case tedLeft:
      return tedRight;
    case tedDown:
      return tedUp;
    case tedUp:
      return tedDown;
    case tedDownRight:
      return tedUpLeft;
    case tedUpLeft:
      return tedDownRight;
    case tedDownLeft:
      return tedUpRight;
    case tedUpRight:
      return tedDownLeft;
    case tedIn:
      return tedOut;
    case tedOut:
      return tedIn;
    default:
      return direction_;
  }
}

int TTransitionEffect::GetBitmapsWidth(const TTETransitionData& Data) const {
  return Data.Width;
}

TPixelFormat TTransitionEffect::GetPixelFormat(TTETransitionDevice& Device) const {
  return Device.GetPixelFormat();
}

void TTransitionEffect::Initialize(TTETransitionData&, int&) {}

void TTransitionEffect::Finalize(TTETransitionData& Data) {
  // Frees the transition's per-run state that CustomData holds.
  Data.CustomData.reset();
}

std::uint16_t TTransitionEffect::GetCapabilities(TTETransitionDevice*) const {
  return tecTwoPasses | tecNeedsSource | tecNeedsTarget;
}

void TTransitionEffect::LoadFromStrings(const TValueList& Strings, const std::string& Prefix) {
  TTEEffectDirection def;
  if (PublishesDirection(def)) {
    const std::string v = Strings.GetValue(Prefix + "Direction");
    // Unreadable direction text becomes tedNone, which SetDirection stores only when tedNone is
    // allowed.
    if (!v.empty()) SetDirection(TextToDirection(v));
  }
  if (PublishesMilliseconds()) {
    const std::string v = Strings.GetValue(Prefix + "Milliseconds");
    // Throws ETEConvertError for bad text, after Direction has already been applied.
    if (!v.empty()) Milliseconds = TEStrToInt(v);
  }
  if (const TTEParameterTable* t = Parameters()) t->Load(*this, Strings, Prefix);
}

void TTransitionEffect::SaveToStrings(TValueList& Strings, bool OmitDefaults,
                                      const std::string& Prefix) const {
  // The class name is written even with OmitDefaults, because CreateTransitionFromStrings needs it
  // to pick the class.
  Strings.SetValue(Prefix + "Transition", ClassName());
  TTEEffectDirection def;
  // With OmitDefaults, Direction is written only when it differs from the published default, and
  // Milliseconds only when it is nonzero.
  if (PublishesDirection(def) && (!OmitDefaults || direction_ != def))
    Strings.SetValue(Prefix + "Direction", DirectionToText(direction_));
  if (PublishesMilliseconds() && (!OmitDefaults || Milliseconds != 0))
    Strings.SetValue(Prefix + "Milliseconds", std::to_string(Milliseconds));
  if (const TTEParameterTable* t = Parameters()) t->Save(*this, Strings, OmitDefaults, Prefix);
}

std::unique_ptr<TTransitionEffect> TTransitionEffect::GetRunTransition(TTETransitionDevice& Device) {
  return Device.CloneTransition(*this);
}

void TTransitionEffect::SetDirection(TTEEffectDirection Value) {
  // Value <= 15 keeps the shift inside the 16-bit set, and the allowed mask decides. For example,
  // with HorzVertDirections, tedDownRight (bit 5) is refused.
  if (Value <= 15 && (allowedDirections_ & DirectionBit(Value))) direction_ = Value;
}

int TTransitionEffect::GetPassCount(TTETransitionDevice& Device) const {
  // One pass whenever either the device or the class lacks two-pass support. tePaletteDependent
  // gives 2 only on a palette device.
  if (!Device.SupportsTwoPasses() || !(GetCapabilities(&Device) & tecTwoPasses)) return 1;
  if (PassSetting == teTwoPasses || (PassSetting == tePaletteDependent && Device.UsesPalette())) return 2;
  return 1;
}

TTransitionEffect::~TTransitionEffect() {
  UnPrepare();
  DefaultDevice.reset();
}

int TTransitionEffect::GetPassCount() const {
  if (DefaultDevice) return GetPassCount(*DefaultDevice);
  // The default device is a screen device: two passes supported, no palette display.
  if (!(GetCapabilities(nullptr) & tecTwoPasses)) return 1;
  return PassSetting == teTwoPasses ? 2 : 1;
}

void TTransitionEffect::UnPrepare() {
  if (DefaultDevice) DefaultDevice->UnPrepare();
}

void TTransitionEffect::SetEnabled(bool Value) {
  Enabled = Value;
  // Disabling releases what Prepare took on the default device.
  if (!Value) UnPrepare();
}

// ---- TFlickerFreeTransition

void TFlickerFreeTransition::Initialize(TTETransitionData& Data, int& Frames) {
  TTransitionEffect::Initialize(Data, Frames);
  // Overrides whatever frame count the base set: the cut is a single frame.
  Frames = 1;
}

std::uint16_t TFlickerFreeTransition::GetCapabilities(TTETransitionDevice* Device) const {
  std::uint16_t c = TTransitionEffect::GetCapabilities(Device);
  // Starting from the base bits, the result is tecNeedsTarget | tecThreadSafe: no source and no
  // second pass.
  c &= std::uint16_t(~(tecNeedsSource | tecSourceFromScreen | tecThreadSafe | tecTwoPasses));
  return std::uint16_t(c | tecThreadSafe);
}

// ---- TTransitionList

void TTransitionList::Clear() {
  while (!items_.empty()) {
    // Each item is moved out before it is erased so its list_ can be cleared; the transition is
    // destroyed when t leaves scope.
    std::unique_ptr<TTransitionEffect> t = std::move(items_.front());
    items_.erase(items_.begin());
    t->list_ = nullptr;
  }
}

TTransitionEffect& TTransitionList::Add(std::unique_ptr<TTransitionEffect> Transition) {
  // A null transition is refused instead of being stored.
  if (!Transition) throw ETransitionEffectError("No transition to add");
  Transition->list_ = this;
  items_.push_back(std::move(Transition));
  return *items_.back();
}

std::unique_ptr<TTransitionEffect> TTransitionList::Remove(TTransitionEffect* Transition) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->get() == Transition) {
      // Ownership goes back to the caller with list_ cleared. A pointer not in the list yields
      // null.
      std::unique_ptr<TTransitionEffect> t = std::move(*it);
      items_.erase(it);
      t->list_ = nullptr;
      return t;
    }
  }
  return nullptr;
}

TTransitionEffect& TTransitionList::GetTransition(int Index) const {
  if (Index < 0 || Index >= int(items_.size()))
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
  return *items_[std::size_t(Index)];
}

void TTransitionList::Assign(const TTransitionList& Source) {
  // Without this guard, Clear would empty Source before copying it.
  if (&Source == this) return;
  Clear();
  // Clone copies settings only, so events, Name and Tag are not carried over.
  for (const auto& t : Source.items_) Add(t->Clone());
}

// ---- registry

namespace {

struct TRegistry {
  std::mutex mutex;
  std::vector<std::pair<std::string, TTransitionFactory>> classes;  // in registration order
};

TRegistry& Registry() {
  // A function-local static is built on first use with thread-safe initialisation, whatever the
  // order of static constructors.
  static TRegistry r;
  return r;
}

}  // namespace

void RegisterTransitionClass(const char* ClassName, TTransitionFactory Factory) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  // A duplicate name is matched case-sensitively, and the first registration keeps its factory.
  for (const auto& c : r.classes)
    if (c.first == ClassName) return;
  r.classes.emplace_back(ClassName, Factory);
}

std::unique_ptr<TTransitionEffect> CreateTransitionByClassName(std::string_view ClassName) {
  RegisterTransitionClasses();
  TTransitionFactory f = nullptr;
  {
    TRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    for (const auto& c : r.classes)
      if (SameTextAscii(c.first, ClassName)) {
        f = c.second;
        break;
      }
  }
  // The factory runs after the lock is released.
  return f ? f() : nullptr;
}

std::vector<std::string> GetRegisteredTransitionClasses() {
  RegisterTransitionClasses();
  TRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> names;
  for (const auto& c : r.classes) names.push_back(c.first);
  return names;
}

std::unique_ptr<TTransitionEffect> CreateTransitionFromStrings(const TValueList& Strings,
                                                               const std::string& Prefix) {
  const std::string name = Strings.GetValue(Prefix + "Transition");
  auto t = CreateTransitionByClassName(name);
  if (!t) throw ETransitionEffectError("Unknow transition \"" + name + "\"");
  // LoadFromStrings may throw ETEConvertError; the new transition is then freed with t.
  t->LoadFromStrings(Strings, Prefix);
  return t;
}

}  // namespace lumetra
