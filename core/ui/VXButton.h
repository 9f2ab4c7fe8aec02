// The large command button of the editor's and the converter's main windows: a glyph, a bold
// caption and a smaller second line ("caption2", translated like any caption), with the kinds of a
// dialog button (OK, cancel, help, close...).
#pragma once

#include <QImage>
#include <QPushButton>
#include <string>

class QShortcut;

namespace lumetra {

class TVXButton : public QPushButton {
 public:
  enum TKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };
  enum TLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

  explicit TVXButton(QWidget* parent = nullptr);

  QString Caption2() const { return property("caption2").toString(); }
  void SetCaption2(const QString& text);
  const QImage& Glyph() const { return glyph_; }
  // Copies the glyph; a glyph without alpha takes its bottom-left pixel's colour as transparent.
  void SetGlyph(const QImage& glyph);
  // The kind: any kind but custom makes the button the default one (OK, yes) or the cancel one
  // (cancel, no), gives it the kind's modal result and its standard caption. Reading gives custom
  // once the default, cancel or modal result no longer match the kind.
  TKind Kind() const;
  void SetKind(TKind kind);
  // A click in a dialog closes it with this result (0: no result).
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }
  // Escape in the button's window clicks it.
  bool Cancel() const { return cancel_; }
  void SetCancel(bool cancel);
  // What a kind brings with it.
  struct TKindDefaults {
    bool Default = false, Cancel = false;
    int ModalResult = 0;
  };
  static TKindDefaults KindDefaults(TKind kind);
  // The standard caption of a kind, in the interface language ("" for custom).
  static std::string StandardCaption(TKind kind);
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
  void Clicked();

  QImage glyph_;
  TKind kind_ = bkCustom;
  int modalResult_ = 0;
  bool cancel_ = false;
  QShortcut* escape_ = nullptr;
  int margin_ = -1;
  bool hot_ = false;
};

// A command button of the converter's choice pages: named name, with its caption and second line,
// at least 56 pixels high.
TVXButton* BigButton(QWidget* parent, const char* name, const char* caption, const char* caption2);

}  // namespace lumetra
