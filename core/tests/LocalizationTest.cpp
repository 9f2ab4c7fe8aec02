/*
 * Tests the language layer. GetLanguage picks a language number from settings and the system
 * language id, and stores it. Language numbers, language ids and locale names convert into each
 * other. A language file loads over the built-in Russian texts, and the site addresses follow the
 * language. Further tests check the NamedTexts table against the header declarations, parse XDG
 * user folders and use scoped text sets. The LanguageSwitch tests share process-wide texts, so the
 * fixture reloads the built-in texts on teardown.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "core/lang/IniLangReader.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "platform/testkit/ScopedEnvironment.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra {
namespace {

// Settings kept in a map. Setting failing makes ReadString throw, so the callers' error path can
// be tested. flushes counts Flush calls, so a test can check that a value was persisted once.
class TFakeSettings : public ISettingsStore {
 public:
  std::optional<std::string> ReadString(const std::string& name) const override {
    // Only reads throw; WriteString and DeleteValue still work while failing is set.
    if (failing) throw std::runtime_error("settings unavailable");
    const auto it = values.find(name);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void WriteString(const std::string& name, const std::string& value) override { values[name] = value; }
  void DeleteValue(const std::string& name) override { values.erase(name); }
  bool Flush() override {
    ++flushes;
    return true;
  }
  std::map<std::string, std::string> values;
  bool failing = false;
  int flushes = 0;
};

// With nothing stored, the system id decides. The stored string is that id's low byte in decimal,
// and a single flush shows it was persisted.
TEST(GetLanguage, FirstStartStoresTheSystemLanguage) {
  TFakeSettings settings;
  EXPECT_EQ(GetLanguage(&settings, 0x0419), LANG_RUSSIAN);  // ru-RU: low byte 25
  EXPECT_EQ(settings.values.at("Language"), "25");
  EXPECT_EQ(settings.flushes, 1);
}

TEST(GetLanguage, StoredValueWins) {
  // Stored values override the French system id. A primary id such as 16 works, and so does a full
  // id such as 1049 (0x0419, whose low byte 25 gives Russian). 0 and 34 have no program language
  // of their own and give English.
  const std::pair<const char*, int> cases[] = {
      {"16", LANG_ITALIAN},   {"9", LANG_ENGLISH}, {"0", LANG_ENGLISH},  {"12", LANG_FRENCH},
      {"7", LANG_GERMAN},     {"21", LANG_POLISH}, {"25", LANG_RUSSIAN}, {"10", LANG_SPANISH},
      {"1049", LANG_RUSSIAN}, {"34", LANG_ENGLISH}};
  for (const auto& [stored, expected] : cases) {
    TFakeSettings settings;
    settings.values["Language"] = stored;
    EXPECT_EQ(GetLanguage(&settings, LANGID_FRENCH), expected) << stored;
    EXPECT_EQ(settings.values.at("Language"), stored) << "a stored value is left as it is";
  }
}

// A non-numeric value, a store that throws and a null store all fall back to the system id. None
// of them writes: the garbled value stays and the failing store gains no entry.
TEST(GetLanguage, UnreadableValueOrStoreFallsBackToTheSystemWithoutWriting) {
  TFakeSettings garbled;
  garbled.values["Language"] = "Deutsch";
  EXPECT_EQ(GetLanguage(&garbled, LANGID_GERMAN), LANG_GERMAN);
  EXPECT_EQ(garbled.values.at("Language"), "Deutsch");

  TFakeSettings failing;
  failing.failing = true;
  EXPECT_EQ(GetLanguage(&failing, LANGID_SPANISH), LANG_SPANISH);
  EXPECT_TRUE(failing.values.empty());

  EXPECT_EQ(GetLanguage(nullptr, LANGID_POLISH), LANG_POLISH);
}

TEST(Language, IdsAndNumbers) {
  // Numbers 0 to 6 map to these ids and back again, so the table must stay a one-to-one pairing.
  const int ids[] = {9, 12, 7, 16, 21, 25, 10};
  for (int number = 0; number <= 6; ++number) {
    EXPECT_EQ(LanguageToLangId(number), ids[number]);
    EXPECT_EQ(LangIdToLanguage(ids[number]), number);
  }
  // Negative numbers and numbers above 6 give 9 instead of failing.
  for (int number : {-1, 7, 100, 999}) EXPECT_EQ(LanguageToLangId(number), 9) << number;
}

TEST(Language, LocaleNames) {
  // Underscore or dash form, any letter case and an encoding or modifier suffix all reduce to the
  // language part. C and POSIX count as 9. Languages the program lacks, such as 22 and 34, still
  // get their id, while an unknown code or an empty name gives 0.
  const std::pair<const char*, int> cases[] = {
      {"ru_RU.UTF-8", 25}, {"de-DE", 7}, {"fr", 12},         {"pt_BR", 22}, {"C", 9}, {"POSIX", 9},
      {"en_GB", 9},        {"xx_YY", 0}, {"uk_UA@euro", 34}, {"PL-pl", 21}, {"", 0}};
  for (const auto& [name, id] : cases) EXPECT_EQ(PrimaryLangIdOfLocaleName(name), id) << name;
}

// Writes language files into a private data folder and points the program data at it.
class LanguageSwitch : public ::testing::Test {
 protected:
  // French.ini has keys in two sections and German.ini only CAPTION_CLOSE, so a test can tell
  // which texts came from a file and which fell back. No Spanish or Russian file is written.
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "Lang");
    test::WriteFileBytes(dir_ / "Lang/French.ini",
                         "[Captions]\nCAPTION_CLOSE=Fermer\nCAPTION_CANCEL=Annuler\n"
                         "[PasswordForm]\nPasswordForm.Label1.Caption=Mot de passe :\n");
    test::WriteFileBytes(dir_ / "Lang/German.ini", "[Captions]\nCAPTION_CLOSE=Schließen\n");
    environment_.Set("LUMETRA_DATA_DIR", dir_.Path());
  }
  void TearDown() override {
    // Without this, the last loaded language would stay in force for later tests in the process.
    LoadLanguage(LANG_RUSSIAN);  // no Russian.ini here: back to the built-in texts
  }
  test::TScratchDir dir_{"lumetra-lang-switch"};
  test::TScopedEnvironment environment_;
};

// Loading German must first reset every text to the built-in one. Keys German.ini lacks then show
// Russian, not the French left from the previous load.
TEST_F(LanguageSwitch, MissingKeyFallsBackToTheBuiltInTextNotThePreviousLanguage) {
  LoadLanguage(LANG_FRENCH);
  EXPECT_EQ(CAPTION_CLOSE, "Fermer");
  EXPECT_EQ(CAPTION_CANCEL, "Annuler");
  EXPECT_EQ(PasswordForm_Label1_Caption, "Mot de passe :");
  LoadLanguage(LANG_GERMAN);
  EXPECT_EQ(CAPTION_CLOSE, "Schließen");
  EXPECT_EQ(CAPTION_CANCEL, "Отмена");
  EXPECT_EQ(PasswordForm_Label1_Caption, "Введите пароль:");
}

// A language with no file resets to the built-in texts and leaves LanguageFile null, even right
// after a language that had one.
TEST_F(LanguageSwitch, MissingFileKeepsTheBuiltInTexts) {
  LoadLanguage(LANG_FRENCH);
  LoadLanguage(LANG_SPANISH);
  EXPECT_EQ(LanguageFile, nullptr);
  EXPECT_EQ(CAPTION_CLOSE, "Закрыть");
  EXPECT_EQ(CAPTION_STATUS_SLIDE, "Слайд: %d из %d");
}

// French uses its own host. German uses the distributor host for the main and support pages but
// the international host for help and updates. Russian uses its own host, and LANG_CUSTOM uses the
// international one.
TEST_F(LanguageSwitch, SiteFollowsTheLanguageBeingLoaded) {
  const TSiteHosts& h = SiteHosts();
  LoadLanguage(LANG_FRENCH);
  EXPECT_EQ(URL_SUPPORT, h.French + "support.php");
  LoadLanguage(LANG_GERMAN);
  EXPECT_EQ(URL_MAIN, h.GermanDistributor);
  EXPECT_EQ(URL_SUPPORT, h.GermanDistributor + "support.php");
  EXPECT_EQ(URL_HELP, h.International + "help.php");
  EXPECT_EQ(URL_UPDATES, h.International + "updates.txt");
  LoadLanguage(LANG_RUSSIAN);
  EXPECT_EQ(URL_MAIN, h.Russian);
  EXPECT_EQ(URL_DVD_ISO, h.Russian + "dvd-iso.php");
  LoadLanguage(LANG_CUSTOM);
  EXPECT_EQ(URL_DOWNLOAD, h.International + "download.php");
}

// The hook runs inside LoadLanguage after the texts are set, so it sees Fermer. It is cleared
// before the test ends because the lambda captures a local by reference.
TEST_F(LanguageSwitch, TextFieldHookRunsAfterTheTexts) {
  std::string seen;
  SetInitTextFieldsHook([&] { seen = CAPTION_CLOSE; });
  LoadLanguage(LANG_FRENCH);
  SetInitTextFieldsHook(nullptr);
  EXPECT_EQ(seen, "Fermer");
}

TEST(WebAddresses, HostsFromSettingsMustBeWebAddresses) {
  TFakeSettings settings;
  settings.values["SiteFrench"] = "https://fr.example.org";
  settings.values["SiteRussian"] = "file:///etc/passwd";
  settings.values["SiteInternational"] = "javascript:alert(1)";
  const TSiteHosts hosts = ReadSiteHosts(settings);
  EXPECT_EQ(hosts.French, "https://fr.example.org/");
  EXPECT_EQ(hosts.Russian, TSiteHosts().Russian);
  EXPECT_EQ(hosts.International, TSiteHosts().International);
  // rfind from position 0 can only match at the start, so this is a prefix check.
  for (const std::string* s : {&hosts.Russian, &hosts.French, &hosts.International, &hosts.GermanDistributor})
    EXPECT_EQ(s->rfind("https://", 0), 0u);
}

TEST(NamedTexts, EveryDeclaredTextIsInTheTableOnce) {
  const std::string header = test::ReadFileBytes(std::string(LUMETRA_SOURCE_DIR) + "/core/lang/NamedTexts.h");
  // Every identifier in the "extern const std::string" (and "std::string&") declarations.
  const std::string decl = "extern const std::string";
  std::set<std::string> declared;
  // Each declaration runs from the marker to the next semicolon. The list is split at any
  // character that is not a letter, digit or underscore, so commas, spaces and ampersands end a
  // word.
  for (std::size_t pos = header.find(decl); pos != std::string::npos; pos = header.find(decl, pos)) {
    const std::size_t end = header.find(';', pos);
    const std::string list = header.substr(pos + decl.size(), end - pos - decl.size());
    std::string word;
    // The appended comma flushes the last identifier, which has no separator after it.
    for (char c : list + ",") {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
        word += c;
      } else if (!word.empty()) {
        if (word.rfind("URL_", 0) != 0) declared.insert(word);
        word.clear();
      }
    }
    pos = end;
  }
  std::set<std::string> keys;
  std::set<const std::string*> values;
  for (const TNamedText& t : NamedTexts()) {
    std::string key = t.Key;
    // Table keys use dots where the variable names use underscores: PasswordForm.Label1.Caption is
    // declared as PasswordForm_Label1_Caption.
    for (char& c : key) c = c == '.' ? '_' : c;
    EXPECT_TRUE(keys.insert(std::string(t.Section) + "/" + key).second) << "twice: " << t.Key;
    // Each entry must point at a distinct string, otherwise loading one key would overwrite
    // another key's text.
    EXPECT_TRUE(values.insert(t.Value).second) << "two keys share a text: " << t.Key;
    // A second entry with the same name, even in another section, finds nothing left to erase and
    // fails here.
    EXPECT_TRUE(declared.erase(key)) << t.Key << " has no declaration named after it";
  }
  // The streamed message is evaluated only on failure, when the set is not empty, so begin() is
  // dereferenceable.
  EXPECT_TRUE(declared.empty()) << "declared but not in NamedTexts(): " << *declared.begin();
  EXPECT_GE(NamedTexts().size(), 195u);
}

TEST(NamedTexts, BuiltInTextsAreRussian) {
  // Earlier tests may have loaded other texts, so the built-in set is restored first.
  ResetNamedTexts();
  for (std::size_t i = 0; i < NamedTexts().size(); ++i) {
    EXPECT_FALSE(BuiltinNamedText(i).empty()) << NamedTexts()[i].Key;
    EXPECT_EQ(*NamedTexts()[i].Value, BuiltinNamedText(i));
  }
  EXPECT_EQ(PasswordForm_Caption, "Запрос пароля");
  EXPECT_EQ(SHELL_IMAGES, "Изображения");
}

// Values are unquoted, with $HOME replaced by the given home, escaped quotes unescaped and a
// trailing slash dropped. A relative path is ignored and leaves the home folder, and a missing
// file leaves the home folder for every entry.
TEST(SharedFolders, XdgUserDirs) {
  const test::TScratchDir dir("lumetra-xdg-dirs");
  test::WriteFileBytes(dir / "user-dirs.dirs",
                       "# written by xdg-user-dirs-update\n"
                       "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n"
                       "XDG_MUSIC_DIR=\"/srv/music/\"\n"
                       "XDG_PICTURES_DIR=\"relative/ignored\"\n"
                       "XDG_VIDEOS_DIR=\"$HOME/My \\\"Videos\\\"\"\n");
  const auto dirs = ReadXdgUserDirs("/home/u", dir.Path());
  EXPECT_EQ(dirs[SHARED_VIDEO], "/home/u/My \"Videos\"");
  EXPECT_EQ(dirs[SHARED_DOC], "/home/u/Документы");
  EXPECT_EQ(dirs[SHARED_IMAGES], "/home/u");
  EXPECT_EQ(dirs[SHARED_MUSIC], "/srv/music");
  const auto none = ReadXdgUserDirs("/home/u", "/nonexistent");
  for (const auto& d : none) EXPECT_EQ(d, "/home/u");
}

// The texts in force are one object: a test puts texts of its own in force for a scope, the
// named variables show them, and the previous texts come back after it.
TEST(NamedTexts, TextsOfATestAreInForceForItsScope) {
  ResetNamedTexts();
  TLocalizedTexts mine = TLocalizedTexts::Builtin();
  // Set returns false and adds nothing for an unknown key, and Find then gives null for it.
  EXPECT_TRUE(mine.Set("MSG_FILE_NOT_FOUND", "missing"));
  EXPECT_TRUE(mine.Set("PasswordForm.Caption", "Password"));
  EXPECT_FALSE(mine.Set("NO_SUCH_TEXT", "x"));
  EXPECT_EQ(mine.Find("NO_SUCH_TEXT"), nullptr);
  // Taken before the scope, to show that the named variable keeps its address while another text
  // set is in force.
  const std::string* address = &MSG_FILE_NOT_FOUND;
  {
    TScopedLocalizedTexts use(mine);
    EXPECT_EQ(MSG_FILE_NOT_FOUND, "missing");
    EXPECT_EQ(PasswordForm_Caption, "Password");
    EXPECT_EQ(*Texts().Find("MSG_FILE_NOT_FOUND"), "missing");
    EXPECT_EQ(Texts().Text("MSG_FILE_NOT_FOUND"), "missing");
    // Text gives an empty string for an unknown key, where Find gives null.
    EXPECT_EQ(Texts().Text("NO_SUCH_TEXT"), "");
    EXPECT_EQ(&MSG_FILE_NOT_FOUND, address);
  }
  EXPECT_EQ(MSG_FILE_NOT_FOUND, "Файл не найден или не может быть открыт!");
  EXPECT_EQ(PasswordForm_Caption, "Запрос пароля");
  EXPECT_EQ(*TLocalizedTexts::Builtin().Find("MSG_FILE_NOT_FOUND"), MSG_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace lumetra
