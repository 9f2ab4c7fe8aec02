#include "transitions/TransitionTable.h"

#include <string_view>

namespace lumetra {

namespace {

constexpr std::array<TTransitionTableEntry, TransitionTableCount> kTable = {{
    {"Transition1", "TBlendTransition", tedNone, ""},
    {"Transition2", "TBlockTransition", tedNone, ""},
    {"Transition3", "TBlockTransition", tedNone, "Puzzle=True"},
    {"Transition4", "TBlurTransition", tedNone, "Radius=50"},
    {"Transition5", "TCircleTransition", tedNone, ""},
    {"Transition6", "TCircleTransition", tedNone, "SmoothingLevel=5"},
    {"Transition7", "TCircleTransition", tedNone, "Style=2;SmoothingLevel=5"},
    {"Transition8", "TCircleTransition", tedNone, "Style=3;SmoothingLevel=5"},
    {"Transition9", "TDiagonalTransition", tedNone, "SmoothingLevel=5"},
    {"Transition10", "TDiagonalTransition", tedNone, "Style=2;SmoothingLevel=5"},
    {"Transition11", "TDripTransition", tedRandom, ""},
    {"Transition12", "TFuseTransition", tedNone, ""},
    {"Transition13", "TFuseTransition", tedNone, "Style=2"},
    {"Transition14", "TFuseTransition", tedNone, "Style=6"},
    {"Transition15", "TInterlacedTransition", tedNone, ""},
    {"Transition16", "TInterlacedTransition", tedNone, "Style=2;SmoothingLevel=2"},
    {"Transition17", "TPageTransition", tedRight, ""},
    {"Transition18", "TPageTransition", tedNone, ""},
    {"Transition19", "TPageTransition", tedUp, ""},
    {"Transition20", "TPageTransition", tedDown, ""},
    {"Transition21", "TPixelateTransition", tedNone, "BoxSize=50"},
    {"Transition22", "TPushTransition", tedNone, ""},
    {"Transition23", "TPushTransition", tedUp, ""},
    {"Transition24", "TPushTransition", tedLeft, ""},
    {"Transition25", "TPushTransition", tedRight, ""},
    {"Transition26", "TRadialTransition", tedNone, "SmoothingLevel=5"},
    {"Transition27", "TRadialTransition", tedNone, "Style=2;SmoothingLevel=5"},
    {"Transition28", "TRadialTransition", tedNone, "Style=3;SmoothingLevel=5"},
    {"Transition29", "TRadialTransition", tedNone, "Style=4;SmoothingLevel=5"},
    {"Transition30", "TRollTransition", tedNone, ""},
    {"Transition31", "TRollTransition", tedLeft, ""},
    {"Transition32", "TRollTransition", tedUp, ""},
    {"Transition33", "TRollTransition", tedRight, ""},
    {"Transition34", "TSlideTransition", tedNone, "ElasticSrc=True"},
    {"Transition35", "TSlideTransition", tedUp, "ElasticSrc=True"},
    {"Transition36", "TSlideTransition", tedLeft, "ElasticSrc=True"},
    {"Transition37", "TSlideTransition", tedRight, "ElasticSrc=True"},
    {"Transition38", "TWaterfallTransition", tedNone, ""},
    {"Transition39", "TWaterfallTransition", tedLeft, ""},
    {"Transition40", "TWaterfallTransition", tedRight, ""},
    {"Transition41", "TWaterfallTransition", tedUp, ""},
    {"Transition42", "TWipeTransition", tedDown, ""},
    {"Transition43", "TWipeTransition", tedUp, ""},
    {"Transition44", "TWipeTransition", tedLeft, ""},
    {"Transition45", "TWipeTransition", tedNone, ""},
    {"Transition46", "TFlickerFreeTransition", tedNone, ""},
    {"MaskTransition", "TBmpMaskTransition", tedNone, "SmoothingLevel=5"},
}};

constexpr bool SameName(std::string_view a, std::string_view b) {
  return a == b;
}
static_assert(SameName(kTable[CutEffectIndex].ClassName, "TFlickerFreeTransition"),
              "the cut index names the plain cut");
static_assert(SameName(kTable[MaskEffectIndex].ClassName, "TBmpMaskTransition"),
              "the mask index names the mask transition");

void ApplySettings(TTransitionEffect& T, std::string_view Settings) {
  TValueList lines;
  while (!Settings.empty()) {
    const auto semi = Settings.find(';');
    lines.Add(std::string(Settings.substr(0, semi)));
    Settings = semi == std::string_view::npos ? std::string_view() : Settings.substr(semi + 1);
  }
  if (lines.Count() > 0) T.LoadFromStrings(lines, "");
}

}  // namespace

const std::array<TTransitionTableEntry, TransitionTableCount>& TransitionTableEntries() {
  return kTable;
}

std::unique_ptr<TTransitionEffect> CreateTransitionTableEntry(int Index, TTransitionTableKind Kind) {
  if (Index < 0 || Index >= TransitionTableCount) return nullptr;
  const TTransitionTableEntry& e = kTable[std::size_t(Index)];
  std::unique_ptr<TTransitionEffect> t = CreateTransitionByClassName(e.ClassName);
  if (!t) return nullptr;
  t->Name = e.Name;
  t->Milliseconds = Index == CutEffectIndex ? 0 : 1000;
  if (e.Direction != tedNone) t->SetDirection(e.Direction);
  ApplySettings(*t, e.Settings);
  if (Index == 0 && Kind == TTransitionTableKind::Editor) {
    t->Pass2Options.DistributedTime = true;
    t->Pass2Options.Reversed = true;
    t->Pass2Options.SolidColor = clBlack;
  }
  return t;
}

std::vector<std::string> CreateTransitionTable(TTransitionList& List, TTransitionTableKind Kind) {
  List.Clear();
  std::vector<std::string> missing;
  for (int i = 0; i < TransitionTableCount; ++i) {
    std::unique_ptr<TTransitionEffect> t = CreateTransitionTableEntry(i, Kind);
    if (!t) {
      missing.emplace_back(kTable[std::size_t(i)].ClassName);
      t = std::make_unique<TFlickerFreeTransition>();
      t->Name = kTable[std::size_t(i)].Name;
    }
    List.Add(std::move(t));
  }
  return missing;
}

}  // namespace lumetra
