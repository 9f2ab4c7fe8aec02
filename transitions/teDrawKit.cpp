/*
 * Rectangle helpers and the frame target that transitions draw through. TTEFrameTarget picks the
 * bitmap and offset once, at construction, and clips the run rectangle against that bitmap. Its
 * copy and move calls then take run coordinates and write only inside that clip. SubtractRect and
 * BoundsUnion treat empty rectangles as absent.
 */
#include "transitions/teDrawKit.h"

#include <algorithm>
#include <cstring>

namespace lumetra {

bool TETextIsTrue(std::string_view Text) {
  if (Text.size() != 4) return false;
  const char* t = "true";
  // OR-ing 0x20 lowers ASCII capitals, so "TRUE" and "True" match lowercase "true"; any other
  // length was rejected above.
  for (std::size_t i = 0; i < 4; ++i)
    if ((Text[i] | 0x20) != t[i]) return false;
  return true;
}

int ProportionalPosition(int Size, int Frames, int Frame) {
  const std::int64_t num = std::int64_t(Size) * Frame, den = std::int64_t(Frames) + 1;
  if (den <= 0) return 0;
  // Floor division: C++ truncates toward zero, so a negative remainder is raised by den and q
  // lowered by one, e.g. -3 / 2 gives q = -2, r = 1.
  std::int64_t q = num / den, r = num % den;
  if (r < 0) {
    r += den;
    --q;
  }
  // Round half to even: Size 3, Frames 1, Frame 1 gives 3 / 2, so q = 1, r = 1, and q becomes 2;
  // Size 1 gives 1 / 2 and stays 0.
  if (2 * r > den || (2 * r == den && (q & 1))) ++q;
  return int(q);
}

TRect BoundsUnion(const TRect& A, const TRect& B) {
  if (A.IsEmpty()) return B.IsEmpty() ? TRect{} : B;
  if (B.IsEmpty()) return A;
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
          std::max(A.Bottom, B.Bottom)};
}

int SubtractRect(const TRect& A, const TRect& B, TRect Out[4]) {
  if (A.IsEmpty()) return 0;
  const TRect in = IntersectRect(A, B);
  if (in.IsEmpty()) {
    Out[0] = A;
    return 1;
  }
  int n = 0;
  auto put = [&](const TRect& r) {
    if (!r.IsEmpty()) Out[n++] = r;
  };
  // Top and bottom pieces span A's full width and the side pieces only B's rows, so none overlap:
  // {0,0,10,10} minus {2,3,5,6} gives {0,0,10,3}, {0,6,10,10}, {0,3,2,6}, {5,3,10,6}.
  put({A.Left, A.Top, A.Right, in.Top});
  put({A.Left, in.Bottom, A.Right, A.Bottom});
  put({A.Left, in.Top, in.Left, in.Bottom});
  put({in.Right, in.Top, A.Right, in.Bottom});
  return n;
}

TTEFrameTarget::TTEFrameTarget(const TTETransitionData& Data) {
  if (Data.Bitmap()) {
    bitmap_ = Data.Bitmap();
  } else if (Data.Canvas) {
    bitmap_ = Data.Canvas;
    ox_ = Data.OriginX;
    oy_ = Data.OriginY;
  }
  if (bitmap_) {
    const TRect run{0, 0, std::max(Data.Width, 0), std::max(Data.Height, 0)};
    // The canvas rectangle moved into run coordinates: a canvas 100 wide with OriginX 90 gives x
    // from -90 to 10, so a run 20 wide is clipped to columns 0..9.
    clip_ = IntersectRect(run, TRect{-ox_, -oy_, bitmap_->Width() - ox_, bitmap_->Height() - oy_});
    if (clip_.IsEmpty()) bitmap_ = nullptr;
  }
}

void TTEFrameTarget::CopyShifted(const TBitmap32& Image, const TRect& Rect, int DX, int DY) {
  if (!bitmap_) return;
  const TRect r =
      IntersectRect(IntersectRect(Rect, clip_), TRect{DX, DY, Image.Width() + DX, Image.Height() + DY});
  if (r.IsEmpty()) return;
  const std::size_t bytes = std::size_t(r.Width()) * sizeof(TColor32);
  for (int y = r.Top; y < r.Bottom; ++y)
    std::memcpy(Row(y) + r.Left, Image.ScanLine(y - DY) + (r.Left - DX), bytes);
}

void TTEFrameTarget::MoveRect(const TRect& Rect, int DX, int DY) {
  if (!bitmap_) return;
  // Intersecting with the clip moved by (DX, DY) keeps every source pixel (x - DX, y - DY) inside
  // the clip as well.
  const TRect r = IntersectRect(IntersectRect(Rect, clip_),
                                TRect{clip_.Left + DX, clip_.Top + DY, clip_.Right + DX, clip_.Bottom + DY});
  if (r.IsEmpty() || (DX == 0 && DY == 0)) return;
  const std::size_t bytes = std::size_t(r.Width()) * sizeof(TColor32);
  // Moving down reads rows above, so rows go bottom-up and each is read before being overwritten;
  // memmove covers overlap within a row.
  if (DY > 0) {
    for (int y = r.Bottom - 1; y >= r.Top; --y)
      std::memmove(Row(y) + r.Left, Row(y - DY) + (r.Left - DX), bytes);
  } else {
    for (int y = r.Top; y < r.Bottom; ++y) std::memmove(Row(y) + r.Left, Row(y - DY) + (r.Left - DX), bytes);
  }
}

}  // namespace lumetra
