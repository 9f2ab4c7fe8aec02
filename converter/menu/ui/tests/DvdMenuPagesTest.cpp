// The DVD menu pages offscreen, as a user goes through them: the template browser ("no menu"
// first, a template opened, a user template deleted), the menu editor (typing, the selection
// frame's drags, the picture chooser, the settings, music) and a design saved as a template that
// is listed and loads as it was.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>
#include <optional>

#include "converter/menu/ui/DvdMenuPages.h"
#include "converter/menu/ui/MenuDvdDlg.h"
#include "converter/menu/ui/SelectSlideDlg.h"
#include "core/lang/NamedTexts.h"
#include "core/tests/TestUtil.h"
#include "core/ui/testkit/WaitFor.h"
#include "widgets/LayerView.h"

namespace lumetra {
namespace {

using test::TRecordingNotifier;
using test::TScopedDataFolders;
using test::TTempDir;
using test::WriteFileBytes;

class DvdMenuPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folders.emplace(dir.Path());
    ::unsetenv("LUMETRA_DATA_DIR");  // the shipped templates beside the test
    for (TColor c : {0x0000FF, 0x00FF00, 0xFF0000}) {
      auto slide = std::make_unique<TSlide>();
      auto b = std::make_unique<TBackgroundObject>();
      b->FillColor1 = c;
      slide->AddObject(std::move(b));
      show.AddSlide(std::move(slide));
    }
    show.FileName = dir.File("Holiday.qpz");
    for (QWidget* host : {&templatesHost, &menuHost}) {
      auto* l = new QVBoxLayout(host);
      l->addWidget(new QLabel(QStringLiteral("placeholder"), host));
    }
    pages.emplace(templatesHost, menuHost, show);
    pages->OnChosen = [this](bool menu) { chosen.push_back(menu); };
    menuHost.resize(800, 600);
  }
  void TearDown() override {
    pages.reset();
    folders.reset();
    DvdTemplateList.clear();
  }
  QListWidget* Browser() { return pages->Templates->TemplatesBrowser; }
  int Row(const std::string& caption) {
    const auto found = Browser()->findItems(QString::fromStdString(caption), Qt::MatchExactly);
    return found.isEmpty() ? -1 : Browser()->row(found[0]);
  }
  void Open(const std::string& caption) {
    const int row = Row(caption);
    ASSERT_GE(row, 0) << caption;
    Browser()->setCurrentRow(row);
    pages->TemplatesBrowserDblClick();
  }

  TTempDir dir;
  TRecordingNotifier notifier;
  std::optional<TScopedDataFolders> folders;
  TSlideShow show;
  QWidget templatesHost, menuHost;
  std::optional<TDvdMenuPages> pages;
  std::vector<bool> chosen;
};

TEST_F(DvdMenuPagesTest, BrowserNoMenuFirstThenATemplate) {
  pages->FillDvdTemplates();
  EXPECT_TRUE(templatesHost.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)->isHidden());
  ASSERT_EQ(Browser()->count(), 7);
  EXPECT_EQ(Browser()->item(0)->text().toStdString(), CAPTION_NOMENU);
  EXPECT_FALSE(Browser()->item(0)->icon().isNull());
  EXPECT_EQ(Browser()->currentRow(), 0);
  EXPECT_FALSE(pages->Templates->DeleteDvdTemplateButton->isEnabled());
  pages->TemplatesBrowserDblClick();
  EXPECT_EQ(chosen, std::vector<bool>{false});
  EXPECT_FALSE(pages->MenuChosen);

  Open("Night 4x3");
  EXPECT_TRUE(pages->Templates->DeleteDvdTemplateButton->isEnabled());
  EXPECT_EQ(chosen, (std::vector<bool>{false, true}));
  EXPECT_TRUE(pages->MenuChosen);
  EXPECT_EQ(pages->Editor->MenuTitleEdit->text().toStdString(), "My Slide Show");
  EXPECT_EQ(pages->Editor->ChapterTitleEdit->text().toStdString(), "Holiday");
  EXPECT_EQ(pages->Editor->MenuEdit32->Layers(), &pages->Menu.View);

  // A template gone since the list was made: the message, and the page stays.
  ASSERT_TRUE(DeleteDvdTemplate("Sunny 4x3", {}));
  Open("Sunny 4x3");
  EXPECT_EQ(notifier.messages.back(), MSG_TEMP_NO_LOAD1);
  EXPECT_EQ(chosen.size(), 2u);
  EXPECT_EQ(pages->Menu.TemplateName, "Night 4x3");
}

