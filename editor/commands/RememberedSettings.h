// What the editor remembers between runs in the settings file: the folder browser's layout,
// the favourite folders, the recent projects; and the per-user registration of the project
// file type with the desktop.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/services/SettingsStore.h"

namespace lumetra {

// Ranges a stored value must lie in; a value outside is read as missing.
inline constexpr int MaxRecentProjects = 10;
inline constexpr int MaxFavorites = 1000;

// A whole number value, or nothing when it is missing, malformed or outside [min, max].
std::optional<int> ReadIntegerIn(const ISettingsStore& store, const std::string& name, int min, int max);

struct TBrowserLayout {
  std::optional<std::string> Path;
  std::optional<int> PanelW, ShellW;
};
// Widths outside what a screen can hold are read as missing.
TBrowserLayout LoadBrowserLayout(const ISettingsStore& store);
void SaveBrowserLayout(ISettingsStore& store, const std::string& path, int panelW, int shellW);

struct TFavorites {
  std::vector<std::string> Names, Paths;  // same length
  bool operator==(const TFavorites&) const = default;
};
// Favourites with both a name and a path; false when the count cannot be read.
bool LoadFavorites(const ISettingsStore& store, TFavorites& favorites);
// Stores favorites, merged with the favourites another program stored since this one loaded
// or saved stored (its favourites then): see MergeFavorites. On success both become the list
// the store then holds; false when it could not be written.
bool SaveFavorites(ISettingsStore& store, TFavorites& favorites, TFavorites& stored);
// The favourites after this program changed base into mine while the store came to hold now:
// mine when the store still holds base; otherwise now less the favourites this program removed,
// followed by those it added (a favourite is its name and path together).
TFavorites MergeFavorites(const TFavorites& base, const TFavorites& mine, const TFavorites& now);

// The recent projects, the most recent first, at most MaxRecentProjects. Paths compare exactly.
class TRecentProjects {
 public:
  const std::vector<std::string>& Items() const { return items_; }
  // False when the count cannot be read; the entries from "Project0" on are read all the same.
  bool Load(const ISettingsStore& store);
  // Stores the list at the store's next flush, merged with the list stored then: the projects
  // added here since the load go first, in this list's order, then the stored ones but those
  // removed here; at most MaxRecentProjects. Load again after the flush to see the merged list.
  bool Save(ISettingsStore& store) const;
  // Puts fileName first (moving an equal entry).
  bool Add(const std::string& fileName);
  // Removes the entry equal to fileName; true when there was one.
  bool Remove(const std::string& fileName);

  struct TMenuItem {
    std::string Caption;  // "&1. name" with "&" of the name doubled
    int Tag = 0;          // the entry's index in the list
  };
  // Menu items for the entries whose file exists, numbered from 1.
  std::vector<TMenuItem> MenuItems(const std::function<bool(const std::string&)>& fileExists) const;

 private:
  std::vector<std::string> items_;
  // Added or removed since the load (a path is in at most one of them).
  std::set<std::string> added_, removed_;
};

// A text shown as a menu caption: "&" doubled, so that it is not taken as an accelerator.
std::string EscapeMenuText(const std::string& text);

// Installs, for the current user, an XDG MIME package that names .qpz files and a desktop entry
// that opens them with the editor at exePath, under dataHome (XDG_DATA_HOME). Files that already
// hold the same text are left alone. False when a file could not be written.
bool RegisterProjectFileType(const std::string& dataHome, const std::string& exePath,
                             const std::string& iconPath);
// The desktop entry's Exec value for a program path: quoted as the desktop entry rules ask.
std::string DesktopExecLine(const std::string& exePath);
// $XDG_DATA_HOME, else $HOME/.local/share.
std::string XdgDataHome();

}  // namespace lumetra
