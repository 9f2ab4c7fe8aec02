#include "transitions/teCircle.h"

#include <algorithm>
#include <cmath>

#include "platform/pixels/MaskRaster.h"
#include "platform/pixels/Rounding.h"
#include "transitions/teMaskChoice.h"

namespace lumetra {

TCircleTransition::TCircleTransition() {
  SetStyleCount(3);
}

std::uint16_t TCircleTransition::GetReversedSubStyle(std::uint16_t Style, std::uint16_t SubStyle) const {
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
  return Style == 1 ? SubStyle == 2 : SubStyle >= 5;
}

bool TCircleTransition::InvertsMask() const {
  const auto [style, sub] = PeekRunChoice(*this);
  return IsShrinking(style, sub);
}

std::uint16_t TCircleTransition::GetCapabilities(TTETransitionDevice* Device) const {
  return std::uint16_t(TMaskedTransition::GetCapabilities(Device) | tecThreadSafe);
}

void TCircleTransition::Assign(const TTransitionEffect& Source) {
  TMaskedTransition::Assign(Source);
  if (auto* s = dynamic_cast<const TCircleTransition*>(&Source)) AnnulusPainting = s->AnnulusPainting;
}

TPoint TCircleTransition::CentreOf(std::uint16_t Style, std::uint16_t SubStyle, int W, int H) {
  const int corner = (SubStyle - 1) % 4;  // growing and shrinking sub-styles share their centres
  if (Style == 2) {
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
  auto radius = [](double a, double b) { return Round(std::sqrt(a * a + b * b)) + 1; };
  if (Style == 2) return radius(W, H);
  if (Style == 3) return ((SubStyle - 1) % 4 < 2) ? radius(H / 2, W) : radius(H, W / 2);
  return radius(H / 2, W / 2);
}

TRect TCircleTransition::InnerRect(TPoint C, int R) {
  if (R <= 0) return {};
  const int shrink = R - Round(std::sqrt(double((std::int64_t(R) * R) / 2))) + 1;
  const TRect r{C.X - R + shrink, C.Y - R + shrink, C.X + R - shrink, C.Y + R - shrink};
  return r.IsEmpty() ? TRect{} : r;
}

void TCircleTransition::Initialize(TTETransitionData& Data, int& Frames) {
  DrawRunChoice(*this, Data);
  pending_.clear();
  const auto [style, sub] = PeekRunChoice(*this);
  centre_ = CentreOf(style, sub, Data.Width, Data.Height);
  TMaskedTransition::Initialize(Data, Frames);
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
  FlushDiscs();
  TMaskedTransition::ExecuteFrame(Data, CurrentFrame, Step, PrevFrame);
  FlushDiscs();
}

void TCircleTransition::FlushDiscs() {
  // Every disc is painted over the one before it; a pixel keeps the grey of the last disc that
  // covers it, so a disc needs painting only where the next one does not reach.
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const TPendingDisc& d = pending_[i];
    TMaskCanvas canvas(d.Mask->Bitmap);
    canvas.Value = d.Grey;
    const TRect outer{centre_.X - d.Radius, centre_.Y - d.Radius, centre_.X + d.Radius, centre_.Y + d.Radius};
    if (i + 1 < pending_.size() && pending_[i + 1].Mask == d.Mask) {
      const int r = pending_[i + 1].Radius;
      canvas.FillEllipseRing(
          outer, r > 0 ? TRect{centre_.X - r, centre_.Y - r, centre_.X + r, centre_.Y + r} : TRect{});
    } else if (d.Radius > 0) {
      canvas.FillEllipse(outer);
    }
  }
  pending_.clear();
}

void TCircleTransition::PaintMask(TTEMask& Mask, int CurrentFrame, int Step, int PrevFrame,
                                  TTETransitionData& Data, bool Draw, bool /*RecordRects*/) {
  const auto [style, sub] = PeekRunChoice(*this);
  const TPoint c = centre_;
  const int F = MaskFrames, f = CurrentFrame;
  int R;
  if (IsShrinking(style, sub)) {
    R = std::max(F - f, 0);
    const int big = F - PrevFrame + Step;
    Data.UpdateRect = {c.X - big, c.Y - big, c.X + big, c.Y + big};
    Data.UnUpdateRect = InnerRect(c, R);
  } else {
    R = f;
    Data.UpdateRect = {c.X - R, c.Y - R, c.X + R, c.Y + R};
    Data.UnUpdateRect = InnerRect(c, f - Step);
  }
  if (!Draw) {
    // The region of a smoothing frame is asked for after all its discs: they are due now.
    FlushDiscs();
    return;
  }
  if (Smoothing && AnnulusPainting) {
    pending_.push_back({&Mask, R, Mask.Pen});
    return;
  }
  if (R > 0) {
    TMaskCanvas canvas(Mask.Bitmap);
    canvas.Value = Mask.Pen;
    canvas.FillDisc(c.X, c.Y, R);
  }
}

void RegisterteCircle() {
  RegisterTransitionClass<TCircleTransition>();
}

}  // namespace lumetra
