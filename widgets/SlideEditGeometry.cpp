/*
 * Pure geometry for the slide editor's canvas, with no widget involved. HitTestFrame uses
 * HandleRect to turn a press into a TDragState, and FrameDragResult turns that state plus the
 * mouse offset into a new rectangle: DragFrameRect applies the minimum size, then
 * KeepAspectOnResizing optionally restores the start's proportions. TViewGeometry maps between
 * viewport and canvas, centring an axis where the scaled canvas is smaller than the viewport.
 * ZoomAbout reads the anchored canvas point before changing the scale. The remaining helpers
 * compute zoom text, quality labels, font steps and caption placement.
 */
#include "widgets/SlideEditGeometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/drawing/GR32_TextLayers.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

namespace {

// Corners map to the frame's corners, edges to the middle of that edge, and anything else to the
// frame's centre.
TFloatPoint HandleCentre(const TFloatRect& f, TDragState h) {
  const double cx = (f.Left + f.Right) / 2, cy = (f.Top + f.Bottom) / 2;
  switch (h) {
    case TDragState::Left:
      return {f.Left, cy};
    case TDragState::Top:
      return {cx, f.Top};
    case TDragState::Right:
      return {f.Right, cy};
    case TDragState::Bottom:
      return {cx, f.Bottom};
    case TDragState::TopLeft:
      return {f.Left, f.Top};
    case TDragState::TopRight:
      return {f.Right, f.Top};
    case TDragState::BottomLeft:
      return {f.Left, f.Bottom};
    case TDragState::BottomRight:
      return {f.Right, f.Bottom};
    default:
      return {cx, cy};
  }
}

bool DragsLeft(TDragState s) {
  return s == TDragState::Left || s == TDragState::TopLeft || s == TDragState::BottomLeft;
}
bool DragsRight(TDragState s) {
  return s == TDragState::Right || s == TDragState::TopRight || s == TDragState::BottomRight;
}
bool DragsTop(TDragState s) {
  return s == TDragState::Top || s == TDragState::TopLeft || s == TDragState::TopRight;
}
bool DragsBottom(TDragState s) {
  return s == TDragState::Bottom || s == TDragState::BottomLeft || s == TDragState::BottomRight;
}

}  // namespace

// With side 8, a TopLeft handle on a frame whose corner is (100, 50) gives (96, 46, 104, 54).
TFloatRect HandleRect(const TFloatRect& frame, TDragState handle, double side) {
  if (handle == TDragState::None || handle == TDragState::Move) return {};
  const TFloatPoint c = HandleCentre(frame, handle);
  return {c.X - side / 2, c.Y - side / 2, c.X + side / 2, c.Y + side / 2};
}

// Handle squares are tested with closed bounds and the frame's inside with half-open bounds. A
// point on the exact edge therefore lands on a handle, never on Move.
TDragState HitTestFrame(const TFloatRect& frame, TFloatPoint p, double side) {
  // Corners before edges: on a small frame the handles overlap and a corner is what the
  // user aims at.
  for (TDragState h :
       {TDragState::TopLeft, TDragState::TopRight, TDragState::BottomLeft, TDragState::BottomRight,
        TDragState::Left, TDragState::Top, TDragState::Right, TDragState::Bottom}) {
    const TFloatRect r = HandleRect(frame, h, side);
    if (p.X >= r.Left && p.X <= r.Right && p.Y >= r.Top && p.Y <= r.Bottom) return h;
  }
  if (p.X >= frame.Left && p.X < frame.Right && p.Y >= frame.Top && p.Y < frame.Bottom)
    return TDragState::Move;
  return TDragState::None;
}

// Only the edges named by handle move. With start Left 0, Right 100, minSize 8 and a Left drag of
// dx = +150, Left = min(150, 92) = 92, so the width stops at 8.
TFloatRect DragFrameRect(const TFloatRect& start, TDragState handle, double dx, double dy, double minSize) {
  TFloatRect r = start;
  if (handle == TDragState::Move)
    return {start.Left + dx, start.Top + dy, start.Right + dx, start.Bottom + dy};
  // A start 5 wide gives mw = 5, so Left can only return to where it was: the object cannot shrink
  // below its own width, though it can still grow.
  const double mw = std::max(0.0, std::min(minSize, start.Width()));
  const double mh = std::max(0.0, std::min(minSize, start.Height()));
  if (DragsLeft(handle)) r.Left = std::min(start.Left + dx, start.Right - mw);
  if (DragsRight(handle)) r.Right = std::max(start.Right + dx, start.Left + mw);
  if (DragsTop(handle)) r.Top = std::min(start.Top + dy, start.Bottom - mh);
  if (DragsBottom(handle)) r.Bottom = std::max(start.Bottom + dy, start.Top + mh);
  return r;
}

