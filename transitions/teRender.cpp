/*
 * Converts pixel formats to bit depths and row sizes, and sizes run bitmaps, which are 32-bit
 * whatever format is asked for.
 */
#include "transitions/teRender.h"

namespace lumetra {

int BitsPerPixel(TPixelFormat PixelFormat) {
  switch (PixelFormat) {
    case pf1bit:
      return 1;
    case pf4bit:
      return 4;
    case pf8bit:
      return 8;
    case pf15bit:
    case pf16bit:
      return 16;
    case pf24bit:
      return 24;
    case pf32bit:
      return 32;
    case pfDevice:
    case pfCustom:
      break;
  }
  // pfDevice and pfCustom take the display's depth.
  return DisplayBitsPerPixel;
}

int BytesPerScanLine(int Width, TPixelFormat PixelFormat, int AlignBits) {
  if (PixelFormat == pfDevice || PixelFormat == pfCustom || AlignBits <= 0) return 0;
  // This rounds up to a multiple of AlignBits, computed in long long so the product cannot
  // overflow int. For example, 10 pixels at pf24bit with AlignBits 32 give 240 + 31 = 271 bits,
  // then 271 / 32 * 32 = 256 bits, which is 32 bytes.
  const long long bits = (long long)Width * BitsPerPixel(PixelFormat) + AlignBits - 1;
  return int(bits / AlignBits * AlignBits / 8);
}

void InitTransitionBitmap(TBitmap32& Bitmap, int Width, int Height, TPixelFormat) {
  Bitmap.SetSize(Width, Height);
}

void FillTransitionBitmap(TBitmap32& Bitmap, int Width, int Height, TPixelFormat PixelFormat, TColor Color) {
  InitTransitionBitmap(Bitmap, Width, Height, PixelFormat);
  Bitmap.Clear(Color32FromWin(Color));
}

std::string GetTransitionsVersion() {
  return "Version 4.3 beta 2";
}

}  // namespace lumetra
