// Qt's own texts and formats follow the interface language: the default locale, the windows
// already open, and Qt's translation of its dialogs and buttons, switched back and forth.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "core/lang/IniLangReader.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/ui/QtLanguage.h"
#include "core/xml/XmlValues.h"
#include "platform/testkit/ScopedEnvironment.h"

namespace lumetra {
namespace {

QString CancelButtonText() {
  QDialogButtonBox box(QDialogButtonBox::Cancel);
  return box.button(QDialogButtonBox::Cancel)->text();
}

QString LookIn() {
  return QCoreApplication::translate("QFileDialog", "Look in:");
}

class QtLanguage : public ::testing::Test {
 protected:
  void TearDown() override {
    // Back to the built-in texts and Qt's own English.
    LoadLanguage(LANG_RUSSIAN);
    ApplyQtLanguage(LANG_ENGLISH);
  }
  test::TScopedEnvironment data_{{{"LUMETRA_DATA_DIR", std::string(LUMETRA_SOURCE_DIR) + "/data"}}};
};

TEST_F(QtLanguage, EachLanguageHasItsLocale) {
  const struct {
    int language;
    QLocale::Language expected;
  } cases[] = {
      {LANG_ENGLISH, QLocale::English}, {LANG_FRENCH, QLocale::French},  {LANG_GERMAN, QLocale::German},
      {LANG_ITALIAN, QLocale::Italian}, {LANG_POLISH, QLocale::Polish},  {LANG_RUSSIAN, QLocale::Russian},
      {LANG_SPANISH, QLocale::Spanish}, {LANG_CUSTOM, QLocale::English}, {42, QLocale::English},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageLocale(c.language).language(), c.expected) << c.language;
}

TEST_F(QtLanguage, GermanAndSpanishTranslateQtsDialogsAndBackToEnglishRemovesIt) {
  ApplyQtLanguage(LANG_ENGLISH);
  const QString englishCancel = CancelButtonText();
  EXPECT_EQ(LookIn(), QStringLiteral("Look in:"));
  EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral("."));

  for (const int language : {LANG_GERMAN, LANG_SPANISH}) {
    ApplyQtLanguage(language);
    EXPECT_EQ(QLocale().language(), LanguageLocale(language).language());
    EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    EXPECT_NE(LookIn(), QStringLiteral("Look in:")) << language;
    EXPECT_NE(CancelButtonText(), englishCancel) << language;
  }
  ApplyQtLanguage(LANG_GERMAN);
  EXPECT_EQ(LookIn(), QStringLiteral("Suchen in:"));
  // Numbers written into files stay without the language's form.
  EXPECT_EQ(XmlFloatText(2.5f), "2.5");
  EXPECT_EQ(CancelButtonText().remove(QLatin1Char('&')), QStringLiteral("Abbrechen"));

  ApplyQtLanguage(LANG_ENGLISH);
  EXPECT_EQ(QLocale().language(), QLocale::English);
  EXPECT_EQ(LookIn(), QStringLiteral("Look in:"));
  EXPECT_EQ(CancelButtonText(), englishCancel);
}

TEST_F(QtLanguage, AWindowAlreadyOpenShowsNumbersInTheNewLanguage) {
  ApplyQtLanguage(LANG_ENGLISH);
  QDoubleSpinBox box;
  box.setDecimals(1);
  box.setValue(2.5);
  box.show();
  EXPECT_EQ(box.findChild<QLineEdit*>()->text(), QStringLiteral("2.5"));
  ApplyQtLanguage(LANG_SPANISH);
  EXPECT_EQ(box.findChild<QLineEdit*>()->text(), QStringLiteral("2,5"));
  // A window made after the switch takes the language too.
  QDoubleSpinBox later;
  later.setDecimals(1);
  later.setValue(2.5);
  EXPECT_EQ(later.findChild<QLineEdit*>()->text(), QStringLiteral("2,5"));
}

TEST_F(QtLanguage, TheLanguageLoadedWithItsFileSwitchesQtAndWithoutItQtSpeaksRussian) {
  LoadInterfaceLanguage(LANG_GERMAN);
  ASSERT_NE(LanguageFile, nullptr);
  EXPECT_EQ(CAPTION_CLOSE, "Schließen");
  EXPECT_EQ(QLocale().language(), QLocale::German);
  EXPECT_EQ(LookIn(), QStringLiteral("Suchen in:"));

  // The custom file is not shipped: the built-in Russian texts stay, and Qt shows Russian.
  LoadInterfaceLanguage(LANG_CUSTOM);
  ASSERT_EQ(LanguageFile, nullptr);
  EXPECT_EQ(CAPTION_CLOSE, "Закрыть");
  EXPECT_EQ(QLocale().language(), QLocale::Russian);
  EXPECT_NE(LookIn(), QStringLiteral("Look in:"));

  LoadInterfaceLanguage(LANG_ENGLISH);
  EXPECT_EQ(QLocale().language(), QLocale::English);
  EXPECT_EQ(LookIn(), QStringLiteral("Look in:"));
}

}  // namespace
}  // namespace lumetra
