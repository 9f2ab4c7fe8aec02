// The main window's commands as a user meets them on the offscreen platform: the edit command on
// a transition cell or on nothing, the empty timeline's hint, and the preview picture's state.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "EditorTestKit.h"
#include "FormFixture.h"
#include "core/lang/NamedTexts.h"
#include "core/services/vx_registry.h"
#include "core/ui/ExceptonDlg.h"
#include "core/ui/FormKit.h"
#include "core/ui/OpenUrl.h"
#include "core/ui/VXButton.h"
#include "editor/browsers/Browsers.h"
#include "editor/browsers/ContentBrowsers.h"
#include "editor/browsers/PhotoBrowser.h"
#include "editor/controls/VXControls.h"
#include "editor/mainwindow/FavoritesDlg.h"
#include "editor/mainwindow/Main.h"
#include "editor/preview/PreviewControl.h"
#include "editor/preview/PreviewPlayer.h"
#include "editor/timeline/BrowserRules.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/pixels/Rounding.h"
#include "transitions/TransitionTableIndexes.h"
#include "transitions/qt/teImage.h"
#include "widgets/SmallDialogs.h"

namespace lumetra {
namespace {

using C = TCommand;
using test::TRecordingNotifier;

QPoint CellCentre(const TCellRect& r) {
  return {r.Left + r.Width / 2, r.Top + r.Height / 2};
}

// Each road to the edit command, with a transition cell or nothing selected, ends on the
// transitions page without a message.
TEST(EditorCommands, EditWithoutASelectedSlideShowsTheTransitionsPage) {
  enum class TRoad { MenuItem, ButtonUnderThePreview, DoubleClick };
  struct TCase {
    const char* Name;
    bool TransitionCell;  // else nothing selected
    TRoad Road;
  };
  const TCase cases[] = {
      {"transition cell, menu item", true, TRoad::MenuItem},
      {"transition cell, button", true, TRoad::ButtonUnderThePreview},
      {"transition cell, double-click", true, TRoad::DoubleClick},
      {"nothing, double-click", false, TRoad::DoubleClick},
  };
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("edit_road");
  test::TFormFixture f(dir, true);
  ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "edit.qpz", 3)));
  TVideoLine* line = f.form->Timeline();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    f.form->Pages()->setCurrentIndex(0);
    QPoint at;
    if (c.TransitionCell) {
      line->SelectEffect(1);
      at = CellCentre(line->Model().EffectRect(1));
    } else {
      line->ClearSelection();
      at = QPoint(line->viewport()->width() - 5, line->viewport()->height() / 2);  // after the last cell
    }
    ASSERT_EQ(line->TransitionCellSelected(), c.TransitionCell);
    f.form->UpdateControls();
    switch (c.Road) {
      case TRoad::MenuItem:
        f.form->Action(C::EditSlide)->trigger();
        break;
      case TRoad::ButtonUnderThePreview:
        ASSERT_TRUE(f.Child<QToolButton>("EditSlideButton")->isEnabled());
        QTest::mouseClick(f.Child<QToolButton>("EditSlideButton"), Qt::LeftButton);
        break;
      case TRoad::DoubleClick:
        QTest::mouseDClick(line->viewport(), Qt::LeftButton, {}, at);
        break;
    }
    EXPECT_EQ(f.form->Pages()->currentIndex(), 1);
    EXPECT_TRUE(notifier.Messages.empty());
  }
}

// A double-click on the empty timeline's hint asks for pictures to add.
TEST(EditorCommands, DoubleClickOnTheEmptyTimelinesHintAsksForPictures) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("edit_hint");
  test::TFormFixture f(dir, true);
  int asked = 0;
  f.form->Browsers()->AskImageFiles = [&](const QString&) {
    ++asked;
    return QStringList();
  };
  ASSERT_TRUE(f.Child<QLabel>("InfoLabel")->isVisible());
  QWidget* viewport = f.form->Timeline()->viewport();
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, viewport->rect().center());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(f.form->Pages()->currentIndex(), 0);
  EXPECT_TRUE(notifier.Messages.empty());
}

