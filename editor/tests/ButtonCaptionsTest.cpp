// The photo browser's buttons show their whole caption in every interface language, on a wide
// and on a small screen: the rows of buttons wrap rather than squeeze a caption.
#include <gtest/gtest.h>

#include <QAction>
#include <QSplitter>
#include <QToolButton>
#include <cstdlib>

#include "EditorTestKit.h"
#include "FormFixture.h"
#include "core/lang/IniLangReader.h"
#include "core/lang/vx_localization.h"

namespace lumetra {
namespace {

TEST(ButtonCaptions, PhotoBrowserButtonsFitTheirCaptionInEveryLanguage) {
  setenv("LUMETRA_DATA_DIR", (std::string(LUMETRA_SOURCE_DIR) + "/data").c_str(), 1);
  test::TRecordingNotifier notifier;
  const auto dir = test::TempFolder("captions");
  LoadLanguage(LANG_RUSSIAN);
  {
    test::TFormFixture f(dir, true);
    // Russian last: the switch back restores the built-in texts.
    for (int language :
         {LANG_ENGLISH, LANG_FRENCH, LANG_GERMAN, LANG_ITALIAN, LANG_POLISH, LANG_SPANISH, LANG_RUSSIAN}) {
      f.LanguageItem(language)->trigger();
      ASSERT_EQ(LoadedLanguage(), language);
      for (const int width : {1600, 1024}) {
        SCOPED_TRACE(LanguageFileName(language) + " at " + std::to_string(width) + " px");
        f.form->resize(width, 900);
        test::WaitFor([] { return false; }, 50);
        QWidget* panel = f.form->findChild<QWidget*>(QStringLiteral("ImageBrowserPanel"));
        ASSERT_TRUE(panel);
        QList<QToolButton*> buttons = panel->findChildren<QToolButton*>();
        ASSERT_EQ(buttons.size(), 8);
        buttons.append(f.form->findChild<QToolButton*>(QStringLiteral("FavoritesButtonBtn")));
        ASSERT_TRUE(buttons.back());
        for (const QToolButton* b : buttons) {
          const std::string what = b->objectName().toStdString() + " \"" + b->text().toStdString() + "\"";
          EXPECT_GE(b->width(), b->sizeHint().width()) << what << " is cut";
          EXPECT_LE(b->geometry().right(), b->parentWidget()->width() - 1)
              << what << " reaches out of its panel";
          EXPECT_LE(b->geometry().bottom(), b->parentWidget()->height() - 1)
              << what << " reaches below its panel";
          EXPECT_TRUE(b->isVisible()) << what;
        }
      }
    }
  }
  unsetenv("LUMETRA_DATA_DIR");
}

}  // namespace
}  // namespace lumetra
