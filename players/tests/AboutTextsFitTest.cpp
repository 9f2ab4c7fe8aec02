// The players' texts in each interface language, as the editor writes them into a show, fit the
// screensaver's about box: the title on its line, the links and the close button's caption in
// their places, and both paragraphs above the links without being cut.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/lang/IniLangReader.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/model/vx_SlideShow.h"
#include "players/AboutDlg.h"

namespace lumetra::player {
namespace {

// The texts of the show the editor writes while language is chosen.
TPlayerTexts TextsIn(int language) {
  LoadLanguage(language);
  const lumetra::TLocalizationObject written;
  TPlayerTexts t;
  t.CAPTION_TITLE = written.CAPTION_TITLE;
  t.CAPTION_ABOUT = written.CAPTION_ABOUT;
  t.CAPTION_CLOSE = written.CAPTION_CLOSE;
  t.CAPTION_SITE = written.CAPTION_SITE;
  t.CAPTION_SUPPORT = written.CAPTION_SUPPORT;
  t.CAPTION_INFO_1 = written.CAPTION_INFO_1;
  t.CAPTION_INFO_2 = written.CAPTION_INFO_2;
  t.WWW_MAIN = written.WWW_MAIN;
  t.WWW_SUPPORT = written.WWW_SUPPORT;
  t.MSG_REPLAY_SHOW = written.MSG_REPLAY_SHOW;
  t.MSG_BAD_PROJECT_FORMAT = written.MSG_BAD_PROJECT_FORMAT;
  t.CAPTION_DLG_PASS = written.CAPTION_DLG_PASS;
  t.CAPTION_DLG_PASS_EDIT = written.CAPTION_DLG_PASS_EDIT;
  t.CAPTION_CANCEL = written.CAPTION_CANCEL;
  return t;
}

// A bold text is one pixel wider per character.
int BoldWidth(const std::string& text, int size) {
  return TextWidth(text, size) + int(text.size());
}

TEST(AboutTexts, FitTheAboutBoxInEveryLanguage) {
  setenv("LUMETRA_DATA_DIR", (std::string(LUMETRA_SOURCE_DIR) + "/data").c_str(), 1);
  const int inner = TAboutLayout::kWidth - 48;  // the margins of 24 on each side
  for (int language :
       {LANG_ENGLISH, LANG_FRENCH, LANG_GERMAN, LANG_ITALIAN, LANG_POLISH, LANG_RUSSIAN, LANG_SPANISH}) {
    SCOPED_TRACE(language);
    const TPlayerTexts t = TextsIn(language);
    EXPECT_EQ(LoadedLanguage(), language);
    // The language's own file was read, not the built-in texts.
    EXPECT_EQ(t.CAPTION_CLOSE == "Закрыть", language == LANG_RUSSIAN) << t.CAPTION_CLOSE;
    for (const std::string* s :
         {&t.CAPTION_TITLE, &t.CAPTION_ABOUT, &t.CAPTION_CLOSE, &t.CAPTION_SITE, &t.CAPTION_SUPPORT,
          &t.CAPTION_INFO_1, &t.CAPTION_INFO_2, &t.MSG_REPLAY_SHOW, &t.MSG_BAD_PROJECT_FORMAT,
          &t.CAPTION_DLG_PASS, &t.CAPTION_DLG_PASS_EDIT, &t.CAPTION_CANCEL})
      EXPECT_FALSE(s->empty());
    EXPECT_TRUE(IsWebAddress(t.WWW_MAIN)) << t.WWW_MAIN;
    EXPECT_TRUE(IsWebAddress(t.WWW_SUPPORT)) << t.WWW_SUPPORT;
    // The title starts right of the icon.
    EXPECT_LE(72 + BoldWidth(t.CAPTION_TITLE, 22), TAboutLayout::kWidth - 24) << t.CAPTION_TITLE;
    EXPECT_LE(BoldWidth(t.CAPTION_SITE, 14), inner) << t.CAPTION_SITE;
    EXPECT_LE(BoldWidth(t.CAPTION_SUPPORT, 14), inner) << t.CAPTION_SUPPORT;
    // The close button is 110 pixels wide; its caption keeps a margin.
    EXPECT_LE(TextWidth(t.CAPTION_CLOSE, 14), 110 - 12) << t.CAPTION_CLOSE;
    // The box draws the second paragraph's lines while their baseline is at most 290.
    const auto first = WrapText(t.CAPTION_INFO_1, 14, inner);
    const auto second = WrapText(t.CAPTION_INFO_2, 13, inner);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    const int lastBaseline = 104 + 20 * int(first.size()) + 8 + 18 * (int(second.size()) - 1);
    EXPECT_LE(lastBaseline, 290) << first.size() << " + " << second.size() << " lines";
    TBitmap32 box;
    const TAboutLayout L = DrawAboutBox(box, t, true);
    EXPECT_LT(L.SupportLink.Right, L.CloseButton.Left);
  }
  unsetenv("LUMETRA_DATA_DIR");
  LoadLanguage(LANG_RUSSIAN);
}

}  // namespace
}  // namespace lumetra::player
