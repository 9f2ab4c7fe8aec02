// A background form under the picture control: a small form of two colours made by its class,
// owned by the control and never on screen, rendered at the control's size under its picture.
#include <gtest/gtest.h>

#include <QPalette>
#include <QPointer>

#include "WidgetKit.h"
#include "transitions/qt/teImage.h"

namespace lumetra {
namespace {

using namespace widgetkit;

// A red form with a green square at (10, 10) of 20 x 20.
QWidget* SmallForm(QWidget* owner) {
  auto* form = new QWidget(owner);
  QPalette p = form->palette();
  p.setColor(QPalette::Window, QColor(255, 0, 0));
  form->setPalette(p);
  form->setAutoFillBackground(true);
  auto* square = new QWidget(form);
  QPalette q = square->palette();
  q.setColor(QPalette::Window, QColor(0, 255, 0));
  square->setPalette(q);
  square->setAutoFillBackground(true);
  square->setGeometry(10, 10, 20, 20);
  return form;
}

TEST(BackgroundFormTest, TheFormIsRenderedUnderThePictureAndNeverShown) {
  TTEImage image;
  image.resize(80, 60);
  image.SetColor(0xFF0000);  // blue: what shows without the form
  EXPECT_FALSE(image.HasBkgrndForm());
  int made = 0;
  image.SetBkgrndFormClass([&](QWidget* owner) {
    ++made;
    return SmallForm(owner);
  });
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(image.HasBkgrndForm());
  EXPECT_TRUE(image.BackgroundOptions().NeedsPainting());
  // A window of its own owned by the control, at (0, 0) of its size, never on the screen.
  QPointer<QWidget> form = image.findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->isWindow());
  EXPECT_EQ(form->parentWidget(), &image);
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(form->testAttribute(Qt::WA_DontShowOnScreen));
  EXPECT_TRUE(form->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(form->geometry(), QRect(0, 0, 80, 60));
  EXPECT_FALSE(form->isActiveWindow());

  TBitmap32 b(80, 60);
  image.PaintToBitmap(b, image.ClientRect(), false);
  EXPECT_EQ(b.Pixel(50, 40), Color32(255, 0, 0));
  EXPECT_EQ(b.Pixel(15, 15), Color32(0, 255, 0));
  // A picture lies over the form; the form shows around it.
  TBitmap32 pic(10, 10);
  pic.Clear(Color32(0, 0, 0));
  image.BackgroundOptions().SetPicture(pic);
  image.BackgroundOptions().SetPictureMode(fcpmTopLeft);
  image.PaintToBitmap(b, image.ClientRect(), false);
  EXPECT_EQ(b.Pixel(5, 5), Color32(0, 0, 0));
  EXPECT_EQ(b.Pixel(15, 15), Color32(0, 255, 0));
  image.BackgroundOptions().SetPicture(TBitmap32());
  // A resized control renders the form at its new size.
  image.resize(120, 90);
  TBitmap32 big(120, 90);
  image.PaintToBitmap(big, image.ClientRect(), false);
  EXPECT_EQ(big.Pixel(110, 80), Color32(255, 0, 0));
  EXPECT_EQ(form->size(), QSize(120, 90));
  // Hidden by the options: the control's colour again.
  image.BackgroundOptions().SetBkgrndFormVisible(false);
  EXPECT_FALSE(image.HasBkgrndForm());
  image.PaintToBitmap(big, image.ClientRect(), false);
  EXPECT_EQ(big.Pixel(110, 80), Color32(0, 0, 255));
  image.BackgroundOptions().SetBkgrndFormVisible(true);
  // A null class frees the form.
  image.SetBkgrndFormClass(nullptr);
  EXPECT_FALSE(form);
  EXPECT_FALSE(image.HasBkgrndForm());
}

TEST(BackgroundFormTest, AnInnerControlTakesItsParentsFormAndAssignMakesItsOwn) {
  TTEImage outer;
  outer.resize(60, 40);
  outer.SetBkgrndFormClass(SmallForm);
  TTEImage inner(&outer);
  inner.setGeometry(10, 10, 30, 20);
  inner.SetColor(0xFF0000);
  EXPECT_FALSE(inner.HasBkgrndForm());
  inner.BackgroundOptions().SetParentBkgrndForm(true);
  EXPECT_TRUE(inner.HasBkgrndForm());
  TBitmap32 b(30, 20);
  inner.PaintToBitmap(b, inner.ClientRect(), false);
  // The form at the inner control's size: red, its square from (10, 10).
  EXPECT_EQ(b.Pixel(5, 5), Color32(255, 0, 0));
  EXPECT_EQ(b.Pixel(25, 15), Color32(0, 255, 0));
  // Assign copies the class: a form of its own, owned by the first one's owner.
  TTEImage copy;
  copy.resize(40, 40);
  copy.SetBackgroundOptions(outer.BackgroundOptions());
  EXPECT_TRUE(copy.HasBkgrndForm());
  EXPECT_NE(copy.BackgroundOptions().GetBkgrndForm(), outer.BackgroundOptions().GetBkgrndForm());
  TBitmap32 c(40, 40);
  copy.PaintToBitmap(c, copy.ClientRect(), false);
  EXPECT_EQ(c.Pixel(15, 15), Color32(0, 255, 0));
  EXPECT_EQ(c.Pixel(35, 35), Color32(255, 0, 0));
}

}  // namespace
}  // namespace lumetra
