#include <gtest/gtest.h>

#include <set>

#include "core/lang/IniLangReader.h"
#include "core/lang/vx_localization.h"
#include "core/themes/vx_themes.h"

namespace lumetra {
namespace {

TEST(Themes, FileNamesReplaceTheLastThreeCharacters) {
  EXPECT_EQ(ThemeIniPath("/t/Gold.png"), "/t/Gold.ini");
  EXPECT_EQ(ThemeMaskPath("/t/Gold.png"), "/t/Gold.mask");
  EXPECT_EQ(ThemeIniPath("/t/Gold.jpeg"), "/t/Gold.jini");
  EXPECT_EQ(ThemeMaskPath("ab"), "");
}

TEST(Themes, CompatibleEffects) {
  TRandom random(7);
  EXPECT_EQ(ThemeCompatibleEffect(46, random), 46);
  EXPECT_EQ(ThemeCompatibleEffect(0, random), 0);
  std::set<int> seen;
  for (int i = 0; i < 500; ++i) {
    const int e = ThemeCompatibleEffect(3, random);
    EXPECT_NE(std::find(ThemeEffects.begin(), ThemeEffects.end(), e), ThemeEffects.end());
    seen.insert(e);
  }
  EXPECT_GT(seen.size(), 20u);
  EXPECT_NE(std::find(ThemeEffects.begin(), ThemeEffects.end(), ThemeCompatibleEffect(-1, random)),
            ThemeEffects.end());
}

TEST(Themes, GroupsOfTheShippedThemes) {
  std::vector<std::string> groups;
  ListThemeFolders(groups);
  ASSERT_GE(groups.size(), 3u);
  const std::string file = ThemesFolder() + groups[1] + "/any.jpg";
  EXPECT_EQ(ThemeFolderIndex(file, groups), 1);
  std::vector<std::string> upper = groups;
  for (char& c : upper[1]) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(ThemeFolderIndex(file, upper), 1);
  EXPECT_EQ(ThemeFolderIndex("/elsewhere/x.jpg", groups), -1);
  EXPECT_EQ(ThemeFolderIndex("x.jpg", groups), -1);

  const std::vector<std::string> classic = ListThemeFiles("Classic");
  ASSERT_EQ(classic.size(), 6u);
  EXPECT_EQ(classic[0], ThemesFolder() + "Classic/Gold 16x9.jpg");
  TBitmap32 preview;
  ASSERT_TRUE(LoadThemePreview(preview, 200, 150, classic[0]));
  EXPECT_GE(preview.Width(), 200);
  EXPECT_LT(preview.Width(), 1600);
  EXPECT_FALSE(LoadThemePreview(preview, 200, 150, ThemesFolder() + "Classic/None.jpg"));
  EXPECT_TRUE(ListThemeFiles("Nothing").empty());

  EXPECT_TRUE(ThemeSupportsAllEffects(ThemesFolder() + "Soft/Vignette 4x3.jpg"));
  EXPECT_FALSE(ThemeSupportsAllEffects(ThemesFolder() + "Classic/Wood 4x3.jpg"));
  EXPECT_FALSE(ThemeSupportsAllEffects(ThemesFolder() + "Soft/Missing.jpg"));
}

// The shipped groups are shown under names of the interface language; a group the user made
// keeps its folder's name.
TEST(Themes, GroupsAreShownInTheInterfaceLanguage) {
  std::vector<std::string> groups;
  ListThemeFolders(groups);
  EXPECT_EQ(groups, (std::vector<std::string>{"Classic", "Film", "Soft"}));
  const struct {
    int language;
    std::vector<std::string> shown;
  } cases[] = {
      {LANG_RUSSIAN, {"Классические", "Плёнка", "Мягкие"}},
      {LANG_ENGLISH, {"Classic", "Film", "Soft"}},
      {LANG_GERMAN, {"Klassisch", "Film", "Sanft"}},
      {LANG_SPANISH, {"Clásicos", "Película", "Suaves"}},
  };
  for (const auto& c : cases) {
    LoadLanguage(c.language);
    std::vector<std::string> shown;
    for (const std::string& g : groups) shown.push_back(ThemeGroupCaption(g));
    EXPECT_EQ(shown, c.shown) << c.language;
    EXPECT_EQ(ThemeGroupCaption("My frames"), "My frames");
  }
  LoadLanguage(LANG_RUSSIAN);
}

}  // namespace
}  // namespace lumetra
