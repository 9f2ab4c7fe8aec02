// Registration of every transition class of the engine, gathered in one place so that a static
// link keeps every unit (a self-registering unit nobody references would be dropped).
#include <mutex>

#include "transitions/TransEff.h"

namespace lumetra {

#define TE_UNIT(Function) void Function();
#include "transitions/TransitionClasses.def"
#undef TE_UNIT

void RegisterTransEff() {
  RegisterTransitionClass<TFlickerFreeTransition>();
}

void RegisterTransitionClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
#define TE_UNIT(Function) Function();
#include "transitions/TransitionClasses.def"
#undef TE_UNIT
  });
}

}  // namespace lumetra
