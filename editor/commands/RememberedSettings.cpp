/*
 * Keeps the editor's remembered values in an ISettingsStore. Whole numbers pass through
 * ReadIntegerIn's range check. The favourites and the recent projects are stored as a count plus
 * values named name+i, and they are rewritten inside MergeList callbacks: each callback reloads
 * what the store holds at that point, merges it with this program's changes, writes the result and
 * deletes the indexed values left over from a longer list. Registering the project type writes a
 * MIME package and a desktop entry, leaving alone any file that already holds the same text.
 */
#include "editor/commands/RememberedSettings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/SafeFile.h"

namespace lumetra {

// The text is parsed as a long long, so a number beyond int's range still reaches the min/max
// check instead of being truncated. Leading spaces are skipped but trailing text is not: " 42"
// gives 42, while "42x", "+5" and "" give nothing.
std::optional<int> ReadIntegerIn(const ISettingsStore& store, const std::string& name, int min, int max) {
  const auto text = store.ReadString(name);
  if (!text) return std::nullopt;
  long long v = 0;
  const char* first = text->data();
  const char* last = first + text->size();
  while (first < last && *first == ' ') ++first;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  if (v < min || v > max) return std::nullopt;
  return static_cast<int>(v);
}

namespace {
// A stored panel width above this is read as missing.
constexpr int kMaxPanelWidth = 16384;
}

TBrowserLayout LoadBrowserLayout(const ISettingsStore& store) {
  TBrowserLayout l;
  // An empty stored path leaves Path unset, exactly as a missing one does.
  if (auto p = store.ReadString("Path"); p && !p->empty()) l.Path = *p;
  l.PanelW = ReadIntegerIn(store, "PanelW", 0, kMaxPanelWidth);
  l.ShellW = ReadIntegerIn(store, "ShellW", 0, kMaxPanelWidth);
  return l;
}

void SaveBrowserLayout(ISettingsStore& store, const std::string& path, int panelW, int shellW) {
  store.WriteString("Path", path);
  store.WriteString("PanelW", std::to_string(panelW));
  store.WriteString("ShellW", std::to_string(shellW));
}

// f is emptied first. A count outside 0..MaxFavorites reads no entries and returns false. A
// missing count returns true with an empty list. Entries lacking a name or a path are skipped, so
// the loaded list has no gaps.
bool LoadFavorites(const ISettingsStore& store, TFavorites& f) {
  f = {};
  bool ok = true;
  int n = 0;
  if (store.ValueExists("FAVORITES")) {
    const auto count = ReadIntegerIn(store, "FAVORITES", 0, MaxFavorites);
    ok = count.has_value();
    n = count.value_or(0);
  }
  for (int i = 0; i < n; ++i) {
    const std::string name = store.ReadString("F_NAME" + std::to_string(i)).value_or("");
    const std::string path = store.ReadString("F_PATH" + std::to_string(i)).value_or("");
    if (!name.empty() && !path.empty()) {
      f.Names.push_back(name);
      f.Paths.push_back(path);
    }
  }
  return ok;
}

namespace {

// Removes the values name + i that a longer list left beyond count: up to the count it stored
// (a damaged count goes no further than kMaxStaleEntries) and on as long as they follow without
// a gap.
constexpr int kMaxStaleEntries = 4096;
// Example: with count 2 and storedCount 5, this deletes entries 2, 3 and 4, then goes on deleting
// 5, 6 and so on while they exist.
void RemoveIndexedFrom(ISettingsStore& store, const std::string& name, int count, int storedCount) {
  for (int i = count;
       i < std::min(storedCount, kMaxStaleEntries) || store.ValueExists(name + std::to_string(i)); ++i)
    store.DeleteValue(name + std::to_string(i));
}

void WriteFavorites(ISettingsStore& store, const TFavorites& f) {
  const int n = int(f.Names.size());
  // The old count is read before the new one overwrites it; the cleanup below needs it.
  const int stored = ReadIntegerIn(store, "FAVORITES", 0, MaxFavorites).value_or(0);
  store.WriteString("FAVORITES", std::to_string(n));
  for (int i = 0; i < n; ++i) {
    store.WriteString("F_NAME" + std::to_string(i), f.Names[std::size_t(i)]);
    store.WriteString("F_PATH" + std::to_string(i), f.Paths[std::size_t(i)]);
  }
  RemoveIndexedFrom(store, "F_NAME", n, stored);
  RemoveIndexedFrom(store, "F_PATH", n, stored);
}

bool HasFavorite(const TFavorites& f, const std::string& name, const std::string& path) {
  for (std::size_t i = 0; i < f.Names.size(); ++i)
    if (f.Names[i] == name && f.Paths[i] == path) return true;
  return false;
}

}  // namespace

// Example: base {A,B}, mine {A,C}, now {A,B,D}. From now, A is kept (still in mine), B is dropped
// (removed here) and D is kept (added elsewhere). From mine, C is appended (added here). The
// result is {A,D,C}, capped at MaxFavorites.
TFavorites MergeFavorites(const TFavorites& base, const TFavorites& mine, const TFavorites& now) {
  if (now == base) return mine;
  TFavorites r;
  const auto add = [&r](const std::string& name, const std::string& path) {
    if (r.Names.size() >= std::size_t(MaxFavorites)) return;
    r.Names.push_back(name);
    r.Paths.push_back(path);
  };
  for (std::size_t i = 0; i < now.Names.size(); ++i)
    if (!HasFavorite(base, now.Names[i], now.Paths[i]) || HasFavorite(mine, now.Names[i], now.Paths[i]))
      add(now.Names[i], now.Paths[i]);
  for (std::size_t i = 0; i < mine.Names.size(); ++i)
    if (!HasFavorite(base, mine.Names[i], mine.Paths[i]) && !HasFavorite(r, mine.Names[i], mine.Paths[i]))
      add(mine.Names[i], mine.Paths[i]);
  return r;
}

bool SaveFavorites(ISettingsStore& store, TFavorites& favorites, TFavorites& stored) {
  // Lists of unequal length or over the limit are refused before anything is written.
  if (favorites.Names.size() != favorites.Paths.size() || favorites.Names.size() > std::size_t(MaxFavorites))
    return false;
  // The callback captures copies, so it does not depend on the caller's references when the store
  // runs it.
  store.MergeList("FAVORITES", [base = stored, mine = favorites](ISettingsStore& values) {
    TFavorites now;
    LoadFavorites(values, now);
    WriteFavorites(values, MergeFavorites(base, mine, now));
  });
  // After the flush both lists are reloaded from the store, so favorites and stored hold the same
  // merged list.
  if (!store.Flush()) return false;
  LoadFavorites(store, favorites);
  stored = favorites;
  return true;
}

// Clearing added_ and removed_ here makes them record changes since this load.
bool TRecentProjects::Load(const ISettingsStore& store) {
  items_.clear();
  added_.clear();
  removed_.clear();
  if (!store.ValueExists("Projects")) return true;
  // A count beyond the list's size is damage: the entries that are there are still read. So are
  // they under a count that cannot be read (not a number, negative, beyond any list): those from
  // "Project0" on up to the first one missing, so that the next save keeps them.
  const auto count = ReadIntegerIn(store, "Projects", 0, 1 << 20);
  // With a readable count, missing entries below it are simply skipped. Without one, reading stops
  // at the first missing "Project"+i. At most MaxRecentProjects entries are kept either way.
  for (int i = 0; count ? i < *count : store.ValueExists("Project" + std::to_string(i)); ++i) {
    if (int(items_.size()) >= MaxRecentProjects) break;
    if (auto p = store.ReadString("Project" + std::to_string(i)); p && !p->empty()) items_.push_back(*p);
  }
  return count.has_value();
}

bool TRecentProjects::Save(ISettingsStore& store) const {
  // Example: mine [X,A] with added {X}, and the store now holds [B,A]. X comes first, then B and
  // A; A is not repeated. The result is [X,B,A]. The return value is always true.
  store.MergeList("Projects", [mine = items_, added = added_, removed = removed_](ISettingsStore& values) {
    const int storedCount = ReadIntegerIn(values, "Projects", 0, 1 << 20).value_or(0);
    TRecentProjects now;
    now.Load(values);
    std::vector<std::string> merged;
    const auto add = [&merged](const std::string& p) {
      if (merged.size() < std::size_t(MaxRecentProjects) &&
          std::find(merged.begin(), merged.end(), p) == merged.end())
        merged.push_back(p);
    };
    for (const std::string& p : mine)
      if (added.count(p)) add(p);
    for (const std::string& p : now.items_)
      if (!removed.count(p)) add(p);
    const int n = int(merged.size());
    values.WriteString("Projects", std::to_string(n));
    for (int i = 0; i < n; ++i) values.WriteString("Project" + std::to_string(i), merged[std::size_t(i)]);
    RemoveIndexedFrom(values, "Project", n, storedCount);
  });
  return true;
}

// Remove moves an existing entry and records it in removed_. The next lines move it to added_, so
// the path ends up in only one set. Entries cut off by the resize are not recorded in removed_.
bool TRecentProjects::Add(const std::string& fileName) {
  Remove(fileName);
  items_.insert(items_.begin(), fileName);
  added_.insert(fileName);
  removed_.erase(fileName);
  if (items_.size() > std::size_t(MaxRecentProjects)) items_.resize(MaxRecentProjects);
  return true;
}

bool TRecentProjects::Remove(const std::string& fileName) {
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (*it == fileName) {
      items_.erase(it);
      removed_.insert(fileName);
      added_.erase(fileName);
      return true;
    }
  return false;
}

// "a&b" becomes "a&&b".
std::string EscapeMenuText(const std::string& text) {
  std::string r;
  for (char c : text) {
    if (c == '&') r += '&';
    r += c;
  }
  return r;
}

// Tag is the index in items_, not the displayed number. With [a,b,c] and b missing, the items are
// "&1. a" with tag 0 and "&2. c" with tag 2.
std::vector<TRecentProjects::TMenuItem> TRecentProjects::MenuItems(
    const std::function<bool(const std::string&)>& fileExists) const {
  std::vector<TMenuItem> r;
  int counter = 1;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!fileExists(items_[i])) continue;
    const std::string name = std::filesystem::path(items_[i]).filename().string();
    r.push_back({"&" + std::to_string(counter) + ". " + EscapeMenuText(name), int(i)});
    ++counter;
  }
  return r;
}

