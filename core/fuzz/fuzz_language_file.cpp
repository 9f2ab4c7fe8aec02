// libFuzzer entry point: the language file reader and the named-text reading over it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/lang/IniLangReader.h"
#include "core/lang/MemIniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (auto cp : {lumetra::TLegacyCodePage::Cp1251, lumetra::TLegacyCodePage::Cp1252}) {
    const lumetra::TMemIniFile ini(bytes, cp);
    for (const auto& section : ini.Sections()) {
      for (const auto& entry : section.Entries) {
        (void)lumetra::ReadLangString(&ini, section.Name, entry.Key, " default ");
      }
    }
  }
  return 0;
}
