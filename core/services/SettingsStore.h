// The per-user settings as named values (the program's own settings key).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace lumetra {

class ISettingsStore {
 public:
  // Rewrites a list kept as a count and indexed values from the values it is given.
  using TListMerge = std::function<void(ISettingsStore& stored)>;

  virtual ~ISettingsStore() = default;
  virtual std::optional<std::string> ReadString(const std::string& name) const = 0;
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
  virtual bool ValueExists(const std::string& name) const { return ReadString(name).has_value(); }
  virtual void DeleteValue(const std::string& name) = 0;
  // Writes pending changes (atomically); false when that failed.
  virtual bool Flush() = 0;
  // Stores the list named list through merge, which is run on the values this store holds now
  // and, where another program may write the same values, once more on the values stored at the
  // next flush (under the lock that flush holds; again on each new read, when another program
  // replaced the file meanwhile), so that this program's change of the list is merged with what
  // another program stored since. A merge given again for the same list before
  // that flush replaces the earlier one. A store that no one else writes just runs it now.
  virtual void MergeList(const std::string& list, TListMerge merge) {
    (void)list;
    merge(*this);
  }
};

}  // namespace lumetra
