/*
 * Runs the blocks transition: the picture is split into a grid of C x R cells, and each step
 * uncovers further cells in an order set by the style. Style 1 is random, 2 sweeps rows or
 * columns, 3 snakes through them and 4 spirals. Dual takes cells from both ends of the order, and
 * Puzzle gives the cells jigsaw shapes. Initialize builds the grid from a cell count or size and
 * stores a TBlockData with the order and pre-drawn pieces in Data.CustomData, which CountFrames
 * and PaintMask read. PaintMask maps step numbers to cells through CellOf and sets them to 0 in
 * the mask, or copies them straight to the canvas; ExecuteFrame then refills the painted areas
 * with 255.
 */
#include "transitions/teBlock.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/pixels/MaskRaster.h"
#include "platform/pixels/Rounding.h"
#include "transitions/teMaskChoice.h"

namespace lumetra {

namespace {

// Cells of one call above this count go without dirty rectangles (one update rectangle serves).
constexpr int kMaxDirtyCells = 650;

// The cell size a new transition starts with.
constexpr int kDefaultBlockSize = 50;

// The per-run state of a blocks run.
class TBlockData : public TTECustomData {
 public:
  using TTECustomData::TTECustomData;
  std::uint16_t Style = 1, SubStyle = 1;
  // W and H are the picture size, never negative; N is C * R.
  int W = 0, H = 0, C = 1, R = 1, N = 1;
  int K = 0;                 // knob size of the jigsaw pieces
  bool Single = false;       // one pixel per cell
  int CellW = 0, CellH = 0;  // the smaller of the two cell sizes rounding gives
  // Cells packed as row << 16 | column, both from 1: shuffled for style 1, a spiral for style 4,
  // empty otherwise.
  std::vector<std::uint32_t> Order;
  // Jigsaw pieces, 255 where the mask stays and 0 where the cell is uncovered: upright ones
  // (index 0..3) and lying ones (4..7), for cell widths CellW + (i >> 1) and heights CellH + (i & 1).
  std::array<TGreyBitmap, 8> Pieces;

  TRect CellRect(int r, int c) const {
    const double cw = double(W) / C, ch = double(H) / R;
    // Edges are rounded from the fractional cell size, and the last row and column end exactly at
    // H and W. With W 100 and C 3 the columns are 0..33, 33..67 and 67..100, each CellW or CellW +
    // 1 wide.
    return {Round(cw * (c - 1)), Round(ch * (r - 1)), c == C ? W : Round(cw * c), r == R ? H : Round(ch * r)};
  }
};

// Draws an upright jigsaw piece of width w and height h (the cell's height plus 2k).
void DrawUprightPiece(TGreyBitmap& p, int w, int h, int k) {
  p.SetSize(w, h);
  p.Clear(255);
  TMaskCanvas cv(p);
  cv.Value = 0;
  const int a = (w - k) / 2;
  cv.FillEllipse({a, 0, a + k, k});
  cv.FillRect({a, k / 2, a + k, k});
  // The body covers the cell rows k..h-k, with a knob above and below, each joined to the body by
  // a rectangle.
  cv.FillRect({0, k, w, h - k});
  cv.FillEllipse({a, h - k, a + k, h});
  cv.FillRect({a, h - k, a + k, h - k / 2});
  cv.Value = 255;
  const int b = (h - k) / 2;
  // Side notches of 255, k deep and centred, take the knobs of the lying neighbours.
  cv.FillEllipse({0, b, k, b + k});
  cv.FillRect({0, b, k / 2, b + k});
  cv.FillEllipse({w - k, b, w, b + k});
  cv.FillRect({w - k / 2, b, w, b + k});
}

// The lying piece: the upright one turned by a quarter (tabs left and right, notches above and below).
void DrawLyingPiece(TGreyBitmap& p, int w, int h, int k) {
  TGreyBitmap up;
  DrawUprightPiece(up, h, w, k);
  p.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = p.ScanLine(y);
    // Coordinates swapped: the upright piece built h wide and w tall is transposed, which moves
    // its knobs to the left and right.
    for (int x = 0; x < w; ++x) row[x] = up.Pixel(y, x);
  }
}

// Mask := Mask and Piece, with the piece's top-left at (x, y), clipped to Clip.
void AndPiece(TGreyBitmap& Mask, const TGreyBitmap& Piece, int x, int y, const TRect& Clip) {
  const TRect r = IntersectRect(TRect{x, y, x + Piece.Width(), y + Piece.Height()}, Clip);
  for (int yy = r.Top; yy < r.Bottom; ++yy) {
    std::uint8_t* m = Mask.ScanLine(yy) + r.Left;
    const std::uint8_t* s = Piece.ScanLine(yy - y) + (r.Left - x);
    // A piece value of 255 keeps the mask value and 0 clears it. The clip drops knobs that reach
    // past the picture.
    for (int i = 0; i < r.Width(); ++i) m[i] &= s[i];
  }
}

}  // namespace

