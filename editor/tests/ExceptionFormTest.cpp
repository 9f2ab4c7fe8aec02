// The exception window's report and its offer to save the project under a new name.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <sstream>

#include "core/lang/NamedTexts.h"
#include "core/model/vx_SlideShow.h"
#include "core/ui/ExceptonDlg.h"
#include "platform/audio/BassPlayer.h"

namespace lumetra {
namespace {

// Splits at line feeds with std::getline, so a trailing feed adds no empty last line and a last
// line without a feed still counts.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> r;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) r.push_back(line);
  return r;
}

TEST(ExceptionForm, ReportHasElevenLinesAlsoWithoutMessageOrSlides) {
  TSlideShow show;
  // An empty message and an empty theme still keep their lines ("Msg: ", "Theme: "); the slide and
  // effect lines show the show's default intervals, and the flags print as False.
  const auto lines = Lines(ExceptionReport("std::bad_alloc", "", {&show, false, false}));
  EXPECT_EQ(lines, (std::vector<std::string>{"Version: 2.71", "Type: std::bad_alloc",
                                             "Msg: ", "Slide: " + std::to_string(show.DefaultInterval),
                                             "Effect: " + std::to_string(show.DefaultEffectInterval),
                                             "CountSlides: 0", "CountMusic: 0", "Faders: 0",
                                             "Theme: ", "Preview: False", "FormShow: False"}));
  show.AddSlide(std::make_unique<TSlide>());
  // Index 5 is the sixth line, CountSlides, now 1 after the added slide; index 9, Preview, reads
  // True from the second member of the braced argument.
  const auto more = Lines(ExceptionReport("E", "m", {&show, true, true}));
  EXPECT_EQ(more[5], "CountSlides: 1");
  EXPECT_EQ(more[9], "Preview: True");
}

TEST(ExceptionForm, SaveAsIsOfferedWhenTheProgramCanSave) {
  TExceptionForm form;
  form.FillReport("E", "broken", {});
  EXPECT_TRUE(form.MessageMemo->toPlainText().contains(QStringLiteral("Msg: broken")));
  // The button stays hidden until SetSaveAs hands the form a callback; one click runs that
  // callback once.
  EXPECT_TRUE(form.SaveAsButton->isHidden());
  int saved = 0;
  form.SetSaveAs([&saved] { ++saved; });
  EXPECT_FALSE(form.SaveAsButton->isHidden());
  form.SaveAsButton->click();
  EXPECT_EQ(saved, 1);
  form.CloseButton->click();
  // Close ends the dialog with the result 2.
  EXPECT_EQ(form.result(), 2);
}

TEST(ExceptionForm, TheMusicPlayersErrorIsReportedInTheInterfaceLanguage) {
  // A copy of the current texts with the audio message set; `use` puts it in force for the rest of
  // this test.
  TLocalizedTexts texts = Texts();
  texts.Set("MSG_AUDIO_NOT_FOUND", "No component was found to play audio.");
  const TScopedLocalizedTexts use(texts);
  TExceptionForm form;
  form.FillReport("lumetra::EBassPlayerError", TBassPlayer::kNotLoadedText, {});
  EXPECT_TRUE(
      form.MessageMemo->toPlainText().contains(QStringLiteral("Msg: No component was found to play audio.")))
      << form.MessageMemo->toPlainText().toStdString();
  // A message without a matching text comes back unchanged.
  EXPECT_EQ(LocalizedErrorMessage("other"), "other");
}

}  // namespace
}  // namespace lumetra
