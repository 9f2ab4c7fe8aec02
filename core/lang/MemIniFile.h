// An INI file read whole into memory: the reader of language files and other small settings files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumetra {

// The Windows code page a legacy (non UTF-8) file is decoded with.
enum class TLegacyCodePage { Cp1252, Cp1251, Cp1250 };

// Section and key names compare with Unicode case folding; a key line is split at its first
// "="; lines starting with ";" are comments; a UTF-8 byte-order mark is skipped. Text that is
// not valid UTF-8 is decoded from the legacy code page given. The first of repeated keys wins;
// repeated sections are merged.
class TMemIniFile {
 public:
  struct TEntry {
    std::string Key;
    std::string Value;
  };
  struct TSection {
    std::string Name;
    std::vector<TEntry> Entries;
  };

  // Files above this size are refused: no language or settings file comes near it.
  static constexpr std::size_t MaxFileSize = 16u << 20;

  TMemIniFile() = default;
  // Parses bytes already in memory.
  explicit TMemIniFile(std::string_view bytes, TLegacyCodePage legacy = TLegacyCodePage::Cp1252);

  // Reads a file; false (and an empty object) when it cannot be read or is too large.
  bool LoadFromFile(const std::string& path, TLegacyCodePage legacy = TLegacyCodePage::Cp1252);

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  bool SectionExists(std::string_view section) const;
  const std::vector<TSection>& Sections() const { return sections_; }

 private:
  void Parse(std::string_view text);
  const TSection* FindSection(std::string_view section) const;
  const TEntry* Find(std::string_view section, std::string_view key) const;

  std::vector<TSection> sections_;
  // Folded names to indices into sections_ and into each section's entries.
  std::unordered_map<std::string, std::size_t> sectionIndex_;
  std::vector<std::unordered_map<std::string, std::size_t>> keyIndex_;
};

// Unicode case folding of UTF-8 text, for names compared without regard to case.
std::string FoldCase(std::string_view text);
// Decodes legacy single-byte text to UTF-8; bytes the code page leaves undefined become U+FFFD.
std::string DecodeLegacy(std::string_view bytes, TLegacyCodePage codePage);
// The iconv name of a legacy code page ("CP1251", ...).
const char* LegacyCodePageName(TLegacyCodePage codePage);

}  // namespace lumetra
