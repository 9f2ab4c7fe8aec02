// The main window's settings commands: the settings dialog opened on a page, and the window
// brought up to date with what it changed.
#pragma once

#include "editor/settings/SettingsRules.h"  // TSettingsPage

namespace lumetra {

class IEditorHost;

// Shows the dialog modally on page (TSettingsPage); when every slide must be drawn again, the
// frame shape, the thumbnails and the preview follow. Returns the dialog's modal result.
int RunSettingsDialog(IEditorHost& host, int page);

}  // namespace lumetra
