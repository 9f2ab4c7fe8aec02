/*
 * Computes the main window's geometry and its language-menu rule as plain functions of integers,
 * with no widgets involved. It covers the preview screen, the player strip and the bottom strip of
 * the right panel, the split between the left panel and the preview, the tops of the four create
 * buttons, and wrapped rows of grouped buttons. The proportion lookups treat an index outside 0..5
 * as 0. The preview-tag helpers decide whether the still preview shows a slide whose picture
 * changed.
 */
#include "editor/mainwindow/MainLayout.h"

#include <algorithm>

#include "core/lang/IniLangReader.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

namespace {
// Index by index, each width factor is about the reciprocal of its height factor, so a screen
// shrunk in height and widened back by them keeps its proportion.
constexpr std::array<double, 6> kHeightFactors{0.75, 0.8, 0.5625, 0.625, 0.6, 0.666};
constexpr std::array<double, 6> kWidthFactors{1.333, 1.25, 1.777, 1.6, 1.666, 1.5};
int ProportionIndex(int proportion) {
  return proportion >= 0 && proportion <= 5 ? proportion : 0;
}
}  // namespace

double ScreenHeightFactor(int proportion) {
  return kHeightFactors[std::size_t(ProportionIndex(proportion))];
}

double ScreenWidthFactor(int proportion) {
  return kWidthFactors[std::size_t(ProportionIndex(proportion))];
}

// Example with 600x500, proportion 0 and the defaults: Panel5 top is 451, the player top is 391, a
// = 49+52+24 = 125 and sh = 450. Since 575 > 500, sh becomes 375 and sw becomes Round(499.875) =
// 500, so the screen sits at (50, 8).
TRightPanelLayout LayoutRightPanel(int width, int height, int proportion, int editButtonWidth,
                                   int panel5Height, int playerWidth, int playerHeight) {
  TRightPanelLayout l;
  l.Panel5 = {0, height - panel5Height, width, panel5Height};
  l.Player = {(width - playerWidth) / 2, height - panel5Height - playerHeight - 8, playerWidth, playerHeight};
  int sw = width;
  int sh = Round(sw * ScreenHeightFactor(proportion));
  const int a = height - l.Panel5.Top + playerHeight + 24;
  if (height < sh + a) {
    sh = std::max(0, height - a);
    sw = Round(sh * ScreenWidthFactor(proportion));
  }
  l.Screen = {(width - sw) / 2, (height - sh - a) / 2 + 8, sw, sh};
  l.EditSlideButtonLeft = width - editButtonWidth - 16;
  return l;
}

TSplitWidths ShareLeftSplitter(int total, int wantedLeft, int leftMin, int previewMin) {
  total = std::max(0, total);
  // The lower bound is min(leftMin, total) so that clamp always gets lo <= hi. Example with
  // leftMin 315, previewMin 400 and wantedLeft 500: total 800 gives 400/400, total 600 gives
  // 315/285, and total 200 gives 200/0.
  const int left = std::clamp(std::min(wantedLeft, total - previewMin), std::min(leftMin, total), total);
  return {left, total - left};
}

int PreviewSlideOfTag(int previewTag, int selectedFrame, int selectedIndex) {
  if (previewTag == 2) return selectedFrame;
  if (previewTag == 3 && selectedIndex >= 0) return selectedIndex + 1;
  return -1;
}

bool PreviewShowsChangedSlide(int previewTag, int selectedFrame, int selectedIndex,
                              const std::vector<int>& changedSlides) {
  const int shown = PreviewSlideOfTag(previewTag, selectedFrame, selectedIndex);
  return shown >= 0 && std::find(changedSlides.begin(), changedSlides.end(), shown) != changedSlides.end();
}

TCreatePageLayout LayoutCreatePage(int pageWidth, int pageHeight, int buttonWidth, int buttonHeight) {
  TCreatePageLayout l;
  l.Left = (pageWidth - buttonWidth) / 2;
  int top = (pageHeight - 4 * buttonHeight - 24) / 2;
  for (int& t : l.Tops) {
    t = top;
    top += buttonHeight + 8;
  }
  return l;
}

TButtonRows LayoutButtonRows(const std::vector<int>& widths, const std::vector<int>& groups, int rowHeight,
                             int width, int spacing) {
  TButtonRows out;
  out.Buttons.resize(widths.size());
  // Rows of groups; a group is [first, last) of the buttons.
  struct TGroup {
    std::size_t First, Last;
    int Width;
    int Id;  // the group the buttons came from
  };
  std::vector<std::vector<TGroup>> rows(1);
  int used = 0;  // width taken on the current row
  const auto place = [&](TGroup g) {
    // The first item of an empty row always stays, so a group or button wider than width still
    // gets a row of its own.
    if (!rows.back().empty() && used + spacing + g.Width > width) {
      rows.emplace_back();
      used = 0;
    }
    used = rows.back().empty() ? g.Width : used + spacing + g.Width;
    rows.back().push_back(g);
  };
  for (std::size_t i = 0; i < widths.size();) {
    std::size_t end = i;
    int groupWidth = 0;
    // Consecutive buttons with the same group number form one run, which needs groups to have at
    // least as many entries as widths.
    while (end < widths.size() && groups[end] == groups[i]) {
      groupWidth += (end > i ? spacing : 0) + widths[end];
      ++end;
    }
    if (groupWidth <= width) {
      place({i, end, groupWidth, groups[i]});
    } else {
      for (std::size_t b = i; b < end; ++b) place({b, b + 1, widths[b], groups[i]});
    }
    i = end;
  }
  int top = 0;
  for (const std::vector<TGroup>& row : rows) {
    if (row.empty()) continue;
    // Between two parts of one group stays the spacing; between groups the rest is shared.
    int total = 0, shared = 0;
    for (std::size_t k = 0; k < row.size(); ++k) {
      total += row[k].Width;
      if (k + 1 < row.size()) {
        if (row[k].Id != row[k + 1].Id)
          ++shared;
        else
          total += spacing;
      }
    }
    // Each gap between different groups gets at least spacing, even on an overfull row.
    const int free = std::max(width - total, shared * spacing);
    int left = 0, gapIndex = 0;
    for (std::size_t k = 0; k < row.size(); ++k) {
      int x = left;
      for (std::size_t b = row[k].First; b < row[k].Last; ++b) {
        out.Buttons[b] = {x, top, widths[b], rowHeight};
        x += widths[b] + spacing;
      }
      left += row[k].Width;
      if (k + 1 < row.size()) {
        if (row[k].Id != row[k + 1].Id) {
          // Integer shares that add up to exactly free, for example 10 over 3 gaps gives 3, 3, 4.
          // shared is nonzero here because this branch runs only at a gap between groups.
          left += free * (gapIndex + 1) / shared - free * gapIndex / shared;
          ++gapIndex;
        } else {
          left += spacing;
        }
      }
    }
    top += rowHeight + spacing;
  }
  // Drops the spacing after the last row, and no buttons gives height 0.
  out.Height = top > 0 ? top - spacing : 0;
  return out;
}

TLanguageMenu LanguageMenuRule(int currentLanguage, const std::function<bool(int)>& fileExists) {
  TLanguageMenu m;
  m.Checked = currentLanguage >= 0 && currentLanguage <= 6 ? currentLanguage : -1;
  // With Russian current, every item stays false, but Checked is already set.
  if (currentLanguage == LANG_RUSSIAN) return m;
  m.SubmenuVisible = true;
  for (int i = 0; i < 7; ++i) m.ItemVisible[std::size_t(i)] = i != LANG_RUSSIAN && fileExists(i);
  return m;
}

}  // namespace lumetra
