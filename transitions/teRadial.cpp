#include "transitions/teRadial.h"

#include <algorithm>
#include <cmath>

#include "platform/pixels/MaskRaster.h"
#include "transitions/teMaskChoice.h"

namespace lumetra {

namespace {

// The hands: about the picture's centre (A to D, starting at the top, right, bottom and left
// middles), about an edge's middle (L, R, T, Bo) and about a corner (TL, TR, BL, BR).
enum THandKind { hA, hB, hC, hD, hL, hR, hT, hBo, hTL, hTR, hBL, hBR };

// A hand in a sub-style: at step j it has passed index A * j + B; Parity 1 makes it move on odd
// steps only (index (j + 1) / 2), Parity 2 on even steps only (index j / 2).
struct THandTerm {
  THandKind Kind;
  int A, B;
  int Parity = 0;
};

struct TPlan {
  THandTerm Hands[4];
  int Count = 0;
  int Reflect = 0;  // when not 0, step j plays as step Reflect - j
  void Add(THandKind k, int a, int b, int parity = 0) { Hands[Count++] = {k, a, b, parity}; }
};

enum TPairKind { pkForward, pkBackward, pkConverging };

}  // namespace

TRadialTransition::TRadialTransition() {
  SetStyleCount(7);
  ParameterTable().SetDefaults(*this);
}

const TTEParameterTable& TRadialTransition::ParameterTable() {
  static constexpr TTEParameter items[] = {TECopiedOnly<&TRadialTransition::BandedRegions>(true)};
  static const TTEParameterTable table{&TMaskedTransition::ParameterTable(), items,
                                       TEIsKind<TRadialTransition>};
  return table;
}

std::uint16_t TRadialTransition::GetReversedSubStyle(std::uint16_t Style, std::uint16_t SubStyle) const {
  const int count = GetSubStyleCount(Style);
  if (SubStyle < 1 || SubStyle > count) return SubStyle;
  return std::uint16_t(SubStyle % 2 ? SubStyle + 1 : SubStyle - 1);
}

std::uint16_t TRadialTransition::GetSubStyleCount(std::uint16_t Style) const {
  switch (Style) {
    case 0:
      return 0;
    case 5:
    case 7:
      return 16;
    default:
      return Style <= 7 ? 8 : 0;
  }
}

bool TRadialTransition::FillsMaskAfterFrame(TTETransitionDevice&) const {
  return !Smoothing;
}

std::uint16_t TRadialTransition::GetCapabilities(TTETransitionDevice* Device) const {
  return std::uint16_t(TMaskedTransition::GetCapabilities(Device) | tecDirtyRects | tecThreadSafe);
}

void TRadialTransition::SetGeometry(int Width, int Height) {
  Wp = Width % 2 == 0 ? Width + 1 : Width;
  Hp = Height % 2 == 0 ? Height + 1 : Height;
  Cx = Wp / 2;
  Cy = Hp / 2;
  P = 2 * (Wp + Hp + 2);
}

int TRadialTransition::Wrap(int Position) const {
  if (P <= 0) return 1;
  return ((Position - 1) % P + P) % P + 1;
}

TPoint TRadialTransition::PointOf(int Position) const {
  const int p = Wrap(Position);
  if (p <= Wp + 1) return {p - 2, -1};
  if (p <= Wp + Hp + 2) return {Wp, p - Wp - 3};
  if (p <= 2 * Wp + Hp + 3) return {2 * Wp + Hp + 3 - p, Hp};
  return {-1, 2 * Wp + 2 * Hp + 4 - p};
}

int TRadialTransition::CornerPosition(TCorner C) const {
  switch (C) {
    case cnTopLeft:
      return 1;
    case cnTopRight:
      return Wp + 2;
    case cnBottomRight:
      return Wp + Hp + 3;
    default:
      return 2 * Wp + Hp + 4;
  }
}

namespace {

// The centre hand kind of styles 4 to 7 (edge middles and corners).
THandKind CentreKind(std::uint16_t Style, std::uint16_t Sub) {
  static constexpr THandKind edges[4] = {hL, hR, hT, hBo};
  static constexpr THandKind corners[4] = {hTL, hTR, hBL, hBR};
  const int group = (Style == 4 || Style == 6) ? (Sub - 1) / 2 : (Sub - 1) / 4;
  return (Style == 4 || Style == 5) ? edges[std::clamp(group, 0, 3)] : corners[std::clamp(group, 0, 3)];
}

}  // namespace

void TRadialTransition::Initialize(TTETransitionData& Data, int& Frames) {
  DrawRunChoice(*this, Data);
  SetGeometry(Data.Width, Data.Height);
  const auto [style, sub] = PeekRunChoice(*this);
  CornerEnabled = {true, true, true, true};
  if (style >= 4 && style <= 7) {
    auto& e = CornerEnabled;
    switch (CentreKind(style, sub)) {
      case hL:
        e[cnTopLeft] = e[cnBottomLeft] = false;
        break;
      case hR:
        e[cnTopRight] = e[cnBottomRight] = false;
        break;
      case hT:
        e[cnTopLeft] = e[cnTopRight] = false;
        break;
      case hBo:
        e[cnBottomLeft] = e[cnBottomRight] = false;
        break;
      case hTL:
        e = {false, false, true, false};
        break;
      case hTR:
        e = {false, false, false, true};
        break;
      case hBL:
        e = {false, true, false, false};
        break;
      case hBR:
        e = {true, false, false, false};
        break;
      default:
        break;
    }
  }
  TMaskedTransition::Initialize(Data, Frames);
  // The edge and corner hands are placed by the pass's frame count, and their backward and paired
  // forms pass positions of their sweep in the frames after the mask steps: those frames paint too.
  if (Smoothing && style >= 4) MaskFrames = Frames;
  if (Data.DirtyRects) {
    Data.DirtyRects->CheckBounds = true;
    Data.DirtyRects->Bounds = TRect{0, 0, Data.Width, Data.Height};
  }
}

int TRadialTransition::CountFrames(TTETransitionData& Data) {
  if (Data.Width <= 0 || Data.Height <= 0) return 0;
  const std::uint16_t style = GetEffectiveStyle(), sub = GetEffectiveSubStyle();
  switch (style) {
    case 1:
      return P;
    case 2:
      return Smoothing ? P / 2 : P;
    case 3:
      // Four hands of which two share a start: one more step, or the position where the other
      // two meet would never be reached.
      return P / 4 + (sub >= 5 ? 1 : 0);
    case 4:
      return sub <= 4 ? P - Hp : P - Wp;
    case 5: {
      const int m = sub <= 8 ? P - Hp : P - Wp;
      return Smoothing ? m / 2 : m;
    }
    case 6:
      return P / 2;
    case 7:
      return Smoothing ? P / 4 : P / 2;
    default:
      return P;
  }
}

void TRadialTransition::CollectHands(std::uint16_t Style, std::uint16_t Sub, int j1, int j2, int F) {
  TPlan plan;
  const int fwd = 0, bwd = P + 2, late = P + 1;  // B of centre hands (A is +1, -1, -1)
  const bool hard = !Smoothing;
  auto centre = [&](THandKind k, bool forward, bool delayed = false, int parity = 0) {
    plan.Add(k, forward ? 1 : -1, forward ? fwd : delayed ? late : bwd, parity);
  };
  switch (Style) {
    case 1:
      centre(THandKind(hA + (Sub - 1) / 2), Sub % 2 == 1);
      break;
    case 2: {
      int s = Sub;
      if (hard && s % 2 == 0) {
        // The backward sub-styles play the one before them exactly backwards, so both hands
        // still reach every position.
        plan.Reflect = P + 1;
        --s;
      }
      const int p1 = hard ? 1 : 0, p2 = hard ? 2 : 0;
      switch (s) {
        case 1:
          centre(hA, true, false, p1), centre(hC, true, false, p2);
          break;
        case 2:
          centre(hA, false, false, p1), centre(hC, false, false, p2);
          break;
        case 3:
          centre(hB, true, false, p1), centre(hD, true, false, p2);
          break;
        case 4:
          centre(hB, false, false, p1), centre(hD, false, false, p2);
          break;
        case 5:
          centre(hA, true, false, p1), centre(hA, false, true, p2);
          break;
        case 6:
          centre(hC, true, false, p1), centre(hC, false, true, p2);
          break;
        case 7:
          centre(hB, true, false, p1), centre(hB, false, true, p2);
          break;
        default:
          centre(hD, true, false, p1), centre(hD, false, true, p2);
          break;
      }
      break;
    }
    case 3:
      switch (Sub) {
        case 1:
          centre(hA, true), centre(hB, true), centre(hC, true), centre(hD, true);
          break;
        case 2:
          centre(hA, false), centre(hB, false), centre(hC, false), centre(hD, false);
          break;
        case 3:
          centre(hA, true), centre(hA, false, true), centre(hC, true), centre(hC, false, true);
          break;
        case 4:
          centre(hB, true), centre(hB, false, true), centre(hD, true), centre(hD, false, true);
          break;
        case 5:
          centre(hA, true), centre(hC, false), centre(hD, true), centre(hD, false);
          break;
        case 6:
          centre(hA, false), centre(hB, true), centre(hB, false), centre(hC, true);
          break;
        case 7:
          centre(hA, true), centre(hA, false), centre(hB, true), centre(hD, false);
          break;
        default:
          centre(hD, true), centre(hB, false), centre(hC, true), centre(hC, false);
          break;
      }
      break;
    case 4:
    case 6: {
      // Odd sub-styles of style 4 turn L, R-, T-, Bo the listed way: 1 L+, 2 L-, 3 R-, 4 R+,
      // 5 T-, 6 T+, 7 Bo+, 8 Bo-; style 6 likewise with TL+, TL-, TR-, TR+, BL+, BL-, BR+, BR-.
      static constexpr bool forward4[9] = {true, true, false, false, true, false, true, true, false};
      static constexpr bool forward6[9] = {true, true, false, false, true, true, false, true, false};
      const int s = std::clamp<int>(Sub, 0, 8);
      if (Style == 4 ? forward4[s] : forward6[s])
        plan.Add(CentreKind(Style, Sub), 1, 0);
      else
        plan.Add(CentreKind(Style, Sub), -1, F + 2);
      break;
    }
    default: {  // 5 and 7: pairs of hands about one centre
      static constexpr TPairKind pairs5[17] = {
          pkForward,    pkForward,    pkBackward,   pkConverging, pkConverging, pkBackward,
          pkBackward,   pkConverging, pkConverging, pkBackward,   pkForward,    pkConverging,
          pkConverging, pkForward,    pkForward,    pkConverging, pkConverging};
      static constexpr bool reflected5[17] = {false, false, false, false, true,  false, true,  false, true,
                                              false, false, false, true,  false, true,  false, true};
      static constexpr TPairKind pairs7[8] = {pkForward, pkConverging, pkBackward, pkConverging,
                                              pkForward, pkConverging, pkForward,  pkConverging};
      const int s = std::clamp<int>(Sub, 1, 16);
      const TPairKind kind = Style == 5 ? pairs5[s] : pairs7[(s - 1) / 2];
      // Played backwards: with a hard edge exactly backwards (every position is still reached
      // by the two alternating hands); while smoothing, shifted by the frame the grey scale adds.
      if (Style == 5 ? reflected5[s] : s % 2 == 0) plan.Reflect = hard ? F + 1 : F + 2;
      const THandKind k = CentreKind(Style, Sub);
      const bool corner = Style == 7;
      if (hard) {
        // Turns: odd steps move the first hand, even steps the second, each half as often.
        const int half = corner ? (F + 1) / 2 : (k == hL || k == hR) ? Wp + 2 + Cy : Hp + Cx + 2;
        const int back = corner ? 1 : 2;
        switch (kind) {
          case pkForward:
            plan.Add(k, 1, 0, 1), plan.Add(k, 1, half, 2);
            break;
          case pkBackward:
            plan.Add(k, -1, half + back, 1), plan.Add(k, -1, 2 * half + back, 2);
            break;
          default:
            plan.Add(k, 1, 0, 1), plan.Add(k, -1, 2 * half + back, 2);
            break;
        }
      } else {
        switch (kind) {
          case pkForward:
            plan.Add(k, 1, 0), plan.Add(k, 1, F + 1);
            break;
          case pkBackward:
            plan.Add(k, -1, corner ? F + 2 : F + 3), plan.Add(k, -1, 2 * F + 3);
            break;
          default:
            plan.Add(k, 1, 0), plan.Add(k, -1, 2 * F + 3);
            break;
        }
      }
      break;
    }
  }

  if (plan.Reflect != 0) {
    const int a = plan.Reflect - j2, b = plan.Reflect - j1;
    j1 = a;
    j2 = b;
  }
  hands_.clear();
  for (int h = 0; h < plan.Count; ++h) {
    const THandTerm& t = plan.Hands[h];
    int i1 = j1, i2 = j2;
    if (t.Parity == 1) {
      const int o1 = (j1 & 1) ? j1 : j1 + 1, o2 = (j2 & 1) ? j2 : j2 - 1;
      if (o1 > o2) continue;
      i1 = (o1 + 1) / 2;
      i2 = (o2 + 1) / 2;
    } else if (t.Parity == 2) {
      const int e1 = (j1 & 1) ? j1 + 1 : j1, e2 = (j2 & 1) ? j2 - 1 : j2;
      if (e1 > e2) continue;
      i1 = e1 / 2;
      i2 = e2 / 2;
    }
    const int x1 = t.A * i1 + t.B, x2 = t.A * i2 + t.B;
    TPoint c;
    int start;
    switch (t.Kind) {
      case hA:
        c = {Cx, Cy}, start = Wp / 2 + 2;
        break;
      case hB:
        c = {Cx, Cy}, start = Wp / 2 + 2 + P / 4;
        break;
      case hC:
        c = {Cx, Cy}, start = Wp + Hp + Wp / 2 + 4;
        break;
      case hD:
        c = {Cx, Cy}, start = 2 * Wp + Hp + (Hp - 1) / 2 + 5;
        break;
      case hL:
        c = {-1, Cy}, start = 1;
        break;
      case hR:
        c = {Wp, Cy}, start = Wp + Hp + 3;
        break;
      case hT:
        c = {Cx, -1}, start = Wp + 2;
        break;
      case hBo:
        c = {Cx, Hp}, start = 2 * Wp + Hp + 4;
        break;
      case hTL:
        c = {-1, -1}, start = Wp + 2;
        break;
      case hTR:
        c = {Wp, -1}, start = Wp + Hp + 3;
        break;
      case hBL:
        c = {-1, Hp}, start = 1;
        break;
      default:
        c = {Wp, Hp}, start = 2 * Wp + Hp + 4;
        break;
    }
    hands_.push_back({c, start, std::min(x1, x2), std::max(x1, x2)});
  }
}

void TRadialTransition::PaintWedge(TTEMask& Mask, const THandRange& Hand, TTETransitionData& Data, bool Draw,
                                   bool RecordRects, TRect& Update) {
  const int k = std::min(Hand.Last - Hand.First + 1, P);
  if (k <= 0) return;
  const int e = Wrap(Hand.Start + Hand.Last - 1);
  const int s = Wrap(e - k + 1);
  poly_.clear();
  poly_.push_back(Hand.Centre);
  poly_.push_back(PointOf(s));
  fan_.assign(poly_.begin(), poly_.end());
  if (k > 1) {
    // The corners passed on the way from s to e, in clockwise order: the enabled ones shape the
    // wedge; all of them bound the rays of the positions passed (the region of the frame).
    int corners[4], n = 0;
    for (int c = 0; c < 4; ++c) {
      const int d = ((CornerPosition(TCorner(c)) - s) % P + P) % P;
      if (d >= 1 && d <= k - 1) corners[n++] = CornerEnabled[std::size_t(c)] ? d : -d;
    }
    auto key = [](int v) { return v < 0 ? -v : v; };
    for (int i = 1; i < n; ++i)  // at most four: insertion
      for (int j = i; j > 0 && key(corners[j - 1]) > key(corners[j]); --j)
        std::swap(corners[j - 1], corners[j]);
    for (int i = 0; i < n; ++i) {
      const TPoint c = PointOf(s + key(corners[i]));
      if (corners[i] > 0) poly_.push_back(c);
      fan_.push_back(c);
    }
    poly_.push_back(PointOf(e));
    fan_.push_back(PointOf(e));
  }
  if (Draw) {
    TMaskCanvas canvas(Mask.Bitmap);
    canvas.SetClipRect(TRect{0, 0, Data.Width, Data.Height});
    canvas.Value = Mask.Pen;
    if (k == 1)
      canvas.Line(Hand.Centre, poly_[1], true);
    else
      canvas.Polygon(poly_);
  }
  TRect box{poly_[0].X, poly_[0].Y, poly_[0].X + 1, poly_[0].Y + 1};
  for (const TPoint& p : poly_) box = UnionRect(box, TRect{p.X, p.Y, p.X + 1, p.Y + 1});
  Update = UnionRect(Update, box);
  if (RecordRects && Data.DirtyRects) {
    if (BandedRegions && box.Height() > RegionBand)
      AddBands(*Data.DirtyRects);
    else
      Data.DirtyRects->AddRect(box);
  }
}

void TRadialTransition::AddBands(TTEDirtyRects& Rects) const {
  TRect Box{fan_[0].X, fan_[0].Y, fan_[0].X + 1, fan_[0].Y + 1};
  for (const TPoint& p : fan_) Box = UnionRect(Box, TRect{p.X, p.Y, p.X + 1, p.Y + 1});
  // In each band of rows the wedge (and its outline) lies between the least and greatest x of
  // its corners inside the band and of its edges where they cross the band's top and bottom,
  // widened by the half pixel of the outline's rounding on every side.
  const std::size_t n = fan_.size();
  for (int r0 = Box.Top; r0 < Box.Bottom; r0 += RegionBand) {
    const int r1 = std::min(r0 + RegionBand, Box.Bottom);
    const double lo = r0 - 1.0, hi = r1 + 1.0;
    double xmin = 1e300, xmax = -1e300;
    for (std::size_t i = 0; i < n; ++i) {
      const TPoint a = fan_[i], b = fan_[(i + 1) % n];
      if (a.Y >= lo && a.Y <= hi) {
        xmin = std::min(xmin, double(a.X));
        xmax = std::max(xmax, double(a.X));
      }
      for (double yl : {lo, hi})
        if ((a.Y < yl && b.Y > yl) || (a.Y > yl && b.Y < yl)) {
          const double x = a.X + double(b.X - a.X) * (yl - a.Y) / double(b.Y - a.Y);
          xmin = std::min(xmin, x);
          xmax = std::max(xmax, x);
        }
    }
    if (xmin > xmax) continue;
    Rects.AddRect({int(std::floor(xmin)) - 1, r0, int(std::ceil(xmax)) + 2, r1});
  }
}

void TRadialTransition::PaintMask(TTEMask& Mask, int CurrentFrame, int Step, int PrevFrame,
                                  TTETransitionData& Data, bool Draw, bool RecordRects) {
  const std::uint16_t style = GetEffectiveStyle(), sub = GetEffectiveSubStyle();
  const int j1 = std::max(PrevFrame + 1, CurrentFrame - Step + 1), j2 = CurrentFrame;
  TRect update{};
  if (j1 <= j2 && P > 0) {
    CollectHands(style, sub, j1, j2, Data.Frames);
    for (const THandRange& h : hands_) PaintWedge(Mask, h, Data, Draw, RecordRects, update);
  }
  Data.UpdateRect = update;
  Data.UnUpdateRect = {};
}

void RegisterTeRadial() {
  RegisterTransitionClass<TRadialTransition>();
}

}  // namespace lumetra
