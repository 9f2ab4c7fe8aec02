#include "core/services/vx_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <thread>

#include "core/xml/XmlValues.h"
#include "platform/SafeFile.h"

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

// The values of the file at path into values (emptied first); false when it cannot be read (a
// missing file holds no values, true).
bool ReadValues(const std::string& path, std::map<std::string, std::string>& values) {
  values.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;  // nothing stored yet
  if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > TSettingsFile::kMaxFileSize)
    return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    values[Unescape(std::string_view(line).substr(0, eq))] = Unescape(std::string_view(line).substr(eq + 1));
  }
  return !in.bad();
}

std::string SettingsText(const std::map<std::string, std::string>& values) {
  std::string text = "# Lumetra settings\n";
  for (const auto& [k, v] : values) {
    text += Escape(k, true);
    text += '=';
    text += Escape(v);
    text += '\n';
  }
  return text;
}

// An exclusive lock on the file beside the settings that every program writing them takes (the
// settings file itself is replaced by each write, so it cannot carry the lock). Without one (a
// folder we may not write, or a holder that keeps it beyond the wait), the write goes on
// unlocked.
class TSettingsLock {
 public:
  TSettingsLock(const std::string& path, std::chrono::milliseconds wait) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~TSettingsLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
  }
  TSettingsLock(const TSettingsLock&) = delete;
  TSettingsLock& operator=(const TSettingsLock&) = delete;

 private:
  int fd_ = -1;
};

// Values in memory seen as a store, for the merge steps of lists.
class TValuesStore final : public ISettingsStore {
 public:
  explicit TValuesStore(std::map<std::string, std::string>& values) : values_(values) {}
  std::optional<std::string> ReadString(const std::string& name) const override {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void WriteString(const std::string& name, const std::string& value) override {
    if (!name.empty()) values_[name] = value;
  }
  void DeleteValue(const std::string& name) override { values_.erase(name); }
  bool Flush() override { return true; }

 private:
  std::map<std::string, std::string>& values_;
};

}  // namespace

bool TSettingsFile::Open(const std::string& path) {
  path_ = path;
  values_.clear();
  written_.clear();
  deleted_.clear();
  merges_.clear();
  return ReadValues(path, values_);
}

std::optional<std::string> TSettingsFile::ReadString(const std::string& name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

// Every write and delete counts, even of a value this object already holds: another program may
// have changed it in the file since.
void TSettingsFile::WriteString(const std::string& name, const std::string& value) {
  if (name.empty()) return;
  values_[name] = value;
  written_.insert(name);
  deleted_.erase(name);
}

void TSettingsFile::DeleteValue(const std::string& name) {
  if (name.empty()) return;
  values_.erase(name);
  deleted_.insert(name);
  written_.erase(name);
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

void TSettingsFile::MergeList(const std::string& list, TListMerge merge) {
  TValuesStore now(values_);
  merge(now);
  merges_[list] = std::move(merge);
}

bool TSettingsFile::Flush() {
  if (written_.empty() && deleted_.empty() && merges_.empty()) return true;
  if (path_.empty()) return false;
  const TSettingsLock lock(path_ + ".lock", kLockWait);
  std::map<std::string, std::string> stored;
  // A file that cannot be read (damaged beyond the size limit) is replaced by what this object
  // holds.
  const bool read = ReadValues(path_, stored);
  std::map<std::string, std::string> merged = read ? stored : values_;
  for (const auto& name : written_) merged[name] = values_[name];
  for (const auto& name : deleted_) merged.erase(name);
  TValuesStore lists(merged);
  for (const auto& [list, merge] : merges_) merge(lists);
  if (!read || merged != stored) {
    try {
      WriteFileSafely(path_, SettingsText(merged));
    } catch (const std::exception&) {
      return false;
    }
  }
  values_ = std::move(merged);
  written_.clear();
  deleted_.clear();
  merges_.clear();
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
