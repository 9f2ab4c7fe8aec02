// The browsers' rules as tables: folder history, transition items and their slide settings at
// the ends of each table, grid, drag threshold, the drop table, the timeline popup and Shift/Ctrl
// selection of frames.
#include <gtest/gtest.h>

#include "editor/timeline/BrowserRules.h"
#include "transitions/TransitionTableIndexes.h"

namespace lumetra {
namespace {

TEST(FolderHistory, NavigationTable) {
  TFolderHistory h;
  EXPECT_FALSE(h.Add("/gone", false));
  EXPECT_EQ(h.Index(), -1);
  EXPECT_FALSE(h.Back());
  ASSERT_TRUE(h.Add("/a", true));
  EXPECT_TRUE(h.Add("/a", true));  // the same folder twice in a row is kept once
  EXPECT_EQ(h.Count(), 1);
  h.Add("/b", true);
  h.Add("/c", true);
  EXPECT_FALSE(h.CanForward());
  EXPECT_EQ(h.Back().value(), "/b");
  EXPECT_EQ(h.Back().value(), "/a");
  EXPECT_FALSE(h.Back());
  EXPECT_EQ(h.Forward().value(), "/b");
  // Opening a new folder after going back drops the forward entries.
  h.Add("/d", true);
  EXPECT_EQ(h.Items(), (std::vector<std::string>{"/a", "/b", "/d"}));
  EXPECT_EQ(h.Index(), 2);
  EXPECT_FALSE(h.Forward());
  // Paths compare exactly.
  h.Add("/D", true);
  EXPECT_EQ(h.Count(), 4);
}

TEST(EffectBrowsers, ItemsMapToTableEntriesAtBothEnds) {
  using B = TEffectBrowser;
  struct TCase {
    B Browser;
    int Item;
    int File;
    std::optional<TEffectSetting> Setting;
  };
  const TCase cases[] = {
      {B::Standard, -1, -1, std::nullopt},
      {B::Standard, 0, 1, TEffectSetting{0, false, -1}},
      {B::Standard, 45, 46, TEffectSetting{CutEffectIndex, false, -1}},
      {B::Standard, 46, -1, std::nullopt},
      {B::Gradient, 0, 1, TEffectSetting{MaskEffectIndex, false, 0}},
      {B::Gradient, 43, 44, TEffectSetting{MaskEffectIndex, false, 43}},
      {B::Gradient, 44, -1, std::nullopt},
      {B::TwoPass, 0, 1, TEffectSetting{0, true, -1}},
      {B::TwoPass, 9, 10, TEffectSetting{9, true, -1}},
      {B::TwoPass, 10, 12, TEffectSetting{11, true, -1}},  // transition 10 has no two-pass item
      {B::TwoPass, 43, 45, TEffectSetting{44, true, -1}},
      {B::TwoPass, 44, -1, std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Browser) << " item " << c.Item);
    EXPECT_EQ(EffectThumbnailNumber(c.Browser, c.Item), c.File);
    EXPECT_EQ(EffectOfItem(c.Browser, c.Item), c.Setting);
  }
  EXPECT_EQ(EffectThumbnailPath("/p/", B::TwoPass, 10), "/p/Resources/Effects/Dual/12.png");
  EXPECT_EQ(EffectThumbnailPath("/p/", B::Gradient, 44), "");
  // Every item leads back to itself.
  for (B b : {B::Standard, B::Gradient, B::TwoPass})
    for (int i = 0; i < EffectBrowserCount(b); ++i)
      EXPECT_EQ(ItemOfEffect(*EffectOfItem(b, i)), (TEffectItem{b, i}));
  EXPECT_FALSE(ItemOfEffect({10, true, -1}));
  EXPECT_FALSE(ItemOfEffect({MaskEffectIndex, false, 44}));
  EXPECT_FALSE(ItemOfEffect({-1, false, -1}));
  EXPECT_EQ(ItemOfEffect({11, true, -1}), (TEffectItem{B::TwoPass, 10}));
}

TEST(BrowserGrid, ColumnsAndBorders) {
  EXPECT_EQ(BrowserGridFor(600, 17, 148), (TBrowserGrid{3, (583 % 148) / 4}));
  EXPECT_EQ(BrowserGridFor(165, 17, 148), (TBrowserGrid{1, 0}));
  EXPECT_EQ(BrowserGridFor(100, 17, 148), (TBrowserGrid{1, 0}));  // narrower than one thumbnail
  EXPECT_EQ(BrowserGridFor(0, 17, 148), (TBrowserGrid{1, 0}));
  EXPECT_EQ(BrowserGridFor(500, 17, 0), (TBrowserGrid{1, 0}));
}

TEST(DragThreshold, FourPixelsStartADrag) {
  EXPECT_FALSE(DragStarts(3, 0));
  EXPECT_FALSE(DragStarts(-3, 3));
  EXPECT_TRUE(DragStarts(4, 0));
  EXPECT_TRUE(DragStarts(0, 4));
  EXPECT_TRUE(DragStarts(0, -4));
}

TEST(DropTable, EverySourceTargetAndPage) {
  using S = TDragSource;
  using A = TDropAction;
  struct TCase {
    S Source;
    bool Timeline;
    int Drop;
    int Page;
    bool OverTemplates, OverPhotos;
    A Want;
  };
  const TCase cases[] = {
      {S::Photos, true, 1, PagePhotos, false, false, A::InsertPhotos},
      {S::Photos, true, 3, PagePhotos, false, false, A::AddPhotos},  // past the last slide
      {S::Photos, true, -1, PagePhotos, false, false, A::AddPhotos},
      {S::Photos, false, 1, PagePhotos, false, true, A::Nothing},
      {S::Effects, true, 2, PageEffects, false, false, A::SetEffect},
      {S::Effects, true, 3, PageEffects, false, false, A::Nothing},
      {S::Effects, false, 2, PageEffects, false, false, A::Nothing},
      {S::Templates, true, 0, PageTemplates, false, false, A::InsertTemplate},
      {S::Templates, true, 3, PageTemplates, false, false, A::AppendTemplate},
      {S::Templates, true, -1, PageTemplates, false, false, A::AppendTemplate},
      {S::Templates, false, 0, PageTemplates, true, false, A::Nothing},
      {S::Themes, true, -1, PageThemes, false, false, A::ApplyTheme},
      {S::Themes, false, -1, PageThemes, false, false, A::Nothing},
      {S::Timeline, true, 0, PagePhotos, false, false, A::MoveSlide},
      {S::Timeline, true, 3, PageEffects, false, false, A::MoveSlide},
      {S::Timeline, false, 1, PageTemplates, true, false, A::SaveAsTemplate},
      {S::Timeline, false, 1, PageThemes, true, false, A::Nothing},
      {S::Timeline, false, 1, PagePhotos, false, true, A::DeleteSlide},
      // The photo browser's place on another page does not delete the slide.
      {S::Timeline, false, 1, PageEffects, false, true, A::Nothing},
      {S::Timeline, false, 1, PageCreate, false, true, A::Nothing},
      {S::Timeline, false, 1, PagePhotos, false, false, A::Nothing},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Source) << " timeline " << c.Timeline << " d " << c.Drop
                                    << " page " << c.Page);
    EXPECT_EQ(DecideDrop({c.Source, c.Timeline, c.Drop, 3, c.Page, c.OverTemplates, c.OverPhotos}), c.Want);
  }
  // Without slides a transition and a slide have nothing to act on.
  EXPECT_EQ(DecideDrop({S::Effects, true, 0, 0, PageEffects, false, false}), A::Nothing);
  EXPECT_EQ(DecideDrop({S::Photos, true, 0, 0, PagePhotos, false, false}), A::AddPhotos);
  EXPECT_EQ(DropMarkerKind(S::Photos), 0);
  EXPECT_EQ(DropMarkerKind(S::Effects), 1);
  EXPECT_EQ(DropMarkerKind(S::Themes), -1);
}