TBlockTransition::TBlockTransition() {
  SetStyleCount(4);
  ParameterTable().SetDefaults(*this);
}

const TTEParameterTable& TBlockTransition::ParameterTable() {
  using T = TBlockTransition;
  // Each direction of the grid is given either by cell size or by cell count: the text holds the
  // one in use, and a copy takes the one in use.
  static constexpr TTEParameter items[] = {
      TENumber<&T::blockHeight_, &T::SetBlockHeight>("BlockHeight", kDefaultBlockSize, 1, INT_MAX,
                                                     TTERangeRule::Store)
          .DiffersWhen([](const TTransitionEffect& t) {
            const T& b = static_cast<const T&>(t);
            return b.blockHeight_ != kDefaultBlockSize && b.rows_ == 0;
          })
          .CopiedBy([](TTransitionEffect& d, const TTransitionEffect& s) {
            T& to = static_cast<T&>(d);
            const T& from = static_cast<const T&>(s);
            // A copy takes the count when one is set, else the size. Each setter clears the other
            // member, so only the mode in use carries over.
            if (from.rows_ != 0)
              to.SetRows(from.rows_);
            else
              to.SetBlockHeight(from.blockHeight_);
          }),
      TENumber<&T::blockWidth_, &T::SetBlockWidth>("BlockWidth", kDefaultBlockSize, 1, INT_MAX,
                                                   TTERangeRule::Store)
          .DiffersWhen([](const TTransitionEffect& t) {
            const T& b = static_cast<const T&>(t);
            return b.blockWidth_ != kDefaultBlockSize && b.cols_ == 0;
          })
          .CopiedBy([](TTransitionEffect& d, const TTransitionEffect& s) {
            T& to = static_cast<T&>(d);
            const T& from = static_cast<const T&>(s);
            if (from.cols_ != 0)
              to.SetCols(from.cols_);
            else
              to.SetBlockWidth(from.blockWidth_);
          }),
      // 0: given by the cell size.
      TENumber<&T::cols_, &T::SetCols>("Cols", 0, 0, INT_MAX, TTERangeRule::Store)
          .DiffersWhen([](const TTransitionEffect& t) {
            const T& b = static_cast<const T&>(t);
            return b.cols_ != 0 && b.blockWidth_ == 0;
          })
          .NotCopied(),
      TENumber<&T::rows_, &T::SetRows>("Rows", 0, 0, INT_MAX, TTERangeRule::Store)
          .DiffersWhen([](const TTransitionEffect& t) {
            const T& b = static_cast<const T&>(t);
            return b.rows_ != 0 && b.blockHeight_ == 0;
          })
          .NotCopied(),
      TEFlag<&T::Dual>("Dual", false),
      TEFlag<&T::Puzzle>("Puzzle", false),
  };
  static const TTEParameterTable table{&TMaskedTransition::ParameterTable(), items, TEIsKind<T>};
  return table;
}

void TBlockTransition::SetBlockWidth(int Value) {
  // An equal value returns early; a value below 1 becomes 1. A size puts that direction in size
  // mode with cols_ 0.
  if (Value == blockWidth_) return;
  blockWidth_ = std::max(Value, 1);
  cols_ = 0;
}
void TBlockTransition::SetBlockHeight(int Value) {
  if (Value == blockHeight_) return;
  blockHeight_ = std::max(Value, 1);
  rows_ = 0;
}
void TBlockTransition::SetCols(int Value) {
  if (Value == cols_) return;
  cols_ = std::max(Value, 1);
  blockWidth_ = 0;
}
void TBlockTransition::SetRows(int Value) {
  if (Value == rows_) return;
  rows_ = std::max(Value, 1);
  blockHeight_ = 0;
}

std::uint16_t TBlockTransition::GetReversedSubStyle(std::uint16_t Style, std::uint16_t SubStyle) const {
  // Pairs 1 with 2, 3 with 4 and so on, so 3 gives 4 and 6 gives 5. Style 1 and out-of-range
  // values come back unchanged.
  if (Style >= 2 && Style <= 4 && SubStyle >= 1 && SubStyle <= GetSubStyleCount(Style))
    return std::uint16_t(SubStyle % 2 ? SubStyle + 1 : SubStyle - 1);
  return SubStyle;
}

