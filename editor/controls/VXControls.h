// Two small controls of the editor's dialogs: a picture that reports the mouse entering and
// leaving it, and the colour swatch that greys out when disabled.
#pragma once

#include <QBrush>
#include <QLabel>
#include <QPen>
#include <QWidget>
#include <functional>

namespace lumetra {

class TVXImage : public QLabel {
 public:
  using QLabel::QLabel;
  // Stored only; the forms read and set them.
  bool Down = false;
  bool Play = false;
  std::function<void(TVXImage*)> OnMouseEnter, OnMouseLeave;

 protected:
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
};

// The shape kinds of the swatch.
enum class TShapeType { Rectangle, Square, RoundRect, RoundSquare, Ellipse, Circle };

struct TShapeGeometry {
  QRect Bounds;        // where the figure is drawn
  int CornerSize = 0;  // ellipse size of rounded corners, 0 for none
  bool IsEllipse = false;
};
// The figure of a shape of size width x height with a pen of penWidth: the square kinds draw an
// S x S figure centred in the pen-adjusted box.
TShapeGeometry ShapeGeometry(TShapeType type, int width, int height, int penWidth);

class TVXShape : public QWidget {
 public:
  explicit TVXShape(QWidget* parent = nullptr);
  TShapeType Shape = TShapeType::Rectangle;
  QPen Pen{Qt::black, 1};
  QBrush Brush{Qt::white};

 protected:
  void paintEvent(QPaintEvent* e) override;
};

}  // namespace lumetra
