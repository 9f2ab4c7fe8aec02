// Every form of the editor and the converter, registered for the language dump and the checks
// of the shipped language files. A library that adds forms registers them here.
#pragma once

#include "converter/menu/ui/DvdMenuForms.h"
#include "converter/window/ConverterForms.h"
#include "core/ui/IniLangWidgets.h"
#include "editor/mainwindow/EditorForms.h"

namespace lumetra {

inline void RegisterAllForms() {
  RegisterCoreUiForms();
  RegisterEditorForms();
  RegisterConverterForms();
  RegisterDvdMenuForms();
}

}  // namespace lumetra
