// The large command button of the editor's and the converter's main windows: a glyph, a bold
// caption and a smaller second line ("caption2", translated like any caption).
#pragma once

#include <QImage>
#include <QPushButton>
#include <string>

namespace lumetra {

class TVXButton : public QPushButton {
 public:
  enum TKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };
  enum TLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

  explicit TVXButton(QWidget* parent = nullptr);

  QString Caption2() const { return property("caption2").toString(); }
  void SetCaption2(const QString& text);
  const QImage& Glyph() const { return glyph_; }
  void SetGlyph(const QImage& glyph);
  TKind Kind() const { return kind_; }
  void SetKind(TKind kind) { kind_ = kind; }
  // Stored and repainted; the drawing does not depend on them.
  TLayout Layout = blGlyphLeft;
  int Spacing = 4;
  int Margin() const { return margin_; }
  void SetMargin(int margin);
  bool Hot() const { return hot_; }

  // Where the captions go for the current state: glyph at X, caption at (X + glyph width + 8, Y + 3).
  QPoint GlyphOrigin() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  bool event(QEvent* e) override;

 private:
  QImage glyph_;
  TKind kind_ = bkCustom;
  int margin_ = -1;
  bool hot_ = false;
};

}  // namespace lumetra