// The help command (menu item and F1) opens the help document that ships beside the programs,
// with the desktop's handler.
TEST(EditorCommands, HelpOpensTheShippedDocument) {
  TRecordingNotifier notifier;
  std::vector<std::string> opened;
  SetUrlOpener([&](const std::string& url, bool local) {
    EXPECT_TRUE(local);
    opened.push_back(url);
    return true;
  });
  const auto dir = test::TempFolder("help");
  test::TFormFixture f(dir, true);
  EXPECT_EQ(f.form->Action(C::HelpFile)->shortcut(), QKeySequence(Qt::Key_F1));
  f.form->Action(C::HelpFile)->trigger();
  SetUrlOpener(nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{HelpFilePath()});
  std::ifstream page(HelpFilePath());
  const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<title>Lumetra help</title>"), std::string::npos);
  EXPECT_TRUE(notifier.Messages.empty());
}

// F1 where no program opens HTML pages: the help is there, so the message says that no program
// opens it and names it, rather than that it was not found.
TEST(EditorCommands, HelpThatNoProgramOpensSaysSoWithItsPath) {
  TRecordingNotifier notifier;
  SetUrlOpener([](const std::string&, bool) { return false; });
  const auto dir = test::TempFolder("help_no_program");
  test::TFormFixture f(dir, true);
  f.form->Action(C::HelpFile)->trigger();
  SetUrlOpener(nullptr);
  ASSERT_TRUE(std::filesystem::is_regular_file(HelpFilePath()));
  EXPECT_EQ(notifier.Messages,
            std::vector<std::string>{MSG_NO_PROGRAM_OPENS + "\r\n" + S(OneLineName(HelpFilePath()))});
}

// The create page's four buttons carry their glyphs; the player strip is the picture control that
// keeps the pressed and playing flags.
TEST(EditorCommands, CreateButtonsHaveGlyphsAndThePlayerStripItsFlags) {
  const auto dir = test::TempFolder("create_glyphs");
  test::TFormFixture f(dir, true);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f.CreateButton(i)->Glyph().size(), QSize(48, 48));
    EXPECT_EQ(f.CreateButton(i)->GlyphOrigin(), QPoint(16, (65 - 48) / 2));
    for (int j = 0; j < i; ++j) EXPECT_NE(f.CreateButton(i)->Glyph(), f.CreateButton(j)->Glyph());
  }
  auto* strip = dynamic_cast<TVXImage*>(f.form->findChild<QLabel*>(QStringLiteral("PlayerImage")));
  ASSERT_NE(strip, nullptr);
  QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(80, 20));
  EXPECT_TRUE(strip->Down);
  QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(300, 20));  // released outside: nothing runs
  EXPECT_FALSE(strip->Down);
  EXPECT_FALSE(strip->Play);
}

// The duration box takes five characters at most.
TEST(EditorCommands, TheDurationBoxTakesFiveCharacters) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("duration_box");
  test::TFormFixture f(dir, true);
  ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "d.qpz", 1)));
  f.form->UpdateControls();
  QLineEdit* edit = f.Child<QDoubleSpinBox>("DelayEdit")->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->maxLength(), 5);
  f.Child<QDoubleSpinBox>("DelayEdit")->setValue(65000);
  EXPECT_EQ(edit->text().size(), 5);
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("1234567"));
  EXPECT_LE(edit->text().size(), 5);
}

// Runs act on the modal window of type T once it shows (tried for a few seconds).
template <class T>
QPointer<QTimer> WhenModal(QObject* context, std::function<void(T*)> act) {
  auto* timer = new QTimer(context);
  timer->setInterval(20);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, context, [timer, act = std::move(act), tries] {
    auto* window = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (!window && ++*tries < 250) return;
    timer->stop();
    timer->deleteLater();
    if (window) act(window);
  });
  timer->start();
  return timer;
}

// Double-clicks the preview picture and returns the picture of the enlarged window it opens
// (null when none opened).
QImage EnlargeThePreview(TMainForm& form) {
  QImage seen;
  bool opened = false;
  QPointer<QTimer> watch = WhenModal<TPreviewForm>(&form, [&](TPreviewForm* view) {
    opened = true;
    seen = view->Picture();
    view->done(2);
  });
  QTest::mouseDClick(form.PreviewPicture(), Qt::LeftButton, {}, form.PreviewPicture()->rect().center());
  if (!opened) test::WaitFor([&] { return opened; }, 300);  // nothing opens for an empty picture
  delete watch.data();
  return seen;
}

