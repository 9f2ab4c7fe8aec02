// Text in the players' own windows: the font built into the program, drawn with FreeType into our
// bitmaps, measured and wrapped.
#pragma once

#include <string>
#include <vector>

#include "platform/pixels/Bitmap32.h"

namespace lumetra::player {

// Draws UTF-8 text with its baseline at y and answers its width; without a target it only measures.
int DrawText(TBitmap32* target, int x, int y, const std::string& text, int size, TColor32 color,
             bool bold = false);
// The width of text at size pixels.
int TextWidth(const std::string& text, int size);
// Splits text into lines no wider than width pixels at size pixels (words kept whole).
std::vector<std::string> WrapText(const std::string& text, int size, int width);

}  // namespace lumetra::player
