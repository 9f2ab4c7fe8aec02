// A main window over its own project and settings file, for the widget tests of the commands.
#pragma once

#include <filesystem>
#include <memory>

#include "core/services/vx_registry.h"
#include "editor/mainwindow/Main.h"

namespace lumetra::test {

struct TFormFixture {
  TSlideShow show;
  TSettingsFile settings;
  std::unique_ptr<TMainForm> form;
  explicit TFormFixture(const std::filesystem::path& dir, bool visible = false)
      : settings((dir / "Lumetra.conf").string()) {
    form = std::make_unique<TMainForm>(show, settings);
    form->resize(1000, 700);
    if (visible) form->show();
  }
  // Runs a command as its menu item would, with the enabled state brought up to date first.
  void Trigger(TCommand c) {
    form->UpdateControls();
    form->Action(c)->trigger();
  }
};

}  // namespace lumetra::test
