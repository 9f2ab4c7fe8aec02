/*
 * Implements the large command button, a QPushButton that draws the style's bevel and then paints
 * its glyph, bold caption and second line by hand. SetKind copies KindDefaults and StandardCaption
 * into the button, and Kind compares the current state back against those defaults. Every click
 * goes through Clicked, which opens help, closes the window or ends a dialog with the modal
 * result. Hover, property, enabled and font changes only schedule repaints.
 */
#include "core/ui/VXButton.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "core/lang/IniLangReader.h"
#include "core/lang/NamedTexts.h"
#include "core/ui/OpenUrl.h"

namespace lumetra {

TVXButton::TVXButton(QWidget* parent) : QPushButton(parent) {
  // This creates a dynamic property, so each later change sends DynamicPropertyChange, which
  // event() turns into a repaint.
  setProperty("caption2", QString());
  setAttribute(Qt::WA_Hover);
  connect(this, &QPushButton::clicked, this, [this] { Clicked(); });
}

// Help, close and custom fall to the default case: neither default nor cancel, and modal result 0.
TVXButton::TKindDefaults TVXButton::KindDefaults(TKind kind) {
  switch (kind) {
    case bkOK:
      return {true, false, 1};
    case bkCancel:
      return {false, true, 2};
    case bkAbort:
      return {false, false, 3};
    case bkRetry:
      return {false, false, 4};
    case bkIgnore:
      return {false, false, 5};
    case bkYes:
      return {true, false, 6};
    case bkNo:
      return {false, true, 7};
    case bkAll:
      return {false, false, 8};
    default:
      return {};
  }
}

std::string TVXButton::StandardCaption(TKind kind) {
  // Reads the key MessageBoxForm.<button>.Caption from the MessageBoxForm section, falling back to
  // the built-in text.
  const auto box = [](const char* button, const char* builtin) {
    return ReadLangString("MessageBoxForm", std::string("MessageBoxForm.") + button + ".Caption", builtin);
  };
  switch (kind) {
    case bkOK:
      return box("OkBtn", "OK");
    case bkCancel:
      return CAPTION_CANCEL;
    case bkHelp:
      return CAPTION_BUTTON_HELP;
    case bkYes:
      return box("YesBtn", "Да");
    case bkNo:
      return box("NoBtn", "Нет");
    case bkClose:
      return CAPTION_CLOSE;
    case bkAbort:
      return box("AbortBtn", "Прервать");
    case bkRetry:
      return box("RetryBtn", "Повтор");
    case bkIgnore:
      return box("IgnoreBtn", "Пропустить");
    case bkAll:
      return CAPTION_BUTTON_ALL;
    default:
      return {};
  }
}

void TVXButton::SetKind(TKind kind) {
  kind_ = kind;
  // A custom kind keeps the button's current default, cancel, modal result and caption.
  if (kind == bkCustom) return;
  const TKindDefaults d = KindDefaults(kind);
  setDefault(d.Default);
  SetCancel(d.Cancel);
  modalResult_ = d.ModalResult;
  setText(QString::fromStdString(StandardCaption(kind)));
}

TVXButton::TKind TVXButton::Kind() const {
  if (kind_ == bkCustom) return bkCustom;
  const TKindDefaults d = KindDefaults(kind_);
  // For example, an OK button later given SetModalResult(2) reads as custom, because 2 no longer
  // matches the 1 from KindDefaults(bkOK).
  if (isDefault() != d.Default || cancel_ != d.Cancel || modalResult_ != d.ModalResult) return bkCustom;
  return kind_;
}

void TVXButton::SetCancel(bool cancel) {
  cancel_ = cancel;
  // The Escape shortcut is made on the first SetCancel(true), owned by the button, and after that
  // only enabled or disabled.
  if (cancel && !escape_) {
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape_->setContext(Qt::WindowShortcut);
    connect(escape_, &QShortcut::activated, this, [this] {
      // Escape clicks only a button that is enabled and visible.
      if (isEnabled() && isVisible()) click();
    });
  }
  if (escape_) escape_->setEnabled(cancel);
}

void TVXButton::Clicked() {
  // Kind() is used rather than kind_, so a help or close button whose defaults were changed reads
  // as custom and only applies its modal result.
  switch (Kind()) {
    case bkHelp:
      OpenHelp();
      return;
    case bkClose:
      window()->close();
      return;
    default:
      break;
  }
  // Outside a QDialog the modal result has no effect.
  if (modalResult_ != 0)
    if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->done(modalResult_);
}

void TVXButton::SetCaption2(const QString& text) {
  if (text == Caption2()) return;
  setProperty("caption2", text);
}

void TVXButton::SetGlyph(const QImage& glyph) {
  glyph_ = glyph.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The alpha check uses the original image, because the converted copy always has an alpha
  // channel. Matching pixels become 0, which is fully transparent in premultiplied ARGB.
  if (!glyph.hasAlphaChannel() && !glyph_.isNull()) {
    const QRgb key = glyph_.pixel(0, glyph_.height() - 1);
    for (int y = 0; y < glyph_.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(glyph_.scanLine(y));
      for (int x = 0; x < glyph_.width(); ++x)
        if (row[x] == key) row[x] = 0;
    }
  }
  update();
}

void TVXButton::SetMargin(int margin) {
  // Values below -1 are ignored; -1 is the starting value.
  if (margin < -1) return;
  margin_ = margin;
  update();
}

QPoint TVXButton::GlyphOrigin() const {
  const bool pressed = isDown();
  // Pressing shifts the glyph one pixel right and down. For example, height 56 with a 32-pixel
  // glyph gives (16, 12), and (17, 13) while pressed.
  return {pressed ? 17 : 16, (height() - glyph_.height()) / 2 + (pressed ? 1 : 0)};
}

void TVXButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  // Text and icon are cleared so the style draws only the bevel; the captions are painted after
  // it.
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
  // The second line's bottom sits 3 pixels above the bottom of the glyph's box.
  p.drawText(x, o.y() + glyphH - m2.height() - 3 + m2.ascent(), Caption2());
  if (hasFocus()) {
    QStyleOptionFocusRect fr;
    fr.initFrom(this);
    // The focus frame is inset 4 pixels on every side.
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
  // EnabledChange switches the caption colour between the Active and Disabled palette groups.
  if (e->type() == QEvent::DynamicPropertyChange || e->type() == QEvent::EnabledChange ||
      e->type() == QEvent::FontChange)
    update();
  return QPushButton::event(e);
}

TVXButton* BigButton(QWidget* parent, const char* name, const char* caption, const char* caption2) {
  auto* b = new TVXButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(QString::fromUtf8(caption));
  b->SetCaption2(QString::fromUtf8(caption2));
  // The object name is read as Latin-1, while both captions are read as UTF-8.
  b->setMinimumHeight(56);
  return b;
}

}  // namespace lumetra
