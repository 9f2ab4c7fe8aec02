#include <gtest/gtest.h>

#include <set>

#include "TestMedia.h"
#include "converter/dvd/DvdMenu.h"
#include "platform/pictures/PictureLoader.h"

namespace lumetra {
namespace {

TEST(MenuButton, CaptionScaledToTheDvdPictureAndGrownForItsSubpictures) {
  // A caption from 100, 400 to 500, 450 on a 1600 x 1200 canvas, 720-wide NTSC.
  const TRect button = MenuButtonRect({100, 400, 500, 450}, 1600, 1200, 720, true);
  EXPECT_EQ(button, (TRect{45, 160, 225, 180}));
  const TRect grown = GrowButtonRect(button, 18, true);
  EXPECT_EQ(grown, (TRect{27, 142, 243, 198}));
  EXPECT_EQ(grown.Width(), 216);
  EXPECT_EQ(grown.Height(), 56);
  // Without a caption.
  const TRect plain = MenuButtonRect({}, 1600, 1200, 720, false);
  EXPECT_EQ(plain, (TRect{50, 50, 200, 100}));
  EXPECT_EQ(GrowButtonRect(plain, 18, false), (TRect{32, 32, 218, 118}));
}

TEST(MenuButton, RectanglesPastTheFrameAreClampedToIt) {
  const struct {
    TFloatRect caption;
    bool ntsc;
    TRect button, grown;
  } cases[] = {
      // Past the bottom right of a PAL picture.
      {{1500, 1100, 1700, 1300}, false, {675, 528, 720, 576}, {657, 510, 720, 576}},
      // Past the top left.
      {{-200, -100, 100, 50}, true, {0, 0, 45, 20}, {0, 0, 63, 38}},
      // An NTSC canvas: 1200 high maps to 480.
      {{0, 1150, 1600, 1250}, true, {0, 460, 720, 480}, {0, 442, 720, 480}},
  };
  for (const auto& c : cases) {
    const TRect b = MenuButtonRect(c.caption, 1600, 1200, 720, c.ntsc);
    EXPECT_EQ(b, c.button);
    EXPECT_EQ(GrowButtonRect(b, 18, c.ntsc), c.grown);
  }
}

TEST(ButtonSubpictures, FullFramePngsOfAtMostFourColoursWithTheFrameInsideTheButton) {
  test::TScratchDir dir;
  const TRect grown{27, 142, 243, 198};
  const TButtonImages files{dir.File("n.png"), dir.File("h.png"), dir.File("s.png")};
  WriteButtonImages(files, grown, true);
  for (const auto& [file, pen] : {std::pair{files.Image, TColor32(0)},
                                  {files.Highlight, Color32(0, 0, 255)},
                                  {files.Select, Color32(0, 255, 0)}}) {
    TBitmap32 b = LoadPicture(file);
    ASSERT_EQ(b.Width(), 720);
    ASSERT_EQ(b.Height(), 480);
    std::set<TColor32> colours;
    for (std::size_t i = 0; i < b.PixelCount(); ++i) colours.insert(b.Bits()[i]);
    EXPECT_LE(colours.size(), 4u) << file;
    EXPECT_EQ(b.Pixel(0, 0), 0u);
    if (pen != 0) {
      // The frame lies 8 pixels inside the area, 2 pixels wide; nothing outside the area.
      EXPECT_EQ(b.Pixel(grown.Left + 20, grown.Top + 8), pen);
      EXPECT_EQ(b.Pixel(grown.Left + 8, grown.Top + 20), pen);
      EXPECT_EQ(b.Pixel(grown.Left + 20, grown.Top + 20), 0u);
      EXPECT_EQ(b.Pixel(grown.Left + 20, grown.Top + 7), 0u);
    } else {
      EXPECT_EQ(colours.size(), 1u);
    }
  }
  // Files are made new, never written over.
  EXPECT_ANY_THROW(WriteButtonImages(files, grown, true));
}

TEST(PlainMenu, DrawsTheCaptionInsideThePictureAndTheButtonLandsOnIt) {
  TFloatRect caption;
  const TBitmap32 menu = DrawPlainMenu(720, 536, "Holiday & \"friends\"", "Воспроизвести", caption);
  ASSERT_EQ(menu.Width(), 720);
  ASSERT_EQ(menu.Height(), 536);
  EXPECT_GT(caption.Right - caption.Left, 20);
  EXPECT_GE(caption.Left, 0);
  EXPECT_LE(caption.Right, 720);
  EXPECT_GT(caption.Top, 536 / 2);
  EXPECT_LE(caption.Bottom, 536);
  // Opaque everywhere, and the caption changed the background under it.
  for (std::size_t i = 0; i < menu.PixelCount(); ++i) ASSERT_EQ(menu.Bits()[i] >> 24, 0xFFu);
  int changed = 0;
  const int row = int((caption.Top + caption.Bottom) / 2);
  for (int x = int(caption.Left); x < int(caption.Right); ++x)
    changed += menu.Pixel(x, row) != menu.Pixel(2, row);
  EXPECT_GT(changed, 10);
  const TRect button = MenuButtonRect(caption, 720, 536, 720, false);
  EXPECT_NEAR(button.Top, caption.Top * 576 / 536, 1);
}

// A title wider than a caption bitmap may be is drawn where it shows: across the whole menu.
TEST(PlainMenu, ATitleWiderThanABitmapIsDrawnWhereItShows) {
  std::string title;
  while (title.size() < 3000) title += "Jumpy gray fog quietly yields to a sunny July. ";
  TFloatRect caption;
  TBitmap32 menu;
  ASSERT_NO_THROW(menu = DrawPlainMenu(720, 536, title, "Play", caption));
  TFloatRect plain;
  const TBitmap32 empty = DrawPlainMenu(720, 536, "", "Play", plain);
  EXPECT_EQ(caption, plain);
  // Ink in every stretch of the title's rows.
  for (int x0 = 0; x0 < 720; x0 += 40) {
    int changed = 0;
    for (int y = 536 / 5; y < 536 / 5 + 536 / 11; ++y)
      for (int x = x0; x < x0 + 40; ++x) changed += menu.Pixel(x, y) != empty.Pixel(x, y);
    EXPECT_GT(changed, 20) << "columns " << x0 << " on";
  }
}

}  // namespace
}  // namespace lumetra

namespace lumetra {
namespace {

// A DVD takes the shape nearer the show's (16:9 for 16:9, 16:10 and 5:3; 4:3 for 4:3, 5:4 and
// 3:2) in either norm, drawn in square pixels at the disc's height.
TEST(DvdPicture, TheShapeFollowsTheShowInEitherNorm) {
  const struct {
    int Proportion;
    bool Wide;
  } shows[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}, {5, false}};
  for (const auto& s : shows) {
    SCOPED_TRACE(s.Proportion);
    EXPECT_EQ(DvdIsWide(s.Proportion), s.Wide);
    int w = 0, h = 0;
    DvdPictureSize(false, s.Proportion, w, h);
    EXPECT_EQ(w, s.Wide ? 1024 : 768);
    EXPECT_EQ(h, 576);
    DvdPictureSize(true, s.Proportion, w, h);
    EXPECT_EQ(w, s.Wide ? 854 : 640);
    EXPECT_EQ(h, 480);
  }
}

}  // namespace
}  // namespace lumetra
