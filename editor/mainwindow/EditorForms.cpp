#include "editor/mainwindow/EditorForms.h"

#include <memory>

#include "core/services/vx_registry.h"
#include "core/ui/IniLangWidgets.h"
#include "editor/mainwindow/FavoritesDlg.h"
#include "editor/mainwindow/Main.h"
#include "editor/settings/SettingsForm.h"
#include "editor/slideeditor/EditSlideDlg.h"
#include "editor/update/UpdateForm.h"
#include "editor/view/ViewForm2.h"
#include "widgets/SmallDialogs.h"

namespace lumetra {

namespace {

// The forms only read the project; the dump opens none. A settings store without a file
// keeps what the main window saves when it closes in memory.
TSlideShow& EmptyShow() {
  static TSlideShow show;
  return show;
}

}  // namespace

void RegisterEditorForms() {
  RegisterForm("MainForm", [] {
    static TSettingsFile settings;
    return std::make_unique<TMainForm>(EmptyShow(), settings);
  });
  RegisterForm("SettingsForm", [] { return std::make_unique<TSettingsForm>(EmptyShow(), 0); });
  RegisterForm("FavoritesForm", [] { return std::make_unique<TFavoritesForm>(TFavorites{}); });
  RegisterForm("EditNameForm", [] { return std::make_unique<TEditNameForm>(); });
  RegisterForm("PasswordForm", [] { return std::make_unique<TPasswordForm>(); });
  RegisterForm("StretchForm", [] { return std::make_unique<TStretchForm>(); });
  RegisterForm("PreviewForm", [] { return std::make_unique<TPreviewForm>(); });
  RegisterForm("AboutForm", [] { return std::make_unique<TAboutForm>(); });
  RegisterForm("EditForm", [] { return std::make_unique<TEditForm>(); });
  RegisterForm("DragDropForm", [] { return std::make_unique<TDragDropForm>(); });
  RegisterSlideEditorForms();
  RegisterUpdateForms();
  RegisterViewForms();
}

}  // namespace lumetra
