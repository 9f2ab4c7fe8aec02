/*
 * Plays the target through an 8 x 8 cell pattern tiled over the picture by x & 7 and y & 7.
 * Initialize fixes the run's style, which may be random, reversed or both, and clears the
 * cumulative Pattern. Each ExecuteFrame then gathers the cells of the frame's steps from
 * AddFramePart. It copies only the cells not yet in Pattern from the target into the work bitmap.
 * FuseStandIn builds a Style 1 Fuse run from another transition's settings when the device has few
 * bits per pixel.
 */
#include "transitions/teFuse.h"

#include <algorithm>
#include <cstring>

namespace lumetra {

void RegisterTeFuse();
void RegisterTeFuse() {
  RegisterTransitionClass<TFuseTransition>();
}

namespace {

constexpr std::uint8_t kDither[8][8] = {{2, 34, 10, 42, 3, 35, 11, 43}, {54, 30, 62, 22, 55, 31, 63, 23},
                                        {14, 46, 6, 38, 15, 47, 7, 39}, {58, 18, 50, 26, 59, 19, 51, 27},
                                        {4, 36, 12, 44, 1, 33, 9, 41},  {56, 32, 64, 24, 53, 29, 61, 21},
                                        {16, 48, 8, 40, 13, 45, 5, 37}, {60, 20, 52, 28, 57, 17, 49, 25}};

// Spiral order of styles 8 and 9, positions 1..64, from the centre outward.
constexpr std::uint8_t kSpiral[64][2] = {
    {4, 3}, {4, 4}, {3, 4}, {3, 3}, {3, 2}, {4, 2}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {4, 5}, {3, 5}, {2, 5},
    {2, 4}, {2, 3}, {2, 2}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}, {6, 6},
    {5, 6}, {4, 6}, {3, 6}, {2, 6}, {1, 6}, {1, 5}, {1, 4}, {1, 3}, {1, 2}, {1, 1}, {1, 0}, {2, 0}, {3, 0},
    {4, 0}, {5, 0}, {6, 0}, {7, 0}, {7, 1}, {7, 2}, {7, 3}, {7, 4}, {7, 5}, {7, 6}, {7, 7}, {6, 7}, {5, 7},
    {4, 7}, {3, 7}, {2, 7}, {1, 7}, {0, 7}, {0, 6}, {0, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}};

void SetCell(TFusePattern& p, int x, int y) {
  // Coordinates wrap with & 7, so any x or y lands on a cell of the 8 x 8 pattern.
  p[std::size_t(y & 7)] = std::uint8_t(p[std::size_t(y & 7)] | (1u << (x & 7)));
}

}  // namespace

int DitherCellStep(int x, int y) {
  return kDither[y & 7][x & 7];
}

void SetDitherCell(TFusePattern& Pattern, int Step) {
  // Every cell whose table entry equals Step is set; a Step with no matching entry leaves the
  // pattern unchanged.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (kDither[y][x] == Step) SetCell(Pattern, x, y);
}

void TFuseTransition::SetStyle(std::uint16_t Value) {
  // Values above StyleCount are dropped silently and the old style is kept.
  if (Value != style_ && Value <= StyleCount) style_ = Value;
}

std::uint16_t TFuseTransition::ReversedStyle(std::uint16_t Style) {
  // Pairs 2 with 3, 4 with 5, up to 12 with 13, e.g. 7 becomes 6; style 1 and anything else is its
  // own reverse.
  if (Style >= 2 && Style <= 13) return std::uint16_t(Style % 2 == 0 ? Style + 1 : Style - 1);
  return Style;
}

std::uint16_t TFuseTransition::GetEffectiveStyle(IRandom& Random) {
  std::uint16_t s = style_;
  if (s == 0) {
    // Drawn only while no random style is held, so both passes of a run see the same one until
    // Finalize clears it; the reversal below applies to the drawn style too.
    if (RandomStyle == 0) RandomStyle = std::uint16_t(1 + Random.Random(StyleCount));
    s = RandomStyle;
  }
  return Reversed ? ReversedStyle(s) : s;
}

void TFuseTransition::AddFramePart(TFusePattern& P, std::uint16_t Style, int j) {
  const int F = FramesOfStyle(Style);
  if (j < 1 || j > F) return;
  switch (Style) {
    case 1:
      SetDitherCell(P, j);
      break;
    case 2:
      // Style 2 fills row j - 1 (rows 0..6 for j = 1..7) and style 3 row 8 - j (rows 7..1).
      P[std::size_t(j - 1)] = 0xFF;
      break;
    case 3:
      P[std::size_t(F + 1 - j)] = 0xFF;
      break;
    case 4:
    case 5: {
      // Style 4 fills column j - 1 and style 5 column 8 - j, the column counterpart of styles 2
      // and 3.
      const int x = Style == 4 ? j - 1 : F + 1 - j;
      for (int y = 0; y < 8; ++y) SetCell(P, x, y);
      break;
    }
    case 6:
    case 7: {
      const int d = Style == 6 ? j - 1 : F + 1 - j;
      // The L-shaped edge of the square from (0, 0) to (d, d): for j = 3, d = 2 sets (2,0), (2,1),
      // (2,2), (0,2) and (1,2).
      for (int i = 0; i <= d; ++i) {
        SetCell(P, d, i);
        SetCell(P, i, d);
      }
      break;
    }
    case 8:
    case 9: {
      // Style 9 walks the spiral backwards: j = 1 takes position 64 and j = 63 position 2.
      const int pos = Style == 8 ? j : F + 2 - j;
      SetCell(P, kSpiral[pos - 1][0], kSpiral[pos - 1][1]);
      break;
    }
    default: {  // 10..13: diagonal lines, wrapping
      int want = 0;
      if (Style == 10) want = j;
      if (Style == 11) want = (F + 2 - j) % 8;
      if (Style == 12) want = j - 1;
      if (Style == 13) want = F + 1 - j;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          // Styles 10 and 11 group cells by (x - y) mod 8, styles 12 and 13 by (x + y) mod 8; the
          // double modulo keeps negatives in range, e.g. x = 1, y = 3 gives 6.
          const int v = Style <= 11 ? ((x - y) % 8 + 8) % 8 : (x + y) % 8;
          if (v == want) SetCell(P, x, y);
        }
      break;
    }
  }
}

