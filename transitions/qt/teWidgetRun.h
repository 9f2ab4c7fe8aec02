// What the widget devices share: the one or two passes of a run over the device's three pictures, and
// the guard that keeps failures of a transition's handlers out of Qt's event dispatch.
#pragma once

#include <QtGlobal>
#include <exception>
#include <functional>

#include "transitions/TransEff.h"

namespace lumetra {

// Plays SourceImage to TargetImage, through Pass2Image in two passes when there is one, the passes
// sharing the run copy's Milliseconds when it distributes its time. Between the passes the source
// is dropped and BeforeLastPass runs (a screen device captures the new look there); in one pass it
// runs first.
void PlayDevicePasses(TTETransitionDevice& Device, const std::function<void()>& BeforeLastPass = {});

// Runs f; what it throws is logged with Where and goes no further.
template <class F>
void Guarded(const char* Where, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    qWarning("%s: %s", Where, e.what());
  } catch (...) {
    qWarning("%s: unknown failure", Where);
  }
}

}  // namespace lumetra