// A template or design that a page showed in the preview does not outlive the page.
TEST(PreviewOnLeavingPage, PagesPicturesGiveWayToTheSelectedSlide) {
  using L = TPreviewOnLeave;
  struct TCase {
    int Page, Tag;
    bool FrameSelected;
    L Result;
  };
  const TCase cases[] = {
      {PageTemplates, 4, true, L::ShowSelectedSlide},  // a template
      {PageThemes, 4, true, L::ShowSelectedSlide},     // a design
      {PageThemes, 3, true, L::ShowSelectedSlide},     // a demonstration's end picture
      {PageTemplates, 4, false, L::Clear},
      {PageThemes, 3, false, L::Clear},
      {PageTemplates, 2, true, L::Keep},  // the selected slide already
      {PageTemplates, 0, false, L::Keep},
      {PageThemes, 1, true, L::Keep},  // a photo
      {PagePhotos, 1, true, L::Keep},
      {PagePhotos, 4, true, L::Keep},
      {PageEffects, 3, true, L::Keep},  // a transition's demonstration is the transitions page's own
      {PageCreate, 2, true, L::Keep},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(PreviewOnLeavingPage(c.Page, c.Tag, c.FrameSelected), c.Result)
        << "page " << c.Page << " tag " << c.Tag << " frame selected " << c.FrameSelected;
}

TEST(TimelinePopup, ItemsBySelection) {
  EXPECT_EQ(TimelinePopupItems(false, false), (TTimelinePopup{true, false, false}));
  EXPECT_EQ(TimelinePopupItems(true, false), (TTimelinePopup{false, true, true}));
  EXPECT_EQ(TimelinePopupItems(true, true), (TTimelinePopup{false, true, false}));
}

TEST(FrameSelection, ShiftAndCtrlClicks) {
  TFrameSelection s = ClickFrame({}, 2, false, false);
  EXPECT_EQ(s, (TFrameSelection{{2}, 2}));
  s = ClickFrame(s, 5, true, false);
  EXPECT_EQ(s, (TFrameSelection{{2, 3, 4, 5}, 2}));
  s = ClickFrame(s, 0, true, false);  // a new range from the same anchor
  EXPECT_EQ(s, (TFrameSelection{{0, 1, 2}, 2}));
  s = ClickFrame(s, 7, false, true);
  EXPECT_EQ(s, (TFrameSelection{{0, 1, 2, 7}, 7}));
  s = ClickFrame(s, 1, false, true);  // Ctrl on a selected frame removes it
  EXPECT_EQ(s, (TFrameSelection{{0, 2, 7}, 1}));
  s = ClickFrame({{4}, 4}, 4, false, true);  // the last frame stays
  EXPECT_EQ(s, (TFrameSelection{{4}, 4}));
  s = ClickFrame(s, 6, true, true);  // Ctrl+Shift adds a range
  EXPECT_EQ(s, (TFrameSelection{{4, 5, 6}, 4}));
  EXPECT_EQ(ClickFrame(s, 1, false, false), (TFrameSelection{{1}, 1}));
  EXPECT_EQ(ClickFrame({{}, -1}, 3, true, false), (TFrameSelection{{3}, 3}));
}

}  // namespace
}  // namespace lumetra
