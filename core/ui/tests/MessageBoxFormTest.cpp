#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "core/ui/IniLangWidgets.h"
#include "core/ui/MessageBoxForm.h"
#include "core/ui/testkit/WaitFor.h"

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

TEST(MessageBoxForm, ATextTooTallForTheScreenScrollsInAnAreaThatFits) {
  const struct {
    int Text, Other, Available, Minimum;
    TMessageTextFit Fit;
  } cases[] = {
      {100, 80, 1000, 48, {100, false}},    // a short text: all of it
      {920, 80, 1000, 48, {920, false}},    // just fits
      {921, 80, 1000, 48, {920, true}},     // a pixel more: scrolls in what fits
      {160000, 80, 1040, 48, {960, true}},  // ten thousand lines
      {32767, 120, 600, 48, {480, true}},   // the tallest window X takes
      {500, 200, 220, 48, {48, true}},      // a tiny screen keeps three lines
      {0, 80, 1000, 48, {0, false}},        // no text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const TMessageTextFit fit = FitMessageText(c.Text, c.Other, c.Available, c.Minimum);
    EXPECT_EQ(fit.Height, c.Fit.Height);
    EXPECT_EQ(fit.Scrolls, c.Fit.Scrolls);
  }
}

// The missing-files box of a project with ten thousand missing photos fits the screen with its
// OK button on it; the list scrolls inside. A short message stays a plain box.
TEST(MessageBoxForm, TheMissingFilesBoxFitsTheScreen) {
  std::string text = "Некоторые файлы проекта не были найдены.";
  for (int i = 0; i < 10000; ++i)
    text += "\r\n/home/user/Photos/holiday/missing-" + std::to_string(i) + ".jpg";
  TMessageBoxForm box(nullptr, text, MB_ICONWARNING);
  box.show();
  const QRect available = box.screen()->availableGeometry();
  EXPECT_LE(box.frameGeometry().height(), available.height());
  EXPECT_TRUE(available.contains(box.frameGeometry())) << box.frameGeometry().y();
  QPushButton* ok = box.Button(IDOK);
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isVisible());
  EXPECT_TRUE(box.rect().contains(QRect(ok->mapTo(&box, QPoint(0, 0)), ok->size())));
  auto* scroll = box.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(test::WaitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
  ASSERT_NE(qobject_cast<QLabel*>(scroll->widget()), nullptr);
  EXPECT_EQ(box.text().count(QLatin1Char('\n')), 10000);
  box.Button(IDOK)->click();
  EXPECT_EQ(box.Result(), IDOK);

  TMessageBoxForm shortBox(nullptr, "Некоторые файлы проекта не были найдены.\r\n/a.jpg", MB_ICONWARNING);
  shortBox.show();
  EXPECT_EQ(shortBox.findChild<QScrollArea*>(), nullptr);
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
