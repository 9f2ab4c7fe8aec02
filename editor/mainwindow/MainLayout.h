// Geometry rules of the main window (preview area, create page) and its language menu, as plain
// functions so that they are tested as tables.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "editor/timeline/VideoLineModel.h"

namespace lumetra {

// Proportion factors of the preview screen for ScreenProportion 0..5.
double ScreenHeightFactor(int proportion);
double ScreenWidthFactor(int proportion);

struct TRightPanelLayout {
  TCellRect Screen, Player, Panel5;
  int EditSlideButtonLeft = 0;
};
// The preview area of the right panel (width x height): the screen keeps the project's
// proportion and shrinks in height when the panel is too low.
TRightPanelLayout LayoutRightPanel(int width, int height, int proportion, int editButtonWidth,
                                   int panel5Height = 49, int playerWidth = 281, int playerHeight = 52);

// The left panel (the pages) is never narrower than this.
inline constexpr int LeftPanelMinWidth = 315;
// Widths of the left panel and the preview area when the splitter between them has total pixels
// to share (its handle left out). The left panel keeps the width the user gave it (wantedLeft)
// while the preview area keeps previewMin; when the window is too narrow for both, the left
// panel gives way first, down to leftMin, and only then the preview area.
struct TSplitWidths {
  int Left = 0, Right = 0;
  bool operator==(const TSplitWidths&) const = default;
};
TSplitWidths ShareLeftSplitter(int total, int wantedLeft, int leftMin, int previewMin);

// The slide the still preview shows by its tag (2: the selected frame; 3: the slide after the
// selected frame or transition cell, a demonstration's end picture), -1 for any other picture.
int PreviewSlideOfTag(int previewTag, int selectedFrame, int selectedIndex);
// The preview shows one of the slides whose pictures changed (their number or the slide count
// did) and must be drawn again.
bool PreviewShowsChangedSlide(int previewTag, int selectedFrame, int selectedIndex,
                              const std::vector<int>& changedSlides);

// Tops of the four create buttons (video, DVD, screensaver, EXE), and their common left.
struct TCreatePageLayout {
  int Left = 0;
  std::array<int, 4> Tops{};
};
TCreatePageLayout LayoutCreatePage(int pageWidth, int pageHeight, int buttonWidth = 529,
                                   int buttonHeight = 65);

// Buttons in groups on rows that wrap: a group goes on the current row when it fits in width,
// else it starts a new row; a group wider than width is broken between its buttons. On a row
// of several groups the space left over goes evenly between the groups (the first at the left,
// the last at the right); a row of one group keeps it at the left. Every button keeps its own
// width. groups[i] is the group of button i (buttons of a group are consecutive).
struct TButtonRows {
  std::vector<TCellRect> Buttons;
  int Height = 0;
};
TButtonRows LayoutButtonRows(const std::vector<int>& widths, const std::vector<int>& groups, int rowHeight,
                             int width, int spacing);

// The language submenu: items of English (0) .. Spanish (6) shown exactly when their file
// exists; Russian (5) never; the whole submenu hidden while Russian is chosen.
struct TLanguageMenu {
  bool SubmenuVisible = false;
  std::array<bool, 7> ItemVisible{};
  int Checked = -1;
};
TLanguageMenu LanguageMenuRule(int currentLanguage, const std::function<bool(int language)>& fileExists);

}  // namespace lumetra
