#include "converter/menu/ui/DvdMenuForms.h"

#include <memory>

#include "converter/menu/ui/DvdMenuPages.h"
#include "converter/menu/ui/MenuDvdDlg.h"
#include "converter/menu/ui/SelectSlideDlg.h"
#include "core/ui/IniLangWidgets.h"

namespace lumetra {

void RegisterDvdMenuForms() {
  RegisterForm("MenuDvdForm", [] { return std::make_unique<TMenuDvdForm>(TMenuSettings{}, 65535); });
  RegisterForm("SelectSlideForm", [] {
    // The chooser of an empty project: the form and its components, nothing drawn.
    static const TSlideShow empty;
    return std::make_unique<TSelectSlideForm>(empty, TMenuPictureChoice{}, TBitmap32());
  });
  // The converter's two menu pages translate as forms of their own.
  RegisterForm("DvdTemplatesPage", [] { return std::make_unique<TDvdTemplatesPage>(); });
  RegisterForm("DvdMenuPage", [] { return std::make_unique<TDvdMenuPage>(); });
}

}  // namespace lumetra
