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
#include <QToolButton>
#include <initializer_list>
#include <string>

#include "core/files/FileNameText.h"
#include "platform/pixels/Colors.h"

namespace lumetra {

// Our texts are UTF-8.
inline QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
inline std::string S(const QString& s) {
  return s.toStdString();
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
