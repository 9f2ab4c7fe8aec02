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

std::string Text(QRect r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}
std::string Text(QSize s) {
  return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

// The box on a screen of 1600 x 1000 under a window manager whose frame has a title bar of 20 px
// and borders of 1 px; around its text the box has 87 x 58 px of icon, buttons and margins.
TEST(MessageBoxForm, ABoxAndItsFrameLieOnTheScreenAndATallTextScrolls) {
  const QRect screen(0, 0, 1600, 1000);
  const QMargins frame(1, 20, 1, 1);
  const struct {
    const char* What;
    QRect Plain;
    int LineWidth;
    QRect Available;
    TMessageBoxGeometry Fit;
  } cases[] = {
      {"forty lines: as it is", {573, 144, 435, 632}, 348, screen, {{573, 144, 435, 632}, {}, false, false}},
      {"just fits, moved down below its title bar",
       {573, 10, 435, 979},
       348,
       screen,
       {{573, 20, 435, 979}, {}, false, false}},
      {"a pixel more: scrolls in all the screen leaves, as wide as its lines and the scroll bar",
       {573, 10, 435, 980},
       348,
       screen,
       {{566, 20, 449, 979}, {362, 921}, true, false}},
      {"seventy lines", {573, -26, 435, 1052}, 348, screen, {{566, 20, 449, 979}, {362, 921}, true, false}},
      {"ten thousand lines",
       {573, -69536, 435, 140072},
       348,
       screen,
       {{566, 20, 449, 979}, {362, 921}, true, false}},
      {"more lines than a window can be tall",
       {573, 0, 435, 524287},
       348,
       screen,
       {{566, 20, 449, 979}, {362, 921}, true, false}},
      {"lines wider than the screen wrap in its whole width",
       {100, -500, 1000, 2000},
       3000,
       screen,
       {{1, 20, 1598, 979}, {1511, 921}, true, true}},
      {"a panel above: below it",
       {573, -26, 435, 1052},
       348,
       {0, 40, 1600, 960},
       {{566, 60, 449, 939}, {362, 881}, true, false}},
      {"left of the screen: moved right",
       {-50, 100, 300, 200},
       200,
       screen,
       {{1, 100, 300, 200}, {}, false, false}},
      {"right and below: moved in",
       {1500, 900, 300, 200},
       200,
       screen,
       {{1299, 799, 300, 200}, {}, false, false}},
      {"a tiny screen keeps three lines and the title bar on it",
       {0, 0, 435, 632},
       348,
       {0, 0, 320, 100},
       {{1, 20, 318, 106}, {231, 48}, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TMessageBoxGeometry fit =
        MessageBoxGeometry({c.Plain, c.LineWidth, QSize(87, 58), 14, frame, c.Available, 48});
    EXPECT_EQ(Text(fit.Box), Text(c.Fit.Box));
    EXPECT_EQ(Text(fit.TextArea), Text(c.Fit.TextArea));
    EXPECT_EQ(fit.Scrolls, c.Fit.Scrolls);
    EXPECT_EQ(fit.Wraps, c.Fit.Wraps);
  }
}

// The missing-files box of a project with ten thousand missing photos fits the screen with its
// OK button on it, as wide as its lines; the list scrolls inside. A short message stays a plain
// box.
TEST(MessageBoxForm, TheMissingFilesBoxFitsTheScreen) {
  const std::string line = "/home/user/Photos/holiday/missing-1234.jpg";
  std::string text = "Некоторые файлы проекта не были найдены.";
  for (int i = 0; i < 10000; ++i) text += "\r\n" + line;
  TMessageBoxForm box(nullptr, text, MB_ICONWARNING);
  box.show();
  QCoreApplication::sendPostedEvents();  // the box's layout settles
  QCoreApplication::processEvents();
  const QRect available = box.screen()->availableGeometry();
  EXPECT_TRUE(available.contains(box.frameGeometry())) << box.frameGeometry().y();
  QPushButton* ok = box.Button(IDOK);
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isVisible());
  EXPECT_TRUE(box.rect().contains(QRect(ok->mapTo(&box, QPoint(0, 0)), ok->size())));
  auto* scroll = box.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  auto* label = qobject_cast<QLabel*>(scroll->widget());
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(scroll->isVisible());
  EXPECT_TRUE(box.rect().contains(QRect(scroll->mapTo(&box, QPoint(0, 0)), scroll->size())));
  EXPECT_GE(scroll->viewport()->width(),
            label->fontMetrics().horizontalAdvance(QString::fromStdString(line)));
  EXPECT_GE(scroll->height(), available.height() / 2);
  EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
  EXPECT_TRUE(test::WaitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
  EXPECT_EQ(box.text().count(QLatin1Char('\n')), 10000);
  box.Button(IDOK)->click();
  EXPECT_EQ(box.Result(), IDOK);

  TMessageBoxForm shortBox(nullptr, "Некоторые файлы проекта не были найдены.\r\n/a.jpg", MB_ICONWARNING);
  shortBox.show();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(shortBox.findChild<QScrollArea*>(), nullptr);
  EXPECT_TRUE(available.contains(shortBox.frameGeometry()));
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
