// Settings held in memory, for tests of code that reads and writes the settings.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/services/SettingsStore.h"

namespace lumetra {

class TMemorySettings : public ISettingsStore {
 public:
  std::optional<std::string> ReadString(const std::string& name) const override {
    const auto it = values.find(name);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void WriteString(const std::string& name, const std::string& value) override { values[name] = value; }
  void DeleteValue(const std::string& name) override { values.erase(name); }
  bool Flush() override { return true; }
  std::map<std::string, std::string> values;
};

}  // namespace lumetra
