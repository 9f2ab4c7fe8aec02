// Gradient painter: two colours and a style become a small opaque pattern bitmap that
// slide backgrounds stretch over the canvas.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Colors.h"

namespace lumetra {

// The project stores the ordinal.
enum TGradientStyle : std::uint8_t {
  gsCustom,
  gsRadialC,
  gsRadialT,
  gsRadialB,
  gsRadialL,
  gsRadialR,
  gsRadialTL,
  gsRadialTR,
  gsRadialBL,
  gsRadialBR,
  gsLinearH,
  gsLinearV,
  gsReflectedH,
  gsReflectedV,
  gsDiagonalLF,
  gsDiagonalLB,
  gsDiagonalRF,
  gsDiagonalRB,
  gsArrowL,
  gsArrowR,
  gsArrowU,
  gsArrowD,
  gsDiamond,
  gsButterfly,
};
constexpr int GradientStyleCount = 24;
// The styles' names as the style lists show them, in ordinal order.
extern const char* const GradientStyleNames[GradientStyleCount];

// A style ordinal read from a file; anything outside the table paints as gsCustom.
TGradientStyle GradientStyleFromInt(int ordinal) noexcept;

// The 256-entry colour ramp, opaque 0xFFRRGGBB; entry 0 is the begin colour and entry 255
// the end colour unless Shift or Rotation move them.
using TGradientColors = std::array<TColor32, 256>;

// a * b / c, computed in 64 bits, rounded to the nearest integer with halves away from zero
// (2.5 gives 3, -2.5 gives -3), not to even as the rest of the drawing rounds. c = 0, or a
// result beyond 32 bits, gives -1.
int MulDiv(int a, int b, int c) noexcept;

// Builds the ramp of begin and end colours (0x00BBGGRR, already resolved) with a shift
// and a rotation in percent (-100..100). Integer divisions truncate toward zero.
TGradientColors BuildGradientRamp(TColor begin, TColor end, int shift, int rotation);

// Fills pattern with the pattern of style (sized by the style). Does nothing for gsCustom.
void PaintGradientPattern(TGradientStyle style, const TGradientColors& colors, TBitmap32& pattern);

class TGradient {
 public:
  using TCustomGradientEvent =
      std::function<void(TGradient& sender, const TGradientColors& colors, TBitmap32& pattern)>;

  TGradient();
  virtual ~TGradient() = default;
  TGradient(const TGradient&) = delete;
  TGradient& operator=(const TGradient&) = delete;

  // Each setter rebuilds the pattern only when the value changes.
  TColor ColorBegin() const noexcept { return colorBegin_; }
  void SetColorBegin(TColor c);
  TColor ColorEnd() const noexcept { return colorEnd_; }
  void SetColorEnd(TColor c);
  TGradientStyle Style() const noexcept { return style_; }
  void SetStyle(TGradientStyle s);
  int Shift() const noexcept { return shift_; }
  void SetShift(int percent);  // clamped to -100..100
  int Rotation() const noexcept { return rotation_; }
  void SetRotation(int percent);  // clamped to -100..100
  bool Reverse() const noexcept { return reverse_; }
  void SetReverse(bool r);
  bool UseSysColors() const noexcept { return useSysColors_; }
  void SetUseSysColors(bool use);
  TColor BorderColor() const noexcept { return borderColor_; }
  void SetBorderColor(TColor c) { borderColor_ = c; }
  int BorderWidth() const noexcept { return borderWidth_; }
  void SetBorderWidth(int w) { borderWidth_ = w < 0 ? 0 : w; }

  int Width = 100;
  int Height = 100;

  TCustomGradientEvent OnCustom;
  // Fired when the pointer enters or leaves a shown gradient, after the control has noted it.
  std::function<void(TGradient& sender)> OnMouseEnter;
  std::function<void(TGradient& sender)> OnMouseLeave;

  // Called by the widget that shows the gradient.
  void MouseEnter();
  void MouseLeave();
  bool MouseInside() const noexcept { return mouseInside_; }

  // Nestable lock: while held, changes only mark the pattern stale; the last EndUpdate
  // rebuilds it when something changed.
  void BeginUpdate() noexcept { ++updateCount_; }
  void EndUpdate();

  // Rebuilds the ramp and the pattern.
  virtual void UpdatePattern();
  // Takes the active caption colours of the desktop scheme.
  virtual void UpdateSysColors();
  // The desktop's colours changed.
  void SettingChanged();

  const TBitmap32& Pattern() const noexcept { return pattern_; }
  const TGradientColors& Colors() const noexcept { return colors_; }
  // Number of pattern rebuilds so far (a change to an equal value does not count).
  int RebuildCount() const noexcept { return rebuilds_; }

  // Draws the control into target's whole area: the border, then the pattern stretched
  // (nearest sample) into what is left.
  void Paint(TBitmap32& target) const;

 private:
  void Changed() { UpdatePattern(); }

  TColor colorBegin_ = clWhite;
  TColor colorEnd_ = clBtnFace;
  TGradientStyle style_ = gsRadialC;
  int shift_ = 0;
  int rotation_ = 0;
  bool reverse_ = false;
  bool useSysColors_ = false;
  TColor borderColor_ = TColor(0x8000000A);  // clActiveBorder
  int borderWidth_ = 0;

  int updateCount_ = 0;
  bool changePending_ = false;
  bool painting_ = false;
  int rebuilds_ = 0;
  bool mouseInside_ = false;
  TGradientColors colors_{};
  TBitmap32 pattern_;
};

}  // namespace lumetra
