#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "core/ui/IniLangWidgets.h"
#include "core/ui/MessageBoxForm.h"

namespace lumetra {
namespace {

struct TFlagsCase {
  int Flags;
  std::vector<int> Buttons;
  QMessageBox::Icon Icon;
  int Default;
  int ClosedResult;
};

TEST(MessageBoxForm, FlagsGiveButtonsIconsAndResults) {
  const TFlagsCase cases[] = {
      {MB_OK, {IDOK}, QMessageBox::NoIcon, IDOK, IDOK},
      {MB_OKCANCEL | MB_ICONINFORMATION, {IDOK, IDCANCEL}, QMessageBox::Information, IDOK, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_ICONERROR,
       {IDABORT, IDRETRY, IDIGNORE},
       QMessageBox::Critical,
       IDABORT,
       IDABORT},
      {MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, QMessageBox::Question, IDYES, IDCANCEL},
      {MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, {IDYES, IDNO}, QMessageBox::Warning, IDNO, IDNO},
      {MB_RETRYCANCEL | MB_ICONWARNING, {IDRETRY, IDCANCEL}, QMessageBox::Warning, IDRETRY, IDCANCEL},
  };
  for (const TFlagsCase& c : cases) {
    SCOPED_TRACE(c.Flags);
    for (int id = IDOK; id <= IDNO; ++id) {
      TMessageBoxForm box(nullptr, "Текст\r\nвторая строка", c.Flags);
      const bool present = std::find(c.Buttons.begin(), c.Buttons.end(), id) != c.Buttons.end();
      EXPECT_EQ(box.Button(id) != nullptr, present) << id;
      if (!present) continue;
      EXPECT_EQ(box.buttons().size(), static_cast<qsizetype>(c.Buttons.size()));
      EXPECT_EQ(box.icon(), c.Icon);
      EXPECT_EQ(box.defaultButton(), box.Button(c.Default));
      EXPECT_EQ(box.windowTitle(), QApplication::applicationDisplayName());
      EXPECT_EQ(box.text(), "Текст\nвторая строка");
      box.Button(id)->click();
      EXPECT_EQ(box.Result(), id);
    }
    TMessageBoxForm unanswered(nullptr, "x", c.Flags);
    EXPECT_EQ(unanswered.Result(), c.ClosedResult);
  }
}

TEST(MessageBoxForm, ButtonTextsAreTranslated) {
  TMessageBoxForm russian(nullptr, "x", MB_YESNO);
  EXPECT_EQ(russian.Button(IDYES)->text(), "Да");
  EXPECT_EQ(russian.Button(IDNO)->text(), "Нет");
  LanguageFile = std::make_unique<TMemIniFile>("[MessageBoxForm]\nMessageBoxForm.YesBtn.Caption=Yes\n");
  TMessageBoxForm english(nullptr, "x", MB_YESNO);
  LanguageFile.reset();
  EXPECT_EQ(english.Button(IDYES)->text(), "Yes");
  EXPECT_EQ(english.Button(IDNO)->text(), "Нет");
}

TEST(MessageBoxForm, OwnerIsTheActiveWindowUnlessItIsAMainWindow) {
  QWidget dialog;
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  EXPECT_EQ(MessageBoxOwner(), &dialog);
  QWidget main;
  main.setProperty("Tag", MainWindowTag);
  main.show();
  QApplication::setActiveWindow(&main);
  EXPECT_EQ(MessageBoxOwner(), nullptr);
  QApplication::setActiveWindow(nullptr);
  EXPECT_EQ(MessageBoxOwner(), nullptr);
}

TEST(MessageBoxNotifier, ShowsAModalBoxAndReturnsTheAnswer) {
  TMessageBoxNotifier notifier;
  SetNotifier(&notifier);
  QString shownText;
  QTimer::singleShot(0, [&] {
    auto* box = dynamic_cast<TMessageBoxForm*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shownText = box->text();
    box->Button(IDNO)->click();
  });
  const int result = ShowMessageBox("Сохранить изменения?", MB_YESNOCANCEL | MB_ICONQUESTION);
  SetNotifier(nullptr);
  EXPECT_EQ(result, IDNO);
  EXPECT_EQ(shownText, "Сохранить изменения?");
}

}  // namespace
}  // namespace lumetra
