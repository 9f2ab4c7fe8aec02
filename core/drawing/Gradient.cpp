/*
 * Builds a 256-entry colour ramp from two colours, paints it into a small pattern bitmap chosen by
 * a style, and stretches that pattern over a target bitmap. Every TGradient setter that changes a
 * value calls UpdatePattern. UpdatePattern resolves and optionally swaps the colours, builds the
 * ramp with BuildGradientRamp, then fills pattern_ through PaintStyle, the OnCustom handler or a
 * 2×2 checker. BeginUpdate and EndUpdate defer that rebuild by setting changePending_, so several
 * changes give one rebuild. All radial styles share one distance table, built on first use.
 */
#include "core/drawing/Gradient.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/pixels/Rounding.h"

namespace lumetra {

const char* const GradientStyleNames[GradientStyleCount] = {"Диагональный двусторонний",
                                                            "Радиальный центральный",
                                                            "Радиальный верхний",
                                                            "Радиальный нижний",
                                                            "Радиальный левый",
                                                            "Радиальный правый",
                                                            "Радиальный угловой 1",
                                                            "Радиальный угловой 2",
                                                            "Радиальный угловой 3",
                                                            "Радиальный угловой 4",
                                                            "Горизонтальный",
                                                            "Вертикальный",
                                                            "Отражённый горизонтальный",
                                                            "Отражённый вертикальный",
                                                            "Диагональный линейный 1",
                                                            "Диагональный линейный 2",
                                                            "Диагональный отражённый 1",
                                                            "Диагональный отражённый 2",
                                                            "Стрела направо",
                                                            "Стрела налево",
                                                            "Стрела вверх",
                                                            "Стрела вниз",
                                                            "В форме алмаза",
                                                            "В форме бабочки"};

TGradientStyle GradientStyleFromInt(int ordinal) noexcept {
  if (ordinal < 0 || ordinal >= GradientStyleCount) return gsCustom;
  return TGradientStyle(ordinal);
}

// Example: 5 * 1 / 2 gives p = 5, d = 2, so (5 + 1) / 2 = 3. For -5 * 1 / 2 the result is (-5 - 1)
// / 2 = -3, because the division truncates toward zero.
int MulDiv(int a, int b, int c) noexcept {
  if (c == 0) return -1;
  std::int64_t p = std::int64_t(a) * b;
  std::int64_t d = c;
  // Flipping both signs leaves the quotient unchanged and makes the divisor positive, so the
  // rounding branch below depends only on the sign of p.
  if (d < 0) {
    p = -p;
    d = -d;
  }
  const std::int64_t r = p >= 0 ? (p + d / 2) / d : (p - d / 2) / d;
  if (r > INT32_MAX || r < INT32_MIN) return -1;
  return int(r);
}

namespace {

struct Rgb {
  int r, g, b;
};

Rgb Channels(TColor c) {
  const std::uint32_t u = std::uint32_t(c);
  // Reads the bytes of 0x00BBGGRR: the low byte is red and the third byte is blue.
  return {int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF)};
}

int CheckChannel(int v) {
  // Pack sends every channel through here, so a value outside a byte throws ERangeError instead of
  // wrapping in the uint8_t cast.
  if (v < 0 || v > 255) throw ERangeError("gradient channel out of range");
  return v;
}

TColor32 Pack(int r, int g, int b) {
  return Color32(std::uint8_t(CheckChannel(r)), std::uint8_t(CheckChannel(g)), std::uint8_t(CheckChannel(b)));
}

}  // namespace

