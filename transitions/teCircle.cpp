/*
 * Builds the circle transition's masks. Initialize draws the run's style choice, fixes the centre
 * with CentreOf, then initializes the masked base. PaintMask sets the update rectangle to the
 * square about the changing ring and the un-update rectangle to the inscribed square inside it,
 * and records ring dirty rectangles on request. It then fills the disc at once, or, when smoothing
 * with AnnulusPainting, queues it in pending_. FlushDiscs paints queued discs around each frame
 * and when a region-only call arrives.
 */
#include "transitions/teCircle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/pixels/MaskRaster.h"
#include "platform/pixels/Rounding.h"
#include "transitions/teMaskChoice.h"
#include "transitions/teMskWk.h"

namespace lumetra {

TCircleTransition::TCircleTransition() {
  SetStyleCount(3);
  ParameterTable().SetDefaults(*this);
}

const TTEParameterTable& TCircleTransition::ParameterTable() {
  // AnnulusPainting defaults to true; the table chains to the masked base's parameters.
  static constexpr TTEParameter items[] = {TECopiedOnly<&TCircleTransition::AnnulusPainting>(true)};
  static const TTEParameterTable table{&TMaskedTransition::ParameterTable(), items,
                                       TEIsKind<TCircleTransition>};
  return table;
}

std::uint16_t TCircleTransition::GetReversedSubStyle(std::uint16_t Style, std::uint16_t SubStyle) const {
  // Style 1 swaps sub-styles 1 and 2; styles 2 and 3 swap each sub-style 1..4 with the one of the
  // same centre in 5..8, e.g. 3 with 7; other values pass through.
  if (Style == 1) return SubStyle == 1 ? 2 : SubStyle == 2 ? 1 : SubStyle;
  if ((Style == 2 || Style == 3) && SubStyle >= 1 && SubStyle <= 8)
    return std::uint16_t(SubStyle <= 4 ? SubStyle + 4 : SubStyle - 4);
  return SubStyle;
}

std::uint16_t TCircleTransition::GetSubStyleCount(std::uint16_t Style) const {
  switch (Style) {
    case 1:
      return 2;
    case 2:
    case 3:
      return 8;
    default:
      return 0;
  }
}

bool TCircleTransition::IsShrinking(std::uint16_t Style, std::uint16_t SubStyle) {
  // Style 1 shrinks only for sub-style 2; the other styles shrink for sub-styles 5 and up.
  return Style == 1 ? SubStyle == 2 : SubStyle >= 5;
}

bool TCircleTransition::InvertsMask() const {
  const auto [style, sub] = PeekRunChoice(*this);
  return IsShrinking(style, sub);
}

std::uint16_t TCircleTransition::GetCapabilities(TTETransitionDevice* Device) const {
  return std::uint16_t(TMaskedTransition::GetCapabilities(Device) | tecThreadSafe |
                       (AnnulusPainting ? tecDirtyRects : 0));
}

void TCircleTransition::AddRingRects(TTEDirtyRects& Rects, TPoint C, int Outer, int Inner, int Width,
                                     int Height) {
  if (Outer <= 0 || Width <= 0 || Height <= 0) return;
  const double ro = Outer + 1.0, ri = Inner - 1.0;  // a pixel of margin either way
  const int yFrom = std::max(0, C.Y - Outer - 1), yTo = std::min(Height, C.Y + Outer + 1);
  // Bands start on multiples of RingBand: with yFrom 13 and RingBand 8 the loop starts at 8, and
  // the first band covers rows 13..15.
  for (int y0 = yFrom / RingBand * RingBand; y0 < yTo; y0 += RingBand) {
    const int a = std::max(y0, yFrom), b = std::min(y0 + RingBand, yTo);  // rows [a, b)
    // Distances of the band's row centres from the centre: nearest and farthest.
    const double d0 = a + 0.5 - C.Y, d1 = b - 0.5 - C.Y;
    // A band that straddles the centre row is nearest at distance 0, which gives it the widest
    // outer span.
    const double dNear = (d0 <= 0 && d1 >= 0) ? 0.0 : std::min(std::abs(d0), std::abs(d1));
    const double dFar = std::max(std::abs(d0), std::abs(d1));
    if (dNear >= ro) continue;
    const double outerHalf = std::sqrt(ro * ro - dNear * dNear);
    // The outer span at the nearest row covers every row of the band, and it is widened by a pixel
    // and snapped outward. For example, C.X 100 and outerHalf 50.3 give left 48 → 32 and right 152
    // → 160.
    int left = AlignDown(int(std::floor(C.X - outerHalf)) - 1, 32);
    int right = AlignUp(int(std::ceil(C.X + outerHalf)) + 1, 32);
    int holeLeft = 0, holeRight = 0;
    // The hole is taken at the farthest row so it stays inside the inner circle on every row of
    // the band, and it is snapped inward.
    if (ri > 0 && dFar < ri) {
      const double innerHalf = std::sqrt(ri * ri - dFar * dFar);
      holeLeft = AlignUp(int(std::ceil(C.X - innerHalf)), 32);
      holeRight = AlignDown(int(std::floor(C.X + innerHalf)), 32);
    }
    // The band is split only when the hole is at least one grid cell wide and lies strictly inside
    // the outer span; otherwise one rectangle covers it.
    if (holeRight - holeLeft >= 32 && holeLeft > left && holeRight < right) {
      Rects.AddRect({left, a, holeLeft, b});
      Rects.AddRect({holeRight, a, right, b});
    } else {
      Rects.AddRect({left, a, right, b});
    }
  }
}

TPoint TCircleTransition::CentreOf(std::uint16_t Style, std::uint16_t SubStyle, int W, int H) {
  // For example, sub-styles 3 and 7 both give corner 2.
  const int corner = (SubStyle - 1) % 4;  // growing and shrinking sub-styles share their centres
  if (Style == 2) {
    // Corner 0 is (0,0), corner 1 is (W,H), corner 2 is (0,H) and corner 3 is (W,0).
    static constexpr int cx[4] = {0, 1, 0, 1}, cy[4] = {0, 1, 1, 0};
    return {cx[corner] * W, cy[corner] * H};
  }
  if (Style == 3) {
    switch (corner) {
      case 0:
        return {0, H / 2};
      case 1:
        return {W, H / 2};
      case 2:
        return {W / 2, 0};
      default:
        return {W / 2, H};
    }
  }
  return {W / 2, H / 2};
}

int TCircleTransition::FramesOf(std::uint16_t Style, std::uint16_t SubStyle, int W, int H) {
  // The step count is the rounded distance from the centre to the farthest corner, plus one. For
  // example, style 2 on 300x400 gives 500 + 1 = 501.
  auto radius = [](double a, double b) { return Round(std::sqrt(a * a + b * b)) + 1; };
  if (Style == 2) return radius(W, H);
  if (Style == 3) return ((SubStyle - 1) % 4 < 2) ? radius(H / 2, W) : radius(H, W / 2);
  return radius(H / 2, W / 2);
}

TRect TCircleTransition::InnerRect(TPoint C, int R) {
  if (R <= 0) return {};
  // The shrink is R less the inscribed square's half-side, plus a pixel. For R 10: 100/2 = 50,
  // sqrt gives 7, shrink 4, so the rect spans C±6. The 64-bit product keeps R*R from overflowing.
  const int shrink = R - Round(std::sqrt(double((std::int64_t(R) * R) / 2))) + 1;
  const TRect r{C.X - R + shrink, C.Y - R + shrink, C.X + R - shrink, C.Y + R - shrink};
  return r.IsEmpty() ? TRect{} : r;
}

void TCircleTransition::Initialize(TTETransitionData& Data, int& Frames) {
  // The choice is drawn first so that PeekRunChoice, and the centre taken from it, belong to this
  // run.
  DrawRunChoice(*this, Data);
  pending_.clear();
  const auto [style, sub] = PeekRunChoice(*this);
  centre_ = CentreOf(style, sub, Data.Width, Data.Height);
  TMaskedTransition::Initialize(Data, Frames);
  // Ring rectangles snapped to the 32 grid can reach past the picture, so bounds are set to it.
  if (Data.DirtyRects) {
    Data.DirtyRects->CheckBounds = true;
    Data.DirtyRects->Bounds = TRect{0, 0, Data.Width, Data.Height};
  }
}

void TCircleTransition::Finalize(TTETransitionData& Data) {
  pending_.clear();
  TMaskedTransition::Finalize(Data);
}

int TCircleTransition::CountFrames(TTETransitionData& Data) {
  if (Data.Width <= 0 || Data.Height <= 0) return 0;
  return FramesOf(GetEffectiveStyle(), GetEffectiveSubStyle(), Data.Width, Data.Height);
}

void TCircleTransition::ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) {
  // Flushing on both sides of the base frame means no disc queued earlier survives into it, and
  // none is left queued after it.
  FlushDiscs();
  TMaskedTransition::ExecuteFrame(Data, CurrentFrame, Step, PrevFrame);
  FlushDiscs();
}

