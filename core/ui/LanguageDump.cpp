#include "core/ui/LanguageDump.h"

#include <QWidget>
#include <map>
#include <memory>

#include "core/lang/vx_localization.h"
#include "core/ui/IniLangWidgets.h"

namespace lumetra {

namespace {

// The first CR LF of a named text is written as "|", which ReadLangString turns back.
std::string NamedTextForFile(std::string text) {
  if (const std::size_t at = text.find("\r\n"); at != std::string::npos) text.replace(at, 2, "|");
  return text;
}

// A line of the file cannot end in blanks: the reader drops them.
std::string AsRead(std::string value) {
  while (!value.empty() && static_cast<unsigned char>(value.back()) <= 32) value.pop_back();
  return value;
}

bool FileCanHold(const std::string& value) {
  return value.find_first_of("\r\n") == std::string::npos;
}

// A named text is trimmed when it is read: a blank at either end of it (a leading space, or a
// "|" line break at the start or the end) never reaches the screen. A no-break space stays.
bool ReaderTrims(std::string value) {
  if (const std::size_t bar = value.find('|'); bar != std::string::npos) value.replace(bar, 1, "\r\n");
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  return !value.empty() && (blank(value.front()) || blank(value.back()));
}

}  // namespace

std::vector<TLanguageKey> BuiltinLanguageKeys() {
  std::vector<TLanguageKey> keys;
  std::map<std::string, bool> seen;  // folded "section/key"
  const auto add = [&](const std::string& section, const std::string& key, const std::string& value) {
    if (seen.emplace(FoldCase(section + "/" + key), true).second)
      keys.push_back({section, key, AsRead(value)});
  };
  for (const TRegisteredForm& form : RegisteredForms()) {
    const std::unique_ptr<QWidget> w = form.Create();
    for (const TFormKey& k : FormKeys(w.get())) {
      if (FileCanHold(k.Value)) add(form.Name, k.Key, k.Value);
    }
  }
  const auto& table = NamedTexts();
  for (std::size_t i = 0; i < table.size(); ++i) {
    add(table[i].Section, table[i].Key, NamedTextForFile(BuiltinNamedText(i)));
  }
  // Grouped below at the end of "Captions".
  // Keep each section together, in the order sections first appear.
  std::vector<TLanguageKey> grouped;
  std::vector<std::string> order;
  for (const TLanguageKey& k : keys) {
    bool known = false;
    for (const std::string& s : order) known = known || s == k.Section;
    if (!known) order.push_back(k.Section);
  }
  for (const std::string& s : order) {
    for (const TLanguageKey& k : keys) {
      if (k.Section == s) grouped.push_back(k);
    }
  }
  return grouped;
}

std::string DumpBuiltinLanguage() {
  std::string out =
      "; Lumetra interface texts: the built-in Russian texts of every form and message.\n"
      "; Written by the langdump tool; run it again after a form changes.\n";
  std::string section;
  for (const TLanguageKey& k : BuiltinLanguageKeys()) {
    if (k.Section != section) {
      section = k.Section;
      out += "\n[" + section + "]\n";
    }
    out += k.Key + "=" + k.Value + "\n";
  }
  return out;
}

std::vector<std::string> CheckLanguageFile(const TMemIniFile& ini, bool strict) {
  std::vector<std::string> problems;
  std::map<std::string, bool> namedKeys;  // folded "section/key"
  const auto requireValue = [&](const std::string& section, const std::string& key) {
    namedKeys[FoldCase(section + "/" + key)] = true;
    const std::string value = ini.ReadString(section, key, "");
    if (value.empty())
      problems.push_back("[" + section + "] " + key + ": no text");
    else if (ReaderTrims(value))
      problems.push_back("[" + section + "] " + key +
                         ": begins or ends with a blank that reading drops (write a no-break space)");
  };
  for (const TNamedText& t : NamedTexts()) requireValue(t.Section, t.Key);

  std::map<std::string, std::unique_ptr<QWidget>> forms;  // folded name
  for (const TRegisteredForm& form : RegisteredForms()) {
    std::unique_ptr<QWidget> w = form.Create();
    for (const std::string& name : DuplicateComponentNames(w.get()))
      problems.push_back("form " + form.Name + ": the component name " + name + " is used twice");
    for (const TFormKey& k : FormKeys(w.get())) {
      if (FileCanHold(k.Value) && !ini.ValueExists(form.Name, k.Key))
        problems.push_back("[" + form.Name + "] " + k.Key + ": no text");
    }
    forms[FoldCase(form.Name)] = std::move(w);
  }

  for (const TMemIniFile::TSection& section : ini.Sections()) {
    const auto form = forms.find(FoldCase(section.Name));
    for (const TMemIniFile::TEntry& e : section.Entries) {
      if (namedKeys.count(FoldCase(section.Name + "/" + e.Key))) continue;
      if (form != forms.end()) {
        if (!IsFormKey(form->second.get(), e.Key))
          problems.push_back("[" + section.Name + "] " + e.Key + ": names no component of the form");
      } else if (strict) {
        problems.push_back("[" + section.Name + "] " + e.Key + ": no form or named text of that name");
      }
    }
  }
  return problems;
}

}  // namespace lumetra
