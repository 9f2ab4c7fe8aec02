// How a slide plays, decided once for every program: its display and transition times, its
// transition (the stored one, the random one, the cut, the mask transition and its mask) and the
// play order. The editor's preview and full-screen view, the converter and the players all ask
// here; where a program must play differently it says so with a named rule of TPlayRules.
// Plain C++ without Qt: the players link it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pixels/Clock.h"
#include "transitions/TransitionTableIndexes.h"

namespace lumetra {

// --- the mask pictures

// The folder of the mask transition's pictures ("<number>.jpg") under a program's data folder.
inline constexpr const char* MasksFolderName = "Resources/Masks";
// dataFolder + "Resources/Masks", with a slash put between when dataFolder has none at its end.
std::string MasksFolderIn(const std::string& dataFolder);
// The picture of a mask number: MasksFolderIn(dataFolder) + "/<number>.jpg".
std::string MaskPictureFile(const std::string& dataFolder, int mask);

// --- times

// The longest time a project or a show holds for a slide's display, a transition, a music fade or
// the pointer's hiding, ms: the 65000 s the editor's time boxes go up to. The readers of projects
// and shows keep every such time within -MaxShowTimeMs .. MaxShowTimeMs, so that no stored number
// stalls a show for weeks or overflows a sum of times.
inline constexpr int MaxShowTimeMs = 65'000'000;
// A stored time kept within that range; 0 and negative times keep their meaning (the show's
// default, never hide, ...).
inline int LimitShowTime(std::int64_t ms) {
  return int(std::clamp<std::int64_t>(ms, -MaxShowTimeMs, MaxShowTimeMs));
}
// The longest music track length a project or a show holds, ms (about 596 hours): any number of
// tracks adds up in 64 bits. A negative length (not known) reads as -1.
inline constexpr std::int64_t MaxTrackLengthMs = 2'147'483'647;
inline std::int64_t LimitTrackLength(std::int64_t ms) {
  return std::clamp<std::int64_t>(ms, -1, MaxTrackLengthMs);
}

// The show's default times, ms.
struct TShowDefaults {
  int Interval = 0;        // display time of a slide without its own
  int EffectInterval = 0;  // transition time of a slide without its own
};
// A slide's own time counts when above 0; 0, -1 (the stored "use the default") and anything below
// take the show's default. The one rule for display and transition times alike.
// Times beyond MaxShowTimeMs (set by code, not read) count as that.
inline int SlideTimeOrDefault(int own, int showDefault) {
  return LimitShowTime(own > 0 ? own : showDefault);
}

// --- the transition

// A random transition: any table entry but the mask transition (0 .. 45), so the cut can be drawn.
inline int RandomTransitionIndex(IRandom& random) {
  return random.Random(TransitionTableCount - 1);
}
// The transition a project or show reader gives a slide element that stores none, or one outside
// the table: any of the real transitions (0 .. 44), never the cut or the mask transition.
inline int RandomStoredTransition(IRandom& random) {
  return random.Random(CutEffectIndex);
}

// Where the programs play differently.
struct TPlayRules {
  // A stored transition number outside the table (a damaged project; -1 is always random).
  enum class TOutsideTable {
    PlayCut,     // the editor's preview and the converter
    DrawRandom,  // the players and the full-screen view: as -1
  };
  TOutsideTable OutsideTable = TOutsideTable::PlayCut;
  // A show default below 0 (a damaged project): used as it is, or as 0 (the converter, which
  // counts frames from the times).
  bool NegativeDefaultsAsZero = false;
};

// Each program's rules. The editor's preview:
inline constexpr TPlayRules PreviewPlayRules{.OutsideTable = TPlayRules::TOutsideTable::PlayCut};
// The converter's video:
inline constexpr TPlayRules VideoPlayRules{.OutsideTable = TPlayRules::TOutsideTable::PlayCut,
                                           .NegativeDefaultsAsZero = true};
// The players and the editor's full-screen view:
inline constexpr TPlayRules ShowPlayRules{.OutsideTable = TPlayRules::TOutsideTable::DrawRandom};

// A slide as the rules read it.
struct TSlideSettings {
  int TimeInterval = -1;
  int EffectInterval = -1;
  int Effect = 0;  // transition table index; -1 random
  int EffectMask = -1;
  bool TwoPasses = false;
};

// A slide's display and transition times, ms, by the one rule, under a program's rules: what a
// slide's play starts from, before a cut moves its transition time into its display time.
struct TSlideTimes {
  int DisplayMs = 0;
  int EffectMs = 0;
};
TSlideTimes PlanSlideTimes(int timeInterval, int effectInterval, const TShowDefaults& show,
                           const TPlayRules& rules = {});
// The same for a slide and a show of the project model or of the players' show.
template <class Slide, class Show>
TSlideTimes PlanSlideTimes(const Slide& slide, const Show& show, const TPlayRules& rules) {
  return PlanSlideTimes(slide.TimeInterval, slide.EffectInterval,
                        TShowDefaults{show.DefaultInterval, show.DefaultEffectInterval}, rules);
}

// How one slide plays.
struct TSlidePlay {
  int DisplayMs = 0;     // how long the slide stays (a cut adds its transition time to it)
  int TransitionMs = 0;  // the time after the slide reserved for its transition; 0 for a cut
  int EffectMs = 0;      // the slide's transition time before a cut moved it into DisplayMs
  int Effect = 0;        // transition table index, 0 .. TransitionTableCount - 1
  bool Cut = false;      // Effect is the cut
  int Mask = -1;         // the mask transition's mask number as stored; -1 none or another transition
  int Smoothing = 0;     // the mask transition's smoothing level for Mask (MaskSmoothingLevel)
  bool TwoPasses = false;
};

// The slide's times, its transition (random ones drawn from random) and its mask.
TSlidePlay PlanSlidePlay(const TSlideSettings& slide, const TShowDefaults& show, IRandom& random,
                         const TPlayRules& rules = {});
// The same for a slide and a show of the project model or of the players' show (each has the
// fields of TSlideSettings and DefaultInterval, DefaultEffectInterval).
template <class Slide, class Show>
TSlidePlay PlanSlidePlay(const Slide& slide, const Show& show, IRandom& random, const TPlayRules& rules) {
  return PlanSlidePlay(TSlideSettings{slide.TimeInterval, slide.EffectInterval, slide.Effect,
                                      slide.EffectMask, slide.TwoPasses},
                       TShowDefaults{show.DefaultInterval, show.DefaultEffectInterval}, random, rules);
}
// Turns a planned slide into one that ends with the cut (its transition time joins the display
// time). The mask transition without a mask picture is each program's own: the converter plays it
// so, the preview's screen plays a cut in the transition's time, the players and the full-screen
// view play the mask transition with the mask it holds.
void PlayAsCut(TSlidePlay& play);

// --- the play order

// How a list is shuffled.
enum class TShuffle {
  EachPosition,  // every position swapped with a random one (slides everywhere, music in the
                 // editor and the players)
  FirstHalf,     // positions 0 .. count / 2 only, and only with two entries or more (the
                 // converter's music)
};
// The positions 0 .. count - 1 in play order: in order, or shuffled. Every shuffle of every
// program is drawn here.
std::vector<int> BuildPlayOrder(int count, bool shuffled, IRandom& random,
                                TShuffle how = TShuffle::EachPosition);
// list rearranged into order (list[order[0]], list[order[1]] ...).
template <class T>
std::vector<T> InPlayOrder(const std::vector<T>& list, const std::vector<int>& order) {
  std::vector<T> out;
  out.reserve(order.size());
  for (const int i : order) out.push_back(list[std::size_t(i)]);
  return out;
}

}  // namespace lumetra
