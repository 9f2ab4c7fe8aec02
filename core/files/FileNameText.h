// File names as Qt carries them and as one line shows them: the one way a name of the model
// crosses into Qt and back, and the form a name takes where it must stay on its line (the
// editor's lists, menus, tooltips and titles, and the placeholder the slide drawing shows for a
// missing photo). QtCore only, so that the drawing can show names as the forms do.
#pragma once

#include <QString>
#include <QStringDecoder>
#include <string>

#include "core/xml/TextEncoding.h"

namespace lumetra {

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

}  // namespace lumetra
