// Random transition: each run plays one entry of its own list, chosen at random or in turn.
#pragma once

#include <cstdint>

#include "transitions/TransEff.h"

namespace lumetra {

enum TTERndMode : std::uint8_t { termRandom, termCyclical };

// The entries of a random transition (a list class of its own for storage).
class TTERndTransitions : public TTransitionList {};

class TRandomTransition : public TTransitionEffect {
  TE_TRANSITION_CLASS(TRandomTransition)

  // Random transitions inside random transitions go at most this deep; deeper entries in loaded
  // settings are refused and a run that would go deeper plays a cut.
  static constexpr int MaxNesting = 8;

  TRandomTransition();
  TE_PARAMETER_TABLE

  void Assign(const TTransitionEffect& Source) override;
  std::string GetChangeWarning() const override;
  std::string GetDisplayName() const override { return "Random"; }
  std::string GetEditorClassName() const override { return "TRandomTransitionEditor"; }
  bool EnumUsedClasses(const std::function<void(const char* ClassName)>& Proc) const override;
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;
  void LoadFromStrings(const TValueList& Strings, const std::string& Prefix) override;
  void SaveToStrings(TValueList& Strings, bool OmitDefaults, const std::string& Prefix) const override;
  // The run transition of the chosen entry; a cut for an empty list.
  std::unique_ptr<TTransitionEffect> GetRunTransition(TTETransitionDevice& Device) override;
  // Never played by itself: the device plays the chosen entry.
  void ExecuteFrame(TTETransitionData&, int, int, int) override {}

  void AddTransition(std::unique_ptr<TTransitionEffect> Transition) {
    Transitions.Add(std::move(Transition));
  }
  int CurrentIndex() const { return currentIndex_; }

  TTERndMode Mode{};  // default: ParameterTable
  TTERndTransitions Transitions;

 private:
  int currentIndex_ = -1;
};

}  // namespace lumetra
