/*
 * Checks the language files in the source tree against the forms the core UI registers, and checks
 * the checker itself. Each test registers the forms first, since both the file check and the form
 * list depend on that registry. English must carry every named text and no key for a widget that
 * does not exist; Russian must equal the dump of the built-in texts. Loading a language changes
 * the named texts and the captions of forms created afterwards.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/ui/IniLangWidgets.h"
#include "core/ui/LanguageDump.h"
#include "core/ui/MessageBoxForm.h"
#include "core/ui/ProgressDlg.h"

namespace lumetra {
namespace {

// Read straight from the source tree, so the tests check the files being edited.
const std::string kLangDir = std::string(LUMETRA_SOURCE_DIR) + "/data/Lang/";

// A file that fails to load is recorded as a failure naming it, and the ini is returned anyway.
TMemIniFile Load(const std::string& name) {
  TMemIniFile ini;
  EXPECT_TRUE(ini.LoadFromFile(kLangDir + name)) << name;
  return ini;
}

TEST(LanguageFiles, EnglishHasEveryNamedTextAndOnlyKeysOfExistingWidgets) {
  RegisterCoreUiForms();
  // Each problem becomes its own failure, so one run lists them all.
  const std::vector<std::string> problems = CheckLanguageFile(Load("English.ini"), false);
  for (const std::string& p : problems) ADD_FAILURE() << "English.ini " << p;
}

TEST(LanguageFiles, EveryFormNamesItsComponentsOnce) {
  RegisterCoreUiForms();
  ASSERT_FALSE(RegisteredForms().empty());
  for (const TRegisteredForm& form : RegisteredForms()) {
    const std::unique_ptr<QWidget> w = form.Create();
    EXPECT_EQ(w->objectName().toStdString(), form.Name);
    EXPECT_TRUE(DuplicateComponentNames(w.get()).empty()) << form.Name;
  }
}

TEST(LanguageFiles, CheckFindsMissingTextsAndUnknownWidgets) {
  RegisterCoreUiForms();
  // One key names an unknown component and one a real button; the Captions section and the
  // GroupBox1 text are absent, so the check must report all three kinds.
  const TMemIniFile ini(
      "[ProgressForm]\nProgressForm.Bogus.Caption=x\nProgressForm.CancelBtn.Caption=Cancel\n");
  const std::vector<std::string> problems = CheckLanguageFile(ini, false);
  const auto mentions = [&](const std::string& what) {
    for (const std::string& p : problems) {
      if (p.find(what) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(mentions("ProgressForm.Bogus.Caption: names no component"));
  EXPECT_TRUE(mentions("[Captions] CAPTION_CLOSE: no text"));
  EXPECT_TRUE(mentions("[ProgressForm] ProgressForm.GroupBox1.Caption: no text"));
  EXPECT_FALSE(mentions("ProgressForm.CancelBtn"));
}

// A named text loses the blanks at its ends when it is read, so a description made of two
// texts would run its sentences together; a no-break space stays.
TEST(LanguageFiles, CheckFindsNamedTextsThatReadingTrims) {
  RegisterCoreUiForms();
  // A leading space, or a "|" at either end, counts as a blank that reading trims; a no-break
  // space or a "|" inside the text does not.
  const TMemIniFile ini(
      "[Captions]\n"
      "CAPTION_MEMO_XVID_2= Plays on computers.\n"
      "CAPTION_MEMO_DIVX_2=\xC2\xA0Plays on DVD players.\n"
      "CAPTION_MEMO_X264_2=|Best quality.\n"
      "CAPTION_MEMO_HD_1080=Full HD.|\n"
      "CAPTION_MEMO_HD_7201=Two|lines.\n");
  const std::vector<std::string> problems = CheckLanguageFile(ini, false);
  const auto trimmed = [&](const std::string& key) {
    for (const std::string& p : problems)
      if (p.find(key + ": begins or ends with a blank") != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(trimmed("CAPTION_MEMO_XVID_2"));
  EXPECT_FALSE(trimmed("CAPTION_MEMO_DIVX_2"));
  EXPECT_TRUE(trimmed("CAPTION_MEMO_X264_2"));
  EXPECT_TRUE(trimmed("CAPTION_MEMO_HD_1080"));
  EXPECT_FALSE(trimmed("CAPTION_MEMO_HD_7201"));
}

TEST(LanguageFiles, RussianIsTheDumpOfTheBuiltInTexts) {
  RegisterCoreUiForms();
  const TMemIniFile ini = Load("Russian.ini");
  for (const TLanguageKey& k : BuiltinLanguageKeys()) {
    // Stops at the first missing key and tells how to regenerate the file.
    ASSERT_TRUE(ini.ValueExists(k.Section, k.Key)) << k.Key << ": run langdump --out data/Lang/Russian.ini";
    EXPECT_EQ(ini.ReadString(k.Section, k.Key, ""), k.Value) << k.Key;
  }
}

TEST(LanguageFiles, LoadingEnglishTranslatesTextsAndForms) {
  // Lets LoadLanguage find the English file here; the closing unset and reload leave Russian for
  // later tests.
  setenv("LUMETRA_DATA_DIR", (std::string(LUMETRA_SOURCE_DIR) + "/data").c_str(), 1);
  LoadLanguage(LANG_ENGLISH);
  EXPECT_EQ(CAPTION_CLOSE, "Close");
  EXPECT_EQ(PasswordForm_Label1_Caption, "Enter the password:");
  EXPECT_EQ(MSG_FILE_INVALIDE_CHAR, "A name cannot contain these characters:\r\n\" * / : < > ? \\ |");
  EXPECT_EQ(URL_MAIN, SiteHosts().International);
  {
    // Forms created after the load show the English captions.
    TProgressForm progress;
    EXPECT_EQ(progress.windowTitle(), "Loading...");
    EXPECT_EQ(progress.CancelBtn->text(), "Cancel");
    TMessageBoxForm box(nullptr, "x", MB_YESNOCANCEL);
    EXPECT_EQ(box.Button(IDNO)->text(), "No");
  }
  LoadLanguage(LANG_RUSSIAN);
  EXPECT_EQ(CAPTION_CLOSE, "Закрыть");
  EXPECT_EQ(PasswordForm_Label1_Caption, "Введите пароль:");
  EXPECT_EQ(URL_MAIN, SiteHosts().Russian);
  unsetenv("LUMETRA_DATA_DIR");
  LoadLanguage(LANG_RUSSIAN);
}

}  // namespace
}  // namespace lumetra
