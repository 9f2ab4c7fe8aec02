// The screensaver's command line, and the about box's links and texts.
#include <gtest/gtest.h>

#include "players/AboutDlg.h"
#include "players/PlayerApp.h"

namespace lumetra::player {
namespace {

// Each case passes its arguments (program name left out) and the env string to
// ParseScreensaverArgs. From the table: a window id can be hex with "0x" or decimal; "-root" takes
// it from env, while "-window-id" takes its own argument even when env is set ("99" with "5" gives
// 99). A missing, zero or unparsable number gives Quit, and no arguments, "/a", "/c:5678" or a
// bare "s" give About. For example, "-window-id 0x10" gives InWindow 16.
TEST(ScreensaverArgs, Table) {
  struct Case {
    std::vector<std::string> args;
    const char* env;
    TSaverCommand expected;
  };
  const Case cases[] = {
      {{"/s"}, nullptr, {TSaverMode::Show, 0}},
      {{"-S"}, nullptr, {TSaverMode::Show, 0}},
      {{"xs"}, nullptr, {TSaverMode::Show, 0}},
      {{"/p", "1234"}, nullptr, {TSaverMode::Preview, 1234}},
      {{"/P", "1234"}, nullptr, {TSaverMode::Preview, 1234}},
      {{"/p"}, nullptr, {TSaverMode::Quit, 0}},
      {{"/p", "abc"}, nullptr, {TSaverMode::Quit, 0}},
      {{"/p", "0"}, nullptr, {TSaverMode::Quit, 0}},
      {{"/c:5678"}, nullptr, {TSaverMode::About, 0}},
      {{"/a"}, nullptr, {TSaverMode::About, 0}},
      {{}, nullptr, {TSaverMode::About, 0}},
      {{"s"}, nullptr, {TSaverMode::About, 0}},
      {{"-root"}, "0x2a00007", {TSaverMode::InWindow, 0x2a00007}},
      {{"-root"}, "44040199", {TSaverMode::InWindow, 44040199}},
      {{"-root"}, "junk", {TSaverMode::Quit, 0}},
      {{"-root"}, nullptr, {TSaverMode::Quit, 0}},
      {{"/s", "-root"}, "77", {TSaverMode::InWindow, 77}},
      {{"-window-id", "0x10"}, nullptr, {TSaverMode::InWindow, 16}},
      {{"-window-id", "99"}, "5", {TSaverMode::InWindow, 99}},
      {{"-window-id"}, nullptr, {TSaverMode::Quit, 0}},
      {{"-window-id", "0xZZ"}, nullptr, {TSaverMode::Quit, 0}},
  };
  for (const Case& k : cases) {
    std::string joined;
    // The joined arguments only label a failing case.
    for (const auto& a : k.args) joined += a + " ";
    EXPECT_EQ(ParseScreensaverArgs(k.args, k.env), k.expected) << joined << (k.env ? k.env : "");
  }
}

// Only http and https addresses are accepted, in any letter case and without line breaks.
// ShellOpen refuses an argument that reads as an option. WrapText must break the Cyrillic sentence
// into two or more lines, each at most 200 wide at size 14, and the about box is drawn at a fixed
// 552 x 392.
TEST(AboutBox, OnlyWebAddressesOpenAndTextsWrap) {
  EXPECT_TRUE(IsWebAddress("https://www.lumetra.example/"));
  EXPECT_TRUE(IsWebAddress("HTTP://example.org/a?b=c"));
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "-e xterm",
                          "https://a\nb", "", "httpx://a"})
    EXPECT_FALSE(IsWebAddress(bad)) << bad;
  EXPECT_FALSE(ShellOpen("--help"));

  const auto lines = WrapText("Данная экранная заставка создана с помощью программы Lumetra.", 14, 200);
  ASSERT_GE(lines.size(), 2u);
  for (const auto& l : lines) EXPECT_LE(TextWidth(l, 14), 200) << l;
  EXPECT_GT(TextWidth("Lumetra", 14), 30);  // the built-in font draws

  TBitmap32 box;
  TPlayerTexts texts;
  const TAboutLayout L = DrawAboutBox(box, texts, true);
  EXPECT_EQ(box.Width(), 552);
  EXPECT_EQ(box.Height(), 392);
  EXPECT_FALSE(L.SiteLink.IsEmpty());
  EXPECT_LT(L.SiteLink.Bottom, L.SupportLink.Bottom);
  EXPECT_FALSE(L.CloseButton.IsEmpty());
}

}  // namespace
}  // namespace lumetra::player