std::uint16_t TBlockTransition::GetSubStyleCount(std::uint16_t Style) const {
  switch (Style) {
    case 1:
      return 1;
    case 2:
      return 8;
    case 3:
    case 4:
      return 4;
    default:
      return 0;
  }
}

std::uint16_t TBlockTransition::GetCapabilities(TTETransitionDevice* Device) const {
  return std::uint16_t(TMaskedTransition::GetCapabilities(Device) | tecDirtyRects | tecThreadSafe);
}

int TBlockTransition::GridCount(int Count, int CellSize, int Size, bool Puzzle) {
  if (Size <= 0) return 1;
  int n = Count;
  // Size 100 with CellSize 6 gives Round(16.67) = 17.
  if (n <= 0) n = CellSize > 0 ? Round(double(Size) / CellSize) : 1;
  n = std::max(n, 1);
  // Jigsaw cells need room for their knobs; a picture narrower than one such cell keeps one.
  if (Puzzle && Size / n < 15) n = std::max(Trunc(double(Size) / 15), 1);
  // Capped at Size so each cell keeps at least one pixel.
  return std::min(n, Size);
}

std::vector<std::uint32_t> TBlockTransition::SpiralOrder(int C, int R, bool Clockwise) {
  std::vector<std::uint32_t> out;
  out.reserve(std::size_t(C) * std::size_t(R));
  auto add = [&](int r, int c) { out.push_back(std::uint32_t(r) << 16 | std::uint32_t(c)); };
  int top = 1, bottom = R, left = 1, right = C;
  // Peels the grid ring by ring, clockwise from the top-left or counter-clockwise from the
  // top-right. C 3 and R 2 clockwise give (1,1) (1,2) (1,3) (2,3) (2,2) (2,1).
  while (top <= bottom && left <= right) {
    if (Clockwise) {
      for (int c = left; c <= right; ++c) add(top, c);
      ++top;
      for (int r = top; r <= bottom; ++r) add(r, right);
      --right;
      // These checks keep a last single row or column from being added twice.
      if (top <= bottom) {
        for (int c = right; c >= left; --c) add(bottom, c);
        --bottom;
      }
      if (left <= right) {
        for (int r = bottom; r >= top; --r) add(r, left);
        ++left;
      }
    } else {
      for (int c = right; c >= left; --c) add(top, c);
      ++top;
      for (int r = top; r <= bottom; ++r) add(r, left);
      ++left;
      if (top <= bottom) {
        for (int c = left; c <= right; ++c) add(bottom, c);
        --bottom;
      }
      if (left <= right) {
        for (int r = bottom; r >= top; --r) add(r, right);
        --right;
      }
    }
  }
  return out;
}

TBlockTransition::TCell TBlockTransition::CellOf(std::uint16_t Style, std::uint16_t SubStyle, bool Dual,
                                                 int C, int R, const std::vector<std::uint32_t>& Order,
                                                 int n) {
  const int N = C * R;
  auto fromList = [&](int i) -> TCell {
    // A step outside the list falls back to cell (1, 1).
    if (i < 1 || i > int(Order.size())) return {1, 1};
    const std::uint32_t e = Order[std::size_t(i - 1)];
    return {int(e >> 16), int(e & 0xFFFF)};
  };
  if (Style == 1) return fromList(n);
  int sub = SubStyle;
  if (Dual) {
    // Steps alternate between the two ends of the order.
    n = (n & 1) ? n / 2 + 1 : N - n / 2 + 1;
    if ((Style == 2 || Style == 3) && sub % 2 == 0) --sub;
  }
  if (Style == 4) return (sub == 2 || sub == 4) ? fromList(N - n + 1) : fromList(n);
  // An even sub-style walks its odd partner from the last step back.
  if (sub % 2 == 0) {
    n = N - n + 1;
    --sub;
  }
  const int m = n - 1;
  if (Style == 2) {
    // Rows from the top, rows from the bottom, columns from the left, and (default) columns from
    // the right.
    switch (sub) {
      case 1:
        return {m / C + 1, m % C + 1};
      case 3:
        return {R - m / C, m % C + 1};
      case 5:
        return {m % R + 1, m / R + 1};
      default:
        return {m % R + 1, C - m / R};
    }
  }
  if (sub == 1) {
    const int r = m / C + 1;
    // Rows alternate direction: with C 4, step 5 is row 2, column 4. Sub-style 3 snakes through
    // columns the same way.
    return {r, r % 2 ? m % C + 1 : C - m % C};
  }
  const int c = m / R + 1;
  return {c % 2 ? m % R + 1 : R - m % R, c};
}

