// The timeline widget: mouse, keys and wheel reach the model and its events; thumbnails are
// drawn by the worker and those of an older order are never shown.
#include <gtest/gtest.h>

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "EditorTestKit.h"
#include "core/ui/FormKit.h"
#include "core/ui/VXButton.h"
#include "editor/controls/VXControls.h"
#include "editor/timeline/VideoLine.h"

namespace lumetra {
namespace {

struct TLine {
  TVideoLine line;
  std::vector<std::pair<char, int>> events;
  explicit TLine(int frames) {
    line.resize(600, 159);
    line.SetEffectWidth(65);
    line.SetEffectHeight(50);
    line.SetFrameWidth(130);
    line.show();
    line.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&line, test::kHungAfterMs));
    line.OnSelectFrame = [this](int i) { events.emplace_back('f', i); };
    line.OnSelectEffect = [this](int i) { events.emplace_back('e', i); };
    TBitmap32 picture(130, 100);
    for (int i = 0; i < frames; ++i) line.AddFrame(picture, nullptr, "slide " + std::to_string(i));
    line.ScrollToStart();
  }
};

TEST(VideoLineWidget, ClicksAndKeysSelectAndFireEvents) {
  TLine t(3);
  QWidget* vp = t.line.viewport();
  QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(240, 60));     // frame 1
  QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(160, 60));     // transition 0
  QTest::mouseClick(vp, Qt::RightButton, Qt::NoModifier, QPoint(160, 60));    // any button, again
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, QPoint(450, 60));  // frame 2 (no frame before)
  QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(180, 90));     // below a transition: nothing
  EXPECT_EQ(t.events, (std::vector<std::pair<char, int>>{{'f', 1}, {'e', 0}, {'e', 0}, {'f', 2}}));
  EXPECT_TRUE(t.line.hasFocus());
  t.events.clear();
  QTest::keyClick(&t.line, Qt::Key_Right);  // the last frame: stays, still fires
  QTest::keyClick(&t.line, Qt::Key_Left);
  EXPECT_EQ(t.events, (std::vector<std::pair<char, int>>{{'f', 2}, {'f', 1}}));
  EXPECT_FALSE(t.line.CreateDragBitmap().isNull());
}

TEST(VideoLineWidget, WheelScrollsAndAppendShowsTheEnd) {
  TLine t(10);
  EXPECT_EQ(t.line.Model().Scroll(), 0);
  QWheelEvent wheel(QPointF(100, 50), QPointF(100, 50), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(t.line.viewport(), &wheel);
  EXPECT_EQ(t.line.Model().Scroll(), 120);
  TBitmap32 picture(130, 100);
  t.line.AddFrame(picture, nullptr, "new");
  EXPECT_EQ(t.line.Model().Scroll(), t.line.Model().MaxScroll());
}

// The wheel is how a slide is dragged far in a long show: after the strip scrolled under the
// pointer, the drop marker stands under the pointer.
TEST(VideoLineWidget, TheWheelDuringADragTakesTheDropMarkerAlong) {
  TLine t(40);
  t.line.ShowDropMarker(300, 50, 0);
  ASSERT_EQ(t.line.DropIndex(), 2);
  for (int notch = 0; notch < 10; ++notch) {
    QWheelEvent wheel(QPointF(300, 50), t.line.viewport()->mapToGlobal(QPointF(300, 50)), QPoint(),
                      QPoint(0, -120), Qt::LeftButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(t.line.viewport(), &wheel);
  }
  ASSERT_EQ(t.line.Model().Scroll(), 1200);
  // Content x 1500 lies between the middles of frames 6 and 7.
  EXPECT_EQ(t.line.DropIndex(), 7);
  EXPECT_TRUE(t.line.Model().BarVisible());
  t.line.HideDropMarker();
}

TEST(VideoLineWidget, ThumbnailsFollowTheCurrentOrder) {
  test::TRecordingNotifier notifier;
  TSlideShow show;
  for (int i = 0; i < 12; ++i) {
    auto s = std::make_unique<TSlide>();
    s->Name = "s" + std::to_string(i);
    show.AddSlide(std::move(s));
  }
  TLine t(0);
  t.line.Rebuild(show);
  EXPECT_EQ(t.line.FrameCount(), 12);
  EXPECT_EQ(t.line.PendingThumbnails(), 12);
  // The list changes while the worker draws: what it drew for the old order is dropped and the
  // rest is drawn for the new one.
  show.VideoLine = &t.line;
  show.DeleteSlide(0);
  show.MoveSlide(0, 10);
  EXPECT_TRUE(test::WaitFor([&] { return t.line.PendingThumbnails() == 0; }));
  EXPECT_EQ(t.line.FrameCount(), 11);
  for (int i = 0; i < t.line.FrameCount(); ++i) {
    EXPECT_EQ(t.line.Model().Cell(i).Caption, show.GetSlide(i)->Name);
    EXPECT_FALSE(t.line.Model().Cell(i).Picture.isNull()) << i;
  }
  show.VideoLine = nullptr;
}

// A slide's label shows its photo's name as the photo browser does, on one line: a line feed,
// a direction mark and a byte that is not UTF-8 stay visible, nothing is dropped or turned round.
TEST(VideoLineWidget, LabelsShowNamesOnOneLineAsTheBrowserDoes) {
  const struct {
    std::string Name;
    QString Shown;
  } cases[] = {
      {"sea\nview.jpg", QStringLiteral("sea\u23CEview.jpg")},
      {"a\r\tb.jpg", QStringLiteral("a\u21B5\u21E5b.jpg")},
      {"photo\u202Egpj.exe", QStringLiteral("photo\u27E8U+202E\u27E9gpj.exe")},
      {"Ur\u00ADlaub\u200B.jpg", QStringLiteral("Ur\u27E8U+00AD\u27E9laub\u27E8U+200B\u27E9.jpg")},
      // A Latin-1 name: each byte as the edit boxes and the browser show it, not as U+FFFD.
      {"caf\xE9\xA9.jpg",
       QStringLiteral("caf") + QChar(char16_t(0xEFE9)) + QChar(char16_t(0xEFA9)) + QStringLiteral(".jpg")},
      {"写真.png", QStringLiteral("写真.png")},
      {"slide 1", QStringLiteral("slide 1")},
  };
  // The label as the timeline paints it.
  auto painted = [](const std::string& name) {
    TLine t(0);
    t.line.AddFrame(TBitmap32(130, 100), nullptr, name);
    t.line.ScrollToStart();
    const TCellRect r = t.line.Model().FrameCaptionRect(0);
    return t.line.viewport()
        ->grab()
        .toImage()
        .convertToFormat(QImage::Format_RGB32)
        .copy(QRect(r.Left, r.Top, r.Width, r.Height));
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimelineCaption(c.Name), c.Shown) << c.Name;
    EXPECT_EQ(TimelineCaption(c.Name), OneLineName(c.Name)) << c.Name;
    // What is painted (and measured for the labels' height) is the name on one line: the same
    // pixels as a label whose name is already what is shown (a name of bytes that are not UTF-8
    // has none such: its shown characters stand for those bytes).
    const std::string shown = c.Shown.toStdString();
    if (OneLineName(shown) == c.Shown) EXPECT_TRUE(painted(c.Name) == painted(shown)) << c.Name;
  }
}

// How much darker than the background text makes a region: the sum over its pixels.
double Ink(const QImage& image, const QRect& region, QRgb background) {
  double sum = 0;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x) sum += qGray(background) - qGray(image.pixel(x, y));
  return sum;
}