bool NearlyEqual(QSize a, QSize b) {
  return std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1;
}

// A photo clicked in the browser is what the preview shows: a resize loads it again at the new
// size (not the selected slide), and the enlarged view loads it at the screen's size.
TEST(PreviewPicture, AClickedPhotoIsResizedAndEnlargedAsThePhoto) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("preview_photo");
  TBitmap32 wide(1000, 250);  // 4:1, unlike any slide
  wide.Clear(0xFF2080C0);
  SavePicturePng((dir / "wide.png").string(), wide);
  test::TFormFixture f(dir, true);
  ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "photo.qpz", 2)));
  EXPECT_EQ(f.form->PreviewTag(), 2);
  TPhotoBrowser& photos = f.form->Browsers()->Photos();
  test::WaitFor([&] { return !photos.Folder().empty(); });
  photos.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
  int row = -1;
  for (int i = 0; i < photos.Browser->count(); ++i)
    if (photos.Browser->item(i)->text() == QStringLiteral("wide.png")) row = i;
  ASSERT_GE(row, 0);
  photos.SelectedImage = row;
  emit photos.Browser->itemClicked(photos.Browser->item(row));
  ASSERT_TRUE(test::WaitFor([&] { return f.form->PreviewTag() == 1; }));
  auto fitted = [&] {
    return QSize(1000, 250).scaled(f.form->PreviewPicture()->size(), Qt::KeepAspectRatio);
  };
  EXPECT_TRUE(NearlyEqual(f.form->PreviewPicture()->pixmap().size(), fitted()));

  const int before = f.form->PreviewPicture()->width();
  f.form->resize(1400, 900);
  ASSERT_TRUE(test::WaitFor([&] { return f.form->PreviewPicture()->width() != before; }));
  EXPECT_EQ(f.form->PreviewTag(), 1);
  EXPECT_TRUE(NearlyEqual(f.form->PreviewPicture()->pixmap().size(), fitted()))
      << f.form->PreviewPicture()->pixmap().width() << " x " << f.form->PreviewPicture()->pixmap().height();

  const QSize screen = f.form->screen()->geometry().size();
  const QImage enlarged = EnlargeThePreview(*f.form);
  EXPECT_TRUE(NearlyEqual(enlarged.size(), QSize(1000, 250).scaled(screen, Qt::KeepAspectRatio)))
      << enlarged.width() << " x " << enlarged.height();
  EXPECT_TRUE(notifier.Messages.empty());
}

// The selected slide and the slide after a selected transition cell are drawn again at the new
// size and at the screen's width; leaving the templates or themes page empties a demonstration's
// end picture.
TEST(PreviewPicture, SlidesAreRedrawnByTheirTagAndADemonstrationEndsWithItsPage) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("preview_tags");
  test::TFormFixture f(dir, true);
  ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "tags.qpz", 3)));
  const QSize screen = f.form->screen()->geometry().size();
  const QSize atScreen(screen.width(), Round(screen.width() * ScreenAspectFactor(f.show.ScreenProportion)));
  for (int tag : {2, 3}) {
    SCOPED_TRACE(tag);
    if (tag == 3) f.form->Timeline()->SelectEffect(0);
    f.form->SetPreviewTag(tag);
    f.form->PreviewPicture()->clear();
    f.form->resize(f.form->width() + 40, f.form->height() + 30);
    ASSERT_TRUE(test::WaitFor([&] { return !f.form->PreviewPicture()->pixmap().isNull(); }));
    EXPECT_EQ(f.form->PreviewPicture()->pixmap().size(), f.form->PreviewPicture()->size());
    EXPECT_EQ(f.form->Preview()->EnlargedPicture(tag).size(), atScreen);
  }
  // A theme or template picture (4) is copied as shown; nothing (0) is not enlarged.
  EXPECT_TRUE(f.form->Preview()->EnlargedPicture(4).isNull());
  f.form->ClearPreviewPicture();
  EXPECT_TRUE(EnlargeThePreview(*f.form).isNull());

  for (int page : {PageTemplates, PageThemes}) {
    SCOPED_TRACE(page);
    f.form->Pages()->setCurrentIndex(page);
    f.form->ShowSlide(1, false);
    f.form->SetPreviewTag(3);
    f.form->Pages()->setCurrentIndex(PagePhotos);
    EXPECT_TRUE(f.form->PreviewPicture()->pixmap().isNull());
    EXPECT_EQ(f.form->PreviewTag(), 0);
  }
  EXPECT_TRUE(notifier.Messages.empty());
}

