// What the forms' code shares to build its controls: our UTF-8 texts as QStrings and back, file
// names across into Qt and back, our colours as Qt's, and controls made with the object name under
// which a language file finds their texts. Every control helper takes its parent first, then its
// object name, then what it shows.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QStringDecoder>
#include <QToolButton>
#include <initializer_list>
#include <string>

#include "core/xml/TextEncoding.h"
#include "platform/pixels/Colors.h"

namespace lumetra {

// Our texts are UTF-8.
inline QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
inline std::string S(const QString& s) {
  return s.toStdString();
}

// File names are the file system's bytes in the model: UTF-8 as a rule, but a name from an old
// archive may hold bytes that are not, which Qt cannot carry (QFile::decodeName makes them
// U+FFFD for good). This pair is the one way names cross into Qt (dialogs, edit boxes, icons,
// QFileInfo) and back: such bytes cross as the escape the project file stores them by
// (EscapeStrayBytes), so that a name shown in an edit box and taken back is the same name. Qt
// cannot open such a file itself: what reads it takes the model's bytes. A byte-order mark at the
// start is a character of the name like any other (QString::fromUtf8 would drop it).
inline QString QFileName(const std::string& file) {
  const std::string text = EscapeStrayBytes(file);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  return utf8(QByteArrayView(text.data(), qsizetype(text.size())));
}
inline std::string StdFileName(const QString& file) {
  return UnescapeStrayBytes(file.toUtf8().toStdString());
}

// A file or folder name (or a path) for a place that shows one line: an item under its icon, a
// status bar, a menu item, a label, a title. Characters that would break the line, vanish or turn
// the text around them are shown by visible symbols that the common fonts have (DejaVu Sans has
// every one), so that the whole name stays readable on its line, in its own order:
// - a line break (line feed, vertical tab, form feed, next line, the line and paragraph
//   separators) as "⏎", a carriage return as "↵", a tab as "⇥", any other control character as
//   "�";
// - a format character (Unicode's category Cf: the marks that set the direction of the text
//   around them, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069, U+061C; the zero-width space,
//   joiners and word joiner, U+200B..U+200D, U+2060; the byte-order mark U+FEFF; the soft hyphen
//   U+00AD; and the rest of the category) as its code in angle brackets, "⟨U+202E⟩", so that
//   "photo\u202Egpj.exe" shows as "photo⟨U+202E⟩gpj.exe" and not as "photoexe.jpg", and a name
//   with a hidden mark does not look like the name without it. The two joiners, U+200C and
//   U+200D, are left as they are between two visible characters beyond Latin-1 (a Persian or an
//   Indic word, an emoji sequence), where they are part of how the word is written; elsewhere they
//   are shown like the rest.
// For display only: the name crosses back through the model's bytes, never through this text.
// OneLineText does the same for a name Qt gives (a file system model's).
inline QString OneLineText(QString text) {
  // A character beside a joiner that makes the joiner part of the writing.
  const auto joins = [](char32_t u) {
    if (u < 0x300) return false;
    switch (QChar::category(u)) {
      case QChar::Other_Control:
      case QChar::Other_Format:
      case QChar::Other_Surrogate:
      case QChar::Other_NotAssigned:
      case QChar::Separator_Space:
      case QChar::Separator_Line:
      case QChar::Separator_Paragraph:
        return false;
      default:
        return true;
    }
  };
  const auto at = [&text](qsizetype i, qsizetype* length) -> char32_t {
    *length = 1;
    if (i >= text.size()) return 0;
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      *length = 2;
      return QChar::surrogateToUcs4(c, text[i + 1].unicode());
    }
    return c;
  };
  const auto shown = [&joins](char32_t u, char32_t before, char32_t after) -> QString {
    if (u == U'\n' || u == U'\v' || u == U'\f' || u == 0x85 || u == 0x2028 || u == 0x2029)
      return QString(QChar(char16_t(0x23CE)));
    if (u == U'\r') return QString(QChar(char16_t(0x21B5)));
    if (u == U'\t') return QString(QChar(char16_t(0x21E5)));
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) return QString(QChar(char16_t(0xFFFD)));
    if ((u == 0x200C || u == 0x200D) && joins(before) && joins(after)) return QString();
    if (QChar::category(u) == QChar::Other_Format)
      return QStringLiteral("\u27E8U+%1\u27E9")
          .arg(QString::number(uint(u), 16).toUpper().rightJustified(4, u'0'));
    return QString();
  };
  char32_t before = 0;
  for (qsizetype i = 0; i < text.size();) {
    qsizetype length = 1, nextLength = 1;
    const char32_t u = at(i, &length);
    const QString mark = shown(u, before, at(i + length, &nextLength));
    before = u;
    if (mark.isEmpty()) {
      i += length;
    } else {
      text.replace(i, length, mark);
      i += mark.size();
    }
  }
  return text;
}
inline QString OneLineName(const std::string& name) {
  return OneLineText(QFileName(name));
}

// Our colours (0x00BBGGRR, system colours resolved) as Qt's, and back.
inline QColor ToQColor(TColor c) {
  return QColor::fromRgb(Color32FromWin(c));
}
inline TColor FromQColor(const QColor& c) {
  return WinColorFrom32(c.rgb());
}

// w, named name.
template <class T>
T* Named(T* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

inline QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
  return Named(new QPushButton(caption, parent), name);
}
inline QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  return Button(parent, name, QString::fromUtf8(caption));
}

// A link: a flat button with the hand cursor.
inline QPushButton* Link(QWidget* parent, const char* name, const char* caption) {
  auto* b = Button(parent, name, caption);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

inline QLabel* Label(QWidget* parent, const char* name, const QString& caption) {
  return Named(new QLabel(caption, parent), name);
}
inline QLabel* Label(QWidget* parent, const char* name, const char* caption) {
  return Label(parent, name, QString::fromUtf8(caption));
}

inline QCheckBox* Check(QWidget* parent, const char* name, const QString& caption) {
  return Named(new QCheckBox(caption, parent), name);
}
inline QCheckBox* Check(QWidget* parent, const char* name, const char* caption) {
  return Check(parent, name, QString::fromUtf8(caption));
}

// A list with the given items.
inline QComboBox* Combo(QWidget* parent, const char* name, std::initializer_list<const char*> items = {}) {
  auto* c = Named(new QComboBox(parent), name);
  for (const char* item : items) c->addItem(QString::fromUtf8(item));
  return c;
}

// A caption (object name, text) with the field it names, on one row of a grid.
struct TFormRow {
  const char* Name;
  const char* Caption;
  QWidget* Field;
};
// Each row's caption in column 0 and its field in column 1, from row 0 on.
inline void AddRows(QGridLayout& grid, QWidget* parent, std::initializer_list<TFormRow> rows) {
  int row = 0;
  for (const TFormRow& r : rows) {
    grid.addWidget(Label(parent, r.Name, r.Caption), row, 0);
    grid.addWidget(r.Field, row++, 1);
  }
}

// A whole number from min to max.
inline QSpinBox* SpinBox(QWidget* parent, const char* name, int min, int max) {
  auto* e = Named(new QSpinBox(parent), name);
  e->setRange(min, max);
  return e;
}

inline QToolButton* ToolButton(QWidget* parent, const char* name, const QString& text = QString()) {
  auto* b = Named(new QToolButton(parent), name);
  b->setText(text);
  return b;
}

}  // namespace lumetra
