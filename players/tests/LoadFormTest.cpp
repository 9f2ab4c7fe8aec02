// The loading window: its light, how far the bar goes, how many pictures the show waits for, and
// the slide store's wait behind it.
#include <gtest/gtest.h>

#include "ShowFixture.h"
#include "players/LoadDlg.h"
#include "players/vx_StorageSlides.h"

namespace lumetra {
namespace {

using player::TLoadForm;

TEST(LoadForm, LightBouncesOverItsFourFrames) {
  TLoadForm load;
  EXPECT_EQ(load.Frame(), -1);
  std::vector<int> frames;
  for (int i = 0; i < 10; ++i) frames.push_back(load.Animate());
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 2, 1, 0, 1, 2, 3}));
}

TEST(LoadForm, ProgressAndPicturesWaitedFor) {
  struct Case {
    int steps, ready, wanted, permille;
  };
  const Case cases[] = {
      {0, 0, 0, 0},    {1, 0, 0, 166},  {2, 0, 5, 333},  {3, 0, 5, 500}, {3, 2, 5, 700},
      {3, 5, 5, 1000}, {3, 9, 5, 1000}, {3, 0, 0, 1000}, {-1, -1, 5, 0}, {7, 1, 3, 666},
  };
  for (const Case& c : cases) {
    TLoadForm load;
    load.SetProgress(c.steps, c.ready, c.wanted);
    EXPECT_EQ(load.Permille(), c.permille) << c.steps << " " << c.ready << "/" << c.wanted;
  }
  // The bar never runs back while the show opens (the count of pictures comes with the show).
  TLoadForm load;
  int last = -1;
  for (const auto& [steps, ready, wanted] :
       {std::tuple{0, 0, 0}, {1, 0, 0}, {2, 0, 3}, {3, 0, 3}, {3, 1, 3}, {3, 2, 3}, {3, 3, 3}}) {
    load.SetProgress(steps, ready, wanted);
    EXPECT_GE(load.Permille(), last);
    last = load.Permille();
  }

  struct Wait {
    int slides, buffer;
    bool wrap;
    int expected;
  };
  const Wait waits[] = {{3, 5, false, 3}, {3, 5, true, 5}, {10, 5, false, 5},
                        {1, 5, false, 1}, {0, 5, true, 0}, {4, 0, false, 1}};
  for (const Wait& w : waits)
    EXPECT_EQ(player::PicturesToWaitFor(w.slides, w.buffer, w.wrap), w.expected)
        << w.slides << " " << w.buffer << " " << w.wrap;
}

TEST(LoadForm, PlateShowsTheLitLampTheBarAndTheTitle) {
  auto brightness = [](TColor32 c) { return RedComponent(c) + GreenComponent(c) + BlueComponent(c); };
  TBitmap32 empty, full;
  TLoadForm load;
  load.Animate();  // frame 0
  load.Draw(empty, "");
  load.Animate();
  load.Animate();  // frame 2
  load.SetProgress(3, 3, 3);
  load.Draw(full, "Lumetra");
  ASSERT_EQ(full.Width(), TLoadForm::kWidth);
  ASSERT_EQ(full.Height(), TLoadForm::kHeight);
  // Four lamps in a row at the right; the lit one moves with the frame.
  const int lampY = 18, lampX[] = {180, 200, 220, 240};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(brightness(empty.Pixel(lampX[i], lampY)) > 400, i == 0) << i;
    EXPECT_EQ(brightness(full.Pixel(lampX[i], lampY)) > 400, i == 2) << i;
  }
  // The bar's right end is lit only when everything is loaded.
  EXPECT_LT(brightness(empty.Pixel(246, 39)), 250);
  EXPECT_GT(brightness(full.Pixel(246, 39)), 400);
  // The title is written at the left.
  auto lightPixels = [&](const TBitmap32& b) {
    int n = 0;
    for (int y = 8; y < 32; ++y)
      for (int x = 10; x < 120; ++x) n += brightness(b.Pixel(x, y)) > 400;
    return n;
  };
  EXPECT_EQ(lightPixels(empty), 0);
  EXPECT_GT(lightPixels(full), 40);
}

TEST(LoadForm, StoreWaitEndsWhenEnoughAreReadyOrNoMoreCome) {
  test::TTempDir dir;
  test::TTestShow testShow;
  testShow.Slides = {{0x0000FF}, {0x00FF00}, {0xFF0000}};
  const std::string path = test::WriteTestShow(dir, testShow);
  player::TShowContainer container;
  ASSERT_TRUE(container.Open(path));
  player::TSlideShow show;
  std::string error;
  ASSERT_TRUE(player::ReadShowContainer(show, container, error));
  for (const auto& [wrap, want, expected] : {std::tuple{false, 5, 3}, {true, 5, 5}, {false, 2, 2}}) {
    player::TStorageImages store(container, show);
    store.SetTargetSize(80, 60);
    store.Start({0, 1, 2}, 0, wrap);
    bool done = false;
    int ready = 0;
    for (int i = 0; i < 600 && !done; ++i)
      ready = store.WaitReady(want, std::chrono::milliseconds(100), done);
    EXPECT_TRUE(done);
    EXPECT_GE(ready, expected) << wrap << " " << want;
    if (!wrap) EXPECT_LE(ready, 3);
  }
  // A store with nothing to decode does not keep anyone waiting.
  player::TStorageImages idle(container, show);
  bool done = false;
  EXPECT_EQ(idle.WaitReady(5, std::chrono::milliseconds(5000), done), 0);
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace lumetra
