// The interface language for Qt's own part of the windows: the texts of Qt's dialogs and
// buttons (file dialogs, "OK", the replace question) and the number and date formats of the
// widgets. The editor and the converter switch their language only through here.
#pragma once

#include <QLocale>

namespace lumetra {

// The Qt locale of a language number: the language of its file (French, German, Italian,
// Polish, Russian, Spanish); English for English, the custom file and any other number.
QLocale LanguageLocale(int language);

// Loads the texts of a language (LoadLanguage) and switches Qt to the language they are
// shown in: without its file the built-in Russian texts stay, so Qt speaks Russian then.
// Needs the application object.
void LoadInterfaceLanguage(int language);

// Switches Qt alone to a language: the default locale, every open window's locale, and Qt's
// own translation ("qtbase" in Qt's translations folder; none for English). A missing
// translation leaves Qt's English texts.
void ApplyQtLanguage(int language);

}  // namespace lumetra
