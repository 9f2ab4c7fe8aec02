#include "editor/MainLayout.h"

#include "core/lang/IniLangReader.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

namespace {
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

TLanguageMenu LanguageMenuRule(int currentLanguage, const std::function<bool(int)>& fileExists) {
  TLanguageMenu m;
  m.Checked = currentLanguage >= 0 && currentLanguage <= 6 ? currentLanguage : -1;
  if (currentLanguage == LANG_RUSSIAN) return m;
  m.SubmenuVisible = true;
  for (int i = 0; i < 7; ++i) m.ItemVisible[std::size_t(i)] = i != LANG_RUSSIAN && fileExists(i);
  return m;
}

}  // namespace lumetra
