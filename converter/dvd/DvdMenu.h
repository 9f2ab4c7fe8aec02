// The DVD menu picture and its button: a plain menu drawn by our own code (title and one
// button caption), the button's place in DVD picture pixels, and its three subpictures.
#pragma once

#include <string>

#include "platform/pixels/Bitmap32.h"

namespace lumetra {

// The size of a DVD picture: 720 x 576 (PAL) or 720 x 480 (NTSC).
inline constexpr int kDvdWidth = 720;
inline int DvdHeight(bool ntsc) {
  return ntsc ? 480 : 576;
}

// A DVD shows its picture at 16:9 when the show's proportion is nearer 16:9 than 4:3 (16:9,
// 16:10, 5:3), else at 4:3, in either norm.
bool DvdIsWide(int screenProportion);
// The frame a DVD's slides and menu are drawn in: square pixels in the DVD's shape at the
// disc's height: 768 x 576 or 1024 x 576 (PAL), 640 x 480 or 854 x 480 (NTSC).
void DvdPictureSize(bool ntsc, int screenProportion, int& width, int& height);

// A menu picture of width x height: a dark gradient, title near the top and the button
// caption below the middle. captionRect receives where the caption lies in the picture.
TBitmap32 DrawPlainMenu(int width, int height, const std::string& title, const std::string& buttonCaption,
                        TFloatRect& captionRect);

// The button in DVD picture pixels from a caption at caption of a menu canvas of canvasWidth x
// canvasHeight shown in a frame frameWidth wide: each coordinate divided by canvasWidth /
// frameWidth horizontally and canvasHeight / (480 or 576) vertically, rounded; an empty caption
// gives 50, 50, 200, 100. Clamped to the DVD picture.
TRect MenuButtonRect(const TFloatRect& caption, double canvasWidth, double canvasHeight, int frameWidth,
                     bool ntsc);
// button grown by margin pixels on every side, clamped to the DVD picture.
TRect GrowButtonRect(const TRect& button, int margin, bool ntsc);

// The three subpictures of a button whose area is grown (DVD picture pixels), each a PNG
// of the whole DVD picture with at most 4 colours: normal (all transparent), highlight (a
// blue rounded frame 8 pixels inside the area) and select (the same frame in lime). The
// files are created new (they must not exist).
struct TButtonImages {
  std::string Image, Highlight, Select;
};
void WriteButtonImages(const TButtonImages& files, const TRect& grown, bool ntsc);
// The subpicture of one state as a bitmap (for tests and the preview).
TBitmap32 ButtonSubpicture(const TRect& grown, bool ntsc, TColor32 pen);

}  // namespace lumetra
