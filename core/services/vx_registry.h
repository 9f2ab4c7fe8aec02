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
// lines are skipped, so a damaged file loses only what is damaged.
//
// Like a registry key, where each write sets one value, a flush puts this object's written and
// deleted values into the file as it is now, under a lock (flock on "<file>.lock" beside it), and
// leaves every other value as another program wrote it; of a value two programs both wrote, the
// later flush's stays. A list kept as a count and indexed values is merged whole, by the merge
// step given to MergeList. After a flush the object reads the merged file.
//
// A lock held by a program that hangs or is stopped does not stop the others: a flush waits for
// it at most kLockWait, then merges with the file as it reads it and writes without the lock
// (each write still leaves a whole file; only a value another program writes in that instant
// may be lost).
class TSettingsFile final : public ISettingsStore {
 public:
  TSettingsFile() = default;
  explicit TSettingsFile(std::string path) : path_(std::move(path)) {}

  // Reads the file; false when it cannot be read (a missing file is an empty store, true).
  bool Open(const std::string& path);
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

 private:
  std::string path_;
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
