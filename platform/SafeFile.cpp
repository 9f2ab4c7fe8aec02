#include "platform/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace lumetra {
namespace {

constexpr std::string_view kTag = ".lumetra-";
constexpr std::string_view kSuffix = ".tmp";
// Room left for the tag in a name of at most 255 bytes.
constexpr std::size_t kMaxBase = 255 - 80;

std::atomic<bool> g_useUnnamed{true};
std::atomic<unsigned long long> g_counter{0};

std::mutex g_hookMutex;
std::function<void(const std::string&)> g_beforeReplace;

void RunBeforeReplaceHook(const std::string& replaced) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_beforeReplace;
  }
  if (hook) hook(replaced);
}

[[noreturn]] void Fail(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder as the system calls take it.
const char* FolderArg(const std::string& folder) {
  return folder.empty() ? "." : folder.c_str();
}

// The start time of a process in clock ticks since boot (field 22 of /proc/PID/stat), and its
// state letter; false when the process does not exist or /proc cannot tell.
bool ReadProcessStat(long pid, unsigned long long& start, char& state, int& err) {
  char path[48];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return false;
  }
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) {
    err = EIO;
    return false;
  }
  buf[n] = '\0';
  // The command name (field 2) may hold spaces and parentheses: fields are counted after the
  // last ')'.
  const char* p = std::strrchr(buf, ')');
  if (!p) {
    err = EIO;
    return false;
  }
  ++p;
  int field = 2;
  state = '?';
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    ++field;
    if (field == 3) state = *p;
    if (field == 22) {
      start = std::strtoull(p, nullptr, 10);
      return true;
    }
    while (*p && *p != ' ') ++p;
  }
  err = EIO;
  return false;
}

struct TOwner {
  long Pid = 0;
  unsigned long long Start = 0;  // 0: unknown
};

TOwner Self() {
  static std::mutex mutex;
  static TOwner cached;
  const long pid = ::getpid();
  std::lock_guard lock(mutex);
  // A forked child is another process: its own start time is read again.
  if (cached.Pid != pid) {
    cached.Pid = pid;
    cached.Start = 0;
    char state;
    int err;
    unsigned long long start = 0;
    if (ReadProcessStat(pid, start, state, err)) cached.Start = start;
  }
  return cached;
}

// Temporaries of other machines sharing a folder (a home on a network drive) are never ours
// to judge.
const std::string& HostTag() {
  static const std::string tag = [] {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
    std::uint32_t h = 2166136261u;
    for (const char* c = name; *c; ++c) h = (h ^ std::uint8_t(*c)) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", h);
    return std::string(hex);
  }();
  return tag;
}

bool ProcessGone(long pid, unsigned long long start) {
  if (pid <= 0) return false;
  const TOwner self = Self();
  if (pid == self.Pid && (start == 0 || self.Start == 0 || start == self.Start)) return false;
  unsigned long long actual = 0;
  char state = '?';
  int err = 0;
  if (ReadProcessStat(pid, actual, state, err)) {
    // A zombie writes nothing more; another start time is another process with that number.
    if (state == 'Z' || state == 'X') return true;
    return start != 0 && actual != start;
  }
  if (err == ENOENT && self.Start != 0) return true;  // /proc works and knows no such process
  return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

struct TParsedName {
  std::string_view Host;
  long Pid = 0;
  unsigned long long Start = 0;
};

bool ParseNumber(std::string_view& s, unsigned long long& value, char end) {
  std::size_t i = 0;
  value = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i < 20) value = value * 10 + unsigned(s[i++] - '0');
  if (i == 0 || i >= s.size() || s[i] != end) return false;
  s.remove_prefix(i + 1);
  return true;
}

