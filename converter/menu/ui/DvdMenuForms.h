// The DVD menu's dialogs and pages, registered for the language files (see RegisterForm).
#pragma once

namespace lumetra {

void RegisterDvdMenuForms();

}  // namespace lumetra
