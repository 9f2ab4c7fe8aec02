/*
 * Maps language numbers to a file name and a code page, opens that file from the program data's
 * Lang folder, and reads single texts from it or from the global LanguageFile.
 */
#include "core/lang/IniLangReader.h"

#include "platform/ProgramPaths.h"

namespace lumetra {

// Null until a language file is loaded; while null, ReadLangString returns its default unchanged.
std::unique_ptr<TMemIniFile> LanguageFile;

namespace {

// Strips bytes up to 32 (space and ASCII controls, including the CR LF put in for '|') from both
// ends; bytes of 128 and above stay, so UTF-8 text is never cut.
std::string TrimControls(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::string LanguageFileName(int number) {
  switch (number) {
    case LANG_FRENCH:
      return "French.ini";
    case LANG_GERMAN:
      return "German.ini";
    case LANG_ITALIAN:
      return "Italian.ini";
    case LANG_POLISH:
      return "Polish.ini";
    case LANG_RUSSIAN:
      return "Russian.ini";
    case LANG_SPANISH:
      return "Spanish.ini";
    case LANG_CUSTOM:
      return "Custom.ini";
    default:
      return "English.ini";
  }
}

// Russian reads as CP1251 and Polish as CP1250; every other number, LANG_CUSTOM included, reads as
// CP1252.
TLegacyCodePage LanguageCodePage(int number) {
  switch (number) {
    case LANG_RUSSIAN:
      return TLegacyCodePage::Cp1251;
    case LANG_POLISH:
      return TLegacyCodePage::Cp1250;
    default:
      return TLegacyCodePage::Cp1252;
  }
}

std::unique_ptr<TMemIniFile> OpenLanguageFile(int number) {
  const std::string path = ProgramDataDir() + "Lang/" + LanguageFileName(number);
  auto ini = std::make_unique<TMemIniFile>();
  // A failed load gives null rather than an empty file, so the caller can tell that the language
  // file is missing.
  if (!ini->LoadFromFile(path, LanguageCodePage(number))) return nullptr;
  return ini;
}

std::string ReadLangString(const TMemIniFile* ini, std::string_view section, std::string_view key,
                           std::string_view def) {
  if (!ini) return std::string(def);
  std::string value = ini->ReadString(section, key, def);
  // Only the first '|' is replaced: "a|b|c" becomes "a", CR LF, "b|c".
  if (const std::size_t bar = value.find('|'); bar != std::string::npos) value.replace(bar, 1, "\r\n");
  value = TrimControls(value);
  // A value made only of blanks ("Key=   ") trims to empty and falls back to the trimmed default.
  if (value.empty()) value = TrimControls(def);
  return value;
}

std::string ReadLangString(std::string_view section, std::string_view key, std::string_view def) {
  return ReadLangString(LanguageFile.get(), section, key, def);
}

}  // namespace lumetra