// Works on extents only. Each case keeps one anchor edge from moved and recomputes the opposite
// extent from the old W:H ratio.
TFloatRect KeepAspectOnResizing(const TFloatRect& old, const TFloatRect& moved, TDragState state,
                                double minSize) {
  const double W = old.Width(), H = old.Height();
  // A zero, negative or NaN old extent would divide by zero below, so moved is returned unchanged.
  // Moves need no ratio.
  if (!(W > 0) || !(H > 0) || state == TDragState::Move || state == TDragState::None) return moved;
  // The ruling extent that keeps both sides at least m (m no more than the object had).
  const double m = std::min({minSize, W, H});
  // For old 200 x 100 and minSize 8, m = 8, minW = max(8, 16) = 16 and minH = max(8, 4) = 8.
  // Either minimum then yields the other side of at least 8.
  const double minW = std::max(m, m * W / H), minH = std::max(m, m * H / W);
  TFloatRect r = moved;
  switch (state) {
    // Example: old 200 x 100, Right dragged to width 300: w = 300, so Bottom = Top + 150.
    case TDragState::Left:
    case TDragState::BottomLeft: {
      const double w = std::max(moved.Width(), minW);
      r.Left = moved.Right - w;
      r.Bottom = r.Top + w * H / W;
      break;
    }
    case TDragState::Right:
    case TDragState::BottomRight: {
      const double w = std::max(moved.Width(), minW);
      r.Right = moved.Left + w;
      r.Bottom = r.Top + w * H / W;
      break;
    }
    // Height rules here, and the width follows rightwards from Left.
    case TDragState::Top: {
      const double h = std::max(moved.Height(), minH);
      r.Top = moved.Bottom - h;
      r.Right = r.Left + h * W / H;
      break;
    }
    case TDragState::Bottom: {
      const double h = std::max(moved.Height(), minH);
      r.Bottom = moved.Top + h;
      r.Right = r.Left + h * W / H;
      break;
    }
    // The top corners keep Bottom and derive Top, so the corner opposite the drag stays put.
    case TDragState::TopLeft: {
      const double w = std::max(moved.Width(), minW);
      r.Left = moved.Right - w;
      r.Top = r.Bottom - w * H / W;
      break;
    }
    case TDragState::TopRight: {
      const double w = std::max(moved.Width(), minW);
      r.Right = moved.Left + w;
      r.Top = r.Bottom - w * H / W;
      break;
    }
    default:
      break;
  }
  return r;
}

// The ratio is that of start, not of the previous step, so errors do not accumulate over a long
// drag.
TFloatRect FrameDragResult(const TFloatRect& start, TDragState handle, double dx, double dy, bool keepAspect,
                           double minSize) {
  const TFloatRect moved = DragFrameRect(start, handle, dx, dy, minSize);
  return keepAspect ? KeepAspectOnResizing(start, moved, handle, minSize) : moved;
}

// ---------------------------------------------------------------------------------------
// View

int TViewGeometry::ScaledWidth() const {
  // lround keeps the scaled size a whole number of pixels; scroll ranges and centring below rely
  // on it.
  return int(std::lround(CanvasWidth * Scale));
}
int TViewGeometry::ScaledHeight() const {
  return int(std::lround(CanvasHeight * Scale));
}
int TViewGeometry::MaxScrollX() const {
  return std::max(0, ScaledWidth() - ViewWidth);
}
int TViewGeometry::MaxScrollY() const {
  return std::max(0, ScaledHeight() - ViewHeight);
}
double TViewGeometry::OriginX() const {
  const int sw = ScaledWidth();
  // Integer division centres on whole pixels. A view 801 wide with a canvas 600 wide gives an
  // origin of 100. Scroll is ignored on a centred axis.
  return sw <= ViewWidth ? double((ViewWidth - sw) / 2) : -double(ScrollX);
}
double TViewGeometry::OriginY() const {
  const int sh = ScaledHeight();
  return sh <= ViewHeight ? double((ViewHeight - sh) / 2) : -double(ScrollY);
}
TFloatPoint TViewGeometry::ViewToCanvas(TFloatPoint p) const {
  return {(p.X - OriginX()) / Scale, (p.Y - OriginY()) / Scale};
}
TFloatPoint TViewGeometry::CanvasToView(TFloatPoint p) const {
  return {p.X * Scale + OriginX(), p.Y * Scale + OriginY()};
}
void TViewGeometry::ClampScroll() {
  ScrollX = std::clamp(ScrollX, 0, MaxScrollX());
  ScrollY = std::clamp(ScrollY, 0, MaxScrollY());
}

