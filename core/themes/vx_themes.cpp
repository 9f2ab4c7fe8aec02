/*
 * Helpers for frame themes. They derive a theme's INI and mask paths from its picture path, list
 * groups and pictures under the program's Themes folder, load previews, look up group captions,
 * and map a transition onto one that a framed slide may use. ThemeSupportsAllEffects combines the
 * file check with ThemeIni's parser.
 */
#include "core/themes/vx_themes.h"

#include <QString>
#include <algorithm>
#include <filesystem>

#include "core/files/vx_filesystem.h"
#include "core/lang/NamedTexts.h"
#include "core/themes/ThemeIni.h"
#include "platform/ProgramPaths.h"
#include "platform/pictures/PictureLoader.h"

namespace lumetra {

namespace {
// Replaces the last three characters blindly, so "a.bmp" becomes "a.ini"; a path shorter than 3
// gives an empty string.
std::string ReplaceLastThree(std::string_view path, std::string_view with) {
  if (path.size() < 3) return {};
  return std::string(path.substr(0, path.size() - 3)) + std::string(with);
}

// The error_code overload turns a missing or unreachable path into false instead of an exception.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}
}  // namespace

std::string ThemeIniPath(std::string_view themeFile) {
  return ReplaceLastThree(themeFile, "ini");
}
std::string ThemeMaskPath(std::string_view themeFile) {
  return ReplaceLastThree(themeFile, "mask");
}

std::string ThemesFolder() {
  return ProgramDataDir() + "Themes/";
}

void ListThemeFolders(std::vector<std::string>& list) {
  list.clear();
  ListSubfolders(ThemesFolder(), list);
}

std::vector<std::string> ListThemeFiles(const std::string& folder) {
  std::vector<std::string> folders, names, out;
  const std::string dir = ThemesFolder() + folder + "/";
  // On failure the empty list is returned; otherwise each name gets the folder prefix to make a
  // full path.
  if (!ListImageFiles(dir, folders, names, -1)) return out;
  for (const std::string& n : names) out.push_back(dir + n);
  return out;
}

bool LoadThemePreview(TBitmap32& picture, int width, int height, const std::string& themeFile) {
  if (!IsFile(themeFile)) return false;
  try {
    // Negative sizes are passed as 0. Decoding into a local bitmap and moving it in only on
    // success leaves picture untouched on every failure.
    TBitmap32 b = LoadPicture(themeFile, std::max(width, 0), std::max(height, 0));
    if (b.Empty()) return false;
    picture = std::move(b);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string ThemeGroupCaption(const std::string& folder) {
  std::string key = "CAPTION_THEME_GROUP_";
  // "Old-Style 2" gives the key CAPTION_THEME_GROUP_OLD_STYLE_2; each non-ASCII byte becomes its
  // own "_".
  for (const char c : folder) {
    if (c >= 'a' && c <= 'z')
      key += char(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      key += c;
    else
      key += '_';
  }
  const std::string* caption = Texts().Find(key);
  // A caption that is missing or empty falls back to the folder name.
  return caption && !caption->empty() ? *caption : folder;
}

int ThemeFolderIndex(std::string_view themeFile, const std::vector<std::string>& items) {
  const std::string parent = ParentFolderPath(themeFile);
  // Drops the parent path's last character and takes what follows the last "/", so a parent of
  // "/x/Themes/Gold/" gives "Gold".
  if (parent.size() < 2) return -1;
  const std::string_view folder = std::string_view(parent).substr(0, parent.size() - 1);
  const std::size_t slash = folder.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
  // Comparing as QString makes the case-insensitive match cover non-ASCII letters, which an ASCII
  // fold would miss.
  const QString q = QString::fromUtf8(name.data(), qsizetype(name.size()));
  for (std::size_t i = 0; i < items.size(); ++i)
    if (QString::fromStdString(items[i]).compare(q, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

bool ThemeSupportsAllEffects(const std::string& themeFile) {
  if (!IsFile(themeFile)) return false;
  const auto ini = ReadThemeIniFile(ThemeIniPath(themeFile));
  return ini && ini->E;
}

int ThemeCompatibleEffect(int effect, IRandom& random) {
  // The clamp keeps the index inside ThemeEffects whatever Random returns.
  if (std::find(ThemeEffects.begin(), ThemeEffects.end(), effect) != ThemeEffects.end()) return effect;
  return ThemeEffects[std::size_t(
      std::clamp(random.Random(int(ThemeEffects.size())), 0, int(ThemeEffects.size()) - 1))];
}

}  // namespace lumetra
