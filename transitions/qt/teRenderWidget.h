// Render capture on widgets: a control's look drawn into a run bitmap with QWidget::render (never read
// back from the screen), the walk over its visible children that leaves one widget out, and the
// views that let Qt paint straight into and out of a TBitmap32.
#pragma once

#include <QImage>
#include <QRect>
#include <memory>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Colors.h"

class QPainter;
class QWidget;

namespace lumetra {

inline QRect ToQRect(const TRect& r) {
  return QRect(r.Left, r.Top, r.Width(), r.Height());
}
inline TRect ToTRect(const QRect& r) {
  return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// A QImage over the bitmap's own pixels (0xAARRGGBB is Format_ARGB32); valid while the bitmap keeps its
// size. The const form must only be read.
QImage BitmapImage(TBitmap32& Bitmap);
QImage BitmapImage(const TBitmap32& Bitmap);
// The same read as opaque (Format_RGB32, alpha ignored): what a widget paints, copied without blending.
QImage OpaqueBitmapImage(const TBitmap32& Bitmap);

// A widget's colour (its palette's window colour) as a system colour.
TColor WidgetColor(const QWidget& Widget);

// Draws Control and its visible children (bottom to top, each clipped to its parent) into Painter with
// the control's point Offset at the painter's origin; Exclude and its children are left out.
void RenderWindowTree(QWidget& Control, const QWidget* Exclude, QPainter& Painter, const QPoint& Offset,
                      const QRegion& Clip);

// Control's look inside Rect (client coordinates) in a new opaque bitmap of Width x Rect height (Width
// 0: Rect's width; a wider bitmap repeats nothing, the columns past Rect stay as rendered or empty).
std::unique_ptr<TBitmap32> RenderControlToBitmap(QWidget& Control, const QWidget* Exclude, const TRect& Rect,
                                                 int Width = 0);
// The same into Bitmap at (0, 0).
void RenderControlInto(QWidget& Control, const QWidget* Exclude, const TRect& Rect, TBitmap32& Bitmap);

// Whether part of ScreenRect (global coordinates) lies outside Control's visible area or under another
// visible widget above it (siblings above it and above each of its parents), Exclude not counted.
bool IsAreaObscured(const QWidget& Control, const QWidget* Exclude, const QRect& ScreenRect);

}  // namespace lumetra
