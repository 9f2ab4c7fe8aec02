/*
 * Plays a wipe from the source picture to the target. Initialize runs first: it picks the band
 * kind, builds the dither pattern or the grey ramp, sets the frame count and seeds the rectangles
 * Done and Band in a TWipeData. ExecuteFrame then advances those rectangles frame by frame and
 * copies the newly uncovered target into the frame. For the four side directions it also paints a
 * band ahead of the edge that mixes source and target, through either a seeded dither pattern or a
 * smooth grey ramp blended by BlendRoutine. GetCapabilities asks for a source copy only when such
 * a band is drawn.
 */
#include "transitions/teWipe.h"

#include <algorithm>
#include <cstring>

#include "platform/pixels/Rounding.h"
#include "transitions/teDrawKit.h"
#include "transitions/teMskWk.h"
#include "transitions/teRender.h"

namespace lumetra {

namespace {

// Exactly the four directions that move a straight edge across the picture; only these get a band.
bool IsSide(TTEEffectDirection d) {
  return d == tedRight || d == tedLeft || d == tedDown || d == tedUp;
}
bool IsHorizontal(TTEEffectDirection d) {
  return d == tedRight || d == tedLeft;
}

// Where Mask is 0 the target's pixel, elsewhere the source's.
void SelectRow(TColor32* Dst, const TColor32* Tgt, const TColor32* Src, const std::uint8_t* Mask, int Count) {
  for (int i = 0; i < Count; ++i) Dst[i] = Mask[i] ? Src[i] : Tgt[i];
}

// Per-run state kept in Data.CustomData from Initialize through every frame; ExecuteFrame draws
// nothing when the custom data is of another type.
class TWipeData : public TTECustomData {
 public:
  using TTECustomData::TTECustomData;
  TTEEffectDirection Direction = tedRight;
  bool Smooth = false;
  int EffBandWidth = 0;
  // For the side directions Done is only the strip uncovered by the latest frame. For the corners
  // and tedOut it is the whole uncovered rectangle, and for tedIn the still-covered centre. Band
  // may stick out of the picture and is clipped when drawn.
  TRect Done, Band;
  // Per-frame random shift of the dither pattern along the band, so the dither does not stand
  // still; only the one along the band is set.
  int DitherOffsetX = 0, DitherOffsetY = 0;
  TGreyBitmap BandMask;                  // the dither pattern
  std::vector<std::uint8_t> SmoothBand;  // grey per depth from the uncovered side
  std::vector<std::uint8_t> Row;         // a mask row of the smooth band
  TTESmoothBlend BlendRoutine;
};

}  // namespace

// Every direction but tedNone may be chosen; the parameter defaults (BandWidth 50, SmoothBand off)
// are applied last, over the fields' zero values.
TWipeTransition::TWipeTransition() {
  SetAllowedDirections(AllDirectionsButNone);
  InitDirection(DefaultDirection);
  ParameterTable().SetDefaults(*this);
}

const TTEParameterTable& TWipeTransition::ParameterTable() {
  static constexpr TTEParameter items[] = {
      TENumber<&TWipeTransition::BandWidth>("BandWidth", 50, 0, 65535),
      TEFlag<&TWipeTransition::SmoothBand>("SmoothBand", false),
  };
  static const TTEParameterTable table{nullptr, items, TEIsKind<TWipeTransition>};
  return table;
}

bool TWipeTransition::UsesSmoothBand(TTETransitionDevice& Device) const {
  // The smooth band needs a band at all, the CpuHasMMX flag and at least 15 bits per pixel;
  // otherwise a nonzero band is dithered.
  return SmoothBand && BandWidth > 0 && CpuHasMMX && BitsPerPixel(Device.GetPixelFormat()) >= 15;
}

int TWipeTransition::GetEffectiveBandWidth(const TTETransitionData* Data) const {
  const TTEEffectDirection d = GetEffectiveDirection();
  if (!IsSide(d)) return 0;
  if (!Data) return BandWidth;
  // Clamped to the extent across the band: BandWidth 50 on a picture 30 pixels wide that wipes to
  // the right gives 30.
  return std::max(0, std::min<int>(BandWidth, IsHorizontal(d) ? Data->Width : Data->Height));
}

// Side wipes travel the picture plus the band, so the band can leave it: W=400 with BW=50 gives
// 449 frames to the right. Only tedDownRight gets W+H-1; the other corners fall to max(W,H)-1.
// tedIn and tedOut cover half the larger side, so 400x300 gives 199.
int TWipeTransition::CountFrames(TTEEffectDirection Direction, int W, int H, int BW) {
  int f;
  switch (Direction) {
    case tedRight:
    case tedLeft:
      f = W + BW - 1;
      break;
    case tedDown:
    case tedUp:
      f = H + BW - 1;
      break;
    case tedDownRight:
      f = W + H - 1;
      break;
    case tedIn:
    case tedOut:
      f = std::max(W, H) / 2 - 1;
      break;
    default:
      f = std::max(W, H) - 1;
      break;
  }
  // A picture too small for the movement still gets one frame, so every run ends on its target.
  return std::max(f, 1);
}

// The pattern is empty for a zero band or a corner or centre direction. Each depth i across the
// band gets a threshold t from b = i*100/BW, and a pixel turns 0 (target) when t is at least the
// draw. For tedRight/tedDown depth 0 touches the uncovered strip and t falls from 100; for
// tedLeft/tedUp depth 0 is the far side and t rises from 1. Either way, target dominates next to
// the strip. With BW=50, i=25 gives b=50.
TGreyBitmap TWipeTransition::BuildDitherPattern(TTEEffectDirection Direction, int BW, int W, int H) {
  TGreyBitmap m;
  if (BW <= 0 || !IsSide(Direction)) return m;
  const bool horizontal = IsHorizontal(Direction);
  const int length = (horizontal ? H : W) + DitherSlack;
  if (horizontal)
    m.SetSize(BW, length);
  else
    m.SetSize(length, BW);
  m.Clear(255);
  TRandom random(DitherSeed);
  const bool fromStart = Direction == tedRight || Direction == tedDown;
  for (int i = 0; i < BW; ++i) {
    const int b = i * 100 / BW;
    const int t = fromStart ? 100 - b : std::max(b, 1);
    // One draw per position up to the length inclusive (the last one falls outside the pattern).
    for (int j = 0; j <= length; ++j) {
      const int r = random.Random(100);
      if (j < length && t >= r) {
        if (horizontal)
          m.SetPixel(i, j, 0);
        else
          m.SetPixel(j, i, 0);
      }
    }
  }
  return m;
}

// The grey never reaches 0 or 255, because the deepest e = BW-1 gives at most 253 before the +1.
// BW=4 gives 1, 52, 102, 153 (50.6 times 0..3, rounded, plus 1); BW of 0 or less gives an empty
// vector.
std::vector<std::uint8_t> TWipeTransition::BuildSmoothBand(int BW) {
  std::vector<std::uint8_t> v(std::size_t(std::max(BW, 0)));
  for (int e = 0; e < BW; ++e)
    v[std::size_t(e)] = std::uint8_t(Round(253.0 / double(BW + 1) * double(e)) + 1);
  return v;
}

int TWipeTransition::GetBitmapsWidth(const TTETransitionData& Data) const {
  const int w = std::max(Data.Width, 0);
  // The smooth path rounds the width up to a multiple of 8 pixels, so 163 becomes 168; a negative
  // width counts as 0.
  return UsesSmoothBand(Data.Device) ? (w + 7) / 8 * 8 : w;
}

TPixelFormat TWipeTransition::GetPixelFormat(TTETransitionDevice& Device) const {
  // The smooth blend works on 32-bit rows, so it forces pf32bit; dithering keeps the device's
  // format.
  return UsesSmoothBand(Device) ? pf32bit : Device.GetPixelFormat();
}

std::uint16_t TWipeTransition::GetCapabilities(TTETransitionDevice* Device) const {
  // tecNeedsSource is cleared here and set again below only for a band on a known device; corner
  // and centre wipes copy target pieces only.
  std::uint16_t c = std::uint16_t((TTimedTransitionEffect::GetCapabilities(Device) | tecSteppedByTime |
                                   tecWorkBitmap | tecSourceFromScreen | tecThreadSafe) &
                                  ~tecNeedsSource);
  // A band mixes the source into every frame, so the run draws whole frames from a copy of it.
  if (Device && IsSide(GetEffectiveDirection()) && BandWidth > 0)
    c = std::uint16_t(c | tecDrawsWholeFrames | tecNeedsSource);
  return c;
}

void TWipeTransition::Initialize(TTETransitionData& Data, int& Frames) {
  TTimedTransitionEffect::Initialize(Data, Frames);
  auto d = std::make_unique<TWipeData>(Data);
  d->Direction = GetEffectiveDirection();
  // tedNone and tedRandom are drawn as a right wipe.
  if (d->Direction == tedNone || d->Direction == tedRandom) d->Direction = tedRight;
  const int W = Data.Width, H = Data.Height;
  const int BW = GetEffectiveBandWidth(&Data);
  d->EffBandWidth = BW;
  d->Smooth = UsesSmoothBand(Data.Device);
  if (BW > 0) {
    if (d->Smooth) {
      d->SmoothBand = BuildSmoothBand(BW);
      d->BlendRoutine = BuildSmoothBlend();
    } else {
      d->BandMask = BuildDitherPattern(d->Direction, BW, W, H);
    }
  }
  Frames = CountFrames(d->Direction, W, H, BW);
  switch (d->Direction) {
    case tedRight:
      // Each side start puts Done's leading edge BW pixels outside the picture, so the band enters
      // first. To the right Done.Right starts at -BW; after steps adding up to W+BW-1 it reaches
      // W-1, whose copied strip ends at W.
      d->Done = {1 - BW, 0, -BW, H};
      d->Band = {1 - BW, 0, 1, H};
      break;
    case tedLeft:
      d->Done = {W + BW, 0, W + BW, H};
      d->Band = {W - 1, 0, W + BW - 1, H};
      break;
    case tedDown:
      d->Done = {0, -BW, W, -BW};
      d->Band = {0, 1 - BW, W, 1};
      break;
    case tedUp:
      d->Done = {0, H + BW, W, H + BW};
      d->Band = {0, H - 1, W, H + BW - 1};
      break;
    case tedDownRight:
      // Corner starts are empty rectangles at the starting corner, grown in ExecuteFrame to the
      // proportional position of each frame.
      d->Done = {0, 0, 0, 0};
      break;
    case tedDownLeft:
      d->Done = {W, 0, W, 0};
      break;
    case tedUpRight:
      d->Done = {0, H, 0, H};
      break;
    case tedUpLeft:
      d->Done = {W, H, W, H};
      break;
    case tedIn:
      // tedIn starts with the whole picture still covered and shrinks it; tedOut below starts from
      // an empty rectangle at the centre.
      d->Done = {0, 0, W, H};
      break;
    default:  // tedOut
      d->Done = {W / 2, H / 2, W / 2, H / 2};
      break;
  }
  Data.CustomData = std::move(d);
}

void TWipeTransition::ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int /*PrevFrame*/) {
  auto* d = dynamic_cast<TWipeData*>(Data.CustomData.get());
  if (!d) return;
  // A negative step is taken as 0, so the edge never moves back.
  const int W = Data.Width, H = Data.Height, F = Data.Frames, f = CurrentFrame, k = std::max(Step, 0);
  const int BW = d->EffBandWidth;
  const bool dither = BW > 0 && !d->Smooth;
  const TRect picture{0, 0, W, H};
  TRect& Done = d->Done;
  TRect& Band = d->Band;
  TRect pieces[4];
  int nPieces = 0;
  TRect update;
  // X and Y give a frame's share of the width and height through ProportionalPosition.
  auto X = [&](int fr) { return ProportionalPosition(W, F, fr); };
  auto Y = [&](int fr) { return ProportionalPosition(H, F, fr); };

  // 1. The geometry of this frame.
  switch (d->Direction) {
    case tedRight:
      // Done becomes just the k columns added by this frame, starting at the previous leading
      // edge, and the band starts one column past it. With BW=50 and a first step of k=1, Done
      // spans -50..-49 and the band -48..2.
      Done = {Done.Right, Done.Top, Done.Right + k, Done.Bottom};
      Band.Left = Done.Right + 1;
      Band.Right = Band.Left + BW;
      if (dither) d->DitherOffsetY = Data.Random().Random(DitherSlack);
      break;
    case tedLeft:
      Done = {Done.Left - k, Done.Top, Done.Left, Done.Bottom};
      Band.Right = Done.Left - 1;
      Band.Left = Band.Right - BW;
      if (dither) d->DitherOffsetY = Data.Random().Random(DitherSlack);
      break;
    case tedDown:
      Done = {Done.Left, Done.Bottom, Done.Right, Done.Bottom + k};
      Band.Top = Done.Bottom + 1;
      Band.Bottom = Band.Top + BW;
      if (dither) d->DitherOffsetX = Data.Random().Random(DitherSlack);
      break;
    case tedUp:
      Done = {Done.Left, Done.Top - k, Done.Right, Done.Top};
      // The old top edge less 1: with k > 1 the band's lowest rows lie inside the strip, which
      // covers them below.
      Band.Bottom = Done.Bottom - 1;
      Band.Top = Band.Bottom - BW;
      if (dither) d->DitherOffsetX = Data.Random().Random(DitherSlack);
      break;
    case tedDownRight: {
      const int x = X(f), y = Y(f);
      // The L-shaped growth is two pieces: rows below the old bottom across the new width, and
      // columns right of the old edge above the old bottom. The old rectangle is already on
      // screen.
      pieces[nPieces++] = {0, Done.Bottom, x, y};
      pieces[nPieces++] = {Done.Right, 0, x, Done.Bottom};
      Done = {0, 0, x, y};
      break;
    }
    case tedDownLeft: {
      const int x = W - X(f), y = Y(f);
      pieces[nPieces++] = {x, Done.Bottom, W, y};
      pieces[nPieces++] = {x, 0, Done.Left, Done.Bottom};
      Done.Left = x;
      Done.Bottom = y;
      break;
    }
    case tedUpRight: {
      const int x = X(f), y = H - Y(f);
      pieces[nPieces++] = {0, y, x, Done.Top};
      pieces[nPieces++] = {Done.Right, Done.Top, x, H};
      Done.Right = x;
      Done.Top = y;
      break;
    }
    case tedUpLeft: {
      const int x = W - X(f), y = H - Y(f);
      pieces[nPieces++] = {x, y, W, Done.Top};
      pieces[nPieces++] = {x, Done.Top, Done.Left, H};
      Done.Left = x;
      Done.Top = y;
      break;
    }
    case tedIn: {
      // The covered centre shrinks to {l,t,r,b}, and the four pieces are the ring between it and
      // the old centre. The old centre is the area to update, and the new one is marked as not to
      // be updated.
      const int l = X(f) / 2, t = Y(f) / 2, r = W - l, b = H - t;
      pieces[nPieces++] = {Done.Left, Done.Top, Done.Right, t};
      pieces[nPieces++] = {Done.Left, t, l, b};
      pieces[nPieces++] = {r, t, Done.Right, b};
      pieces[nPieces++] = {Done.Left, b, Done.Right, Done.Bottom};
      update = Done;
      Done = {l, t, r, b};
      Data.UnUpdateRect = Done;
      break;
    }
    default: {  // tedOut
      // The uncovered rectangle grows from the centre, and the pieces form the ring between the
      // new and the old rectangle. The old one is already shown, so it is marked as not to be
      // updated.
      const int l = (W - X(f)) / 2, t = (H - Y(f)) / 2, r = W - l, b = H - t;
      pieces[nPieces++] = {l, t, r, Done.Top};
      pieces[nPieces++] = {l, Done.Top, Done.Left, b};
      pieces[nPieces++] = {Done.Right, Done.Top, r, Done.Bottom};
      pieces[nPieces++] = {l, Done.Bottom, r, b};
      Data.UnUpdateRect = Done;
      Done = {l, t, r, b};
      break;
    }
  }

  // 2. Drawing.
  TTEFrameTarget T(Data);
  const TBitmap32* src = Data.SrcBmp();
  const TBitmap32* dst = Data.DstBmp;
  const bool side = IsSide(d->Direction);
  if (side && BW > 0) {
    // Only the part of the band inside the frame's clip is drawn, which keeps the scanline reads
    // inside the bitmaps while the band still sticks out of the picture.
    const TRect b = IntersectRect(Band, T.Clip());
    if (T.CanDraw() && src && dst && !b.IsEmpty()) {
      const bool horizontal = IsHorizontal(d->Direction);
      const int n = b.Width();
      if (d->Smooth) {
        // The grey at depth e from the uncovered side: across the columns of a horizontal band,
        // the same for a whole row of a vertical one.
        const bool fromStart = d->Direction == tedRight || d->Direction == tedDown;
        auto grey = [&](int pos, int origin) {
          const int i = pos - origin;
          return d->SmoothBand[std::size_t(fromStart ? i : BW - 1 - i)];
        };
        d->Row.resize(std::size_t(n));
        // A horizontal band's greys vary only across columns, so one row serves every line; a
        // vertical band refills the row with one grey per line.
        if (horizontal)
          for (int x = b.Left; x < b.Right; ++x) d->Row[std::size_t(x - b.Left)] = grey(x, Band.Left);
        for (int y = b.Top; y < b.Bottom; ++y) {
          if (!horizontal) std::fill(d->Row.begin(), d->Row.end(), grey(y, Band.Top));
          d->BlendRoutine.Row(T.Row(y) + b.Left, dst->ScanLine(y) + b.Left, src->ScanLine(y) + b.Left,
                              d->Row.data(), std::size_t(n));
        }
      } else {
        for (int y = b.Top; y < b.Bottom; ++y) {
          // For a horizontal band the pattern's rows run along the picture's height, shifted by
          // DitherOffsetY, and its columns are band depth; a vertical band swaps the roles. The
          // pattern is DitherSlack longer than the picture to leave room for the shift.
          const std::uint8_t* pat = horizontal
                                        ? d->BandMask.ScanLine(y + d->DitherOffsetY) + (b.Left - Band.Left)
                                        : d->BandMask.ScanLine(y - Band.Top) + (b.Left + d->DitherOffsetX);
          SelectRow(T.Row(y) + b.Left, dst->ScanLine(y) + b.Left, src->ScanLine(y) + b.Left, pat, n);
        }
      }
    }
    // The whole band counts as changed even where it was clipped; the picture rectangle trims it
    // at the end.
    update = BoundsUnion(update, Band);
    // The uncovered strip with its right and bottom edge, which meets the band.
    if (dst) T.CopyInPlace(*dst, {Done.Left, Done.Top, Done.Right + 1, Done.Bottom + 1});
  } else if (dst) {
    if (side) {
      // With no band the strip is copied as it is, without the extra edge column and row.
      T.CopyInPlace(*dst, Done);
    } else {
      for (int i = 0; i < nPieces; ++i) T.CopyInPlace(*dst, pieces[i]);
    }
  }
  // 3. What changed.
  Data.UpdateRect = IntersectRect(BoundsUnion(update, Done), picture);
}

void RegisterTeWipe() {
  RegisterTransitionClass<TWipeTransition>();
}

}  // namespace lumetra
