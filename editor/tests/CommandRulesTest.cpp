// The enabling rule of the main window's commands, state by state.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "editor/commands/CommandRules.h"

namespace lumetra {
namespace {

using C = TCommand;

// Builds a state with n slides and the given selected index, where -1 means no slide is selected.
// Every other field keeps its default.
TControlState Slides(int n, int selection) {
  TControlState s;
  s.Slides = n;
  s.Selection = selection;
  return s;
}

// One row of the enabling table: commands in On must be enabled and those in Off disabled for
// State. Commands in neither list are not checked for that row.
struct TCase {
  std::string Name;
  TControlState State;
  std::vector<C> On, Off;
};

// Each state below sets only the fields it names on a default TControlState, so a case isolates
// the flags it is about.
TEST(UpdateControls, TableOfStates) {
  TControlState browser;
  browser.BrowserItems = 3;
  browser.ItemUnderMouseIsPicture = true;
  browser.ItemUnderMouseExists = true;
  // A copy of browser with only the focus flag added, so the rotate commands' dependence on focus
  // is the single difference between the two cases.
  TControlState browserFocused = browser;
  browserFocused.PhotoBrowserFocused = true;
  TControlState parentItem;
  parentItem.BrowserItems = 2;
  parentItem.ItemUnderMouseExists = true;
  parentItem.ItemUnderMouseIsParent = true;
  TControlState lastPicture;
  lastPicture.BrowserItems = 2;
  lastPicture.LastItemIsPicture = true;
  TControlState selectedPhotos;
  selectedPhotos.BrowserSelected = 1;
  TControlState history;
  history.HistoryIndex = 1;
  history.HistoryCount = 3;
  TControlState historyEnd;
  historyEnd.HistoryIndex = 2;
  historyEnd.HistoryCount = 3;
  TControlState themed = Slides(3, 1);
  themed.HasTheme = true;
  TControlState themeNoSlides;
  themeNoSlides.HasTheme = true;
  TControlState clipboard;
  clipboard.ClipboardHasSlide = true;
  // Two slides with no selection plus a picked transition. Against effectNoSlides, this shows that
  // applying an effect to all slides needs slides, not a selected one.
  TControlState effect = Slides(2, -1);
  effect.SelectedEffect = true;
  TControlState effectNoSlides;
  effectNoSlides.SelectedEffect = true;
  TControlState templ;
  templ.TemplateSelected = true;

  // Cases list only the commands they assert. For example, "last of three selected" uses Slides(3,
  // 2): index 2 is the last of three, so MoveToBeginning is expected on and MoveToEnd off.
  const std::vector<TCase> cases = {
      {"empty project",
       {},
       {C::NewProject, C::OpenProject, C::SaveProject, C::Exit, C::AddImages},
       {C::Preview,           C::StretchAll,       C::FitAll,       C::SaveVideo,
        C::SaveDvd,           C::SaveScr,          C::SaveExe,      C::PreviewFromSelected,
        C::CutSlide,          C::CopySlide,        C::PasteSlide,   C::DuplicateSlide,
        C::DeleteSelection,   C::EditSlide,        C::ClearSlides,  C::DeleteAllSlides,
        C::DeleteSlideButton, C::MoveToBeginning,  C::MoveToEnd,    C::EditSubmenu,
        C::RemoveTheme,       C::ShowTheme,        C::HistoryBack,  C::HistoryForward,
        C::AddPhoto,          C::RotateLeft,       C::AddAllPhotos, C::DeselectPhotos,
        C::DeletePhoto,       C::ApplyEffectToAll, C::TemplateAdd}},
      {"slides, none selected",
       Slides(3, -1),
       {C::Preview, C::StretchAll, C::FitAll, C::SaveVideo, C::SaveExe, C::ClearSlides, C::DeleteAllSlides,
        C::EditSubmenu},
       {C::PreviewFromSelected, C::CutSlide, C::EditSlide, C::DeleteSlideButton, C::MoveToBeginning,
        C::MoveToEnd, C::DisplayTime}},
      {"first of three selected",
       Slides(3, 0),
       {C::PreviewFromSelected, C::CutSlide, C::CopySlide, C::DuplicateSlide, C::DeleteSelection,
        C::EditSlide, C::StretchPicture, C::CenterPicture, C::DisplayTime, C::EffectTime, C::MoveToEnd,
        C::DeleteSlideButton},
       {C::MoveToBeginning, C::PasteSlide, C::ShowTheme}},
      {"last of three selected", Slides(3, 2), {C::MoveToBeginning}, {C::MoveToEnd}},
      {"middle selected", Slides(3, 1), {C::MoveToBeginning, C::MoveToEnd}, {}},
      {"only slide selected", Slides(1, 0), {C::EditSlide}, {C::MoveToBeginning, C::MoveToEnd}},
      {"theme and selection", themed, {C::ShowTheme, C::RemoveTheme}, {}},
      {"theme without slides", themeNoSlides, {C::RemoveTheme}, {C::ShowTheme}},
      {"clipboard only", clipboard, {C::PasteSlide, C::EditSubmenu}, {C::CutSlide}},
      {"transition picked", effect, {C::ApplyEffectToAll}, {}},
      {"transition picked, no slides", effectNoSlides, {}, {C::ApplyEffectToAll}},
      {"template selected", templ, {C::TemplateAdd, C::TemplateEdit, C::TemplateDelete}, {}},
      {"picture under the mouse",
       browser,
       {C::AddPhoto, C::OpenPhoto, C::EditPhoto, C::DeletePhoto},
       {C::RotateLeft, C::RotateRight, C::AddAllPhotos}},
      {"picture under the mouse, browser focused", browserFocused, {C::RotateLeft, C::RotateRight}, {}},
      {"parent folder under the mouse", parentItem, {}, {C::DeletePhoto, C::AddPhoto}},
      {"last item a picture", lastPicture, {C::AddAllPhotos, C::SelectAllPhotos}, {C::AddPhoto}},
      {"photos selected", selectedPhotos, {C::DeselectPhotos}, {}},
      {"history in the middle", history, {C::HistoryBack, C::HistoryForward}, {}},
      {"history at its end", historyEnd, {C::HistoryBack}, {C::HistoryForward}},
  };
  // EXPECT keeps going after a failure, so every case is checked in one run. The streamed case
  // name and command name identify which pair failed.
  for (const TCase& c : cases) {
    const TControlSet set = UpdateControls(c.State);
    for (C on : c.On) EXPECT_TRUE(set.IsEnabled(on)) << c.Name << ": " << CommandInfo(on).Name;
    for (C off : c.Off) EXPECT_FALSE(set.IsEnabled(off)) << c.Name << ": " << CommandInfo(off).Name;
  }
}

// Checks the outputs of UpdateControls that are not commands: the info label's visibility, the
// edit button, the delay box and the show-theme check mark.
TEST(UpdateControls, InfoLabelDurationBoxAndShowThemeCheck) {
  struct TRow {
    std::string Name;
    TControlState State;
    bool Info, EditButton, DelayBox;
  };
  // Slide 0 is selected as well as a transition cell. With otherCell, the rows show that only a
  // cell holding the cut disables the delay box, while the edit button stays enabled in both.
  TControlState cutCell = Slides(2, 0);
  cutCell.TransitionCellSelected = true;
  cutCell.SelectedTransitionIsCut = true;
  TControlState otherCell = cutCell;
  otherCell.SelectedTransitionIsCut = false;
  const std::vector<TRow> rows = {
      {"empty", {}, true, false, false},
      {"slides, none selected", Slides(2, -1), false, false, false},
      {"frame selected", Slides(2, 1), false, true, true},
      {"transition cell holding the cut", cutCell, false, true, false},
      {"other transition cell", otherCell, false, true, true},
  };
  for (const TRow& r : rows) {
    const TControlSet set = UpdateControls(r.State);
    EXPECT_EQ(set.InfoLabelVisible, r.Info) << r.Name;
    EXPECT_EQ(set.EditSlideButtonEnabled, r.EditButton) << r.Name;
    EXPECT_EQ(set.DelayEditEnabled, r.DelayBox) << r.Name;
  }
  // With a theme and a selected slide, ShowThemeChecked follows SelectedShowTheme. The same state
  // is run again after flipping only that flag.
  TControlState shown = Slides(2, 0);
  shown.HasTheme = true;
  shown.SelectedShowTheme = true;
  EXPECT_TRUE(UpdateControls(shown).ShowThemeChecked);
  shown.SelectedShowTheme = false;
  EXPECT_FALSE(UpdateControls(shown).ShowThemeChecked);
}

// Names must be unique. Shortcuts must be unique among the commands that have one, and empty
// shortcuts are skipped.
TEST(CommandTable, NamesAreUniqueAndShortcutsMatchTheMenus) {
  std::set<std::string_view> names, keys;
  for (const TCommandInfo& c : CommandTable()) {
    // insert reports false in .second when the name was already present.
    EXPECT_TRUE(names.insert(c.Name).second) << c.Name;
    if (!c.Shortcut.empty()) {
      EXPECT_TRUE(keys.insert(c.Shortcut).second) << c.Shortcut;
    }
  }
  EXPECT_EQ(CommandInfo(C::SaveVideo).Shortcut, "F9");
  EXPECT_EQ(CommandInfo(C::ClearSlides).Shortcut, "Ctrl+Del");
  EXPECT_EQ(CommandInfo(C::PreviewFromSelected).Shortcut, "Ctrl+F5");
}

// The duration box shows two decimals while they fit in its five characters.
TEST(DurationBox, TextFitsInFiveCharacters) {
  // With ',' the expected texts show the width rule: 12.5 gives "12,50" in five characters. 100.5
  // keeps one decimal, "100,5", and 1000 keeps none, "1000", because a second or first decimal
  // would exceed five.
  const std::pair<double, std::string> cases[] = {
      {0.3, "0,30"},     {4, "4,00"},    {12.5, "12,50"},  {100.5, "100,5"},
      {999.25, "999,2"}, {1000, "1000"}, {65000, "65000"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(DurationBoxText(seconds, ','), text) << seconds;
    // The expected text is itself checked against DurationBoxMaxLength, so the table cannot list a
    // string the box could not hold.
    EXPECT_LE(int(text.size()), DurationBoxMaxLength);
  }
  // The decimal separator is a parameter: '.' gives "2.50" for the same two-decimal form.
  EXPECT_EQ(DurationBoxText(2.5, '.'), "2.50");
}

// The left splitter refuses widths under 250 only while a transition plays.
TEST(LeftSplitter, RefusesNarrowWidthsWhileATransitionPlays) {
  // Each tuple is width, whether a transition plays, and expected acceptance. 249 and 250 pin the
  // limit at 250 while playing, and 249 and 100 are accepted when nothing plays.
  const std::tuple<int, bool, bool> cases[] = {
      {249, true, false}, {250, true, true}, {600, true, true}, {249, false, true}, {100, false, true},
  };
  for (const auto& [width, playing, accepted] : cases)
    EXPECT_EQ(LeftSplitterAccepts(width, playing), accepted) << width << " " << playing;
}

}  // namespace
}  // namespace lumetra
