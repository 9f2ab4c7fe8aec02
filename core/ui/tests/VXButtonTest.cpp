// The command button's kinds: default, cancel, modal result and standard caption of each; the
// help and close clicks; a kind that no longer matches its settings reads as custom; the glyph's
// transparent colour.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "core/lang/NamedTexts.h"
#include "core/ui/OpenUrl.h"
#include "core/ui/VXButton.h"
#include "platform/testkit/Deadline.h"

namespace lumetra {
namespace {

// Each kind is checked on a fresh button, so that one kind's default, cancel, result or caption
// cannot carry into the next. The table's last part then shows that the kind is read back from the
// button's settings rather than stored.
TEST(VXButton, EachKindBringsItsDefaultCancelResultAndCaption) {
  struct TCase {
    TVXButton::TKind Kind;
    bool Default, Cancel;
    int Result;
    std::string Caption;
  };
  // Only OK and Yes are default buttons, and only Cancel and No are cancel buttons. Help and Close
  // have a modal result of 0, so their clicks end no dialog.
  const TCase cases[] = {
      {TVXButton::bkOK, true, false, 1, "OK"},
      {TVXButton::bkCancel, false, true, 2, CAPTION_CANCEL},
      {TVXButton::bkAbort, false, false, 3, "Прервать"},
      {TVXButton::bkRetry, false, false, 4, "Повтор"},
      {TVXButton::bkIgnore, false, false, 5, "Пропустить"},
      {TVXButton::bkYes, true, false, 6, "Да"},
      {TVXButton::bkNo, false, true, 7, "Нет"},
      {TVXButton::bkAll, false, false, 8, CAPTION_BUTTON_ALL},
      {TVXButton::bkHelp, false, false, 0, CAPTION_BUTTON_HELP},
      {TVXButton::bkClose, false, false, 0, CAPTION_CLOSE},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    TVXButton b;
    b.SetKind(c.Kind);
    EXPECT_EQ(b.Kind(), c.Kind);
    EXPECT_EQ(b.isDefault(), c.Default);
    EXPECT_EQ(b.Cancel(), c.Cancel);
    EXPECT_EQ(b.ModalResult(), c.Result);
    EXPECT_EQ(b.text().toStdString(), c.Caption);
  }
  // A button never given a kind reads as custom and has no caption.
  TVXButton b;
  EXPECT_EQ(b.Kind(), TVXButton::bkCustom);
  EXPECT_TRUE(b.text().isEmpty());
  b.SetKind(TVXButton::bkOK);
  // The kind is read from the settings. OK with result 3 still has its default flag, while Abort
  // (result 3) has none, so it matches no kind and reads as custom.
  b.SetModalResult(3);  // no longer an OK button
  EXPECT_EQ(b.Kind(), TVXButton::bkCustom);
}

TEST(VXButton, ClicksCloseTheDialogWithTheResultOpenHelpOrCloseTheWindow) {
  QDialog dialog;
  auto* v = new QVBoxLayout(&dialog);
  auto* ok = new TVXButton(&dialog);
  auto* cancel = new TVXButton(&dialog);
  auto* help = new TVXButton(&dialog);
  auto* custom = new TVXButton(&dialog);
  for (TVXButton* b : {ok, cancel, help, custom}) v->addWidget(b);
  ok->SetKind(TVXButton::bkOK);
  cancel->SetKind(TVXButton::bkCancel);
  help->SetKind(TVXButton::bkHelp);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, test::kHungAfterMs));

  // OK's modal result of 1 closes the dialog with that result.
  ok->click();
  EXPECT_EQ(dialog.result(), 1);
  // The click hid the dialog, so it is shown and activated again before the Escape key is sent to
  // it.
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, test::kHungAfterMs));
  QTest::keyClick(&dialog, Qt::Key_Escape);  // the cancel button
  EXPECT_EQ(dialog.result(), 2);

  // Result 0 lets the checks below tell whether the help or custom click closed the dialog.
  dialog.setResult(0);
  dialog.show();
  std::vector<std::string> opened;
  // The opener records each address it is asked for and reports success, so no document is opened.
  SetUrlOpener([&](const std::string& url, bool) {
    opened.push_back(url);
    return true;
  });
  help->click();
  custom->click();  // an ordinary click: nothing
  SetUrlOpener(nullptr);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 0);
  // The help opens when the document is there; it never reaches the handler without it.
  if (OpenUrl(HelpFilePath()) > 32) {
    EXPECT_EQ(opened, std::vector<std::string>{HelpFilePath()});
  }

  // A plain window, not a dialog, shows that Close hides the window the button sits in.
  QWidget window;
  auto* close = new TVXButton(&window);
  close->SetKind(TVXButton::bkClose);
  window.show();
  close->click();
  EXPECT_FALSE(window.isVisible());
}

TEST(VXButton, AGlyphWithoutAlphaLosesItsBottomLeftColour) {
  // The image has no alpha, and its bottom-left pixel at (0,3) is magenta like the rest, apart
  // from one dark pixel.
  QImage glyph(4, 4, QImage::Format_RGB32);
  glyph.fill(QColor(255, 0, 255));
  glyph.setPixel(1, 1, qRgb(10, 20, 30));
  TVXButton b;
  b.SetGlyph(glyph);
  EXPECT_EQ(qAlpha(b.Glyph().pixel(0, 3)), 0);
  // Every pixel of the bottom-left colour becomes transparent, not just that corner; here the
  // top-right one is also magenta.
  EXPECT_EQ(qAlpha(b.Glyph().pixel(3, 0)), 0);
  EXPECT_EQ(b.Glyph().pixel(1, 1), qRgb(10, 20, 30));
  // An image that has its own alpha keeps it, and its magenta corner stays opaque.
  QImage withAlpha(4, 4, QImage::Format_ARGB32);
  withAlpha.fill(QColor(255, 0, 255));
  b.SetGlyph(withAlpha);
  EXPECT_EQ(qAlpha(b.Glyph().pixel(0, 3)), 255);
}

}  // namespace
}  // namespace lumetra
