// The slide editor window offscreen: handle drags with the mouse, zoom about the cursor,
// the modal results, and the canvas view's picture against the slide drawing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "SlideEditorKit.h"
#include "core/drawing/GlyphOutlines.h"
#include "core/lang/NamedTexts.h"
#include "core/themes/vx_themes.h"
#include "core/ui/IniLangWidgets.h"
#include "editor/slideeditor/EditSlideDlg.h"
#include "transitions/qt/teRenderWidget.h"

namespace lumetra {
namespace {

using test::TAnsweringNotifier;
using test::TEditorProject;

// QTest takes whole pixels, so the view point is rounded to the nearest one; the mouse may
// therefore land up to half a pixel off the canvas point, and callers that need the exact canvas
// delta convert the rounded point back with ViewToCanvas.
QPoint ViewPoint(const TLayerView& view, double canvasX, double canvasY) {
  const TFloatPoint p = view.Geometry().CanvasToView({canvasX, canvasY});
  return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
}

// The press, the four moves and the release all go to the viewport, where the view takes its mouse
// events. The intermediate points come from QPoint's rounded division, and the fourth step equals
// to exactly because i/4 is then 1.
void Drag(TLayerView& view, QPoint from, QPoint to) {
  QWidget* vp = view.viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, from);
  // Several steps, as a hand moves; the result depends only on the end.
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(vp, from + (to - from) * i / 4);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
}

// Both members are rebuilt for every test. answers replies IDYES to each question unless a test
// sets Answer, and gathers the messages shown in Messages; project provides the show with the
// slides the tests open.
class EditSlideFormTest : public ::testing::Test {
 protected:
  TAnsweringNotifier answers{IDYES};
  TEditorProject project{"form"};
};

// Each case uses a fresh form at 50% and clicks the picture's centre to select it. It then drags
// one handle and checks the picture against FrameDragResult with keepAspect on, since a picture
// keeps its shape whichever handle is used.
TEST_F(EditSlideFormTest, HandleDragsWithTheMouseResizeThePictureKeepingItsShape) {
  struct Case {
    TDragState handle;
    int dx, dy;  // screen pixels
  };
  // The deltas are screen pixels and count double in canvas units at 50%. The last case pulls the
  // bottom-left handle 500 pixels inward each way, which drives the shrink down to the
  // MinObjectSize check at the end.
  const Case cases[] = {{TDragState::BottomRight, 40, 20}, {TDragState::TopLeft, 30, 30},
                        {TDragState::Right, -50, 0},       {TDragState::Bottom, 0, 40},
                        {TDragState::Left, 25, 0},         {TDragState::Top, 0, -30},
                        {TDragState::Move, -60, 45},       {TDragState::BottomLeft, 500, -500}};
  for (const Case& c : cases) {
    TEditSlideForm form(project.Show);
    form.resize(1200, 800);
    form.show();
    form.OpenSlide(0);
    form.ApplyZoomText("50%");
    TLayerView& view = *form.Canvas();
    TBitmapLayer* picture = form.Editor().PictureLayer();
    ASSERT_NE(picture, nullptr);
    const TFloatRect start = picture->Location;
    // A click on the picture selects it.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      ViewPoint(view, (start.Left + start.Right) / 2, (start.Top + start.Bottom) / 2));
    ASSERT_EQ(form.Editor().Selected(), picture);
    // The drag starts at the Left/Top of the rectangle HandleRect gives for this handle on the
    // unmoved picture.
    const TFloatRect h = HandleRect(start, c.handle, 0);
    // A Move grabs a point 20 canvas units inside the top-left corner, on the picture and not on a
    // handle.
    const QPoint from = c.handle == TDragState::Move ? ViewPoint(view, start.Left + 20, start.Top + 20)
                                                     : ViewPoint(view, h.Left, h.Top);
    // Start and end are read back from the rounded view points rather than computed as dx/Scale,
    // so the expected rectangle uses the delta the mouse really covered.
    const TFloatPoint fromCanvas = view.Geometry().ViewToCanvas({double(from.x()), double(from.y())});
    Drag(view, from, from + QPoint(c.dx, c.dy));
    const TFloatPoint toCanvas =
        view.Geometry().ViewToCanvas({double(from.x() + c.dx), double(from.y() + c.dy)});
    const TFloatRect expected =
        FrameDragResult(start, c.handle, toCanvas.X - fromCanvas.X, toCanvas.Y - fromCanvas.Y, true);
    // The layer and the editor's PictureRect must agree: the drag writes its result into the
    // editor as well as moving the layer.
    EXPECT_EQ(picture->Location, expected) << int(c.handle);
    EXPECT_EQ(form.Editor().PictureRect, expected);
    EXPECT_TRUE(form.Editor().PictureUserPosition);
    EXPECT_TRUE(form.Editor().SlideModified);
    // The width/height ratio is unchanged for every handle, Move included, within rounding of the
    // doubles.
    const double aspect = start.Width() / start.Height();
    EXPECT_NEAR(picture->Location.Width() / picture->Location.Height(), aspect, 1e-9);
    EXPECT_GE(picture->Location.Height(), MinObjectSize);
    // Closing with mrSlideCancelled keeps the next case's picture at the project's original
    // placement, because every case starts from the same project slide.
    form.done(mrSlideCancelled);
  }
}

// Ctrl+wheel changes the scale by 1.25 per notch and keeps the canvas point under the cursor. From
// 200%: 1 notch gives 250%, 3 give 488.28%, 2 give 762.94%, −1 gives 610.35% and −2 gives 390.63%,
// none of them at the MaxViewScale cap.
TEST_F(EditSlideFormTest, CtrlWheelZoomsAboutTheCursor) {
  TEditSlideForm form(project.Show);
  form.resize(1200, 800);
  form.show();
  form.OpenSlide(0);
  form.ApplyZoomText("200%");
  TLayerView& view = *form.Canvas();
  const QPointF cursor(150, 120);
  for (int notches : {1, 3, 2, -1, -2}) {
    const TFloatPoint before = view.Geometry().ViewToCanvas({cursor.x(), cursor.y()});
    const double scale = view.Scale();
    // Each notch is 120 in angleDelta, the usual unit for one wheel step; the Control modifier
    // makes the wheel zoom.
    QWheelEvent wheel(cursor, view.viewport()->mapToGlobal(cursor), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_NEAR(view.Scale(), std::min(scale * std::pow(1.25, notches), MaxViewScale), 1e-9);
    const TFloatPoint after = view.Geometry().ViewToCanvas({cursor.x(), cursor.y()});
    // Half a view pixel, expressed in canvas units as 0.5/scale, is the most the cursor's canvas
    // point may drift through rounding of the scroll position.
    EXPECT_NEAR(after.X, before.X, 0.5 / view.Scale() + 1e-9) << notches;
    EXPECT_NEAR(after.Y, before.Y, 0.5 / view.Scale() + 1e-9) << notches;
    // The scroll bars follow the view.
    EXPECT_EQ(view.horizontalScrollBar()->value(), view.Geometry().ScrollX);
  }
  // The zoom box shows the final scale in whole percent; 3.906 is shown as "391%".
  EXPECT_EQ(form.ZoomBox->currentText(), QString::number(int(std::lround(view.Scale() * 100))) + "%");
}

// At 100% the canvas is 1600×900 view pixels, so the window must be large enough to show it whole.
// The part cut out at the canvas origin must equal, pixel for pixel, what the slide drawing
// renders at canvas size.
TEST_F(EditSlideFormTest, TheViewPaintsTheSlideDrawingsPicture) {
  TEditSlideForm form(project.Show);
  form.show();
  // Larger than the test's screen: a window opens within its screen, the user may make it larger.
  form.resize(2200, 1400);
  form.OpenSlide(0);
  form.ApplyZoomText("100%");
  TLayerView& view = *form.Canvas();
  const TViewGeometry g = view.Geometry();
  // These checks stop the test before the copy if the window did not get the size it asked for,
  // since the 1600×900 copy would then run past the painted bitmap.
  ASSERT_GE(g.ViewWidth, 1600);
  ASSERT_GE(g.ViewHeight, 900);
  TBitmap32 painted(g.ViewWidth, g.ViewHeight);
  view.PaintCanvas(painted, painted.BoundsRect());
  const TBitmap32 canvas =
      painted.Copy({int(g.OriginX()), int(g.OriginY()), int(g.OriginX()) + 1600, int(g.OriginY()) + 900});
  EXPECT_TRUE(canvas == test::RenderAtCanvasSize(project.Show, 0));
  // Painting a part gives the same pixels as painting the whole.
  TBitmap32 part(g.ViewWidth, g.ViewHeight);
  // The opaque fill marks any pixel of the clip the paint leaves untouched; only the clip is
  // compared, so the fill outside it does not matter.
  part.Clear(0xFF123456u);
  const TRect clip{300, 200, 777, 555};
  view.PaintCanvas(part, clip);
  EXPECT_TRUE(part.Copy(clip) == painted.Copy(clip));
}

// While an object is dragged the view keeps what lies beneath it and the object's own resampled
// picture; what it shows must still be what a fresh paint of the canvas gives.
TEST_F(EditSlideFormTest, ADraggedObjectLooksAsAFreshPaintOfTheCanvas) {
  // A 9-wide green border puts the border layer next to the picture, so the picture case also
  // moves a second layer that is drawn around it.
  project.Show.ImageBorder = true;
  project.Show.ImageBorderWidth = 9;
  project.Show.ImageBorderColor = 0x00FF00;
  struct Case {
    bool picture;
    const char* zoom;
    std::vector<QPoint> steps;
  };
  // The picture is dragged at 100% and a caption at 300% and at 2000%, the largest zoom. The small
  // first steps and the long later ones carry the object partly or wholly out of the visible part.
  const Case cases[] = {{true, "100%", {{3, 2}, {40, -25}, {-300, 120}}},
                        {false, "300%", {{5, 1}, {-30, 44}, {700, 0}}},
                        {false, "2000%", {{7, 3}, {-900, 400}}}};
  for (const Case& c : cases) {
    TEditSlideForm form(project.Show);
    form.resize(1200, 800);
    form.show();
    form.OpenSlide(0);
    // Captions()[0] is the first caption in the order the captions are drawn.
    TBitmapLayer* target = c.picture ? form.Editor().PictureLayer() : form.Editor().Captions()[0];
    // Its location is read in canvas units before any zoom, so the grip below names the same
    // canvas point at every zoom.
    const TFloatRect at = target->Location;
    form.ApplyZoomText("100%");
    TLayerView& view = *form.Canvas();
    const QPoint grip0 = ViewPoint(view, at.Left + 30, at.Top + 30);
    form.Canvas()->ZoomAt(form.Canvas()->Scale(), grip0);
    form.ApplyZoomText(c.zoom);
    view.ZoomAt(view.Scale(), QPointF(grip0));
    const QPoint grip = ViewPoint(view, at.Left + 30, at.Top + 30);
    // The click selects the object, and a second press on it starts the frame's drag; Dragging
    // confirms that the press reached the frame.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, grip);
    ASSERT_EQ(form.Editor().Selected(), target);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, grip);
    ASSERT_TRUE(view.Frame.Dragging());
    view.Frame.Visible = false;  // the handles are not part of the canvas
    QPoint pos = grip;
    for (const QPoint& step : c.steps) {
      pos += step;
      QTest::mouseMove(view.viewport(), pos);
      // grab shows what the viewport actually displays during the drag. Both images go to RGB32 so
      // alpha plays no part, and the fresh paint goes through OpaqueBitmapImage as the view's own
      // output would.
      const QImage shown = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const TViewGeometry g = view.Geometry();
      TBitmap32 fresh(g.ViewWidth, g.ViewHeight);
      view.PaintCanvas(fresh, fresh.BoundsRect());
      const QImage expected = OpaqueBitmapImage(fresh).convertToFormat(QImage::Format_RGB32);
      ASSERT_EQ(shown.size(), expected.size());
      // worst is the largest difference on any channel of any pixel. One level is allowed for
      // rounding between the kept resampled picture and a fresh paint.
      int worst = 0;
      for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
          const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
          worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                            std::abs(qBlue(a) - qBlue(b))});
        }
      EXPECT_LE(worst, 1) << c.zoom << " step " << step.x() << "," << step.y();
    }
    // This guards against a drag that never moved the object, which would make the pixel
    // comparison pass trivially.
    EXPECT_NE(target->Location, at);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, pos);
    form.done(mrSlideCancelled);
  }
}

