// The rule that keeps a window program from aborting where no display is named (a new function).
#include <gtest/gtest.h>

#include <string>

#include "core/ui/WindowSystem.h"
#include "platform/testkit/ScopedEnvironment.h"

namespace lumetra {
namespace {

TEST(WindowSystem, NamedByThePlatformOrADisplay) {
  const struct {
    const char *Platform, *Display, *Wayland;
    bool Named;
  } cases[] = {
      {nullptr, nullptr, nullptr, false},
      {"", "", "", false},
      {nullptr, ":0", nullptr, true},
      {nullptr, nullptr, "wayland-0", true},
      {"offscreen", nullptr, nullptr, true},
      {"xcb", "", "", true},
      {"", ":99", "", true},
      {"", "", "wayland-1", true},
      {"offscreen", ":0", "wayland-0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Platform ? c.Platform : "(unset)") + " " +
                 (c.Display ? c.Display : "(unset)") + " " + (c.Wayland ? c.Wayland : "(unset)"));
    EXPECT_EQ(WindowSystemNamed(c.Platform, c.Display, c.Wayland), c.Named);
  }
}

TEST(WindowSystem, ReadFromTheEnvironment) {
  test::TScopedEnvironment env;
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.Unset(name);
  EXPECT_FALSE(WindowSystemNamed());
  env.Set("WAYLAND_DISPLAY", "");
  EXPECT_FALSE(WindowSystemNamed());
  env.Set("QT_QPA_PLATFORM", "offscreen");
  EXPECT_TRUE(WindowSystemNamed());
}

}  // namespace
}  // namespace lumetra
