// The interface language file: which file a language number opens, the loaded file, and
// single texts read from it (forms are translated by core/ui/IniLangWidgets.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/lang/MemIniFile.h"

namespace lumetra {

// Language numbers.
enum : int {
  LANG_ENGLISH = 0,
  LANG_FRENCH = 1,
  LANG_GERMAN = 2,
  LANG_ITALIAN = 3,
  LANG_POLISH = 4,
  LANG_RUSSIAN = 5,
  LANG_SPANISH = 6,
  LANG_CUSTOM = 999,
};

// The loaded language file, or null when none is loaded (the built-in Russian texts stay).
// Replaced by LoadLanguage; read on the user-interface thread only.
extern std::unique_ptr<TMemIniFile> LanguageFile;

// "English.ini", "French.ini", ... for a language number (any unknown number: English).
std::string LanguageFileName(int number);
// The legacy code page a language's file is decoded with when it is not UTF-8.
TLegacyCodePage LanguageCodePage(int number);
// The file of a language number in the "Lang" folder of the program data; null when the file
// does not exist or cannot be read.
std::unique_ptr<TMemIniFile> OpenLanguageFile(int number);

// A named text: Def without a language file; else the file's value (Def when absent) with its
// first "|" turned into CR LF, trimmed, and Def trimmed when that leaves nothing.
std::string ReadLangString(std::string_view section, std::string_view key, std::string_view def);
// The same over a given file (null: Def unchanged).
std::string ReadLangString(const TMemIniFile* ini, std::string_view section, std::string_view key,
                           std::string_view def);

}  // namespace lumetra