void TBlockTransition::Initialize(TTETransitionData& Data, int& Frames) {
  DrawRunChoice(*this, Data);
  // d stays valid after the move into Data.CustomData, because only ownership passes.
  auto bd = std::make_unique<TBlockData>(Data);
  TBlockData& d = *bd;
  const auto [style, sub] = PeekRunChoice(*this);
  d.Style = style;
  d.SubStyle = sub;
  d.W = std::max(Data.Width, 0);
  d.H = std::max(Data.Height, 0);
  d.C = GridCount(cols_, blockWidth_, d.W, Puzzle);
  d.R = GridCount(rows_, blockHeight_, d.H, Puzzle);
  d.N = d.C * d.R;
  Data.CustomData = std::move(bd);
  TMaskedTransition::Initialize(Data, Frames);
  // One pixel per cell leaves no room for knobs, so Puzzle is ignored then.
  d.Single = d.C == d.W && d.R == d.H;
  if (style == 1) {
    d.Order.resize(std::size_t(d.N));
    std::size_t i = 0;
    for (int r = 1; r <= d.R; ++r)
      for (int c = 1; c <= d.C; ++c) d.Order[i++] = std::uint32_t(r) << 16 | std::uint32_t(c);
    // Fisher-Yates on the run's own generator: every order equally likely.
    for (int j = d.N - 1; j > 0; --j)
      std::swap(d.Order[std::size_t(j)], d.Order[std::size_t(Data.Random().Random(j + 1))]);
  } else if (style == 4) {
    // Sub-styles 1 and 2 spiral clockwise; 3 and 4 go counter-clockwise.
    d.Order = SpiralOrder(d.C, d.R, sub <= 2);
  }
  if (d.W > 0 && d.H > 0) {
    // Floor sizes; the cells CellRect gives are these sizes or one pixel more.
    d.CellW = d.W / d.C;
    d.CellH = d.H / d.R;
  }
  if (Puzzle && !d.Single && d.W > 0 && d.H > 0) {
    // Cells of 40 x 30 give K = Round(8.57) = 9. Bit 2 of i adds a pixel of width and bit 1 a
    // pixel of height. Upright pieces are 2K taller than the cell; lying ones are 2K wider.
    d.K = Round(std::min(d.CellH, d.CellW) / 3.5);
    for (int i = 0; i < 4; ++i) {
      const int w = d.CellW + (i >> 1), h = d.CellH + (i & 1);
      DrawUprightPiece(d.Pieces[std::size_t(i)], w, h + 2 * d.K, d.K);
      DrawLyingPiece(d.Pieces[std::size_t(4 + i)], w + 2 * d.K, h, d.K);
    }
  }
  if (Data.DirtyRects) {
    Data.DirtyRects->CheckBounds = true;
    Data.DirtyRects->Bounds = TRect{0, 0, Data.Width, Data.Height};
  }
}

int TBlockTransition::CountFrames(TTETransitionData& Data) {
  auto* d = dynamic_cast<TBlockData*>(Data.CustomData.get());
  if (!d || Data.Width <= 0 || Data.Height <= 0) return 0;
  // N 12 gives 11 frames, or (12 + 1) / 2 - 1 = 5 when Dual pairs the cells.
  const int frames = (Dual && d->Style != 1) ? (d->N + 1) / 2 - 1 : d->N - 1;
  // A grid of one cell (or two, both ends at once) still gets its frame.
  return std::max(frames, 1);
}

void TBlockTransition::ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) {
  // The mask is used for jigsaw shapes, for steps over 100, or on an asynchronous device;
  // otherwise PaintMask copies cells straight to the canvas.
  Data.AllowPaint = Puzzle || Step > 100 || Data.Device.AsyncExecuting;
  TMaskedTransition::ExecuteFrame(Data, CurrentFrame, Step, PrevFrame);
  if (Data.AllowPaint && Mask) {
    // The mask holds only the cells of one frame.
    auto clear = [&](const TRect& r0) {
      const TRect r = IntersectRect(r0, TRect{0, 0, Mask->Bitmap.Width(), Mask->Bitmap.Height()});
      for (int y = r.Top; y < r.Bottom; ++y)
        std::memset(Mask->Bitmap.ScanLine(y) + r.Left, 255, std::size_t(r.Width()));
    };
    // Two or more recorded rectangles cover what was painted; otherwise the update rectangle does.
    if (Data.DirtyRects && Data.DirtyRects->Count() >= 2)
      for (int i = 0; i < Data.DirtyRects->Count(); ++i) clear(Data.DirtyRects->GetRect(i));
    else
      clear(Data.UpdateRect);
  }
}

