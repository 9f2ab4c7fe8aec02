#include "editor/commands/SlideEditorCommand.h"

#include <QLineEdit>
#include <QPushButton>

#include "core/templates/vx_Templates.h"
#include "editor/mainwindow/Main.h"
#include "editor/slideeditor/EditSlideDlg.h"
#include "widgets/SmallDialogs.h"

namespace lumetra {

void AskTemplateNamesWithDialog(TEditSlideForm& form) {
  form.AskTemplateName = [&form](std::string& name) {
    TEditNameForm dialog(&form);
    dialog.Edit1->setText(QString::fromStdString(name));
    dialog.TemplateExists = [](const std::string& n) { return SlideTemplateExists(n); };
    if (dialog.exec() != 1) return false;
    name = dialog.Name();
    return true;
  };
}

bool EditSelectedSlide(TMainForm& main) {
  TVideoLine* line = main.Timeline();
  const int index = line ? line->GetSelectedIndex() : -1;
  if (!line || index < 0 || line->TransitionCellSelected()) return false;
  main.StopPreview(false);
  TSlideShow& show = main.Show();
  ExecuteSlideEditor(show, index, &main, [&](TEditSlideForm& form) {
    AskTemplateNamesWithDialog(form);
    form.OnSlideSaved = [&main, &form, &show, line](int saved) {
      if (form.Editor().SlideRenamed)
        if (const TSlide* s = show.GetSlide(saved)) line->SetFrameCaption(saved, s->Name);
      main.ShowSlide(saved, true);
    };
  });
  main.UpdateTitle();
  main.UpdateControls();
  return true;
}

std::string EditSlideTemplate(TMainForm& main, const std::string& name) {
  TEditSlideForm form(main.Show(), &main);
  AskTemplateNamesWithDialog(form);
  std::string saved;
  form.OnTemplateSaved = [&saved](const std::string& n) { saved = n; };
  if (form.OpenTemplate(name)) form.exec();
  return saved;
}

std::string SaveSlideAsTemplate(TMainForm& main, int index) {
  if (!main.Show().GetSlide(index)) return {};
  TEditSlideForm form(main.Show(), &main);
  AskTemplateNamesWithDialog(form);
  std::string saved;
  form.OnTemplateSaved = [&saved](const std::string& n) { saved = n; };
  form.OpenSlide(index);
  form.AddTemplateButton->click();
  return saved;
}

}  // namespace lumetra
