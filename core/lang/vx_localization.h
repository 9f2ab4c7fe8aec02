// Named interface texts shown outside the forms, each with its built-in Russian text, held as
// one object (LocalizedTexts()); a language file may replace them (LoadLanguageStrings).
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

// Section "SHELL"
extern std::string &SHELL_VIDEO, &SHELL_DOC, &SHELL_IMAGES, &SHELL_MUSIC;

// Section "Captions"
extern std::string &CAPTION_CLOSE, &CAPTION_CANCEL, &CAPTION_SLIDE_NUM, &CAPTION_STATUS_SLIDE,
    &CAPTION_DEF_PROJECT_NAME, &CAPTION_FAVORITES_NAME, &CAPTION_FAVORITES_PATH, &CAPTION_QPZ_FILTER,
    &CAPTION_MAIN;
// Standard captions of the command buttons' kinds (help, all).
extern std::string &CAPTION_BUTTON_HELP, &CAPTION_BUTTON_ALL;
// Slide text field captions.
extern std::string &CAPTION_LABEL_CAPTION1, &CAPTION_LABEL_CAPTION2, &CAPTION_LABEL_CAPTION3,
    &CAPTION_LABEL_CAPTION4, &CAPTION_LABEL_CAPTION5, &CAPTION_LABEL_CAPTION6, &CAPTION_LABEL_CAPTION7,
    &CAPTION_LABEL_CAPTION8, &CAPTION_LABEL_CAPTION9, &CAPTION_LABEL_CAPTION10;

// Section "Messages"
extern std::string &MSG_NOT_CHECK_UPDATES, &MSG_NONE_NEW_VERSION, &MSG_REPLAY_SHOW, &MSG_FILE_NOT_FOUND,
    &MSG_BAD_PROJECT_FORMAT, &MSG_ABORT_LOAD_PROJECT, &MSG_ERROR_WRITE, &MSG_NOT_LOAD_THEME,
    &MSG_TEMP_NO_LOAD1, &MSG_NOT_CREATE_TEMP, &MSG_NOT_FIND_APP_DATA, &MSG_NOT_READ_TEMP, &MSG_NOT_FILE_TEMP,
    &MSG_NOT_THUMB_TEMP, &MSG_NOT_WRITE_FAVORITES, &MSG_NOT_READ_FAVORITES, &MSG_NOT_FOUND_IMAGE_1,
    &MSG_NOT_FOUND_IMAGE_2, &MSG_NOT_FOUND_IMAGE_3, &MSG_NOT_FOUND_IMAGE_4;
extern std::string& MSG_LOAD_IN_PROGRESS;

// ---- The remaining named texts, by section (in the order the language file lists them).