// Example: /opt/my$app becomes "/opt/my\\$app" %f, with the quotes included: first the $ gets a
// backslash, then that backslash is doubled. The % of the trailing %f is added after the loop, so
// it is not doubled.
std::string DesktopExecLine(const std::string& exePath) {
  // Inside the quotes ", `, $ and \ are escaped with a backslash; "%" is doubled; then the
  // string escape of the key file doubles every backslash.
  std::string quoted = "\"";
  for (char c : exePath) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += "\" %f";
  std::string r;
  for (char c : quoted) {
    if (c == '\\') r += '\\';
    r += c;
  }
  return r;
}

std::string XdgDataHome() {
  // An XDG_DATA_HOME that does not start with '/' is ignored. Without HOME the result is
  // "/.local/share".
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return x;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/share";
}

namespace {
// Writes text to path atomically unless it already holds that text; false on a failure.
bool WriteIfChanged(const std::filesystem::path& path, const std::string& text) {
  // The whole existing file is compared with text. If the directories cannot be created, that
  // error is ignored here, and the write's own failure is what returns false.
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream old;
    old << in.rdbuf();
    if (old.str() == text) return true;
  }
  std::filesystem::create_directories(path.parent_path(), ec);
  try {
    WriteFileSafely(path.string(), text);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}
}  // namespace

// iconPath goes into the entry as it is, with no escaping. Both files are attempted even when the
// first one fails.
bool RegisterProjectFileType(const std::string& dataHome, const std::string& exePath,
                             const std::string& iconPath) {
  // A line break would end the key early and could add keys of its own.
  if (exePath.find_first_of("\r\n") != std::string::npos ||
      iconPath.find_first_of("\r\n") != std::string::npos)
    return false;
  const std::filesystem::path base(dataHome);
  const std::string mime =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"application/x-lumetra-project\">\n"
      "    <comment>Lumetra Project</comment>\n"
      "    <glob pattern=\"*.qpz\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  std::string desktop =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Lumetra\n"
      "Comment=Photo slide shows\n"
      "Exec=" +
      DesktopExecLine(exePath) + "\n";
  if (!iconPath.empty()) desktop += "Icon=" + iconPath + "\n";
  desktop +=
      "MimeType=application/x-lumetra-project;\n"
      "Terminal=false\n"
      "Categories=Graphics;Photography;\n";
  const bool a = WriteIfChanged(base / "mime" / "packages" / "lumetra-project.xml", mime);
  const bool b = WriteIfChanged(base / "applications" / "lumetra.desktop", desktop);
  return a && b;
}

}  // namespace lumetra
