// The seven shipped language files against the forms and named texts that exist: each parses,
// has every key of English.ini with the same placeholders in the same order, names only
// components that exist, keeps no blank at the ends of a named text (reading trims it), and
// only Russian.ini holds Cyrillic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/lang/MemIniFile.h"
#include "core/ui/LanguageDump.h"
#include "platform/testkit/ScratchDir.h"
#include "tools/AllForms.h"

namespace lumetra {
namespace {

const std::string kLangDir = std::string(LUMETRA_SOURCE_DIR) + "/data/Lang/";
const char* const kFiles[] = {"English.ini", "French.ini",  "German.ini", "Italian.ini",
                              "Polish.ini",  "Russian.ini", "Spanish.ini"};

// What a translation must carry over unchanged, in order: printf conversions (%d, %5.1f, %%),
// Qt's %1 style arguments, the "|" line break of named texts, and file masks such as *.qpz.
std::vector<std::string> Placeholders(const std::string& text) {
  const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::vector<std::string> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '|') {
      found.emplace_back("|");
    } else if (c == '*' && i + 2 < text.size() && text[i + 1] == '.' && alnum(text[i + 2])) {
      std::size_t e = i + 2;
      while (e < text.size() && alnum(text[e])) ++e;
      found.push_back(text.substr(i, e - i));
      i = e - 1;
    } else if (c == '%') {
      std::size_t e = i + 1;
      while (e < text.size() && std::string_view("-+#0").find(text[e]) != std::string_view::npos) ++e;
      const std::size_t digits = e;
      while (e < text.size() && digit(text[e])) ++e;
      if (e < text.size() && text[e] == '.') {
        ++e;
        while (e < text.size() && digit(text[e])) ++e;
      }
      if (e < text.size() && (std::isalpha(static_cast<unsigned char>(text[e])) || text[e] == '%')) {
        found.push_back(text.substr(i, e + 1 - i));
        i = e;
      } else if (e > digits && digits == i + 1) {
        found.push_back(text.substr(i, e - i));  // %1
        i = e - 1;
      }
    }
  }
  return found;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += x + " ";
  return s;
}

// The first Cyrillic letter's line, or 0.
int FirstCyrillicLine(const std::string& bytes) {
  int line = 1;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') ++line;
    // U+0400..U+04FF are 0xD0 0x80 .. 0xD3 0xBF in UTF-8.
    if (c >= 0xD0 && c <= 0xD3 && (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80) return line;
  }
  return 0;
}

class LanguageCoverage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterAllForms(); }
};

TEST_F(LanguageCoverage, EveryFileParsesAndNamesOnlyExistingFormsAndComponents) {
  for (const char* name : kFiles) {
    TMemIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(kLangDir + name)) << name;
    EXPECT_GT(ini.Sections().size(), 10u) << name;
    for (const std::string& p : CheckLanguageFile(ini, true)) ADD_FAILURE() << name << ": " << p;
  }
}

TEST_F(LanguageCoverage, EveryFileHasEveryEnglishKeyWithItsPlaceholders) {
  TMemIniFile english;
  ASSERT_TRUE(english.LoadFromFile(kLangDir + "English.ini"));
  for (const char* name : kFiles) {
    TMemIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(kLangDir + name)) << name;
    for (const TMemIniFile::TSection& s : english.Sections()) {
      for (const TMemIniFile::TEntry& e : s.Entries) {
        if (!ini.ValueExists(s.Name, e.Key)) {
          ADD_FAILURE() << name << ": [" << s.Name << "] " << e.Key << " is missing";
          continue;
        }
        const std::string value = ini.ReadString(s.Name, e.Key, "");
        EXPECT_EQ(value.empty(), e.Value.empty()) << name << ": " << e.Key;
        EXPECT_EQ(Joined(Placeholders(value)), Joined(Placeholders(e.Value)))
            << name << ": " << e.Key << "=" << value;
      }
    }
  }
}

TEST_F(LanguageCoverage, OnlyRussianHoldsCyrillic) {
  for (const char* name : kFiles) {
    const std::string bytes = test::ReadFileBytes(kLangDir + name);
    ASSERT_FALSE(bytes.empty()) << name;
    if (std::string(name) == "Russian.ini") {
      EXPECT_GT(FirstCyrillicLine(bytes), 0);
    } else {
      EXPECT_EQ(FirstCyrillicLine(bytes), 0) << name << ": Cyrillic on this line";
    }
  }
}

// A text as the interface shows it: without the "&" of its shortcut, the "..." of a command that
// opens a dialog, and the spaces around it.
std::string Shown(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '&') out += c;
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!out.empty() && space(out.back())) out.pop_back();
  if (out.size() > 3 && out.compare(out.size() - 3, 3, "...") == 0) out.erase(out.size() - 3);
  std::size_t first = 0;
  while (first < out.size() && space(out[first])) ++first;
  return out.substr(first);
}

std::string Unescaped(std::string text) {
  for (const auto& [entity, c] :
       {std::pair<std::string, std::string>{"&gt;", ">"}, {"&lt;", "<"}, {"&amp;", "&"}})
    for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + c.size()))
      text.replace(at, entity.size(), c);
  return text;
}

// The help document writes what the user clicks in bold ("<b>Slide &gt; Add pictures</b>" for a
// menu item); each of those words is a text of the English interface.
TEST_F(LanguageCoverage, TheHelpDocumentUsesTheWordsOfTheEnglishInterface) {
  TMemIniFile english;
  ASSERT_TRUE(english.LoadFromFile(kLangDir + "English.ini"));
  std::vector<std::string> texts;
  for (const TMemIniFile::TSection& s : english.Sections())
    for (const TMemIniFile::TEntry& e : s.Entries) texts.push_back(Shown(e.Value));
  const auto known = [&](const std::string& word) {
    return std::find(texts.begin(), texts.end(), word) != texts.end();
  };
  const std::string help = test::ReadFileBytes(std::string(LUMETRA_SOURCE_DIR) + "/data/Help/Lumetra.html");
  ASSERT_FALSE(help.empty());
  int words = 0;
  for (std::size_t open = help.find("<b>"); open != std::string::npos; open = help.find("<b>", open + 3)) {
    const std::size_t close = help.find("</b>", open);
    ASSERT_NE(close, std::string::npos);
    const std::string path = Unescaped(help.substr(open + 3, close - open - 3));
    for (std::size_t from = 0;;) {
      const std::size_t sep = path.find(" > ", from);
      const std::string word = path.substr(from, sep == std::string::npos ? sep : sep - from);
      ++words;
      EXPECT_TRUE(known(word)) << "\"" << word << "\" of <b>" << path << "</b> is no text of English.ini";
      if (sep == std::string::npos) break;
      from = sep + 3;
    }
  }
  EXPECT_GT(words, 20);
  // The check itself: the shortcut and the dots are not part of the word.
  EXPECT_EQ(Shown(" &Stretch all... "), "Stretch all");
  EXPECT_FALSE(known("Themes"));
}

TEST_F(LanguageCoverage, PlaceholdersAreFoundInOrder) {
  EXPECT_EQ(Joined(Placeholders("Slide: %d of %d|%s (*.qpz) %1 100%%")), "%d %d | %s *.qpz %1 %% ");
  EXPECT_TRUE(Placeholders("Plain text, 50 slides, 25% and 100%").empty());
  EXPECT_EQ(Joined(Placeholders("%5.1f%-3s|*.")), "%5.1f %-3s | ");
}

}  // namespace
}  // namespace lumetra