// "Reset" of the rotation turns a caption back about its centre, as any rotation does: a caption
// turned by 15 degrees (stored so, or turned with the bar) stays where it was on the slide, in
// the editor and once saved, also one larger than the canvas.
TEST_F(EditSlideFormTest, TheFontBoxNamesEachFamilyAsItIsDrawn) {
  // Each family the box lists must be the name FindFontFace resolves to, so the box never names a
  // font that is drawn in another family.
  TEditSlideForm form(project.Show);
  form.OpenSlide(0);
  ASSERT_GT(form.FontBox->count(), 0);
  for (int i = 0; i < form.FontBox->count(); ++i) {
    const std::string shown = form.FontBox->itemText(i).toStdString();
    EXPECT_EQ(FindFontFace(shown, false, false).Family, shown);
  }
  // A family chosen in the box is the family of the caption's face.
  const int liberation = form.FontBox->findText(QStringLiteral("Liberation Serif"));
  ASSERT_GE(liberation, 0);
  form.AddTextButton->click();
  form.FontBox->setCurrentIndex(liberation);
  // Selected may be nullptr or a layer that is not a caption; either way c is nullptr and the
  // assert stops the test.
  TstrLayer* c = form.Editor().Selected() ? dynamic_cast<TstrLayer*>(form.Editor().Selected()) : nullptr;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->FontName, "Liberation Serif");
  EXPECT_EQ(FindFontFace(c->FontName, false, false).Family, "Liberation Serif");
}

