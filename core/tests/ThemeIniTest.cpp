#include <gtest/gtest.h>

#include <string>

#include "core/ThemeIni.h"

namespace lumetra {
namespace {

TEST(ThemeIni, ReadsTheFrameSection) {
  const TThemeIniValues v = ParseThemeIni(
      "\xEF\xBB\xBF; made by hand\r\n[Other]\r\nL=999\r\n[ frame ]\r\n  l = 120 \r\nT=$10\r\nR=\"1480\"\r\n"
      "B=0x400\r\nE=1\r\nL=5\r\n[Next]\r\nB=7\r\n");
  EXPECT_EQ(v.L, 120);
  EXPECT_EQ(v.T, 16);
  EXPECT_EQ(v.R, 1480);
  EXPECT_EQ(v.B, 1024);
  EXPECT_TRUE(v.E);
}

TEST(ThemeIni, MissingValuesTakeThePictureEdges) {
  const TThemeIniValues v = ParseThemeIni("[Frame]\nE=0\n");
  EXPECT_FALSE(v.E);
  const auto r = ThemeOpening(v, 800, 600);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, (TFloatRect{0, 0, 800, 600}));
  // No section at all: the same opening, E false.
  EXPECT_EQ(ThemeOpening(ParseThemeIni(""), 800, 600), r);
}

TEST(ThemeIni, HostileValuesGiveNoFrameOrAClampedOne) {
  struct Case {
    const char* text;
    bool frame;
    TFloatRect opening;
  };
  const Case cases[] = {
      {"[Frame]\nL=100\nR=50\n", false, {}},                                    // inverted
      {"[Frame]\nL=-5000\nT=-1\nR=99999999\nB=601\n", true, {0, 0, 800, 600}},  // clamped
      {"[Frame]\nL=800\n", false, {}},                                          // empty
      {"[Frame]\nL=99999999999999999999\nR=10\n", true, {0, 0, 10, 600}},       // unreadable L: default
      {"[Frame]\nL=12abc\nT=--3\nR=\nB=0x\n", true, {0, 0, 800, 600}},
      {"[Frame]\nL=-2147483648\nR=-2147483647\n", false, {}},
      {"[Frame\nL=100\n", true, {0, 0, 800, 600}},  // no section header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = ThemeOpening(ParseThemeIni(c.text), 800, 600);
    ASSERT_EQ(r.has_value(), c.frame);
    if (r) {
      EXPECT_EQ(*r, c.opening);
    }
  }
  EXPECT_FALSE(ThemeOpening(ParseThemeIni("[Frame]\n"), 0, 600).has_value());
  // Binary junk, NULs and very long lines are just text without a frame section.
  std::string junk(5000, '\0');
  junk += std::string(70000, '[');
  EXPECT_FALSE(ParseThemeIni(junk).L.has_value());
}

TEST(ThemeIni, ValuesAndBooleans) {
  EXPECT_EQ(IniValue("[a]\nk='v w'\n", "A", "K"), "v w");
  EXPECT_FALSE(IniValue("[a]\nk=v\n", "b", "k").has_value());
  EXPECT_TRUE(ParseThemeIni("[Frame]\nE=-1\n").E);
  EXPECT_FALSE(ParseThemeIni("[Frame]\nE=true\n").E);  // not an integer: the default
  EXPECT_FALSE(ReadThemeIniFile("/nonexistent/theme.ini").has_value());
}

}  // namespace
}  // namespace lumetra
