#include "core/ui/VXButton.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace lumetra {

TVXButton::TVXButton(QWidget* parent) : QPushButton(parent) {
  setProperty("caption2", QString());
  setAttribute(Qt::WA_Hover);
}

void TVXButton::SetCaption2(const QString& text) {
  if (text == Caption2()) return;
  setProperty("caption2", text);
}

void TVXButton::SetGlyph(const QImage& glyph) {
  glyph_ = glyph.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  update();
}

void TVXButton::SetMargin(int margin) {
  if (margin < -1) return;
  margin_ = margin;
  update();
}

QPoint TVXButton::GlyphOrigin() const {
  const bool pressed = isDown();
  return {pressed ? 17 : 16, (height() - glyph_.height()) / 2 + (pressed ? 1 : 0)};
}

void TVXButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  opt.text.clear();
  opt.icon = QIcon();
  if (hot_) opt.state |= QStyle::State_MouseOver;
  p.drawControl(QStyle::CE_PushButtonBevel, opt);

  const QPoint o = GlyphOrigin();
  if (glyph_.width() > 0) p.drawImage(o, glyph_);
  const QColor color =
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
  p.setPen(color);
  const int x = o.x() + glyph_.width() + 8;
  QFont f1(QStringLiteral("Arial"), 12, QFont::Bold);
  p.setFont(f1);
  const QFontMetrics m1(f1);
  p.drawText(x, o.y() + 3 + m1.ascent(), text());
  QFont f2(QStringLiteral("Arial"), 10);
  p.setFont(f2);
  const QFontMetrics m2(f2);
  const int glyphH = glyph_.height() > 0 ? glyph_.height() : height() - 2 * o.y();
  p.drawText(x, o.y() + glyphH - m2.height() - 3 + m2.ascent(), Caption2());
  if (hasFocus()) {
    QStyleOptionFocusRect fr;
    fr.initFrom(this);
    fr.rect = rect().adjusted(4, 4, -4, -4);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, fr);
  }
}

void TVXButton::enterEvent(QEnterEvent* e) {
  if (!hot_) {
    hot_ = true;
    update();
  }
  QPushButton::enterEvent(e);
}

void TVXButton::leaveEvent(QEvent* e) {
  if (hot_) {
    hot_ = false;
    update();
  }
  QPushButton::leaveEvent(e);
}

bool TVXButton::event(QEvent* e) {
  if (e->type() == QEvent::DynamicPropertyChange || e->type() == QEvent::EnabledChange ||
      e->type() == QEvent::FontChange)
    update();
  return QPushButton::event(e);
}

}  // namespace lumetra