// A caption turned by 15 degrees, either stored turned or turned with the bar, is reset with the
// button. Its centre must not move in the editor, and the saved object must take the reset
// rectangle's left and top with angle 0.
TEST_F(EditSlideFormTest, RotationResetKeepsTheCaptionsCentre) {
  struct TCase {
    const char* name;
    int alignment;
    const char* text;
    bool turnWithTheBar;  // else stored turned
    int size = 110;
  };
  const TCase cases[] = {
      {"free, stored turned", 3, "Sunset over the old harbour", false},
      {"centred, stored turned", 2, "Sunset over the old harbour", false},
      {"free, large, stored turned", 3, "2024", false, 700},
      {"free, large, turned with the bar", 3, "2024", true, 700},
      {"free, turned with the bar", 3, "Sunset over the old harbour", true},
      {"centred, turned with the bar", 2, "Sunset over the old harbour", true},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.name);
    TEditorProject p("rotation_reset");
    TSlide& slide = *p.Show.GetSlide(2);
    auto caption = test::Caption(k.text, k.alignment, 100, 700, k.size);
    // Stored turned means the object already holds Angle 15 when the form opens it.
    if (!k.turnWithTheBar) caption->Angle = 15;
    slide.AddObject(std::move(caption));
    TEditSlideForm form(p.Show);
    form.resize(1200, 800);
    form.show();
    form.OpenSlide(2);
    if (k.size > 200) form.ApplyZoomText("50%");  // the whole caption within reach of the mouse
    TstrLayer* c = form.Editor().Captions().at(0);
    TLayerView& view = *form.Canvas();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      ViewPoint(view, (c->Location.Left + c->Location.Right) / 2,
                                (c->Location.Top + c->Location.Bottom) / 2));
    ASSERT_EQ(form.Editor().Selected(), c);
    if (k.turnWithTheBar) {
      // The bar is stepped one value at a time as a dragged bar would be; bar value −15 means
      // Angle 15, the bar's sign being opposite to the angle's. WaitFor lets any deferred handling
      // of the bar finish.
      for (int v = -1; v >= -15; --v) form.AngleBar->setValue(v);
      ASSERT_TRUE(test::WaitFor([&] { return c->Angle == 15; }));
    }
    // Both paths must leave the bar at −15, so a stored angle shows on the bar when the caption is
    // selected.
    ASSERT_EQ(form.AngleBar->value(), -15);
    const TFloatRect turned = c->Location;
    form.AngleButton->click();
    ASSERT_TRUE(test::WaitFor([&] { return c->Angle == 0; }));
    const TFloatRect reset = c->Location;
    // The turned text's bounding box is taller than the level one, which shows the reset rendered
    // the caption again rather than only moving it.
    EXPECT_LT(reset.Height(), turned.Height());
    EXPECT_NEAR((reset.Left + reset.Right) / 2, (turned.Left + turned.Right) / 2, 1.0);
    EXPECT_NEAR((reset.Top + reset.Bottom) / 2, (turned.Top + turned.Bottom) / 2, 1.0);
    // The save must write the caption at the place the editor shows; L and T are compared within
    // one unit.
    form.SaveButton->click();
    ASSERT_EQ(form.result(), mrSlideSaved);
    const auto& saved = dynamic_cast<const TTextObject&>(*slide.GetObject(slide.IndexOfType(otText)));
    EXPECT_EQ(saved.Angle, 0);
    EXPECT_NEAR(saved.L, reset.Left, 1.0);
    EXPECT_NEAR(saved.T, reset.Top, 1.0);
  }
}

