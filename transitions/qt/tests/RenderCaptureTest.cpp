// Render capture on widgets: a control and its visible children in stacking order, clipped, one
// widget left out, never read from the screen.
#include <gtest/gtest.h>

#include <QWidget>

#include "WidgetKit.h"
#include "transitions/qt/teRenderWidget.h"

namespace lumetra {
namespace {

using namespace widgetkit;

QWidget* Filled(QWidget* Parent, const QRect& Geometry, QColor Color) {
  auto* w = new QWidget(Parent);
  w->setGeometry(Geometry);
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, Color);
  w->setPalette(p);
  return w;
}

TEST(RenderCaptureTest, ChildrenInStackingOrderWithOneLeftOut) {
  QWidget root;
  root.resize(60, 40);
  QWidget* base = Filled(&root, QRect(0, 0, 60, 40), QColor(255, 255, 255));
  QWidget* a = Filled(base, QRect(10, 10, 20, 20), QColor(0, 0, 255));
  QWidget* b = Filled(base, QRect(20, 15, 20, 20), QColor(0, 255, 0));  // above a
  QWidget* inner = Filled(b, QRect(15, 0, 30, 5), QColor(255, 0, 0));   // clipped by b
  QWidget* hidden = Filled(base, QRect(0, 0, 5, 5), QColor(0, 0, 0));
  hidden->hide();
  root.show();
  Pump(1);
  const TRect all{0, 0, 60, 40};
  auto whole = RenderControlToBitmap(*base, nullptr, all);
  EXPECT_EQ(whole->Pixel(25, 20), Color32(0, 255, 0));  // b over a
  EXPECT_EQ(whole->Pixel(12, 12), Color32(0, 0, 255));
  EXPECT_EQ(whole->Pixel(37, 16), Color32(255, 0, 0));
  EXPECT_EQ(whole->Pixel(45, 16), Color32(255, 255, 255));  // inner clipped by b
  EXPECT_EQ(whole->Pixel(1, 1), Color32(255, 255, 255));    // hidden child left out
  auto withoutB = RenderControlToBitmap(*base, b, all);
  EXPECT_EQ(withoutB->Pixel(25, 20), Color32(0, 0, 255));
  EXPECT_EQ(withoutB->Pixel(37, 16), Color32(255, 255, 255));  // b's children go with it
  EXPECT_EQ(Differences(*whole, Grab(*base)), 0);
  // A part of the control, wider bitmap: the rectangle's top-left lands at (0, 0).
  auto part = RenderControlToBitmap(*base, b, TRect{8, 8, 28, 28}, 24);
  EXPECT_EQ(part->Width(), 24);
  EXPECT_EQ(part->Pixel(0, 0), Color32(255, 255, 255));
  EXPECT_EQ(part->Pixel(2, 2), Color32(0, 0, 255));
  EXPECT_EQ(part->Pixel(19, 19), Color32(0, 0, 255));
  // Obscured: a sibling above covers part of a.
  EXPECT_TRUE(IsAreaObscured(*a, nullptr, QRect(a->mapToGlobal(QPoint(0, 0)), a->size())));
  EXPECT_FALSE(IsAreaObscured(*a, b, QRect(a->mapToGlobal(QPoint(0, 0)), a->size())));
  EXPECT_FALSE(IsAreaObscured(*a, nullptr, QRect(a->mapToGlobal(QPoint(0, 0)), QSize(5, 5))));
  (void)inner;
}

}  // namespace
}  // namespace lumetra
