// What the project model asks of the slide drawing and the frame themes of the program it is
// built into; the drawing module implements it and the program hands it to the model.
#pragma once

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Clock.h"

namespace lumetra {

class TSlideShow;
class TThemeObject;

class ISlideRenderer {
 public:
  virtual ~ISlideRenderer() = default;
  // Draws slide index of show into target, sized width x height: background, pictures, captions
  // and, when withTheme is set and the slide is Enabled, the show's frame theme. May throw; the
  // model keeps whatever was drawn.
  virtual void RenderSlide(TSlideShow& show, int index, TBitmap32& target, int width, int height,
                           bool withTheme) = 0;
  // Loads the picture, mask and settings of theme.FileName into theme (FrameBitmap, FrameRect, E);
  // false when they cannot be loaded (theme is then cleared; the model reports it).
  virtual bool LoadTheme(TThemeObject& theme) = 0;
  // The frame opening of a loaded theme scaled to a canvas of width x height; false without a theme.
  virtual bool GetFrameRect(const TThemeObject& theme, int width, int height, TFloatRect& rect) = 0;
  // The effect itself when it suits a frame theme, else one of those that do.
  virtual int ThemeCompatibleEffect(int effect, IRandom& random) = 0;
};

}  // namespace lumetra