// Stretch all and fit all confirm with the stretch dialog: its pictures show before and after,
// exchanged for fitting; only OK changes the project.
TEST(EditorCommands, StretchAllAndFitAllAskWithTheirPictures) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("stretch_all");
  test::TFormFixture f(dir, true);
  ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "s.qpz", 2)));
  const QImage fitted = StretchDialogPicture(false), filled = StretchDialogPicture(true);
  ASSERT_NE(fitted, filled);
  struct TCase {
    C Command;
    bool Ok;
    std::string Title, Button;
    QImage Left, Right;
  };
  const TCase cases[] = {
      {C::StretchAll, false, "Растянуть...", "Растянуть", fitted, filled},
      {C::StretchAll, true, "Растянуть...", "Растянуть", fitted, filled},
      {C::FitAll, true, CAPTION_BUTTON_FIT + "...", CAPTION_BUTTON_FIT, filled, fitted},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(CommandInfo(c.Command).Name);
    f.show.Modified = false;
    int asked = 0;
    f.form->Browsers()->AskStretch = [&](TStretchForm& dialog) {
      ++asked;
      EXPECT_EQ(dialog.windowTitle().toStdString(), c.Title);
      EXPECT_EQ(dialog.StretchButton->text().toStdString(), c.Button);
      EXPECT_EQ(dialog.Image1->pixmap().toImage().convertToFormat(c.Left.format()), c.Left);
      EXPECT_EQ(dialog.Image2->pixmap().toImage().convertToFormat(c.Right.format()), c.Right);
      return c.Ok;
    };
    f.Trigger(c.Command);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.show.Modified, c.Ok);
  }
  EXPECT_TRUE(notifier.Messages.empty());
}

// "Add to favourites" opens the favourite edit dialog, titled as the command, with the folder's
// name and path; its OK adds the favourite, a folder that does not exist is refused and the
// dialog stays.
TEST(EditorCommands, AddToFavouritesGoesThroughTheFavouriteDialog) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("favourite_add");
  std::filesystem::create_directories(dir / "Holidays");
  test::TFormFixture f(dir, true);
  TPhotoBrowser& photos = f.form->Browsers()->Photos();
  test::WaitFor([&] { return !photos.Folder().empty(); });
  photos.OpenFolder((dir / "Holidays").string(), TPhotoBrowser::FromOther);
  QAction* add = photos.FavoritesPopup->findChild<QAction*>(QStringLiteral("AddFavoriteItem"));
  if (!add)
    for (QAction* a : photos.FavoritesPopup->actions())
      if (a->objectName() == QStringLiteral("AddFavoriteItem")) add = a;
  ASSERT_NE(add, nullptr);
  std::string name, path, title;
  bool refused = false;
  WhenModal<TEditForm>(f.form.get(), [&](TEditForm* dialog) {
    title = dialog->windowTitle().toStdString();
    name = dialog->Edit1->text().toStdString();
    path = dialog->Edit2->text().toStdString();
    dialog->Edit2->setText(QString::fromStdString((dir / "gone").string()));
    dialog->OkButton->click();
    refused = dialog->isVisible() && notifier.Messages == std::vector<std::string>{MSG_PATH_NOT_FOUND};
    dialog->Edit1->setText(QStringLiteral("Summer"));
    dialog->Edit2->setText(QString::fromStdString(path));
    dialog->OkButton->click();
  });
  add->trigger();
  EXPECT_EQ(title, "Добавить в избранное");
  EXPECT_EQ(name, "Holidays");
  EXPECT_EQ(path, (dir / "Holidays").string());
  EXPECT_TRUE(refused);
  EXPECT_EQ(f.form->Favorites().Names, std::vector<std::string>{"Summer"});
  EXPECT_EQ(f.form->Favorites().Paths, std::vector<std::string>{path});
}

// The favourite action of "Add to favourites", found by its object name.
QAction* AddFavoriteAction(TPhotoBrowser& photos) {
  for (QAction* a : photos.FavoritesPopup->actions())
    if (a->objectName() == QStringLiteral("AddFavoriteItem")) return a;
  return nullptr;
}

