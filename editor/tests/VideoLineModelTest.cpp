// The timeline's geometry, hit tests, selection, keys and drop markers, without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/timeline/VideoLineModel.h"

namespace lumetra {
namespace {

// The editor's sizes: frames 130 x 100, transition cells 65 x 50, borders 10.
TVideoLineModel Line(int frames, int clientWidth = 1000) {
  TVideoLineModel m;
  m.SetFrameWidth(130);
  m.EffectWidth = 65;
  m.EffectHeight = 50;
  m.SetClientWidth(clientWidth);
  for (int i = 0; i < frames; ++i) {
    TTimelineCell c;
    c.Caption = "slide " + std::to_string(i);
    m.AppendCell(std::move(c));
  }
  m.SetScroll(0);
  return m;
}

TEST(VideoLineGeometry, CellsAlongTheStrip) {
  const TVideoLineModel m = Line(3);
  // Pitch: frame + transition + two borders.
  EXPECT_EQ(m.Pitch(), 130 + 65 + 20);
  struct TRow {
    int Index;
    TCellRect Frame, Effect, FrameCaption, FrameHighlight, EffectHighlight;
  };
  const std::vector<TRow> rows = {
      {0, {10, 10, 130, 100}, {150, 35, 65, 50}, {10, 113, 130, 13}, {5, 5, 140, 126}, {145, 30, 75, 60}},
      {1, {225, 10, 130, 100}, {365, 35, 65, 50}, {225, 113, 130, 13}, {220, 5, 140, 126}, {360, 30, 75, 60}},
      {2, {440, 10, 130, 100}, {580, 35, 65, 50}, {440, 113, 130, 13}, {435, 5, 140, 126}, {575, 30, 75, 60}},
  };
  for (const TRow& r : rows) {
    EXPECT_EQ(m.FrameRect(r.Index), r.Frame) << r.Index;
    EXPECT_EQ(m.EffectRect(r.Index), r.Effect) << r.Index;
    EXPECT_EQ(m.FrameCaptionRect(r.Index), r.FrameCaption) << r.Index;
    EXPECT_EQ(m.FrameHighlightRect(r.Index), r.FrameHighlight) << r.Index;
    EXPECT_EQ(m.EffectHighlightRect(r.Index), r.EffectHighlight) << r.Index;
  }
  EXPECT_EQ(m.ContentWidth(), 10 + 3 * 215);
}

TEST(VideoLineGeometry, HitTestTable) {
  TVideoLineModel m = Line(3);
  struct TRow {
    int X, Y;
    THit Hit;
  };
  const std::vector<TRow> rows = {
      {10, 10, {THitKind::Frame, 0}},    // top left corner counts
      {140, 110, {THitKind::Frame, 0}},  // bottom right corner counts
      {141, 50, {}},                     // border between frame and transition
      {150, 35, {THitKind::Effect, 0}},
      {215, 85, {THitKind::Effect, 0}},
      {180, 90, {}},  // 5 px below a transition cell: nothing
      {180, 30, {}},  // above it
      {225, 60, {THitKind::Frame, 1}},
      {600, 60, {THitKind::Effect, 2}},
      {700, 60, {}},   // past the end
      {5, 60, {}},     // the left border
      {100, 115, {}},  // a caption selects nothing
  };
  for (const TRow& r : rows) EXPECT_EQ(m.HitTest(r.X, r.Y), r.Hit) << r.X << "," << r.Y;
  // Client coordinates follow the scroll position.
  m.SetClientWidth(300);
  ASSERT_TRUE(m.SetScroll(215));
  EXPECT_EQ(m.HitTest(10, 60), (THit{THitKind::Frame, 1}));
}

TEST(VideoLineSelection, FramesAndTransitionCells) {
  TVideoLineModel m = Line(0);
  EXPECT_EQ(m.GetSelectedIndex(), -1);
  m.SelectFrame(5);
  EXPECT_EQ(m.GetSelectedIndex(), -1);
  m.DeleteFrame(0);
  EXPECT_FALSE(m.KeyLeft());
  EXPECT_FALSE(m.KeyRight());

  m = Line(4);
  m.SelectFrame(4 + 3);
  EXPECT_EQ(m.SelectedFrame(), 3);  // clamped to the last frame
  m.SelectFrame(-2);
  EXPECT_EQ(m.SelectedFrame(), 3);  // changes nothing
  m.SelectEffect(1);
  EXPECT_EQ(m.SelectedFrame(), -1);
  EXPECT_EQ(m.SelectedEffect(), 1);
  EXPECT_EQ(m.GetSelectedIndex(), 1);
  EXPECT_TRUE(m.EffectHighlightVisible());
  EXPECT_FALSE(m.FrameHighlightVisible());
  m.SelectFrame(2);
  EXPECT_EQ(m.SelectedEffect(), -1);
  m.SelectFrame(-1);
  EXPECT_EQ(m.GetSelectedIndex(), -1);
}

TEST(VideoLineSelection, ArrowKeys) {
  TVideoLineModel m = Line(3);
  m.SelectEffect(1);
  EXPECT_TRUE(m.KeyLeft());
  EXPECT_EQ(m.SelectedFrame(), 1);  // the frame at the transition's index
  m.SelectEffect(1);
  EXPECT_TRUE(m.KeyRight());
  EXPECT_EQ(m.SelectedFrame(), 2);
  EXPECT_TRUE(m.KeyRight());  // the last frame stays selected, the event still fires
  EXPECT_EQ(m.SelectedFrame(), 2);
  m.SelectEffect(2);
  EXPECT_FALSE(m.KeyRight());  // the last transition cell: nothing
  EXPECT_EQ(m.SelectedEffect(), 2);
  m.SelectFrame(0);
  EXPECT_FALSE(m.KeyLeft());
  EXPECT_EQ(m.SelectedFrame(), 0);
}

TEST(VideoLineSelection, ScrollsTheSelectedCellIntoView) {
  TVideoLineModel m = Line(10, 400);
  m.SelectFrame(5);  // frame 5 spans 1085..1215
  EXPECT_EQ(m.Scroll(), 1085 + 130 + 10 - 400);
  m.SelectFrame(0);
  EXPECT_EQ(m.Scroll(), 0);
  m.SetScroll(m.MaxScroll());
  m.SelectEffect(2);  // scrolling left shows the frame before the transition too
  EXPECT_EQ(m.Scroll(), m.EffectRect(2).Left - 10 - 130);
}

TEST(VideoLineCells, DeleteAndMoveKeepTheSelectionOnAFrame) {
  TVideoLineModel m = Line(3);
  m.SelectFrame(2);
  m.DeleteFrame(2);
  EXPECT_EQ(m.SelectedFrame(), 1);  // the new last frame
  m.DeleteFrame(7);                 // outside: nothing
  EXPECT_EQ(m.FrameCount(), 2);
  m.DeleteFrame(0);
  m.DeleteFrame(0);
  EXPECT_EQ(m.GetSelectedIndex(), -1);

  m = Line(4);
  m.MoveFrame(0, 4);  // the first frame to the end, with its captions
  EXPECT_EQ(m.Cell(3).Caption, "slide 0");
  EXPECT_EQ(m.Cell(0).Caption, "slide 1");
  EXPECT_EQ(m.SelectedFrame(), 3);
  m.MoveFrame(3, 1);
  EXPECT_EQ(m.Cell(1).Caption, "slide 0");
  EXPECT_EQ(m.SelectedFrame(), 1);
  EXPECT_EQ(m.InsertCell(-1, {}), -1);
  EXPECT_EQ(m.FrameCount(), 4);
}

TEST(VideoLineCells, TallerCaptionGrowsTheHighlightAndHidesIt) {
  TVideoLineModel m = Line(2);
  m.SelectFrame(1);
  ASSERT_TRUE(m.FrameHighlightVisible());
  const int before = m.FrameHighlightRect(1).Height;
  m.CaptionMeasured(20);
  EXPECT_EQ(m.FrameHighlightRect(1).Height, before + 7);
  EXPECT_FALSE(m.FrameHighlightVisible());
  m.CaptionMeasured(15);  // never shrinks
  EXPECT_EQ(m.CaptionHeight(), 20);
}

TEST(VideoLineDrop, InsertionBarBetweenFrames) {
  TVideoLineModel m = Line(4);
  struct TRow {
    int X;
    int DropIndex;
    bool Bar;
  };
  // The first placement of a drag: the first frame whose left edge lies right of X.
  const std::vector<TRow> rows = {
      {0, 0, true},
      {100, 1, true},
      {300, 2, true},
      // Over the last frame: the drop goes to the end and the bar hides (every frame is scanned).
      {700, 4, false},
      {2000, 4, false},
  };
  for (const TRow& r : rows) {
    m.HideDropMarker();
    m.ShowDropMarker(r.X, 0);
    EXPECT_EQ(m.DropIndex(), r.DropIndex) << r.X;
    EXPECT_EQ(m.BarVisible(), r.Bar) << r.X;
    EXPECT_TRUE(m.DragShowing());
  }
}

TEST(VideoLineDrop, EveryDragStartsAfresh) {
  TVideoLineModel m = Line(4);
  m.ShowDropMarker(300, 0);
  ASSERT_EQ(m.DropIndex(), 2);
  m.HideDropMarker();
  // A drag onto the last frame of a later, shorter strip does not keep the old index.
  m.DeleteFrame(3);
  m.DeleteFrame(2);
  m.ShowDropMarker(260, 0);
  EXPECT_EQ(m.DropIndex(), 2);
  EXPECT_FALSE(m.BarVisible());
}

TEST(VideoLineDrop, MovingStepsOneCellAndStaysInRange) {
  TVideoLineModel m = Line(3);
  m.ShowDropMarker(0, 0);
  ASSERT_EQ(m.DropIndex(), 0);
  m.ShowDropMarker(80, 0);  // past the middle of frame 0
  EXPECT_EQ(m.DropIndex(), 1);
  m.ShowDropMarker(2000, 0);  // one step per call
  EXPECT_EQ(m.DropIndex(), 2);
  m.ShowDropMarker(2000, 0);
  EXPECT_EQ(m.DropIndex(), 3);
  EXPECT_FALSE(m.BarVisible());  // the end of the strip
  m.ShowDropMarker(2000, 0);
  EXPECT_EQ(m.DropIndex(), 3);  // never beyond the count
  m.ShowDropMarker(0, 0);
  EXPECT_EQ(m.DropIndex(), 2);
  EXPECT_TRUE(m.BarVisible());

  // Transition marker: on a transition cell, 0..count - 1.
  m.HideDropMarker();
  m.ShowDropMarker(2000, 1);
  EXPECT_EQ(m.DropIndex(), 2);
  EXPECT_TRUE(m.MarkerVisible());
  m.ShowDropMarker(2000, 1);
  EXPECT_EQ(m.DropIndex(), 2);
  m.HideDropMarker();
  m.ShowDropMarker(0, 1);
  EXPECT_EQ(m.DropIndex(), 0);
  m.ShowDropMarker(-50, 1);
  EXPECT_EQ(m.DropIndex(), 0);
  EXPECT_EQ(m.MarkerRect(), (TCellRect{145, 30, 75, 60}));
}

TEST(VideoLineDrop, MarkerStaysOnItsCellWhenTheStripScrolls) {
  TVideoLineModel m = Line(10, 400);
  m.ShowDropMarker(300, 0);
  const int index = m.DropIndex();
  const TCellRect before = m.BarRect();
  m.ShowDropMarker(395, 0);  // near the right edge: the strip scrolls
  EXPECT_GT(m.Scroll(), 0);
  if (m.DropIndex() == index) {
    EXPECT_EQ(m.BarRect(), before);  // content coordinates: still at its frame
  }
  EXPECT_EQ(m.BarRect().Left, m.FrameRect(m.DropIndex()).Left - 5 - 1);
}

// A long show is crossed with the wheel while a slide is dragged: the strip scrolls under a
// still pointer, and the marker must land under the pointer at once, not one cell per move.
// Frames are 215 apart from x 10: the middle of frame i is at 75 + 215 i.
TEST(VideoLineDrop, AfterAScrollTheMarkerGoesUnderThePointer) {
  struct TCase {
    int Kind;
    int StartScroll, StartX;  // where the drag showed its marker
    int Scroll, X;            // the strip scrolled to Scroll, the pointer at client X
    int DropIndex;
    bool Bar, Marker;
  };
  const TCase cases[] = {
      // Ten wheel notches to the right: the pointer at content x 1500 lies between the middles
      // of frames 6 (1365) and 7 (1580).
      {0, 0, 300, 1200, 300, 7, true, false},
      {1, 0, 300, 1200, 300, 6, false, true},  // over frame 6's cell span (1300 .. 1515)
      // Wheeled back from the end to the start, dropped between frames 4 and 5.
      {0, 1000000, 300, 0, 1000, 5, true, false},
      {1, 1000000, 300, 0, 1000, 4, false, true},
      // Past the last middle: the end of the strip, where the bar hides.
      {0, 0, 300, 1000000, 990, 1000, false, false},
      // Before the first middle: before frame 0.
      {0, 1000000, 300, 0, 20, 0, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.Kind << " to scroll " << c.Scroll << " x " << c.X);
    TVideoLineModel m = Line(1000);
    m.SetScroll(c.StartScroll);
    m.ShowDropMarker(c.StartX, c.Kind);
    m.SetScroll(c.Scroll);
    m.FollowDropPointer(c.X);
    EXPECT_EQ(m.DropIndex(), c.DropIndex);
    EXPECT_EQ(m.BarVisible(), c.Bar);
    EXPECT_EQ(m.MarkerVisible(), c.Marker);
    // Where the marker now stands, a further move of the pointer leaves it.
    const int settled = m.DropIndex();
    m.ShowDropMarker(c.X, c.Kind);
    EXPECT_EQ(m.DropIndex(), settled);
  }
  // Without a drag nothing shows.
  TVideoLineModel m = Line(10);
  m.FollowDropPointer(300);
  EXPECT_FALSE(m.DragShowing());
  EXPECT_FALSE(m.BarVisible());
}

TEST(VideoLineDrop, NothingWithoutFrames) {
  TVideoLineModel m = Line(0);
  m.ShowDropMarker(10, 0);
  EXPECT_FALSE(m.DragShowing());
  m.ShowDropMarker(10, 1);
  EXPECT_FALSE(m.DragShowing());
  EXPECT_FALSE(m.BarVisible());
  EXPECT_FALSE(m.MarkerVisible());
}

TEST(VideoLineSelection, ShiftAndCtrlClicksExtendTheFrameSelection) {
  // The widget hands Shift and Ctrl clicks on frames to the model, which extends the selection;
  // a plain selection keeps one frame again and a transition cell keeps no frame.
  TVideoLineModel m = Line(5);
  m.SelectFrame(1);
  m.ClickFrameWith(3, true, false);  // Shift: the range from the last plain click
  EXPECT_EQ(m.SelectedFrames(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(m.GetSelectedIndex(), 3);
  m.ClickFrameWith(2, false, true);  // Ctrl on a selected frame takes it out
  EXPECT_EQ(m.SelectedFrames(), (std::vector<int>{1, 3}));
  m.ClickFrameWith(4, false, true);  // Ctrl on another adds it
  EXPECT_EQ(m.SelectedFrames(), (std::vector<int>{1, 3, 4}));
  m.SelectFrame(0);
  EXPECT_EQ(m.SelectedFrames(), std::vector<int>{0});
  m.ClickFrameWith(2, true, false);
  m.SelectEffect(1);
  EXPECT_EQ(m.SelectedFrame(), -1);
  EXPECT_TRUE(m.SelectedFrames().empty());
}

}  // namespace
}  // namespace lumetra
