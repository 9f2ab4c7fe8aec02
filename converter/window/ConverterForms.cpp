#include "converter/window/ConverterForms.h"

#include <memory>

#include "converter/window/InfoVideoDlg.h"
#include "converter/window/QpzConvert.h"
#include "core/ui/IniLangWidgets.h"

namespace lumetra {

void RegisterConverterForms() {
  // The window without a project: its pages are built, nothing is loaded.
  RegisterForm("QpzForm", [] { return std::make_unique<TQpzForm>(std::string(), false); });
  RegisterForm("InfoForm", [] { return std::make_unique<TInfoForm>(); });
}

}  // namespace lumetra
