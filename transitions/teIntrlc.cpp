/*
 * Interlaced transition on the masked framework: a line order from LineOfStep decides which mask
 * lines each step draws. Style 1 sweeps rows or columns in odd and even halves chosen by
 * sub-style, and style 2 draws concentric rectangular rings by inset. Initialize draws the run
 * choice before the base setup, so the effective style is fixed when frames are counted. PaintMask
 * paints a frame's lines, reports the changed span and an untouched inner rectangle, and for rings
 * hands its insets to AddRingRects when dirty rectangles are kept.
 */
#include "transitions/teIntrlc.h"

#include <algorithm>

#include "transitions/teMaskChoice.h"
#include "transitions/teMskWk.h"

namespace lumetra {

namespace {

// An arithmetic run of lines: Start, Start + Delta, ... (Count of them).
struct TSweep {
  int Start = 0, Delta = 0, Count = 0;
  int At(int i) const { return Start + Delta * i; }
};

// The four sweeps over L lines.
TSweep OddFromEnd(int L) {  // odd lines, last one first
  // Largest odd index below L: L = 5 gives 3, 1 and L = 6 gives 5, 3, 1.
  const int last = (L - 1) % 2 == 1 ? L - 1 : L - 2;
  return {last, -2, L / 2};
}
TSweep EvenFromStart(int L) {
  return {0, 2, (L + 1) / 2};
}
TSweep OddFromStart(int L) {
  return {1, 2, L / 2};
}
TSweep EvenFromEnd(int L) {  // even lines, last one first
  // Largest even index below L: L = 5 gives 4, 2, 0 and L = 6 gives 4, 2, 0.
  const int last = (L - 1) % 2 == 0 ? L - 1 : L - 2;
  return {last, -2, (L + 1) / 2};
}

// Step j (1-based) taking turns between A and B, A first; once the shorter is done the longer
// one goes on alone, so every line of both comes exactly once.
int Alternate(const TSweep& A, const TSweep& B, int j) {
  const int both = std::min(A.Count, B.Count);
  // With A = 3, 1 and B = 0, 2, 4, steps 1..4 give 3, 0, 1, 2; step 5 falls to B alone and gives
  // 4; step 6 is past both and gives -1.
  if (j <= 2 * both) return (j & 1) ? A.At((j - 1) / 2) : B.At(j / 2 - 1);
  const int i = both + (j - 2 * both - 1);
  const TSweep& rest = A.Count > B.Count ? A : B;
  return i < rest.Count ? rest.At(i) : -1;
}

// Step j of A and then B.
int OneThenOther(const TSweep& A, const TSweep& B, int j) {
  if (j <= A.Count) return A.At(j - 1);
  const int i = j - A.Count - 1;
  // -1 marks a step beyond both sweeps; PaintMask skips it.
  return i < B.Count ? B.At(i) : -1;
}

}  // namespace

TInterlacedTransition::TInterlacedTransition() {
  SetStyleCount(2);
  ParameterTable().SetDefaults(*this);
}

const TTEParameterTable& TInterlacedTransition::ParameterTable() {
  static constexpr TTEParameter items[] = {TECopiedOnly<&TInterlacedTransition::RingRegions>(true)};
  static const TTEParameterTable table{&TMaskedTransition::ParameterTable(), items,
                                       TEIsKind<TInterlacedTransition>};
  return table;
}

std::uint16_t TInterlacedTransition::GetReversedSubStyle(std::uint16_t Style, std::uint16_t SubStyle) const {
  // Style 2 has the single sub-style 1; in style 1, sub-styles 3 and 4, 5 and 6, up to 9 and 10
  // swap, while 1 and 2 stay.
  if (Style == 2) return 1;
  if (Style == 1 && SubStyle >= 3 && SubStyle <= 10)
    return std::uint16_t(SubStyle % 2 ? SubStyle + 1 : SubStyle - 1);
  return SubStyle;
}

std::uint16_t TInterlacedTransition::GetSubStyleCount(std::uint16_t Style) const {
  switch (Style) {
    case 1:
      return 10;
    case 2:
      return 1;
    default:
      return 0;
  }
}

bool TInterlacedTransition::FillsMaskAfterFrame(TTETransitionDevice&) const {
  // Only the ring style refills the mask after a frame.
  return PeekRunChoice(*this).first == 2;
}

std::uint16_t TInterlacedTransition::GetCapabilities(TTETransitionDevice* Device) const {
  // Dirty rectangles are advertised only while RingRegions is set; only the ring style records
  // them.
  return std::uint16_t(TMaskedTransition::GetCapabilities(Device) | tecThreadSafe |
                       (RingRegions ? tecDirtyRects : 0));
}

void TInterlacedTransition::Initialize(TTETransitionData& Data, int& Frames) {
  DrawRunChoice(*this, Data);
  TMaskedTransition::Initialize(Data, Frames);
  if (Data.DirtyRects) {
    Data.DirtyRects->CheckBounds = true;
    Data.DirtyRects->Bounds = TRect{0, 0, Data.Width, Data.Height};
  }
}

void TInterlacedTransition::AddRingRects(TTEDirtyRects& Rects, std::vector<int>& Insets, int W, int H) {
  // Runs of insets closer than two 8-pixel grains are taken as one (the rings between change
  // nothing), so that no two rectangles share a pixel even on the grain: the smoothing fade of
  // a pixel must happen once per frame.
  std::sort(Insets.begin(), Insets.end());
  std::size_t i = 0;
  while (i < Insets.size()) {
    std::size_t e = i;
    while (e + 1 < Insets.size() && Insets[e + 1] - Insets[e] < 16) ++e;
    const int da = Insets[i], db = Insets[e];
    i = e + 1;
    const int innerTop = db + 1, innerBottom = H - db - 1;  // rows between the top and bottom bands
    if (innerBottom - innerTop < 1) {
      // No rows remain between the top and bottom bands, so the group's whole box is one
      // rectangle.
      Rects.AddRect({da, da, W - da, H - da});
      continue;
    }
    Rects.AddRect({da, da, W - da, innerTop});
    Rects.AddRect({da, innerBottom, W - da, H - da});
    // When no 8-aligned block with room lies between the left and right bands, the middle rows are
    // one full-width rectangle. Otherwise there are two side strips, e.g. W = 100, db = 10: 24 <=
    // 88, so the strips end at column 11 and start at column 89.
    if (AlignUp(db + 1, 8) + 8 > AlignDown(W - db - 1, 8)) {
      Rects.AddRect({da, innerTop, W - da, innerBottom});
    } else {
      Rects.AddRect({da, innerTop, db + 1, innerBottom});
      Rects.AddRect({W - db - 1, innerTop, W - da, innerBottom});
    }
  }
}

bool TInterlacedTransition::UsesColumns(std::uint16_t Style, std::uint16_t SubStyle) {
  // These sub-styles sweep columns; the others sweep rows, so 3 and 5, for example, share one
  // order.
  return Style == 1 && (SubStyle == 2 || SubStyle == 5 || SubStyle == 6 || SubStyle == 9 || SubStyle == 10);
}

int TInterlacedTransition::LineOfStep(std::uint16_t Style, std::uint16_t SubStyle, int Width, int Height,
                                      int Step) {
  if (Step < 1 || Width <= 0 || Height <= 0) return -1;
  if (Style == 2) {
    // Insets from the border inward (0, 2, 4...) take turns with insets from the centre outward.
    const int rings = (std::min(Width, Height) + 1) / 2;
    const TSweep outer{0, 2, (rings + 1) / 2};
    // Even insets go outward from the border and odd insets inward from the centre. For a smaller
    // side of 9 there are 5 rings: 0, 2, 4 alternate with 3, 1, giving 0, 3, 2, 1, 4.
    const TSweep inner{(rings - 1) % 2 == 1 ? rings - 1 : rings - 2, -2, rings / 2};
    return Alternate(outer, inner, Step);
  }
  const int L = UsesColumns(Style, SubStyle) ? Width : Height;
  switch (SubStyle) {
    case 1:
    case 2:
      return Alternate(OddFromEnd(L), EvenFromStart(L), Step);
    case 3:
    case 5:
      return OneThenOther(EvenFromStart(L), OddFromEnd(L), Step);
    case 4:
    case 6:
      return OneThenOther(OddFromEnd(L), EvenFromStart(L), Step);
    case 7:
    case 9:
      return OneThenOther(EvenFromStart(L), OddFromStart(L), Step);
    case 8:
    case 10:
      return OneThenOther(OddFromEnd(L), EvenFromEnd(L), Step);
    default:
      return -1;
  }
}

int TInterlacedTransition::CountFrames(TTETransitionData& Data) {
  const std::uint16_t style = GetEffectiveStyle(), sub = GetEffectiveSubStyle();
  const int W = Data.Width, H = Data.Height;
  if (W <= 0 || H <= 0) return 0;
  if (style == 2) {
    const int M = std::min(W, H);
    // Smoothing draws two rings a frame, rounded up: M = 9 gives 5 rings in 3 frames.
    return Smoothing ? (M + 3) / 4 : (M + 1) / 2;
  }
  const int L = UsesColumns(style, sub) ? W : H;
  // Two lines a frame while smoothing; an odd count still gets its last line.
  if (Smoothing && (sub == 1 || sub == 2)) return (L + 1) / 2;
  return L;
}

void TInterlacedTransition::PaintMask(TTEMask& Mask, int CurrentFrame, int Step, int PrevFrame,
                                      TTETransitionData& Data, bool Draw, bool RecordRects) {
  const std::uint16_t style = GetEffectiveStyle(), sub = GetEffectiveSubStyle();
  const int W = Data.Width, H = Data.Height;
  const bool columns = UsesColumns(style, sub);
  const bool twoPerFrame = Smoothing && (style == 2 || sub == 1 || sub == 2);
  // With two steps a frame, frame f owns steps 2f - 1 and 2f from PrevFrame on; otherwise the
  // frame's Step range is used.
  const int first = (twoPerFrame ? 2 * PrevFrame : CurrentFrame - Step) + 1;
  const int last = twoPerFrame ? 2 * CurrentFrame : CurrentFrame;
  TGreyBitmap& m = Mask.Bitmap;
  const int mw = std::min(W, m.Width()), mh = std::min(H, m.Height());
  const std::uint8_t pen = Mask.Pen;
  auto fill = [&](int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, mw);
    y1 = std::min(y1, mh);
    // Clamped to the mask, and std::max keeps an inverted range empty.
    for (int y = y0; y < y1; ++y) std::fill(m.ScanLine(y) + x0, m.ScanLine(y) + std::max(x0, x1), pen);
  };

