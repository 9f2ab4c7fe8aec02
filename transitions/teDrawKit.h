// Drawing kit of the catalogue transitions: where a frame is drawn (the work bitmap, or the output
// canvas at the run's origin), clipped copies and moves of run rectangles, rectangle sums and
// differences, and the Boolean values of the strings format.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pixels/Bitmap32.h"
#include "transitions/TransEff.h"

namespace lumetra {

// "True" in any letter case; any other text is False.
bool TETextIsTrue(std::string_view Text);

// The proportional position of frame Frame of Frames along Size pixels, nearest(Size / (Frames + 1)
// * Frame), from exact integers so that halves go to the even neighbour without float error.
int ProportionalPosition(int Size, int Frames, int Frame);

// Bounding rectangle of two rectangles; an empty one does not count.
TRect BoundsUnion(const TRect& A, const TRect& B);

class TTEFrameTarget {
 public:
  // The run's drawing canvas (Data.GetCanvas): the work bitmap at (0, 0), else the output canvas at
  // (OriginX, OriginY). Without either, drawing calls do nothing (the run only computes geometry).
  explicit TTEFrameTarget(const TTETransitionData& Data);

  bool CanDraw() const { return bitmap_ != nullptr; }
  // The run rectangle (0, 0, Width, Height) as far as it lies on the canvas.
  const TRect& Clip() const { return clip_; }
  // Row y of the run (run coordinates; y inside Clip).
  TColor32* Row(int y) { return bitmap_->ScanLine(oy_ + y) + ox_; }

  // Rect of Image (run coordinates) copied to the same place.
  void CopyInPlace(const TBitmap32& Image, const TRect& Rect) { CopyShifted(Image, Rect, 0, 0); }
  // Fills Rect with Image moved by (DX, DY): run pixel (x, y) takes Image(x - DX, y - DY); pixels
  // that would come from outside Image are left alone.
  void CopyShifted(const TBitmap32& Image, const TRect& Rect, int DX, int DY);
  // Moves the canvas pixels that end up in Rect by (DX, DY): (x, y) takes what (x - DX, y - DY) held.
  // Overlap-safe (memmove per row, rows in the order that keeps unread rows intact).
  void MoveRect(const TRect& Rect, int DX, int DY);

 private:
  TBitmap32* bitmap_ = nullptr;
  int ox_ = 0, oy_ = 0;
  TRect clip_;
};

// The parts of A outside B (at most four rectangles: above, below, left, right of B's rows).
// Returns how many were written to Out.
int SubtractRect(const TRect& A, const TRect& B, TRect Out[4]);

}  // namespace lumetra
