#include "core/ui/WindowSystem.h"

#include <cstdlib>
#include <initializer_list>

namespace lumetra {

bool WindowSystemNamed(const char* qpaPlatform, const char* display, const char* waylandDisplay) {
  for (const char* value : {qpaPlatform, display, waylandDisplay})
    if (value && *value) return true;
  return false;
}

bool WindowSystemNamed() {
  return WindowSystemNamed(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                           std::getenv("WAYLAND_DISPLAY"));
}

}  // namespace lumetra
