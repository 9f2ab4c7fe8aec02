/*
 * Maps the program's language numbers to Qt locales and switches Qt to one of them: the default
 * locale, the locale of each open top-level window, and Qt's own translator. ApplyQtLanguage
 * removes and deletes the translator it installed before, so only one of its translators is
 * installed at a time. LoadInterfaceLanguage runs LoadLanguage first and then picks Qt's language
 * from whether a language file was loaded.
 */
#include "core/ui/QtLanguage.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <QWidget>
#include <memory>

#include "core/lang/IniLangReader.h"
#include "core/lang/vx_localization.h"

namespace lumetra {

namespace {

// Qt's translation in force; a child of the application object, so it goes with it.
QPointer<QTranslator> g_qtTranslator;

}  // namespace

QLocale LanguageLocale(int language) {
  switch (language) {
    case LANG_FRENCH:
      return QLocale(QLocale::French, QLocale::France);
    case LANG_GERMAN:
      return QLocale(QLocale::German, QLocale::Germany);
    case LANG_ITALIAN:
      return QLocale(QLocale::Italian, QLocale::Italy);
    case LANG_POLISH:
      return QLocale(QLocale::Polish, QLocale::Poland);
    case LANG_RUSSIAN:
      return QLocale(QLocale::Russian, QLocale::Russia);
    case LANG_SPANISH:
      return QLocale(QLocale::Spanish, QLocale::Spain);
    default:
      // The English texts are British.
      return QLocale(QLocale::English, QLocale::UnitedKingdom);
  }
}

void ApplyQtLanguage(int language) {
  const QLocale locale = LanguageLocale(language);
  QLocale::setDefault(locale);
  // Windows already open took the old default when they were made.
  for (QWidget* w : QApplication::topLevelWidgets()) w->setLocale(locale);

  // QPointer turns null once its translator is deleted, either here or along with the application
  // object, so this check also covers a translator that is already gone.
  if (g_qtTranslator) {
    QCoreApplication::removeTranslator(g_qtTranslator);
    delete g_qtTranslator;
  }
  // The old translator is removed either way. No new one is made for English, or before the
  // application object exists, because the translator is parented to it.
  if (locale.language() == QLocale::English || !QCoreApplication::instance()) return;
  auto translator = std::make_unique<QTranslator>();
  // If no matching qtbase file is found, the unique_ptr deletes the translator and Qt keeps its
  // built-in English texts.
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return;
  // Setting the parent before releasing the pointer hands ownership to the application object,
  // which deletes the translator if it is never replaced.
  translator->setParent(QCoreApplication::instance());
  g_qtTranslator = translator.release();
  QCoreApplication::installTranslator(g_qtTranslator);
}

void LoadInterfaceLanguage(int language) {
  LoadLanguage(language);
  // LanguageFile is read after LoadLanguage has set it, so these two calls must stay in this
  // order.
  ApplyQtLanguage(LanguageFile ? language : LANG_RUSSIAN);
}

}  // namespace lumetra
