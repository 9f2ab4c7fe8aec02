// The dialog after a show file was written: its texts and what each button does.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <string>
#include <vector>

#include "core/ui/FinalSaveDlg.h"

namespace lumetra {
namespace {

TEST(FinalSaveDlg, ButtonsOpenTheProgramOrItsFolderAndClose) {
  for (const bool program : {true, false}) {
    TMessageForm form;
    EXPECT_EQ(form.Label1->text().toStdString(), "Файл успешно сохранен. Хотите его открыть для просмотра?");
    EXPECT_EQ(form.Button2->text().toStdString(), "Открыть файл");
    EXPECT_EQ(form.Button1->text().toStdString(), "Открыть папку с файлом");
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
    (program ? form.Button2 : form.Button1)->click();
    EXPECT_FALSE(form.isVisible());
    if (program) {
      EXPECT_EQ(started, (std::vector<std::string>{"/home/user/Shows/Sea show", "/home/user/Shows"}));
      EXPECT_TRUE(shown.empty());
    } else {
      EXPECT_EQ(shown, (std::vector<std::string>{"/home/user/Shows/Sea show"}));
      EXPECT_TRUE(started.empty());
    }
  }
}

TEST(FinalSaveDlg, StartingAMissingProgramFails) {
  EXPECT_FALSE(StartShowProgram("/nonexistent/folder/show", "/"));
}

}  // namespace
}  // namespace lumetra