void TCircleTransition::FlushDiscs() {
  // Every disc is painted over the one before it; a pixel keeps the grey of the last disc that
  // covers it, so a disc needs painting only where the next one does not reach. Row by row, each
  // disc's span is found once and serves as the outer edge of its ring and the hole of the ring
  // before it.
  std::size_t from = 0;
  while (from < pending_.size()) {
    std::size_t to = from + 1;  // discs [from, to) go to one mask
    while (to < pending_.size() && pending_[to].Mask == pending_[from].Mask) ++to;
    TMaskCanvas canvas(pending_[from].Mask->Bitmap);
    // The group's rows run from the highest to the lowest reach of its discs, clipped to the mask.
    int top = INT32_MAX, bottom = INT32_MIN;
    for (std::size_t i = from; i < to; ++i) {
      top = std::min(top, centre_.Y - pending_[i].Radius);
      bottom = std::max(bottom, centre_.Y + pending_[i].Radius);
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, canvas.Mask().Height());
    const int cx = centre_.X, cy = centre_.Y;
    for (int y = top; y < bottom; ++y) {
      std::int64_t x0 = 0, x1 = 0;
      bool has =
          pending_[from].Radius > 0 && TMaskCanvas::DiscRowSpan(cx, cy, pending_[from].Radius, y, x0, x1);
      for (std::size_t i = from; i < to; ++i) {
        std::int64_t n0 = 0, n1 = 0;
        const bool next = i + 1 < to && pending_[i + 1].Radius > 0 &&
                          TMaskCanvas::DiscRowSpan(cx, cy, pending_[i + 1].Radius, y, n0, n1);
        // When the next disc covers part of this one's span, only the parts outside it are filled.
        // For example, spans 10..90 and 20..80 give 10..20 and 80..90.
        if (has) {
          canvas.Value = pending_[i].Grey;
          if (!next) {
            canvas.FillSpan(y, x0, x1);
          } else {
            canvas.FillSpan(y, x0, std::min(x1, n0));
            canvas.FillSpan(y, std::max(x0, n1), x1);
          }
        }
        has = next;
        x0 = n0;
        x1 = n1;
      }
    }
    from = to;
  }
  pending_.clear();
}

