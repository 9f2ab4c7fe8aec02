// A main window over its own project and settings file, for the widget tests of the commands.
#pragma once

#include <QAction>
#include <QMenu>
#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "core/services/vx_registry.h"
#include "core/ui/VXButton.h"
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

  // A widget, menu or action of the window by its object name (null when there is none).
  template <class T>
  T* Child(const std::string& name) const {
    return form->findChild<T*>(QString::fromStdString(name));
  }
  // The create page's buttons: video, DVD, screensaver, show program.
  TVXButton* CreateButton(int i) const {
    static const std::array<const char*, 4> names{"SaveVideoButton", "SaveDvdButton", "SaveScrButton",
                                                  "SaveExeButton"};
    return Child<TVXButton>(names[std::size_t(i)]);
  }
  // The language items English (0) .. Spanish (6) of the settings menu.
  QAction* LanguageItem(int language) const { return Child<QAction>("LangItem" + std::to_string(language)); }
  // The separator above the language submenu.
  QAction* LanguageSeparator() const {
    const QList<QAction*> items = Child<QMenu>("SettingsMenu")->actions();
    const qsizetype i = items.indexOf(Child<QMenu>("LanguageMenu")->menuAction());
    return i > 0 ? items[i - 1] : nullptr;
  }
  // The recent project items 0..9 of the file menu.
  QAction* RecentItem(int i) const { return Child<QAction>("OldProjectItem" + std::to_string(i + 1)); }
};

}  // namespace lumetra::test
