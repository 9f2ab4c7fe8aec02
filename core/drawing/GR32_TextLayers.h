// Caption layer: one slide text rendered from glyph outlines into its own bitmap, with drop
// shadow, outline and a solid, five-colour gradient or texture fill; and the gradient presets.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Layers.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

// Conventions of the caption (fixed here once; the tests hold them):
// - FontSize is the height of the font's em square in canvas pixels (not the cell height:
//   a line's cell is the face's ascent + descent, about 1.15 em for common faces).
// - Angle is in degrees, counter-clockwise as seen on the screen (a positive angle lifts
//   the end of the line), turning about the text's origin; SkewX slants the text like
//   italics (x += SkewX * height above the baseline), SkewY raises its end
//   (y -= SkewY * distance along the line); skew applies before the rotation.
// - ShadowAngle is in degrees, 0 to the right and 90 downwards.
// - The gradient fill runs at 45 degrees down and to the right across the text's box:
//   GradientColors[0] at the top-left corner, [4] at the bottom-right, the five evenly
//   spaced; lines of equal colour run from bottom-left to top-right.
// - The texture fill tiles Texture from the layer bitmap's top-left pixel.

// 11 presets of 5 ARGB colours; preset p is entries 5p .. 5p + 4.
constexpr int GradientPresetCount = 11;
extern const std::array<TColor32, 5 * GradientPresetCount> GradientPresets;

// Largest font size a caption is rendered at.
constexpr int MaxCaptionFontSize = 2000;
// Largest caption bitmap, in pixels and along a side; RenderText throws ERangeError for a
// larger caption, and the slide drawing draws only the part of it that shows.
constexpr std::int64_t MaxCaptionPixels = 64ll * 1024 * 1024;
constexpr int MaxCaptionSide = 32000;

// A layer of the slide's layer stack: Bitmap holds the rendered caption (straight alpha,
// drawn blended with the linear resampler); the slide drawing sets Location and Tag.
class TstrLayer : public TBitmapLayer {
 public:
  TstrLayer();
  // A copy of every field and of the rendered bitmap.
  TstrLayer(const TstrLayer& other);

  std::string Text = "Text";   // displayed text (slide-text fields already replaced)
  std::string SourceText;      // as typed, fields included; not drawn
  std::uint8_t Alignment = 0;  // 0 left, 1 right, 2 centred, 3 at the object's position
  std::string FontName = "Arial";
  int FontSize = 16;
  std::uint8_t FontStyle = 0;  // 1 bold, 2 italic, 4 underline
  int TextHeight = 0;          // set by RenderText: the bitmap's height
  int TextWidth = 0;           // set by RenderText: the bitmap's width
  int Angle = 0;
  float SkewX = 0, SkewY = 0;
  std::uint8_t FillMode = 0;  // 0 solid, 1 gradient, 2 texture; anything else: shadow only
  TColor32 TextColor = 0xFF333333u;
  int GradientIndex = 0;  // preset copied into GradientColors at each render; -1 keeps them
  std::array<TColor32, 5> GradientColors{};
  TBitmap32 Texture;  // 1 x 1 opaque black at creation
  std::string TextureFileName;
  bool Outline = true;
  float OutlineWidth = 5.0f;  // percent of FontSize
  TColor32 OutlineColor = 0xFF00FF00u;
  bool Shadow = true;
  int ShadowAngle = 45;
  float ShadowDistance = 4.0f;  // percent of FontSize

  // Renders Text into Bitmap and sets TextWidth and TextHeight. FontSize is clamped into
  // 1 .. MaxCaptionFontSize and GradientIndex into -1 .. 10 (both written back), an empty
  // Text becomes " ". Throws ERangeError when the caption would exceed MaxCaptionPixels.
  void RenderText();
  // As RenderText, but a caption beyond MaxCaptionPixels or MaxCaptionSide is drawn in part:
  // Bitmap then holds only what of it lies within window(TextWidth, TextHeight) (a rectangle
  // in the whole caption's pixels; ERangeError when that part is itself beyond the limits),
  // and Part says where that is. A caption within the limits is drawn whole as RenderText
  // draws it.
  void RenderText(const std::function<TRect(int width, int height)>& window);
  // Where Bitmap lies in the whole caption: all of it (0, 0, TextWidth, TextHeight) unless
  // RenderText drew a part.
  TRect Part;
  bool Partial() const { return Part != TRect{0, 0, TextWidth, TextHeight}; }

  // FontSize := Round(FontSize * Round(newHeight) / bitmap height); nothing when the
  // bitmap is empty. A render must follow.
  void ScaleFont(double newHeight);

 private:
  void Render(const std::function<TRect(int, int)>* window);
};

// Where the whole caption lies on the canvas: from Location and Part, stretched as Location is
// stretched over Bitmap.
TFloatRect WholeCaptionRect(const TstrLayer& layer);

// Renders layer placed on a canvas of canvasWidth x canvasHeight, the whole caption's top-left
// corner at place(width, height): a caption larger than one bitmap may be is drawn only where
// it lies on the canvas, with a border of two pixels around that for the resampler to read.
// Location is set to where Bitmap goes. Throws as RenderText(window) does, the layer then as
// it was.
void RenderCaptionAt(TstrLayer& layer, int canvasWidth, int canvasHeight,
                     const std::function<TFloatPoint(int width, int height)>& place);

struct TCaptionLayerValues;
// The layer's fields as the project model's text object takes them (AssignFromLayer).
TCaptionLayerValues CaptionLayerValues(const TstrLayer& layer);

}  // namespace lumetra
