// The editor's state in the settings file: round trips, damaged values, the recent list and
// the per-user file type registration.
#include <gtest/gtest.h>

#include <filesystem>

#include "EditorTestKit.h"
#include "core/services/vx_registry.h"
#include "editor/commands/RememberedSettings.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

TEST(RememberedSettings, RoundTripThroughTheSettingsFile) {
  const fs::path dir = test::TempFolder("roundtrip");
  const std::string path = (dir / "Lumetra.conf").string();
  {
    TSettingsFile s(path);
    SaveBrowserLayout(s, "/home/u/Pictures", 640, 200);
    TFavorites f{{"Holidays", "Family"}, {"/p/h", "/p/f"}};
    ASSERT_TRUE(SaveFavorites(s, f));
    TRecentProjects r;
    r.Add("/p/a.qpz");
    r.Add("/p/b.qpz");
    r.Save(s);
    ASSERT_TRUE(s.Flush());
  }
  TSettingsFile s;
  ASSERT_TRUE(s.Open(path));
  const TBrowserLayout l = LoadBrowserLayout(s);
  EXPECT_EQ(l.Path, "/home/u/Pictures");
  EXPECT_EQ(l.PanelW, 640);
  EXPECT_EQ(l.ShellW, 200);
  TFavorites f;
  ASSERT_TRUE(LoadFavorites(s, f));
  EXPECT_EQ(f, (TFavorites{{"Holidays", "Family"}, {"/p/h", "/p/f"}}));
  TRecentProjects r;
  ASSERT_TRUE(r.Load(s));
  EXPECT_EQ(r.Items(), (std::vector<std::string>{"/p/b.qpz", "/p/a.qpz"}));
}

TEST(RememberedSettings, DamagedValuesAreReadAsMissing) {
  struct TRow {
    std::string Value;
    std::optional<int> PanelW;
  };
  const std::vector<TRow> rows = {
      {"609", 609},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"12x", std::nullopt},
      {"-5", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"20000", std::nullopt},
      {"0x20", std::nullopt},
  };
  for (const TRow& r : rows) {
    TSettingsFile s;
    s.WriteString("PanelW", r.Value);
    EXPECT_EQ(LoadBrowserLayout(s).PanelW, r.PanelW) << r.Value;
  }
  // A huge or malformed count: the favourites are empty, the failure is reported.
  for (const char* count : {"2000000000", "many", "-1"}) {
    TSettingsFile s;
    s.WriteString("FAVORITES", count);
    s.WriteString("F_NAME0", "a");
    s.WriteString("F_PATH0", "/a");
    TFavorites f;
    EXPECT_FALSE(LoadFavorites(s, f)) << count;
    EXPECT_TRUE(f.Names.empty()) << count;
  }
  // A huge recent count reads at most ten entries.
  TSettingsFile s;
  s.WriteString("Projects", "1000000");
  for (int i = 0; i < 12; ++i) s.WriteString("Project" + std::to_string(i), "/p/" + std::to_string(i));
  TRecentProjects r;
  EXPECT_TRUE(r.Load(s));
  EXPECT_EQ(r.Items().size(), 10u);
}

TEST(RememberedSettings, FavouritesNeedNameAndPathAndStopAtTheCount) {
  TSettingsFile s;
  s.WriteString("FAVORITES", "3");
  s.WriteString("F_NAME0", "A");
  s.WriteString("F_PATH0", "/a");
  s.WriteString("F_PATH1", "/b");  // no name: not loaded
  s.WriteString("F_NAME2", "C");
  s.WriteString("F_PATH2", "/c");
  s.WriteString("F_NAME3", "D");  // beyond the count: left alone
  s.WriteString("F_PATH3", "/d");
  TFavorites f;
  ASSERT_TRUE(LoadFavorites(s, f));
  EXPECT_EQ(f, (TFavorites{{"A", "C"}, {"/a", "/c"}}));
}