// Runs act on the favourite edit dialog once it shows; a dialog that refused its folder (and so
// stays open) is cancelled.
void WhenFavoriteDialog(QObject* context, std::function<void(TEditForm*)> act = nullptr) {
  WhenModal<TEditForm>(context, [act](TEditForm* dialog) {
    if (act) act(dialog);
    dialog->OkButton->click();
    if (dialog->isVisible()) dialog->CancelButton->click();
  });
}

// A folder keeps its name byte for byte, UTF-8 or not: added to the favourites as the browser
// shows it, stored in the settings file, listed in the favourites menu and editor, re-targeted
// unchanged through the edit dialog, and picked again into the same folder.
TEST(EditorCommands, FavouriteFoldersKeepTheirNamesByteForByte) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("favourite_bytes");
  test::TFormFixture f(dir, true);
  TPhotoBrowser& photos = f.form->Browsers()->Photos();
  test::WaitFor([&] { return !photos.Folder().empty(); });
  QAction* add = AddFavoriteAction(photos);
  ASSERT_NE(add, nullptr);
  struct TCase {
    const char* What;
    std::string Name;
  };
  const TCase cases[] = {
      {"ASCII", "Holidays"},
      {"UTF-8 accents", "Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu"},
      {"Latin-1 byte 0xE9", "caf\xE9 dir"},
      {"a line feed", "two\nlines"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string path = (dir / c.Name).string();
    ASSERT_TRUE(std::filesystem::create_directory(path));
    photos.OpenFolder(path, TPhotoBrowser::FromOther);
    ASSERT_EQ(photos.Folder(), path + "/");
    const std::size_t count = f.form->Favorites().Paths.size();
    WhenFavoriteDialog(f.form.get());
    add->trigger();
    ASSERT_EQ(f.form->Favorites().Paths.size(), count + 1);
    EXPECT_EQ(f.form->Favorites().Names.back(), c.Name);
    EXPECT_EQ(f.form->Favorites().Paths.back(), path);

    TSettingsFile stored;
    ASSERT_TRUE(stored.Open(f.settings.Path()));
    TFavorites read;
    ASSERT_TRUE(LoadFavorites(stored, read));
    EXPECT_EQ(read, f.form->Favorites());

    photos.RebuildFavoritesMenu();
    QAction* item = photos.FavoritesPopup->actions().back();
    EXPECT_EQ(item->text(), OneLineName(c.Name));

    TFavoritesForm editor(f.form->Favorites(), f.form.get());
    EXPECT_EQ(editor.List->topLevelItem(int(count))->text(1), OneLineName(path));
    editor.Editor().Select(int(count));
    WhenFavoriteDialog(&editor);
    editor.EditClick();
    EXPECT_EQ(editor.Result(), f.form->Favorites());

    photos.OpenFolder(dir.string(), TPhotoBrowser::FromOther);
    item->trigger();
    EXPECT_EQ(photos.Folder(), path + "/");
    EXPECT_EQ(f.form->Favorites().Paths.size(), count + 1);
  }
  EXPECT_TRUE(notifier.Messages.empty());
}

// While the settings file could not be read, a favourite that cannot be saved says so: the
// settings file is named as the reason, on a line of its own, and why it could not be read.
TEST(EditorCommands, AFavouriteNotSavedNamesTheSettingsFileThatCouldNotBeRead) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("favourite_unread");
  std::filesystem::create_directories(dir / "Holidays");
  std::filesystem::create_directories(dir / "conf\nfolder" / "Lumetra.conf");  // not a file
  test::TFormFixture f(dir);
  const std::string conf = (dir / "conf\nfolder" / "Lumetra.conf").string();
  ASSERT_FALSE(f.settings.Open(conf));
  ASSERT_TRUE(f.settings.ReadFailed());
  EXPECT_EQ(f.form->Browsers()->Photos().AddFavorite("Holidays", (dir / "Holidays").string()), 0);
  EXPECT_EQ(notifier.Messages,
            std::vector<std::string>{MSG_NOT_WRITE_FAVORITES + "\n" + MSG_NOT_READ_SETTINGS + "\n" +
                                     S(OneLineName(conf)) + "\nIs a directory"});
}

