#include "core/services/vx_registry.h"

#include <sys/stat.h>

#include <QSaveFile>
#include <QString>
#include <cstdlib>
#include <fstream>

#include "core/xml/XmlValues.h"

namespace lumetra {

namespace {

// Keys escape "=" too ("\\q"), so that the first "=" of a line always ends the key.
std::string Escape(const std::string& s, bool key = false) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (key && c == '=') {
      out += "\\q";
      continue;
    }
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n == 'q' ? '=' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool MakeFolder(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  return ::mkdir(path.c_str(), 0700) == 0;
}

}  // namespace

bool TSettingsFile::Open(const std::string& path) {
  path_ = path;
  values_.clear();
  dirty_ = false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;  // nothing stored yet
  if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kMaxFileSize) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    values_[Unescape(std::string_view(line).substr(0, eq))] = Unescape(std::string_view(line).substr(eq + 1));
  }
  return true;
}

std::optional<std::string> TSettingsFile::ReadString(const std::string& name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void TSettingsFile::WriteString(const std::string& name, const std::string& value) {
  if (name.empty()) return;
  auto [it, inserted] = values_.try_emplace(name, value);
  if (!inserted) {
    if (it->second == value) return;
    it->second = value;
  }
  dirty_ = true;
}

void TSettingsFile::DeleteValue(const std::string& name) {
  if (values_.erase(name)) dirty_ = true;
}

std::optional<int> TSettingsFile::ReadInteger(const std::string& name) const {
  const auto s = ReadString(name);
  if (!s) return std::nullopt;
  const auto v = ParseXmlInt(*s);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<int>(*v);
}

void TSettingsFile::WriteInteger(const std::string& name, int value) {
  WriteString(name, std::to_string(value));
}

bool TSettingsFile::Flush() {
  if (!dirty_) return true;
  if (path_.empty()) return false;
  std::string text = "# Lumetra settings\n";
  for (const auto& [k, v] : values_) {
    text += Escape(k, true);
    text += '=';
    text += Escape(v);
    text += '\n';
  }
  QSaveFile f(QString::fromUtf8(path_.c_str()));
  if (!f.open(QIODevice::WriteOnly)) return false;
  if (f.write(text.data(), qint64(text.size())) != qint64(text.size())) {
    f.cancelWriting();
    return false;
  }
  if (!f.commit()) return false;
  dirty_ = false;
  return true;
}

std::string SettingsFolder(bool currentUser) {
  std::string base;
  if (currentUser) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') {
      base = xdg;
    } else {
      const char* home = std::getenv("HOME");
      base = std::string(home ? home : "") + "/.config";
    }
  } else {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string first = dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : std::string();
    base = !first.empty() && first[0] == '/' ? first : "/etc/xdg";
  }
  return base + "/Velk Software/Lumetra/";
}

int OpenSettingsKey(TSettingsFile& registry, bool currentUser) {
  const std::string folder = SettingsFolder(currentUser);
  const std::string company = folder.substr(0, folder.size() - std::string("Lumetra/").size());
  int failed = 0;
  // The parent of the company folder (~/.config) may itself be missing on a fresh account.
  const std::string parent = company.substr(0, company.size() - std::string("Velk Software/").size());
  MakeFolder(parent);
  if (!MakeFolder(company)) ++failed;
  if (!MakeFolder(folder) || !registry.Open(folder + "Lumetra.conf")) ++failed;
  return failed;
}

}  // namespace lumetra
