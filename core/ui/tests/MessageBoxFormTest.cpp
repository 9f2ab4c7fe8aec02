#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "core/lang/NamedTexts.h"
#include "core/ui/IniLangWidgets.h"
#include "core/ui/MessageBoxForm.h"
#include "core/ui/testkit/ShownMessageBox.h"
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
      EXPECT_EQ(box.windowTitle().toStdString(), ApplicationTitle());
      EXPECT_EQ(box.text(), "Текст\nвторая строка");
      box.Button(id)->click();
      EXPECT_EQ(box.Result(), id);
    }
    TMessageBoxForm unanswered(nullptr, "x", c.Flags);
    EXPECT_EQ(unanswered.Result(), c.ClosedResult);
  }
}

// Return answers with the default button, the one that has the focus when the box comes up; a
// question whether to replace something answers No.
TEST(MessageBoxForm, ReturnAnswersWithTheDefaultButton) {
  const struct {
    int Flags;
    int Answer;
  } cases[] = {
      {MB_OK | MB_ICONINFORMATION, IDOK},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
      {MB_REPLACE_QUESTION, IDNO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Flags);
    EXPECT_EQ(test::ReturnAnswer(c.Flags), c.Answer);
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
// and borders of 1 px; around its text the box has 87 x 58 px of icon, buttons and margins, and
// with no text at all it is 300 x 100 px (three buttons); a scroll bar is 14 px broad. The text
// area may then take 1511 x 921 px.
TEST(MessageBoxForm, ABoxIsAsLargeAsItsTextAndLiesOnTheScreenWithItsFrame) {
  const QRect screen(0, 0, 1600, 1000);
  const QMargins frame(1, 20, 1, 1);
  const struct {
    const char* What;
    QSize Text;
    QRect Available;
    QPoint Centre;
    TMessageBoxGeometry Fit;
    int TitleWidth = 0;
  } cases[] = {
      {"forty short lines: as they are", {348, 680}, screen, {800, 500}, {{583, 132, 435, 738}, {348, 680}}},
      {"just as tall as fits, moved down below its title bar",
       {348, 921},
       screen,
       {800, 400},
       {{583, 20, 435, 979}, {348, 921}}},
      {"a pixel taller: scrolls down in all the screen leaves, beside its scroll bar",
       {348, 922},
       screen,
       {800, 500},
       {{576, 20, 449, 979}, {362, 921}, false, true}},
      {"ten thousand lines",
       {348, 170000},
       screen,
       {800, 500},
       {{576, 20, 449, 979}, {362, 921}, false, true}},
      {"five unbreakable long names: as wide as they are, no scroll bar",
       {1500, 102},
       screen,
       {800, 500},
       {{7, 421, 1587, 160}, {1500, 102}}},
      {"names wider than the screen scroll across in its whole width",
       {2000, 102},
       screen,
       {800, 500},
       {{1, 414, 1598, 174}, {1511, 116}, true, false}},
      {"the same names on 800 x 600",
       {1500, 102},
       {0, 0, 800, 600},
       {400, 300},
       {{1, 214, 798, 174}, {711, 116}, true, false}},
      {"as wide as fits, but not with the vertical scroll bar beside: both bars",
       {1505, 2000},
       screen,
       {800, 500},
       {{1, 20, 1598, 979}, {1511, 921}, true, true}},
      {"not too tall, but not with the horizontal scroll bar below: both bars",
       {1600, 915},
       screen,
       {800, 500},
       {{1, 20, 1598, 979}, {1511, 921}, true, true}},
      {"a short text: the icon and the buttons set the size",
       {30, 17},
       screen,
       {800, 500},
       {{651, 451, 300, 100}, {30, 17}}},
      {"a panel above: below it",
       {348, 2000},
       {0, 40, 1600, 960},
       {800, 520},
       {{576, 60, 449, 939}, {362, 881}, false, true}},
      {"centred on an owner near the corner: moved in",
       {348, 142},
       screen,
       {1500, 900},
       {{1164, 799, 435, 200}, {348, 142}}},
      {"a tiny screen keeps three lines and the title bar on it",
       {348, 680},
       {0, 0, 320, 100},
       {160, 50},
       {{1, 20, 318, 106}, {231, 48}, true, true}},
      {"a short text under a long title: as wide as the title needs, the text area with it",
       {30, 17},
       screen,
       {800, 500},
       {{601, 451, 400, 100}, {313, 17}},
       400},
      {"a title wider than the screen: as wide as the screen with the frame",
       {30, 17},
       screen,
       {800, 500},
       {{1, 451, 1598, 100}, {1511, 17}},
       2000},
      {"a title narrower than the icon and the buttons: they set the width",
       {30, 17},
       screen,
       {800, 500},
       {{651, 451, 300, 100}, {30, 17}},
       250},
      {"a text wider than its title: the text sets the width",
       {1500, 102},
       screen,
       {800, 500},
       {{7, 421, 1587, 160}, {1500, 102}},
       400},
      {"a title wider than a screen of 800 x 600 leaves the frame on it",
       {348, 142},
       {0, 0, 800, 600},
       {400, 300},
       {{1, 201, 798, 200}, {711, 142}},
       900},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TMessageBoxGeometry fit = MessageBoxGeometry(
        {c.Centre, c.Text, QSize(87, 58), QSize(300, 100), 14, frame, c.Available, 48, c.TitleWidth});
    EXPECT_EQ(Text(fit.Box), Text(c.Fit.Box));
    EXPECT_EQ(Text(fit.TextArea), Text(c.Fit.TextArea));
    EXPECT_EQ(fit.ScrollsAcross, c.Fit.ScrollsAcross);
    EXPECT_EQ(fit.ScrollsDown, c.Fit.ScrollsDown);
  }
}

// The missing-files box of a project on the screen (800 x 600 on the offscreen platform), with a
// list of missing photos: ten thousand of them, a few with names too long for the screen and no
// place to break, forty short ones. The box with its frame lies on the screen with its OK button;
// its text shows in an area no taller than the text, scrolling down only when the lines are more
// than fit and across only when a line is wider than the area, so that every line's end can be
// reached.
TEST(MessageBoxForm, TheMissingFilesBoxFitsTheScreen) {
  const std::string longName = "/IMG_1_" + std::string(200, 'y') + "_end.jpg";
  const struct {
    const char* What;
    int Lines;
    std::string Line;
    bool Across, Down;
  } cases[] = {
      {"ten thousand paths", 10000, "/home/user/Photos/holiday/missing-1234.jpg", false, true},
      {"five unbreakable long names", 5, longName, true, false},
      {"a hundred unbreakable long names", 100, longName, true, true},
      {"twenty short paths", 20, "/home/user/Photos/a.jpg", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::string text = "Некоторые файлы проекта не были найдены.";
    for (int i = 0; i < c.Lines; ++i) text += "\r\n" + c.Line;
    TMessageBoxForm box(nullptr, text, MB_ICONWARNING);
    box.show();
    QCoreApplication::sendPostedEvents();  // the box's layout settles
    QCoreApplication::processEvents();
    const QRect available = box.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(box.frameGeometry())) << Text(box.frameGeometry());
    QPushButton* ok = box.Button(IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isVisible());
    EXPECT_TRUE(box.rect().contains(QRect(ok->mapTo(&box, QPoint(0, 0)), ok->size())));
    auto* scroll = box.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    auto* label = qobject_cast<QLabel*>(scroll->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(box.rect().contains(QRect(scroll->mapTo(&box, QPoint(0, 0)), scroll->size())));
    EXPECT_EQ(scroll->horizontalScrollBar()->isVisible(), c.Across);
    EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), c.Down);
    const QSize whole = label->sizeHint();
    const QSize view = scroll->viewport()->size();
    // No blank band: the area is no larger than its text, but where it scrolls.
    EXPECT_EQ(view.height(), c.Down ? view.height() : whole.height());
    EXPECT_EQ(view.width(), c.Across ? view.width() : whole.width());
    // The end of every line and the last line can be scrolled to.
    EXPECT_TRUE(test::WaitFor([&] {
      return view.width() + scroll->horizontalScrollBar()->maximum() >= whole.width() &&
             view.height() + scroll->verticalScrollBar()->maximum() >= whole.height();
    })) << Text(view)
        << " " << Text(whole);
    EXPECT_EQ(box.text().count(QLatin1Char('\n')), c.Lines);
    box.Button(IDOK)->click();
    EXPECT_EQ(box.Result(), IDOK);
  }
}

// A box shown before a program has set its title carries the program's name.
TEST(MessageBoxForm, TheCaptionIsTheApplicationTitle) {
  SetApplicationTitle("Holiday - Lumetra");
  EXPECT_EQ(test::ShownMessageBoxTitle(), "Holiday - Lumetra");
  SetApplicationTitle("");
  EXPECT_EQ(test::ShownMessageBoxTitle().toStdString(), CAPTION_MAIN);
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
