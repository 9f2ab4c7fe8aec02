// Slide drawing: a slide of the project composed on a layer stack over the 1600-wide design
// canvas (background, pictures with borders, captions, frame theme) and painted at any size.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/lang/vx_textutils.h"
#include "core/model/SlideRenderer.h"
#include "core/model/vx_SlideShow.h"
#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/BitmapPool.h"
#include "platform/pixels/Layers.h"

namespace lumetra {

// Layer tags by which slide layers are found again.
enum : int { ltBackground = -1, ltPicture = 1, ltPictureBorder = -2, ltAutoCaption = 2 };

// The design canvas is always this wide; its height follows the show's screen proportion.
constexpr int DesignCanvasWidth = 1600;

// A slide view: the layers over the design canvas, and the size of the output they are
// drawn for (the size a picture is decoded for when a slide is rendered).
struct TSlideView {
  TLayerCollection Layers;
  int Width = 0, Height = 0;
  // Decode pictures for the design canvas (1600 x canvas height) rather than for the output
  // size: the converter composes a slide once and renders it at several sizes.
  bool DecodeForCanvas = false;
};

// The picture fitted into rect (whole picture visible, letterboxed) and the picture covering
// rect (cropped by the view). Box extents are rounded, offsets are not; a picture side
// below 1 or a box side below 1 gives rect unchanged. A box extent beyond 32 bits throws
// ERangeError.
TFloatRect CalcFitRect(const TFloatRect& rect, int pictureHeight, int pictureWidth);
TFloatRect CalcCoverRect(const TFloatRect& rect, int pictureHeight, int pictureWidth);

// Sizes bitmap to width x height, opaque black, and writes the lines in grey, 14 points of
// "Arial" at 96 dots per inch, each centred; line i has its top at the sum of the heights
// of lines 0..i. A line too wide for the bitmap is broken into more (MessageBitmapLines), and
// the bitmap is made taller where its lines need it (up to MaxMessageBitmapHeight, which holds
// the longest path a file may have): every character is drawn, within the bitmap.
void DrawMessageBitmap(TBitmap32& bitmap, int width, int height, const std::vector<std::string>& lines);
constexpr int MaxMessageBitmapHeight = 4096;

// The lines a message bitmap of width pixels draws for line: the line itself where it fits,
// else broken as BreakTextLine does for the width the bitmap leaves its text. Of a line longer
// than any path (MaxMessageLineBytes) the rest is left out.
constexpr std::size_t MaxMessageLineBytes = 4096;
std::vector<std::string> MessageBitmapLines(const std::string& line, int width);

// Why a photo is drawn as the placeholder: it is not there, it is there but may not be read
// (the file or a folder on its way denies it), or it is read but is no picture that decodes.
enum class TPhotoFault { Missing, Denied, Damaged };
// What opening file tells of a photo that could not be drawn.
TPhotoFault PhotoFault(const std::string& file);

// The lines of the placeholder drawn for the photo file that could not be drawn: the message,
// the folder and the file's name, and what happened to it.
std::vector<std::string> MissingPhotoLines(const std::string& file, TPhotoFault fault);

// text broken into lines, each at most width wide by measure once the spaces at its end are
// left out: a line ends after the last space that keeps it within width (the spaces stay at its
// end), else, where a word is too long, between two characters of the word; a line holds one
// character at least. Characters are those of UTF-8 (other bytes count one each). The lines
// joined give back text; an empty text gives no line.
std::vector<std::string> BreakTextLine(const std::string& text, double width,
                                       const std::function<double(const std::string&)>& measure);

// The background object's painting into bitmap for a canvas of width x height: a gradient
// pattern at its own size, a picture (tiled over the canvas, or at its own size), or an
// unpainted (width - 1) x (height - 1) bitmap. A picture that cannot be read is ignored.
// drawnWidth x drawnHeight: the size a stretched picture takes on the output, which it is
// decoded for (0: the canvas size).
void DrawBackgroundToBitmap(const TBackgroundObject& background, TBitmap32& bitmap, int width, int height,
                            int drawnWidth = 0, int drawnHeight = 0);

// The background painted for a canvas of width x height; stretched tells whether it is to
// be stretched over the canvas (else it is centred at its own size).
TBitmap32 CreateBackgroundBitmap(int width, int height, const TBackgroundObject& background, bool& stretched,
                                 int drawnWidth = 0, int drawnHeight = 0);
// By the slide's first background object, else by the show's background settings, else
// unpainted (stretched is then left as it is).
TBitmap32 CreateSlideBackground(const TSlideShow* show, const TSlide* slide, int width, int height,
                                bool& stretched, int drawnWidth = 0, int drawnHeight = 0);

// Without background: adds the slide's background as a new layer (tag -1). With one (a
// live preview of a choice): repaints layer 0 when it is the background layer.
void DrawSlideBackground(TSlideView& view, const TSlideShow* show, const TSlide* slide,
                         const TBackgroundObject* background);

// Clears the view and sets up the canvas (1600 x height; height < 1: the show's proportion)
// with the slide's background. Nothing for a null slide.
void PrepareSlideView(TSlideView& view, int height, const TSlideShow* show, const TSlide* slide);

// The picture object at index as a layer (tag 1), with its border layer beneath it when
// the show has picture borders. A missing or unreadable picture becomes a message picture.
// params (optional) receives the loaded picture's values for the captions drawn after it.
void AddImageObjectLayer(TSlideView& view, const TSlideShow* show, const TSlide& slide,
                         TPictureFields* params, bool useViewSize, int index);

// The caption at index as a caption layer (tag 2 for the automatic text, else 0); a centred
// caption writes its x back into the object's L. A caption too large to render is left out.
void AddTextObjectLayer(TSlideView& view, TSlide& slide, int slideCount, const TPictureFields* params,
                        int index);

// Every picture and caption of the slide in order; then, with withTheme and the slide's
// Enabled flag, the show's frame theme. A picture whose placement is out of range is left
// out (AddImageObjectLayer itself throws ERangeError for it).
void DrawSlideObjects(TSlideView& view, const TSlideShow* show, TSlide* slide, TPictureFields* params,
                      bool withTheme, int slideCount);

// --- frame themes of the model's theme object

// Loads theme.FileName with its INI and mask (all at full size). Anything missing,
// unreadable or hostile leaves the theme without a frame and returns false (the show reports it:
// MSG_NOT_LOAD_THEME and the file's name).
bool LoadThemeFiles(TThemeObject& theme);

// Shrinks the composed slide into the frame's opening and lays the frame over the canvas.
void ApplyThemeToView(const TThemeObject& theme, TSlideView& view);

// The opening scaled to width x height, each edge rounded; mapped through toControl when
// given. False when no frame is loaded.
bool GetThemeFrameRect(const TThemeObject& theme, int width, int height, TFloatRect& rect,
                       const TLayerTransform* toControl = nullptr);

// --- whole slides

// Draws slide index of show into target (width x height): the design canvas stretched over
// the output. The output is opaque: transparent areas come out over black. With buffers, the
// frame theme's composite is taken from there and given back (a renderer keeps them from one
// slide to the next), and the theme's picture is drawn without a copy. Each picture and caption
// is painted as soon as it is drawn and its bitmap freed: a slide of many captions holds one at a
// time.
void RenderSlideToBitmap(TSlideShow& show, int index, TBitmap32& target, int width, int height,
                         bool withTheme, bool decodeForCanvas = false, TBitmapPool* buffers = nullptr);

// The model's renderer over this module. The editor and the slide server decode pictures for
// the output size; the converter (decodeForCanvas) for the design canvas. It keeps the slide
// drawing's frame-sized bitmaps between slides (safe for slides drawn on several threads).
class TSlideRenderer : public ISlideRenderer {
 public:
  explicit TSlideRenderer(bool decodeForCanvas = false) : decodeForCanvas_(decodeForCanvas) {}
  void RenderSlide(TSlideShow& show, int index, TBitmap32& target, int width, int height,
                   bool withTheme) override;
  bool LoadTheme(TThemeObject& theme) override;
  bool GetFrameRect(const TThemeObject& theme, int width, int height, TFloatRect& rect) override;
  int ThemeCompatibleEffect(int effect, IRandom& random) override;

 private:
  bool decodeForCanvas_;
  TBitmapPool buffers_;
};

}  // namespace lumetra
