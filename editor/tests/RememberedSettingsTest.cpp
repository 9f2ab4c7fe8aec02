// The editor's state in the settings file: round trips, damaged values, the recent list and
// the per-user file type registration.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "EditorTestKit.h"
#include "core/lang/vx_localization.h"
#include "core/services/vx_registry.h"
#include "editor/commands/RememberedSettings.h"
#include "editor/mainwindow/Main.h"
#include "platform/testkit/ScopedEnvironment.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra {

// Failures show the favourites as their names and paths.
void PrintTo(const TFavorites& f, std::ostream* os) {
  *os << ::testing::PrintToString(f.Names) << " at " << ::testing::PrintToString(f.Paths);
}

namespace {

namespace fs = std::filesystem;

TEST(RememberedSettings, RoundTripThroughTheSettingsFile) {
  const fs::path dir = test::TempFolder("roundtrip");
  const std::string path = (dir / "Lumetra.conf").string();
  {
    TSettingsFile s(path);
    SaveBrowserLayout(s, "/home/u/Pictures", 640, 200);
    TFavorites f{{"Holidays", "Family"}, {"/p/h", "/p/f"}}, stored;
    ASSERT_TRUE(SaveFavorites(s, f, stored));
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

// Takes from the calling thread the capabilities by which root reads any file, so that a file of
// mode 000 cannot be read there either; gives them back when it goes. Other threads keep theirs.
class TScopedNoReadOverride {
 public:
  TScopedNoReadOverride() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
      reduced[cap / 32].effective &= ~(1u << (cap % 32));
    dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~TScopedNoReadOverride() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
  }
  TScopedNoReadOverride(const TScopedNoReadOverride&) = delete;
  TScopedNoReadOverride& operator=(const TScopedNoReadOverride&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

// The values of a settings text as the user wrote it: "name=value" lines after a byte-order mark.
std::map<std::string, std::string> ValuesOfText(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    if (const std::size_t eq = line.find('='); eq != std::string::npos && eq > 0)
      values[line.substr(0, eq)] = line.substr(eq + 1);
    start = end + 1;
  }
  return values;
}

// The editor started and closed over the settings of configHome: the settings opened and the
// language taken from them as the program does, the main window made and destroyed (which reads
// and saves the layout, the favourites and the recent projects), the settings flushed.
// beforeFlush runs after the window is gone, before the flush.
void StartAndCloseTheEditor(const std::string& configHome, const std::function<void()>& beforeFlush = {}) {
  test::TScopedEnvironment config{{"XDG_CONFIG_HOME", configHome}};
  TSettingsFile settings;
  OpenSettingsKey(settings, true);
  GetLanguage(&settings, LANGID_ENGLISH);
  {
    TSlideShow show;
    TMainForm form(show, settings);
  }
  if (beforeFlush) beforeFlush();
  settings.Flush();
}

// A settings file the editor cannot read is left as it is, whatever the editor would save, even when
// it can be read by the time the editor closes; one it can read keeps every value through a start
// and a close (a damaged recent count is put right).
TEST(RememberedSettings, AStartAndACloseKeepEverySettingOfTheFile) {
  test::TRecordingNotifier notifier;
  const fs::path dir = test::TempFolder("keep-settings");
  const std::string project = test::WriteProject(dir, "show.qpz", 1);
  const std::string values = "Language=25\nFAVORITES=1\nF_NAME0=Holidays\nF_PATH0=" + dir.string() +
                             "\nProjects=1\nProject0=" + project + "\nKeyOfAnotherVersion=kept\n";
  const auto withCount = [&values](const std::string& count) {
    std::string text = values;
    text.replace(text.find("Projects=1"), 10, "Projects=" + count);
    return text;
  };
  enum TKind { Unreadable, Fifo, Readable, NoReadRight, ReadRightBeforeTheClose };
  struct TRow {
    const char* What;
    std::string Text;
    TKind Kind;
  };
  // The rows of mode 000 go last: where even a reduced root reads such a file, they are skipped.
  const std::vector<TRow> rows = {
      {"larger than a settings file may be", values + "Big=" + std::string(5'000'000, 'x') + "\n",
       Unreadable},
      {"not a regular file", "", Fifo},
      {"with a byte-order mark", "\xEF\xBB\xBF" + values, Readable},
      {"with a recent count beyond any list", withCount("999999999"), Readable},
      {"with a negative recent count", withCount("-3"), Readable},
      {"that its user may not read", values, NoReadRight},
      {"that its user may read again before the close", values, ReadRightBeforeTheClose},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TRow& row = rows[i];
    SCOPED_TRACE(row.What);
    const fs::path config = dir / ("config" + std::to_string(i));
    fs::create_directories(config / "Velk Software" / "Lumetra");
    const std::string path = (config / "Velk Software" / "Lumetra" / "Lumetra.conf").string();
    if (row.Kind == Fifo)
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
      test::WriteFileBytes(path, row.Text);
    if (row.Kind == NoReadRight || row.Kind == ReadRightBeforeTheClose) {
      ASSERT_EQ(::chmod(path.c_str(), 0), 0);
      TScopedNoReadOverride noOverride;
      if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        ::close(fd);
        GTEST_SKIP() << "a file of mode 000 stays readable to this user here";
      }
      StartAndCloseTheEditor(config.string(), [&] {
        if (row.Kind == ReadRightBeforeTheClose) {
          ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        }
      });
    } else {
      StartAndCloseTheEditor(config.string());
    }

    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    if (row.Kind == Fifo) {
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
      continue;
    }
    ASSERT_TRUE(S_ISREG(st.st_mode));
    if (row.Kind == NoReadRight) {
      EXPECT_EQ(st.st_mode & 07777, 0u);
      ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    }
    const std::string text = test::ReadFileBytes(path);
    if (row.Kind != Readable) {
      EXPECT_TRUE(text == row.Text) << "the file now holds " << text.size() << " bytes";
      continue;
    }
    TSettingsFile after;
    ASSERT_TRUE(after.Open(path));
    for (const auto& [name, value] : ValuesOfText(row.Text)) {
      if (name == "Projects") continue;
      EXPECT_EQ(after.ReadString(name), value) << name;
    }
    EXPECT_EQ(text.find("\xEF\xBB\xBF"), std::string::npos);
    TRecentProjects recent;
    EXPECT_TRUE(recent.Load(after));
    EXPECT_EQ(recent.Items(), std::vector<std::string>{project});
  }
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

// Every value name + i from count on, of the file at path: what a list left beyond its count.
std::vector<std::string> ValuesBeyond(const std::string& path, const std::string& countName,
                                      const std::vector<std::string>& names) {
  TSettingsFile s;
  EXPECT_TRUE(s.Open(path));
  const int count = std::stoi(s.ReadString(countName).value_or("0"));
  std::vector<std::string> r;
  for (const std::string& name : names)
    for (int i = count; i < count + 20; ++i)
      if (s.ValueExists(name + std::to_string(i))) r.push_back(name + std::to_string(i));
  return r;
}

// Two editors with one home, each holding the settings from its start, change the favourites and
// the recent projects in turns: each keeps what the other stored.
TEST(RememberedSettings, TwoEditorsKeepEachOthersFavouritesAndRecentProjects) {
  const fs::path dir = test::TempFolder("two-editors");
  const std::string path = (dir / "Lumetra.conf").string();
  {
    TSettingsFile s(path);
    TFavorites f{{"Shared", "Old"}, {"/p/s", "/p/o"}}, stored;
    ASSERT_TRUE(SaveFavorites(s, f, stored));
    TRecentProjects r;
    r.Add("/p/old.qpz");
    r.Save(s);
    ASSERT_TRUE(s.Flush());
  }
  struct TEditor {
    TSettingsFile Settings;
    TFavorites Favorites, Stored;
    TRecentProjects Recent;
    explicit TEditor(const std::string& path) {
      EXPECT_TRUE(Settings.Open(path));
      EXPECT_TRUE(LoadFavorites(Settings, Favorites));
      Stored = Favorites;
      EXPECT_TRUE(Recent.Load(Settings));
    }
    bool AddFavorite(const std::string& name) {
      Favorites.Names.push_back(name);
      Favorites.Paths.push_back("/p/" + name);
      return SaveFavorites(Settings, Favorites, Stored);
    }
    bool DeleteFavorite(const std::string& name) {  // as the favourites editor does
      for (std::size_t i = 0; i < Favorites.Names.size(); ++i)
        if (Favorites.Names[i] == name) {
          Favorites.Names.erase(Favorites.Names.begin() + std::ptrdiff_t(i));
          Favorites.Paths.erase(Favorites.Paths.begin() + std::ptrdiff_t(i));
        }
      return SaveFavorites(Settings, Favorites, Stored);
    }
    bool Close() {
      Recent.Save(Settings);
      return Settings.Flush();
    }
  };
  TEditor e1(path), e2(path);
  ASSERT_TRUE(e1.AddFavorite("AlphaFav"));
  ASSERT_TRUE(e1.AddFavorite("BetaFav"));
  ASSERT_TRUE(e2.AddFavorite("GammaFav"));
  // After its save an editor holds the merged list, so its menu shows the other's favourites.
  EXPECT_EQ(e2.Favorites.Names,
            (std::vector<std::string>{"Shared", "Old", "AlphaFav", "BetaFav", "GammaFav"}));
  ASSERT_TRUE(e2.DeleteFavorite("Shared"));
  // e1 still holds the deleted favourite: its next save neither brings it back nor loses Gamma.
  ASSERT_TRUE(e1.AddFavorite("DeltaFav"));
  e1.Recent.Add("/p/r1.qpz");
  e2.Recent.Add("/p/r2.qpz");
  e1.Recent.Add("/p/r3.qpz");
  e2.Recent.Add("/p/r4.qpz");
  ASSERT_TRUE(e1.Close());
  ASSERT_TRUE(e2.Close());

  TEditor third(path);
  EXPECT_EQ(third.Favorites,
            (TFavorites{{"Old", "AlphaFav", "BetaFav", "GammaFav", "DeltaFav"},
                        {"/p/o", "/p/AlphaFav", "/p/BetaFav", "/p/GammaFav", "/p/DeltaFav"}}));
  EXPECT_EQ(third.Recent.Items(),
            (std::vector<std::string>{"/p/r4.qpz", "/p/r2.qpz", "/p/r3.qpz", "/p/r1.qpz", "/p/old.qpz"}));
  EXPECT_EQ(ValuesBeyond(path, "FAVORITES", {"F_NAME", "F_PATH"}), std::vector<std::string>{});
  EXPECT_EQ(ValuesBeyond(path, "Projects", {"Project"}), std::vector<std::string>{});

  // Emptied in the favourites editor, the list stays empty and leaves no indexed value behind.
  third.Favorites = {};
  ASSERT_TRUE(SaveFavorites(third.Settings, third.Favorites, third.Stored));
  EXPECT_EQ(ValuesBeyond(path, "FAVORITES", {"F_NAME", "F_PATH"}), std::vector<std::string>{});
  TEditor fourth(path);
  EXPECT_TRUE(fourth.Favorites.Names.empty());
}

TEST(RememberedSettings, FavouritesMergeAppliesThisProgramsChangesToTheStoredList) {
  const auto list = [](std::vector<std::string> names) {
    TFavorites f;
    for (const auto& n : names) {
      f.Names.push_back(n);
      f.Paths.push_back("/p/" + n);
    }
    return f;
  };
  struct TRow {
    const char* What;
    TFavorites Base, Mine, Now, Merged;
  };
  const std::vector<TRow> rows = {
      {"nothing stored since: this program's list, order kept", list({"A", "B", "C"}), list({"C", "A", "B"}),
       list({"A", "B", "C"}), list({"C", "A", "B"})},
      {"added on both sides", list({"A"}), list({"A", "B"}), list({"A", "C"}), list({"A", "C", "B"})},
      {"removed here, added there", list({"A", "B"}), list({"B"}), list({"A", "B", "C"}), list({"B", "C"})},
      {"removed there, kept here", list({"A", "B"}), list({"A", "B", "D"}), list({"B"}), list({"B", "D"})},
      {"added on both sides alike", list({}), list({"A"}), list({"A"}), list({"A"})},
      {"renamed here", list({"A", "B"}), list({"A", "X"}), list({"A", "B", "C"}), list({"A", "C", "X"})},
  };
  for (const TRow& r : rows) EXPECT_EQ(MergeFavorites(r.Base, r.Mine, r.Now), r.Merged) << r.What;
  // A path under another name is another favourite.
  EXPECT_EQ(MergeFavorites(list({}), TFavorites{{"B"}, {"/p/A"}}, list({"A"})),
            (TFavorites{{"A", "B"}, {"/p/A", "/p/A"}}));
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
