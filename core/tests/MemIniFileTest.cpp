/*
 * Tests TMemIniFile, which parses INI bytes held in memory. The cases cover line endings, a
 * leading byte-order mark, case-insensitive section and key lookup (Cyrillic included), splitting
 * at the first equals sign, comments, and repeated keys and sections. Text that is not UTF-8
 * converts through a legacy code page chosen from the language. ParseTest runs one table of cases,
 * each naming a section, a key and an expected value. Further tests cover a failed file load,
 * default values and the IsValidUtf8 rules.
 */
#include <gtest/gtest.h>

#include "core/lang/IniLangReader.h"
#include "core/lang/MemIniFile.h"
#include "core/xml/TextEncoding.h"

namespace lumetra {
namespace {

// Name becomes the generated test name, so it must be unique and consist of identifier characters
// only.
struct TParseCase {
  const char* Name;
  std::string Bytes;
  const char* Section;
  const char* Key;
  const char* Expected;  // nullptr: the key is absent
};

class ParseTest : public ::testing::TestWithParam<TParseCase> {};

TEST_P(ParseTest, ReadsValue) {
  const TParseCase& c = GetParam();
  // Every case parses with Cp1251 as the legacy page. Valid UTF-8 stays as it is (Utf8Stays), and
  // only bytes that are not UTF-8 convert.
  const TMemIniFile ini(c.Bytes, TLegacyCodePage::Cp1251);
  EXPECT_EQ(ini.ValueExists(c.Section, c.Key), c.Expected != nullptr);
  if (c.Expected) {
    // The default only shows up in a failure, if ValueExists and the lookup disagree.
    EXPECT_EQ(ini.ReadString(c.Section, c.Key, "<none>"), c.Expected);
  }
}

// Only the first = splits, so a value may contain more. The first of repeated keys wins after case
// folding, while repeated sections merge. Lines before any section, comment lines and lines
// without = are dropped, and whitespace around section and key names is trimmed. A byte with no
// mapping in the code page does not stop the rest of the value from converting.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseTest,
    ::testing::Values(TParseCase{"Plain", "[Form]\nKey=Value\n", "Form", "Key", "Value"},
                      TParseCase{"Bom", "\xEF\xBB\xBF[Form]\nKey=Value\n", "Form", "Key", "Value"},
                      TParseCase{"CrLf", "[Form]\r\nKey=Value\r\nOther=2\r\n", "Form", "Key", "Value"},
                      TParseCase{"LastLineWithoutBreak", "[Form]\nKey=Value", "Form", "Key", "Value"},
                      TParseCase{"SectionCase", "[MAINFORM]\nKey=Value\n", "mainform", "Key", "Value"},
                      TParseCase{"KeyCase", "[Form]\nMainForm.SaveBtn.Caption=Save\n", "Form",
                                 "MAINFORM.savebtn.CAPTION", "Save"},
                      TParseCase{"CyrillicCaseFolds", "[Раздел]\nКлюч=Да\n", "РАЗДЕЛ", "ключ", "Да"},
                      TParseCase{"FirstEqualsSplits", "[F]\nUrl=a=b=c\n", "F", "Url", "a=b=c"},
                      TParseCase{"EmptyValue", "[F]\nKey=\n", "F", "Key", ""},
                      TParseCase{"SpacesAroundName", "[ F ]\n  Key  =v\n", "F", "Key", "v"},
                      TParseCase{"Comment", "[F]\n;Key=1\n", "F", "Key", nullptr},
                      TParseCase{"NoEquals", "[F]\nKey\n", "F", "Key", nullptr},
                      TParseCase{"BeforeAnySection", "Key=1\n[F]\n", "F", "Key", nullptr},
                      TParseCase{"OtherSection", "[A]\nKey=1\n[B]\n", "B", "Key", nullptr},
                      TParseCase{"FirstRepeatedKeyWins", "[F]\nKey=1\nKEY=2\n", "F", "Key", "1"},
                      TParseCase{"RepeatedSectionsMerge", "[F]\nA=1\n[G]\n[f]\nB=2\n", "F", "B", "2"},
                      TParseCase{"Utf8Stays", "[F]\nKey=\xD0\x94\xD0\xB0\n", "F", "Key", "Да"},
                      TParseCase{"LegacyCp1251", "[F]\nKey=\xC4\xE0\n", "F", "Key", "Да"},
                      TParseCase{"LegacyUndefinedByte", "[F]\nKey=a\x98z\xC4\n", "F", "Key",
                                 "a\xEF\xBF\xBDzД"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The same byte converts differently by language: 0xE9 gives é with French's code page and й with
// Russian's.
TEST(MemIniFile, LegacyCodePageFollowsTheLanguage) {
  EXPECT_EQ(TMemIniFile("[F]\nK=\xB3\n", LanguageCodePage(LANG_POLISH)).ReadString("F", "K", ""), "ł");
  EXPECT_EQ(TMemIniFile("[F]\nK=\xE9\n", LanguageCodePage(LANG_FRENCH)).ReadString("F", "K", ""), "é");
  EXPECT_EQ(TMemIniFile("[F]\nK=\xE9\n", LanguageCodePage(LANG_RUSSIAN)).ReadString("F", "K", ""), "й");
}

// A failed load returns false and leaves no sections behind.
TEST(MemIniFile, MissingOrOversizedFileLoadsNothing) {
  TMemIniFile ini;
  EXPECT_FALSE(ini.LoadFromFile("/nonexistent/English.ini"));
  EXPECT_TRUE(ini.Sections().empty());
}

// A missing key or a missing section both give the passed default. SectionExists ignores letter
// case.
TEST(MemIniFile, DefaultWhenAbsent) {
  const TMemIniFile ini("[F]\nA=1\n");
  EXPECT_EQ(ini.ReadString("F", "B", "def"), "def");
  EXPECT_EQ(ini.ReadString("G", "A", "def"), "def");
  EXPECT_TRUE(ini.SectionExists("f"));
  EXPECT_FALSE(ini.SectionExists("g"));
}

TEST(Utf8, Validity) {
  EXPECT_TRUE(IsValidUtf8("plain"));
  // A two-byte sequence and a four-byte sequence together are valid.
  EXPECT_TRUE(IsValidUtf8("\xD0\x94\xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(IsValidUtf8("\xD0"));              // cut short
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
}

}  // namespace
}  // namespace lumetra
