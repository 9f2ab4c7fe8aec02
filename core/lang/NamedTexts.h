// The named interface texts shown outside the forms, each with its built-in Russian text; a
// language file may replace them (core/lang/vx_localization.h loads it). Their names are the
// language file's keys. Only the language unit changes them: everyone else reads them, by name
// below or as one object (Texts()) handed to a unit.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace lumetra {

// Section "SHELL"
extern const std::string &SHELL_VIDEO, &SHELL_DOC, &SHELL_IMAGES, &SHELL_MUSIC;

// Section "Captions"
extern const std::string &CAPTION_CLOSE, &CAPTION_CANCEL, &CAPTION_SLIDE_NUM, &CAPTION_STATUS_SLIDE,
    &CAPTION_DEF_PROJECT_NAME, &CAPTION_FAVORITES_NAME, &CAPTION_FAVORITES_PATH, &CAPTION_QPZ_FILTER,
    &CAPTION_MAIN;
// Standard captions of the command buttons' kinds (help, all).
extern const std::string &CAPTION_BUTTON_HELP, &CAPTION_BUTTON_ALL;
// Slide text field captions.
extern const std::string &CAPTION_LABEL_CAPTION1, &CAPTION_LABEL_CAPTION2, &CAPTION_LABEL_CAPTION3,
    &CAPTION_LABEL_CAPTION4, &CAPTION_LABEL_CAPTION5, &CAPTION_LABEL_CAPTION6, &CAPTION_LABEL_CAPTION7,
    &CAPTION_LABEL_CAPTION8, &CAPTION_LABEL_CAPTION9, &CAPTION_LABEL_CAPTION10;

// Section "Messages"
extern const std::string &MSG_NOT_CHECK_UPDATES, &MSG_NONE_NEW_VERSION, &MSG_REPLAY_SHOW, &MSG_FILE_NOT_FOUND,
    &MSG_BAD_PROJECT_FORMAT, &MSG_ABORT_LOAD_PROJECT, &MSG_ERROR_WRITE, &MSG_NOT_LOAD_THEME,
    &MSG_TEMP_NO_LOAD1, &MSG_NOT_CREATE_TEMP, &MSG_NOT_FIND_APP_DATA, &MSG_NOT_READ_TEMP, &MSG_NOT_FILE_TEMP,
    &MSG_NOT_THUMB_TEMP, &MSG_NOT_WRITE_FAVORITES, &MSG_NOT_READ_FAVORITES, &MSG_NOT_FOUND_IMAGE_1,
    &MSG_NOT_FOUND_IMAGE_2, &MSG_NOT_FOUND_IMAGE_3, &MSG_NOT_FOUND_IMAGE_4;
// A picture file that turning would rob of part of what it holds (an animation's frames, samples
// of more than 8 bits, printing inks) is left as it is; this follows MSG_ERROR_WRITE.
extern const std::string& MSG_NOT_ROTATE_IMAGE;
// Why a picture file was not turned, one text for each thing the turn would lose (the file's
// name comes before it, after MSG_ERROR_WRITE): no writer for its kind of file, frames or pages,
// colour depth, printing inks, layers, a vector drawing, a camera's raw data, data stored with it
// that would no longer be true.
extern const std::string &MSG_NOT_ROTATE_FORMAT, &MSG_NOT_ROTATE_FRAMES, &MSG_NOT_ROTATE_DEPTH,
    &MSG_NOT_ROTATE_INKS, &MSG_NOT_ROTATE_LAYERS, &MSG_NOT_ROTATE_DRAWING, &MSG_NOT_ROTATE_CAMERA_DATA,
    &MSG_NOT_ROTATE_TAG;
// Why a picture file could not be turned, one text for each cause (the file's name comes before
// it, after MSG_ERROR_WRITE): damaged or unreadable, gone, not ours to read, read-only, not ours to
// replace or its folder not ours to write, on a read-only disk, on a full disk, any other failure.
extern const std::string &MSG_NOT_ROTATE_DAMAGED, &MSG_NOT_ROTATE_MISSING, &MSG_NOT_ROTATE_NOT_READABLE,
    &MSG_NOT_ROTATE_READ_ONLY, &MSG_NOT_ROTATE_NO_REPLACE, &MSG_NOT_ROTATE_READ_ONLY_DISK,
    &MSG_NOT_ROTATE_DISK_FULL, &MSG_NOT_ROTATE_FAILED;
