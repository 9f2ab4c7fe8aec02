// Page: the curl profile, frame counts per size and direction, the flat fold, cover and uncover, and
// the frames of the incremental drawing against a full redraw.
#include <gtest/gtest.h>

#include "TransitionTestKit.h"
#include "transitions/tePage.h"

namespace lumetra {
namespace {

using testkit::CoordPicture;

std::vector<TBitmap32> AllFrames(TTransitionEffect& T, int W, int H, std::uint16_t Fps = 0) {
  std::vector<TBitmap32> frames;
  TTETransitionExport ex;
  testkit::SetUpExport(ex, T, Fps, false);
  ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32& F, std::int32_t, std::int32_t, bool&) {
    frames.push_back(F);
  };
  ex.Execute(CoordPicture(W, H, 1), CoordPicture(W, H, 2));
  return frames;
}

TEST(Page, CurlProfiles) {
  const TPageCurlProfile p150 = BuildPageCurlProfile(150);
  EXPECT_EQ(p150.Len(), 139);
  EXPECT_EQ(p150.T, 201);
  EXPECT_EQ(p150.Shade[0], 1);
  EXPECT_EQ(p150.Shade[1], 1);
  EXPECT_LE(p150.Shade.back(), 200);

  const TPageCurlProfile p10 = BuildPageCurlProfile(10);
  EXPECT_EQ(p10.Len(), 10);
  EXPECT_EQ(p10.T, 14);
  EXPECT_EQ(p10.Shade, (std::vector<std::uint8_t>{20, 20, 20, 40, 40, 60, 60, 80, 120, 160}));
  EXPECT_EQ(p10.Count, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 2, 2, 3}));
  EXPECT_EQ(p10.S.back(), 14);
  EXPECT_EQ(p10.SRev[1], 3);

  for (int c : {1, 2, 3, 50, 100, 133}) EXPECT_EQ(BuildPageCurlProfile(c).Len(), c) << c;
  for (int c : {134, 200, 255}) {
    const TPageCurlProfile p = BuildPageCurlProfile(c);
    EXPECT_LT(p.Len(), c) << c;
    EXPECT_EQ(p.S.back(), p.T) << c;
  }
  EXPECT_EQ(BuildPageCurlProfile(0).Len(), 0);
}

TEST(Page, FrameCounts) {
  struct Case {
    int W, H;
    TTEEffectDirection Dir;
    int Size;
    bool Use3D;
    int Frames;
  } cases[] = {
      {640, 480, tedLeft, 150, true, 778},  // c = 150: len 139
      {300, 40, tedRight, 150, true, 399},  // c = 100
      {640, 480, tedUp, 150, true, 618},    // along the height: 480 + 139 - 1
      {60, 20, tedLeft, 0, true, 59},       // flat page
      {60, 20, tedLeft, 150, false, 59},   {1, 1, tedLeft, 150, true, 1}, {2, 9, tedRight, 150, true, 1},
  };
  for (const auto& c : cases) {
    TPageTransition t;
    t.SetDirection(c.Dir);
    t.Size = std::uint8_t(c.Size);
    t.Use3D = c.Use3D;
    const auto r = testkit::ExportRun(t, c.W, c.H, 0, false, false);
    EXPECT_EQ(r.Frames, c.Frames) << c.W << "x" << c.H << " " << DirectionToText(c.Dir);
  }
}

TEST(Page, FlatFoldShowsTargetTurnedPageAndUntouchedPage) {
  const int W = 20, H = 3;
  TPageTransition t;
  t.SetDirection(tedRight);
  t.Size = 0;
  const auto frames = AllFrames(t, W, H);
  ASSERT_EQ(int(frames.size()), W - 1);
  const TBitmap32 src = CoordPicture(W, H, 1), dst = CoordPicture(W, H, 2);
  for (int k = 1; k <= W - 1; ++k)
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        TColor32 want = src.Pixel(x, y);
        if (x < k)
          want = dst.Pixel(x, y);
        else if (x < 2 * k)
          want = src.Pixel(2 * k - 1 - x, y);
        ASSERT_EQ(frames[std::size_t(k - 1)].Pixel(x, y), want) << "frame " << k << " x " << x;
      }
}

