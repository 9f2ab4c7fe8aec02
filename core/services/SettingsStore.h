// The per-user settings as named values (the program's own settings key).
#pragma once

#include <optional>
#include <string>

namespace lumetra {

class ISettingsStore {
 public:
  virtual ~ISettingsStore() = default;
  virtual std::optional<std::string> ReadString(const std::string& name) const = 0;
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
  virtual bool ValueExists(const std::string& name) const { return ReadString(name).has_value(); }
  virtual void DeleteValue(const std::string& name) = 0;
  // Writes pending changes (atomically); false when that failed.
  virtual bool Flush() = 0;
};

}  // namespace lumetra