TGradientColors BuildGradientRamp(TColor begin, TColor end, int shift, int rotation) {
  shift = std::clamp(shift, -100, 100);
  rotation = std::clamp(rotation, -100, 100);
  Rgb c1 = Channels(begin), c2 = Channels(end);
  // A positive shift moves the begin colour toward the end colour, and a negative one moves the
  // end colour toward the begin colour. Example with red 0 and 200: shift 50 makes c1.r 100, and
  // shift -50 makes c2.r 200 - 100 = 100.
  if (shift > 0) {
    c1.r += MulDiv(c2.r - c1.r, shift, 100);
    c1.g += MulDiv(c2.g - c1.g, shift, 100);
    c1.b += MulDiv(c2.b - c1.b, shift, 100);
  } else if (shift < 0) {
    c2.r += MulDiv(c2.r - c1.r, shift, 100);
    c2.g += MulDiv(c2.g - c1.g, shift, 100);
    c2.b += MulDiv(c2.b - c1.b, shift, 100);
  }
  const Rgb d{c2.r - c1.r, c2.g - c1.g, c2.b - c1.b};
  // Rotation 50 gives 255 * 50 / 100 = 127.5, which MulDiv rounds to 128. Rotation ±100 gives
  // ±255.
  const int a = MulDiv(255, rotation, 100);

  TGradientColors ramp{};
  // C++ integer division truncates toward zero, as the ramp wants.
  if (a == 0) {
    for (int i = 0; i < 256; ++i)
      ramp[i] = Pack(c1.r + i * d.r / 255, c1.g + i * d.g / 255, c1.b + i * d.b / 255);
  } else if (a > 0) {
    // The ramp climbs from c1 to c2 over entries 0..m-1, reaches c2 at m (because (255 - m) / a =
    // 1), then falls back to c1 at 255. With rotation 100, m is 0, so the first loop is empty and
    // never divides by m; the ramp then runs from c2 down to c1.
    const int m = 255 - a;
    for (int i = 0; i < m; ++i) ramp[i] = Pack(c1.r + i * d.r / m, c1.g + i * d.g / m, c1.b + i * d.b / m);
    for (int i = m; i < 256; ++i)
      ramp[i] = Pack(c1.r + d.r * (255 - i) / a, c1.g + d.g * (255 - i) / a, c1.b + d.b * (255 - i) / a);
  } else {
    // The mirror image: entries 0..n fall from c2 to c1, then climb back to c2 at 255. With
    // rotation -100, n is 255 and the second loop starts at 256, so k = 0 is never used as a
    // divisor.
    const int n = -a;
    for (int i = 0; i <= n; ++i) ramp[i] = Pack(c2.r - i * d.r / n, c2.g - i * d.g / n, c2.b - i * d.b / n);
    const int k = 255 - n;
    for (int i = n + 1; i < 256; ++i)
      ramp[i] = Pack(c2.r - d.r * (255 - i) / k, c2.g - d.g * (255 - i) / k, c2.b - d.b * (255 - i) / k);
  }
  return ramp;
}

namespace {

// Every painter sizes the pattern and writes each pixel from one ramp entry; an index
// outside the ramp is a fault of the painter, not of the input.
template <class F>
void Fill(TBitmap32& pattern, int w, int h, const TGradientColors& ramp, F index) {
  pattern.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    TColor32* row = pattern.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int k = index(x, y);
      if (k < 0 || k > 255) throw ERangeError("gradient index out of range");
      row[x] = ramp[std::size_t(k)];
    }
  }
}

// Ramp index of the distance Round(sqrt(dx^2 + dy^2)) for dx, dy in 0..180; the largest
// (about 254.6) rounds to 255. No distance lies exactly halfway, so the rounding rule
// cannot matter.
struct RadialTable {
  // Indexed [dy][dx]. Each value is a ramp index of at most 255, so lookups need no range check.
  std::uint8_t index[181][181];
  RadialTable() {
    int q[181];
    for (int k = 0; k <= 180; ++k) q[k] = k * k;
    for (int dy = 0; dy <= 180; ++dy)
      for (int dx = 0; dx <= 180; ++dx) index[dy][dx] = std::uint8_t(Round(std::sqrt(double(q[dx] + q[dy]))));
  }
};

// The function-local static is built once, on the first radial paint, and C++ makes that
// initialisation thread-safe.
const RadialTable& Radial() {
  static const RadialTable table;
  return table;
}

// Folds 0..361 into a distance from the two middle columns: 0 and 361 map to 180, while 180 and
// 181 both map to 0. A 362-pixel span therefore has its centre between pixels 180 and 181.
inline int Mirror181(int v) {
  return 180 - std::min(v, 361 - v);
}

// fdx and fdy must map each coordinate into 0..180, the table's bounds. Unlike Fill, nothing here
// checks that.
template <class DX, class DY>
void PaintRadial(TBitmap32& p, int w, int h, const TGradientColors& ramp, DX fdx, DY fdy) {
  const RadialTable& t = Radial();
  p.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    // The table row depends only on y, so it is looked up once per scanline.
    const std::uint8_t* tr = t.index[fdy(y)];
    TColor32* row = p.ScanLine(y);
    for (int x = 0; x < w; ++x) row[x] = ramp[tr[fdx(x)]];
  }
}

