/*
 * Opens the settings dialog on the requested page and then updates the main window. The dialog
 * lives in its own block, so it is destroyed before the window redraws. Only a redraw-all result
 * rescales the frame shape, the thumbnails and the selected slide.
 */
#include "editor/settings/SettingsCommand.h"

#include "core/model/vx_SlideShow.h"
#include "editor/commands/EditorHost.h"
#include "editor/settings/SettingsForm.h"
#include "editor/timeline/VideoLine.h"

namespace lumetra {

int RunSettingsDialog(IEditorHost& host, int page) {
  int result;
  {
    TSettingsForm dialog(host.Show(), page, host.Window());
    result = dialog.exec();
  }
  // The labels and controls are refreshed after every result, including a cancel, because the
  // dialog may have changed values they show.
  if (result == mrRedrawAll) {
    host.ApplyScreenProportion();
    host.Timeline()->RedrawThumbnails(host.Show());
    const int selected = host.Timeline()->Model().SelectedFrame();
    if (selected >= 0) host.ShowSlide(selected, false);
  }
  host.UpdateTimeLabels(true);
  host.UpdateControls();
  return result;
}

}  // namespace lumetra
