/*
 * Parses INI text held in memory into sections and entries kept in file order, with maps of folded
 * names for lookups that ignore case. The constructor decodes the bytes as UTF-8 or, failing that,
 * from the legacy code page, then hands them to Parse. Parse fills sections_, sectionIndex_ and
 * keyIndex_ together, so keyIndex_[i] always indexes sections_[i].Entries. Lookups trim and fold
 * the asked names the same way Parse did before going through the maps.
 */
#include "core/lang/MemIniFile.h"

#include <QString>

#include "core/xml/TextEncoding.h"
#include "platform/pixels/RegularFile.h"

namespace lumetra {

namespace {

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// Any other value of the enum also falls through to CP1252.
const char* LegacyCodePageName(TLegacyCodePage cp) {
  switch (cp) {
    case TLegacyCodePage::Cp1251:
      return "CP1251";
    case TLegacyCodePage::Cp1250:
      return "CP1250";
    case TLegacyCodePage::Cp1252:
      break;
  }
  return "CP1252";
}

// Stored names and asked names both pass through here, so they match only when they fold to the
// same text.
std::string FoldCase(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded().toStdString();
}

std::string DecodeLegacy(std::string_view bytes, TLegacyCodePage codePage) {
  return LegacyToUtf8(bytes, LegacyCodePageName(codePage));
}

TMemIniFile::TMemIniFile(std::string_view bytes, TLegacyCodePage legacy) {
  Parse(DecodeFileText(std::string(bytes), LegacyCodePageName(legacy)));
}

bool TMemIniFile::LoadFromFile(const std::string& path, TLegacyCodePage legacy) {
  *this = TMemIniFile();
  std::string bytes;
  // The object was emptied just before, so a failed or oversized read leaves no sections from an
  // earlier load.
  if (!ReadRegularFile(path, bytes, MaxFileSize)) return false;
  *this = TMemIniFile(bytes, legacy);
  return true;
}

void TMemIniFile::Parse(std::string_view text) {
  // Stays -1 until the first section header, so key lines above any header are dropped.
  int current = -1;
  while (!text.empty()) {
    // Splitting at either CR or LF turns CR LF into an empty line in between, which the blank
    // check skips.
    const std::size_t eol = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, eol);
    if (eol == std::string_view::npos) {
      text = {};
    } else {
      text.remove_prefix(eol + 1);
    }
    line = Trim(line);
    if (line.empty() || line.front() == ';') continue;
    // A repeated header, in any case, finds its earlier index, so its keys merge into that section
    // and the first spelling of its name is kept.
    if (line.front() == '[' && line.back() == ']') {
      const std::string_view name = Trim(line.substr(1, line.size() - 2));
      const auto [it, added] = sectionIndex_.try_emplace(FoldCase(name), sections_.size());
      if (added) {
        sections_.push_back({std::string(name), {}});
        keyIndex_.emplace_back();
      }
      current = static_cast<int>(it->second);
      continue;
    }
    const std::size_t eq = line.find('=');
    if (current < 0 || eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) continue;
    auto& entries = sections_[static_cast<std::size_t>(current)].Entries;
    const auto [it, added] =
        keyIndex_[static_cast<std::size_t>(current)].try_emplace(FoldCase(key), entries.size());
    // A repeated key (compared folded) is skipped, so the first value wins.
    if (!added) continue;
    // The value is everything after the first '=', with its end already trimmed by the line trim:
    // "Key = a b " gives key "Key" and value " a b".
    entries.push_back({std::string(key), std::string(line.substr(eq + 1))});
  }
}

const TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view section) const {
  const auto it = sectionIndex_.find(FoldCase(Trim(section)));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const TMemIniFile::TEntry* TMemIniFile::Find(std::string_view section, std::string_view key) const {
  const TSection* s = FindSection(section);
  if (!s) return nullptr;
  // Pointer subtraction gives the section's position in sections_, which is also its place in
  // keyIndex_.
  const auto& keys = keyIndex_[static_cast<std::size_t>(s - sections_.data())];
  const auto it = keys.find(FoldCase(Trim(key)));
  return it == keys.end() ? nullptr : &s->Entries[it->second];
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view def) const {
  const TEntry* e = Find(section, key);
  return e ? e->Value : std::string(def);
}

bool TMemIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return Find(section, key) != nullptr;
}

bool TMemIniFile::SectionExists(std::string_view section) const {
  return FindSection(section) != nullptr;
}

}  // namespace lumetra
