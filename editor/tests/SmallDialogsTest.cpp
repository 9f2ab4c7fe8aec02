// The small dialogs' rules: names for files and templates, the password check, the favourite
// folder dialog and the favourites editor, and their titles shown whole in every language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "EditorTestKit.h"
#include "core/lang/IniLangReader.h"
#include "core/lang/MemIniFile.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/model/vx_SlideShow.h"
#include "core/ui/testkit/ShownMessageBox.h"
#include "editor/mainwindow/FavoritesDlg.h"
#include "platform/ProgramPaths.h"
#include "widgets/SmallDialogs.h"

namespace lumetra {
namespace {

using test::TRecordingNotifier;

TEST(NameFilter, FileAndTemplateNames) {
  struct TRow {
    std::string Name;
    bool Valid;
  };
  const std::vector<TRow> rows = {
      {"My template", true},
      {"Мой шаблон", true},
      {"", false},
      {".", false},
      {"..", false},
      {"...", true},
      {"a/b", false},
      {"/", false},
      {std::string("tab\there"), false},
      {std::string("line\nbreak"), false},
      {std::string("del\x7f"), false},
      {std::string(255, 'a'), true},
      {std::string(256, 'a'), false},
      // 128 two-byte letters are 256 bytes of UTF-8.
      {[] {
         std::string s;
         for (int i = 0; i < 128; ++i) s += "ж";
         return s;
       }(),
       false},
  };
  for (const TRow& r : rows) EXPECT_EQ(IsValidFileName(r.Name), r.Valid) << r.Name;
  EXPECT_EQ(StripForbiddenNameChars("a\"b*c/d:e<f>g?h\\i|j"), "abcdefghij");
}

TEST(EditNameForm, PastedForbiddenCharactersAreRemoved) {
  TRecordingNotifier notifier;
  TEditNameForm form;
  form.Edit1->setText(QStringLiteral("a*b?c"));
  EXPECT_EQ(form.Edit1->text(), QStringLiteral("abc"));
  EXPECT_EQ(notifier.Messages, std::vector<std::string>{MSG_FILE_INVALIDE_CHAR});
  EXPECT_TRUE(form.OkButton->isEnabled());
  form.Edit1->setText(QStringLiteral("**"));
  EXPECT_TRUE(form.Edit1->text().isEmpty());
  EXPECT_FALSE(form.OkButton->isEnabled());
  form.Edit1->setText(QStringLiteral(".."));
  EXPECT_FALSE(form.OkButton->isEnabled());
}

TEST(EditNameForm, DefaultIsRefusedForSlideTemplatesOnly) {
  TRecordingNotifier notifier(IDNO);
  {
    TEditNameForm form;
    form.Edit1->setText(QStringLiteral("Default"));
    form.OkClick();
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(form.Edit1->text().toStdString(), CAPTION_TEMP_MY);
    EXPECT_EQ(notifier.Messages.back(), MSG_TEMP_DEFAULT);
  }
  {
    TEditNameForm form;
    form.DvdTemplateMode = true;
    form.Edit1->setText(QStringLiteral("default"));
    form.OkClick();
    EXPECT_EQ(form.result(), 1);
  }
  {
    TEditNameForm form;  // an existing name and "No": the dialog stays
    form.TemplateExists = [](const std::string&) { return true; };
    form.Edit1->setText(QStringLiteral("Mine"));
    form.OkClick();
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(notifier.Messages.back(), MSG_TEMP_REPLACE);
    // Return pressed once too many keeps the template: No is the question's default.
    EXPECT_EQ(test::ReturnAnswer(notifier.Flags.back(), MSG_TEMP_REPLACE), IDNO);
  }
}

TEST(PasswordForm, WrongPasswordEmptiesTheEdit) {
  TRecordingNotifier notifier;
  TPasswordForm form;
  TSlideShow show;
  show.SetPassword("Secret");
  form.Password = show.Password;
  form.Edit1->setText(QStringLiteral("secret"));
  form.OkClick();
  EXPECT_EQ(form.result(), 0);
  EXPECT_TRUE(form.Edit1->text().isEmpty());
  EXPECT_EQ(notifier.Messages.size(), 1u);
  form.Edit1->setText(QStringLiteral("Secret"));
  form.OkClick();
  EXPECT_EQ(form.result(), 1);
  form.CancelButton->click();
  EXPECT_EQ(form.result(), 2);
}

TEST(EditForm, AFavouriteWhoseFolderIsGoneCannotBeSaved) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("editform");
  TEditForm form;
  form.EditMode = true;
  EXPECT_FALSE(form.OkButton->isEnabled());
  form.Edit1->setText(QStringLiteral("Photos"));
  form.Edit2->setText(QString::fromStdString((dir / "gone").string()));
  EXPECT_TRUE(form.OkButton->isEnabled());
  form.OkClick();
  EXPECT_EQ(form.result(), 0);
  EXPECT_EQ(notifier.Messages, std::vector<std::string>{MSG_PATH_NOT_FOUND});
  form.Edit2->setText(QString::fromStdString(dir.string()));
  form.OkClick();
  EXPECT_EQ(form.result(), 1);
}

TEST(FavoritesEditor, ReorderDeleteClear) {
  TFavoritesEditor e(TFavorites{{"A", "B", "C"}, {"/a", "/b", "/c"}});
  EXPECT_EQ(e.Selected(), 0);
  e.Select(1);
  e.Up();
  EXPECT_EQ(e.List().Names, (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(e.List().Paths, (std::vector<std::string>{"/b", "/a", "/c"}));
  EXPECT_EQ(e.Selected(), 0);
  e.Select(2);
  EXPECT_EQ(e.Buttons(), (TFavoritesEditor::TButtons{true, false, true, true}));
  e.Delete();  // the last of three: the new last row is selected
  EXPECT_EQ(e.Selected(), 1);
  e.Delete();
  e.Delete();
  EXPECT_EQ(e.Selected(), -1);
  EXPECT_EQ(e.Buttons(), (TFavoritesEditor::TButtons{}));
  TFavoritesEditor c(TFavorites{{"A"}, {"/a"}});
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
}

TEST(FavoritesForm, CancelKeepsTheListAndEditCancelChangesNothing) {
  TRecordingNotifier notifier;
  const TFavorites original{{"A", "B"}, {"/a", "/b"}};
  TFavoritesForm form(original);
  form.Button5->click();  // clear
  EXPECT_EQ(form.Result().Names.size(), 0u);
  // The caller keeps its own list unless the dialog is accepted; the copy is all that changed.
  EXPECT_EQ(original.Names.size(), 2u);
  TFavoritesForm edit(original);
  edit.Editor().Select(0);
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<TEditForm*>(w); d && d->isVisible()) d->CancelButton->click();
  });
  edit.EditClick();
  EXPECT_EQ(edit.Result(), original);
}

