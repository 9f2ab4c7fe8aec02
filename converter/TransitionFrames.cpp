/*
 * Adapts the engine's off-screen transition export to the converter's ITransitionExport. It looks
 * entries up in the shared transition table, loads bitmap masks, and runs one transition, handing
 * each rendered frame to a callback. A single TTETransitionExport is reused for every call; Export
 * points it at the entry and the callback only while Execute runs. Time spent inside the callback
 * is measured and subtracted, so Seconds counts rendering alone.
 */
#include "converter/TransitionFrames.h"

#include <algorithm>
#include <chrono>

#include "core/files/vx_ImageUtils.h"
#include "transitions/TransEff.h"
#include "transitions/teBmpMsk.h"
#include "transitions/teTrExpo.h"

namespace lumetra {
namespace {
using TSteady = std::chrono::steady_clock;
double Since(TSteady::time_point t) {
  return std::chrono::duration<double>(TSteady::now() - t).count();
}
}  // namespace

TTransitionExportFrames::TTransitionExportFrames(TTransitionList& list)
    : list_(list), export_(std::make_unique<TTETransitionExport>()) {
  export_->ExportSourceFrame = false;
}

TTransitionExportFrames::~TTransitionExportFrames() = default;

int TTransitionExportFrames::Count() const {
  return list_.GetTransitionCount();
}

TTransitionEffect* TTransitionExportFrames::Entry(int index) const {
  // Bounds-checks the index against the table, so PrepareMask and Export both receive nullptr for
  // an index outside it.
  return index >= 0 && index < list_.GetTransitionCount() ? &list_.GetTransition(index) : nullptr;
}

bool TTransitionExportFrames::PrepareMask(int index, int maskNumber, const std::string& masksFolder) {
  // Only the bitmap mask transition takes a mask; any other entry, or a negative mask number,
  // gives false.
  auto* mask = dynamic_cast<TBmpMaskTransition*>(Entry(index));
  if (!mask || maskNumber < 0) return false;
  LoadSlideMask(*mask, maskNumber, masksFolder, &LoadMaskBitmap);
  return !mask->Mask().Empty();
}

void TTransitionExportFrames::Export(int index, const TBitmap32& source, const TBitmap32& target, int frames,
                                     const std::function<bool(const TBitmap32&)>& onFrame) {
  TTransitionEffect* t = Entry(index);
  if (!t || frames <= 0) return;
  const auto start = TSteady::now();
  double handing = 0;
  // Every entry is forced to one second and Fps is set to the frame count, so the export yields
  // exactly frames pictures; for example, 12 frames play at 12 fps. Fps is 16-bit, hence the cap
  // at 65535.
  t->Milliseconds = 1000;
  export_->Transition = t;
  export_->Fps = std::uint16_t(std::min(frames, 65535));
  export_->OnFrame = [&](TTETransitionDevice&, const TBitmap32& frame, std::int32_t, std::int32_t,
                         bool& abort) {
    const auto h = TSteady::now();
    // The callback returning false aborts the rest of the transition.
    abort = !onFrame(frame);
    handing += Since(h);
  };
  // Clears the hook even when Execute throws. The callback captures this call's locals by
  // reference, so it must not outlive the call.
  struct TUnhook {
    TTETransitionExport& e;
    ~TUnhook() {
      e.OnFrame = nullptr;
      e.Transition = nullptr;
    }
  } unhook{*export_};
  export_->Execute(source, target);
  // Subtracting the callback time leaves only the rendering time in the running total.
  Seconds += Since(start) - handing;
}

}  // namespace lumetra