void TBlockTransition::PaintMask(TTEMask& M, int CurrentFrame, int Step, int /*PrevFrame*/,
                                 TTETransitionData& Data, bool Draw, bool RecordRects) {
  auto* dp = dynamic_cast<TBlockData*>(Data.CustomData.get());
  if (!dp) return;
  TBlockData& d = *dp;
  const bool dual = Dual && d.Style != 1;
  // A dual frame covers two cells. Frame 10 with Step 3 paints cells 15..20, or cells 8..10
  // without Dual.
  const int last = dual ? 2 * CurrentFrame : CurrentFrame;
  const int count = dual ? 2 * Step : Step;
  const int from = std::max(last - count + 1, 1), to = std::min(last, d.N);
  const TRect pic{0, 0, d.W, d.H};
  const bool record = RecordRects && Data.DirtyRects && to - from + 1 <= kMaxDirtyCells;
  // Random cells are scattered, so style 1 updates the whole picture; other styles grow a union of
  // the cells they paint.
  TRect update = d.Style == 1 ? pic : TRect{};
  TGreyBitmap& mask = M.Bitmap;
  const TRect maskClip = IntersectRect(pic, TRect{0, 0, mask.Width(), mask.Height()});
  TMaskCanvas canvas(mask);
  canvas.SetClipRect(maskClip);
  canvas.Value = 0;
  const bool puzzle = Puzzle && !d.Single;

  for (int n = from; n <= to; ++n) {
    const TCell cell = CellOf(d.Style, d.SubStyle, Dual, d.C, d.R, d.Order, n);
    const TRect r = d.CellRect(cell.Row, cell.Col);
    TRect ext = r;
    // Checkerboard: neighbours always differ in orientation, so each knob meets a notch.
    const bool upright = (cell.Row + cell.Col) % 2 == 0;
    if (puzzle) {
      if (upright) {
        if (cell.Row > 1) ext.Top -= d.K;
        if (cell.Row < d.R) ext.Bottom += d.K;
      } else {
        if (cell.Col > 1) ext.Left -= d.K;
        if (cell.Col < d.C) ext.Right += d.K;
      }
    }
    ext = IntersectRect(ext, pic);
    if (d.Style != 1) update = UnionRect(update, ext);
    if (Data.AllowPaint) {
      if (Draw) {
        if (!puzzle) {
          canvas.FillRect(r);
        } else {
          // 0 or 1 for a cell one pixel wider or taller than CellW x CellH; picks among the four
          // pieces drawn.
          const int wi = std::clamp(r.Width() - d.CellW, 0, 1), hi = std::clamp(r.Height() - d.CellH, 0, 1);
          const TGreyBitmap& piece = d.Pieces[std::size_t((upright ? 0 : 4) + wi * 2 + hi)];
          if (upright) {
            // The upright piece starts K above the cell, so its top knob lands in the cell above.
            AndPiece(mask, piece, r.Left, r.Top - d.K, maskClip);
            // No neighbour's knob fills a side notch on the picture edge, so that strip is cleared
            // here.
            if (cell.Col == 1) canvas.FillRect({r.Left, r.Top, r.Left + d.K, r.Bottom});
            if (cell.Col == d.C) canvas.FillRect({r.Right - d.K, r.Top, r.Right, r.Bottom});
          } else {
            AndPiece(mask, piece, r.Left - d.K, r.Top, maskClip);
            if (cell.Row == 1) canvas.FillRect({r.Left, r.Top, r.Right, r.Top + d.K});
            if (cell.Row == d.R) canvas.FillRect({r.Left, r.Bottom - d.K, r.Right, r.Bottom});
          }
        }
      }
      if (record) Data.DirtyRects->AddRect(ext);
    } else {
      // Few cells on a synchronous device: straight onto the output.
      if (Draw) canvas.FillRect(r);
      // Only the cell, clipped to the target bitmap, is copied, offset by the canvas origin.
      if (Data.Canvas && Data.DstBmp) {
        const TRect c = IntersectRect(r, TRect{0, 0, Data.DstBmp->Width(), Data.DstBmp->Height()});
        if (!c.IsEmpty()) Data.Canvas->Draw(Data.OriginX + c.Left, Data.OriginY + c.Top, c, *Data.DstBmp);
      }
    }
  }
  Data.UpdateRect = update;
  Data.UnUpdateRect = {};
}

void RegisterTeBlock() {
  RegisterTransitionClass<TBlockTransition>();
}

}  // namespace lumetra