// The name dialogs are wide enough for their titles in every language: the title in the title
// bar's bold face beside the window manager's icon and buttons, so that no title is cut short.
// The favourite dialog that adds a folder is titled as the command that opens it.
TEST(SmallDialogs, TitlesAreShownWholeInEveryLanguage) {
  struct TLanguage {
    int Code;
    const char* File;
  };
  // Russian last: the switch back restores the built-in texts.
  const TLanguage languages[] = {
      {LANG_ENGLISH, "English.ini"}, {LANG_FRENCH, "French.ini"}, {LANG_GERMAN, "German.ini"},
      {LANG_ITALIAN, "Italian.ini"}, {LANG_POLISH, "Polish.ini"}, {LANG_SPANISH, "Spanish.ini"},
      {LANG_RUSSIAN, "Russian.ini"},
  };
  std::string data = ExecutableDir();
  if (!data.empty() && data.back() == '/') data.pop_back();
  setenv("LUMETRA_DATA_DIR", data.c_str(), 1);
  for (const TLanguage& l : languages) {
    SCOPED_TRACE(l.File);
    LoadLanguage(l.Code);
    TMemIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(data + "/Lang/" + l.File));
    const std::string addTitle = ini.ReadString("MainForm", "MainForm.AddFavoriteItem.Caption", "");
    ASSERT_FALSE(addTitle.empty());
    TEditForm add, edit;
    add.setWindowTitle(QString::fromStdString(addTitle));
    TEditNameForm name;
    TPasswordForm password;
    for (QDialog* d : std::initializer_list<QDialog*>{&add, &edit, &name, &password}) {
      d->show();
      QFont bold = d->font();
      bold.setBold(true);
      const int whole = QFontMetrics(bold).horizontalAdvance(d->windowTitle()) + kTitleBarButtonsWidth;
      EXPECT_GE(d->width(), whole) << d->windowTitle().toStdString();
      EXPECT_GE(d->minimumWidth(), whole) << d->windowTitle().toStdString();
      d->hide();
    }
    EXPECT_EQ(add.windowTitle().toStdString(), addTitle);
  }
  unsetenv("LUMETRA_DATA_DIR");
}

}  // namespace
}  // namespace lumetra
