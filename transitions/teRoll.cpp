/*
 * Paints the roll transition. Initialize stores the run's direction, the length along the
 * movement, the diameter, the unroll mode and, when shading, a shade table in a TRollData.
 * ExecuteFrame then works out two slices along the movement for each frame. The flat slice is
 * copied from the target. The roll slice is drawn as a mirror image of the sheet, which is the
 * target when unrolling and the source when rolling up, and is optionally brightened or darkened
 * by the shade table. FlatEnd carries the flat part's end from frame to frame, so each frame
 * copies only what has flattened since the previous frame.
 */
#include "transitions/teRoll.h"

#include <algorithm>
#include <cstring>

#include "platform/pixels/Rounding.h"
#include "transitions/teDrawKit.h"
#include "transitions/teRender.h"

namespace lumetra {

namespace {

inline std::uint8_t Clamp255(int v) {
  return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Adds S to blue, green and red, each clamped to 0..255; alpha is the sheet's own.
inline TColor32 ShadePixel(TColor32 c, int S) {
  // For example, a blue of 200 with S = +110 clamps to 255, and a blue of 50 with S = -110 clamps
  // to 0.
  return (c & 0xFF000000u) | (TColor32(Clamp255(int((c >> 16) & 255) + S)) << 16) |
         (TColor32(Clamp255(int((c >> 8) & 255) + S)) << 8) | TColor32(Clamp255(int(c & 255) + S));
}

class TRollData : public TTECustomData {
 public:
  using TTECustomData::TTECustomData;
  TTEEffectDirection Direction = tedDown;
  bool Unroll = true;
  bool Shading = false;
  int Size = 0;     // the run's diameter
  int Length = 0;   // positions along the movement
  // This starts at 0, so the first frame copies the flat part from the start of the picture.
  int FlatEnd = 0;  // where the flat part ended after the last frame
  std::vector<std::int8_t> ShadeTable;
};

}  // namespace

TRollTransition::TRollTransition() {
  SetAllowedDirections(HorzVertDirections);
  InitDirection(DefaultDirection);
  ParameterTable().SetDefaults(*this);
}

const TTEParameterTable& TRollTransition::ParameterTable() {
  using T = TRollTransition;
  static constexpr TTEParameter items[] = {
      // Any number read is kept.
      TENumber<&T::Size>("Size", 60, 0, INT_MAX, TTERangeRule::Store),
      TEFlag<&T::Unroll>("Unroll", true),
      TEFlag<&T::Use3D>("Use3D", true),
  };
  static const TTEParameterTable table{nullptr, items, TEIsKind<T>};
  return table;
}

std::vector<std::int8_t> TRollTransition::BuildShadeTable(int D) {
  // A D of 0 or less gives an empty table.
  std::vector<std::int8_t> t(std::size_t(std::max(D, 0)), 0);
  if (D <= 0) return t;
  if (D == 1) {
    t[0] = 110;
    return t;
  }
  if (D == 2) {
    t[0] = -110;
    t[1] = 110;
    return t;
  }
  // For D = 7: the ends are -110 and t[3] = 110. Then x = 220/3, and for i = 1, v = round(110 -
  // 73.33) = 37. The table becomes -110, -37, 37, 110, 37, -37, -110.
  t[0] = t[std::size_t(D - 1)] = -110;
  const int mid = (D + 1) / 2 - 1;
  // For an even D the peak takes two middle entries; for example, D = 8 puts 110 at both 3 and 4.
  const int mid2 = D % 2 == 0 ? mid + 1 : mid;
  t[std::size_t(mid)] = t[std::size_t(mid2)] = 110;
  const double x = 220.0 / double((D - 1) / 2);
  for (int i = 1; i <= (D - 1) / 4; ++i) {
    const int v = int(RoundHalfEven(110.0 - double(i) * x));
    t[std::size_t(i)] = t[std::size_t(D - 1 - i)] = std::int8_t(-v);
    if (D > 6) t[std::size_t(mid - i)] = t[std::size_t(mid2 + i)] = std::int8_t(v);
  }
  return t;
}

bool TRollTransition::UsesShading(TTETransitionDevice& Device) const {
  // This needs 3D on, a positive size and at least a 15-bit pixel format.
  return Use3D && Size > 0 && CpuHasMMX && BitsPerPixel(Device.GetPixelFormat()) >= 15;
}

std::uint16_t TRollTransition::GetCapabilities(TTETransitionDevice* Device) const {
  return std::uint16_t(TTimedTransitionEffect::GetCapabilities(Device) | tecSteppedByTime | tecWorkBitmap |
                       tecThreadSafe);
}

void TRollTransition::Initialize(TTETransitionData& Data, int& Frames) {
  TTimedTransitionEffect::Initialize(Data, Frames);
  auto d = std::make_unique<TRollData>(Data);
  d->Direction = GetEffectiveDirection();
  // A direction outside the horizontal and vertical set, or tedRandom, falls back to down.
  if (!(HorzVertDirections & DirectionBit(d->Direction)) || d->Direction == tedRandom) d->Direction = tedDown;
  const bool horizontal = d->Direction == tedRight || d->Direction == tedLeft;
  d->Length = std::max(horizontal ? Data.Width : Data.Height, 0);
  d->Unroll = EffectiveUnroll();
  d->Size = EffectiveSize(Size, d->Length);
  d->Shading = UsesShading(Data.Device) && d->Size > 0;
  // The table is built here only when unrolling. When rolling up, ExecuteFrame builds it once the
  // diameter becomes positive.
  if (d->Shading && d->Unroll) d->ShadeTable = BuildShadeTable(d->Size);
  // A picture one pixel long still gets a frame, so every run ends on its target.
  Frames = std::max(d->Length - 1, 1);
  Data.CustomData = std::move(d);
}

void TRollTransition::ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int /*Step*/,
                                   int /*PrevFrame*/) {
  auto* d = dynamic_cast<TRollData*>(Data.CustomData.get());
  // Without this transition's data, nothing is painted.
  if (!d) return;
  const int L = d->Length, F = Data.Frames;
  const int f = std::clamp(CurrentFrame, 0, F);
  int flatA, flatB, rollA, rollB;
  if (d->Unroll) {
    // When unrolling, the diameter shrinks to the frames that remain. For example, with L = 100, F
    // = 99, Size = 20 and f = 90, dia = min(20, 10) = 10, so the roll covers [80, 90) and the flat
    // part ends at 80.
    const int dia = std::clamp(std::min(d->Size, F - f + 1), 0, L);
    const int edge = std::min(f, L);
    rollA = edge - dia;
    rollB = edge;
    flatA = d->FlatEnd;
    flatB = edge - dia;
  } else {
    // When rolling up, the roll grows with the frame up to Size. For example, f = 5 with Size 20
    // gives a roll of [5, 10) and a flat part ending at 5.
    const int dia = std::clamp(std::min(f, d->Size), 0, L);
    const int e = std::min(f, L);
    flatA = d->FlatEnd;
    flatB = e;
    rollA = e;
    rollB = e + dia;
  }
  d->FlatEnd = flatB;
  const int dia = rollB - rollA;
  // The table is rebuilt whenever the diameter changes, so that shade[p - rollA] stays within
  // 0..dia-1.
  if (d->Shading && dia > 0 && int(d->ShadeTable.size()) != dia) d->ShadeTable = BuildShadeTable(dia);

  const TTEEffectDirection dir = d->Direction;
  const bool horizontal = dir == tedRight || dir == tedLeft;
  const bool reverse = dir == tedLeft || dir == tedUp;
  const int W = Data.Width, H = Data.Height;
  // Position p along the movement to its column (row), and a slice [a, b) to its rectangle.
  auto coord = [&](int p) { return reverse ? L - 1 - p : p; };
  auto sliceRect = [&](int a, int b) {
    a = std::max(a, 0);
    b = std::min(b, L);
    if (a >= b) return TRect{};
    // A reversed movement maps positions back from the far edge. For example, with L = 100 the
    // slice [10, 20) becomes [80, 90).
    const int c0 = reverse ? L - b : a, c1 = reverse ? L - a : b;
    return horizontal ? TRect{c0, 0, c1, H} : TRect{0, c0, W, c1};
  };
  const TRect flat = sliceRect(flatA, flatB);
  const TRect roll = sliceRect(rollA, rollB);

  TTEFrameTarget T(Data);
  if (Data.DstBmp) T.CopyInPlace(*Data.DstBmp, flat);
  const TBitmap32* sheet = d->Unroll ? Data.DstBmp : Data.SrcBmp();
  // Only the part of the roll inside the frame target's clip is drawn.
  const TRect r = IntersectRect(roll, T.Clip());
  if (sheet && T.CanDraw() && !r.IsEmpty()) {
    // The sheet position a roll position shows: mirrored about the roll's leading edge.
    auto mirror = [&](int p) {
      // When unrolling, the mirror is about rollB: with rollB = 90, p = 85 shows sheet position
      // 94. When rolling up, it is about rollA: with rollA = 5, p = 8 shows position 2.
      const int q = d->Unroll ? 2 * rollB - 1 - p : 2 * rollA - p;
      return std::clamp(q, 0, L - 1);
    };
    const std::int8_t* shade = d->Shading ? d->ShadeTable.data() : nullptr;
    if (horizontal) {
      for (int y = r.Top; y < r.Bottom; ++y) {
        TColor32* out = T.Row(y);
        const TColor32* in = sheet->ScanLine(y);
        for (int c = r.Left; c < r.Right; ++c) {
          const int p = coord(c);
          // coord is applied twice: once to turn the column into a position, and once to turn the
          // mirrored position back into a sheet column.
          const TColor32 px = in[coord(mirror(p))];
          out[c] = shade ? ShadePixel(px, shade[p - rollA]) : px;
        }
      }
    } else {
      for (int y = r.Top; y < r.Bottom; ++y) {
        const int p = coord(y);
        TColor32* out = T.Row(y) + r.Left;
        const TColor32* in = sheet->ScanLine(coord(mirror(p))) + r.Left;
        const int n = r.Width();
        // In a vertical run a whole row shares one sheet row and one shade, so unshaded rows are
        // block-copied.
        if (!shade) {
          std::memcpy(out, in, std::size_t(n) * sizeof(TColor32));
          continue;
        }
        const int s = shade[p - rollA];
        for (int i = 0; i < n; ++i) out[i] = ShadePixel(in[i], s);
      }
    }
  }
  // The update covers both slices, clipped to the picture.
  Data.UpdateRect = IntersectRect(BoundsUnion(flat, roll), TRect{0, 0, W, H});
}

void RegisterTeRoll() {
  RegisterTransitionClass<TRollTransition>();
}

}  // namespace lumetra
