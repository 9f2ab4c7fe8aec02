#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <filesystem>

#include "converter/service/vx_ConverterService.h"
#include "core/services/vx_registry.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra {
namespace {

// A converter-like form: captions, a hint, memos and a list, and the components the template
// leaves out.
struct TForm {
  TForm() {
    form.setObjectName("ConvertForm");
    form.setWindowTitle("Конвертер");
    auto* b = new QPushButton("Начать", &form);
    b->setObjectName("ConvertButton");
    b->setToolTip("Запуск");
    auto* same = new QLabel("Label1", &form);
    same->setObjectName("Label1");
    auto* dash = new QLabel("-", &form);
    dash->setObjectName("Separator");
    auto* out = new QLabel("12 %", &form);
    out->setObjectName("outPercent");
    auto* memo = new QPlainTextEdit("first\nInfoMemo\nlast", &form);
    memo->setObjectName("InfoMemo");
    auto* untouched = new QPlainTextEdit("Memo1", &form);
    untouched->setObjectName("Memo1");
    auto* combo = new QComboBox(&form);
    combo->setObjectName("NormBox");
    combo->addItems({"PAL", "NTSC"});
    button = b;
  }
  QWidget form;
  QPushButton* button = nullptr;
};

TEST(LanguageTemplate, KeysOfTheFormWithoutNamesDashesOrOutputs) {
  TForm f;
  const std::string text = LanguageTemplateText({&f.form, nullptr});
  EXPECT_EQ(text,
            "[ConvertForm]\n"
            "ConvertForm.Caption=Конвертер\n"
            "ConvertForm.ConvertButton.Caption=Начать\n"
            "ConvertForm.ConvertButton.Hint=Запуск\n"
            "ConvertForm.InfoMemo.lines[0]=first\n"
            "ConvertForm.NormBox.items[0]=PAL\n"
            "ConvertForm.NormBox.items[1]=NTSC\n");
}

TEST(LanguageTemplate, WrittenAsCustomIniInTheUsersSettingsFolder) {
  TForm f;
  f.form.show();
  const std::string path = WriteLanguageTemplate();
  ASSERT_EQ(path, SettingsFolder(true) + "Custom.ini");
  const std::string text = test::ReadFileBytes(path);
  EXPECT_NE(text.find("ConvertForm.ConvertButton.Caption=Начать"), std::string::npos) << text;
  std::filesystem::remove(path);
}

TEST(StrProps, ReadTheTranslatableTextsOfAComponent) {
  TForm f;
  EXPECT_EQ(GetStrPropByName(f.button, "Caption"), "Начать");
  EXPECT_EQ(GetStrPropByName(f.button, "Hint"), "Запуск");
  EXPECT_EQ(GetStrPropByName(f.button, "Caption2"), "");
  EXPECT_EQ(GetStrPropByName(&f.form, "Caption"), "Конвертер");
  EXPECT_TRUE(HasStrPropByName(f.button, "Caption"));
  EXPECT_FALSE(HasStrPropByName(f.button, "Caption2"));
  QLabel unnamed("x", &f.form);
  EXPECT_FALSE(HasStrPropByName(&unnamed, "Caption"));
  EXPECT_FALSE(HasStrPropByName(nullptr, "Caption"));
  EXPECT_EQ(GetStrPropByName(nullptr, "Caption"), "");
}

TEST(SelectFolder, AnswerBecomesAFolderWithItsSlashOrNothing) {
  const std::string tmp = std::filesystem::temp_directory_path().string();
  EXPECT_EQ(ChosenFolder(tmp), tmp.back() == '/' ? tmp : tmp + "/");
  EXPECT_EQ(ChosenFolder(""), "");
  EXPECT_EQ(ChosenFolder("/no/such/folder"), "");
  EXPECT_EQ(ChosenFolder("/etc/hostname"), "");
}

}  // namespace
}  // namespace lumetra
