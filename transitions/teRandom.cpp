/*
 * Each run of a random transition resolves to one entry of its list. GetRunTransition picks the
 * entry either in turn, by advancing currentIndex_, or at random through the device's generator,
 * and returns that entry's own run transition. Thread-local depth counters, raised and lowered by
 * TDepthGuard, bound the nesting both while loading settings and while resolving runs. The
 * settings text stores a Count and then each entry under the prefix "Rnd<i>_", numbered from 1;
 * SaveToStrings and LoadFromStrings use the same layout.
 */
#include "transitions/teRandom.h"

namespace lumetra {

namespace {

// Depth of random transitions being loaded or asked for a run transition on this thread.
thread_local int tLoadDepth = 0;
thread_local int tRunDepth = 0;

// The depth is raised on construction and lowered on destruction, so it drops back even when the
// guarded call throws.
struct TDepthGuard {
  explicit TDepthGuard(int& Depth) : depth(Depth) { ++depth; }
  ~TDepthGuard() { --depth; }
  int& depth;
};

constexpr const char* kModeTexts[] = {"Random", "Cyclical"};

}  // namespace

TRandomTransition::TRandomTransition() {
  ParameterTable().SetDefaults(*this);
}

// The entries are a list rather than settings: Assign and the settings text handle them below.
const TTEParameterTable& TRandomTransition::ParameterTable() {
  using T = TRandomTransition;
  static constexpr TTEParameter items[] = {TEChoice<&T::Mode>("Mode", termRandom, kModeTexts)};
  static const TTEParameterTable table{nullptr, items, TEIsKind<T>};
  return table;
}

void TRandomTransition::Assign(const TTransitionEffect& Source) {
  if (&Source == this) return;
  TTransitionEffect::Assign(Source);
  // Another random transition's list is copied. From any other kind, Milliseconds becomes 0, so
  // GetRunTransition keeps the chosen entry's own duration.
  if (auto* s = dynamic_cast<const TRandomTransition*>(&Source)) {
    Transitions.Assign(s->Transitions);
  } else {
    Milliseconds = 0;
  }
}

std::string TRandomTransition::GetChangeWarning() const {
  // A warning is only given when there are entries to lose.
  if (Transitions.GetTransitionCount() == 0) return TTransitionEffect::GetChangeWarning();
  return "You'll loose random transition settings. \xD1\x97"
         "Continue?";
}

bool TRandomTransition::EnumUsedClasses(const std::function<void(const char* ClassName)>& Proc) const {
  for (int i = 0; i < Transitions.GetTransitionCount(); ++i) {
    const TTransitionEffect& t = Transitions.GetTransition(i);
    // Each entry is also asked for its own classes, so entries of nested random transitions are
    // reported too.
    Proc(t.ClassName());
    t.EnumUsedClasses(Proc);
  }
  return Transitions.GetTransitionCount() > 0;
}

std::uint16_t TRandomTransition::GetCapabilities(TTETransitionDevice* Device) const {
  // This effect never paints frames itself, because ExecuteFrame is empty, so it drops the needs
  // for target, source and two passes.
  return std::uint16_t(TTransitionEffect::GetCapabilities(Device) &
                       ~(tecNeedsTarget | tecNeedsSource | tecTwoPasses));
}

std::unique_ptr<TTransitionEffect> TRandomTransition::GetRunTransition(TTETransitionDevice& Device) {
  const int count = Transitions.GetTransitionCount();
  // The guard counts before the check, so a top-level call sees depth 1 and the ninth nested call
  // (depth 9 > 8) gets a cut.
  TDepthGuard guard(tRunDepth);
  if (count == 0 || tRunDepth > MaxNesting) {
    auto cut = std::make_unique<TFlickerFreeTransition>();
    cut->Assign(*this);
    return cut;
  }
  if (Mode == termCyclical) {
    // The list may have shrunk since the last run: anything past its end starts again at 0.
    ++currentIndex_;
    // Since currentIndex_ starts at -1, the first run plays entry 0; with three entries the runs
    // go 0, 1, 2, 0.
    if (currentIndex_ >= count || currentIndex_ < 0) currentIndex_ = 0;
  } else {
    IRandom* random = Device.RunRandom();
    TRandom own;
    // The local TRandom is used only when the device offers no generator.
    currentIndex_ = (random ? random : &own)->Random(count);
  }
  std::unique_ptr<TTransitionEffect> run = Transitions.GetTransition(currentIndex_).GetRunTransition(Device);
  // A positive Milliseconds overrides the chosen run's duration; a null run is passed on
  // unchanged.
  if (run && Milliseconds > 0) run->Milliseconds = Milliseconds;
  return run;
}

void TRandomTransition::LoadFromStrings(const TValueList& Strings, const std::string& Prefix) {
  TDepthGuard guard(tLoadDepth);
  // The guard already holds the raised depth, so its destructor restores the count when this
  // throws.
  if (tLoadDepth > MaxNesting) throw ETransitionEffectError("Random transitions are nested too deeply");
  TTransitionEffect::LoadFromStrings(Strings, Prefix);
  const std::string countText = Strings.GetValue(Prefix + "Count");
  // A missing Count means no entries.
  const int count = countText.empty() ? 0 : TEStrToInt(countText);
  for (int i = 1; i <= count; ++i)
    Transitions.Add(CreateTransitionFromStrings(Strings, Prefix + "Rnd" + std::to_string(i) + "_"));
}

void TRandomTransition::SaveToStrings(TValueList& Strings, bool OmitDefaults,
                                      const std::string& Prefix) const {
  TTransitionEffect::SaveToStrings(Strings, OmitDefaults, Prefix);
  const int count = Transitions.GetTransitionCount();
  // With OmitDefaults an empty list writes no Count, which LoadFromStrings reads back as 0
  // entries.
  if (!OmitDefaults || count != 0) Strings.SetValue(Prefix + "Count", std::to_string(count));
  for (int i = 0; i < count; ++i)
    Transitions.GetTransition(i).SaveToStrings(Strings, OmitDefaults,
                                               Prefix + "Rnd" + std::to_string(i + 1) + "_");
}

void RegisterTeRandom() {
  RegisterTransitionClass<TRandomTransition>();
}

}  // namespace lumetra
