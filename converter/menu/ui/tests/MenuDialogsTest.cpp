// The DVD menu's dialogs offscreen: the settings dialog's values and its frame rules, the picture
// chooser's navigation table, opening a picture and a damaged one, and the chosen picture placed
// on the menu with its frame.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "converter/menu/ui/DvdMenuForms.h"
#include "converter/menu/ui/MenuDvdDlg.h"
#include "converter/menu/ui/SelectSlideDlg.h"
#include "core/lang/NamedTexts.h"
#include "core/tests/TestUtil.h"
#include "core/ui/IniLangWidgets.h"
#include "platform/pictures/PictureWriter.h"

namespace lumetra {
namespace {

using test::TRecordingNotifier;
using test::TTempDir;
using test::WriteFileBytes;

TEST(MenuDvdForm, ShowsTheSettingsAndHandsBackWhatTheUserSet) {
  TMenuDvdForm form({45, 0x0000FF, 12, false}, 1000);
  EXPECT_EQ(form.Result().Duration, 45);
  EXPECT_FALSE(form.BorderCheckBox->isChecked());
  EXPECT_EQ(form.DurationEdit->maximum(), 1000);  // the longest menu the disc can hold
  // Moving the width shows the frame.
  form.BorderBar->setValue(30);
  EXPECT_TRUE(form.BorderCheckBox->isChecked());
  // A colour chosen shows the frame too; a cancelled choice changes nothing.
  form.BorderCheckBox->setChecked(false);
  form.ChooseColor = [](TColor&) { return false; };
  form.ColorButtonClick();
  EXPECT_FALSE(form.BorderCheckBox->isChecked());
  form.ChooseColor = [](TColor& c) {
    c = 0x00FF00;
    return true;
  };
  form.ColorButtonClick();
  const TMenuSettings r = form.Result();
  EXPECT_TRUE(r.FrameShown);
  EXPECT_EQ(r.FrameColor, TColor(0x00FF00));
  EXPECT_EQ(r.FrameWidth, 30);
  // Values past their limits are brought inside them.
  TMenuDvdForm clamped({999999, 0xFFFFFF, 500, true}, 1000);
  EXPECT_EQ(clamped.Result().Duration, 1000);
  EXPECT_EQ(clamped.Result().FrameWidth, 100);
}

TEST(SelectSlideForm, NavigationTable) {
  struct Case {
    int index, count;
    bool back, next;
  } cases[] = {{0, 3, false, true},
               {1, 3, true, true},
               {2, 3, true, false},
               {0, 1, false, false},
               {-1, 3, false, true}};
  for (const Case& c : cases) {
    const TSelectSlideRules r = SelectSlideRules({c.index, "/photos/menu picture.jpg"}, c.count);
    EXPECT_EQ(r.BackEnabled, c.back) << c.index;
    EXPECT_EQ(r.NextEnabled, c.next) << c.index;
  }
  EXPECT_EQ(SelectSlideRules({-1, "/photos/menu picture.jpg"}, 3).Label, "menu picture.jpg");
  const std::string label = SelectSlideRules({1, ""}, 3).Label;
  EXPECT_NE(label.find('2'), std::string::npos);
  EXPECT_NE(label.find('3'), std::string::npos);
}

TEST(SelectSlideForm, SlidesFilesAndADamagedPicture) {
  TTempDir dir;
  TRecordingNotifier notifier;
  TBitmap32 red(64, 48);
  red.Clear(0xFFFF0000u);
  SavePictureJpeg(dir.File("red.jpg"), red, 90);
  WriteFileBytes(dir.File("broken.jpg"), "not a picture");

  TSlideShow show;
  show.ScreenProportion = 0;
  for (int i = 0; i < 3; ++i) show.AddSlide(std::make_unique<TSlide>());
  TBitmap32 current(10, 10);
  // An index past the slides (a template made for a longer show) shows the first slide.
  TSelectSlideForm form(show, {12, ""}, current);
  EXPECT_EQ(form.Choice().Index, 0);
  EXPECT_EQ(form.Picture().Width(), 1600);
  EXPECT_FALSE(form.BackButton->isEnabled());
  form.NextButtonClick();
  form.NextButtonClick();
  form.NextButtonClick();  // no slide past the last
  EXPECT_EQ(form.Choice().Index, 2);
  EXPECT_FALSE(form.NextButton->isEnabled());

  form.AskPictureFile = [&] { return dir.File("broken.jpg"); };
  form.OpenButtonClick();
  ASSERT_EQ(notifier.messages.size(), 1u);
  EXPECT_EQ(notifier.messages[0].rfind(MSG_NOT_FOUND_IMAGE_1, 0), 0u);
  EXPECT_EQ(form.Choice().Index, 2);  // nothing changed

  form.AskPictureFile = [&] { return dir.File("red.jpg"); };
  form.OpenButtonClick();
  EXPECT_EQ(form.Choice().Index, -1);
  EXPECT_EQ(form.Choice().File, dir.File("red.jpg"));
  EXPECT_EQ(form.Picture().Width(), 64);
  EXPECT_EQ(form.SlideLabel->text().toStdString(), "red.jpg");
}

TEST(SelectSlideForm, ThePictureTakesItsPlaceWithItsFrame) {
  TLayerCollection view(1600, 1200);
  auto frame = std::make_unique<TBitmapLayer>();
  frame->Tag = -2;
  view.Add(std::move(frame));
  auto picture = std::make_unique<TBitmapLayer>();
  picture->Tag = 1;
  picture->Location = {100, 100, 500, 400};  // 400 x 300
  view.Add(std::move(picture));
  TBitmap32 wide(200, 50);  // 4:1, fitted and centred
  ApplyMenuPicture(view, std::move(wide), false, 0x0000FF, 10);
  const TBitmapLayer* p = view.FindByTag(1);
  EXPECT_EQ(p->Bitmap.Width(), 200);
  EXPECT_DOUBLE_EQ(p->Location.Left, 100);
  EXPECT_DOUBLE_EQ(p->Location.Right, 500);
  EXPECT_DOUBLE_EQ(p->Location.Top, 200);
  EXPECT_DOUBLE_EQ(p->Location.Bottom, 300);
  const TBitmapLayer* f = view.FindByTag(-2);
  EXPECT_DOUBLE_EQ(f->Location.Left, 90);
  EXPECT_DOUBLE_EQ(f->Location.Bottom, 310);
  EXPECT_FALSE(f->Visible);
  EXPECT_EQ(f->Bitmap.Pixel(0, 0), Color32FromWin(0x0000FF));
}

// The dialogs and the pages are built for the language files under their form names.
TEST(DvdMenuForms, RegisteredForTheLanguageFiles) {
  RegisterDvdMenuForms();
  int found = 0;
  for (const auto& form : RegisteredForms())
    if (form.Name == "MenuDvdForm" || form.Name == "SelectSlideForm" || form.Name == "DvdTemplatesPage" ||
        form.Name == "DvdMenuPage") {
      const auto widget = form.Create();
      ASSERT_TRUE(widget);
      EXPECT_EQ(widget->objectName().toStdString(), form.Name);
      ++found;
    }
  EXPECT_EQ(found, 4);
}

}  // namespace
}  // namespace lumetra