void TFuseTransition::CopyThroughPattern(TBitmap32& Dst, const TBitmap32& Target, const TFusePattern& P,
                                         int W, int H) {
  // Clamped to both bitmaps so no row or column outside either one is read or written.
  W = std::min({W, Dst.Width(), Target.Width()});
  H = std::min({H, Dst.Height(), Target.Height()});
  for (int y = 0; y < H; ++y) {
    const std::uint8_t bits = P[std::size_t(y & 7)];
    if (bits == 0) continue;
    TColor32* d = Dst.ScanLine(y);
    const TColor32* t = Target.ScanLine(y);
    if (bits == 0xFF) {
      std::memcpy(d, t, std::size_t(W) * sizeof(TColor32));
      continue;
    }
    // For each set bit x0, columns x0, x0 + 8, x0 + 16... of the row are copied.
    for (int x0 = 0; x0 < 8; ++x0) {
      if (!(bits & (1u << x0))) continue;
      for (int x = x0; x < W; x += 8) d[x] = t[x];
    }
  }
}

TFuseTransition::TFuseTransition() {
  ParameterTable().SetDefaults(*this);
}

const TTEParameterTable& TFuseTransition::ParameterTable() {
  using T = TFuseTransition;
  static constexpr TTEParameter items[] = {
      TENumber<&T::style_, &T::SetStyle>("Style", 1, 0, StyleCount, TTERangeRule::Ignore),
  };
  static const TTEParameterTable table{nullptr, items, TEIsKind<T>};
  return table;
}

void TFuseTransition::Initialize(TTETransitionData& Data, int& Frames) {
  TTimedTransitionEffect::Initialize(Data, Frames);
  // Random choices come from the run's own generator, never a program-wide one.
  RunStyle = GetEffectiveStyle(Data.Random());
  // Cleared per run so earlier cells do not stop this run's copies.
  Pattern = {};
  Frames = FramesOfStyle(RunStyle);
}

void TFuseTransition::Finalize(TTETransitionData& Data) {
  // The random style is dropped only when the run ends: after its single pass, or after the second
  // of two.
  if (Data.PassCount == 1 || Data.Pass == 2) RandomStyle = 0;
  TTimedTransitionEffect::Finalize(Data);
}

void TFuseTransition::ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int /*PrevFrame*/) {
  Data.UpdateRect = {0, 0, Data.Width, Data.Height};
  // Only the cells set by this frame's parts are copied: the others already hold the target.
  TFusePattern added{};
  // Steps below 1, when Step exceeds CurrentFrame, are ignored by AddFramePart.
  for (int j = CurrentFrame - Step + 1; j <= CurrentFrame; ++j) AddFramePart(added, RunStyle, j);
  for (std::size_t i = 0; i < 8; ++i) {
    // Cells already in Pattern are removed from this frame's set before both are merged, so each
    // cell is copied once per run.
    added[i] = std::uint8_t(added[i] & ~Pattern[i]);
    Pattern[i] = std::uint8_t(Pattern[i] | added[i]);
  }
  TBitmap32* work = Data.Bitmap();
  if (work && Data.DstBmp) CopyThroughPattern(*work, *Data.DstBmp, added, Data.Width, Data.Height);
}

std::uint16_t TFuseTransition::GetCapabilities(TTETransitionDevice* Device) const {
  auto c = std::uint16_t(TTimedTransitionEffect::GetCapabilities(Device) | tecSteppedByTime |
                         tecDrawsWholeFrames | tecWorkBitmap | tecSourceFromScreen | tecThreadSafe);
  // Only cells of the target are ever written, so a run on the caller's thread may draw into the
  // source copy itself; a worker's run may not (the window paints that copy meanwhile).
  if (Device && !Device->AsyncExecuting) c |= tecDrawsInSource;
  return c;
}

std::unique_ptr<TTransitionEffect> FuseStandIn(const TTransitionEffect& Settings,
                                               TTETransitionDevice& Device) {
  TPixelFormat pf = Device.GetPixelFormat();
  // Device and custom formats are judged by the display's format.
  if (pf == pfDevice || pf == pfCustom) pf = GetDisplayPixelFormat();
  if (pf >= pf15bit && pf <= pf32bit) return nullptr;
  auto fuse = std::make_unique<TFuseTransition>();
  fuse->Assign(Settings);
  // Set after Assign, so the copied settings cannot override Style 1.
  fuse->SetStyle(1);
  return fuse->GetRunTransition(Device);
}

}  // namespace lumetra
