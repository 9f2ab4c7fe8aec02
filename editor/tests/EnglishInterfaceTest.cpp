// The editor in English: every form it can open, the texts its windows fill in as they run and
// every named message text show no Cyrillic letter (the built-in texts are Russian, so a text
// that misses the language file shows up here).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditorTestKit.h"
#include "FormFixture.h"
#include "core/lang/IniLangReader.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/ui/ExceptonDlg.h"
#include "core/ui/IniLangWidgets.h"
#include "editor/commands/SlideEditorCommand.h"
#include "editor/mainwindow/EditorForms.h"
#include "platform/audio/BassPlayer.h"
#include "widgets/SmallDialogs.h"

namespace lumetra {
namespace {

bool HasCyrillic(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
  return false;
}

// Data the user or the machine names (fonts, theme folders, recent files, the files of the
// folder shown, templates) is shown as it is.
bool HoldsData(const QObject* o) {
  const QString name = o->objectName();
  if (name == QLatin1String("ImageBrowser") || name == QLatin1String("TemplatesBrowser") ||
      name == QLatin1String("ThemesBrowser"))
    return true;
  return o->property("untranslated").toBool() &&
         (qobject_cast<const QComboBox*>(o) || qobject_cast<const QAction*>(o));
}

// Every text a window shows: its title, the captions, tool tips, tabs, list and menu items of
// everything in it, popup menus included. Each as "component: text".
std::vector<std::string> ShownTexts(QWidget* window) {
  std::vector<std::string> out;
  const auto add = [&out](const QObject* o, const QString& text) {
    if (!text.isEmpty()) out.push_back(o->objectName().toStdString() + ": " + text.toStdString());
  };
  add(window, window->windowTitle());
  QList<QObject*> all = window->findChildren<QObject*>();
  all.prepend(window);
  for (QObject* o : all) {
    if (HoldsData(o)) continue;
    if (auto* w = qobject_cast<QWidget*>(o)) add(o, w->toolTip());
    if (auto* b = qobject_cast<QAbstractButton*>(o)) add(o, b->text());
    if (auto* l = qobject_cast<QLabel*>(o)) add(o, l->text());
    if (auto* g = qobject_cast<QGroupBox*>(o)) add(o, g->title());
    if (auto* e = qobject_cast<QLineEdit*>(o)) add(o, e->placeholderText());
    if (auto* m = qobject_cast<QPlainTextEdit*>(o)) add(o, m->toPlainText());
    // A menu shows its title where its own action is placed; a menu hung on another action
    // (QAction::setMenu) shows that action's text instead.
    if (auto* m = qobject_cast<QMenu*>(o); m && m->menuAction()->text() == m->title()) add(o, m->title());
    // An action shows where it is placed (a menu's own action replaced by QAction::setMenu is not).
    if (auto* a = qobject_cast<QAction*>(o); a && !a->associatedObjects().isEmpty()) {
      add(o, a->text());
      add(o, a->toolTip() == a->text().remove(QLatin1Char('&')) ? QString() : a->toolTip());
    }
    if (auto* t = qobject_cast<QTabWidget*>(o))
      for (int i = 0; i < t->count(); ++i) add(o, t->tabText(i));
    if (auto* c = qobject_cast<QComboBox*>(o))
      for (int i = 0; i < c->count(); ++i) add(o, c->itemText(i));
    if (auto* l = qobject_cast<QListWidget*>(o))
      for (int i = 0; i < l->count(); ++i) {
        add(o, l->item(i)->text());
        add(o, l->item(i)->toolTip());
      }
  }
  return out;
}

void ExpectEnglish(QWidget* window, const std::string& where) {
  for (const std::string& text : ShownTexts(window))
    EXPECT_FALSE(HasCyrillic(QString::fromStdString(text))) << where << " shows " << text;
}

// Runs open (which shows a modal window) and checks the window it shows, then closes it.
void ExpectEnglishModal(const std::function<void()>& open, const std::string& where,
                        const char* expectedName = nullptr) {
  bool seen = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    seen = true;
    if (expectedName) {
      EXPECT_EQ(modal->objectName().toStdString(), expectedName) << where;
    }
    ExpectEnglish(modal, where);
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  });
  poll.start();
  open();
  poll.stop();
  EXPECT_TRUE(seen) << where << ": no window was shown";
}

class EnglishInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LUMETRA_DATA_DIR", (std::string(LUMETRA_SOURCE_DIR) + "/data").c_str(), 1);
    LoadLanguage(LANG_ENGLISH);
    ASSERT_EQ(CAPTION_CLOSE, "Close");
  }
  void TearDown() override {
    LoadLanguage(LANG_RUSSIAN);
    unsetenv("LUMETRA_DATA_DIR");
  }
  test::TRecordingNotifier notifier{IDNO};
};

TEST_F(EnglishInterface, EveryFormAndNamedTextIsEnglish) {
  RegisterCoreUiForms();
  RegisterEditorForms();
  for (const TRegisteredForm& form : RegisteredForms()) {
    const std::unique_ptr<QWidget> w = form.Create();
    ExpectEnglish(w.get(), form.Name);
  }
  for (const TNamedText& t : NamedTexts())
    EXPECT_FALSE(HasCyrillic(QString::fromStdString(*t.Value)))
        << t.Section << "/" << t.Key << ": " << *t.Value;
}

TEST_F(EnglishInterface, WindowsAndMessagesOfTheCommandsAreEnglish) {
  const auto dir = test::TempFolder("english");
  test::TFormFixture f(dir, true);
  f.show.AddSlide(std::make_unique<TSlide>());
  f.form->UpdateControls();
  // The main window once it runs: the places above the folder tree, the pages it fills.
  ASSERT_TRUE(test::WaitFor([&] { return f.form->StartupDone(); }));
  ExpectEnglish(f.form.get(), "the main window");

  ExpectEnglishModal([&] { f.Trigger(TCommand::StretchAll); }, "stretch all", "StretchForm");
  ExpectEnglishModal([&] { f.Trigger(TCommand::FitAll); }, "fit all", "StretchForm");
  ExpectEnglishModal([&] { SaveSlideAsTemplate(*f.form, 0); }, "the new template's name", "EditNameForm");

  // The wrong password.
  TPasswordForm password;
  password.Password = "secret";
  password.Edit1->setText(QStringLiteral("guess"));
  password.OkButton->click();
  // The music player's error in the error window.
  TExceptionForm crash;
  crash.FillReport("lumetra::EBassPlayerError", TBassPlayer::kNotLoadedText, {});
  ExpectEnglish(&crash, "the error window");

  ASSERT_FALSE(notifier.Messages.empty());
  for (const std::string& m : notifier.Messages)
    EXPECT_FALSE(HasCyrillic(QString::fromStdString(m))) << "message: " << m;
}

}  // namespace
}  // namespace lumetra
