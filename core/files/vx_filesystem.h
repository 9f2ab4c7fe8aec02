// File and folder services of the core: special folders, copying folders, listing
// sub-folders and picture files, and folder thumbnails for the photo browser.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pixels/Bitmap32.h"

namespace lumetra {

// Special folders, by the numbers the callers know them by. On this desktop they are the
// XDG user folders ($XDG_CONFIG_HOME/user-dirs.dirs) and base folders.
enum : int {
  CSIDL_PERSONAL = 0x05,          // documents
  CSIDL_MYMUSIC = 0x0D,           // music
  CSIDL_MYVIDEO = 0x0E,           // videos
  CSIDL_DESKTOPDIRECTORY = 0x10,  // desktop
  CSIDL_APPDATA = 0x1A,           // $XDG_DATA_HOME
  CSIDL_LOCAL_APPDATA = 0x1C,     // $XDG_DATA_HOME as well
  CSIDL_MYPICTURES = 0x27,        // pictures
  CSIDL_PROFILE = 0x28,           // $HOME
};

// The folder's path without a trailing '/'; empty when the folder is unknown, missing or there
// is no home folder. Only the data folder (CSIDL_APPDATA, CSIDL_LOCAL_APPDATA) is created
// when missing: nothing else is made in the user's home.
std::string GetSpecialFolder(int csidl);

// The value of one XDG user folder key (e.g. "XDG_PICTURES_DIR") in the text of a
// user-dirs.dirs file, with "$HOME" expanded; empty when the key is absent.
std::string ParseUserDirsValue(std::string_view fileText, std::string_view key, const std::string& home);

// Copies From into the folder To (created when missing). From is a file or a folder, or
// "folder/*" / "folder/*.*" for everything inside that folder (hidden entries included).
// An existing name is never overwritten: the copy takes "name (2).ext", "name (3).ext"...
// Symbolic links are copied as links, never followed; other special files are skipped.
// Returns 0 on success, else the errno of the first failure (the copy goes on past it).
int ShellCopy(const std::string& from, const std::string& to);

// The sub-folder names of folder (hidden ones left out), sorted without regard to case;
// false (and List untouched) when folder does not exist.
bool ListSubfolders(const std::string& folder, std::vector<std::string>& list);

// The lower-cased extension of fileName is one of the picture extensions (PictureExtensions(),
// the list the open-picture dialogs offer too).
bool IsImageFile(std::string_view fileName);
// A file dialog's filter as Qt's file dialogs read it: caption, a language text, without the
// pattern list it may carry at its end ("Music files (*.mp3;*.wav)"), then patterns, each once,
// in parentheses ("Music files (*.mp3 *.wav *.ogg)").
std::string FileDialogFilter(const std::string& caption, const std::vector<std::string>& patterns);
// The open-picture dialogs' filter: the title of CAPTION_IMG_FILTER with every picture
// extension, as Qt's file dialogs read it ("All pictures and photos (*.jpg *.jpeg ...)").
std::string PictureDialogFilter();

// Images := the names of the picture files of folder (hidden files left out), sorted
// without regard to case, then cut to the first max names (max < 0: all). Folders is
// only cleared: the browser fills it. False when folder does not exist.
bool ListImageFiles(const std::string& folder, std::vector<std::string>& folders,
                    std::vector<std::string>& images, int max);

// Path up to and including its last '/'; empty when it has none.
std::string ParentFolderPath(std::string_view path);

// The whole path of the file the kernel opens for a name a user or a program gives: a relative
// path is taken from base (empty: the working folder); the part up to the last ".." is resolved
// through the links (left as given when it cannot be), "." and repeated slashes are dropped. The
// names after the last ".." stay as given, the file's own name too (a link to a file stays a
// link), and the bytes of every name stay as they are; an empty path stays empty.
std::string WholeFilePath(const std::string& path, const std::string& base = {});

// 1 to 4 when name is the localised name of the shared videos, documents, pictures or
// music folder (SHELL_VIDEO, SHELL_DOC, SHELL_IMAGES, SHELL_MUSIC), else -1.
int SpecialFolderIndex(std::string_view name);

// The real path of shared folder 1 to 4 (the order of SpecialFolderIndex); empty otherwise.
std::string SharedFolderPath(int index);

// Sort order of every listing: case folded, then byte order so that it is total.
bool FileNameLess(const std::string& a, const std::string& b);

// Cells of a folder thumbnail, in pixels of the folder picture (right and bottom exclusive).
constexpr std::array<TRect, 4> FolderThumbnailCells = {TRect{12, 21, 91, 79}, TRect{96, 21, 175, 79},
                                                       TRect{12, 85, 91, 143}, TRect{96, 85, 175, 143}};

// Decodes a picture file, when possible near the wanted size (0 = full size); false or an
// exception when it cannot.
using TPictureLoadFn = std::function<bool(const std::string& path, int wantW, int wantH, TBitmap32& out)>;
// The picture loader's.
bool LoadPictureFile(const std::string& path, int wantW, int wantH, TBitmap32& out);

// A copy of the folder picture with up to four pictures of folder (ListImageFiles with
// max 4) drawn into the four cells, each fitted with its aspect kept and centred.
// Pictures that cannot be loaded leave their cell as it is.
TBitmap32 MakeFolderThumbnail(const std::string& folder, const TBitmap32& folderPicture,
                              const TPictureLoadFn& load = LoadPictureFile);

}  // namespace lumetra
