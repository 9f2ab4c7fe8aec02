// The canvas geometry as tables: handle drags, keep-aspect, hit tests, zoom about a point,
// zoom text, quality texts, font steps.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "widgets/SlideEditGeometry.h"

namespace lumetra {

// Defined in lumetra so that gtest finds it through TFloatRect's namespace and prints rectangles
// in failure messages as (Left, Top, Right, Bottom).
std::ostream& operator<<(std::ostream& os, const TFloatRect& r) {
  return os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

namespace {

using D = TDragState;

// One handle drag by (+40, +20) from start, with or without keeping the aspect, and the rectangle
// it must give.
struct DragCase {
  D handle;
  bool keepAspect;
  TFloatRect start;
  TFloatRect expected;
};

// A wide object (a caption at 0 degrees) and a tall one (the same turned by 90 degrees),
// each handle dragged by (+40, +20).
constexpr TFloatRect Wide{100, 100, 500, 300}, Tall{100, 100, 300, 500};

// With keepAspect, edges keep the ratio and corners follow the horizontal delta. Wide (2:1) Left:
// width 360 gives height 180 and bottom 280. Tall (1:2) TopRight: width 240 gives height 480, top
// 500−480=20. Move ignores the flag.
const DragCase kDrags[] = {
    {D::Left, false, Wide, {140, 100, 500, 300}},       {D::Top, false, Wide, {100, 120, 500, 300}},
    {D::Right, false, Wide, {100, 100, 540, 300}},      {D::Bottom, false, Wide, {100, 100, 500, 320}},
    {D::TopLeft, false, Wide, {140, 120, 500, 300}},    {D::TopRight, false, Wide, {100, 120, 540, 300}},
    {D::BottomLeft, false, Wide, {140, 100, 500, 320}}, {D::BottomRight, false, Wide, {100, 100, 540, 320}},
    {D::Move, false, Wide, {140, 120, 540, 320}},       {D::Left, true, Wide, {140, 100, 500, 280}},
    {D::Top, true, Wide, {100, 120, 460, 300}},         {D::Right, true, Wide, {100, 100, 540, 320}},
    {D::Bottom, true, Wide, {100, 100, 540, 320}},      {D::TopLeft, true, Wide, {140, 120, 500, 300}},
    {D::TopRight, true, Wide, {100, 80, 540, 300}},     {D::BottomLeft, true, Wide, {140, 100, 500, 280}},
    {D::BottomRight, true, Wide, {100, 100, 540, 320}}, {D::Move, true, Wide, {140, 120, 540, 320}},
    {D::Left, false, Tall, {140, 100, 300, 500}},       {D::Top, false, Tall, {100, 120, 300, 500}},
    {D::Right, false, Tall, {100, 100, 340, 500}},      {D::Bottom, false, Tall, {100, 100, 300, 520}},
    {D::TopLeft, false, Tall, {140, 120, 300, 500}},    {D::TopRight, false, Tall, {100, 120, 340, 500}},
    {D::BottomLeft, false, Tall, {140, 100, 300, 520}}, {D::BottomRight, false, Tall, {100, 100, 340, 520}},
    {D::Left, true, Tall, {140, 100, 300, 420}},        {D::Top, true, Tall, {100, 120, 290, 500}},
    {D::Right, true, Tall, {100, 100, 340, 580}},       {D::Bottom, true, Tall, {100, 100, 310, 520}},
    {D::TopLeft, true, Tall, {140, 180, 300, 500}},     {D::TopRight, true, Tall, {100, 20, 340, 500}},
    {D::BottomLeft, true, Tall, {140, 100, 300, 420}},  {D::BottomRight, true, Tall, {100, 100, 340, 580}},
};

TEST(SlideEditGeometry, HandleDragsGiveTheTableRectangles) {
  for (const DragCase& c : kDrags) {
    const TFloatRect r = FrameDragResult(c.start, c.handle, 40, 20, c.keepAspect);
    EXPECT_EQ(r, c.expected) << "handle " << int(c.handle) << " aspect " << c.keepAspect << " from "
                             << c.start;
  }
}

// The table sets the minimum at 8 units. A non-aspect drag stops at 8 wide or tall, with the far
// edge fixed. An aspect drag of Wide stops at 16×8, so neither side goes below the minimum,
// anchored at the corner or edge opposite the handle.
TEST(SlideEditGeometry, ADragPastTheOppositeEdgeStopsAtTheMinimumSize) {
  struct Case {
    D handle;
    bool keepAspect;
    double dx, dy;
    TFloatRect expected;
  };
  const Case cases[] = {
      {D::Left, false, 1000, 0, {492, 100, 500, 300}},
      {D::Left, true, 1000, 0, {484, 100, 500, 108}},  // 16 wide so that the height stays 8
      {D::Top, false, 0, 1000, {100, 292, 500, 300}},
      {D::Top, true, 0, 1000, {100, 292, 116, 300}},
      {D::Right, false, -1000, 0, {100, 100, 108, 300}},
      {D::Bottom, true, 0, -1000, {100, 100, 116, 108}},
      {D::TopLeft, true, 1000, -50, {484, 292, 500, 300}},
      {D::BottomRight, true, -5000, -5000, {100, 100, 116, 108}},
  };
  for (const Case& c : cases) {
    const TFloatRect r = FrameDragResult(Wide, c.handle, c.dx, c.dy, c.keepAspect);
    EXPECT_EQ(r, c.expected) << "handle " << int(c.handle) << " aspect " << c.keepAspect;
    EXPECT_GE(r.Width(), MinObjectSize);
    EXPECT_GE(r.Height(), MinObjectSize);
  }
  // An object already below the minimum never grows by being shrunk, nor inverts.
  const TFloatRect tiny{0, 0, 4, 2};
  const TFloatRect r = FrameDragResult(tiny, D::Right, -100, 0, true);
  EXPECT_EQ(r, (TFloatRect{0, 0, 4, 2}));
}

// With handle size 8, points a few units outside the frame (3 in these cases) still hit the edge
// or corner, while 10 units outside is None. Corners are tested before edges and edges before the
// inside.
TEST(SlideEditGeometry, HitTestFindsHandlesCornersFirstThenTheInside) {
  const TFloatRect f{100, 100, 300, 200};
  struct Case {
    TFloatPoint p;
    D expected;
  };
  const Case cases[] = {
      {{100, 100}, D::TopLeft},     {{303, 97}, D::TopRight}, {{100, 200}, D::BottomLeft},
      {{300, 200}, D::BottomRight}, {{98, 150}, D::Left},     {{200, 100}, D::Top},
      {{302, 150}, D::Right},       {{200, 203}, D::Bottom},  {{150, 150}, D::Move},
      {{90, 150}, D::None},         {{200, 210}, D::None},
  };
  for (const Case& c : cases) EXPECT_EQ(HitTestFrame(f, c.p, 8), c.expected) << c.p.X << "," << c.p.Y;
  // On a frame smaller than its handles, a corner wins.
  EXPECT_EQ(HitTestFrame({0, 0, 4, 4}, {2, 2}, 8), D::TopLeft);
}

// An 800×600 view over a 1600×900 canvas, scrolled to (400, 150). Each zoom starts from the last
// one's result and must keep the canvas point under the anchor within half a view pixel, up to 20
// times and down to 0.9.
TEST(SlideEditGeometry, ZoomKeepsTheCanvasPointUnderTheCursor) {
  TViewGeometry v;
  v.ViewWidth = 800;
  v.ViewHeight = 600;
  v.CanvasWidth = 1600;
  v.CanvasHeight = 900;
  v.Scale = 1;
  v.ScrollX = 400;
  v.ScrollY = 150;
  struct Case {
    double scale;
    TFloatPoint anchor;
  };
  const Case cases[] = {
      {2, {200, 300}}, {4, {10, 590}}, {20, {799, 1}}, {1.5, {400, 300}}, {0.9, {400, 300}}};
  for (const Case& c : cases) {
    const TFloatPoint before = v.ViewToCanvas(c.anchor);
    const TViewGeometry z = ZoomAbout(v, c.scale, c.anchor);
    const TFloatPoint after = z.ViewToCanvas(c.anchor);
    EXPECT_DOUBLE_EQ(z.Scale, c.scale);
    EXPECT_NEAR(after.X, before.X, 0.5 / c.scale) << c.scale;
    EXPECT_NEAR(after.Y, before.Y, 0.5 / c.scale) << c.scale;
    v = z;  // the next zoom starts where this one ended
  }
  // Zoomed out below the viewport, the canvas is centred; the scroll range is then empty.
  const TViewGeometry out = ZoomAbout(v, 0.25, {700, 100});
  EXPECT_EQ(out.OriginX(), (800 - 400) / 2);
  EXPECT_EQ(out.ScrollX, 0);
  // 2000 % is the limit.
  EXPECT_DOUBLE_EQ(ZoomAbout(v, 100, {0, 0}).Scale, MaxViewScale);
  // At the edge the scroll range clamps: the canvas never leaves a gap at the left.
  const TViewGeometry edge = ZoomAbout(out, 2, {0, 0});
  EXPECT_GE(edge.ScrollX, 0);
  EXPECT_LE(edge.ScrollX, edge.MaxScrollX());
}

TEST(SlideEditGeometry, ZoomTextAndAutoScale) {
  struct Case {
    const char* typed;
    double current;
    double scale;
    const char* shown;
  };
  const Case cases[] = {
      {"150 %", 1, 1.5, "150%"}, {"2000", 1, 20, "2000%"},   {"1%", 1, 0.01, "1%"},
      {"0%", 0.5, 0.5, "50%"},   {"abc", 0.75, 0.75, "75%"}, {"3000%", 1.25, 1.25, "125%"},
      {"", 2, 2, "200%"},        {"12x", 1, 1, "100%"},
  };
  for (const Case& c : cases) {
    std::string shown;
    EXPECT_DOUBLE_EQ(ParseZoomText(c.typed, c.current, shown), c.scale) << c.typed;
    EXPECT_EQ(shown, c.shown) << c.typed;
  }
  // The view sizes are chosen so that 816 and 466 less 16 give 800 and 450, exactly half of
  // 1600×900. With a height of 1000 the width still limits the scale to 0.5, and a zero canvas
  // width gives 0.
  EXPECT_DOUBLE_EQ(AutoScale(816, 466, 16, 16, 1600, 900), 0.5);
  EXPECT_DOUBLE_EQ(AutoScale(816, 1000, 16, 16, 1600, 900), 0.5);
  EXPECT_EQ(AutoScale(800, 600, 16, 16, 0, 900), 0);
}

TEST(SlideEditGeometry, QualityFontStepsAndCaptionPlacement) {
  struct Q {
    int w, h;
    const char* text;
  };
  // The widths and heights sit on the limits: 1920×1080 is Full HD, 1080×720 is still HD Ready,
  // one less wide is DVD. Under 600 wide or 400 tall gives the suffix built from the text passed
  // in.
  for (const Q& q :
       {Q{1920, 1080, ": Full HD"}, Q{1280, 720, ": HD Ready"}, Q{1080, 720, ": HD Ready"},
        Q{1079, 720, ": DVD"}, Q{599, 1000, ": low"}, Q{800, 399, ": low"}, Q{600, 400, ": DVD"}})
    EXPECT_EQ(PictureQualitySuffix(q.w, q.h, "low"), q.text) << q.w << "x" << q.h;

  // A step is about 10%, rounded: 165×1.1 = 181.5 gives 182 and 150/1.1 = 136.4 gives 136. 2000 is
  // the top and 1 the bottom; 5000 is first clamped to 2000 and then gives 2000/1.1 ≈ 1818. A step
  // from 4 still moves by at least one, to 5.
  EXPECT_EQ(FontSizeStep(150, true), 165);
  EXPECT_EQ(FontSizeStep(165, true), 182);
  EXPECT_EQ(FontSizeStep(150, false), 136);
  EXPECT_EQ(FontSizeStep(2000, true), 2000);
  EXPECT_EQ(FontSizeStep(5000, false), 1818);  // an out-of-range size is clamped first
  EXPECT_EQ(FontSizeStep(1, false), 1);
  EXPECT_EQ(FontSizeStep(4, true), 5);

  // Alignment 0 puts the left edge 10 from the canvas' left and 1 puts the right edge 10 from its
  // right (1590). 2 centres: (1600−401)/2 = 599.5. 3 is free and changes nothing.
  const TFloatRect r{300, 50, 700, 150};
  EXPECT_EQ(AlignCaptionRect(r, 0, 1600), (TFloatRect{10, 50, 410, 150}));
  EXPECT_EQ(AlignCaptionRect(r, 1, 1600), (TFloatRect{1190, 50, 1590, 150}));
  EXPECT_EQ(AlignCaptionRect({0, 0, 401, 10}, 2, 1600), (TFloatRect{599.5, 0, 1000.5, 10}));
  EXPECT_EQ(AlignCaptionRect(r, 3, 1600), r);
  // A long caption turned by 90 degrees keeps its centre.
  EXPECT_EQ(KeepCentre({100, 100, 900, 200}, 100, 800), (TFloatRect{450, -250, 550, 550}));
}

}  // namespace
}  // namespace lumetra