TEST(VideoLineWidget, ALabelInAnotherScriptIsAsTallAsTheFontsThatDrawIt) {
  // The name of slide 1 is drawn partly with the font Qt falls back to for Japanese, which is
  // taller than the timeline's own: its label must not lose its top or bottom.
  const std::string names[] = {"slide 0", "写真.png", "slide 2"};
  TLine t(0);
  TBitmap32 picture(130, 100);
  for (const std::string& name : names) t.line.AddFrame(picture, nullptr, name);
  t.line.ScrollToStart();
  const QRgb background = t.line.palette().color(QPalette::Window).rgb();
  const QImage shot = t.line.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const TCellRect r = t.line.Model().FrameCaptionRect(i);
    // The same text drawn with room all round.
    QImage free(400, 200, QImage::Format_RGB32);
    free.fill(background);
    {
      QPainter p(&free);
      p.setFont(t.line.font());
      p.setPen(t.line.palette().color(QPalette::WindowText));
      p.drawText(QPoint(20, 100), QString::fromStdString(names[i]));
    }
    const double whole = Ink(free, free.rect(), background);
    ASSERT_GT(whole, 0);
    EXPECT_NEAR(Ink(shot, QRect(r.Left, r.Top, r.Width, r.Height), background), whole, 0.02 * whole);
  }
}

TEST(VXControls, ShapeGeometryTable) {
  struct TRow {
    TShapeType Type;
    int W, H, Pen;
    QRect Bounds;
    int Corner;
  };
  const std::vector<TRow> rows = {
      {TShapeType::Rectangle, 40, 20, 1, QRect(0, 0, 40, 20), 0},
      {TShapeType::Square, 40, 20, 1, QRect(10, 0, 20, 20), 0},
      {TShapeType::Circle, 20, 40, 4, QRect(2, 12, 17, 17), 0},
      {TShapeType::RoundRect, 40, 20, 0, QRect(0, 0, 40, 20), 5},
      {TShapeType::RoundSquare, 40, 20, 2, QRect(11, 1, 19, 19), 4},
  };
  for (const TRow& r : rows) {
    const TShapeGeometry g = ShapeGeometry(r.Type, r.W, r.H, r.Pen);
    EXPECT_EQ(g.Bounds, r.Bounds) << int(r.Type);
    EXPECT_EQ(g.CornerSize, r.Corner) << int(r.Type);
  }
}

TEST(VXControls, ButtonCaptionsStartRightOfTheGlyph) {
  TVXButton b;
  b.resize(529, 65);
  b.SetCaption2(QStringLiteral("second line"));
  EXPECT_EQ(b.property("caption2").toString(), QStringLiteral("second line"));
  EXPECT_EQ(b.GlyphOrigin(), QPoint(16, 32));
  b.SetGlyph(QImage(32, 32, QImage::Format_ARGB32));
  EXPECT_EQ(b.GlyphOrigin(), QPoint(16, 16));
  b.SetMargin(-5);
  EXPECT_EQ(b.Margin(), -1);  // below -1 is ignored
}

}  // namespace
}  // namespace lumetra
