// Switching the editor's interface language from its menu: the main window's menus take the
// titles of the chosen language's file at once, Qt's own texts and the number formats follow,
// and so do the design groups' names, for each of the seven languages.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <cstdlib>

#include "EditorTestKit.h"
#include "FormFixture.h"
#include "core/lang/IniLangReader.h"
#include "core/lang/MemIniFile.h"
#include "core/lang/vx_localization.h"
#include "core/ui/QtLanguage.h"
#include "platform/ProgramPaths.h"

namespace lumetra {
namespace {

TEST(LanguageSwitch, EachLanguageRetitlesTheMainMenus) {
  struct Case {
    int language;
    const char* file;
    const char* fileMenu;
    const char* helpMenu;
    const char* firstThemeGroup;
  };
  // Russian last: the switch back restores the built-in texts.
  const Case cases[] = {
      {LANG_ENGLISH, "English.ini", "&File", "&Help", "Classic"},
      {LANG_FRENCH, "French.ini", "&Fichier", "&Aide", "Classiques"},
      {LANG_GERMAN, "German.ini", "&Datei", "&Hilfe", "Klassisch"},
      {LANG_ITALIAN, "Italian.ini", "&File", "&Guida", "Classici"},
      {LANG_POLISH, "Polish.ini", "&Plik", "Pomo&c", "Klasyczne"},
      {LANG_SPANISH, "Spanish.ini", "&Archivo", "A&yuda", "Clásicos"},
      {LANG_RUSSIAN, "Russian.ini", "&Файл", "Спр&авка", "Классические"},
  };
  // The data beside the program: the language files and the frame themes made by the build.
  std::string data = ExecutableDir();
  if (!data.empty() && data.back() == '/') data.pop_back();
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
      // Qt's own dialogs and the number formats follow; English needs no translation of Qt's.
      EXPECT_EQ(QLocale().language(), LanguageLocale(c.language).language());
      EXPECT_EQ(f.Child<QDoubleSpinBox>("DelayEdit")->locale().language(), QLocale().language());
      EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:") == QStringLiteral("Look in:"),
                c.language == LANG_ENGLISH);
      // The design groups are shown under their names in the language.
      const QComboBox* groups = f.form->findChild<QComboBox*>(QStringLiteral("ThemesBox"));
      ASSERT_TRUE(groups && groups->count() > 0);
      EXPECT_EQ(groups->itemText(0).toStdString(), c.firstThemeGroup);
      EXPECT_EQ(groups->itemData(0).toString(), QStringLiteral("Classic"));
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
