/*
 * Opens the slide editor from the main window: on the selected slide, on a template, or without
 * showing it, to save a slide as a template. Each entry installs the name prompt first and then
 * hooks the editor's save callbacks. A saved slide is shown again and, when renamed, recaptioned
 * on the timeline. A saved template's name is caught in a local string that is returned once the
 * form is done.
 */
#include "editor/commands/SlideEditorCommand.h"

#include <QLineEdit>
#include <QPushButton>

#include "core/model/vx_SlideShow.h"
#include "core/templates/vx_Templates.h"
#include "editor/commands/EditorHost.h"
#include "editor/slideeditor/EditSlideDlg.h"
#include "editor/timeline/VideoLine.h"
#include "widgets/SmallDialogs.h"

namespace lumetra {

void AskTemplateNamesWithDialog(TEditSlideForm& form) {
  // The prompt edits name in place and returns false on cancel; any dialog result other than 1
  // counts as cancel.
  form.AskTemplateName = [&form](std::string& name) {
    TEditNameForm dialog(&form);
    dialog.Edit1->setText(QString::fromStdString(name));
    dialog.TemplateExists = [](const std::string& n) { return SlideTemplateExists(n); };
    if (dialog.exec() != 1) return false;
    name = dialog.Name();
    return true;
  };
}

bool EditSelectedSlide(IEditorHost& host) {
  TVideoLine* line = host.Timeline();
  const int index = line ? line->GetSelectedIndex() : -1;
  // Refuses with no timeline, no selection or a transition cell selected, and then leaves the
  // preview running.
  if (!line || index < 0 || line->TransitionCellSelected()) return false;
  host.StopPreview(false);
  TSlideShow& show = host.Show();
  ExecuteSlideEditor(show, index, host.Window(), [&](TEditSlideForm& form) {
    AskTemplateNamesWithDialog(form);
    form.OnSlideSaved = [&host, &form, &show, line](int saved) {
      // The caption is refreshed only when the editor reports a rename, and only while the saved
      // index still names a slide.
      if (form.Editor().SlideRenamed)
        if (const TSlide* s = show.GetSlide(saved)) line->SetFrameCaption(saved, s->Name);
      host.ShowSlide(saved, true);
    };
  });
  host.UpdateTitle();
  host.UpdateControls();
  return true;
}

std::string EditSlideTemplate(IEditorHost& host, const std::string& name) {
  TEditSlideForm form(host.Show(), host.Window());
  AskTemplateNamesWithDialog(form);
  std::string saved;
  form.OnTemplateSaved = [&saved](const std::string& n) { saved = n; };
  // A template that cannot be opened skips exec, so saved stays empty.
  if (form.OpenTemplate(name)) form.exec();
  return saved;
}

std::string SaveSlideAsTemplate(IEditorHost& host, int index) {
  if (!host.Show().GetSlide(index)) return {};
  TEditSlideForm form(host.Show(), host.Window());
  AskTemplateNamesWithDialog(form);
  std::string saved;
  form.OnTemplateSaved = [&saved](const std::string& n) { saved = n; };
  form.OpenSlide(index);
  // saved holds whatever OnTemplateSaved set during the click, or stays empty when no template was
  // added.
  form.AddTemplateButton->click();
  return saved;
}

}  // namespace lumetra
