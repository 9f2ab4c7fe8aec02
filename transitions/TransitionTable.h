// The programs' table of 47 transitions (TransitionList1): one factory every program fills its list
// from, so that a slide's transition index means the same transition everywhere.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "transitions/TransEff.h"

namespace lumetra {

// Which program's form the table is made for. The editor's main window, its whole-show preview and
// the converter share one variant; the two players keep the class defaults in entry 0.
enum class TTransitionTableKind { Editor, Player };

struct TTransitionTableEntry {
  const char* Name;              // component name: "Transition1" .. "Transition46", "MaskTransition"
  const char* ClassName;         // registered transition class
  TTEEffectDirection Direction;  // tedNone: the class default
  const char* Settings;          // the class's own settings, as strings-format lines "Key=Value;Key=Value"
};

const std::array<TTransitionTableEntry, TransitionTableCount>& TransitionTableEntries();

// A new transition for entry Index with that entry's settings (Milliseconds 1000, 0 for the cut),
// or null when its class is not registered (or Index is out of range).
std::unique_ptr<TTransitionEffect> CreateTransitionTableEntry(int Index, TTransitionTableKind Kind);

// Clears List and fills it with the 47 entries. An entry whose class is not registered becomes a
// plain cut so that every index keeps its meaning; the names of such classes are returned (empty
// when the table is complete). The editor adds its own event handlers to entries 0, 1 and 45.
std::vector<std::string> CreateTransitionTable(TTransitionList& List, TTransitionTableKind Kind);

}  // namespace lumetra
