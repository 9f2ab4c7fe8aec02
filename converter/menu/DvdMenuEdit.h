// The DVD menu being designed: its layers (background, frame, picture, title, button caption)
// and settings, loaded from a menu template, changed by the menu editor, saved as a template and
// drawn as the still picture of the DVD's menu video. No window: the menu pages show it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "converter/dvd/vx_DvdCreator.h"
#include "converter/menu/DvdMenuGeometry.h"
#include "core/drawing/GR32_TextLayers.h"
#include "core/model/vx_SlideShow.h"
#include "core/templates/vx_DVDTemplates.h"
#include "platform/pixels/Layers.h"

namespace lumetra {

// Tags of the menu's layers (those of the slide drawing).
inline constexpr int kMenuBackgroundTag = -1;
inline constexpr int kMenuFrameTag = -2;
inline constexpr int kMenuPictureTag = 1;

// What the menu picture draw of a DVD job is: the picture at width x height and the button
// caption's rectangle in it.
using TMenuDrawFn = std::function<TBitmap32(int width, int height, TFloatRect& caption)>;

class TDvdMenuEdit {
 public:
  TDvdMenuEdit() = default;
  TDvdMenuEdit(const TDvdMenuEdit&) = delete;
  TDvdMenuEdit& operator=(const TDvdMenuEdit&) = delete;

  // The view: a canvas 1600 wide, layers in the order of the slide drawing.
  TLayerCollection View;
  TstrLayer* TitleLayer = nullptr;    // the first caption
  TstrLayer* ChapterLayer = nullptr;  // the second: the button that starts the show
  std::string Background;             // background picture file
  std::string Music;                  // menu music file; empty: silent
  std::string PictureFile;            // the picture when it comes from a file
  int PictureIndex = 0;               // the slide whose picture is shown; -1: PictureFile
  int Duration = 30;                  // seconds
  bool FrameShown = true;
  TColor FrameColor = 0xFFFFFF;
  int FrameWidth = 10;
  std::string TemplateName;  // the template it was loaded from

  bool Loaded() const { return View.Count() > 0; }

  // Loads template name for show: its layers drawn at the template's canvas height, its
  // settings, the button caption set to the project's name and the picture of the slide it
  // names (slide 0 when the show has fewer slides). On failure the menu stays as it was and
  // error holds MSG_TEMP_NO_LOAD1.
  bool Load(const std::string& name, const TSlideShow& show, std::string& error);
  // The same from a template's slide already read (canvasH: its canvas height).
  void LoadSlide(TSlide& slide, int canvasH, const TSlideShow& show);

  // The frame layer around the picture: grown by FrameWidth, filled with FrameColor, shown
  // when FrameShown.
  void PlaceFrame();
  // The picture layer takes picture, fitted into its rectangle; the frame follows.
  void SetPicture(TBitmap32 picture);
  // The background picture file: loaded over the canvas. False when it cannot be read.
  bool SetBackground(const std::string& file);

  // The menu title and the button caption after the user typed: rendered again and kept on
  // their centres; the button caption kept inside the safe area (shrunk when wider).
  // True when the layer changed.
  bool SetTitleText(const std::string& text);
  bool SetButtonText(const std::string& text);

  // A drag of the selection frame around layer: old is the rectangle before the drag, rect
  // the dragged one, amended here (aspect kept, the button caption inside the safe area); the
  // frame follows the picture, and a moved caption stands where it was put.
  void Resizing(TBitmapLayer* layer, const TFloatRect& old, TFloatRect& rect, TMenuDrag drag);
  // The drag ended: a caption's font is scaled to its new height and rendered again.
  void Released(TBitmapLayer* layer);
  // Whether the selection frame may be put around layer (the picture and the captions).
  static bool Selectable(const TBitmapLayer* layer);
  // Whether a double click on layer opens the picture chooser (the picture only).
  bool OpensPictureChooser(const TBitmapLayer* layer) const;

  // What the template is saved from.
  TDvdMenuDesign Design() const;
  // The menu picture at width x height: every layer stretched over it, opaque; caption
  // receives the button caption's rectangle in it (empty without one).
  TBitmap32 Draw(int width, int height, TFloatRect& caption) const;
  // A draw function over a copy of the menu as it is now, for a DVD job that runs later.
  TMenuDrawFn DrawFunction() const;
};

// The frame layer (tag -2) of a menu view around its picture layer (tag 1): grown by
// frameWidth, filled with frameColor, visible when frameShown.
void PlaceMenuFrame(TLayerCollection& view, bool frameShown, TColor frameColor, int frameWidth);
// The picture layer of the menu view takes picture, fitted into its current rectangle with its
// aspect kept and centred; the frame layer follows it.
void ApplyMenuPicture(TLayerCollection& view, TBitmap32 picture, bool frameShown, TColor frameColor,
                      int frameWidth);

// The picture of slide index of show as the menu's picture chooser shows it: the slide with its
// theme at the show's canvas size. Empty when the index is out of range or it cannot be drawn.
TBitmap32 MenuSlidePicture(const TSlideShow& show, int index);

// The menu of a DVD job: none unless chosen; else this menu's still, duration and music.
TDvdMenu DvdJobMenu(const TDvdMenuEdit& menu, bool chosen);

// What the template browser's item selected (-1: none) of count means.
enum class TTemplateChoice { None, NoMenu, Template };
TTemplateChoice TemplatesBrowserChoice(int selected, int count);
// Only templates can be deleted, not "no menu".
bool DeleteTemplateEnabled(int selected);

// The longest menu the DVD presets of proportion allow (the smallest MaxDvdMenuSeconds of them).
int MenuDurationLimit(int screenProportion);

// The patterns of the pictures the menu editor's picture dialogs offer ("*.jpg", ...): the
// picture extensions, less the .iev, .lyr and .all files, which have no reader here and would
// only give the placeholder; "*.tiff" beside "*.tif".
std::vector<std::string> MenuPicturePatterns();
// The picture dialogs' filter: CAPTION_IMG_FILTER and the patterns ("Pictures (*.jpg *.jpeg ...)").
std::string MenuPictureFilter();
// The music dialog's filter: CAPTION_MUS_FILTER and the patterns of the menu's music
// ("Music files (*.mp3 *.wma ...)").
std::string MenuMusicFilter();

}  // namespace lumetra
