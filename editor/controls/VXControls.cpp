/*
 * Two small widgets: an image label that calls optional callbacks on mouse enter and leave after
 * the base handling, and a shape swatch that computes its figure with ShapeGeometry from its own
 * size and the pen width at each paint.
 */
#include "editor/controls/VXControls.h"

#include <QPainter>
#include <algorithm>

namespace lumetra {

void TVXImage::enterEvent(QEnterEvent* e) {
  QLabel::enterEvent(e);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TVXImage::leaveEvent(QEvent* e) {
  QLabel::leaveEvent(e);
  if (OnMouseLeave) OnMouseLeave(this);
}

TShapeGeometry ShapeGeometry(TShapeType type, int width, int height, int penWidth) {
  // The box is inset by half the pen and shrunk by the whole pen, with one pixel given back for
  // any visible pen: 100 x 60 with pen 3 gives x = y = 1, w = 98, h = 58.
  int x = penWidth / 2, y = penWidth / 2;
  int w = width - penWidth, h = height - penWidth;
  if (penWidth != 0) {
    ++w;
    ++h;
  }
  const int s = std::min(w, h);
  const bool square =
      type == TShapeType::Square || type == TShapeType::RoundSquare || type == TShapeType::Circle;
  if (square) {
    // Square kinds centre the S x S figure: from 98 x 58, s = 58 and x moves right by 20.
    x += (w - s) / 2;
    y += (h - s) / 2;
    w = h = s;
  }
  TShapeGeometry g;
  g.Bounds = QRect(x, y, w, h);
  // The corner size is a quarter of the shorter side, also for RoundRect, which keeps its full
  // box.
  if (type == TShapeType::RoundRect || type == TShapeType::RoundSquare) g.CornerSize = s / 4;
  g.IsEllipse = type == TShapeType::Ellipse || type == TShapeType::Circle;
  return g;
}

TVXShape::TVXShape(QWidget* parent) : QWidget(parent) {}

void TVXShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QPen pen = Pen;
  QBrush brush = Brush;
  if (!isEnabled()) {
    // The same geometry in the system's inactive colours; the shape keeps its own pen and brush.
    pen.setColor(palette().color(QPalette::Disabled, QPalette::Mid));
    brush = QBrush(palette().color(QPalette::Button));
  }
  // A zero-width pen draws no outline, and ShapeGeometry then adds no inset.
  p.setPen(pen.width() == 0 ? QPen(Qt::NoPen) : pen);
  p.setBrush(brush);
  const TShapeGeometry g = ShapeGeometry(Shape, width(), height(), pen.width());
  // The figure is drawn one pixel narrower and shorter than Bounds; rounded corners use half the
  // corner size as radius.
  const QRect r = g.Bounds.adjusted(0, 0, -1, -1);
  if (g.IsEllipse)
    p.drawEllipse(r);
  else if (g.CornerSize > 0)
    p.drawRoundedRect(r, g.CornerSize / 2.0, g.CornerSize / 2.0);
  else
    p.drawRect(r);
}

}  // namespace lumetra