// The anchor's canvas point is taken under the old scale first. Example: ScrollX 50, scale 1,
// anchor x 100 gives canvas x 150. At scale 2, ScrollX = 300 − 100 = 200.
TViewGeometry ZoomAbout(const TViewGeometry& view, double newScale, TFloatPoint anchor) {
  const TFloatPoint p = view.ViewToCanvas(anchor);
  TViewGeometry v = view;
  v.Scale = std::clamp(newScale, MinViewScale, MaxViewScale);
  v.ScrollX = int(std::lround(p.X * v.Scale - anchor.X));
  v.ScrollY = int(std::lround(p.Y * v.Scale - anchor.Y));
  // Clamping can shift the point away from the anchor near the canvas edges. On a centred axis the
  // scroll has no effect anyway.
  v.ClampScroll();
  return v;
}

// Client 1000 x 800, bars 17, canvas 1920 x 1080 gives min(983/1920, 783/1080) ≈ 0.512.
double AutoScale(int clientWidth, int clientHeight, int scrollBarWidth, int scrollBarHeight, int canvasWidth,
                 int canvasHeight) {
  if (canvasWidth <= 0 || canvasHeight <= 0) return 0;
  const double s = std::min(double(clientWidth - scrollBarWidth) / canvasWidth,
                            double(clientHeight - scrollBarHeight) / canvasHeight);
  return std::clamp(s, MinViewScale, MaxViewScale);
}

double ParseZoomText(const std::string& typed, double current, std::string& text) {
  std::string s;
  for (char c : typed)
    if (c != '%' && c != ' ') s.push_back(c);
  int n = -1;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // Rejects trailing text ("12a") and empty input, which leave n at −1.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) n = -1;
  double scale = current;
  // "150 %" becomes 150, giving scale 1.5 and text "150%". Out-of-range input instead rewrites
  // text from the current scale, rounded to a whole percent.
  if (n >= 1 && n <= 2000)
    scale = n / 100.0;
  else
    n = Round(current * 100);
  text = std::to_string(n) + "%";
  return scale;
}

// The tests run in order. 1280 x 720 reaches "HD Ready", 800 x 600 falls to DVD, and 640 x 360
// gets the noDvd text.
std::string PictureQualitySuffix(int width, int height, const std::string& noDvd) {
  if (width >= 1920 && height >= 1080) return ": Full HD";
  if (width >= 1080 && height >= 720) return ": HD Ready";
  if (width < 600 || height < 400) return ": " + noDvd;
  return ": DVD";
}

// Example: 20 up gives max(21, 22) = 22, and 20 down gives min(19, 18) = 18.
int FontSizeStep(int size, bool up) {
  size = std::clamp(size, 1, MaxCaptionFontSize);
  // Small sizes would round back to themselves: a step always moves by at least one.
  const int next = up ? std::max(size + 1, Round(size * 1.1)) : std::min(size - 1, Round(size / 1.1));
  return std::clamp(next, 1, MaxCaptionFontSize);
}

// Old (0, 0, 100, 50) at 60 x 30 gives (20, 10, 80, 40).
TFloatRect KeepCentre(const TFloatRect& old, double newWidth, double newHeight) {
  const double left = old.Left + old.Width() / 2 - newWidth / 2;
  const double top = old.Top + old.Height() / 2 - newHeight / 2;
  return {left, top, left + newWidth, top + newHeight};
}

// Only the horizontal position changes, and the width is kept. On a canvas 1000 wide, a caption
// 200 wide goes to 790..990 on the right and 400..600 when centred.
TFloatRect AlignCaptionRect(const TFloatRect& r, int alignment, int canvasWidth) {
  const double w = r.Width();
  switch (alignment) {
    case 0:
      return {10, r.Top, 10 + w, r.Bottom};
    case 1:
      return {canvasWidth - w - 10, r.Top, double(canvasWidth) - 10, r.Bottom};
    case 2: {
      const double left = (canvasWidth - w) / 2;
      return {left, r.Top, left + w, r.Bottom};
    }
    default:
      return r;
  }
}

}  // namespace lumetra
