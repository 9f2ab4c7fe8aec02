// Background options of the picture control: solid colour, picture placed by a picture mode, glass tint;
// the picture geometry and painting to bitmaps (what needs a window comes with the widget control).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Colors.h"
#include "transitions/TransEff.h"

namespace lumetra {

enum TFCPictureMode : std::uint8_t {
  fcpmCenter,
  fcpmCenterStretch,
  fcpmStretch,
  fcpmTile,
  fcpmZoom,
  fcpmTopLeft
};

// The texts of the modes, in their order.
inline constexpr const char* PictureModeTexts[] = {"Center", "Center stretch", "Stretch",
                                                   "Tile",   "Zoom",           "Top left"};
// The mode's text; empty for other values.
std::string PictureModeToText(TFCPictureMode Mode);
// The first mode whose text equals Text exactly; fcpmCenter when none does.
TFCPictureMode TextToPictureMode(std::string_view Text);

using TFCTranslucency = std::uint8_t;

// ClientRect := (0, 0, ClientWidth, ClientHeight) inset by Margin; PictureRect: where a picture of
// PictureWidth x PictureHeight goes in that area for Mode (empty for an empty picture).
void ComputePictureRect(int PictureWidth, int PictureHeight, TFCPictureMode Mode, int Margin, int ClientWidth,
                        int ClientHeight, TRect& PictureRect, TRect& ClientRect);

// Draws src stretched into DstRect of Dst, clipped to Clip. The default samples the nearest pixel
// (pixel centres mapped); a caller with a better resampler passes its own.
using TStretchDraw = std::function<void(TBitmap32& Dst, const TRect& DstRect, const TRect& Clip,
                                        const TBitmap32& Src, TColor32 TranspKey, bool Transparent)>;
void StretchDrawNearest(TBitmap32& Dst, const TRect& DstRect, const TRect& Clip, const TBitmap32& Src,
                        TColor32 TranspKey, bool Transparent);

// Draws Picture into Bitmap by Mode: stretched into PictureRect (centre stretch, stretch), tiled
// from PictureRect's top-left over PaintRect, zoomed to cover PictureRect (aspect kept, size
// rounded up, centred), or at PictureRect's top-left (centre, top left). TranspColor clNone draws
// opaque; any other colour is left out. With a Margin, centre, tile, zoom and top left are
// clipped to ClientRect. Everything is clipped to PaintRect and the bitmap.
void DrawBackgroundPicture(const TBitmap32& Picture, TFCPictureMode Mode, TColor TranspColor, int Margin,
                           const TRect& PaintRect, const TRect& PictureRect, const TRect& ClientRect,
                           TBitmap32& Bitmap, const TStretchDraw& Stretch = StretchDrawNearest);

// A background form: a look of its own rendered under a control (over widgets, a hidden form of
// a given class, teBkgrndWidget). The options that set it own it.
class TFCBkgrndForm {
 public:
  virtual ~TFCBkgrndForm() = default;
  // Renders the form, resized to Target's size, into Target.
  virtual void Render(TBitmap32& Target) = 0;
  // A new form of the same class (what Assign copies: the class, not this form).
  virtual std::unique_ptr<TFCBkgrndForm> NewOfSameClass() const = 0;
};

class TFCBackgroundOptions {
 public:
  // Effective values follow the parent options while the matching Parent flag is set (Opaque only
  // while the parent options belong to the direct parent control).
  bool GetOpaque() const;
  void SetOpaque(bool Value);
  bool ParentOpaque() const { return parentOpaque_; }
  void SetParentOpaque(bool Value);
  bool BkgrndFormVisible() const { return bkgrndFormVisible_; }
  void SetBkgrndFormVisible(bool Value);
  bool ParentBkgrndForm() const { return parentBkgrndForm_; }
  void SetParentBkgrndForm(bool Value);
  // The effective background form (followed up the parents while ParentBkgrndForm); null: none.
  TFCBkgrndForm* GetBkgrndForm() const;
  // Frees the current form and takes Form (null: none); clears ParentBkgrndForm.
  void SetBkgrndForm(std::unique_ptr<TFCBkgrndForm> Form);
  bool ParentPicture() const { return parentPicture_; }
  void SetParentPicture(bool Value);
  const TBitmap32& GetPicture() const;
  void SetPicture(const TBitmap32& Value);
  TFCPictureMode GetPictureMode() const;
  void SetPictureMode(TFCPictureMode Value);
  TColor GetPictureTranspColor() const;
  void SetPictureTranspColor(TColor Value);
  bool PictureVisible() const { return pictureVisible_; }
  void SetPictureVisible(bool Value);
  TColor GetGlassColor() const;
  void SetGlassColor(TColor Value);
  TFCTranslucency GetGlassTranslucency() const;
  void SetGlassTranslucency(TFCTranslucency Value);
  bool GlassVisible() const { return glassVisible_; }
  void SetGlassVisible(bool Value);
  bool ParentGlass() const { return parentGlass_; }
  void SetParentGlass(bool Value);
  bool ThemesDisabled = false;
  std::function<void(TFCBackgroundOptions&)> OnChange;

  // The options of the nearest enclosing control; DirectParent: they belong to its direct parent.
  void SetParentOptions(TFCBackgroundOptions* Parent, bool DirectParent);
  TFCBackgroundOptions* ParentOptions() const { return parent_; }
  ~TFCBackgroundOptions();

  void Assign(const TFCBackgroundOptions& Source);

  // Refreshes IsOpaque, HasGlass, HasPicture, HasBkgrndForm; True when anything beyond the solid
  // fill is painted.
  bool NeedsPainting();
  bool IsOpaque = true;
  bool HasGlass = false;
  bool HasPicture = false;
  bool HasBkgrndForm = false;

  // Paints Rect (empty: the whole bitmap) of Bitmap, the control's client area: glass colour alone
  // at translucency 0; else the base (a non-opaque control without a background form shows
  // Parent, the parent's look at the same coordinates, when given; else the background form,
  // rendered at the client size; else the solid fill in ControlColor), the picture by mode, then
  // the glass tint.
  void PaintBackground(TBitmap32& Bitmap, const TRect& Rect, TColor ControlColor, int Margin = 0,
                       const TBitmap32* Parent = nullptr);

 private:
  const TFCBackgroundOptions* PictureSource() const;
  const TFCBackgroundOptions* GlassSource() const;
  const TFCBackgroundOptions* BkgrndFormSource() const;
  void Changed();
  void ChangedTree(bool (TFCBackgroundOptions::*Takes)() const);

  bool opaque_ = true;
  bool parentOpaque_ = false;
  bool parentPicture_ = false;
  TBitmap32 picture_;
  TFCPictureMode pictureMode_ = fcpmTile;
  TColor pictureTranspColor_ = clNone;
  bool pictureVisible_ = true;
  TColor glassColor_ = clBlack;
  TFCTranslucency glassTranslucency_ = 255;
  bool glassVisible_ = true;
  bool parentGlass_ = false;
  bool bkgrndFormVisible_ = true;
  bool parentBkgrndForm_ = false;
  std::unique_ptr<TFCBkgrndForm> bkgrndForm_;
  TBitmap32 formLook_;  // the form's last rendering, kept for its size
  TFCBackgroundOptions* parent_ = nullptr;
  bool directParent_ = false;
  std::vector<TFCBackgroundOptions*> children_;
};

}  // namespace lumetra
