// The gradient preview of the slide editor's background group: its hover border as a table,
// and the shown widget answering the pointer and the background controls.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QImage>
#include <QRadioButton>

#include "SlideEditorKit.h"
#include "editor/slideeditor/EditSlideDlg.h"
#include "editor/slideeditor/GradientControl.h"

namespace lumetra {
namespace {

TEST(GradientControl, BorderFollowsThePointer) {
  const struct {
    bool inside;
    TGradientBorder want;
  } cases[] = {{false, {1, clGray}}, {true, {2, clHighlight}}};
  for (const auto& c : cases) EXPECT_EQ(GradientBorderFor(c.inside), c.want) << c.inside;
}

TEST(GradientControl, ShowsTheBackgroundOrderAndAnswersEnterAndLeave) {
  TGradientControl control;
  control.resize(60, 24);
  ShowBackgroundGradient(control.Gradient(), 0x0000FF, 0xFF0000, gsLinearH);  // red to blue
  EXPECT_EQ(control.Gradient().Style(), gsLinearH);
  EXPECT_EQ(control.Gradient().ColorBegin(), TColor(0x0000FF));
  EXPECT_EQ(control.Gradient().ColorEnd(), TColor(0xFF0000));
  ShowBackgroundGradient(control.Gradient(), 0, 0, 999);  // a bad ordinal paints as custom
  EXPECT_EQ(control.Gradient().Style(), gsCustom);
  ShowBackgroundGradient(control.Gradient(), 0x0000FF, 0xFF0000, gsLinearH);

  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(&control, &enter);
  EXPECT_TRUE(control.Gradient().MouseInside());
  EXPECT_EQ(control.Gradient().BorderWidth(), 2);
  QImage shown = control.grab().toImage();
  EXPECT_EQ(shown.pixelColor(0, 12).rgb() & 0xFFFFFF, Color32FromWin(clHighlight) & 0xFFFFFF);
  EXPECT_GT(shown.pixelColor(4, 12).red(), 200);    // the begin colour on the left
  EXPECT_GT(shown.pixelColor(55, 12).blue(), 200);  // the end colour on the right
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&control, &leave);
  EXPECT_FALSE(control.Gradient().MouseInside());
  EXPECT_EQ(control.Gradient().BorderWidth(), 1);
  shown = control.grab().toImage();
  EXPECT_EQ(shown.pixelColor(0, 12).rgb() & 0xFFFFFF, 0x808080u);
}

TEST(GradientControl, SlideEditorShowsTheChosenGradientOnlyForAGradientFill) {
  test::TAnsweringNotifier answers{IDYES};
  test::TEditorProject project{"gradient"};
  TEditSlideForm form(project.Show);
  form.show();
  form.OpenSlide(0);
  form.RadioButton1->setChecked(true);
  EXPECT_FALSE(form.GradientPreview->isVisible());
  form.RadioButton2->setChecked(true);
  EXPECT_TRUE(form.GradientPreview->isVisible());
  form.GradientStyleBox->setCurrentIndex(gsDiamond);
  EXPECT_EQ(form.GradientPreview->Gradient().Style(), gsDiamond);
  form.RadioButton3->setChecked(true);
  EXPECT_FALSE(form.GradientPreview->isVisible());
}

}  // namespace
}  // namespace lumetra
