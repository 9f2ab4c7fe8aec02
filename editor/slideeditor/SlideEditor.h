// The slide editor's state and every edit of one slide or template on the design canvas,
// without a display: the form is a thin layer over it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/drawing/GR32_TextLayers.h"
#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/lang/vx_textutils.h"
#include "core/model/vx_SlideShow.h"
#include "widgets/SlideEditGeometry.h"

namespace lumetra {

// Modal results of the slide editor window.
enum : int { mrSlideSaved = 1, mrNothingToSave = 2, mrSlideCancelled = 5 };

// Defaults of a new caption.
constexpr int NewCaptionFontSize = 150;

class TSlideEditor {
 public:
  explicit TSlideEditor(TSlideShow& show);

  TSlideShow& Show;
  // The canvas: background, picture border, picture and caption layers, drawn by the slide
  // drawing exactly as a show draws the slide (without the frame theme).
  TSlideView View;

  int SlideIndex = -1;
  bool SlideModified = false;       // captions, picture placement or the theme flag changed
  bool BackgroundModified = false;  // a background control or a duration changed
  bool PictureStretch = false;
  bool PictureUserPosition = false;
  TFloatRect PictureRect;
  std::string ReplacementFile;
  bool PictureDeleted = true;
  std::string TemplateName;
  std::unique_ptr<TSlide> TemplateSlide;  // nullptr while a project slide is edited
  int TemplateCanvasHeight = 0;
  std::string PictureFile;
  TPictureFields PictureParams;
  // True while the form fills its caption controls: nothing asks or changes then.
  bool UpdatingControls = false;
  // The last save renamed the slide after its new picture (the timeline caption follows).
  bool SlideRenamed = false;

  // What the controls carrying the slide's data hold.
  double SlideInterval = 0;   // seconds
  double EffectInterval = 0;  // seconds
  bool EffectIntervalEnabled = true;
  TBackgroundObject Background;
  bool ThemeEnabled = true;

  // --- opening
  bool TemplateMode() const { return TemplateSlide != nullptr; }
  // The slide being edited (the template's or the project's), or nullptr.
  TSlide* EditedSlide() const;
  // Project slide index: nothing for an index out of range (false).
  bool OpenSlide(int index);
  // Reads template name; false (after the message) when it does not exist or cannot be read.
  bool OpenTemplate(const std::string& name);
  void LoadSlide(TSlide& slide);

  // --- layers and selection
  TBitmapLayer* PictureLayer() const { return View.Layers.FindByTag(ltPicture); }
  TBitmapLayer* BorderLayer() const { return View.Layers.FindByTag(ltPictureBorder); }
  static TstrLayer* AsCaption(TBitmapLayer* layer);
  std::vector<TstrLayer*> Captions() const;
  TBitmapLayer* Selected() const { return selected_; }
  TstrLayer* SelectedCaption() const { return AsCaption(selected_); }
  // Selects a layer (nullptr: nothing); the picture's border and the background are not selectable.
  void Select(TBitmapLayer* layer);

  // --- the selection frame's handlers
  // Every change of the frame's rectangle while it is dragged.
  void Resizing(const TFloatRect& start, TFloatRect& rect, TDragState state);
  // The mouse released on the frame: a resized caption takes the frame's height as its size.
  void FrameReleased(TDragState state);

  // --- background and durations
  void SetSlideInterval(double seconds);
  void SetEffectInterval(double seconds);
  // A background control changed: repaints the canvas background.
  void SetBackground(const TBackgroundObject& background);
  void SetThemeEnabled(bool enabled);

  // --- picture commands
  void StretchPicture();
  void CenterPicture();
  // Loads file in place of the picture; an error text (nothing changed) or "".
  std::string ReplacePicture(const std::string& file);
  // Asks first; true when the picture was removed.
  bool DeletePicture();

  // --- captions
  // The slide holds as many objects as a slide may (MaxSlideObjects): no caption can be added.
  bool SlideFull() const;
  // A new caption in the middle of the canvas, selected; nullptr (after the message) when the
  // slide is full, or when it cannot be drawn.
  TstrLayer* AddCaption(const std::string& fontName);
  void DeleteCaption();
  // For the automatic text: asks whether to make it an ordinary caption.
  bool ConfirmAutoTextEdit(TstrLayer& layer);
  // Applies change to the selected caption after ConfirmAutoTextEdit (when confirm), renders
  // it again keeping its left and top (or its centre) and marks the slide modified. False
  // when nothing is selected or the change was refused.
  bool ChangeCaption(const std::function<void(TstrLayer&)>& change, bool confirm = true,
                     bool keepCentre = false);
  // The typed text (fields included): free position, new text.
  bool SetCaptionText(const std::string& text);
  // The selected caption one step up (toward the front) or down among the captions; the
  // order is the order they are drawn and saved in. False when it cannot move further.
  bool OrderCaption(bool up);
  void AlignCaption(int alignment);
  bool RotateCaption(int angle);
  bool StepFontSize(bool up);
  // Texture of the selected caption from file: false (with the message) when it cannot be read.
  bool SetCaptionTexture(const std::string& file);
  // Renders caption again (text fields replaced), keeping its left and top or its centre.
  void RenderCaption(TstrLayer& caption, bool keepCentre = false);
  void RefreshTexts();
  std::string ExpandForSlide(const std::string& text) const;

  // --- saving
  std::unique_ptr<TBackgroundObject> BackgroundFromControls() const;
  // Writes the edits into the project slide.
  void SaveSlide();
  // The Save button of a project slide: mrNothingToSave or (after SaveSlide) mrSlideSaved.
  int SaveProjectSlide();
  // Writes the template under name; "" on success, else the error text.
  std::string SaveAsTemplate(const std::string& name);
  // The project slide as a new template under name; "" on success, else the error text.
  std::string AddToTemplates(const std::string& name);

  // --- status bar texts
  std::string StatusFileText() const;
  std::string StatusSizeText() const;
  std::string StatusQualityText() const;
  // The picture's size for the status bar (its own size when known, else the layer's bitmap).
  void PictureSize(int& width, int& height) const;

 private:
  void MarkCaptionFree(TstrLayer& caption);
  std::string SaveTemplateFrom(const std::string& name, const TSlide& slide);

  TBitmapLayer* selected_ = nullptr;
  // A caption drawn in part, moved by the frame: where the frame's drag started and where the
  // whole caption stood then.
  TFloatRect dragStart_{};
  TFloatPoint dragWholeStart_{};
  // Renders caption with its whole's top-left corner at place(width, height); on failure it
  // keeps its last picture.
  void PlaceCaption(TstrLayer& caption, const std::function<TFloatPoint(int, int)>& place);
};

}  // namespace lumetra