void PaintStyle(TGradientStyle style, const TGradientColors& r, TBitmap32& p) {
  // id puts distance 0 at coordinate 0 and inv puts it at coordinate 180. That chooses which edge
  // or corner the radial gradient grows from: for example, gsRadialT mirrors x and uses id on y,
  // so its origin is the middle of the top edge.
  const auto id = [](int v) { return v; };
  const auto inv = [](int v) { return 180 - v; };
  switch (style) {
    case gsCustom:
      return;
    case gsRadialC:
      return PaintRadial(p, 362, 362, r, Mirror181, Mirror181);
    case gsRadialT:
      return PaintRadial(p, 362, 181, r, Mirror181, id);
    case gsRadialB:
      return PaintRadial(p, 362, 181, r, Mirror181, inv);
    case gsRadialL:
      return PaintRadial(p, 181, 362, r, id, Mirror181);
    case gsRadialR:
      return PaintRadial(p, 181, 362, r, inv, Mirror181);
    case gsRadialTL:
      return PaintRadial(p, 181, 181, r, id, id);
    case gsRadialTR:
      return PaintRadial(p, 181, 181, r, inv, id);
    case gsRadialBL:
      return PaintRadial(p, 181, 181, r, id, inv);
    case gsRadialBR:
      return PaintRadial(p, 181, 181, r, inv, inv);
    case gsLinearH:
      return Fill(p, 256, 1, r, [](int x, int) { return x; });
    case gsLinearV:
      return Fill(p, 1, 256, r, [](int, int y) { return y; });
    case gsReflectedH:
      // Index 255 at y = 0 falls to 0 at rows 255 and 256, then climbs back to 255 at row 511.
      return Fill(p, 1, 512, r, [](int, int y) { return y < 256 ? 255 - y : y - 256; });
    case gsReflectedV:
      return Fill(p, 512, 1, r, [](int x, int) { return x < 256 ? 255 - x : x - 256; });
    case gsDiagonalLF:
      // The sizes make the index span exactly 0..255: x + y reaches 127 + 128 = 255. Likewise y -
      // x + 127 runs from 0 at (127, 0) to 255 at (0, 128).
      return Fill(p, 128, 129, r, [](int x, int y) { return x + y; });
    case gsDiagonalLB:
      return Fill(p, 128, 129, r, [](int x, int y) { return y - x + 127; });
    case gsDiagonalRF:
      // Index 0 lies along the anti-diagonal x + y = 255, and index 255 at the corners (0, 0) and
      // (255, 255).
      return Fill(p, 256, 256, r, [](int x, int y) { return x + y < 255 ? 255 - x - y : x + y - 255; });
    case gsDiagonalRB:
      return Fill(p, 256, 256, r, [](int x, int y) { return std::abs(x - y); });
    case gsArrowL:
      // Index 255 is at the corners (0, 0) and (0, 255), and it falls to 0 at (128, 127) and (128,
      // 128).
      return Fill(p, 129, 256, r, [](int x, int y) { return y < 128 ? 255 - y - x : y - x; });
    case gsArrowR:
      return Fill(p, 129, 256, r, [](int x, int y) { return y < 128 ? x - y + 127 : x + y - 128; });
    case gsArrowU:
      return Fill(p, 256, 129, r, [](int x, int y) { return x < 128 ? 255 - y - x : x - y; });
    case gsArrowD:
      return Fill(p, 256, 129, r, [](int x, int y) { return x < 128 ? y - x + 127 : y + x - 128; });
    case gsDiamond:
      // Each quadrant runs from 255 at its outer corner down to 1 next to the centre: (0, 0) gives
      // 255, (127, 127) gives 1 and (128, 128) gives 1.
      return Fill(p, 256, 256, r, [](int x, int y) {
        if (y < 128) return x < 128 ? 255 - y - x : x - y;
        return x < 128 ? y - x : y + x - 255;
      });
    case gsButterfly:
      return Fill(p, 256, 256, r, [](int x, int y) {
        if (y < 128) return x < 128 ? x - y + 128 : 383 - y - x;
        return x < 128 ? x + y - 128 : y - x + 128;
      });
  }
}

}  // namespace

void PaintGradientPattern(TGradientStyle style, const TGradientColors& colors, TBitmap32& pattern) {
  PaintStyle(style, colors, pattern);
}

// Builds the pattern from the defaults at once, so Pattern() starts out as the 362×362 gsRadialC
// bitmap.
TGradient::TGradient() {
  UpdatePattern();
}

void TGradient::SetColorBegin(TColor c) {
  if (c == colorBegin_) return;
  // Choosing a colour explicitly stops the gradient from following the desktop scheme.
  colorBegin_ = c;
  useSysColors_ = false;
  Changed();
}

void TGradient::SetColorEnd(TColor c) {
  if (c == colorEnd_) return;
  colorEnd_ = c;
  useSysColors_ = false;
  Changed();
}

void TGradient::SetStyle(TGradientStyle s) {
  // The enum's underlying type is a byte, so a cast ordinal can exceed the table; any such value
  // becomes gsCustom.
  if (int(s) >= GradientStyleCount) s = gsCustom;
  if (s == style_) return;
  style_ = s;
  Changed();
}

void TGradient::SetShift(int percent) {
  percent = std::clamp(percent, -100, 100);
  if (percent == shift_) return;
  shift_ = percent;
  Changed();
}

