// The forms of the shared user-interface library, for the language dump and checks.
#include <memory>

#include "core/ui/ExceptonDlg.h"
#include "core/ui/FinalSaveDlg.h"
#include "core/ui/IniLangWidgets.h"
#include "core/ui/MessageBoxForm.h"
#include "core/ui/ProgressDlg.h"

namespace lumetra {

void RegisterCoreUiForms() {
  RegisterForm("ProgressForm", [] { return std::make_unique<TProgressForm>(); });
  RegisterForm("MessageBoxForm",
               [] { return std::make_unique<TMessageBoxForm>(nullptr, std::string(), -1); });
  RegisterForm("MessageForm", [] { return std::make_unique<TMessageForm>(); });
  RegisterForm("ExceptionForm", [] { return std::make_unique<TExceptionForm>(); });
}

}  // namespace lumetra
