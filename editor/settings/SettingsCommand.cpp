#include "editor/settings/SettingsCommand.h"

#include "editor/mainwindow/Main.h"
#include "editor/settings/SettingsForm.h"

namespace lumetra {

int RunSettingsDialog(TMainForm& form, int page) {
  int result;
  {
    TSettingsForm dialog(form.Show(), page, &form);
    result = dialog.exec();
  }
  if (result == mrRedrawAll) {
    form.ApplyScreenProportion();
    form.Timeline()->RedrawThumbnails(form.Show());
    const int selected = form.Timeline()->Model().SelectedFrame();
    if (selected >= 0) form.ShowSlide(selected, false);
  }
  form.UpdateTimeLabels(true);
  form.UpdateControls();
  return result;
}

}  // namespace lumetra