TEST_F(DvdMenuPagesTest, EditingTheMenu) {
  pages->FillDvdTemplates();
  Open("Film 4x3");
  TDvdMenuEdit& menu = pages->Menu;
  TLayerView* view = pages->Editor->MenuEdit32;

  // Typing reaches the layers after a short pause.
  QTest::keyClicks(pages->Editor->MenuTitleEdit, " 2026");
  EXPECT_TRUE(test::WaitFor([&] { return menu.TitleLayer->Text == "My Slide Show 2026"; }));
  EXPECT_EQ(menu.TitleLayer->Text, "My Slide Show 2026");

  // The button caption dragged by the selection frame far to the left stops in the safe area.
  view->OnLayerPress(menu.ChapterLayer, nullptr);
  ASSERT_EQ(view->Frame.Target, menu.ChapterLayer);
  const TFloatRect b = menu.ChapterLayer->Location;
  view->Frame.BeginDrag(TDragState::Move, {b.Left + 5, b.Top + 5});
  view->Frame.DragTo({b.Left - 5000, b.Top + 5});
  view->Frame.EndDrag();
  EXPECT_NEAR(menu.ChapterLayer->Location.Left, MenuSafeArea(1600, menu.View.CanvasHeight()).Left, 1e-6);
  EXPECT_NEAR(menu.ChapterLayer->Location.Top, b.Top, 1e-6);
  // The background cannot be selected; the picture takes its frame along.
  view->OnLayerPress(menu.View.FindByTag(kMenuBackgroundTag), nullptr);
  EXPECT_EQ(view->Frame.Target, nullptr);
  TBitmapLayer* picture = menu.View.FindByTag(kMenuPictureTag);
  view->OnLayerPress(picture, nullptr);
  const TFloatRect p = picture->Location;
  view->Frame.BeginDrag(TDragState::BottomRight, {p.Right, p.Bottom});
  view->Frame.DragTo({p.Right + 80, p.Bottom});
  view->Frame.EndDrag();
  EXPECT_NEAR(
      (picture->Location.Right - picture->Location.Left) / (picture->Location.Bottom - picture->Location.Top),
      (p.Right - p.Left) / (p.Bottom - p.Top), 1e-9);
  EXPECT_EQ(menu.View.FindByTag(kMenuFrameTag)->Location, MenuFrameRect(picture->Location, menu.FrameWidth));

  // A double click on the picture opens the chooser a moment later; there the user takes slide 2.
  int dialogs = 0;
  pages->ExecDialog = [&](QDialog& d) {
    ++dialogs;
    auto& chooser = dynamic_cast<TSelectSlideForm&>(d);
    chooser.NextButton->click();
    chooser.NextButton->click();
    return int(QDialog::Accepted);
  };
  view->OnDoubleClick(nullptr);
  EXPECT_TRUE(pages->FrameEditStartTimer()->isActive());
  EXPECT_EQ(dialogs, 0);
  EXPECT_TRUE(test::WaitFor([&] { return dialogs == 1; }));
  EXPECT_EQ(menu.PictureIndex, 2);
  EXPECT_EQ(picture->Bitmap.Pixel(3, 3) & 0xFFFFFFu, 0x0000FFu);  // the third slide: blue
  // On a caption a double click does nothing.
  view->OnLayerPress(menu.TitleLayer, nullptr);
  view->OnDoubleClick(nullptr);
  EXPECT_FALSE(pages->FrameEditStartTimer()->isActive());
  EXPECT_EQ(dialogs, 1);

  // The settings: a duration past what the disc holds is cut to it.
  pages->ExecDialog = [&](QDialog& d) {
    auto& s = dynamic_cast<TMenuDvdForm&>(d);
    s.DurationEdit->setValue(s.DurationEdit->maximum());
    s.BorderBar->setValue(25);
    return int(QDialog::Accepted);
  };
  pages->SettingsMenuButtonClick();
  EXPECT_EQ(menu.Duration, MenuDurationLimit(show.ScreenProportion));
  EXPECT_LT(menu.Duration, 65535);
  EXPECT_EQ(menu.FrameWidth, 25);
  EXPECT_EQ(menu.View.FindByTag(kMenuFrameTag)->Location, MenuFrameRect(picture->Location, 25));

  // Music: an existing file only.
  pages->AskMusicFile = [&](const std::string&) { return dir.File("none.mp3"); };
  pages->MusicDvdButtonClick();
  EXPECT_EQ(menu.Music, "");
  WriteFileBytes(dir.File("tune.wav"), "RIFF");
  pages->AskMusicFile = [&](const std::string&) { return dir.File("tune.wav"); };
  pages->MusicDvdButtonClick();
  EXPECT_EQ(menu.Music, dir.File("tune.wav"));
}

