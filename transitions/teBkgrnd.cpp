/*
 * Lays out and paints control backgrounds. ComputePictureRect places a picture for each mode
 * inside a margin, and DrawBackgroundPicture draws it 1:1, tiled or scaled through a
 * nearest-neighbour stretch. TFCBackgroundOptions combines the control colour, a parent's look, a
 * background form, the picture and a glass tint. Options form a tree through SetParentOptions;
 * picture, glass, form and opacity can each be taken from an ancestor, and getters climb to the
 * options that hold the value. Setters of those values notify the descendants that take them
 * before the options themselves, and PaintBackground steers by the flags NeedsPainting caches.
 */
#include "transitions/teBkgrnd.h"

#include <algorithm>
#include <cmath>

#include "platform/pixels/Rounding.h"
#include "transitions/teBlndWk.h"
#include "transitions/teMskWk.h"

namespace lumetra {

namespace {

// Truncating division, as the picture geometry has always used it.
int DivT(int a, int b) {
  // C++ division truncates toward zero, so a centred picture larger than its area gets a negative
  // offset, as in (100 - 200) div 2 = -50, and an odd difference drops its half pixel, as in 3 +
  // (94 - 41) div 2 = 29.
  return a / b;
}

// Copies Src with its top-left at (X, Y), limited to Clip and to Dst. With Transparent, source
// pixels whose RGB equals Key are skipped, so Key must have its alpha bits cleared, as
// DrawBackgroundPicture does.
void DrawClipped(TBitmap32& Dst, int X, int Y, const TBitmap32& Src, const TRect& Clip, TColor32 Key,
                 bool Transparent) {
  const TRect r =
      IntersectRect(IntersectRect(TRect{X, Y, X + Src.Width(), Y + Src.Height()}, Clip), Dst.BoundsRect());
  if (r.IsEmpty()) return;
  for (int y = r.Top; y < r.Bottom; ++y) {
    const TColor32* s = Src.ScanLine(y - Y) + (r.Left - X);
    TColor32* d = Dst.ScanLine(y) + r.Left;
    if (!Transparent) {
      std::copy(s, s + r.Width(), d);
      continue;
    }
    for (int x = 0; x < r.Width(); ++x)
      if ((s[x] & 0x00FFFFFFu) != Key) d[x] = s[x];
  }
}

}  // namespace

// PictureModeTexts is indexed by the mode; values past fcpmTopLeft give an empty string.
std::string PictureModeToText(TFCPictureMode Mode) {
  return Mode <= fcpmTopLeft ? PictureModeTexts[Mode] : std::string();
}

TFCPictureMode TextToPictureMode(std::string_view Text) {
  for (int m = fcpmCenter; m <= fcpmTopLeft; ++m)
    if (Text == PictureModeTexts[m]) return TFCPictureMode(m);
  // Text that matches no mode exactly falls back to fcpmCenter.
  return fcpmCenter;
}

void ComputePictureRect(int PictureWidth, int PictureHeight, TFCPictureMode Mode, int Margin, int ClientWidth,
                        int ClientHeight, TRect& PictureRect, TRect& ClientRect) {
  // ClientRect is the control inset by Margin on every side, and it is set even for an empty
  // picture, whose PictureRect stays empty.
  ClientRect = {Margin, Margin, ClientWidth - Margin, ClientHeight - Margin};
  PictureRect = {};
  const int W = PictureWidth, H = PictureHeight;
  if (W <= 0 || H <= 0) return;
  const int w = ClientRect.Width(), h = ClientRect.Height();
  switch (Mode) {
    case fcpmCenter:
      // For example, a 40 x 20 picture in 100 x 60 with no margin lands at (30, 20, 70, 40).
      PictureRect.Left = Margin + DivT(w - W, 2);
      PictureRect.Top = Margin + DivT(h - H, 2);
      PictureRect.Right = PictureRect.Left + W;
      PictureRect.Bottom = PictureRect.Top + H;
      break;
    case fcpmCenterStretch: {
      int sw, sh;
      // Aspect ratios are compared by cross-multiplying in double, with equal ratios fitting the
      // width. For example, 30 x 40 in 100 x 60 with margin 10 gives w = 80 and h = 40; since 80 *
      // 40 > 30 * 40, sh = 40 and sw = 30, giving (35, 10, 65, 50).
      if (double(w) * H > double(W) * h) {  // wider than the picture: fit the height
        sh = h;
        sw = Round(double(W) * h / H);
      } else {
        sw = w;
        sh = Round(double(H) * w / W);
      }
      PictureRect.Left = Margin + DivT(w - sw, 2);
      PictureRect.Top = Margin + DivT(h - sh, 2);
      PictureRect.Right = PictureRect.Left + sw;
      PictureRect.Bottom = PictureRect.Top + sh;
      break;
    }
    case fcpmStretch:
    case fcpmTile:
    case fcpmZoom:
      // These modes fill the inset area; zoom works out its overflowing size only when drawing.
      PictureRect = ClientRect;
      break;
    case fcpmTopLeft:
      // The picture is cut to the inset area, so 400 x 200 with margin 5 in 100 x 60 gives (5, 5,
      // 95, 55).
      PictureRect = IntersectRect(TRect{Margin, Margin, Margin + W, Margin + H}, ClientRect);
      break;
  }
}

// Scales all of Src onto DstRect by nearest neighbour, writing only where DstRect meets Clip and
// Dst. Each pixel samples the source at its centre, so a 4-wide source over 8 columns maps column
// 3 to int(3.5 * 0.5) = 1. The mapping uses the whole DstRect, so a clipped paint matches the same
// part of a full one.
void StretchDrawNearest(TBitmap32& Dst, const TRect& DstRect, const TRect& Clip, const TBitmap32& Src,
                        TColor32 TranspKey, bool Transparent) {
  if (DstRect.IsEmpty() || Src.Empty()) return;
  const TRect r = IntersectRect(IntersectRect(DstRect, Clip), Dst.BoundsRect());
  if (r.IsEmpty()) return;
  const double sx = double(Src.Width()) / DstRect.Width(), sy = double(Src.Height()) / DstRect.Height();
  // Source columns are worked out once per call and reused on every row.
  std::vector<int> cols(std::size_t(r.Width()));
  for (int x = r.Left; x < r.Right; ++x)
    cols[std::size_t(x - r.Left)] = std::clamp(int((x - DstRect.Left + 0.5) * sx), 0, Src.Width() - 1);
  for (int y = r.Top; y < r.Bottom; ++y) {
    const TColor32* s = Src.ScanLine(std::clamp(int((y - DstRect.Top + 0.5) * sy), 0, Src.Height() - 1));
    TColor32* d = Dst.ScanLine(y);
    for (int x = r.Left; x < r.Right; ++x) {
      const TColor32 p = s[cols[std::size_t(x - r.Left)]];
      if (!Transparent || (p & 0x00FFFFFFu) != TranspKey) d[x] = p;
    }
  }
}

void DrawBackgroundPicture(const TBitmap32& Picture, TFCPictureMode Mode, TColor TranspColor, int Margin,
                           const TRect& PaintRect, const TRect& PictureRect, const TRect& ClientRect,
                           TBitmap32& Bitmap, const TStretchDraw& Stretch) {
  if (Picture.Empty() || PictureRect.IsEmpty()) return;
  // clNone turns transparency off; the key is compared on RGB only.
  const bool transparent = TranspColor != clNone;
  const TColor32 key = Color32FromWin(TranspColor) & 0x00FFFFFFu;
  TRect clip = IntersectRect(PaintRect, Bitmap.BoundsRect());
  // Stretch and centre-stretch pictures stay inside ClientRect. A centred picture larger than the
  // area, tiles and a zoomed picture's overflow can reach into the margin, so those modes are
  // clipped to it.
  if (Margin != 0 && (Mode == fcpmCenter || Mode == fcpmTile || Mode == fcpmZoom || Mode == fcpmTopLeft))
    clip = IntersectRect(clip, ClientRect);
  if (clip.IsEmpty()) return;
  switch (Mode) {
    case fcpmCenterStretch:
    case fcpmStretch:
      Stretch(Bitmap, PictureRect, clip, Picture, key, transparent);
      break;
    case fcpmTile: {
      const int W = Picture.Width(), H = Picture.Height();
      // First tile at or before the clip's top-left, on the grid anchored at PictureRect.
      const int x0 = PictureRect.Left + AlignDown(clip.Left - PictureRect.Left, W);
      const int y0 = PictureRect.Top + AlignDown(clip.Top - PictureRect.Top, H);
      for (int y = y0; y < clip.Bottom; y += H)
        for (int x = x0; x < clip.Right; x += W) DrawClipped(Bitmap, x, y, Picture, clip, key, transparent);
      break;
    }
    case fcpmZoom: {
      const double W = Picture.Width(), H = Picture.Height();
      // The larger ratio makes the picture cover PictureRect, and the overflow is centred and cut
      // to PictureRect. For example, 5 x 5 over 96 x 56 gives scale 19.2 and a 96 x 96 picture
      // with top 2 + (56 - 96) div 2 = -18. The 1e-9 stops a product a hair above a whole number
      // from growing a pixel.
      const double scale = std::max(PictureRect.Width() / W, PictureRect.Height() / H);
      const int zw = int(std::ceil(W * scale - 1e-9)), zh = int(std::ceil(H * scale - 1e-9));
      const int left = PictureRect.Left + DivT(PictureRect.Width() - zw, 2);
      const int top = PictureRect.Top + DivT(PictureRect.Height() - zh, 2);
      Stretch(Bitmap, TRect{left, top, left + zw, top + zh}, IntersectRect(clip, PictureRect), Picture, key,
              transparent);
      break;
    }
    case fcpmCenter:
    case fcpmTopLeft:
      DrawClipped(Bitmap, PictureRect.Left, PictureRect.Top, Picture, clip, key, transparent);
      break;
  }
}

// ---- TFCBackgroundOptions

TFCBackgroundOptions::~TFCBackgroundOptions() {
  // Leaves the parent's child list and unlinks the children, so no options keep a pointer to
  // these.
  SetParentOptions(nullptr, false);
  for (auto* c : children_) c->parent_ = nullptr;
}

// DirectParent is kept only for GetOpaque, which follows only direct parents.
void TFCBackgroundOptions::SetParentOptions(TFCBackgroundOptions* Parent, bool DirectParent) {
  if (parent_) {
    auto& v = parent_->children_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  parent_ = Parent;
  directParent_ = DirectParent;
  if (parent_) parent_->children_.push_back(this);
}

const TFCBackgroundOptions* TFCBackgroundOptions::PictureSource() const {
  const TFCBackgroundOptions* o = this;
  // Climbs while each level takes its picture from its parent; the guard stops the climb after
  // 1000 steps.
  for (int guard = 0; o->parentPicture_ && o->parent_ && guard < 1000; ++guard) o = o->parent_;
  return o;
}

const TFCBackgroundOptions* TFCBackgroundOptions::GlassSource() const {
  const TFCBackgroundOptions* o = this;
  for (int guard = 0; o->parentGlass_ && o->parent_ && guard < 1000; ++guard) o = o->parent_;
  return o;
}

const TFCBackgroundOptions* TFCBackgroundOptions::BkgrndFormSource() const {
  const TFCBackgroundOptions* o = this;
  for (int guard = 0; o->parentBkgrndForm_ && o->parent_ && guard < 1000; ++guard) o = o->parent_;
  return o;
}

bool TFCBackgroundOptions::GetOpaque() const {
  const TFCBackgroundOptions* o = this;
  // Opacity is taken only through direct parents; any other link stops the climb.
  for (int guard = 0; o->parentOpaque_ && o->parent_ && o->directParent_ && guard < 1000; ++guard)
    o = o->parent_;
  return o->opaque_;
}

void TFCBackgroundOptions::Changed() {
  if (OnChange) OnChange(*this);
}

// Works depth-first: descendants that take the value through this one hear of it first, then these
// options. A child that holds its own value stops the descent.
void TFCBackgroundOptions::ChangedTree(bool (TFCBackgroundOptions::*Takes)() const) {
  for (auto* c : children_)
    if ((c->*Takes)()) c->ChangedTree(Takes);
  Changed();
}

void TFCBackgroundOptions::SetOpaque(bool Value) {
  // Setting a value explicitly stops taking it from the parent; SetPictureMode and
  // SetPictureTranspColor leave that flag as it is.
  parentOpaque_ = false;
  opaque_ = Value;
  ChangedTree(&TFCBackgroundOptions::ParentOpaque);
}
void TFCBackgroundOptions::SetParentOpaque(bool Value) {
  parentOpaque_ = Value;
  ChangedTree(&TFCBackgroundOptions::ParentOpaque);
}
void TFCBackgroundOptions::SetParentPicture(bool Value) {
  parentPicture_ = Value;
  ChangedTree(&TFCBackgroundOptions::ParentPicture);
}
const TBitmap32& TFCBackgroundOptions::GetPicture() const {
  return PictureSource()->picture_;
}
void TFCBackgroundOptions::SetPicture(const TBitmap32& Value) {
  parentPicture_ = false;
  picture_ = Value;
  ChangedTree(&TFCBackgroundOptions::ParentPicture);
}
TFCPictureMode TFCBackgroundOptions::GetPictureMode() const {
  return PictureSource()->pictureMode_;
}
void TFCBackgroundOptions::SetPictureMode(TFCPictureMode Value) {
  pictureMode_ = Value;
  ChangedTree(&TFCBackgroundOptions::ParentPicture);
}
TColor TFCBackgroundOptions::GetPictureTranspColor() const {
  return PictureSource()->pictureTranspColor_;
}
void TFCBackgroundOptions::SetPictureTranspColor(TColor Value) {
  pictureTranspColor_ = Value;
  ChangedTree(&TFCBackgroundOptions::ParentPicture);
}
// Visibility is read from these options alone, never from a parent, so only they are notified.
void TFCBackgroundOptions::SetPictureVisible(bool Value) {
  pictureVisible_ = Value;
  Changed();
}
TColor TFCBackgroundOptions::GetGlassColor() const {
  return GlassSource()->glassColor_;
}
void TFCBackgroundOptions::SetGlassColor(TColor Value) {
  parentGlass_ = false;
  glassColor_ = Value;
  ChangedTree(&TFCBackgroundOptions::ParentGlass);
}
TFCTranslucency TFCBackgroundOptions::GetGlassTranslucency() const {
  return GlassSource()->glassTranslucency_;
}
void TFCBackgroundOptions::SetGlassTranslucency(TFCTranslucency Value) {
  parentGlass_ = false;
  glassTranslucency_ = Value;
  ChangedTree(&TFCBackgroundOptions::ParentGlass);
}
void TFCBackgroundOptions::SetGlassVisible(bool Value) {
  glassVisible_ = Value;
  Changed();
}
void TFCBackgroundOptions::SetParentGlass(bool Value) {
  parentGlass_ = Value;
  ChangedTree(&TFCBackgroundOptions::ParentGlass);
}

void TFCBackgroundOptions::SetBkgrndFormVisible(bool Value) {
  bkgrndFormVisible_ = Value;
  Changed();
}
void TFCBackgroundOptions::SetParentBkgrndForm(bool Value) {
  parentBkgrndForm_ = Value;
  ChangedTree(&TFCBackgroundOptions::ParentBkgrndForm);
}
TFCBkgrndForm* TFCBackgroundOptions::GetBkgrndForm() const {
  return BkgrndFormSource()->bkgrndForm_.get();
}
void TFCBackgroundOptions::SetBkgrndForm(std::unique_ptr<TFCBkgrndForm> Form) {
  parentBkgrndForm_ = false;
  bkgrndForm_ = std::move(Form);
  ChangedTree(&TFCBackgroundOptions::ParentBkgrndForm);
}

// Takes Source's own values only where Source does not inherit them, and the parent link stays as
// it was. A form is never shared: a new form of the same class is made.
void TFCBackgroundOptions::Assign(const TFCBackgroundOptions& Source) {
  if (&Source == this) return;
  parentOpaque_ = Source.parentOpaque_;
  if (!parentOpaque_) opaque_ = Source.opaque_;
  pictureVisible_ = Source.pictureVisible_;
  parentPicture_ = Source.parentPicture_;
  if (!parentPicture_) {
    picture_ = Source.picture_;
    pictureMode_ = Source.pictureMode_;
    pictureTranspColor_ = Source.pictureTranspColor_;
  }
  bkgrndFormVisible_ = Source.bkgrndFormVisible_;
  parentBkgrndForm_ = Source.parentBkgrndForm_;
  if (!parentBkgrndForm_) bkgrndForm_ = Source.bkgrndForm_ ? Source.bkgrndForm_->NewOfSameClass() : nullptr;
  glassVisible_ = Source.glassVisible_;
  parentGlass_ = Source.parentGlass_;
  if (!parentGlass_) {
    glassColor_ = Source.glassColor_;
    glassTranslucency_ = Source.glassTranslucency_;
  }
  Changed();
}

// Caches the flags that PaintBackground reads right after; translucency 255 counts as no glass.
bool TFCBackgroundOptions::NeedsPainting() {
  IsOpaque = GetOpaque();
  HasGlass = glassVisible_ && GetGlassTranslucency() != 255;
  const TBitmap32& pic = GetPicture();
  HasPicture = pictureVisible_ && !pic.Empty();
  HasBkgrndForm = bkgrndFormVisible_ && GetBkgrndForm() != nullptr;
  return !IsOpaque || HasGlass || HasPicture || HasBkgrndForm;
}

void TFCBackgroundOptions::PaintBackground(TBitmap32& Bitmap, const TRect& Rect, TColor ControlColor,
                                           int Margin, const TBitmap32* Parent) {
  const TRect r = IntersectRect(Rect.IsEmpty() ? Bitmap.BoundsRect() : Rect, Bitmap.BoundsRect());
  if (r.IsEmpty()) return;
  const bool needs = NeedsPainting();
  // Translucency 0 is solid glass, which hides everything, so nothing else is drawn.
  if (needs && HasGlass && GetGlassTranslucency() == 0) {
    Bitmap.FillRect(r, Color32FromWin(GetGlassColor()));
    return;
  }
  // A see-through control copies the parent's look at the same coordinates. A form takes
  // precedence over this, and with no parent bitmap the colour is used.
  if (needs && !IsOpaque && !HasBkgrndForm && Parent) {
    Bitmap.Draw(r.Left, r.Top, r, *Parent);
  } else if (needs && HasBkgrndForm) {
    // The form at the client's size, under the rest.
    formLook_.SetSize(Bitmap.Width(), Bitmap.Height());
    formLook_.Clear(Color32FromWin(ControlColor));
    GetBkgrndForm()->Render(formLook_);
    Bitmap.Draw(r.Left, r.Top, r, formLook_);
  } else {
    Bitmap.FillRect(r, Color32FromWin(ControlColor));
  }
  if (!needs) return;
  if (HasPicture) {
    const TBitmap32& pic = GetPicture();
    TRect pictureRect, clientRect;
    // The picture is laid out against the whole bitmap, not r, so a partial paint lines up with a
    // full one.
    ComputePictureRect(pic.Width(), pic.Height(), GetPictureMode(), Margin, Bitmap.Width(), Bitmap.Height(),
                       pictureRect, clientRect);
    DrawBackgroundPicture(pic, GetPictureMode(), GetPictureTranspColor(), Margin, r, pictureRect, clientRect,
                          Bitmap);
  }
  if (HasGlass) FadeToColor(Bitmap, GetGlassTranslucency(), r, GetGlassColor());
}

}  // namespace lumetra