bool ParseTemporaryName(std::string_view name, TParsedName& out) {
  if (name.size() <= kTag.size() + kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix)
    return false;
  const auto at = name.rfind(kTag);
  if (at == std::string_view::npos || at == 0) return false;
  std::string_view s = name.substr(at + kTag.size());
  if (s.size() < 9 || s[8] != '-') return false;
  for (int i = 0; i < 8; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[std::size_t(i)]))) return false;
  out.Host = s.substr(0, 8);
  s.remove_prefix(9);
  unsigned long long pid = 0, start = 0, n = 0;
  if (!ParseNumber(s, pid, '-') || !ParseNumber(s, start, '-') || !ParseNumber(s, n, '.') ||
      s != kSuffix.substr(1))
    return false;
  if (pid == 0 || pid > 0x7fffffffULL) return false;
  out.Pid = long(pid);
  out.Start = start;
  return true;
}

// Deletes the folder name of parent and everything in it, following no link.
void RemoveTree(int parent, const char* name, int depth) {
  if (depth > 32) return;
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat own {};
  if (::fstat(fd, &own) == 0 && (own.st_mode & S_IRWXU) != S_IRWXU)
    ::fchmod(fd, (own.st_mode & 07777) | S_IRWXU);
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode))
      RemoveTree(fd, e->d_name, depth + 1);
    else
      ::unlinkat(fd, e->d_name, 0);
  }
  ::closedir(d);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

// The part of base a temporary's name holds: cut on a character boundary of UTF-8 text.
std::string_view NameBase(std::string_view base) {
  std::size_t cut = std::min(base.size(), kMaxBase);
  while (cut > 0 && cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
  return base.substr(0, cut);
}

// The owner and group of the file replaced given to the new one, where the process may: root
// may; a user may not give a file away, but may give it a group of his own. Else the new file
// stays the process's own (it can still be written, the save is not refused for it).
void KeepOwner(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid)) return;
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
  if (now.st_gid != old.st_gid) (void)::fchown(fd, uid_t(-1), old.st_gid);
}