// Section "Captions"
extern std::string &CAPTION_DURATION_MUSIC, &CAPTION_DURATION_SHOW, &CAPTION_DEFAULT_ICON,
    &CAPTION_HIDE_AUTOTEXT, &CAPTION_SHOW_AUTOTEXT, &CAPTION_SCREEN_PROPORTION, &CAPTION_MUSIC_FILE,
    &CAPTION_DURATION, &CAPTION_COUNT_NULL, &CAPTION_DELAY_EFFECT, &CAPTION_DELAY_SLIDE, &CAPTION_EDIT_EFFECT,
    &CAPTION_EDIT_SLIDE, &CAPTION_SCREENS, &CAPTION_FIT_TEXT, &CAPTION_BUTTON_FIT, &CAPTION_TEMP_MY,
    &CAPTION_TEXT_DEF, &CAPTION_EDIT_TEMP, &CAPTION_SET_THEMES, &CAPTION_SIZE, &CAPTION_QUALITY,
    &CAPTION_NO_DVD_QUALITY, &CAPTION_NOMENU, &CAPTION_MEMO_XVID_1, &CAPTION_MEMO_XVID_2,
    &CAPTION_MEMO_DIVX_1, &CAPTION_MEMO_DIVX_2, &CAPTION_MEMO_X264_1, &CAPTION_MEMO_X264_2,
    &CAPTION_MEMO_HD_1080, &CAPTION_MEMO_HD_7201, &CAPTION_MEMO_HD_7202, &CAPTION_MEMO_YOU_TUBE_1,
    &CAPTION_MEMO_YOU_TUBE_2, &CAPTION_MEMO_YOU_TUBE_3, &CAPTION_DELETE_BORDERS, &CAPTION_MEMO_USER_VIDEO_1,
    &CAPTION_MEMO_IPOD, &CAPTION_MEMO_IPHONE, &CAPTION_MEMO_PHONE_176, &CAPTION_MEMO_PHONE_320,
    &CAPTION_MEMO_PHONE_320_2, &CAPTION_MEMO_PHONE_640, &CAPTION_MEMO_USER_VIDEO_2, &CAPTION_MEMO_DVD_1,
    &CAPTION_MEMO_DVD_2, &CAPTION_MEMO_DVD_3, &CAPTION_NEXT, &CAPTION_BACK, &CAPTION_STOP, &CAPTION_CONVERT,
    &CAPTION_WRITEDVD, &CAPTION_DVD_NOT_SUPPORT, &CAPTION_DVD_BAD_DISC, &CAPTION_DVD_NONE_DISC,
    &CAPTION_DVD_OPEN_DISC, &CAPTION_DVD_OPEN_PATHS, &CAPTION_DVD_OPEN_ISO, &CAPTION_STOPED,
    &CAPTION_ITEM_AVI_1, &CAPTION_ITEM_AVI_2, &CAPTION_ITEM_AVI_3, &CAPTION_ITEM_USER, &CAPTION_ELAPS_TIME,
    &CAPTION_AVI_FILTER, &CAPTION_MP4_FILTER, &CAPTION_ITEM_HD_1, &CAPTION_ITEM_HD_2, &CAPTION_ITEM_HD_3,
    &CAPTION_ITEM_YT_1, &CAPTION_ITEM_YT_2, &CAPTION_ITEM_YT_3, &CAPTION_ITEM_APPLE_1, &CAPTION_ITEM_APPLE_2,
    &CAPTION_ITEM_APPLE_3, &CAPTION_ITEM_APPLE_4, &CAPTION_ITEM_PHONE_1, &CAPTION_ITEM_PHONE_2,
    &CAPTION_ITEM_PHONE_3, &CAPTION_ITEM_PHONE_4, &CAPTION_ITEM_DVD_1, &CAPTION_ITEM_DVD_2,
    &CAPTION_MY_TEMP_DVD, &CAPTION_FILTER_ISO, &CAPTION_EXIF_COMMENT_DEF, &CAPTION_EXIF_DESCRIP_DEF,
    &CAPTION_ITEM_PHONE_5, &CAPTION_ITEM_PHONE_6, &CAPTION_ITEM_PHONE_7, &CAPTION_3GP_FILTER,
    &CAPTION_MEMO_3GP_128, &CAPTION_MEMO_3GP_176, &CAPTION_MEMO_3GP_352, &CAPTION_ALL_FILTER,
    &CAPTION_EXE_FILTER, &CAPTION_SCR_FILTER, &CAPTION_IMG_FILTER, &CAPTION_MUS_FILTER, &CAPTION_IMG_2_FILTER,
    &CAPTION_ICO_FILTER, &CAPTION_INFO_1, &CAPTION_ITEM_VIMEO_1, &CAPTION_ITEM_VIMEO_2, &CAPTION_ITEM_VIMEO_3,
    &CAPTION_VIDEO_KONTAKT, &CAPTION_VIDEO_VIMEO, &CAPTION_MEMO_YOU_VIMEO_1, &CAPTION_MEMO_YOU_VIMEO_2,
    &CAPTION_MEMO_YOU_VIMEO_3;

// Section "PasswordForm"
extern std::string &PasswordForm_Caption, &PasswordForm_Label1_Caption;

// Section "AboutForm"
extern std::string &AboutForm_Caption, &AboutForm_Label8_Caption, &AboutForm_Label9_Caption,
    &AboutForm_Label4_Caption;

// Section "VERSION235"
extern std::string &CAPTION_EXCEPTION_1, &CAPTION_EXCEPTION_2, &CAPTION_TIME_LEFT;

// Section "Messages"
extern std::string &MSG_NOT_OPEN_MUSIC, &MSG_ICON_NOT_FOUND, &MSG_CLEAR_MUSIC, &MSG_MUSIC_SYNC_TEXT_1,
    &MSG_MUSIC_SYNC_TEXT_2, &MSG_PATH_NOT_FOUND, &MSG_PROJECT_CHANGE, &MSG_DEL_ALL_SLIDES, &MSG_APPLY_THEME,
    &MSG_DELETE_TEMPLATE_1, &MSG_DELETE_TEMPLATE_2, &MSG_NOT_FOUND_QPZEXE, &MSG_SAVE_PROJECT,
    &MSG_FILE_INVALIDE_CHAR, &MSG_TEMP_REPLACE, &MSG_TEMP_DEFAULT, &MSG_EDIT_AUTOTEXT_1, &MSG_EDIT_AUTOTEXT_2,
    &MSG_DEL_IMG_SLIDE, &MSG_SLIDE_CHANGE, &MSG_TEXTURE_NO_LOAD, &MSG_TEMP_SAVE, &MSG_TEMP_NO_LOAD2,
    &MSG_NOT_ALL_FILES, &MSG_DVD_NOT_ADD, &MSG_DVD_COMPLETE, &MSG_DVD_ERROR, &MSG_DVD_NOT_REC,
    &MSG_UPDATE_ICON, &MSG_NOT_SAVE_FILE, &MSG_NOT_REPLACE_FILE, &MSG_ERROR_READ, &MSG_BAD_SETTINGS_1,
    &MSG_BAD_SETTINGS_2, &MSG_BAD_SETTINGS_3, &MSG_BAD_SETTINGS_4, &MSG_BAD_SETTINGS_5, &MSG_STOP_VIDEO,
    &MSG_NONE_DEVICES, &MSG_TEMP_ADD, &MSG_TEMP_DVD_DEL, &MSG_TEMP_DVD_NOT_DEL, &MSG_VID_CONVERT_FINAL,
    &MSG_DVD_OCX_NONE, &MSG_DVD_NOT_INIT;

