#include "editor/commands/RememberedSettings.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/SafeFile.h"

namespace lumetra {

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
constexpr int kMaxPanelWidth = 16384;
}

TBrowserLayout LoadBrowserLayout(const ISettingsStore& store) {
  TBrowserLayout l;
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

bool SaveFavorites(ISettingsStore& store, const TFavorites& f) {
  if (f.Names.size() != f.Paths.size() || f.Names.size() > std::size_t(MaxFavorites)) return false;
  store.WriteString("FAVORITES", std::to_string(f.Names.size()));
  for (std::size_t i = 0; i < f.Names.size(); ++i) {
    store.WriteString("F_NAME" + std::to_string(i), f.Names[i]);
    store.WriteString("F_PATH" + std::to_string(i), f.Paths[i]);
  }
  return store.Flush();
}

bool TRecentProjects::Load(const ISettingsStore& store) {
  items_.clear();
  if (!store.ValueExists("Projects")) return true;
  // A count beyond the list's size is damage: the entries that are there are still read.
  const auto count = ReadIntegerIn(store, "Projects", 0, 1 << 20);
  if (!count) return false;
  for (int i = 0; i < *count && int(items_.size()) < MaxRecentProjects; ++i)
    if (auto p = store.ReadString("Project" + std::to_string(i)); p && !p->empty()) items_.push_back(*p);
  return true;
}

bool TRecentProjects::Save(ISettingsStore& store) const {
  store.WriteString("Projects", std::to_string(items_.size()));
  for (std::size_t i = 0; i < items_.size(); ++i) store.WriteString("Project" + std::to_string(i), items_[i]);
  return true;
}

bool TRecentProjects::Add(const std::string& fileName) {
  Remove(fileName);
  items_.insert(items_.begin(), fileName);
  if (items_.size() > std::size_t(MaxRecentProjects)) items_.resize(MaxRecentProjects);
  return true;
}

bool TRecentProjects::Remove(const std::string& fileName) {
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (*it == fileName) {
      items_.erase(it);
      return true;
    }
  return false;
}

std::string EscapeMenuText(const std::string& text) {
  std::string r;
  for (char c : text) {
    if (c == '&') r += '&';
    r += c;
  }
  return r;
}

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
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return x;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/share";
}

namespace {
// Writes text to path atomically unless it already holds that text; false on a failure.
bool WriteIfChanged(const std::filesystem::path& path, const std::string& text) {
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
