// The forms of the editor and the converter in each of the ways the programs show them, in each
// language, for the checks that open every form.
#pragma once

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "converter/window/QpzConvert.h"
#include "core/lang/IniLangReader.h"
#include "core/lang/vx_localization.h"
#include "core/ui/IniLangWidgets.h"
#include "editor/slideeditor/EditSlideDlg.h"
#include "tools/AllForms.h"

namespace lumetra::test {

inline constexpr int kEveryLanguage[] = {LANG_ENGLISH, LANG_FRENCH,  LANG_GERMAN, LANG_ITALIAN,
                                         LANG_POLISH,  LANG_SPANISH, LANG_RUSSIAN};

// The checks' fixture: every form registered, the shipped language files found; Russian, the
// built-in language, in force again after them.
class TEveryForm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("LUMETRA_DATA_DIR", (std::string(LUMETRA_SOURCE_DIR) + "/data").c_str(), 1);
    RegisterAllForms();
  }
  static void TearDownTestSuite() {
    LoadLanguage(LANG_RUSSIAN);
    unsetenv("LUMETRA_DATA_DIR");
  }
};

// A form in one of the ways the programs show it: made by its factory, then brought into the
// mode; the editor's main window opens maximized.
struct TFormMode {
  std::string Form;
  std::string Mode;
  std::function<std::unique_ptr<QWidget>()> Create;
  std::function<void(QWidget&)> Prepare;
  bool Maximized = false;
};

// Every registered form (RegisterAllForms first), and the modes that change what a form shows.
inline std::vector<TFormMode> FormModes() {
  std::vector<TFormMode> modes;
  for (const TRegisteredForm& f : RegisteredForms()) {
    modes.push_back({f.Name, "", f.Create, nullptr, f.Name == "MainForm"});
    if (f.Name == "EditSlideForm") {
      const auto picture = [](QWidget& w) { static_cast<TEditSlideForm&>(w).RadioButton3->setChecked(true); };
      const auto asTemplate = [](QWidget& w) { static_cast<TEditSlideForm&>(w).ArrangeForTemplate(); };
      modes.push_back({f.Name, "picture background", f.Create, picture});
      modes.push_back({f.Name, "template", f.Create, asTemplate});
      modes.push_back({f.Name, "template, picture background", f.Create, [=](QWidget& w) {
                         asTemplate(w);
                         picture(w);
                       }});
    }
  }
  modes.push_back(
      {"QpzForm", "dvd", [] { return std::make_unique<TQpzForm>(std::string(), true); }, nullptr});
  return modes;
}

}  // namespace lumetra::test
