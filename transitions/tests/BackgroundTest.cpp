/*
 * Tests the background options of a control: the picture-mode names, and where ComputePictureRect
 * places a picture for each mode and margin. It also checks what PaintBackground draws from the
 * solid fill, a background form, a picture, glass and settings taken from a parent options object.
 * TSolidForm fills with one colour and records the sizes it is rendered at and how many forms of
 * its class are made, so rendering and copying can be observed. DrawBackgroundPicture is checked
 * pixel by pixel against CoordPicture's known pixels.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TransitionTestKit.h"
#include "transitions/teBkgrnd.h"

namespace lumetra {
namespace {

TEST(Background, PictureModeTexts) {
  // Every mode from fcpmCenter to fcpmTopLeft must survive a round trip through its text.
  for (int m = fcpmCenter; m <= fcpmTopLeft; ++m)
    EXPECT_EQ(TextToPictureMode(PictureModeToText(TFCPictureMode(m))), m);
  EXPECT_EQ(PictureModeToText(fcpmCenterStretch), "Center stretch");
  EXPECT_EQ(TextToPictureMode("Top left"), fcpmTopLeft);
  // Names match case-sensitively, and unknown or empty text falls back to fcpmCenter; an unknown
  // mode gives empty text.
  EXPECT_EQ(TextToPictureMode("top left"), fcpmCenter);
  EXPECT_EQ(TextToPictureMode(""), fcpmCenter);
  EXPECT_EQ(PictureModeToText(TFCPictureMode(9)), "");
}

// Centring 41x21 in 100x50 gives offsets (100-41)/2 = 29.5 -> 29 and (50-21)/2 = 14.5 -> 14, so
// the far edges land at 70 and 35. Center stretch scales to fit: 40x20 in 100x100 becomes 100x50
// with its top at 25. The margin shrinks the client rectangle on every side, and fcpmTopLeft clips
// a large picture to it.
TEST(Background, ComputePictureRectTable) {
  const struct {
    int W, H;
    TFCPictureMode mode;
    int margin, cw, ch;
    TRect picture, client;
  } cases[] = {
      {40, 20, fcpmCenter, 0, 100, 50, {30, 15, 70, 35}, {0, 0, 100, 50}},
      {41, 21, fcpmCenter, 0, 100, 50, {29, 14, 70, 35}, {0, 0, 100, 50}},
      {200, 100, fcpmCenter, 0, 100, 50, {-50, -25, 150, 75}, {0, 0, 100, 50}},  // larger: negative offsets
      {40, 20, fcpmCenter, 5, 100, 50, {30, 15, 70, 35}, {5, 5, 95, 45}},
      {40, 20, fcpmCenterStretch, 0, 100, 100, {0, 25, 100, 75}, {0, 0, 100, 100}},  // fit the width
      {20, 40, fcpmCenterStretch, 0, 100, 100, {25, 0, 75, 100}, {0, 0, 100, 100}},  // fit the height
      {40, 20, fcpmCenterStretch, 10, 120, 70, {10, 10, 110, 60}, {10, 10, 110, 60}},
      {40, 20, fcpmStretch, 2, 100, 50, {2, 2, 98, 48}, {2, 2, 98, 48}},
      {40, 20, fcpmTile, 0, 100, 50, {0, 0, 100, 50}, {0, 0, 100, 50}},
      {40, 20, fcpmZoom, 0, 100, 50, {0, 0, 100, 50}, {0, 0, 100, 50}},
      {40, 20, fcpmTopLeft, 3, 100, 50, {3, 3, 43, 23}, {3, 3, 97, 47}},
      {400, 200, fcpmTopLeft, 3, 100, 50, {3, 3, 97, 47}, {3, 3, 97, 47}},
      {0, 0, fcpmCenter, 0, 100, 50, {0, 0, 0, 0}, {0, 0, 100, 50}},  // empty picture
  };
  for (const auto& c : cases) {
    TRect p, cl;
    ComputePictureRect(c.W, c.H, c.mode, c.margin, c.cw, c.ch, p, cl);
    EXPECT_EQ(p, c.picture) << c.W << "x" << c.H << " mode " << int(c.mode) << " -> " << p.Left << ","
                            << p.Top << "," << p.Right << "," << p.Bottom;
    EXPECT_EQ(cl, c.client);
  }
}

TEST(Background, DefaultOptionsPaintOnlyTheSolidFill) {
  TFCBackgroundOptions o;
  // Default options need no painting, yet PaintBackground still fills the whole bitmap with the
  // given colour, read back as 0xFFFF0000 for clRed.
  EXPECT_FALSE(o.NeedsPainting());
  TBitmap32 b(8, 4);
  o.PaintBackground(b, {}, clRed);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(b.Pixel(x, y), 0xFFFF0000u);
}

TEST(Background, GlassAndParents) {
  TFCBackgroundOptions parent, child;
  // Linked as direct parent, the child can take the parent's glass once it is told to.
  child.SetParentOptions(&parent, true);
  parent.SetGlassColor(clBlue);
  parent.SetGlassTranslucency(0);
  child.SetParentGlass(true);
  EXPECT_EQ(child.GetGlassColor(), clBlue);
  TBitmap32 b(4, 4);
  TBitmap32 pic = testkit::CoordPicture(2, 2, 1);
  child.SetPicture(pic);
  child.PaintBackground(b, {}, clRed);
  EXPECT_EQ(b.Pixel(1, 1), 0xFF0000FFu);  // translucency 0: the glass colour, whatever else is set
  child.SetGlassColor(clLime);            // clears ParentGlass
  EXPECT_FALSE(child.ParentGlass());
  EXPECT_EQ(child.GetGlassTranslucency(), 255);
  EXPECT_FALSE(child.NeedsPainting() && child.HasGlass);
  // Each change on the child from here on is counted through OnChange.
  int changes = 0;
  child.OnChange = [&](TFCBackgroundOptions&) { ++changes; };
  parent.SetParentOpaque(false);
  parent.SetOpaque(false);
  // While linked as direct parent, the child takes the parent's opaque value, false.
  child.SetParentOpaque(true);
  EXPECT_FALSE(child.GetOpaque());
  child.SetParentOptions(&parent, false);  // not the direct parent: its own value
  EXPECT_TRUE(child.GetOpaque());
  EXPECT_GT(changes, 0);
}

// A background form of one colour; counts its renderings and its class's new forms.
class TSolidForm final : public TFCBkgrndForm {
 public:
  // made counts every form of this class, including those NewOfSameClass creates; sizes records
  // each render as width*1000+height, so 6x4 is 6004.
  TSolidForm(TColor32 colour, int* made) : colour_(colour), made_(made) { ++*made_; }
  void Render(TBitmap32& Target) override {
    sizes.push_back(Target.Width() * 1000 + Target.Height());
    Target.Clear(colour_);
  }
  std::unique_ptr<TFCBkgrndForm> NewOfSameClass() const override {
    return std::make_unique<TSolidForm>(colour_, made_);
  }
  std::vector<int> sizes;

 private:
  TColor32 colour_;
  int* made_;
};

TEST(Background, BackgroundFormUnderThePictureAndTheGlass) {
  constexpr TColor32 kForm = 0xFF102030u;
  TBitmap32 parentLook(6, 4);
  parentLook.Clear(0xFF808080u);
  struct Case {
    const char* what;
    bool formVisible, opaque;
    int glass;    // translucency
    TColor32 at;  // the colour of a point
  };
  // NeedsPainting holds when the form is shown, the control is see-through or the glass is below
  // 255; solid glass (0) covers even the form.
  const Case cases[] = {
      {"the form instead of the solid fill", true, true, 255, kForm},
      {"the form, not the parent's look, under a see-through control", true, false, 255, kForm},
      {"a hidden form: the solid fill", false, true, 255, 0xFFFF0000u},
      {"a hidden form, see-through: the parent's look", false, false, 255, 0xFF808080u},
      {"solid glass over everything", true, true, 0, 0xFF0000FFu},
  };
  for (const Case& k : cases) {
    int made = 0;
    TFCBackgroundOptions o;
    o.SetBkgrndForm(std::make_unique<TSolidForm>(kForm, &made));
    o.SetBkgrndFormVisible(k.formVisible);
    o.SetOpaque(k.opaque);
    o.SetGlassColor(clBlue);
    o.SetGlassTranslucency(TFCTranslucency(k.glass));
    EXPECT_EQ(o.NeedsPainting(), k.formVisible || !k.opaque || k.glass != 255) << k.what;
    EXPECT_EQ(o.HasBkgrndForm, k.formVisible) << k.what;
    TBitmap32 b(6, 4);
    // Only {1,1,5,3} is painted, with parentLook standing for what shows through a see-through
    // control; (2,2) lies inside.
    o.PaintBackground(b, {1, 1, 5, 3}, clRed, 0, &parentLook);
    EXPECT_EQ(b.Pixel(2, 2), k.at) << k.what;
    EXPECT_EQ(b.Pixel(0, 0), 0u) << k.what;  // outside the rectangle: untouched
  }
  // The form is rendered at the control's client size, and a picture lies over it.
  int made = 0;
  TFCBackgroundOptions o;
  auto form = std::make_unique<TSolidForm>(kForm, &made);
  TSolidForm& f = *form;
  o.SetBkgrndForm(std::move(form));
  TBitmap32 pic(2, 2);
  pic.Clear(0xFF00FF00u);
  o.SetPicture(pic);
  o.SetPictureMode(fcpmTopLeft);
  TBitmap32 b(6, 4);
  // An empty rectangle paints the whole 6x4 bitmap: the form is rendered once at that size, the
  // 2x2 picture at the top left covers (1,1), and (4,3) shows the form.
  o.PaintBackground(b, {}, clRed);
  EXPECT_EQ(f.sizes, std::vector<int>{6004});
  EXPECT_EQ(b.Pixel(1, 1), 0xFF00FF00u);
  EXPECT_EQ(b.Pixel(4, 3), kForm);
}

TEST(Background, BackgroundFormFromTheParentAndAssign) {
  int made = 0;
  TFCBackgroundOptions parent, child;
  child.SetParentOptions(&parent, true);
  parent.SetBkgrndForm(std::make_unique<TSolidForm>(0xFF112233u, &made));
  // The parent's form does not reach the child until the child is told to take it.
  EXPECT_FALSE(child.NeedsPainting());  // its own: none
  int changes = 0;
  child.OnChange = [&](TFCBackgroundOptions&) { ++changes; };
  child.SetParentBkgrndForm(true);
  EXPECT_TRUE(child.NeedsPainting());
  EXPECT_TRUE(child.HasBkgrndForm);
  // The child shares the parent's form object, not a copy.
  EXPECT_EQ(child.GetBkgrndForm(), parent.GetBkgrndForm());
  // A change of the parent's form reaches the child that takes it.
  const int before = changes;
  parent.SetBkgrndForm(std::make_unique<TSolidForm>(0xFF445566u, &made));
  EXPECT_GT(changes, before);
  // Assign copies the class: a new form of its own, not the source's.
  TFCBackgroundOptions copy;
  copy.Assign(parent);
  // Three forms: the parent's first and second, and the one Assign made through NewOfSameClass,
  // which keeps the colour, as the paint below shows.
  EXPECT_EQ(made, 3);
  ASSERT_NE(copy.GetBkgrndForm(), nullptr);
  EXPECT_NE(copy.GetBkgrndForm(), parent.GetBkgrndForm());
  TBitmap32 b(2, 2);
  copy.PaintBackground(b, {}, clRed);
  EXPECT_EQ(b.Pixel(1, 1), 0xFF445566u);
  // Setting a form of its own clears the parent flag; none at all paints the solid fill.
  child.SetBkgrndForm(nullptr);
  EXPECT_FALSE(child.ParentBkgrndForm());
  EXPECT_FALSE(child.NeedsPainting());
}

TEST(Background, DrawPictureModes) {
  const TBitmap32 pic = testkit::CoordPicture(3, 2, 1);
  TBitmap32 b(10, 6);
  // Centre, larger than the control: clipped, no access outside.
  const TBitmap32 big = testkit::CoordPicture(30, 20, 1);
  TRect p, c;
  // A 30x20 picture centred in 10x6 sits at offset -10,-7, so pixel (0,0) shows picture pixel
  // (10,7).
  ComputePictureRect(30, 20, fcpmCenter, 0, 10, 6, p, c);
  DrawBackgroundPicture(big, fcpmCenter, clNone, 0, b.BoundsRect(), p, c, b);
  EXPECT_EQ(b.Pixel(0, 0), testkit::CoordPixel(10, 7, 1));
  // Tile from the picture rectangle's origin.
  b.Clear(0);
  ComputePictureRect(3, 2, fcpmTile, 1, 10, 6, p, c);
  // With margin 1, tiling starts at (1,1). Pixel (5,4) maps to ((5-1) mod 3, (4-1) mod 2) = (1,1),
  // and (8,4) to (7 mod 3, 1) = (1,1); (9,5) lies in the margin.
  DrawBackgroundPicture(pic, fcpmTile, clNone, 1, b.BoundsRect(), p, c, b);
  EXPECT_EQ(b.Pixel(0, 0), 0u);  // the margin stays
  EXPECT_EQ(b.Pixel(1, 1), testkit::CoordPixel(0, 0, 1));
  EXPECT_EQ(b.Pixel(5, 4), testkit::CoordPixel(1, 1, 1));
  EXPECT_EQ(b.Pixel(8, 4), testkit::CoordPixel(1, 1, 1));
  EXPECT_EQ(b.Pixel(9, 5), 0u);
  // Stretch covers the picture rectangle exactly.
  b.Clear(0);
  ComputePictureRect(3, 2, fcpmStretch, 0, 10, 6, p, c);
  // The 3x2 picture spans 10x6, so the bitmap's corners show the picture's corners.
  DrawBackgroundPicture(pic, fcpmStretch, clNone, 0, b.BoundsRect(), p, c, b);
  EXPECT_EQ(b.Pixel(0, 0), testkit::CoordPixel(0, 0, 1));
  EXPECT_EQ(b.Pixel(9, 5), testkit::CoordPixel(2, 1, 1));
  // Transparent colour left out.
  TBitmap32 key(2, 1);
  key.SetPixel(0, 0, 0xFF0000FFu);  // blue, as a Windows colour 0xFF0000
  key.SetPixel(1, 0, 0xFF00FF00u);
  b.Clear(0);
  ComputePictureRect(2, 1, fcpmTopLeft, 0, 10, 6, p, c);
  // Pixels of the transparent colour are skipped, leaving the bitmap's 0.
  DrawBackgroundPicture(key, fcpmTopLeft, clBlue, 0, b.BoundsRect(), p, c, b);
  EXPECT_EQ(b.Pixel(0, 0), 0u);
  EXPECT_EQ(b.Pixel(1, 0), 0xFF00FF00u);
  // Zoom covers with the aspect kept: a 3x2 picture over 10x6 scales by 10/3 (height 6.67 -> 7).
  b.Clear(0);
  ComputePictureRect(3, 2, fcpmZoom, 0, 10, 6, p, c);
  DrawBackgroundPicture(pic, fcpmZoom, clNone, 0, b.BoundsRect(), p, c, b);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_NE(b.Pixel(x, y), 0u);
}

}  // namespace
}  // namespace lumetra
