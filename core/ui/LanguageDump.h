// The built-in language file (every form's keys and every named text with its built-in
// text) and the checks that keep the shipped language files in step with the forms.
#pragma once

#include <string>
#include <vector>

#include "core/lang/MemIniFile.h"

namespace lumetra {

struct TLanguageKey {
  std::string Section;
  std::string Key;
  std::string Value;
};

// Every key with its built-in text, grouped by section: the registered forms (each built
// once) first, then the named texts. Named texts keep their first line break as "|".
std::vector<TLanguageKey> BuiltinLanguageKeys();
// BuiltinLanguageKeys() as a language file (UTF-8).
std::string DumpBuiltinLanguage();

// Problems of a translation: a named text or form key without a value, a named text with a
// blank at either end that reading trims away, a form key that names no component or property;
// and forms whose component names are not unique. Sections of forms that are not
// registered are checked only when strict (a program that registers every form).
std::vector<std::string> CheckLanguageFile(const TMemIniFile& ini, bool strict);

}  // namespace lumetra
