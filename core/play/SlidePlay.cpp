/*
 * Works out how each slide plays. PlanSlidePlay takes the slide's times from PlanSlideTimes, then
 * picks the transition: the stored one, a random one or the cut. For the cut, PlayAsCut moves the
 * transition time into the display time; for the mask transition, it records the mask and its
 * smoothing. BuildPlayOrder gives the positions in play order, and the mask helpers build the
 * paths to the mask pictures.
 */
#include "core/play/SlidePlay.h"

#include <algorithm>
#include <numeric>

namespace lumetra {

std::string MasksFolderIn(const std::string& dataFolder) {
  std::string folder = dataFolder;
  // An empty folder gets no slash, so the result is the relative "Resources/Masks".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + MasksFolderName;
}

std::string MaskPictureFile(const std::string& dataFolder, int mask) {
  // For example, "/d" and mask 7 give "/d/Resources/Masks/7.jpg".
  return MasksFolderIn(dataFolder) + '/' + std::to_string(mask) + ".jpg";
}

TSlideTimes PlanSlideTimes(int timeInterval, int effectInterval, const TShowDefaults& show,
                           const TPlayRules& rules) {
  // Only the show's defaults are clamped, never the slide's own times: under
  // NegativeDefaultsAsZero, a default of -500 becomes 0.
  const auto showDefault = [&](int v) { return rules.NegativeDefaultsAsZero ? std::max(v, 0) : v; };
  return {SlideTimeOrDefault(timeInterval, showDefault(show.Interval)),
          SlideTimeOrDefault(effectInterval, showDefault(show.EffectInterval))};
}

TSlidePlay PlanSlidePlay(const TSlideSettings& slide, const TShowDefaults& show, IRandom& random,
                         const TPlayRules& rules) {
  const TSlideTimes times = PlanSlideTimes(slide.TimeInterval, slide.EffectInterval, show, rules);
  TSlidePlay play;
  play.DisplayMs = times.DisplayMs;
  play.EffectMs = times.EffectMs;
  play.TransitionMs = play.EffectMs;
  play.TwoPasses = slide.TwoPasses;
  const bool inTable = slide.Effect >= 0 && slide.Effect < TransitionTableCount;
  // An Effect of -1 always draws at random; an index outside the table draws only under DrawRandom
  // and otherwise becomes the cut.
  if (slide.Effect == -1 || (!inTable && rules.OutsideTable == TPlayRules::TOutsideTable::DrawRandom))
    play.Effect = RandomTransitionIndex(random);
  else
    play.Effect = inTable ? slide.Effect : CutEffectIndex;
  // This check comes after the draw, so a random draw that lands on the cut also plays as one.
  if (play.Effect == CutEffectIndex) {
    PlayAsCut(play);
  } else if (play.Effect == MaskEffectIndex) {
    play.Mask = slide.EffectMask;
    play.Smoothing = MaskSmoothingLevel(play.Mask);
  }
  return play;
}

void PlayAsCut(TSlidePlay& play) {
  play.Cut = true;
  // For example, 3000 display plus 1000 transition gives 4000 display and 0 transition, while
  // EffectMs keeps 1000.
  play.DisplayMs += play.TransitionMs;
  play.TransitionMs = 0;
}

std::vector<int> BuildPlayOrder(int count, bool shuffled, IRandom& random, TShuffle how) {
  std::vector<int> order(std::size_t(std::max(count, 0)));
  std::iota(order.begin(), order.end(), 0);
  if (!shuffled) return order;
  if (how == TShuffle::EachPosition) {
    for (int i = 0; i < count; ++i)
      std::swap(order[std::size_t(i)], order[std::size_t(random.Random(count))]);
  } else if (count > 1) {
    // Only positions 0 .. count / 2 are swapped: with a count of 5, that is positions 0, 1 and 2.
    for (int i = 0; i <= count / 2; ++i)
      std::swap(order[std::size_t(i)], order[std::size_t(random.Random(count))]);
  }
  return order;
}

}  // namespace lumetra