void TCircleTransition::PaintMask(TTEMask& Mask, int CurrentFrame, int Step, int PrevFrame,
                                  TTETransitionData& Data, bool Draw, bool RecordRects) {
  const auto [style, sub] = PeekRunChoice(*this);
  const TPoint c = centre_;
  const int F = MaskFrames, f = CurrentFrame;
  int R, outer, inner;
  // The changing ring runs from inner to outer. When growing with f 40 and Step 5, it is radii 35
  // to 40. When shrinking, it spans from the current radius F - f out to F - PrevFrame + Step.
  if (IsShrinking(style, sub)) {
    R = std::max(F - f, 0);
    outer = F - PrevFrame + Step;
    inner = R;
  } else {
    R = f;
    outer = R;
    inner = f - Step;
  }
  Data.UpdateRect = {c.X - outer, c.Y - outer, c.X + outer, c.Y + outer};
  Data.UnUpdateRect = InnerRect(c, inner);
  if (RecordRects && Data.DirtyRects)
    AddRingRects(*Data.DirtyRects, c, outer, inner, Data.Width, Data.Height);
  // Without drawing, only the update regions and dirty rectangles are produced.
  if (!Draw) {
    // The region of a smoothing frame is asked for after all its discs: they are due now.
    FlushDiscs();
    return;
  }
  if (Smoothing && AnnulusPainting) {
    // The disc keeps the pen's grey as it is now; FlushDiscs paints it later.
    pending_.push_back({&Mask, R, Mask.Pen});
    return;
  }
  if (R > 0) {
    TMaskCanvas canvas(Mask.Bitmap);
    canvas.Value = Mask.Pen;
    canvas.FillDisc(c.X, c.Y, R);
  }
}

void RegisterTeCircle() {
  RegisterTransitionClass<TCircleTransition>();
}

}  // namespace lumetra
