#include "transitions/qt/teRenderWidget.h"

#include <QPainter>
#include <QRegion>
#include <QWidget>

namespace lumetra {

QImage BitmapImage(TBitmap32& Bitmap) {
  return QImage(reinterpret_cast<uchar*>(Bitmap.Bits()), Bitmap.Width(), Bitmap.Height(),
                qsizetype(Bitmap.Width()) * 4, QImage::Format_ARGB32);
}

QImage BitmapImage(const TBitmap32& Bitmap) {
  return QImage(reinterpret_cast<const uchar*>(Bitmap.Bits()), Bitmap.Width(), Bitmap.Height(),
                qsizetype(Bitmap.Width()) * 4, QImage::Format_ARGB32);
}

QImage OpaqueBitmapImage(const TBitmap32& Bitmap) {
  return QImage(reinterpret_cast<const uchar*>(Bitmap.Bits()), Bitmap.Width(), Bitmap.Height(),
                qsizetype(Bitmap.Width()) * 4, QImage::Format_RGB32);
}

TColor WidgetColor(const QWidget& Widget) {
  const QColor c = Widget.palette().color(Widget.backgroundRole());
  return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
}

namespace {

bool Contains(const QWidget& Ancestor, const QWidget* W) {
  for (; W; W = W->parentWidget())
    if (W == &Ancestor) return true;
  return false;
}

}  // namespace

void RenderWindowTree(QWidget& Control, const QWidget* Exclude, QPainter& Painter, const QPoint& Offset,
                      const QRegion& Clip) {
  if (&Control == Exclude) return;
  const QRegion area = Clip.intersected(QRect(QPoint(0, 0), Control.size()));
  if (area.isEmpty()) return;
  // Without a widget to leave out, Qt's own walk does the children.
  // render() puts the region's top-left at the target offset; the painter moves the control's origin.
  const bool whole = !Exclude || !Contains(Control, Exclude);
  Painter.save();
  Painter.translate(-Offset);
  Control.render(
      &Painter, area.boundingRect().topLeft(), area,
      whole ? QWidget::DrawWindowBackground | QWidget::DrawChildren : QWidget::DrawWindowBackground);
  Painter.restore();
  if (whole) return;
  // Children in stacking order, bottom first; each is clipped to its parent.
  for (QObject* o : Control.children()) {
    auto* child = qobject_cast<QWidget*>(o);
    if (!child || child->isWindow() || child->isHidden() || child == Exclude) continue;
    const QPoint pos = child->pos();
    RenderWindowTree(*child, Exclude, Painter, Offset - pos, area.translated(-pos));
  }
}

void RenderControlInto(QWidget& Control, const QWidget* Exclude, const TRect& Rect, TBitmap32& Bitmap) {
  if (Bitmap.Empty() || Rect.IsEmpty()) return;
  // Painted as an opaque image: no conversion of the whole bitmap behind each draw.
  QImage image(reinterpret_cast<uchar*>(Bitmap.Bits()), Bitmap.Width(), Bitmap.Height(),
               qsizetype(Bitmap.Width()) * 4, QImage::Format_RGB32);
  {
    QPainter painter(&image);
    painter.setClipRect(QRect(0, 0, Rect.Width(), Rect.Height()));
    RenderWindowTree(Control, Exclude, painter, QPoint(Rect.Left, Rect.Top), QRegion(ToQRect(Rect)));
  }
  // Whatever the widgets left untouched or translucent counts as opaque, as on screen.
  const int h = std::min(Rect.Height(), Bitmap.Height());
  const int w = std::min(Rect.Width(), Bitmap.Width());
  for (int y = 0; y < h; ++y) {
    TColor32* row = Bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
  }
}

std::unique_ptr<TBitmap32> RenderControlToBitmap(QWidget& Control, const QWidget* Exclude, const TRect& Rect,
                                                 int Width) {
  auto bmp = std::make_unique<TBitmap32>(std::max(Width, Rect.Width()), Rect.Height());
  RenderControlInto(Control, Exclude, Rect, *bmp);
  return bmp;
}

bool IsAreaObscured(const QWidget& Control, const QWidget* Exclude, const QRect& ScreenRect) {
  if (!Control.isVisible()) return true;
  const QWidget* w = &Control;
  while (w) {
    const QRect own(w->mapToGlobal(QPoint(0, 0)), w->size());
    if (!own.contains(ScreenRect)) return true;
    const QWidget* parent = w->isWindow() ? nullptr : w->parentWidget();
    if (!parent) break;
    bool above = false;
    for (QObject* o : parent->children()) {
      if (o == w) {
        above = true;
        continue;
      }
      auto* sib = qobject_cast<const QWidget*>(o);
      if (!above || !sib || sib == Exclude || sib->isWindow() || !sib->isVisible()) continue;
      if (QRect(sib->mapToGlobal(QPoint(0, 0)), sib->size()).intersects(ScreenRect)) return true;
    }
    w = parent;
  }
  return false;
}

}  // namespace lumetra