TEST(Page, CurlLightensFrontAndDarkensBack) {
  // Along the width, tedRight: position u is column u. Frame p = 20 with c = 10 (T = 14): the front
  // is complete (10 columns), the back covers 4 columns; column p - 1 shows page pixel p - 1 lightened.
  const int W = 40, H = 2;
  TPageTransition t;
  t.SetDirection(tedRight);
  t.Size = 10;
  TBitmap32 grey(W, H);
  grey.Clear(Color32(100, 100, 100));
  TBitmap32 target(W, H);
  target.Clear(Color32(0, 0, 255));
  std::vector<TBitmap32> frames;
  TTETransitionExport ex;
  ex.Transition = &t;
  ex.ExportSourceFrame = false;
  ex.ExportTargetFrame = false;
  ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32& F, std::int32_t, std::int32_t, bool&) {
    frames.push_back(F);
  };
  ex.Execute(grey, target);
  const TPageCurlProfile pr = BuildPageCurlProfile(10);
  const TBitmap32& f = frames[19];  // p = 20
  const int posB = 3;               // S'(3) = 3 + 2 + 2 = 7 >= 20 - 14
  const int curl = 20 - 10;
  for (int x = 0; x < curl; ++x) EXPECT_EQ(f.Pixel(x, 0), Color32(0, 0, 255)) << x;
  for (int j = 0; j < posB; ++j) {
    const int v = std::max(100 - pr.Shade[std::size_t(9 - j)], 0);
    EXPECT_EQ(f.Pixel(curl + j, 0), Color32(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v))) << j;
  }
  for (int u = curl + posB; u < 20; ++u) {
    const int v = 100 + std::min<int>(pr.Shade[std::size_t(19 - u)], 50);
    EXPECT_EQ(f.Pixel(u, 0), Color32(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v))) << u;
  }
  for (int x = 20; x < W; ++x) EXPECT_EQ(f.Pixel(x, 1), Color32(100, 100, 100)) << x;
}

TEST(Page, IncrementalFramesEqualFullRedraw) {
  for (TTEEffectDirection dir : {tedLeft, tedRight, tedUp, tedDown})
    for (bool uncover : {true, false})
      for (int size : {0, 10, 150})
        for (std::uint16_t fps : {0, 25})
          for (auto [W, H] : std::vector<std::pair<int, int>>{{37, 23}, {64, 48}, {5, 90}}) {
            TPageTransition a;
            a.SetDirection(dir);
            a.Uncover = uncover;
            a.Size = std::uint8_t(size);
            a.Milliseconds = fps ? 1000 : 0;
            TPageTransition b;
            b.Assign(a);
            b.FullRedraw = true;
            const auto fa = AllFrames(a, W, H, fps), fb = AllFrames(b, W, H, fps);
            ASSERT_EQ(fa.size(), fb.size());
            for (std::size_t i = 0; i < fa.size(); ++i)
              ASSERT_TRUE(testkit::SameArea(fa[i], 0, 0, fb[i], W, H))
                  << DirectionToText(dir) << " uncover " << uncover << " size " << size << " fps " << fps
                  << " " << W << "x" << H << " frame " << i + 1;
          }
}

TEST(Page, ReversedUncoverPlaysCoverTheOtherWay) {
  TPageTransition a;
  a.Reversed = true;  // tedLeft, uncover
  a.Size = 10;
  TPageTransition b;
  b.SetDirection(tedRight);
  b.Uncover = false;
  b.Size = 10;
  const auto fa = AllFrames(a, 33, 9), fb = AllFrames(b, 33, 9);
  ASSERT_EQ(fa.size(), fb.size());
  for (std::size_t i = 0; i < fa.size(); ++i) ASSERT_TRUE(testkit::SameArea(fa[i], 0, 0, fb[i], 33, 9)) << i;
  // Cover from the left edge: in the first frame only the curl's last column has come in (x = 0).
  const TBitmap32 src = CoordPicture(33, 9, 1);
  EXPECT_NE(fa.front().Pixel(0, 4), src.Pixel(0, 4));
  EXPECT_TRUE(testkit::SameArea(fa.front().Copy({1, 0, 33, 9}), 0, 0, src.Copy({1, 0, 33, 9}), 32, 9));
}

TEST(Page, Strings) {
  TPageTransition t;
  TValueList s;
  t.SaveToStrings(s, true, "");
  EXPECT_EQ(s.Count(), 1);  // Transition only
  t.SaveToStrings(s, false, "");
  EXPECT_EQ(s.GetValue("Direction"), "Left");
  EXPECT_EQ(s.GetValue("Size"), "150");
  EXPECT_EQ(s.GetValue("Uncover"), "True");
  TValueList in;
  in.SetValue("Transition", "TPageTransition");
  in.SetValue("Size", "300");  // only the low 8 bits are kept
  in.SetValue("Uncover", "TRUE");
  in.SetValue("Use3D", "yes");
  in.SetValue("Direction", "Down and left");  // not allowed: ignored
  auto u = CreateTransitionFromStrings(in, "");
  auto& p = static_cast<TPageTransition&>(*u);
  EXPECT_EQ(p.Size, 44);
  EXPECT_TRUE(p.Uncover);
  EXPECT_FALSE(p.Use3D);
  EXPECT_EQ(p.Direction(), tedLeft);
}

TEST(Page, EndsOnTargetAtKitSizesInEveryDirection) {
  for (auto [w, h] : testkit::KitSizes())
    for (TTEEffectDirection dir : {tedLeft, tedRight, tedUp, tedDown, tedRandom})
      for (bool two : {false, true}) {
        TPageTransition t;
        t.SetDirection(dir);
        t.Milliseconds = 1000;
        t.PassSetting = two ? teTwoPasses : teOnePass;
        EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 25, 25));
        EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 0));
        EXPECT_TRUE(testkit::PlayAndCheck(t, w, h));
      }
}

}  // namespace
}  // namespace lumetra