TEST(RecentProjects, PathsCompareExactlyAndTheListHoldsTen) {
  TRecentProjects r;
  r.Add("/p/Show.qpz");
  r.Add("/p/b.qpz");
  r.Add("/p/c.qpz");
  // Linux names are case-sensitive: another letter case is another file.
  r.Add("/p/show.qpz");
  EXPECT_EQ(r.Items(), (std::vector<std::string>{"/p/show.qpz", "/p/c.qpz", "/p/b.qpz", "/p/Show.qpz"}));
  r.Add("/p/b.qpz");
  EXPECT_EQ(r.Items().front(), "/p/b.qpz");
  EXPECT_EQ(r.Items().size(), 4u);
  for (int i = 0; i < 11; ++i) r.Add("/q/" + std::to_string(i) + ".qpz");
  EXPECT_EQ(r.Items().size(), 10u);
  EXPECT_EQ(r.Items().front(), "/q/10.qpz");
  EXPECT_EQ(r.Items().back(), "/q/1.qpz");
  EXPECT_FALSE(r.Remove("/Q/1.qpz"));
  EXPECT_TRUE(r.Remove("/q/1.qpz"));
  TSettingsFile s;
  r.Save(s);
  EXPECT_EQ(s.ReadString("Projects"), "9");
}

TEST(RecentProjects, MenuShowsExistingFilesOnlyAndKeepsTheOthers) {
  TRecentProjects r;
  r.Add("/p/third & last.qpz");
  r.Add("/p/gone.qpz");
  r.Add("/p/first.qpz");
  const auto items = r.MenuItems([](const std::string& p) { return p != "/p/gone.qpz"; });
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Caption, "&1. first.qpz");
  EXPECT_EQ(items[0].Tag, 0);
  EXPECT_EQ(items[1].Caption, "&2. third && last.qpz");
  EXPECT_EQ(items[1].Tag, 2);
  EXPECT_EQ(r.Items().size(), 3u);  // the missing one stays until the user picks it
}

TEST(FileType, DesktopExecQuotesTheProgramPath) {
  struct TRow {
    std::string Path, Exec;
  };
  const std::vector<TRow> rows = {
      {"/usr/bin/lumetra", "\"/usr/bin/lumetra\" %f"},
      {"/opt/my apps/lumetra", "\"/opt/my apps/lumetra\" %f"},
      {"/opt/100%/lumetra", "\"/opt/100%%/lumetra\" %f"},
      {"/opt/$HOME/\"x\"/lumetra", "\"/opt/\\\\$HOME/\\\\\"x\\\\\"/lumetra\" %f"},
      {"/opt/a\\b/lumetra", "\"/opt/a\\\\\\\\b/lumetra\" %f"},
  };
  for (const TRow& r : rows) EXPECT_EQ(DesktopExecLine(r.Path), r.Exec) << r.Path;
}

TEST(FileType, RegistersMimePackageAndDesktopEntryForTheUser) {
  const fs::path dir = test::TempFolder("filetype");
  ASSERT_TRUE(RegisterProjectFileType(dir.string(), "/opt/my apps/lumetra", "/opt/icon.png"));
  const std::string mime = test::ReadFileBytes((dir / "mime/packages/lumetra-project.xml").string());
  EXPECT_NE(mime.find("<glob pattern=\"*.qpz\"/>"), std::string::npos);
  EXPECT_NE(mime.find("application/x-lumetra-project"), std::string::npos);
  const std::string desktop = test::ReadFileBytes((dir / "applications/lumetra.desktop").string());
  EXPECT_NE(desktop.find("Exec=\"/opt/my apps/lumetra\" %f\n"), std::string::npos);
  EXPECT_NE(desktop.find("MimeType=application/x-lumetra-project;\n"), std::string::npos);
  const auto stamp = fs::last_write_time(dir / "applications/lumetra.desktop");
  // A second start with the same program leaves the files alone.
  ASSERT_TRUE(RegisterProjectFileType(dir.string(), "/opt/my apps/lumetra", "/opt/icon.png"));
  EXPECT_EQ(fs::last_write_time(dir / "applications/lumetra.desktop"), stamp);
  // A line break in the path could add keys: refused.
  EXPECT_FALSE(RegisterProjectFileType(dir.string(), "/opt/x\nExec=evil", ""));
  EXPECT_EQ(test::ReadFileBytes((dir / "applications/lumetra.desktop").string()), desktop);
}

}  // namespace
}  // namespace lumetra