// A photo that another program changed, replaced or moved while it was turned is not written over:
// what that program left under its name stays; this follows the file's name, after MSG_ERROR_WRITE.
extern const std::string& MSG_FILE_CHANGED_WHILE_TURNED;
// The settings file could not be read: it is left as it is (its path follows on a line of its own).
extern const std::string& MSG_NOT_READ_SETTINGS;
// A window program started where no display is named (neither X11 nor Wayland) ends with this.
extern const std::string& MSG_NO_DISPLAY;
// A window program whose display takes no connection or does not answer in time (a stopped X
// session, a dead forward, a compositor that hangs) ends with this (%s: the display, "DISPLAY=:35").
extern const std::string& MSG_NO_ANSWER;
// A window program asked for platforms Qt has no plugin for ends with this (%s: as they were asked
// for, "QT_QPA_PLATFORM=nonsense").
extern const std::string& MSG_NO_PLATFORM;
// Music files left out of the playlist because they are not regular files (a FIFO, a device, a
// folder); their names follow, one a line.
extern const std::string& MSG_MUSIC_NOT_REGULAR;
// The converter's music files that are not regular files (a FIFO, a device, a folder), left out of
// the video's music; their names follow, one a line.
extern const std::string& MSG_MUSIC_NOT_IN_VIDEO;
// The same for the music of a show program or a screensaver the editor wrote.
extern const std::string& MSG_MUSIC_NOT_IN_SHOW;
// A file or web address that is there but that no program on the desktop opens (the help with no
// handler for HTML pages); the path or address follows on a line of its own.
extern const std::string& MSG_NO_PROGRAM_OPENS;
extern const std::string& MSG_SHOW_NOT_STARTED;
// A file or folder the user asks to open that was there and is gone (a converted video deleted
// since); the path follows on a line of its own.
extern const std::string& MSG_NO_LONGER_THERE;
// Files or folders that are there but cannot be read or entered (EACCES); their names follow, one
// a line.
extern const std::string& MSG_ACCESS_DENIED;
// The desktop's opener ended by a signal (it crashed or was killed) instead of saying whether a
// program opened the file; the path or address follows on a line of its own.
extern const std::string& MSG_OPENER_ENDED_ABNORMALLY;
// The converter the editor started ended with a failure before its window came up; its path and
// why (FailureReason) follow, each on a line of its own. The show program's is MSG_SHOW_NOT_STARTED.
extern const std::string& MSG_CONVERTER_NOT_STARTED;
// Why a program ended with a failure where it said nothing: %d is its exit status; %s the signal
// that ended it, as its number and name ("11 (SIGSEGV)").
extern const std::string& MSG_EXIT_STATUS;
extern const std::string& MSG_ENDED_BY_SIGNAL;
// What became of a photo drawn as the placeholder (after MSG_NOT_FOUND_IMAGE_1 and its name) that
// is there but may not be read.
extern const std::string& MSG_NOT_FOUND_IMAGE_DENIED;
extern const std::string& MSG_LOAD_IN_PROGRESS;
// A caption text of a project read was cut (%d: the longest text kept, in characters); the places
// follow, one a line: the automatic text (CAPTION_AUTOTEXT_TEMPLATE) and slides by number.
extern const std::string &MSG_CAPTION_TEXT_CUT, &CAPTION_AUTOTEXT_TEMPLATE;
// A slide of a project read held more objects than a slide holds (%d: MaxSlideObjects) and kept
// its first ones; the slides follow by number, one a line.
extern const std::string& MSG_SLIDE_OBJECTS_CUT;
// The slide editor cannot add a caption to a slide that holds MaxSlideObjects (%d) objects.
extern const std::string& MSG_SLIDE_OBJECTS_FULL;
// A project too large for a file that opens again: the save writes nothing.
extern const std::string& MSG_PROJECT_TOO_LARGE;
// A template read held more objects than a slide holds (%d: MaxSlideObjects) and kept its first
// ones; the template's name follows on a line of its own.
extern const std::string& MSG_TEMPLATE_OBJECTS_CUT;

// ---- The remaining named texts, by section (in the order the language file lists them).

