#include "core/services/vx_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "core/xml/TextEncoding.h"
#include "core/xml/XmlValues.h"
#include "platform/SafeFile.h"
#include "platform/pixels/RegularFile.h"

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

// Which file a read found, to tell at the write whether another program has put a new file in
// its place since: its identity (device and inode, size and time of its content) and the time of
// its last change of status too (to the nanosecond), or that there was none.
struct TReadFile {
  bool Exists = false;
  TFileIdentity File;
  std::int64_t ChangedSeconds = 0, ChangedNanoseconds = 0;

  static TReadFile Of(const struct stat& st) {
    return {true, IdentityOf(st), std::int64_t(st.st_ctim.tv_sec), std::int64_t(st.st_ctim.tv_nsec)};
  }
  bool operator==(const TReadFile&) const = default;
};

// Whether path still names the file identity describes (the file a link leads to, as a read
// opens it).
bool StillTheFile(const std::string& path, const TReadFile& identity) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT && !identity.Exists;
  return TReadFile::Of(st) == identity;
}

// The values of the file at path into values (emptied first), and which file it was; false when
// it cannot be read, with its errno in error: larger than kMaxFileSize (EFBIG), not a regular file
// (opened without waiting, so a FIFO cannot hold the program up), refused, or a read error. A
// missing file holds no values (true). A UTF-8 byte-order mark in front is skipped.
bool ReadValues(const std::string& path, std::map<std::string, std::string>& values, TReadFile& identity,
                int& error) {
  values.clear();
  identity = {};
  error = 0;
  struct stat st {};
  const int fd = OpenRegularFile(path, &st);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;  // nothing stored yet
    error = errno;
    return false;
  }
  std::string text;
  bool read = false;
  int failure = EFBIG;  // unless a read fails first
  if (static_cast<std::size_t>(st.st_size) <= TSettingsFile::kMaxFileSize) {
    identity = TReadFile::Of(st);
    // Read to the end, or one byte past the limit for a file that grew since.
    text.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t size = 0;
    for (;;) {
      if (size == text.size()) {
        if (size > TSettingsFile::kMaxFileSize) break;
        text.resize(std::min(size * 2, TSettingsFile::kMaxFileSize + 1));
      }
      const ssize_t n = ::read(fd, text.data() + size, text.size() - size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failure = errno;
        break;
      }
      if (n == 0) {
        read = true;
        break;
      }
      size += static_cast<std::size_t>(n);
    }
    text.resize(size);
  }
  ::close(fd);
  if (!read) {
    error = failure;
    return false;
  }
  const std::string_view rest = SkipUtf8Bom(text);
  std::size_t start = 0;
  while (start < rest.size()) {
    const std::size_t end = std::min(rest.find('\n', start), rest.size());
    std::string_view line = rest.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    values[Unescape(line.substr(0, eq))] = Unescape(line.substr(eq + 1));
  }
  return true;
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

// A blocking wait for the lock on a thread of its own, so that the flush can give it up at a
// deadline. The system wakes a blocked flock the moment the lock is let go, where a try every few
// milliseconds would nearly always find it taken again by a program that saves back to back.
struct TLockWait {
  std::mutex Mutex;
  std::condition_variable Done;
  int Fd = -1;
  enum { Waiting, Locked, Failed } State = Waiting;
  // False once its flush gave up waiting: the thread then lets the lock go as soon as it has it.
  bool Wanted = true;
};

// Waits given up whose thread still waits, by lock file: the next flush of the same file takes the
// wait over instead of starting another, so a holder that never lets go costs one thread.
std::mutex g_givenUpMutex;
std::map<std::string, std::shared_ptr<TLockWait>>& GivenUpWaits() {
  static std::map<std::string, std::shared_ptr<TLockWait>> waits;
  return waits;
}

