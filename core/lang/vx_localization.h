// Interface languages: the language in force and loading its file into the named texts
// (core/lang/NamedTexts.h), the table of the named texts with their keys, the product's web
// addresses and the user's shared media folders.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/services/SettingsStore.h"

namespace lumetra {

// ---- Named texts as a table: LoadLanguageStrings reads them, tools dump them.

struct TNamedText {
  const char* Section;
  const char* Key;
  const std::string* Value;  // the text in force
};
// Every named text of core/lang/NamedTexts.h, in the order the language file lists them.
const std::vector<TNamedText>& NamedTexts();
// The built-in (Russian) text of NamedTexts()[index].
const std::string& BuiltinNamedText(std::size_t index);
// Puts every named text back to its built-in text.
void ResetNamedTexts();

// ---- Language choice

// Windows primary language identifiers, as stored in the settings value "Language".
enum : int {
  LANGID_GERMAN = 7,
  LANGID_ENGLISH = 9,
  LANGID_SPANISH = 10,
  LANGID_FRENCH = 12,
  LANGID_ITALIAN = 16,
  LANGID_POLISH = 21,
  LANGID_RUSSIAN = 25,
};

// Language number (LANG_* of core/lang/IniLangReader.h) to primary language id and back; unknown
// numbers give English (9), unknown ids language 0.
int LanguageToLangId(int number);
int LangIdToLanguage(int langId);
// The primary language id of a locale name ("ru_RU.UTF-8", "pt-BR", "C"); 0 when unknown.
int PrimaryLangIdOfLocaleName(std::string_view localeName);
// The primary language id of the user's interface language.
int SystemPrimaryLangId();

// The interface language number: from the stored "Language" when there is a readable one,
// else from systemLangId, which is then stored (first start). Without a store, or when it
// fails, the system language is used and nothing is stored.
int GetLanguage(ISettingsStore* settings, int systemLangId);
int GetLanguage(ISettingsStore* settings);

// Opens the language file of a number (none when it is missing) and reloads the named texts;
// the first call also reads SharedFolderPaths.
void LoadLanguage(int number);
// Reloads every named text from LanguageFile, starting from the built-in texts so that a key
// missing from the file never keeps a previous language's text; sets the web addresses of
// the loaded language, rebuilds the text-field captions and runs the text-field hook.
void LoadLanguageStrings();
// The language number last given to LoadLanguage (Russian, the built-in language, before).
int LoadedLanguage();

// Runs after every LoadLanguageStrings: the slide text fields register their caption reload here.
void SetInitTextFieldsHook(std::function<void()> hook);

// ---- Web addresses of the product's site, chosen by the interface language.

extern std::string URL_UPDATES, URL_MAIN, URL_SUPPORT, URL_SAMPLES, URL_CODECS, URL_HELP, URL_DVD_FOLDERS,
    URL_DVD_ISO, URL_DOWNLOAD;

enum class TSiteVariant { Russian, French, International, German };
// 1 French, 2 German, 5 Russian, anything else the international site.
TSiteVariant SiteVariantOf(int language);

// The hosts of the site variants, each an https (or http) address ending in "/". The German
// variant takes the international site except for its main and support pages.
struct TSiteHosts {
  std::string Russian = "https://www.lumetra.example/";
  std::string French = "https://fr.lumetra.example/";
  std::string International = "https://en.lumetra.example/";
  std::string GermanDistributor = "https://www.lumetra-vertrieb.example/";
};
// The hosts from the settings values "SiteRussian", "SiteFrench", "SiteInternational" and
// "SiteGerman"; a missing value or one that is no http(s) address keeps its default.
TSiteHosts ReadSiteHosts(const ISettingsStore& settings);
void SetSiteHosts(const TSiteHosts& hosts);
const TSiteHosts& SiteHosts();
// Sets the nine addresses to a variant of the current hosts.
void SetWebAddresses(TSiteVariant variant);

// ---- The user's shared media folders (shown under SHELL_VIDEO, SHELL_DOC, SHELL_IMAGES, SHELL_MUSIC).

enum : int { SHARED_VIDEO = 0, SHARED_DOC = 1, SHARED_IMAGES = 2, SHARED_MUSIC = 3 };
extern std::array<std::string, 4> SharedFolderPaths;
// The XDG user folders (videos, documents, pictures, music) from configHome/user-dirs.dirs;
// a folder not named there is home.
std::array<std::string, 4> ReadXdgUserDirs(const std::string& home, const std::string& configHome);
// Fills SharedFolderPaths from $HOME and $XDG_CONFIG_HOME (default $HOME/.config); the first
// LoadLanguage calls it.
void InitSharedFolderPaths();

}  // namespace lumetra
