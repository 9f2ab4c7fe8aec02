// What the forms' code shares to build its controls: our UTF-8 texts as QStrings, and controls
// made with the object name under which a language file finds their texts.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <string>

namespace lumetra {

inline QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// w, named name.
template <class T>
T* Named(T* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

inline QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  return Named(new QPushButton(QString::fromUtf8(caption), parent), name);
}

inline QLabel* Label(QWidget* parent, const char* name, const QString& caption) {
  return Named(new QLabel(caption, parent), name);
}
inline QLabel* Label(QWidget* parent, const char* name, const char* caption) {
  return Label(parent, name, QString::fromUtf8(caption));
}

}  // namespace lumetra
