// The engine's off-screen transition export behind the converter's frame loop.
#pragma once

#include <memory>
#include <string>

#include "converter/FramePipeline.h"

namespace lumetra {

class TTransitionEffect;
class TTransitionList;
class TTETransitionExport;

class TTransitionExportFrames final : public ITransitionExport {
 public:
  // list: the program's transition table; it outlives this object.
  explicit TTransitionExportFrames(TTransitionList& list);
  ~TTransitionExportFrames() override;

  int Count() const;
  // Entry index of the table; nullptr outside it.
  TTransitionEffect* Entry(int index) const;

  // Readies entry index, when it is the bitmap mask transition, with mask maskNumber from
  // masksFolder; false when it has no mask then (the slide plays a cut).
  bool PrepareMask(int index, int maskNumber, const std::string& masksFolder);

  // Plays entry index for exactly the frames asked (every entry runs for one second at that
  // rate). An index outside the table gives no frames.
  void Export(int index, const TBitmap32& source, const TBitmap32& target, int frames,
              const std::function<bool(const TBitmap32&)>& onFrame) override;

  // Seconds spent making transition frames, not counting the hand-over of each frame.
  double Seconds = 0;

 private:
  TTransitionList& list_;
  std::unique_ptr<TTETransitionExport> export_;
};

}  // namespace lumetra
