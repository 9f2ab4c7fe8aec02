// Slide drawing: a slide of the project composed on a layer stack over the 1600-wide design
// canvas (background, pictures with borders, captions, frame theme) and painted at any size.
#pragma once

#include <string>
#include <vector>

#include "platform/pixels/Bitmap32.h"

namespace lumetra {

// The picture fitted into rect (whole picture visible, letterboxed) and the picture covering
// rect (cropped by the view). Box extents are rounded, offsets are not; a picture side
// below 1 or a box side below 1 gives rect unchanged. A box extent beyond 32 bits throws
// ERangeError.
TFloatRect CalcFitRect(const TFloatRect& rect, int pictureHeight, int pictureWidth);
TFloatRect CalcCoverRect(const TFloatRect& rect, int pictureHeight, int pictureWidth);

// Sizes bitmap to width x height, opaque black, and writes the lines in grey, 14 points of
// "Arial" at 96 dots per inch, each centred; line i has its top at the sum of the heights
// of lines 0..i.
void DrawMessageBitmap(TBitmap32& bitmap, int width, int height, const std::vector<std::string>& lines);

}  // namespace lumetra
