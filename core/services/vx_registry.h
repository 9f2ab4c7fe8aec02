// The per-user settings file (the program's settings key): named values in one UTF-8 text file
// under the XDG config folder, written atomically. Several programs may hold it open at once (two
// editors, the editor and the converter): each writes back only the values it changed.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/services/SettingsStore.h"

namespace lumetra {

// One "name=value" per line; line breaks and backslashes inside values are escaped. Unreadable
// lines are skipped, so a damaged file loses only what is damaged. A UTF-8 byte-order mark in
// front (an editor of another system may put one there) is skipped.
//
// Like a registry key, where each write sets one value, a flush puts this object's written and
// deleted values into the file as it is now, under a lock (flock on "<file>.lock" beside it), and
// leaves every other value as another program wrote it; of a value two programs both wrote, the
// later flush's stays. A list kept as a count and indexed values is merged whole, by the merge
// step given to MergeList. After a flush the object reads the merged file.
//
// A flush that finds the lock taken waits for it, blocked, and takes it the moment the holder lets
// it go, unless another program takes it first in that instant (a program saving back to back),
// when it takes it at a later release. A holder that hangs or is stopped does not stop the others:
// a flush waits for the lock at most kLockWait and then goes on without it. So that such a write
// undoes no other, every flush looks, just before it puts its new file in place, whether the file
// is still the one it read (device, inode, size, times to the nanosecond); if another program
// replaced it meanwhile, the flush reads and merges again. What can still be lost is a value that
// another program puts in place between that look and this flush's rename, a moment, and only
// while one of the two writes without the lock (a holder kept it beyond kLockWait).
//
// A file that cannot be read (larger than kMaxFileSize, not a regular file, refused to us, a read
// error) is never written over: the object holds none of its values, ReadFailed says so for the
// program to tell the user, and every flush fails and leaves the file as it is.
class TSettingsFile final : public ISettingsStore {
 public:
  TSettingsFile() = default;
  explicit TSettingsFile(std::string path) : path_(std::move(path)) {}

  // Reads the file; false when it cannot be read (a missing file is an empty store, true).
  bool Open(const std::string& path);
  // The last Open found a file it could not read: this object never writes it.
  bool ReadFailed() const { return readFailed_; }
  // Why, in the system's words ("Permission denied", "Is a directory", "not a regular file",
  // "File too large"), for the message that names the file; "" when it was read.
  std::string ReadError() const;
  const std::string& Path() const { return path_; }

  std::optional<std::string> ReadString(const std::string& name) const override;
  void WriteString(const std::string& name, const std::string& value) override;
  void DeleteValue(const std::string& name) override;
  // Merges the values written or deleted since the last flush into the file; true when there
  // were none or the file took them.
  bool Flush() override;
  void MergeList(const std::string& list, TListMerge merge) override;

  std::optional<int> ReadInteger(const std::string& name) const;
  void WriteInteger(const std::string& name, int value);

  // Files beyond this size are not read (a damaged or hostile file cannot take the memory).
  static constexpr std::size_t kMaxFileSize = 4u << 20;
  static constexpr std::chrono::milliseconds kLockWait{3000};
  // Reads and merges of one flush at most, for a file replaced again and again during them (the
  // last one is written without the look).
  static constexpr int kMaxMerges = 8;

 private:
  std::string path_;
  bool readFailed_ = false;
  int readError_ = 0;  // the errno of the failed read
  std::map<std::string, std::string> values_;
  // Written or deleted since the last flush (a name is in at most one of them).
  std::set<std::string> written_;
  std::set<std::string> deleted_;
  // The lists to merge at the next flush, by name.
  std::map<std::string, TListMerge> merges_;
};

// The folder of the settings: $XDG_CONFIG_HOME (or ~/.config) + "/Velk Software/Lumetra/" for the
// current user, the first $XDG_CONFIG_DIRS entry (or /etc/xdg) + the same for all users.
std::string SettingsFolder(bool currentUser);

// Opens the settings: creates "Velk Software" and "Velk Software/Lumetra" when missing and reads
// "Lumetra.conf" there into registry. Returns how many of those steps failed, 0 on success.
int OpenSettingsKey(TSettingsFile& registry, bool currentUser);

}  // namespace lumetra