// Section "Captions"
extern const std::string &CAPTION_DURATION_MUSIC, &CAPTION_DURATION_SHOW, &CAPTION_DEFAULT_ICON,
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
// The names of the shipped frame theme groups: CAPTION_THEME_GROUP_ + the folder's name.
extern const std::string &CAPTION_THEME_GROUP_CLASSIC, &CAPTION_THEME_GROUP_FILM, &CAPTION_THEME_GROUP_SOFT;
// The descriptions of the converter's presets for iPhone 4, iPad and PSP.
extern const std::string &CAPTION_MEMO_IPHONE_4, &CAPTION_MEMO_IPAD, &CAPTION_MEMO_PSP;

// Section "PasswordForm"
extern const std::string &PasswordForm_Caption, &PasswordForm_Label1_Caption;

// Section "AboutForm"
extern const std::string &AboutForm_Caption, &AboutForm_Label8_Caption, &AboutForm_Label9_Caption,
    &AboutForm_Label4_Caption;

// Section "VERSION235"
extern const std::string &CAPTION_EXCEPTION_1, &CAPTION_EXCEPTION_2, &CAPTION_TIME_LEFT;

// Section "Messages"
extern const std::string &MSG_NOT_OPEN_MUSIC, &MSG_ICON_NOT_FOUND, &MSG_CLEAR_MUSIC, &MSG_MUSIC_SYNC_TEXT_1,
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
extern const std::string& MSG_OUT_OF_RESOURCES;

// Section "VERSION255"
extern const std::string& MSG_DVD_NOT_FOUND;

// Section "Messages"
extern const std::string& MSG_NOT_CREATE_TEMPLATE_FOLDER;
extern const std::string& MSG_DVD_STOPPED;
extern const std::string& MSG_FILE_REPLACE;
extern const std::string& MSG_VIDEO_STOPPED;
extern const std::string& MSG_VIDEO_STREAM_ERROR;
// A video conversion refused before encoding: the show has no slide to show.
extern const std::string& MSG_VIDEO_NO_SLIDE;
// The password dialog's wrong-password message, also carried into show files for the players.
extern const std::string& MSG_ERROR_PASSWORD;
// The music player's "no audio output" error as the error window reports it.
extern const std::string& MSG_AUDIO_NOT_FOUND;
// The last line of a long list of missing project files: how many more are missing (a number
// follows).
extern const std::string& MSG_NOT_ALL_FILES_MORE;

// The photo browser's trash question and properties window.
extern const std::string &CAPTION_PROPERTIES, &CAPTION_PROP_NAME, &CAPTION_PROP_FOLDER, &CAPTION_PROP_SIZE,
    &CAPTION_PROP_BYTES, &CAPTION_PROP_DIMENSIONS, &CAPTION_PROP_TAKEN, &CAPTION_PROP_MODIFIED;
extern const std::string &MSG_MOVE_TO_TRASH, &MSG_TRASH_UNAVAILABLE;

// Section "SHELL": the desktop and home folder above the editor's folder tree.
extern const std::string &SHELL_DESKTOP, &SHELL_HOME;

// ---- The texts as one object

// The values of every named text. The texts in force are one such object, reached read-only
// through Texts() (only the language unit changes them); the named texts above are its values
// under their names (they keep their addresses for the life of the program). A unit handed a
// const TLocalizedTexts& reads its texts by their keys. A copy is a value of its own: a test
// makes texts of its own from one and puts them in force with TScopedLocalizedTexts.
class TLocalizedTexts {
 public:
  // The built-in (Russian) texts.
  static const TLocalizedTexts& Builtin();
  // The text of a named text's key (e.g. "MSG_FILE_NOT_FOUND"); nullptr for no such key.
  const std::string* Find(std::string_view key) const;
  // The same, "" for no such key.
  const std::string& Text(std::string_view key) const;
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
// The texts in force, read-only.
const TLocalizedTexts& Texts();

// Puts texts in force for its lifetime and the previous ones back after it (tests).
class TScopedLocalizedTexts {
 public:
  explicit TScopedLocalizedTexts(const TLocalizedTexts& texts);
  ~TScopedLocalizedTexts();
  TScopedLocalizedTexts(const TScopedLocalizedTexts&) = delete;
  TScopedLocalizedTexts& operator=(const TScopedLocalizedTexts&) = delete;

 private:
  TLocalizedTexts saved_;
};

}  // namespace lumetra