  TRect update{}, inner{};
  bool firstInner = true;
  lines_.clear();
  for (int j = first; j <= last; ++j) {
    const int d = LineOfStep(style, sub, W, H, j);
    if (d < 0) continue;
    if (style == 2) {
      // An inset past the centre has no ring left to draw.
      if (W - d - 1 < d || H - d - 1 < d) continue;
      if (Draw) {
        fill(d, d, W - d, d + 1);
        fill(d, H - d - 1, W - d, H - d);
        fill(d, d, d + 1, H - d);
        fill(W - d - 1, d, W - d, H - d);
      }
      update = UnionRect(update, TRect{d, d, W - d, H - d});
      lines_.push_back(d);
      const TRect in{d + 1, d + 1, W - d - 1, H - d - 1};
      // The intersection of this call's ring interiors is the innermost one, which this call
      // leaves untouched.
      inner = firstInner ? in : IntersectRect(inner, in);
      firstInner = false;
    } else {
      if (Draw) {
        if (columns)
          fill(d, 0, d + 1, H);
        else
          fill(0, d, W, d + 1);
      }
      lines_.push_back(d);
    }
  }
  if (style != 2 && !lines_.empty()) {
    // The widest band between lines of this call stays as it is.
    std::sort(lines_.begin(), lines_.end());
    int gapFrom = 0, gapTo = 0;
    for (std::size_t i = 1; i < lines_.size(); ++i)
      if (lines_[i] - lines_[i - 1] - 1 > gapTo - gapFrom) {
        gapFrom = lines_[i - 1] + 1;
        gapTo = lines_[i];
      }
    const int lo = lines_.front(), hi = lines_.back() + 1;
    update = columns ? TRect{lo, 0, hi, H} : TRect{0, lo, W, hi};
    if (gapTo > gapFrom) inner = columns ? TRect{gapFrom, 0, gapTo, H} : TRect{0, gapFrom, W, gapTo};
  }
  Data.UpdateRect = update;
  // An empty inner rectangle is normalized to {}.
  Data.UnUpdateRect = inner.IsEmpty() ? TRect{} : inner;
  if (style == 2 && RecordRects && Data.DirtyRects && !lines_.empty())
    AddRingRects(*Data.DirtyRects, lines_, W, H);
}

void RegisterTeIntrlc() {
  RegisterTransitionClass<TInterlacedTransition>();
}

}  // namespace lumetra