std::shared_ptr<TLockWait> StartLockWait(int fd) {
  auto wait = std::make_shared<TLockWait>();
  wait->Fd = fd;
  std::thread([wait] {
    int r;
    while ((r = ::flock(wait->Fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    const std::lock_guard<std::mutex> hold(wait->Mutex);
    if (r == 0 && wait->Wanted) {
      wait->State = TLockWait::Locked;
    } else {
      ::close(wait->Fd);  // closing the only descriptor lets the lock go
      wait->Fd = -1;
      wait->State = TLockWait::Failed;
    }
    wait->Done.notify_all();
  }).detach();
  return wait;
}

// An exclusive lock on the file beside the settings that every program writing them takes (the
// settings file itself is replaced by each write, so it cannot carry the lock). Without one (a
// folder we may not write, or a holder that keeps it beyond the wait), the write goes on
// unlocked.
class TSettingsLock {
 public:
  TSettingsLock(const std::string& path, std::chrono::milliseconds wait) {
    std::shared_ptr<TLockWait> pending;
    {
      const std::lock_guard<std::mutex> hold(g_givenUpMutex);
      if (const auto it = GivenUpWaits().find(path); it != GivenUpWaits().end()) {
        pending = std::move(it->second);
        GivenUpWaits().erase(it);
      }
    }
    if (pending) {
      const std::lock_guard<std::mutex> hold(pending->Mutex);
      if (pending->State == TLockWait::Waiting)
        pending->Wanted = true;
      else
        pending.reset();  // it has let the lock go and ended
    }
    if (!pending) {
      const int fd = OpenLockFile(path);
      if (fd < 0) return;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        ::close(fd);
        return;
      }
      try {
        pending = StartLockWait(fd);
      } catch (const std::exception&) {  // no thread to be had: no lock either
        ::close(fd);
        return;
      }
    }
    std::unique_lock<std::mutex> hold(pending->Mutex);
    pending->Done.wait_for(hold, wait, [&pending] { return pending->State != TLockWait::Waiting; });
    if (pending->State == TLockWait::Locked) {
      fd_ = std::exchange(pending->Fd, -1);
      return;
    }
    if (pending->State == TLockWait::Waiting) {
      pending->Wanted = false;
      hold.unlock();
      const std::lock_guard<std::mutex> given(g_givenUpMutex);
      GivenUpWaits()[path] = std::move(pending);
    }
  }
  ~TSettingsLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
  }
  TSettingsLock(const TSettingsLock&) = delete;
  TSettingsLock& operator=(const TSettingsLock&) = delete;

 private:
  // The lock file, or -1 when it cannot be opened or is no regular file of its own (a link, a
  // FIFO, a folder): then there is no lock. Neither open waits, nor follows a link.
  static int OpenLockFile(const std::string& path) {
    constexpr int kSafe = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | kSafe, 0600);
    if (fd < 0 && errno != ELOOP) fd = ::open(path.c_str(), O_RDONLY | kSafe);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd);
      fd = -1;
    }
    return fd;
  }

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
  TReadFile identity;
  readFailed_ = !ReadValues(path, values_, identity, readError_);
  return !readFailed_;
}

std::string TSettingsFile::ReadError() const {
  return readFailed_ ? RegularFileErrorText(readError_) : std::string();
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
  // A file that could not be read is never written over: it may hold every setting the user has
  // (a damaged or oversized file, one refused to us for a while), where we hold none of them.
  if (path_.empty() || readFailed_) return false;
  const TSettingsLock lock(path_ + ".lock", kLockWait);
  for (int attempt = 1;; ++attempt) {
    std::map<std::string, std::string> stored;
    TReadFile identity;
    int error = 0;
    if (!ReadValues(path_, stored, identity, error)) return false;
    std::map<std::string, std::string> merged = stored;
    for (const auto& name : written_) merged[name] = values_[name];
    for (const auto& name : deleted_) merged.erase(name);
    TValuesStore lists(merged);
    for (const auto& [list, merge] : merges_) merge(lists);
    if (merged != stored) {
      try {
        TSafeFile file(path_);
        const std::string text = SettingsText(merged);
        file.Write(text.data(), text.size());
        // On the disk first, so that little time passes between the look below and the rename.
        ::fsync(file.Fd());
        // Another program put a new file in place since the read (one that gave up waiting for
        // the lock, or this one waited in vain): its values are read and merged again.
        if (attempt < kMaxMerges && !StillTheFile(path_, identity)) continue;
        file.Commit();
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
