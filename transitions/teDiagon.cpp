#include "transitions/teDiagon.h"

#include <algorithm>

#include "transitions/teMaskChoice.h"

namespace lumetra {

TDiagonalTransition::TDiagonalTransition() {
  SetStyleCount(2);
}

std::uint16_t TDiagonalTransition::GetReversedSubStyle(std::uint16_t Style, std::uint16_t SubStyle) const {
  if (Style == 1) {
    switch (SubStyle) {
      case 1:
        return 2;
      case 2:
        return 1;
      case 3:
        return 4;
      case 4:
        return 3;
    }
  } else if (Style == 2) {
    switch (SubStyle) {
      case 1:
        return 3;
      case 3:
        return 1;
      case 2:
        return 4;
      case 4:
        return 2;
    }
  }
  return SubStyle;
}

bool TDiagonalTransition::UsesSmoothing(TTETransitionDevice& Device) const {
  // Before the run's random style is drawn, smoothing is possible: the bitmaps are then made
  // 32-bit and 8-pixel aligned, which suits both cases.
  return TMaskedTransition::UsesSmoothing(Device) && PeekRunChoice(*this).first != 2;
}

bool TDiagonalTransition::FillsMaskAfterFrame(TTETransitionDevice&) const {
  return !Smoothing;
}

std::uint16_t TDiagonalTransition::GetCapabilities(TTETransitionDevice* Device) const {
  return std::uint16_t(TMaskedTransition::GetCapabilities(Device) | tecDirtyRects | tecThreadSafe);
}

void TDiagonalTransition::Initialize(TTETransitionData& Data, int& Frames) {
  DrawRunChoice(*this, Data);
  TMaskedTransition::Initialize(Data, Frames);
  if (Data.DirtyRects) {
    Data.DirtyRects->CheckBounds = true;
    Data.DirtyRects->Bounds = TRect{0, 0, Data.Width, Data.Height};
  }
}

int TDiagonalTransition::CountFrames(TTETransitionData& Data) {
  if (Data.Width <= 0 || Data.Height <= 0) return 0;
  return Data.Width + Data.Height - 1;
}

int TDiagonalTransition::LineOfStep(std::uint16_t Style, std::uint16_t SubStyle, int F, int j) {
  if (j < 1 || j > F) return 0;
  if (Style == 2) {
    // Sub-styles 3 and 4 are 1 and 2 played backwards: two sweeps from the middle outward.
    if (SubStyle >= 3) j = F + 1 - j;
    const int k = (j & 1) ? (j + 1) / 2 : F + 1 - j / 2;
    return (SubStyle == 1 || SubStyle == 3) ? k : -k;
  }
  switch (SubStyle) {
    case 1:
      return j;
    case 2:
      return F + 1 - j;
    case 3:
      return -j;
    case 4:
      return -(F + 1 - j);
    default:
      return 0;
  }
}

void TDiagonalTransition::PaintMask(TTEMask& Mask, int CurrentFrame, int Step, int PrevFrame,
                                    TTETransitionData& Data, bool Draw, bool RecordRects) {
  const std::uint16_t style = GetEffectiveStyle(), sub = GetEffectiveSubStyle();
  const int W = Data.Width, H = Data.Height, F = W + H - 1;
  TGreyBitmap& m = Mask.Bitmap;
  const int mw = std::min(W, m.Width()), mh = std::min(H, m.Height());
  const std::uint8_t pen = Mask.Pen;

  // x range of line k, and y of x on it.
  auto span = [&](int k, int& x0, int& x1) {  // [x0, x1]
    if (k > 0) {
      x0 = std::max(0, k - 1 - (H - 1));
      x1 = std::min(W - 1, k - 1);
    } else {
      x0 = std::max(0, -k - H);
      x1 = std::min(W - 1, -k - H + H - 1);
    }
  };
  auto yOf = [&](int k, int x) { return k > 0 ? k - 1 - x : x - (-k - H); };

  lines_.clear();
  TRect update{};
  for (int j = std::max(PrevFrame + 1, CurrentFrame - Step + 1); j <= CurrentFrame; ++j) {
    const int k = LineOfStep(style, sub, F, j);
    if (k == 0) continue;
    int x0, x1;
    span(k, x0, x1);
    if (x0 > x1) continue;
    lines_.push_back(k);
    const int ya = yOf(k, x0), yb = yOf(k, x1);
    update = UnionRect(update, TRect{x0, std::min(ya, yb), x1 + 1, std::max(ya, yb) + 1});
    if (Draw)
      for (int x = x0; x <= x1; ++x) {
        const int y = yOf(k, x);
        if (x < mw && y >= 0 && y < mh) m.ScanLine(y)[x] = pen;
      }
  }
  Data.UpdateRect = update;
  Data.UnUpdateRect = {};
  if (!RecordRects || !Data.DirtyRects || lines_.empty()) return;

  // Each run of neighbouring lines is a band; it is covered column block by column block with
  // the band's rows in that block. The blocks lie on a fixed grid, so the rectangles of one band
  // never overlap (a pixel is faded once per frame).
  std::sort(lines_.begin(), lines_.end());
  std::size_t i = 0;
  while (i < lines_.size()) {
    std::size_t e = i;
    while (e + 1 < lines_.size() && lines_[e + 1] == lines_[e] + 1) ++e;
    const int ka = lines_[i], kb = lines_[e];
    // The band's pixels: c0 <= x + y <= c1 (anti-diagonals) or c0 <= x - y <= c1 (diagonals).
    const bool anti = ka > 0;
    const int c0 = anti ? ka - 1 : -kb - H, c1 = anti ? kb - 1 : -ka - H;
    const int xmin = anti ? std::max(0, c0 - (H - 1)) : std::max(0, c0);
    const int xmax = anti ? std::min(W - 1, c1) : std::min(W - 1, c1 + H - 1);
    for (int bx = xmin / DirtyGrain * DirtyGrain; bx <= xmax; bx += DirtyGrain) {
      const int xa = std::max(bx, xmin), xb = std::min(bx + DirtyGrain - 1, xmax);
      int ya, yb;
      if (anti) {
        ya = c0 - xb;
        yb = c1 - xa;
      } else {
        ya = xa - c1;
        yb = xb - c0;
      }
      ya = std::max(ya, 0);
      yb = std::min(yb, H - 1);
      if (ya <= yb) Data.DirtyRects->AddRect(TRect{xa, ya, xb + 1, yb + 1});
    }
    i = e + 1;
  }
}

void RegisterTeDiagon() {
  RegisterTransitionClass<TDiagonalTransition>();
}

}  // namespace lumetra