TEST_F(EditSlideFormTest, ModalResultsAndCancelChangesNothing) {
  // The slide is rendered once before the project text is taken as the baseline.
  test::RenderAtCanvasSize(project.Show, 0);
  const std::string before = project.Show.SaveToXmlText(xmProject);
  {
    // Saving with nothing changed returns mrNothingToSave and writes nothing.
    TEditSlideForm form(project.Show);
    form.OpenSlide(0);
    form.SaveButton->click();
    EXPECT_EQ(form.result(), mrNothingToSave);
  }
  {
    TEditSlideForm form(project.Show);
    form.OpenSlide(0);
    form.AddTextButton->click();
    form.Edit1->setText("Новый текст");
    // QLineEdit::setText does not emit textEdited, which only typing does, so the signal is
    // emitted by hand to reach the form's handler.
    emit form.Edit1->textEdited(form.Edit1->text());
    EXPECT_TRUE(test::WaitFor([&] { return form.Editor().SelectedCaption()->SourceText == "Новый текст"; }));
    form.CancelButton->click();
    EXPECT_EQ(form.result(), mrSlideCancelled);
  }
  // After the cancel the project's XML must be unchanged, so the caption and the typed text stayed
  // in the editor only.
  EXPECT_EQ(project.Show.SaveToXmlText(xmProject), before);
  {
    int savedIndex = -1;
    TEditSlideForm form(project.Show);
    // OnSlideSaved gets the index of the saved slide.
    form.OnSlideSaved = [&](int i) { savedIndex = i; };
    form.OpenSlide(0);
    form.AddTextButton->click();
    form.SaveButton->click();
    EXPECT_EQ(form.result(), mrSlideSaved);
    EXPECT_EQ(savedIndex, 0);
  }
  EXPECT_NE(project.Show.SaveToXmlText(xmProject), before);
  // Slide 0 held four objects; only the third form's save added a caption.
  EXPECT_EQ(project.Show.GetSlide(0)->GetObjectCount(), 5);
}