// Saved on page 9, listed when the browser is filled again, loaded as saved, then deleted.
TEST_F(DvdMenuPagesTest, SaveAsTemplateListLoadDelete) {
  pages->FillDvdTemplates();
  Open("Sunny 16x9");
  TDvdMenuEdit& menu = pages->Menu;
  pages->Editor->MenuTitleEdit->setText(QStringLiteral("Our summer"));
  pages->UpdateMenuLayerText();
  menu.Duration = 42;
  menu.FrameShown = false;
  menu.PictureIndex = 1;
  menu.SetPicture(MenuSlidePicture(show, 1));
  pages->AskTemplateName = [] { return std::string("Summer"); };
  pages->AddMenuButtonClick();
  EXPECT_EQ(notifier.messages.back(), MSG_TEMP_ADD);
  EXPECT_EQ(Browser()->count(), 7);  // the browser is not filled again by itself
  const TFloatRect title = menu.TitleLayer->Location;

  pages->FillDvdTemplates();
  ASSERT_EQ(Browser()->count(), 8);
  Open("Summer");
  EXPECT_EQ(pages->Menu.TemplateName, "Summer");
  EXPECT_EQ(menu.Duration, 42);
  EXPECT_FALSE(menu.FrameShown);
  EXPECT_EQ(menu.PictureIndex, 1);
  EXPECT_EQ(menu.View.CanvasHeight(), 900);
  EXPECT_EQ(pages->Editor->MenuTitleEdit->text().toStdString(), "Our summer");
  EXPECT_NEAR(menu.TitleLayer->Location.Top, title.Top, 1.5);
  EXPECT_EQ(menu.View.FindByTag(kMenuPictureTag)->Bitmap.Pixel(3, 3) & 0xFFFFFFu, 0x00FF00u);

  // Cancelled naming saves nothing.
  const std::size_t said = notifier.messages.size();
  pages->AskTemplateName = [] { return std::string(); };
  pages->AddMenuButtonClick();
  EXPECT_EQ(notifier.messages.size(), said);

  Browser()->setCurrentRow(Row("Summer"));
  pages->DeleteDvdTemplateButtonClick();
  EXPECT_EQ(notifier.messages[notifier.messages.size() - 2], MSG_DELETE_TEMPLATE_1);
  EXPECT_EQ(notifier.messages.back(), MSG_TEMP_DVD_DEL);
  EXPECT_EQ(Row("Summer"), -1);
  EXPECT_FALSE(DvdTemplateExists("Summer"));
  // "No menu" cannot be deleted.
  Browser()->setCurrentRow(0);
  EXPECT_FALSE(pages->Templates->DeleteDvdTemplateButton->isEnabled());
}

}  // namespace
}  // namespace lumetra
