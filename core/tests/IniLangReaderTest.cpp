/*
 * Tests how language strings are read. ReadLangString, given an in-memory INI, trims the value,
 * falls back to the trimmed default when the key is missing or blank or is only a bar, and turns
 * the first '|' into a CRLF break. With no language file it returns the default untouched. The
 * file also checks how language numbers map to file names, and that OpenLanguageFile looks in the
 * Lang folder under LUMETRA_DATA_DIR and gives null when the file is absent.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/lang/IniLangReader.h"

namespace lumetra {
namespace {

struct TReadCase {
  const char* Name;
  const char* Value;  // nullptr: no such key in the file
  const char* Default;
  const char* Expected;
};

class ReadLangStringTest : public ::testing::TestWithParam<TReadCase> {};

TEST_P(ReadLangStringTest, Vector) {
  const TReadCase& c = GetParam();
  // The section header is always written, so a null Value tests a missing key rather than a
  // missing section.
  std::string text = "[Messages]\n";
  if (c.Value) text += std::string("MSG_X=") + c.Value + "\n";
  const TMemIniFile ini(text);
  EXPECT_EQ(ReadLangString(&ini, "Messages", "MSG_X", c.Default), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, ReadLangStringTest,
    ::testing::Values(TReadCase{"OnlyFirstBarBreaksTheLine", "A|B|C", "d", "A\r\nB|C"},
                      TReadCase{"BlankValueGivesTrimmedDefault", "   ", " word ", "word"},
                      TReadCase{"EmptyValueGivesTrimmedDefault", "", "  x  ", "x"},
                      TReadCase{"BarAloneGivesDefault", "|", "d", "d"},
                      TReadCase{"ValueIsTrimmed", "\t text \t", "d", "text"},
                      TReadCase{"MissingKeyGivesDefaultTrimmed", nullptr,
                                " Введите пароль: ", "Введите пароль:"},
                      TReadCase{"BarInDefaultBreaksTooWhenKeyMissing", nullptr, "a|b", "a\r\nb"},
                      TReadCase{"FormatKept", "Slide: %d of %d", "d", "Slide: %d of %d"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A null file pointer and a reset global LanguageFile both skip trimming and bar splitting, so the
// spaces and the bar stay.
TEST(ReadLangString, WithoutLanguageFileTheDefaultStandsAsItIs) {
  EXPECT_EQ(ReadLangString(nullptr, "S", "K", " a|b "), " a|b ");
  LanguageFile.reset();
  EXPECT_EQ(ReadLangString("S", "K", " a|b "), " a|b ");
}

TEST(LanguageFile, NamesByNumber) {
  const std::pair<int, const char*> cases[] = {
      {0, "English.ini"}, {1, "French.ini"},  {2, "German.ini"},  {3, "Italian.ini"},  {4, "Polish.ini"},
      {5, "Russian.ini"}, {6, "Spanish.ini"}, {7, "English.ini"}, {999, "Custom.ini"}, {-1, "English.ini"}};
  // Numbers 0 to 6 each have their own file, 7 and -1 fall back to English.ini, and 999 gives
  // Custom.ini. Streaming the number names the failing case.
  for (const auto& [number, name] : cases) EXPECT_EQ(LanguageFileName(number), name) << number;
}

TEST(LanguageFile, OpensFromTheLangFolderOrGivesNull) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "lang_open_test";
  std::filesystem::create_directories(dir / "Lang");
  {
    std::ofstream(dir / "Lang" / "Italian.ini") << "[Captions]\nCAPTION_CLOSE=Chiudi\n";
    // A Russian file in the legacy code page.
    std::ofstream(dir / "Lang" / "Russian.ini", std::ios::binary)
        << "[Captions]\nCAPTION_CLOSE=\xC7\xE0\xEA\xF0\xFB\xF2\xFC\n";
  }
  setenv("LUMETRA_DATA_DIR", dir.c_str(), 1);
  const auto italian = OpenLanguageFile(LANG_ITALIAN);
  ASSERT_NE(italian, nullptr);
  // Lower-case section and key still match, so this lookup is case-insensitive.
  EXPECT_EQ(italian->ReadString("captions", "caption_close", ""), "Chiudi");
  const auto russian = OpenLanguageFile(LANG_RUSSIAN);
  ASSERT_NE(russian, nullptr);
  EXPECT_EQ(russian->ReadString("Captions", "CAPTION_CLOSE", ""), "Закрыть");
  // No French.ini was written, so null is expected.
  EXPECT_EQ(OpenLanguageFile(LANG_FRENCH), nullptr);
  unsetenv("LUMETRA_DATA_DIR");
}

}  // namespace
}  // namespace lumetra