// Component names must be unique and the form registered as "EditSlideForm", so that a language
// file can find each component by name.
TEST_F(EditSlideFormTest, EveryComponentCanBeReachedByALanguageFile) {
  TEditSlideForm form(project.Show);
  EXPECT_TRUE(DuplicateComponentNames(&form).empty());
  RegisterSlideEditorForms();
  bool registered = false;
  for (const TRegisteredForm& f : RegisteredForms()) registered |= f.Name == "EditSlideForm";
  EXPECT_TRUE(registered);
}

TEST_F(EditSlideFormTest, TemplateModeHidesTheSlideControls) {
  TEditSlideForm missing(project.Show);
  // Messages is cleared so that exactly the one message of the missing template is counted.
  answers.Messages.clear();
  EXPECT_FALSE(missing.OpenTemplate("not there"));
  EXPECT_EQ(answers.Messages.size(), 1u);

  TSlideEditor e(project.Show);
  e.OpenSlide(0);
  // The template is made from project slide 0 through the editor alone, then opened in the form.
  ASSERT_EQ(e.AddToTemplates("form template"), "");
  TEditSlideForm form(project.Show);
  form.show();
  ASSERT_TRUE(form.OpenTemplate("form template"));
  EXPECT_FALSE(form.PrevButton->isVisible());
  EXPECT_FALSE(form.AddTemplateButton->isVisible());
  EXPECT_FALSE(form.SlideGroup->isVisible());
  // In template mode the window title is CAPTION_EDIT_TEMP, and the slide's navigation, template
  // and slide controls are hidden.
  EXPECT_EQ(form.windowTitle().toStdString(), CAPTION_EDIT_TEMP);
  form.AddTextButton->click();
  form.SaveButton->click();
  EXPECT_EQ(form.result(), mrSlideSaved);
  TSlideEditor reread(project.Show);
  ASSERT_TRUE(reread.OpenTemplate("form template"));
  // Reading the template back shows the caption added in the form, so Save wrote the template and
  // not a project slide.
  EXPECT_EQ(reread.Captions().size(), 3u);
}

