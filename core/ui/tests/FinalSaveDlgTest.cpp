// The dialog after a show file was written: its texts and what each button does.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <string>
#include <vector>

#include "core/ui/FinalSaveDlg.h"

namespace lumetra {
namespace {

TEST(FinalSaveDlg, ButtonsOpenTheProgramOrItsFolderOrNothingAndClose) {
  enum TButton { OpenFile, OpenFolder, Close };
  for (const TButton button : {OpenFile, OpenFolder, Close}) {
    SCOPED_TRACE(button);
    TMessageForm form;
    EXPECT_EQ(form.Label1->text().toStdString(), "Файл успешно сохранен. Хотите его открыть для просмотра?");
    EXPECT_EQ(form.Button2->text().toStdString(), "Открыть файл");
    EXPECT_EQ(form.Button1->text().toStdString(), "Открыть папку с файлом");
    EXPECT_EQ(form.Button3->text().toStdString(), "Закрыть");
    form.FileName = "/home/user/Shows/Sea show";
    std::vector<std::string> started, shown;
    form.StartProgram = [&](const std::string& path, const std::string& folder) {
      started = {path, folder};
      return true;
    };
    form.OpenFolder = [&](const std::string& path) {
      shown = {path};
      return true;
    };
    form.show();
    QPushButton* const buttons[] = {form.Button2, form.Button1, form.Button3};
    buttons[button]->click();
    EXPECT_FALSE(form.isVisible());
    const std::vector<std::string> program{"/home/user/Shows/Sea show", "/home/user/Shows"};
    const std::vector<std::string> folder{"/home/user/Shows/Sea show"};
    EXPECT_EQ(started, button == OpenFile ? program : std::vector<std::string>{});
    EXPECT_EQ(shown, button == OpenFolder ? folder : std::vector<std::string>{});
  }
}

TEST(FinalSaveDlg, StartingAMissingProgramFails) {
  EXPECT_FALSE(StartShowProgram("/nonexistent/folder/show", "/"));
}

}  // namespace
}  // namespace lumetra
