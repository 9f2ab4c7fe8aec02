// Switching the editor's interface language from its menu: the main window's menus take the
// titles of the chosen language's file at once, for each of the seven languages.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <cstdlib>

#include "EditorTestKit.h"
#include "FormFixture.h"
#include "core/lang/IniLangReader.h"
#include "core/lang/MemIniFile.h"
#include "core/lang/vx_localization.h"

namespace lumetra {
namespace {

TEST(LanguageSwitch, EachLanguageRetitlesTheMainMenus) {
  struct Case {
    int language;
    const char* file;
    const char* fileMenu;
    const char* helpMenu;
  };
  // Russian last: the switch back restores the built-in texts.
  const Case cases[] = {
      {LANG_ENGLISH, "English.ini", "&File", "&Help"},    {LANG_FRENCH, "French.ini", "&Fichier", "&Aide"},
      {LANG_GERMAN, "German.ini", "&Datei", "&Hilfe"},    {LANG_ITALIAN, "Italian.ini", "&File", "&Guida"},
      {LANG_POLISH, "Polish.ini", "&Plik", "Pomo&c"},     {LANG_SPANISH, "Spanish.ini", "&Archivo", "A&yuda"},
      {LANG_RUSSIAN, "Russian.ini", "&Файл", "Спр&авка"},
  };
  const std::string data = std::string(LUMETRA_SOURCE_DIR) + "/data";
  setenv("LUMETRA_DATA_DIR", data.c_str(), 1);
  test::TRecordingNotifier notifier;
  const auto dir = test::TempFolder("langswitch");
  LoadLanguage(LANG_RUSSIAN);
  {
    test::TFormFixture f(dir);
    const QList<QMenu*> menus = f.form->menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    ASSERT_GE(menus.size(), 6);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.file);
      f.LanguageItem(c.language)->trigger();
      EXPECT_EQ(LoadedLanguage(), c.language);
      const QMenu* file = f.form->findChild<QMenu*>(QStringLiteral("FileMenu"));
      const QMenu* help = f.form->findChild<QMenu*>(QStringLiteral("HelpMenu"));
      ASSERT_TRUE(file && help);
      EXPECT_EQ(file->title().toStdString(), c.fileMenu);
      EXPECT_EQ(help->title().toStdString(), c.helpMenu);
      // Every menu of the bar shows its title from the file.
      TMemIniFile ini;
      ASSERT_TRUE(ini.LoadFromFile(data + "/Lang/" + c.file));
      for (const QMenu* m : menus) {
        const std::string key = "MainForm." + m->objectName().toStdString() + ".Caption";
        ASSERT_TRUE(ini.ValueExists("MainForm", key)) << key;
        EXPECT_EQ(m->title().toStdString(), ini.ReadString("MainForm", key, "")) << key;
        EXPECT_EQ(m->menuAction()->text(), m->title()) << key;
      }
      // The chosen language is the one checked, and Russian hides the whole submenu.
      EXPECT_TRUE(f.LanguageItem(c.language)->isChecked());
      EXPECT_EQ(f.Child<QMenu>("LanguageMenu")->menuAction()->isVisible(), c.language != LANG_RUSSIAN);
      // Outside Russian the menu offers the six other languages, whose files are shipped.
      if (c.language != LANG_RUSSIAN) {
        for (int i = 0; i < 7; ++i) EXPECT_EQ(f.LanguageItem(i)->isVisible(), i != LANG_RUSSIAN) << i;
      }
    }
  }
  unsetenv("LUMETRA_DATA_DIR");
}

}  // namespace
}  // namespace lumetra
