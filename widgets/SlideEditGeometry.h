// Geometry of the slide editor's canvas without a display: the selection frame's handles and
// drags, the keep-aspect rule, zoom about a point, zoom text, caption placement steps.
#pragma once

#include <string>

#include "platform/pixels/Bitmap32.h"

namespace lumetra {

// What a press on the selection frame drags.
enum class TDragState { None, Move, Left, Top, Right, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

// The smallest width and height an object can be given with the frame, in canvas pixels.
constexpr double MinObjectSize = 8;

// The handle square of a drag state, centred on the frame's corner or edge middle; side in
// the same units as frame. None and Move have no handle (an empty rectangle).
TFloatRect HandleRect(const TFloatRect& frame, TDragState handle, double side);
// What a press at p (same units as frame) drags: a handle (within side / 2 of its centre,
// corners first), the frame's inside (Move), or nothing.
TDragState HitTestFrame(const TFloatRect& frame, TFloatPoint p, double side);

// The rectangle start becomes when handle is dragged by (dx, dy). The dragged edges stop
// where the object would become narrower or lower than minSize (never inverted); a start
// already smaller than minSize keeps its own extent as the limit.
TFloatRect DragFrameRect(const TFloatRect& start, TDragState handle, double dx, double dy,
                         double minSize = MinObjectSize);

// The resized rectangle moved given the proportions of old (its width W and height H):
// left edge and the bottom corners: the new width rules, top stays; top edge: the new height
// rules, left and bottom stay; right edge: the new width rules, top stays; bottom edge: the
// new height rules, left and top stay; top corners: the new width rules, bottom stays.
// Moving keeps moved. The ruling extent is raised so that neither side is below minSize.
TFloatRect KeepAspectOnResizing(const TFloatRect& old, const TFloatRect& moved, TDragState state,
                                double minSize = MinObjectSize);

// A whole drag of the frame: DragFrameRect, then with keepAspect the proportions of start.
TFloatRect FrameDragResult(const TFloatRect& start, TDragState handle, double dx, double dy, bool keepAspect,
                           double minSize = MinObjectSize);

// The view over the canvas: the canvas scaled by Scale lies at -Scroll in the viewport, or
// centred along an axis where it is smaller than the viewport.
struct TViewGeometry {
  int ViewWidth = 0, ViewHeight = 0;
  int CanvasWidth = 0, CanvasHeight = 0;
  double Scale = 1;
  int ScrollX = 0, ScrollY = 0;

  int ScaledWidth() const;
  int ScaledHeight() const;
  int MaxScrollX() const;
  int MaxScrollY() const;
  // Where canvas x = 0 and y = 0 lie in the viewport.
  double OriginX() const;
  double OriginY() const;
  TFloatPoint ViewToCanvas(TFloatPoint p) const;
  TFloatPoint CanvasToView(TFloatPoint p) const;
  // The scroll positions clamped into range.
  void ClampScroll();
};

// Largest and smallest scale of the view (2000 % and 1 %).
constexpr double MaxViewScale = 20;
constexpr double MinViewScale = 0.01;

// The view at newScale with the scroll chosen so that the canvas point under the viewport
// point anchor stays under it (as far as the scroll range allows).
TViewGeometry ZoomAbout(const TViewGeometry& view, double newScale, TFloatPoint anchor);

// "Авто": the scale that shows the whole canvas in a client area of the given size, less
// the scroll bars' room; 0 when the canvas has no size.
double AutoScale(int clientWidth, int clientHeight, int scrollBarWidth, int scrollBarHeight, int canvasWidth,
                 int canvasHeight);

// A typed zoom: "%" and spaces removed, read as an integer; 1 to 2000 gives n / 100, anything
// else keeps current. text receives what the box then shows ("n%").
double ParseZoomText(const std::string& typed, double current, std::string& text);

// The status bar's quality text after the caption of the quality panel: ": Full HD",
// ": HD Ready", ": " + noDvd, or ": DVD".
std::string PictureQualitySuffix(int width, int height, const std::string& noDvd);

// A caption's font size one step up (x 1.1) or down (/ 1.1), rounded, within 1 .. 2000.
int FontSizeStep(int size, bool up);

// The caption rendered anew at newWidth x newHeight around the centre of old.
TFloatRect KeepCentre(const TFloatRect& old, double newWidth, double newHeight);

// The caption's rectangle for the alignment buttons on a canvas canvasWidth wide: 0 left
// (left 10), 1 right (10 from the right), 2 centred (unrounded); 3 leaves it.
TFloatRect AlignCaptionRect(const TFloatRect& r, int alignment, int canvasWidth);

}  // namespace lumetra
