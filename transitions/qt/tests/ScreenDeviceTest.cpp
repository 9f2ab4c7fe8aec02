// The screen device over a widget, through the transition's own Prepare / Execute / UnPrepare: the
// old look stays on until the first frame, the run ends on the new look, one device at a time.
#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include "WidgetKit.h"
#include "transitions/qt/teVclScr.h"
#include "transitions/teBlend.h"
#include "transitions/teWipe.h"

namespace lumetra {
namespace {

using namespace widgetkit;

// A control that paints one picture (the "slide" the caller changes between Prepare and Execute).
class TSlideWidget : public QWidget {
 public:
  explicit TSlideWidget(QWidget* Parent) : QWidget(Parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  TBitmap32 Slide;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, OpaqueBitmapImage(Slide));
  }
};

struct TScreenFixture {
  TScreenFixture() : slide(&window), label(&slide) {
    window.resize(140, 100);
    slide.setGeometry(10, 8, 110, 80);
    slide.Slide = Picture(110, 80, 1);
    label.setGeometry(5, 5, 20, 10);
    label.setAutoFillBackground(true);
    QPalette pal = label.palette();
    pal.setColor(QPalette::Window, QColor(250, 10, 10));
    label.setPalette(pal);
    window.show();
    Pump(1);
  }
  QWidget window;
  TSlideWidget slide;
  QWidget label;  // a child of the control, part of its look
};

TEST(ScreenDeviceTest, StartsOnTheOldLookAndEndsOnTheNewOne) {
  for (const char* kind : {"blend", "wipe"}) {
    SCOPED_TRACE(kind);
    TScreenFixture f;
    std::unique_ptr<TTransitionEffect> t;
    if (std::string(kind) == "blend")
      t = std::make_unique<TBlendTransition>();
    else
      t = std::make_unique<TWipeTransition>();
    const TRect area{4, 6, 100, 70};
    const QRect inWindow(14, 14, 96, 64);
    const TBitmap32 oldLook = Grab(f.window, inWindow);
    TBitmap32 atStart, atEnd;
    int afters = 0;
    t->OnStartTransition = [&](TTETransitionDevice&) { atStart = Grab(f.window, inWindow); };
    t->OnEndTransition = [&](TTETransitionDevice&) { atEnd = Grab(f.window, inWindow); };
    t->OnAfterTransition = [&](TTETransitionDevice&) { ++afters; };
    ASSERT_TRUE(t->Prepare(&f.slide, area));
    EXPECT_TRUE(TTEVCLScreenTrDevice::AnyPrepared());
    f.slide.Slide = Picture(110, 80, 2);
    f.slide.update();
    Pump(2);
    // The overlay keeps the old look on while the control has changed underneath.
    EXPECT_EQ(Differences(Grab(f.window, inWindow), oldLook), 0);
    t->Execute();
    EXPECT_FALSE(TTEVCLScreenTrDevice::AnyPrepared());
    Pump(2);
    const TBitmap32 newLook = Grab(f.window, inWindow);
    ASSERT_GT(Differences(oldLook, newLook), 0);
    EXPECT_EQ(Differences(atStart, oldLook), 0);
    EXPECT_EQ(Differences(atEnd, newLook), 0);
    EXPECT_EQ(afters, 1);
    t->UnPrepare();  // after a run: nothing left to release
  }
}

TEST(ScreenDeviceTest, OnlyOneScreenDeviceIsPreparedAtATime) {
  TScreenFixture f;
  TBlendTransition a, b;
  ASSERT_TRUE(a.Prepare(&f.slide, TRect{0, 0, 50, 50}));
  EXPECT_FALSE(b.Prepare(&f.slide, TRect{0, 0, 50, 50}));
  EXPECT_TRUE(static_cast<TTEVCLScreenTrDevice&>(*a.DefaultDevice).IsPrepared());
  // Disabling unprepares.
  a.SetEnabled(false);
  EXPECT_FALSE(TTEVCLScreenTrDevice::AnyPrepared());
  EXPECT_TRUE(b.Prepare(&f.slide, TRect{0, 0, 50, 50}));
  b.UnPrepare();
  EXPECT_FALSE(TTEVCLScreenTrDevice::AnyPrepared());
}

TEST(ScreenDeviceTest, RefusalsAndDisabledTransitions) {
  TScreenFixture f;
  TBlendTransition t;
  int afters = 0;
  t.OnAfterTransition = [&](TTETransitionDevice&) { ++afters; };
  // Without Prepare the run only reports itself.
  t.Execute();
  EXPECT_EQ(afters, 1);
  EXPECT_FALSE(t.Prepare(&f.slide, TRect{10, 10, 10, 40}));  // empty area
  f.window.hide();
  EXPECT_FALSE(t.Prepare(&f.slide, TRect{0, 0, 20, 20}));
  f.window.show();
  Pump(1);
  // A disabled transition with FlickerFreeWhenDisabled still runs, as a cut onto the new look.
  t.Enabled = false;
  EXPECT_FALSE(t.Prepare(&f.slide, TRect{0, 0, 20, 20}));
  t.FlickerFreeWhenDisabled = true;
  f.label.hide();
  ASSERT_TRUE(t.Prepare(&f.slide, TRect{0, 0, 110, 80}));
  f.slide.Slide = Picture(110, 80, 3);
  f.slide.update();
  t.Execute();
  Pump(2);
  EXPECT_EQ(Differences(Grab(f.slide), Opaque(Picture(110, 80, 3))), 0);
}

TEST(ScreenDeviceTest, PassCountWithoutADevice) {
  TBlendTransition blend;
  TWipeTransition wipe;
  EXPECT_EQ(blend.GetPassCount(), 1);
  blend.PassSetting = teTwoPasses;
  wipe.PassSetting = teTwoPasses;
  EXPECT_EQ(blend.GetPassCount(), 2);
  EXPECT_EQ(wipe.GetPassCount(), 2);
  blend.PassSetting = tePaletteDependent;
  EXPECT_EQ(blend.GetPassCount(), 1);
  EXPECT_EQ(blend.DefaultDevice, nullptr);
}

}  // namespace
}  // namespace lumetra
