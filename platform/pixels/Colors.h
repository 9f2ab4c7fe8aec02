// Windows colour values (0x00BBGGRR and system colours 0x80xxxxxx) and their 32-bit ARGB form.
#pragma once

#include <cstdint>

#include "platform/pixels/Bitmap32.h"

namespace lumetra {

// A Windows colour: 0x00BBGGRR, or a system colour index 0x800000nn.
using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBtnFace = TColor(0x8000000F);
constexpr TColor clWindow = TColor(0x80000005);
constexpr TColor clWindowText = TColor(0x80000008);
constexpr TColor clHighlight = TColor(0x8000000D);

// A system colour (0x80xxxxxx) resolved from a fixed table of the default desktop colours,
// so that headless programs draw the same everywhere; any other value is returned as is
// with the top byte cleared. Unknown system indices give black.
TColor ColorToRGB(TColor color) noexcept;

// Windows colour to opaque 0xFFRRGGBB (system colours resolved).
TColor32 Color32FromWin(TColor color) noexcept;

// 0xAARRGGBB to a Windows colour 0x00BBGGRR (alpha dropped).
TColor WinColorFrom32(TColor32 color) noexcept;

}  // namespace lumetra
