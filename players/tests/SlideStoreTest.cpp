// The players' slide store: play order, wrapping, bad pictures and masks, fitting.
#include <gtest/gtest.h>

#include "ShowFixture.h"
#include "players/vx_StorageSlides.h"

namespace lumetra {
namespace {

using player::TStorageImages;
using test::TTempDir;

struct TStoreFixture {
  TTempDir dir;
  player::TShowContainer container;
  player::TSlideShow show;
  explicit TStoreFixture(const test::TTestShow& testShow) {
    const std::string path = test::WriteTestShow(dir, testShow);
    EXPECT_TRUE(container.Open(path));
    std::string error;
    EXPECT_TRUE(player::ReadShowContainer(show, container, error)) << error;
  }
};

test::TTestShow ThreeSlides() {
  test::TTestShow testShow;
  testShow.Slides = {{0x0000FF, 46, 3}, {0x00FF00}, {0xFF0000}};
  return testShow;
}

TEST(SlideStore, QueuesInPlayOrderAndWrapsOnlyWhenTheShowRepeats) {
  TStoreFixture f(ThreeSlides());
  for (bool wrap : {true, false}) {
    TStorageImages store(f.container, f.show);
    store.SetTargetSize(160, 100);
    store.Start({0, 1, 2}, 0, wrap);
    std::vector<int> got;
    for (int i = 0; i < 5; ++i) {
      auto s = store.NextSlide();
      if (!s) break;
      got.push_back(s->Slide);
      // Fitted into 160 x 100 with the 4:3 aspect of the stored 1600 x 1200 picture.
      EXPECT_EQ(s->Picture.Width(), 133);
      EXPECT_EQ(s->Picture.Height(), 100);
      EXPECT_EQ(s->SourceWidth, 1600);
    }
    EXPECT_EQ(got, wrap ? (std::vector<int>{0, 1, 2, 0, 1}) : (std::vector<int>{0, 1, 2})) << wrap;
  }
  // A restart from the middle, and a store that was never started, and one that was cleared.
  TStorageImages store(f.container, f.show);
  EXPECT_EQ(store.NextSlide(), nullptr);
  store.Start({2, 0, 1}, 1, false);
  EXPECT_EQ(store.NextSlide()->Slide, 0);
  store.Clear();
  EXPECT_EQ(store.NextSlide(), nullptr);
}

TEST(SlideStore, MissingOrDamagedPicturesGiveEmptyPicturesAndTheShowGoesOn) {
  TStoreFixture f(ThreeSlides());
  f.show.Slides[0].Picture = {-1, -1};
  // A range inside the file that holds no JPEG (the middle of another picture).
  const auto& p = f.show.Slides[2].Picture;
  f.show.Slides[1].Picture = {p.Start + 100, p.End};
  TStorageImages store(f.container, f.show);
  store.Start({0, 1, 2}, 0, false);
  EXPECT_TRUE(store.NextSlide()->Picture.Empty());
  EXPECT_TRUE(store.NextSlide()->Picture.Empty());
  const auto last = store.NextSlide();
  ASSERT_FALSE(last->Picture.Empty());
  EXPECT_EQ(last->Picture.Width(), 1600);  // no target size: the stored size
  EXPECT_EQ(store.NextSlide(), nullptr);
}

TEST(SlideStore, MasksComeFromTheShowAndBadOnesLeaveTheOldMask) {
  TStoreFixture f(ThreeSlides());
  TGreyBitmap mask;
  ASSERT_TRUE(player::LoadMaskFromContainer(f.container, f.show.Slides[0].Mask, mask));
  EXPECT_FALSE(mask.Empty());
  const TGreyBitmap before = mask;
  EXPECT_FALSE(player::LoadMaskFromContainer(f.container, f.show.Slides[1].Mask, mask));
  const auto& p = f.show.Slides[1].Picture;
  EXPECT_FALSE(player::LoadMaskFromContainer(f.container, {p.Start + 2, p.End}, mask));
  EXPECT_TRUE(mask == before);
}

TEST(SlideStore, FitRectKeepsTheAspectAndCentres) {
  EXPECT_EQ(player::FitRect(1600, 1200, 800, 600), (TRect{0, 0, 800, 600}));
  EXPECT_EQ(player::FitRect(1600, 1200, 1920, 1080), (TRect{240, 0, 1680, 1080}));
  EXPECT_EQ(player::FitRect(1600, 900, 800, 800), (TRect{0, 175, 800, 625}));
  EXPECT_EQ(player::FitRect(0, 900, 800, 800), (TRect{}));
  EXPECT_EQ(player::FitRect(1600, 1200, 0, 800), (TRect{}));
}

}  // namespace
}  // namespace lumetra
