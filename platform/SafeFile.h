// Files that take their name only when they are complete, and the temporaries a killed program
// leaves behind removed at the next start or save (and, of a project, when it is opened).
//
// A target that is a symbolic link stays one: the file it leads to (through a chain of links) is
// written, beside it, so the link and the file it names both keep their places.
//
// A file is written unnamed (O_TMPFILE) where the file system allows it, then linked and
// renamed over its target, so a kill leaves nothing. Where it does not, and for the instant
// between the link and the rename, a temporary carries a recognisable name:
//   [.]<base>.lumetra-<host>-<pid>-<start>-<n>.tmp
// host: a hash of the machine's name; pid and start: the process that made it and its start
// time (so a reused process number is told apart); n: a per-process counter. Folders of
// temporary files are named the same way. RemoveStaleTemporaries deletes those of this user
// whose process is gone.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

struct stat;

namespace lumetra {

// What tells a file from another that took its name since it was read, or from itself changed
// since: its device and inode, its size, the time its content last changed and the time its
// status last changed, both to the nanosecond. The second moves on every write and every change
// of mode or owner, and no program can set it back, as one can the first (exiv2 -k, touch -d).
struct TFileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t ModifiedSeconds = 0;
  std::int64_t ModifiedNanoseconds = 0;
  std::int64_t ChangedSeconds = 0;
  std::int64_t ChangedNanoseconds = 0;
  bool operator==(const TFileIdentity&) const = default;
};
// The identity of the file st describes (take it with fstat from the descriptor the file is read
// through: what is read and what is compared are then one file).
TFileIdentity IdentityOf(const struct stat& st);

// The save of a file read refused because the name no longer holds that file (TSafeFile::
// ReplaceOnly): another program put a file of its own there, changed it or took it away.
class ETargetChanged : public std::system_error {
 public:
  explicit ETargetChanged(const std::string& target)
      : std::system_error(ESTALE, std::generic_category(), target) {}
};

class TSafeFile {
 public:
  // Opens a new, empty file that becomes target on Commit (the file target's links lead to, see
  // ResolveLinkedTarget). The permissions are mode less the umask, or those of an existing target
  // when keepTargetMode is set. An existing target gives it its owner and group where the process
  // may (root may; a user only a group of his own), and its extended attributes as cp -a does
  // (a comment stored with it, and its access list when its mode is kept; what the process may
  // not set, or the file system cannot hold, stays behind without failing the save). Stale
  // temporaries of the target's folder are removed first.
  // Throws std::system_error naming target (and the file its links lead to).
  explicit TSafeFile(const std::string& target, unsigned mode = 0666, bool keepTargetMode = true);
  // Discards the file unless it was committed.
  ~TSafeFile();
  TSafeFile(const TSafeFile&) = delete;
  TSafeFile& operator=(const TSafeFile&) = delete;

  int Fd() const { return fd_; }
  const std::string& Target() const { return target_; }
  // The file that is replaced: Target, or the file its links lead to.
  const std::string& ResolvedTarget() const { return real_; }
  // A path under which the file can be opened again while it is written (for a library that
  // opens files by name): /proc/self/fd/N for an unnamed file, else its temporary name.
  const std::string& WorkPath() const { return work_; }
  bool Unnamed() const { return unnamed_; }

  // Commit puts the file in place only while the file it replaces is still the file of identity
  // expected (the one that was read to make this one): it looks just before the rename, and
  // where another file took the name meanwhile, the file was changed or the name is free, Commit
  // throws ETargetChanged, leaves the name as it is and drops this file.
  void ReplaceOnly(const TFileIdentity& expected) { expected_ = expected; }

  // Writes all of data at the current position. Throws std::system_error.
  void Write(const void* data, std::size_t size);
  // Flushes the file to the disk and puts it in place of the target; the target's folder is
  // flushed too. Throws std::system_error; the target is then unchanged and the file is gone.
  void Commit();
  // Drops the file; the target is unchanged.
  void Discard() noexcept;

 private:
  std::string target_;
  std::string real_;
  std::string folder_;
  std::string work_;
  int fd_ = -1;
  bool unnamed_ = false;
  bool done_ = false;
  std::optional<TFileIdentity> expected_;
};

// The file a save to path replaces: path itself unless it is a symbolic link, else the file the
// chain of links ends at (each relative link read against the folder of the link), which need not
// exist (a dangling link: the save makes it, in a folder that must exist). Throws
// std::system_error (ELOOP, naming path) after kMaxLinks links.
constexpr int kMaxLinks = 40;
std::string ResolveLinkedTarget(const std::string& path);

// Writes data as the whole new content of target (a TSafeFile committed at once).
void WriteFileSafely(const std::string& target, std::string_view data, unsigned mode = 0666,
                     bool keepTargetMode = true);

// Throws std::system_error (naming target) when target is an existing file that may not be
// written over: EROFS when it lies on a file system mounted read-only, else EACCES when its user
// made it read-only: we may not write it, or nobody may (which root would otherwise ignore). The
// rename that puts a new file in place never looks at the old file's mode, so a save over a file
// the user protected asks here first.
void RefuseReadOnlyTarget(const std::string& target);
// The rule of RefuseReadOnlyTarget for a regular file of mode, given what access(W_OK) answered
// for it (0, or its errno): the error to report, 0 when the file may be written over.
int ReadOnlyTargetError(unsigned mode, int accessError);

// A temporary name for base in folder (folder ends in '/' or is empty for the current folder);
// hidden puts a dot in front. Nothing is created; every call gives a new name.
std::string TemporaryName(const std::string& folder, const std::string& base, bool hidden);
// Makes a new folder of that kind of name with mode (less nothing: exactly mode) and returns its
// path without a trailing '/'. Stale temporaries of folder are removed first. Throws
// std::system_error.
std::string MakeTemporaryFolder(const std::string& folder, const std::string& base, bool hidden,
                                unsigned mode = 0700);

// Whether a bare name is one of our temporaries.
bool IsTemporaryName(std::string_view name);
// Deletes from folder the temporaries (files and folders with all they hold) that this user
// owns, made on this machine by a process that has ended. Returns how many went.
int RemoveStaleTemporaries(const std::string& folder);
// The same for the temporaries of saves of one file only (of the file its links lead to): what a
// program opening that file clears away. Returns how many went.
int RemoveStaleTemporariesOf(const std::string& target);

// Empty when new files and folders can be made in folder: it exists, is a folder and can be
// written (not on a read-only disk, not refused to us). Else the reason, as the system words it.
std::string CheckWritableFolder(const std::string& folder);

// Empty when a file named target can be written and put in place: its folder exists and can be
// written, and target is not a folder nor a file that cannot be replaced (of a link: the same of
// the file it leads to). Else the reason.
std::string CheckReplaceableTarget(const std::string& target);

// For tests: hook is called by every Commit with the file it replaces, at the point where it
// checks that file and puts the new one in its place (another program's save there is what a test
// plays). An empty hook: none.
void SetBeforeReplaceHook(std::function<void(const std::string& replaced)> hook);

// Unnamed files are used where the file system allows them (the default); off, every file
// takes its temporary name from the start (for file systems that misbehave, and for tests).
void UseUnnamedFiles(bool use);

}  // namespace lumetra