// A demonstrated cut waits on its timer before it plays, and then ends on the next slide.
TEST(PreviewPicture, ADemonstratedCutWaitsBeforeItPlays) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("cut_demo");
  test::TFormFixture f(dir, true);
  ASSERT_TRUE(test::WaitFor([&] { return f.form->StartupDone(); }));
  ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "cut.qpz", 2)));
  f.form->Pages()->setCurrentIndex(PageEffects);
  f.form->Timeline()->SelectFrame(0);
  TContentBrowsers& c = f.form->Browsers()->Content();
  ASSERT_GT(c.EffectBrowsers[0]->count(), CutEffectIndex);
  c.EffectBrowsers[0]->setCurrentRow(CutEffectIndex);
  ASSERT_TRUE(test::WaitFor([&] { return c.CutWaitTimer()->isActive(); }));
  EXPECT_EQ(c.CutWaitTimer()->interval(), CutWaitMs);
  auto* demo = f.form->findChild<TTEImage*>(QStringLiteral("EffectDemo"));
  ASSERT_NE(demo, nullptr);
  EXPECT_TRUE(demo->IsPrepared());
  EXPECT_FALSE(demo->IsExecuting());
  EXPECT_EQ(f.form->PreviewTag(), 3);
  ASSERT_TRUE(test::WaitFor([&] { return !c.CutWaitTimer()->isActive() && demo->isHidden(); }));
  EXPECT_FALSE(f.form->PreviewPicture()->pixmap().isNull());
  // Another choice while the cut waits drops the wait.
  c.EffectBrowsers[0]->setCurrentRow(0);
  ASSERT_TRUE(test::WaitFor([&] { return demo->isVisible(); }));
  c.EffectBrowsers[0]->setCurrentRow(CutEffectIndex);
  ASSERT_TRUE(test::WaitFor([&] { return c.CutWaitTimer()->isActive(); }));
  c.StopDemonstration();
  EXPECT_FALSE(c.CutWaitTimer()->isActive());
  EXPECT_TRUE(notifier.Messages.empty());
}

// A transition chosen on the transitions page before the window's first activation has run stays
// chosen when it runs, however late it comes.
TEST(EditorCommands, ATransitionChosenBeforeTheStartStaysChosen) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("choice_before_start");
  test::TFormFixture f(dir, true);
  ASSERT_FALSE(f.form->StartupDone());
  f.form->Pages()->setCurrentIndex(PageEffects);
  QListWidget* standard = f.form->Browsers()->Content().EffectBrowsers[0];
  ASSERT_GT(standard->count(), 3);
  standard->setCurrentRow(3);
  ASSERT_TRUE(test::WaitFor([&] { return f.form->StartupDone(); }));
  EXPECT_EQ(standard->currentRow(), 3);
  ASSERT_EQ(standard->selectedItems().size(), 1);
  EXPECT_EQ(standard->row(standard->selectedItems().first()), 3);
  EXPECT_TRUE(notifier.Messages.empty());
}

// The exception report's last two lines say whether the preview plays and whether the
// full-screen view is open.
TEST(EditorCommands, TheExceptionReportTellsThePreviewAndTheFullScreenView) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("exception_state");
  test::TFormFixture f(dir, true);
  ASSERT_TRUE(f.form->OpenProject(test::WriteShortShow(dir, 3)));
  f.form->Timeline()->SelectFrame(0);
  auto tail = [&] {
    const std::string report = ExceptionReport("E", "m", f.form->ExceptionContext());
    const std::size_t preview = report.find("Preview: ");
    return preview == std::string::npos ? report : report.substr(preview);
  };
  EXPECT_EQ(tail(), "Preview: False\nFormShow: False\n");
  f.form->Preview()->Start();
  ASSERT_TRUE(
      test::WaitFor([&] { return f.form->Preview()->Player().State() == TPreviewPlayer::TState::Showing; }));
  EXPECT_EQ(tail(), "Preview: True\nFormShow: False\n");
  f.form->StopPreview(false);
  std::string duringView;
  WhenModal<QDialog>(f.form.get(), [&](QDialog* view) {
    duringView = tail();
    view->close();
  });
  f.Trigger(C::Preview);
  EXPECT_EQ(duringView, "Preview: False\nFormShow: True\n");
  EXPECT_EQ(tail(), "Preview: False\nFormShow: False\n");
}

}  // namespace
}  // namespace lumetra