// Section "VERSION245"
extern std::string& MSG_OUT_OF_RESOURCES;

// Section "VERSION255"
extern std::string& MSG_DVD_NOT_FOUND;

// Section "Messages"
extern std::string& MSG_NOT_CREATE_TEMPLATE_FOLDER;
extern std::string& MSG_DVD_STOPPED;
extern std::string& MSG_FILE_REPLACE;
extern std::string& MSG_VIDEO_STOPPED;
extern std::string& MSG_VIDEO_STREAM_ERROR;
// The password dialog's wrong-password message, also carried into show files for the players.
extern std::string& MSG_ERROR_PASSWORD;
// The music player's "no audio output" error as the error window reports it.
extern std::string& MSG_AUDIO_NOT_FOUND;

// The photo browser's trash question and properties window.
extern std::string &CAPTION_PROPERTIES, &CAPTION_PROP_NAME, &CAPTION_PROP_FOLDER, &CAPTION_PROP_SIZE,
    &CAPTION_PROP_BYTES, &CAPTION_PROP_DIMENSIONS, &CAPTION_PROP_TAKEN, &CAPTION_PROP_MODIFIED;
extern std::string &MSG_MOVE_TO_TRASH, &MSG_TRASH_UNAVAILABLE;

// Section "SHELL": the desktop and home folder above the editor's folder tree.
extern std::string &SHELL_DESKTOP, &SHELL_HOME;

// ---- Named texts as a table: LoadLanguageStrings reads them, tools dump them.

struct TNamedText {
  const char* Section;
  const char* Key;
  std::string* Value;
};
// Every named text above, in the order the language file lists them.
const std::vector<TNamedText>& NamedTexts();
// The built-in (Russian) text of NamedTexts()[index].
const std::string& BuiltinNamedText(std::size_t index);
// Puts every named text back to its built-in text.
void ResetNamedTexts();

// ---- The texts as one object

// The values of every named text. The texts in force are one such object, reached through
// LocalizedTexts(); the named variables above are its values under their names (they keep
// their addresses for the life of the program). A copy is a value of its own: a test makes
// texts of its own from one and puts them in force with TScopedLocalizedTexts.
class TLocalizedTexts {
 public:
  // The built-in (Russian) texts.
  static const TLocalizedTexts& Builtin();
  // The text of a named text's key (e.g. "MSG_FILE_NOT_FOUND"); nullptr for no such key.
  const std::string* Find(std::string_view key) const;
  // Sets the text of a key; false for no such key.
  bool Set(std::string_view key, std::string value);
  // Takes every text of other; the strings keep their addresses.
  void AssignFrom(const TLocalizedTexts& other);

 private:
  friend std::string& RegisterNamedText(const char* builtin);
  friend TLocalizedTexts& LocalizedTexts();
  TLocalizedTexts() = default;
  static TLocalizedTexts& BuiltinStore();
  // The position in values_ of a key; -1 for none.
  static int IndexOfKey(std::string_view key);
  std::deque<std::string> values_;  // in the order the named texts are defined
};
// The texts in force.
TLocalizedTexts& LocalizedTexts();
// Defines a named text with its built-in text (vx_localization.cpp only).
std::string& RegisterNamedText(const char* builtin);

// Puts texts in force for its lifetime and the previous ones back after it (tests).
class TScopedLocalizedTexts {
 public:
  explicit TScopedLocalizedTexts(const TLocalizedTexts& texts) : saved_(LocalizedTexts()) {
    LocalizedTexts().AssignFrom(texts);
  }
  ~TScopedLocalizedTexts() { LocalizedTexts().AssignFrom(saved_); }
  TScopedLocalizedTexts(const TScopedLocalizedTexts&) = delete;
  TScopedLocalizedTexts& operator=(const TScopedLocalizedTexts&) = delete;

 private:
  TLocalizedTexts saved_;
};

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
