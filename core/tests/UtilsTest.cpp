#include <gtest/gtest.h>

#include <clocale>

#include "TestUtil.h"
#include "core/services/vx_registry.h"
#include "core/services/vx_utils.h"

using namespace lumetra;
using namespace lumetra::test;

TEST(Utils, Durations) {
  EXPECT_EQ(FormatDurationMs(3600000 + 2 * 60000 + 3000 + 4), "1:02:03.004");
  EXPECT_EQ(FormatDurationMs(25 * 3600000), "25:00:00.000");
  EXPECT_EQ(FormatDurationMs(0), "0:00:00.000");
  EXPECT_EQ(FormatDuration(3600000 + 2 * 60000 + 3000 + 4), "1:02:03");
  EXPECT_EQ(FormatDuration((std::int64_t(1) << 32) + 61000), "0:01:01");
}

TEST(Utils, ZeroPadAndIndexOfText) {
  EXPECT_EQ(ZeroPad(7, 3), "007");
  EXPECT_EQ(ZeroPad(1234, 3), "1234");
  EXPECT_EQ(ZeroPad(0, 0), "0");
  const std::vector<std::string> list = {"Alpha", "Привет", "beta"};
  EXPECT_EQ(IndexOfText("пРИВЕТ", &list), 1);
  EXPECT_EQ(IndexOfText("BETA", &list), 2);
  EXPECT_EQ(IndexOfText("gamma", &list), -1);
  EXPECT_EQ(IndexOfText("alpha", nullptr), -1);
  EXPECT_TRUE(SameText("ЁЖИК", "ёжик"));
  EXPECT_FALSE(SameText("ёжик", "ежик"));
}

TEST(Utils, ClampFloatText) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
  EXPECT_EQ(ClampFloatText("15", 1, 10), "10");
  EXPECT_EQ(ClampFloatText("0,5", 1, 10), "1");
  EXPECT_EQ(ClampFloatText("2.5", 1, 10), "2.5");
  EXPECT_EQ(ClampFloatText("2,25", 1, 10), "2.25");
  EXPECT_EQ(ClampFloatText("abc", 1, 10), "10");
  EXPECT_EQ(ClampFloatText("", 1, 10), "");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Utils, MessagesGoThroughTheNotifier) {
  TRecordingNotifier n;
  EXPECT_EQ(ShowMessageBox("text", MB_ICONERROR), IDOK);
  ASSERT_EQ(n.messages.size(), 1u);
  EXPECT_EQ(n.flags[0], 16);
}

TEST(SettingsFile, RoundTripAndDamage) {
  TTempDir dir;
  const std::string path = dir.File("Lumetra.conf");
  {
    TSettingsFile f(path);
    f.WriteString("Path", "/home/u/Фото");
    f.WriteString("F_NAME0", "line1\nline2\\end");
    f.WriteString("odd=key", "v=w");
    f.WriteInteger("PanelW", -250);
    ASSERT_TRUE(f.Flush());
  }
  TSettingsFile g;
  ASSERT_TRUE(g.Open(path));
  EXPECT_EQ(g.ReadString("Path"), "/home/u/Фото");
  EXPECT_EQ(g.ReadString("F_NAME0"), "line1\nline2\\end");
  EXPECT_EQ(g.ReadString("odd=key"), "v=w");
  EXPECT_EQ(g.ReadInteger("PanelW"), -250);
  EXPECT_FALSE(g.ReadString("Missing"));
  g.DeleteValue("Path");
  ASSERT_TRUE(g.Flush());
  TSettingsFile h;
  ASSERT_TRUE(h.Open(path));
  EXPECT_FALSE(h.ValueExists("Path"));

  // Damaged content: binary junk and lines without "=" are skipped, the rest stays readable.
  static const char kDamaged[] = "garbage\x01\xff\n=novalue\nLanguage=English\r\n\x00\x00zz";
  WriteFileBytes(path, std::string(kDamaged, sizeof kDamaged - 1));
  TSettingsFile d;
  ASSERT_TRUE(d.Open(path));
  EXPECT_EQ(d.ReadString("Language"), "English");
  EXPECT_FALSE(d.ReadInteger("Language"));
  // A missing file is an empty store.
  TSettingsFile e;
  EXPECT_TRUE(e.Open(dir.File("none.conf")));
}

TEST(SettingsFile, OpenSettingsKeyCreatesTheFolders) {
  TTempDir dir;
  test::TScopedEnvironment config{{"XDG_CONFIG_HOME", dir.File("cfg")}};
  TSettingsFile f;
  EXPECT_EQ(OpenSettingsKey(f, true), 0);
  EXPECT_EQ(f.Path(), dir.File("cfg") + "/Velk Software/Lumetra/Lumetra.conf");
  f.WriteString("Update", "1");
  EXPECT_TRUE(f.Flush());
  TSettingsFile g;
  EXPECT_EQ(OpenSettingsKey(g, true), 0);
  EXPECT_EQ(g.ReadString("Update"), "1");
  // A folder that cannot be made counts as failed.
  WriteFileBytes(dir.File("blocked"), "");
  config.Set("XDG_CONFIG_HOME", dir.File("blocked"));
  TSettingsFile h;
  EXPECT_EQ(OpenSettingsKey(h, true), 2);
}
