#include <gtest/gtest.h>

#include <set>

#include "TransitionTestKit.h"
#include "transitions/teMasked.h"

namespace lumetra {
namespace {

using testkit::CoordPicture;

// Paints one column per mask step: step n is column n - 1.
class TColumnTransition : public TMaskedTransition {
  TE_TRANSITION_CLASS(TColumnTransition)
  TColumnTransition() { SetStyleCount(3); }
  int CountFrames(TTETransitionData& Data) override { return Data.Width; }
  void PaintMask(TTEMask& M, int CurrentFrame, int Step, int PrevFrame, TTETransitionData& Data, bool Draw,
                 bool RecordRects) override {
    EXPECT_EQ(Step, CurrentFrame - PrevFrame);
    Styles.push_back(GetEffectiveStyle());
    const TRect r{PrevFrame, 0, CurrentFrame, Data.Height};
    if (Draw)
      for (int y = 0; y < Data.Height; ++y)
        for (int x = std::max(r.Left, 0); x < std::min(r.Right, M.Bitmap.Width()); ++x)
          M.Bitmap.SetPixel(x, y, M.Pen);
    Data.UpdateRect = r;
    if (RecordRects && Data.DirtyRects) Data.DirtyRects->AddRect(r);
  }
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override {
    return std::uint16_t(TMaskedTransition::GetCapabilities(Device) | tecThreadSafe);
  }
  bool PublishesStyle() const override { return true; }
  bool PublishesSmoothingLevel() const override { return true; }
  std::vector<int> Styles;
};

TEST(Masked, StyleSubStyleAndSmoothingSetters) {
  TColumnTransition t;
  EXPECT_EQ(t.Style(), 1);
  EXPECT_EQ(t.SubStyle(), 1);
  t.SetStyle(0);
  EXPECT_EQ(t.SubStyle(), 0);
  t.SetStyle(3);
  EXPECT_EQ(t.Style(), 3);
  EXPECT_EQ(t.SubStyle(), 1);
  t.SetStyle(4);  // above StyleCount
  EXPECT_EQ(t.Style(), 3);
  t.SetSubStyle(2);  // one sub-style only
  EXPECT_EQ(t.SubStyle(), 1);
  t.SetSmoothingLevel(7);
  t.SetSmoothingLevel(8);
  EXPECT_EQ(t.SmoothingLevel(), 7);
  EXPECT_EQ(t.GetCapabilities(nullptr) & ~tecThreadSafe,
            tecSteppedByTime | tecNeedsTarget | tecDrawsWholeFrames | tecNeedsSource | tecWorkBitmap |
                tecSourceFromScreen | tecTwoPasses);
}

TEST(Masked, StringsFormat) {
  TColumnTransition t;
  TValueList s;
  t.SaveToStrings(s, true, "");
  EXPECT_EQ(s.Count(), 1);
  t.SetStyle(2);
  t.SetSmoothingLevel(5);
  t.SaveToStrings(s, true, "");
  EXPECT_EQ(s.GetValue("Style"), "2");
  EXPECT_EQ(s.GetValue("SmoothingLevel"), "5");
  EXPECT_FALSE(s.HasName("SubStyle"));  // not published by this class
  TColumnTransition u;
  u.LoadFromStrings(s, "");
  EXPECT_EQ(u.Style(), 2);
  EXPECT_EQ(u.SmoothingLevel(), 5);
  s.SetValue("SmoothingLevel", "9");
  u.LoadFromStrings(s, "");
  EXPECT_EQ(u.SmoothingLevel(), 5);
  s.SetValue("Style", "two");
  EXPECT_THROW(u.LoadFromStrings(s, ""), ETEConvertError);
  auto c = t.Clone();
  auto* cm = dynamic_cast<TColumnTransition*>(c.get());
  ASSERT_TRUE(cm);
  EXPECT_EQ(cm->Style(), 2);
  EXPECT_EQ(cm->SmoothingLevel(), 5);
}

// A prepared run driven frame by frame, as the device's loop would.
struct TManualRun {
  TColumnTransition t;
  testkit::TRecordingDevice dev;
  TColumnTransition* rc = nullptr;
  TBitmap32 src, dst;
  TManualRun(int w, int h, int level) : src(CoordPicture(w, h, 1)), dst(CoordPicture(w, h, 2)) {
    t.SetSmoothingLevel(std::uint16_t(level));
    dev.Prepare(t, src, dst);
    rc = dynamic_cast<TColumnTransition*>(dev.RunCopy());
    TTETransitionData& D = *dev.Data;
    D.SetSrcBitmap(dev.SourceImage.get());
    D.DstBmp = dev.TargetImage.get();
    dev.PrepareWorkBitmap();
    rc->Initialize(D, D.Frames);
  }
  void Frame(int cur, int prev) {
    TTETransitionData& D = *dev.Data;
    rc->ExecuteFrame(D, cur, cur - prev, prev);
    D.PrevUpdateRect = D.UpdateRect;
    D.PrevUnUpdateRect = D.UnUpdateRect;
  }
  // The grey a step should have at frame f: T at its own frame, s less each frame after,
  // 0 once it has gone through the n levels; 255 before it starts.
  int ExpectedGrey(int step, int f) const {
    const int d = f - step;
    if (d < 0) return 255;
    if (d >= rc->SmoothLevels) return 0;
    return rc->SmoothTop - d * rc->SmoothStep;
  }
  ::testing::AssertionResult Check(int f) const {
    const TBitmap32& work = *dev.Data->Bitmap();
    for (int x = 0; x < src.Width(); ++x) {
      const int g = ExpectedGrey(x + 1, f);
      if (rc->SmoothMask->Bitmap.Pixel(x, 0) != g)
        return ::testing::AssertionFailure() << "frame " << f << " column " << x << " grey "
                                             << int(rc->SmoothMask->Bitmap.Pixel(x, 0)) << ", expected " << g;
      for (int y = 0; y < src.Height(); ++y) {
        const std::uint8_t m = std::uint8_t(g);
        TColor32 want;
        SmoothBlendRowReference(&want, &dst.ScanLine(y)[x], &src.ScanLine(y)[x], &m, 1);
        if (work.Pixel(x, y) != want)
          return ::testing::AssertionFailure() << "frame " << f << " pixel " << x << "," << y;
      }
    }
    return ::testing::AssertionSuccess();
  }
};

TEST(Masked, GreyScaleOfEverySmoothingLevel) {
  const int table[8][5] = {{0},
                           {31, 8, 236, 19, 7},
                           {16, 15, 239, 15, 14},
                           {8, 31, 247, 7, 30},
                           {4, 63, 251, 3, 62},
                           {3, 85, 253, 1, 84},
                           {2, 127, 253, 1, 126},
                           {1, 255, 254, 0, 254}};
  for (int level = 1; level <= 7; ++level) {
    TManualRun r(100, 1, level);
    EXPECT_EQ(r.rc->SmoothStep, table[level][0]);
    EXPECT_EQ(r.rc->SmoothLevels, table[level][1]);
    EXPECT_EQ(r.rc->SmoothTop, table[level][2]);
    EXPECT_EQ(r.rc->SmoothBottom, table[level][3]);
    EXPECT_EQ(r.dev.Data->Frames, 100 + table[level][4]);
    EXPECT_EQ(r.rc->GetBitmapsWidth(*r.dev.Data), 104);
  }
  TManualRun hard(100, 1, 0);
  EXPECT_EQ(hard.dev.Data->Frames, 100);
  EXPECT_EQ(hard.rc->GetBitmapsWidth(*hard.dev.Data), 128);
  EXPECT_TRUE(hard.rc->Mask && !hard.rc->SmoothMask);
}

TEST(Masked, SmoothFramesFadeEachStepThroughTheGreyScale) {
  for (int level : {1, 5, 7}) {
    TManualRun r(40, 3, level);
    const int frames = r.dev.Data->Frames;
    for (int f = 1; f <= frames; ++f) {
      r.Frame(f, f - 1);
      ASSERT_TRUE(r.Check(f)) << "level " << level;
    }
  }
}

TEST(Masked, StepsAboveTheGreyLevelsFinishAtOnce) {
  // Level 5 has 85 grey levels; steps of 190 and 100 frames skip far more than that.
  TManualRun r(300, 2, 5);
  const int frames = r.dev.Data->Frames;
  const int seq[] = {10, 200, 201, 301, frames};
  int prev = 0;
  for (int f : seq) {
    r.Frame(f, prev);
    ASSERT_TRUE(r.Check(f)) << f;
    prev = f;
  }
  EXPECT_EQ(r.rc->SmoothMask->Bitmap.Pixel(114, 0), 0);  // step 115: finished without a grey
}

TEST(Masked, HardEdgeFramesCopyTheTargetColumnByColumn) {
  TManualRun r(50, 4, 0);
  const TBitmap32& work = *r.dev.Data->Bitmap();
  int prev = 0;
  for (int f : {1, 2, 7, 30, 50}) {
    r.Frame(f, prev);
    prev = f;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 50; ++x) ASSERT_EQ(work.Pixel(x, y), x < f ? r.dst.Pixel(x, y) : r.src.Pixel(x, y));
  }
}

TEST(Masked, ExportsAtEverySizeWithAndWithoutSmoothing) {
  for (int level : {0, 2, 5}) {
    TColumnTransition t;
    t.Milliseconds = 1000;
    t.SetSmoothingLevel(std::uint16_t(level));
    for (auto [w, h] : testkit::KitSizes()) {
      EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 25, 25)) << level;
      EXPECT_TRUE(testkit::ExportAndCheck(t, w, h, 0)) << level;
      EXPECT_TRUE(testkit::PlayAndCheck(t, w, h)) << level;
    }
  }
}

