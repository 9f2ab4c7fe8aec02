// Frame themes: the theme files (picture, INI, mask), the groups in the program's "Themes"
// folder, and the transitions that suit a framed slide.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Clock.h"

namespace lumetra {

// The transitions (indexes into the table of 47) a framed slide may use; 45 is the plain
// cut, 46 the mask transition.
constexpr std::array<int, 28> ThemeEffects = {0,  1,  2,  4,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15,
                                              25, 26, 27, 28, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46};

// The theme picture's path with its last three characters replaced by "ini" or "mask"
// (Gold.png: Gold.ini and Gold.mask); empty for a path shorter than that.
std::string ThemeIniPath(std::string_view themeFile);
std::string ThemeMaskPath(std::string_view themeFile);

// The program's theme folder, with a trailing '/'.
std::string ThemesFolder();

// The group names: the sub-folders of the theme folder, sorted.
void ListThemeFolders(std::vector<std::string>& list);

// The name a group is shown under in the interface language: the named text
// CAPTION_THEME_GROUP_ + the folder's name in capitals (other characters than letters and digits
// as "_") when there is one, else the folder's own name.
std::string ThemeGroupCaption(const std::string& folder);

// The theme pictures of group folder (full paths, sorted): what the theme browser shows.
std::vector<std::string> ListThemeFiles(const std::string& folder);

// The theme picture decoded near width x height for a preview; false (picture untouched)
// when the file is missing or unreadable.
bool LoadThemePreview(TBitmap32& picture, int width, int height, const std::string& themeFile);

// Index in items of the name of the folder holding themeFile, compared without regard to
// case; -1 when absent.
int ThemeFolderIndex(std::string_view themeFile, const std::vector<std::string>& items);

// False when the picture or its INI does not exist; else the INI's Frame/E.
bool ThemeSupportsAllEffects(const std::string& themeFile);

// effect when a framed slide may use it, else one of ThemeEffects at random.
int ThemeCompatibleEffect(int effect, IRandom& random);

}  // namespace lumetra