// With a theme frame loaded, the preview shows the frame over the slide's picture while the canvas
// does not, so their pixels near the corner differ.
TEST_F(EditSlideFormTest, TheThemePreviewAndTheSlidesThemeFlag) {
  project.Show.SetThemeName(ThemesFolder() + "Classic/Gold 16x9.jpg");
  ASSERT_TRUE(project.Show.Theme.FrameBitmap) << "the shipped themes lie beside the tests";
  TEditSlideForm form(project.Show);
  form.resize(1200, 800);
  form.show();
  form.OpenSlide(0);
  EXPECT_TRUE(form.ThemeGroup->isVisible());
  EXPECT_TRUE(form.PreviewBox->isChecked());
  ASSERT_TRUE(test::WaitFor([&] { return !form.PreviewImage->pixmap().isNull(); }));
  // The frame lies over the slide's picture in the preview, not on the canvas.
  const QImage preview = form.PreviewImage->pixmap().toImage();
  TBitmap32 canvas = test::PaintEditorCanvas(form.Editor());
  EXPECT_NE(preview.pixel(2, 2) & 0xFFFFFFu, canvas.Pixel(4, 4) & 0xFFFFFFu);
  // Only showing the preview leaves the slide unmodified; unchecking the box is a change of the
  // slide's theme flag and hides the preview.
  EXPECT_FALSE(form.Editor().SlideModified);
  form.PreviewBox->setChecked(false);
  EXPECT_FALSE(form.PreviewImage->isVisible());
  EXPECT_TRUE(form.Editor().SlideModified);
  form.SaveButton->click();
  EXPECT_EQ(form.result(), mrSlideSaved);
  // Saving writes the unchecked box into the slide's Enabled.
  EXPECT_FALSE(project.Show.GetSlide(0)->Enabled);
}

// Leaving a changed slide asks to save it. IDCANCEL keeps the editor on the slide; IDYES saves it,
// which adds the caption and marks the project modified, and then moves on.
TEST_F(EditSlideFormTest, NextSlideAsksToSaveAChangedSlide) {
  TEditSlideForm form(project.Show);
  form.OpenSlide(0);
  EXPECT_FALSE(form.PrevButton->isEnabled());
  EXPECT_TRUE(form.NextButton->isEnabled());
  form.AddTextButton->click();
  answers.Answer = IDCANCEL;
  form.NextButton->click();
  EXPECT_EQ(form.Editor().SlideIndex, 0);
  answers.Answer = IDYES;
  form.NextButton->click();
  EXPECT_EQ(form.Editor().SlideIndex, 1);
  EXPECT_EQ(project.Show.GetSlide(0)->GetObjectCount(), 5);
  EXPECT_TRUE(project.Show.Modified);
  // Slide 2 is the project's last slide, so Next is disabled there.
  form.NextButton->click();
  EXPECT_EQ(form.Editor().SlideIndex, 2);
  EXPECT_FALSE(form.NextButton->isEnabled());
  // A slide without a picture: the picture buttons are off.
  EXPECT_FALSE(form.StretchButton->isEnabled());
  EXPECT_FALSE(form.DeletePictureButton->isEnabled());
}

}  // namespace
}  // namespace lumetra