TEST(Masked, RandomStyleIsKeptForBothPassesAndDrawnAgainPerRun) {
  std::set<int> seen;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    TColumnTransition t;
    t.SetStyle(0);
    t.PassSetting = teTwoPasses;
    testkit::TRecordingDevice dev;
    dev.SetRandomFactory([seed] { return std::make_unique<TRandom>(seed); });
    dev.Prepare(t, CoordPicture(8, 2, 1), CoordPicture(8, 2, 2));
    dev.Execute(true);
    auto* rc = dynamic_cast<TColumnTransition*>(dev.RunCopy());
    ASSERT_FALSE(rc->Styles.empty());
    for (int s : rc->Styles) EXPECT_EQ(s, rc->Styles.front());
    EXPECT_EQ(rc->RandomStyle, 0);  // cleared at the end of the run
    seen.insert(rc->Styles.front());
  }
  EXPECT_GT(seen.size(), 1u);
}

}  // namespace
}  // namespace lumetra

namespace lumetra {
namespace {

// The same columns, reported as one dirty rectangle per step.
class TColumnDirtyTransition : public TColumnTransition {
 public:
  std::unique_ptr<TTransitionEffect> NewInstance() const override {
    return std::make_unique<TColumnDirtyTransition>();
  }
  void PaintMask(TTEMask& M, int CurrentFrame, int Step, int PrevFrame, TTETransitionData& Data, bool Draw,
                 bool RecordRects) override {
    TColumnTransition::PaintMask(M, CurrentFrame, Step, PrevFrame, Data, Draw, false);
    if (RecordRects && Data.DirtyRects)
      for (int x = PrevFrame; x < CurrentFrame; ++x) Data.DirtyRects->AddRect({x, 0, x + 1, Data.Height});
  }
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override {
    return std::uint16_t(TColumnTransition::GetCapabilities(Device) | tecDirtyRects);
  }
};

std::vector<TBitmap32> AllFrames(TTransitionEffect& t, int w, int h, std::uint16_t fps) {
  std::vector<TBitmap32> frames;
  TTETransitionExport ex;
  ex.Transition = &t;
  ex.Fps = fps;
  ex.OnFrame = [&](TTETransitionDevice&, const TBitmap32& f, std::int32_t, std::int32_t, bool&) {
    frames.push_back(f);
  };
  ex.Execute(CoordPicture(w, h, 1), CoordPicture(w, h, 2));
  return frames;
}

TEST(Masked, DirtyRectanglesGiveTheSameFramesAsTheUpdateRegion) {
  for (int level : {0, 1, 5})
    for (std::uint16_t fps : {0, 25}) {
      TColumnTransition plain;
      TColumnDirtyTransition dirty;
      plain.Milliseconds = dirty.Milliseconds = 1000;
      plain.SetSmoothingLevel(std::uint16_t(level));
      dirty.SetSmoothingLevel(std::uint16_t(level));
      const auto a = AllFrames(plain, 37, 3, fps);
      const auto b = AllFrames(dirty, 37, 3, fps);
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "level " << level << " frame " << i;
    }
}

}  // namespace
}  // namespace lumetra
