/*
 * Paints a gradient swatch widget. The wrapped TGradient draws into a 32-bit bitmap that
 * paintEvent shows as an RGB32 image. Qt's enter and leave events go to the gradient, whose hover
 * callback sets a one-pixel gray rest border or a two-pixel highlight border and repaints.
 */
#include "editor/slideeditor/GradientControl.h"

#include <QImage>
#include <QPainter>

namespace lumetra {

TGradientBorder GradientBorderFor(bool mouseInside) noexcept {
  return mouseInside ? TGradientBorder{2, clHighlight} : TGradientBorder{1, clGray};
}

void ShowBackgroundGradient(TGradient& gradient, TColor fillColor1, TColor fillColor2, int style) {
  gradient.BeginUpdate();
  gradient.SetColorBegin(fillColor1);
  gradient.SetColorEnd(fillColor2);
  gradient.SetStyle(GradientStyleFromInt(style));
  gradient.EndUpdate();
}

TGradientControl::TGradientControl(QWidget* parent) : QWidget(parent) {
  // paintEvent covers the whole widget with the image, so Qt can skip erasing the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(16);
  const TGradientBorder rest = GradientBorderFor(false);
  gradient_.SetBorderWidth(rest.Width);
  gradient_.SetBorderColor(rest.Color);
  auto hover = [this](TGradient& g) {
    const TGradientBorder b = GradientBorderFor(g.MouseInside());
    g.SetBorderWidth(b.Width);
    g.SetBorderColor(b.Color);
    update();
  };
  gradient_.OnMouseEnter = hover;
  gradient_.OnMouseLeave = hover;
}

void TGradientControl::paintEvent(QPaintEvent*) {
  // A zero-sized widget returns before building a bitmap.
  if (width() <= 0 || height() <= 0) return;
  TBitmap32 picture(width(), height());
  gradient_.Paint(picture);
  // This QImage constructor uses the bitmap's pixels without copying them, so picture must live
  // until drawImage finishes. Each row's stride is the width times the pixel size.
  const QImage image(reinterpret_cast<const uchar*>(picture.Bits()), picture.Width(), picture.Height(),
                     int(picture.Width() * sizeof(TColor32)), QImage::Format_RGB32);
  QPainter(this).drawImage(0, 0, image);
}

void TGradientControl::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  gradient_.MouseEnter();
}

void TGradientControl::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  gradient_.MouseLeave();
}

}  // namespace lumetra
