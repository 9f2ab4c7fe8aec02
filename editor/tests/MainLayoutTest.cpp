// The main window's geometry rules and its language menu rule.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/lang/IniLangReader.h"
#include "editor/mainwindow/MainLayout.h"

namespace lumetra {
namespace {

TEST(RightPanelLayout, ScreenKeepsTheProportion) {
  struct TRow {
    int Width, Height, Proportion;
    TCellRect Screen;
  };
  // a = Panel5 (49) + player (52) + 24 = 125.
  const std::vector<TRow> rows = {
      // Wide enough: the width decides, the height follows the factor.
      {800, 900, 0, {0, (900 - 600 - 125) / 2 + 8, 800, 600}},
      {800, 900, 2, {0, (900 - 450 - 125) / 2 + 8, 800, 450}},
      // Too low: the height shrinks, the width follows 1.333, 1.25, 1.777, 1.6, 1.666, 1.5.
      {800, 500, 0, {(800 - 500) / 2, 8, 500, 375}},
      {800, 500, 1, {(800 - 469) / 2, 8, 469, 375}},
      {800, 500, 2, {(800 - 666) / 2, 8, 666, 375}},
      {800, 500, 3, {(800 - 600) / 2, 8, 600, 375}},
      {800, 500, 4, {(800 - 625) / 2, 8, 625, 375}},
      {800, 500, 5, {(800 - 562) / 2, 8, 562, 375}},
  };
  for (const TRow& r : rows) {
    const TRightPanelLayout l = LayoutRightPanel(r.Width, r.Height, r.Proportion, 120);
    EXPECT_EQ(l.Screen, r.Screen) << r.Width << "x" << r.Height << " p" << r.Proportion;
    EXPECT_EQ(l.Player, (TCellRect{(r.Width - 281) / 2, r.Height - 49 - 52 - 8, 281, 52}));
    EXPECT_EQ(l.Panel5.Top, r.Height - 49);
    EXPECT_EQ(l.EditSlideButtonLeft, r.Width - 120 - 16);
  }
}

// The left panel keeps the width the user gave it while the preview area keeps its minimum; a
// narrower window takes from the left panel first, down to its minimum, and a wider one gives the
// panel its width back.
TEST(LeftSplitterShare, TheLeftPanelGivesWayBeforeThePreview) {
  struct Case {
    const char* what;
    int total, wantedLeft;
    TSplitWidths widths;
  };
  // Left panel at least 315, preview area at least 420.
  const Case cases[] = {
      {"room for both: the left panel keeps its width", 1598, 1100, {1100, 498}},
      {"a narrower window: the left panel gives way", 1022, 1100, {602, 420}},
      {"the left panel down to its minimum", 735, 1100, {315, 420}},
      {"narrower than both minimums: then the preview gives way", 700, 1100, {315, 385}},
      {"no room at all", 200, 1100, {200, 0}},
      {"a narrow left panel stays as it is", 1022, 400, {400, 622}},
      {"a stored width under the minimum", 1022, 100, {315, 707}},
      {"a stored width wider than the screen", 1598, 5000, {1178, 420}},
      {"exactly both minimums", 735, 315, {315, 420}},
  };
  for (const Case& c : cases) {
    const TSplitWidths w = ShareLeftSplitter(c.total, c.wantedLeft, 315, 420);
    EXPECT_EQ(w.Left, c.widths.Left) << c.what;
    EXPECT_EQ(w.Right, c.widths.Right) << c.what;
  }
}

TEST(CreatePageLayout, FourButtonsCentredAndStacked) {
  const TCreatePageLayout l = LayoutCreatePage(700, 500);
  EXPECT_EQ(l.Left, (700 - 529) / 2);
  EXPECT_EQ(l.Tops, (std::array<int, 4>{108, 108 + 73, 108 + 146, 108 + 219}));
}

TEST(ButtonRows, GroupsWrapWholeAndSpreadOnTheirRow) {
  using R = TCellRect;
  struct Case {
    const char* what;
    std::vector<int> widths, groups;
    int width;
    std::vector<R> buttons;
    int height;
  };
  const Case cases[] = {
      {"one row: first group left, middle between, last right",
       {40, 40, 50, 50, 30},
       {0, 0, 1, 1, 2},
       300,
       {{0, 0, 40, 20}, {45, 0, 40, 20}, {125, 0, 50, 20}, {180, 0, 50, 20}, {270, 0, 30, 20}},
       20},
      {"the last group moves to a second row",
       {40, 40, 50, 50, 30},
       {0, 0, 1, 1, 2},
       200,
       {{0, 0, 40, 20}, {45, 0, 40, 20}, {95, 0, 50, 20}, {150, 0, 50, 20}, {0, 25, 30, 20}},
       45},
      {"a group wider than the panel breaks between its buttons",
       {60, 60, 60},
       {0, 0, 0},
       130,
       {{0, 0, 60, 20}, {65, 0, 60, 20}, {0, 25, 60, 20}},
       45},
      {"a button wider than the panel keeps its width", {90}, {0}, 50, {{0, 0, 90, 20}}, 20},
      {"nothing", {}, {}, 100, {}, 0},
  };
  for (const Case& c : cases) {
    const TButtonRows rows = LayoutButtonRows(c.widths, c.groups, 20, c.width, 5);
    EXPECT_EQ(rows.Buttons, c.buttons) << c.what;
    EXPECT_EQ(rows.Height, c.height) << c.what;
  }
}

// The still preview is drawn again by what it shows: after a resize, and after the slide it
// shows got a new number or the slide count changed.
TEST(PreviewSlide, ByTagAndAfterChangedSlides) {
  struct TCase {
    int Tag, SelectedFrame, SelectedIndex;
    int Shown;
    std::vector<int> Changed;
    bool Redraw;
  };
  const TCase cases[] = {
      {0, 2, 2, -1, {0, 1, 2, 3}, false},  // nothing shown
      {1, 2, 2, -1, {0, 1, 2, 3}, false},  // a photo of the browser
      {2, 2, 2, 2, {2}, true},             // the selected slide changed
      {2, 2, 2, 2, {0, 1, 3}, false},      // others did
      {2, -1, 1, -1, {1}, false},          // a transition cell is selected: no slide shown
      {3, 2, 2, 3, {3}, true},             // the slide after the selected one
      {3, -1, 1, 2, {2}, true},            // after a selected transition cell
      {3, -1, -1, -1, {0}, false},
      {4, 2, 2, -1, {0, 1, 2, 3}, false},  // a template or a design
      {2, 0, 0, 0, {}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.Tag << " frame " << c.SelectedFrame << " index "
                                    << c.SelectedIndex);
    EXPECT_EQ(PreviewSlideOfTag(c.Tag, c.SelectedFrame, c.SelectedIndex), c.Shown);
    EXPECT_EQ(PreviewShowsChangedSlide(c.Tag, c.SelectedFrame, c.SelectedIndex, c.Changed), c.Redraw);
  }
}

TEST(LanguageMenuRule, ItemsFollowTheFilesAndRussianNeverShows) {
  const auto only = [](std::set<int> present) { return [present](int l) { return present.count(l) > 0; }; };
  TLanguageMenu m = LanguageMenuRule(LANG_ENGLISH, only({LANG_FRENCH}));
  EXPECT_TRUE(m.SubmenuVisible);
  EXPECT_EQ(m.ItemVisible, (std::array<bool, 7>{false, true, false, false, false, false, false}));
  EXPECT_EQ(m.Checked, LANG_ENGLISH);
  m = LanguageMenuRule(LANG_GERMAN, only({0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(m.ItemVisible, (std::array<bool, 7>{true, true, true, true, true, false, true}));
  m = LanguageMenuRule(LANG_RUSSIAN, only({0, 1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(m.SubmenuVisible);
  EXPECT_EQ(m.ItemVisible, (std::array<bool, 7>{}));
}

}  // namespace
}  // namespace lumetra