// A list of attribute names or an attribute's value read whole: read(buffer, size) answers as
// flistxattr and fgetxattr do. It is asked for its size first; where it grew before the read
// (ERANGE), again. The system holds neither above XATTR_SIZE_MAX (64 KiB).
template <typename Read>
bool ReadWhole(Read read, std::vector<char>& out) {
  constexpr ssize_t kMaxSize = 65536;
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t size = read(nullptr, 0);
    if (size < 0 || size > kMaxSize) return false;
    out.resize(std::size_t(size));
    if (size == 0) return true;
    const ssize_t got = read(out.data(), out.size());
    if (got >= 0) {
      out.resize(std::size_t(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// Attributes that are not carried over: a measure the kernel keeps of the old file's content.
bool BoundToContent(std::string_view name) {
  return name == "security.evm" || name == "security.ima";
}

// Attributes that are the file's permissions (access lists), carried over only with its mode.
bool IsPermission(std::string_view name) {
  return name == "system.posix_acl_access" || name == "system.posix_acl_default" ||
         name == "system.nfs4_acl" || name == "system.nfs4acl";
}

// Gives the new file fd the extended attributes of the file it replaces (read through a
// descriptor of its own, or by its name where it may not be opened), as cp -a does: a user's
// attributes (user.*), its access lists when its permissions are kept too, and where the process
// may set them (root), the others. What cannot be read or set (a file system without them, an
// attribute the process may not set) is left behind quietly: the save goes on.
void KeepAttributes(const std::string& old, int fd, bool withPermissions) {
  const int source = ::open(old.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  auto list = [&](char* buffer, std::size_t size) {
    return source >= 0 ? ::flistxattr(source, buffer, size) : ::llistxattr(old.c_str(), buffer, size);
  };
  std::vector<char> names;
  if (ReadWhole(list, names)) {
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
      const char* name = names.data() + at;
      const std::size_t length = ::strnlen(name, names.size() - at);
      if (length == names.size() - at) break;  // no end: not a list the system gave
      at += length + 1;
      const std::string_view n(name, length);
      if (n.empty() || BoundToContent(n) || (IsPermission(n) && !withPermissions)) continue;
      auto get = [&](char* buffer, std::size_t size) {
        return source >= 0 ? ::fgetxattr(source, name, buffer, size)
                           : ::lgetxattr(old.c_str(), name, buffer, size);
      };
      if (ReadWhole(get, value)) (void)::fsetxattr(fd, name, value.data(), value.size(), 0);
    }
  }
  if (source >= 0) ::close(source);
}

std::string TemporaryNameFor(const std::string& base, bool hidden) {
  const std::string b(NameBase(base));
  const TOwner self = Self();
  const unsigned long long n = ++g_counter;
  std::string name = hidden && (b.empty() || b[0] != '.') ? "." : "";
  name += b;
  name += kTag;
  name += HostTag();
  name += "-" + std::to_string(self.Pid) + "-" + std::to_string(self.Start) + "-" + std::to_string(n);
  name += kSuffix;
  return name;
}

}  // namespace

void UseUnnamedFiles(bool use) {
  g_useUnnamed = use;
}

void SetBeforeReplaceHook(std::function<void(const std::string& replaced)> hook) {
  std::lock_guard lock(g_hookMutex);
  g_beforeReplace = std::move(hook);
}

TFileIdentity IdentityOf(const struct stat& st) {
  TFileIdentity id;
  id.Device = std::uint64_t(st.st_dev);
  id.Inode = std::uint64_t(st.st_ino);
  id.Size = std::int64_t(st.st_size);
  id.ModifiedSeconds = std::int64_t(st.st_mtim.tv_sec);
  id.ModifiedNanoseconds = std::int64_t(st.st_mtim.tv_nsec);
  id.ChangedSeconds = std::int64_t(st.st_ctim.tv_sec);
  id.ChangedNanoseconds = std::int64_t(st.st_ctim.tv_nsec);
  return id;
}

std::string TemporaryName(const std::string& folder, const std::string& base, bool hidden) {
  std::string f = folder;
  if (!f.empty() && f.back() != '/') f += '/';
  return f + TemporaryNameFor(base, hidden);
}

bool IsTemporaryName(std::string_view name) {
  TParsedName parsed;
  return ParseTemporaryName(name, parsed);
}

namespace {

// Removes the stale temporaries of folder whose name passes take(name).
template <typename Take>
int RemoveStale(const std::string& folder, Take take) {
  DIR* d = ::opendir(FolderArg(folder));
  if (!d) return 0;
  const int dfd = ::dirfd(d);
  const uid_t me = ::geteuid();
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    TParsedName parsed;
    if (!ParseTemporaryName(e->d_name, parsed) || parsed.Host != HostTag() || !take(e->d_name)) continue;
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != me) continue;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    if (!ProcessGone(parsed.Pid, parsed.Start)) continue;
    if (S_ISDIR(st.st_mode)) {
      RemoveTree(dfd, e->d_name, 0);
      ++removed;
    } else if (::unlinkat(dfd, e->d_name, 0) == 0) {
      ++removed;
    }
  }
  ::closedir(d);
  return removed;
}

}  // namespace

int RemoveStaleTemporaries(const std::string& folder) {
  return RemoveStale(folder, [](std::string_view) { return true; });
}

int RemoveStaleTemporariesOf(const std::string& target) {
  std::string real = target;
  try {
    real = ResolveLinkedTarget(target);
  } catch (const std::system_error&) {
    // A loop of links: the temporaries of the name itself are still looked for.
  }
  const std::string base = BaseOf(real);
  if (base.empty() || base == "." || base == "..") return 0;
  const std::string_view own = NameBase(base);
  return RemoveStale(FolderOf(real), [own](std::string_view name) {
    std::string_view stem = name.substr(0, name.rfind(kTag));
    // The hidden form puts a dot in front of a name that has none.
    if (stem.size() == own.size() + 1 && stem.front() == '.' && (own.empty() || own.front() != '.'))
      stem.remove_prefix(1);
    return stem == own;
  });
}

std::string MakeTemporaryFolder(const std::string& folder, const std::string& base, bool hidden,
                                unsigned mode) {
  std::string f = folder;
  if (!f.empty() && f.back() != '/') f += '/';
  RemoveStaleTemporaries(f);
  for (;;) {
    const std::string path = f + TemporaryNameFor(base, hidden);
    if (::mkdir(path.c_str(), 0700) == 0) {
      if ((mode & 07777) != 0700) ::chmod(path.c_str(), mode_t(mode & 07777));
      return path;
    }
    // Someone took the name (planted it, even): the next one is tried.
    if (errno != EEXIST) Fail(errno, path);
  }
}

std::string ResolveLinkedTarget(const std::string& path) {
  std::string p = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    if (links == kMaxLinks) Fail(ELOOP, path);
    char buf[4096];
    const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf);
    if (n < 0) Fail(errno, path);
    if (n == 0 || std::size_t(n) == sizeof buf) Fail(ENAMETOOLONG, path);
    const std::string next(buf, std::size_t(n));
    p = next[0] == '/' ? next : FolderOf(p) + next;
  }
}

