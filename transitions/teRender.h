// What the transition engine knows of the display and the processor, and the helpers that make run bitmaps.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Colors.h"

namespace lumetra {

// Pixel formats a run or an output may ask for. Every bitmap of the engine is 32-bit
// (TBitmap32); the other values are kept because settings and callers name them.
enum TPixelFormat : std::uint8_t {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom
};

// The display is always 32-bit and every supported processor has the packed-integer
// instructions, so frame counts and code paths are the same on every machine.
constexpr int DisplayBitsPerPixel = 32;
constexpr bool CpuHasMMX = true;
constexpr bool CpuHasMMXExtensions = true;

inline TPixelFormat GetDisplayPixelFormat(bool /*Refresh*/ = false) {
  return pf32bit;
}
inline int GetDisplayBitsPerPixel(bool /*Refresh*/ = false) {
  return DisplayBitsPerPixel;
}
inline bool DisplayUsesPalette() {
  return false;
}

// 1, 4, 8, 16, 16, 24, 32 for pf1bit..pf32bit; pfDevice and pfCustom count as the display's format.
int BitsPerPixel(TPixelFormat PixelFormat);
// Bytes of one row of Width pixels aligned to AlignBits; 0 for pfDevice and pfCustom.
int BytesPerScanLine(int Width, TPixelFormat PixelFormat, int AlignBits);

// Sizes a run bitmap (every pixel transparent black). The format is accepted for the
// callers' sake; the bitmap is 32-bit whatever it says.
void InitTransitionBitmap(TBitmap32& Bitmap, int Width, int Height, TPixelFormat PixelFormat = pf32bit);
// Sizes a run bitmap and fills it with an opaque Windows colour.
void FillTransitionBitmap(TBitmap32& Bitmap, int Width, int Height, TPixelFormat PixelFormat, TColor Color);

// The engine's version text.
std::string GetTransitionsVersion();

}  // namespace lumetra