void TGradient::SetRotation(int percent) {
  percent = std::clamp(percent, -100, 100);
  if (percent == rotation_) return;
  rotation_ = percent;
  Changed();
}

void TGradient::SetReverse(bool r) {
  if (r == reverse_) return;
  reverse_ = r;
  Changed();
}

void TGradient::SetUseSysColors(bool use) {
  if (use == useSysColors_) return;
  // Turning the option on goes through UpdateSysColors, which takes the colours and sets the flag.
  // Turning it off keeps the current colours and causes no rebuild.
  if (use)
    UpdateSysColors();
  else
    useSysColors_ = false;
}

void TGradient::EndUpdate() {
  // An unbalanced EndUpdate cannot push the count below zero. The rebuild runs only when the count
  // reaches zero and a change is pending.
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ == 0 && changePending_) UpdatePattern();
}

void TGradient::UpdatePattern() {
  if (updateCount_ > 0) {
    changePending_ = true;
    return;
  }
  changePending_ = false;
  // BuildGradientRamp reads raw bytes, so the colours must be resolved here first.
  TColor b = ColorToRGB(colorBegin_), e = ColorToRGB(colorEnd_);
  if (reverse_) std::swap(b, e);
  colors_ = BuildGradientRamp(b, e, shift_, rotation_);
  ++rebuilds_;
  // Paint returns at once while this flag is set. The guard's destructor clears it even if
  // OnCustom or a painter throws ERangeError.
  painting_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{painting_};
  if (style_ == gsCustom) {
    if (OnCustom) {
      OnCustom(*this, colors_, pattern_);
    } else {
      // Without an OnCustom handler, a 2×2 checker is drawn: the begin colour on the main diagonal
      // and the end colour on the other.
      const TColor32 cb = Color32FromWin(b), ce = Color32FromWin(e);
      pattern_.SetSize(2, 2);
      pattern_.SetPixel(0, 0, cb);
      pattern_.SetPixel(1, 1, cb);
      pattern_.SetPixel(1, 0, ce);
      pattern_.SetPixel(0, 1, ce);
    }
  } else {
    PaintStyle(style_, colors_, pattern_);
  }
}

void TGradient::UpdateSysColors() {
  // The lock turns the two colour changes into a single rebuild. The flag must be set after the
  // setters, because each setter clears it.
  BeginUpdate();
  SetColorBegin(TColor(0x80000002));  // active caption
  SetColorEnd(TColor(0x8000001B));    // gradient active caption
  useSysColors_ = true;
  EndUpdate();
}

void TGradient::SettingChanged() {
  if (useSysColors_) UpdateSysColors();
}

void TGradient::MouseEnter() {
  mouseInside_ = true;
  if (OnMouseEnter) OnMouseEnter(*this);
}

void TGradient::MouseLeave() {
  mouseInside_ = false;
  if (OnMouseLeave) OnMouseLeave(*this);
}

void TGradient::Paint(TBitmap32& target) const {
  if (painting_ || target.Empty()) return;
  TRect area = target.BoundsRect();
  // The four border strips are drawn over the full area before it is shrunk. A border at least
  // half the target's size leaves an empty area, and then only the border is drawn.
  if (borderWidth_ > 0) {
    const TColor32 bc = Color32FromWin(borderColor_);
    const int bw = borderWidth_;
    target.FillRect({area.Left, area.Top, area.Right, area.Top + bw}, bc);
    target.FillRect({area.Left, area.Bottom - bw, area.Right, area.Bottom}, bc);
    target.FillRect({area.Left, area.Top, area.Left + bw, area.Bottom}, bc);
    target.FillRect({area.Right - bw, area.Top, area.Right, area.Bottom}, bc);
    area = {area.Left + bw, area.Top + bw, area.Right - bw, area.Bottom - bw};
  }
  if (area.IsEmpty() || pattern_.Empty()) return;
  const int pw = pattern_.Width(), ph = pattern_.Height();
  const int aw = area.Width(), ah = area.Height();
  std::vector<int> sx(static_cast<std::size_t>(aw));
  // Nearest sample for each target column, computed once. The 64-bit product cannot overflow; for
  // example, pw = 362 and aw = 724 map x = 3 to source column 1.
  for (int x = 0; x < aw; ++x) sx[std::size_t(x)] = int(std::int64_t(x) * pw / aw);
  for (int y = 0; y < ah; ++y) {
    const TColor32* src = pattern_.ScanLine(int(std::int64_t(y) * ph / ah));
    TColor32* dst = target.ScanLine(area.Top + y) + area.Left;
    for (int x = 0; x < aw; ++x) dst[x] = src[sx[std::size_t(x)]];
  }
}

}  // namespace lumetra