TSafeFile::TSafeFile(const std::string& target, unsigned mode, bool keepTargetMode)
    : target_(target), real_(ResolveLinkedTarget(target)), folder_(FolderOf(real_)) {
  // Errors name the file the link leads to as well: a dangling link's missing folder shows.
  const std::string named = real_ == target ? target : target + " -> " + real_;
  const std::string base = BaseOf(real_);
  if (base.empty() || base == "." || base == "..") Fail(EISDIR, named);
  RemoveStaleTemporaries(folder_);
  mode_t m = mode_t(mode & 07777);
  bool exact = false;
  struct stat st {};
  const bool replaces = ::stat(real_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (keepTargetMode && replaces) {
    m = st.st_mode & 07777;
    exact = true;
  }
  if (g_useUnnamed.load()) {
    fd_ = ::open(FolderArg(folder_), O_TMPFILE | O_RDWR | O_CLOEXEC, m);
    if (fd_ >= 0) {
      // The file is linked into place, and reopened by other libraries, through /proc.
      work_ = "/proc/self/fd/" + std::to_string(fd_);
      if (::access(work_.c_str(), F_OK) == 0) {
        unnamed_ = true;
      } else {
        ::close(fd_);
        fd_ = -1;
      }
    }
  }
  while (fd_ < 0) {
    work_ = folder_ + TemporaryNameFor(base, true);
    fd_ = ::open(work_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, m);
    if (fd_ < 0 && errno != EEXIST) {
      const int err = errno;
      work_.clear();
      Fail(err, named);
    }
  }
  if (replaces) KeepOwner(fd_, st);
  // After the owner: a change of owner takes the set-user and set-group bits off.
  if (exact) ::fchmod(fd_, m);
  // After the mode, as cp -a does: an access list sets the group's bits (its mask) itself, and
  // a later change of mode would narrow it.
  if (replaces) KeepAttributes(real_, fd_, exact);
}

TSafeFile::~TSafeFile() {
  Discard();
}

void TSafeFile::Write(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t w = ::write(fd_, p, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      Fail(errno, target_);
    }
    p += w;
    size -= std::size_t(w);
  }
}

