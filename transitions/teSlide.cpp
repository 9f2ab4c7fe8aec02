/*
 * Draws the slide transition frame by frame. Initialize picks the run's direction, derives how the
 * target and the source behave from the effective flags, counts the frames and stores the start
 * geometry in a TSlideData on Data.CustomData. Each ExecuteFrame computes the new frame's geometry
 * and compares it with the stored one, drawing only the difference. Sliding parts scroll what the
 * canvas already shows and copy the newly exposed strips, stretched parts are rescaled into their
 * rectangle, and a target that stays is copied in place where the source has left. Everything
 * touched becomes Data.UpdateRect.
 */
#include "transitions/teSlide.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "transitions/teDrawKit.h"

namespace lumetra {

namespace {

bool IsSide(TTEEffectDirection d) {
  return d == tedRight || d == tedLeft || d == tedDown || d == tedUp;
}
bool IsDiagonal(TTEEffectDirection d) {
  return d == tedDownRight || d == tedDownLeft || d == tedUpRight || d == tedUpLeft;
}

// Per-run state, made by Initialize and read back by ExecuteFrame through Data.CustomData.
// Geometry is replaced on every frame, so the scroll distance (new offset minus stored offset)
// stays right even when frames are skipped.
class TSlideData : public TTECustomData {
 public:
  using TTECustomData::TTECustomData;
  TTEEffectDirection Direction = tedDown;
  TSlideMode Mode;
  TSlideGeometry Geometry;  // of the last frame drawn (the start before the first)
  // Set in Initialize only when there is a work bitmap; without one, every sliding part is copied
  // whole from its image each frame.
  bool CanScroll = false;
  std::vector<int> Columns;  // stretch scratch: source column of each part column
};

// Dst[i] = Src[Columns[i]]. A stretched frame is written whole every frame and not read again by
// this run, so the stores bypass the cache: without the line fills they cost half the memory traffic.
void GatherRow(TColor32* Dst, const TColor32* Src, const int* Columns, int Count) {
  int i = 0;
#if defined(__SSE2__)
  // Single stores until Dst + i reaches a 16-byte boundary, which _mm_stream_si128 requires.
  for (; i < Count && (reinterpret_cast<std::uintptr_t>(Dst + i) & 15) != 0; ++i) Dst[i] = Src[Columns[i]];
  for (; i + 4 <= Count; i += 4) {
    // _mm_set_epi32 takes its lanes highest first, so Columns[i] lands in the lowest lane, at
    // Dst[i].
    const __m128i v = _mm_set_epi32(int(Src[Columns[i + 3]]), int(Src[Columns[i + 2]]),
                                    int(Src[Columns[i + 1]]), int(Src[Columns[i]]));
    _mm_stream_si128(reinterpret_cast<__m128i*>(Dst + i), v);
  }
#endif
  // The pixels after the last whole group of four, or the whole row in builds without SSE2.
  for (; i < Count; ++i) Dst[i] = Src[Columns[i]];
}

// The whole of Image (Width x Height) scaled into Part by the nearest-neighbour rule.
void StretchInto(TTEFrameTarget& T, const TBitmap32& Image, int Width, int Height, const TRect& Part,
                 std::vector<int>& Columns) {
  const TRect r = IntersectRect(Part, T.Clip());
  if (r.IsEmpty() || Width <= 0 || Height <= 0) return;
  const int pw = Part.Width(), ph = Part.Height();
  // With equal widths StretchSourceIndex(i, n, n) = (2i + 1)n / 2n = i, so each row is a plain
  // copy from the clipped offset.
  const bool sameWidth = pw == Width;
  if (!sameWidth) {
    // The column lookup is built once per call for the clipped columns and shared by every row;
    // e.g. Part 4 wide, Width 2: part columns 0..3 take source columns 0, 0, 1, 1.
    Columns.resize(std::size_t(r.Width()));
    for (int x = r.Left; x < r.Right; ++x)
      Columns[std::size_t(x - r.Left)] = StretchSourceIndex(x - Part.Left, pw, Width);
  }
  const std::size_t bytes = std::size_t(r.Width()) * sizeof(TColor32);
  // -1 matches no source row, so the first clipped row always reads the image rather than the row
  // above it, which this call does not draw.
  int prevSy = -1;
  for (int y = r.Top; y < r.Bottom; ++y) {
    // e.g. Part 4 high, Height 2: rows 0..3 take source rows 0, 0, 1, 1, so rows 1 and 3 are
    // copies of the rows above them.
    const int sy = StretchSourceIndex(y - Part.Top, ph, Height);
    TColor32* d = T.Row(y) + r.Left;
    if (sy == prevSy) {
      // A repeated source row (the image grows): the row above already holds it.
      std::memcpy(d, T.Row(y - 1) + r.Left, bytes);
      continue;
    }
    prevSy = sy;
    const TColor32* s = Image.ScanLine(sy);
    if (sameWidth) {
      std::memcpy(d, s + (r.Left - Part.Left), bytes);
    } else {
      GatherRow(d, s, Columns.data(), r.Width());
    }
  }
#if defined(__SSE2__)
  // Streaming stores are weakly ordered; the fence puts them ahead of every store that follows.
  _mm_sfence();
#endif
}

}  // namespace

TSlideTransition::TSlideTransition() {
  SetAllowedDirections(AllDirectionsButNone);
  InitDirection(DefaultDirection);
  ParameterTable().SetDefaults(*this);
}

const TTEParameterTable& TSlideTransition::ParameterTable() {
  using T = TSlideTransition;
  // Built once on the first call; all three flags default to false, which gives the plain slide
  // (target slides in, source stays).
  static constexpr TTEParameter items[] = {
      TEFlag<&T::ElasticDst>("ElasticDst", false),
      TEFlag<&T::ElasticSrc>("ElasticSrc", false),
      TEFlag<&T::SlideOut>("SlideOut", false),
  };
  static const TTEParameterTable table{nullptr, items, TEIsKind<T>};
  return table;
}

// e.g. side direction with O alone: the target stays and the source slides off, uncovering it in
// place. With S alone a side run slides the target in over a squeezed source, while a diagonal run
// keeps the target in place. On a diagonal, D wins over S. tedIn and tedOut ignore all flags.
TSlideMode TSlideTransition::GetSlideMode(TTEEffectDirection Direction, bool D, bool S, bool O) {
  using B = TSlideBehaviour;
  if (Direction == tedIn) return {B::Stays, B::Stretches};
  if (Direction == tedOut) return {B::Stretches, B::Stays};
  if (IsDiagonal(Direction)) {
    const B t = D ? B::Stretches : (S || O) ? B::Stays : B::Slides;
    const B s = D ? B::Stays : S ? B::Stretches : O ? B::Slides : B::Stays;
    return {t, s};
  }
  const B t = D ? B::Stretches : O ? B::Stays : B::Slides;
  const B s = S ? B::Stretches : O ? B::Slides : B::Stays;
  return {t, s};
}

// e.g. 640 x 480: tedDown 479 frames, tedRight 639, each diagonal 639, tedIn and tedOut 319.
int TSlideTransition::CountFrames(TTEEffectDirection Direction, int Width, int Height) {
  int f;
  if (Direction == tedDown || Direction == tedUp)
    f = Height - 1;
  else if (Direction == tedRight || Direction == tedLeft)
    f = Width - 1;
  else if (IsDiagonal(Direction))
    f = std::max(Width, Height) - 1;
  else
    f = std::max(Width, Height) / 2 - 1;
  // A picture too small for the movement still gets one frame, so every run ends on its target.
  return std::max(f, 1);
}

TSlideGeometry TSlideTransition::GetGeometry(TTEEffectDirection Dir, int W, int H, int F, int f) {
  TSlideGeometry g;
  TSlidePart& t = g.Target;
  TSlidePart& s = g.Source;
  if (IsSide(Dir)) {
    const int L = (Dir == tedDown || Dir == tedUp) ? H : W;
    // In side directions the boundary moves one pixel per frame: e is the frame number, clamped to
    // the length crossed.
    const int e = std::clamp(f, 0, L);
    switch (Dir) {
      case tedDown:
        // e.g. tedDown, H = 480, frame 100: run rows 0..99 show target rows 380..479 (DY = -380),
        // and the source, moved down 100 rows, fills rows 100..479.
        t = {{0, 0, W, e}, 0, e - H};
        s = {{0, e, W, H}, 0, e};
        break;
      case tedUp:
        t = {{0, H - e, W, H}, 0, H - e};
        s = {{0, 0, W, H - e}, 0, -e};
        break;
      case tedRight:
        t = {{0, 0, e, H}, e - W, 0};
        s = {{e, 0, W, H}, e, 0};
        break;
      default:  // tedLeft
        t = {{W - e, 0, W, H}, W - e, 0};
        s = {{0, 0, W - e, H}, -e, 0};
        break;
    }
    return g;
  }
  const int x = std::clamp(ProportionalPosition(W, F, f), 0, W);
  const int y = std::clamp(ProportionalPosition(H, F, f), 0, H);
  switch (Dir) {
    case tedDownRight:
      t = {{0, 0, x, y}, x - W, y - H};
      s = {{x, y, W, H}, x, y};
      break;
    case tedDownLeft:
      t = {{W - x, 0, W, y}, W - x, y - H};
      s = {{0, y, W - x, H}, -x, y};
      break;
    case tedUpRight:
      t = {{0, H - y, x, H}, x - W, H - y};
      s = {{x, 0, W, H - y}, x, -y};
      break;
    case tedUpLeft:
      t = {{W - x, H - y, W, H}, W - x, H - y};
      s = {{0, 0, W - x, H - y}, -x, -y};
      break;
    case tedIn:
      t = {{0, 0, W, H}, 0, 0};
      // The source shrinks into a centred rectangle, x/2 and y/2 in from each side, over a target
      // that fills the picture.
      s = {{x / 2, y / 2, W - x / 2, H - y / 2}, 0, 0};
      break;
    default: {  // tedOut
      // The target grows from the centre, (W - x)/2 and (H - y)/2 in from each side, so at x = W
      // and y = H it covers the picture.
      const int l = (W - x) / 2, tp = (H - y) / 2;
      t = {{l, tp, W - l, H - tp}, 0, 0};
      s = {{0, 0, W, H}, 0, 0};
      break;
    }
  }
  return g;
}

std::uint16_t TSlideTransition::GetCapabilities(TTETransitionDevice* Device) const {
  return std::uint16_t(TTimedTransitionEffect::GetCapabilities(Device) | tecSteppedByTime | tecWorkBitmap |
                       tecThreadSafe);
}

void TSlideTransition::Initialize(TTETransitionData& Data, int& Frames) {
  TTimedTransitionEffect::Initialize(Data, Frames);
  auto d = std::make_unique<TSlideData>(Data);
  d->Direction = GetEffectiveDirection();
  // tedNone and tedRandom are not moves, so they run as tedDown.
  if (d->Direction == tedNone || d->Direction == tedRandom) d->Direction = tedDown;
  d->Mode = GetSlideMode(d->Direction, EffectiveElasticDst(), EffectiveElasticSrc(), EffectiveSlideOut());
  // Frames must be known before the start geometry, which is frame 0 of Frames.
  Frames = CountFrames(d->Direction, Data.Width, Data.Height);
  // Frame 0 stands as the last frame drawn for the first ExecuteFrame. In side directions its
  // target part is empty, so the first frame copies its target part whole.
  d->Geometry = GetGeometry(d->Direction, Data.Width, Data.Height, Frames, 0);
  // Scrolling reuses what the last frame left on the canvas, which only a work bitmap keeps for
  // certain (it starts as a copy of the source).
  d->CanScroll = Data.Bitmap() != nullptr;
  Data.CustomData = std::move(d);
}

void TSlideTransition::ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int /*Step*/,
                                    int /*PrevFrame*/) {
  // Any other custom data, or none, leaves the frame undrawn.
  auto* d = dynamic_cast<TSlideData*>(Data.CustomData.get());
  if (!d) return;
  const int W = Data.Width, H = Data.Height;
  const TSlideGeometry g0 = d->Geometry;
  const TSlideGeometry g1 = GetGeometry(d->Direction, W, H, Data.Frames, CurrentFrame);
  d->Geometry = g1;
  TTEFrameTarget T(Data);
  const TBitmap32* src = Data.SrcBmp();
  const TBitmap32* dst = Data.DstBmp;
  TRect update;

  auto slide = [&](const TBitmap32* image, const TSlidePart& p0, const TSlidePart& p1) {
    update = BoundsUnion(update, p1.Rect);
    if (!image || !T.CanDraw()) return;
    TRect moved;
    // e.g. tedDown, e going from 10 to 14: the target part {0,0,W,10} with DY = 10 - H becomes
    // {0,0,W,14} with DY = 14 - H, so dy = 4. The old part, moved down, lands on rows 4..13:
    // MoveRect shifts those, and only rows 0..3 are copied from the image.
    if (d->CanScroll && !p0.Rect.IsEmpty()) {
      const int dx = p1.DX - p0.DX, dy = p1.DY - p0.DY;
      moved = IntersectRect(
          p1.Rect, TRect{p0.Rect.Left + dx, p0.Rect.Top + dy, p0.Rect.Right + dx, p0.Rect.Bottom + dy});
      T.MoveRect(moved, dx, dy);
    }
    TRect rest[4];
    const int n = SubtractRect(p1.Rect, moved, rest);
    for (int i = 0; i < n; ++i) T.CopyShifted(*image, rest[i], p1.DX, p1.DY);
  };
  auto stretch = [&](const TBitmap32* image, const TSlidePart& p1) {
    update = BoundsUnion(update, p1.Rect);
    if (image && T.CanDraw()) StretchInto(T, *image, W, H, p1.Rect, d->Columns);
  };

  using B = TSlideBehaviour;
  // A sliding image moves what the canvas already shows, so it goes before anything is drawn over it.
  if (d->Mode.Target == B::Slides) slide(dst, g0.Target, g1.Target);
  if (d->Mode.Source == B::Slides) slide(src, g0.Source, g1.Source);
  if (d->Mode.Source == B::Stretches) stretch(src, g1.Source);
  if (d->Mode.Target == B::Stretches) stretch(dst, g1.Target);
  if (d->Mode.Target == B::Stays) {
    // The target shows in place wherever the source has left since the last frame.
    TRect strips[4];
    // e.g. tedIn: the source rectangle shrinks each frame, and the frame-shaped band between the
    // old and the new rectangle gets the target back.
    const int n = SubtractRect(g0.Source.Rect, g1.Source.Rect, strips);
    for (int i = 0; i < n; ++i) {
      update = BoundsUnion(update, strips[i]);
      if (dst) T.CopyInPlace(*dst, strips[i]);
    }
  }
  Data.UpdateRect = IntersectRect(update, TRect{0, 0, W, H});
}

void RegisterTeSlide() {
  RegisterTransitionClass<TSlideTransition>();
}

}  // namespace lumetra