void TSafeFile::Commit() {
  if (done_ || fd_ < 0) Fail(EBADF, target_);
  auto fail = [&](int err) {
    Discard();
    Fail(err, target_);
  };
  if (::fsync(fd_) != 0) fail(errno);
  RunBeforeReplaceHook(real_);
  // The name that the rename takes away: the temporary name of a named file, or one an unnamed
  // file is linked to; empty when the file took its name at once.
  std::string temp = unnamed_ ? std::string() : work_;
  if (unnamed_) {
    // A free name takes the file in one step (unless the file read must still be there); an
    // existing target is replaced through a temporary name, which a kill in between leaves for
    // the next save to remove.
    if (expected_ || ::linkat(AT_FDCWD, work_.c_str(), AT_FDCWD, real_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (!expected_ && errno != EEXIST) fail(errno);
      for (;;) {
        temp = folder_ + TemporaryNameFor(BaseOf(real_), true);
        if (::linkat(AT_FDCWD, work_.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        if (errno != EEXIST) fail(errno);
      }
    }
  }
  if (!temp.empty()) {
    auto drop = [&] {
      if (unnamed_) ::unlink(temp.c_str());
      Discard();
    };
    // As late as can be: another program's save in the time the file took to make and flush
    // is seen. (What lands between this look and the rename is not.)
    struct stat now {};
    if (expected_ && (::lstat(real_.c_str(), &now) != 0 || IdentityOf(now) != *expected_)) {
      drop();
      throw ETargetChanged(target_);
    }
    if (::rename(temp.c_str(), real_.c_str()) != 0) {
      const int err = errno;
      drop();
      Fail(err, target_);
    }
  }
  done_ = true;
  const int closed = ::close(fd_);
  fd_ = -1;
  // The new name is on the disk too.
  const int dir = ::open(FolderArg(folder_), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  if (closed != 0) Fail(errno, target_);
}

void TSafeFile::Discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!done_ && !unnamed_ && !work_.empty()) ::unlink(work_.c_str());
  done_ = true;
}

void WriteFileSafely(const std::string& target, std::string_view data, unsigned mode, bool keepTargetMode) {
  TSafeFile file(target, mode, keepTargetMode);
  file.Write(data.data(), data.size());
  file.Commit();
}

std::string CheckWritableFolder(const std::string& folder) {
  struct stat fs {};
  if (::stat(FolderArg(folder), &fs) != 0) return std::strerror(errno);
  if (!S_ISDIR(fs.st_mode)) return std::strerror(ENOTDIR);
  // Also for root: a read-only disk answers EROFS, an immutable folder EPERM.
  if (::access(FolderArg(folder), W_OK | X_OK) != 0) return std::strerror(errno);
  return {};
}

int ReadOnlyTargetError(unsigned mode, int accessError) {
  // A read-only disk is named as such: making the file writable would not help.
  if (accessError == EROFS) return EROFS;
  if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || accessError != 0) return EACCES;
  return 0;
}

void RefuseReadOnlyTarget(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const int accessError = ::access(target.c_str(), W_OK) == 0 ? 0 : errno;
  if (const int err = ReadOnlyTargetError(st.st_mode, accessError)) Fail(err, target);
}

std::string CheckReplaceableTarget(const std::string& link) {
  std::string target;
  try {
    target = ResolveLinkedTarget(link);
  } catch (const std::system_error& e) {
    return std::strerror(e.code().value());
  }
  const std::string base = BaseOf(target);
  if (base.empty() || base == "." || base == "..") return std::strerror(EISDIR);
  const std::string folder = FolderOf(target);
  if (std::string problem = CheckWritableFolder(folder); !problem.empty()) return problem;
  struct stat fs {};
  if (::stat(FolderArg(folder), &fs) != 0) return std::strerror(errno);
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? std::string() : std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  const uid_t me = ::geteuid();
  // In a folder with the sticky bit only the owners may replace a file.
  if ((fs.st_mode & S_ISVTX) && me != 0 && st.st_uid != me && fs.st_uid != me) return std::strerror(EPERM);
  if (S_ISREG(st.st_mode)) {
    const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      int flags = 0;
      const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
      ::close(fd);
      if (known && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) return std::strerror(EPERM);
    }
  }
  return {};
}

}  // namespace lumetra
