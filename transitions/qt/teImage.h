// The animated picture control: a widget showing a background and one picture that can play a
// transition from its current look to its next one on itself, synchronously or on a worker thread.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "transitions/TransEff.h"
#include "transitions/qt/teBkgrndWidget.h"
#include "transitions/qt/teVclCtl.h"
#include "transitions/teBkgrnd.h"

namespace lumetra {

// Where a picture of PictureWidth x PictureHeight goes in a client area of ClientWidth x ClientHeight
// kept Margin pixels free on every side (empty for an empty picture).
TRect ImagePictureRect(int PictureWidth, int PictureHeight, TFCPictureMode Mode, int Margin, int ClientWidth,
                       int ClientHeight);
// The area a transition animates: the client rectangle with FullArea, else the union of the old and
// the new picture rectangles, each clipped to the client rectangle.
TRect ImageTransitionArea(bool FullArea, const TRect& OldPictureRect, const TRect& NewPictureRect,
                          const TRect& ClientRect);

class TTEImage : public QWidget, public IBackgroundOptionsHost {
 public:
  explicit TTEImage(QWidget* Parent = nullptr);
  ~TTEImage() override;

  // Background: changes while prepared only mark it changed (the next Execute covers everything).
  TFCBackgroundOptions& BackgroundOptions() { return background_.Options; }
  TFCBackgroundOptions& HostBackgroundOptions() override { return background_.Options; }
  void SetBackgroundOptions(const TFCBackgroundOptions& Value) { background_.Options.Assign(Value); }
  // A form rendered under the control's picture (BackgroundOptions' background form); a null
  // class frees it.
  void SetBkgrndFormClass(const TBkgrndFormClass& FormClass) { background_.SetBkgrndFormClass(FormClass); }
  bool HasBkgrndForm() { return background_.HasBkgrndForm(); }
  const TBitmap32& Picture() const { return picture_; }
  // Null clears the picture; otherwise it is copied.
  void SetPicture(const TBitmap32* Value);
  std::uint16_t PictureMargin() const { return pictureMargin_; }
  void SetPictureMargin(std::uint16_t Value);
  TFCPictureMode PictureMode() const { return pictureMode_; }
  void SetPictureMode(TFCPictureMode Value);
  TColor PictureTranspColor() const { return pictureTranspColor_; }
  void SetPictureTranspColor(TColor Value);
  bool PictureVisible() const { return pictureVisible_; }
  void SetPictureVisible(bool Value);
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  std::string Version() const { return GetTransitionsVersion(); }
  std::function<void()> OnMouseEnter;
  std::function<void()> OnMouseLeave;

  // Captures the current look for a coming transition. FullClientArea: the transition covers the
  // whole client area, else the union of the old and new picture rectangles. OwnsTransition: the
  // control frees Transition when it releases it (also when the preparation fails).
  bool Prepare(TTransitionEffect* Transition, bool FullClientArea, bool OwnsTransition);
  // Captures the new look and plays; Synchronous false runs on a worker and returns at once.
  void Execute(bool Synchronous);
  // Stops a prepared or running transition; the new look is shown without the last frame.
  void Abort();
  void UnPrepare();
  bool IsPrepared() const { return device_ != nullptr; }
  bool IsExecuting() const { return device_ && (device_->Executing || device_->AsyncExecuting); }
  TTEVCLControlTrDevice* Device() const { return device_.get(); }

  // The control's look for the client rectangle Rect into Bitmap, whose (0, 0) is Rect's top-left:
  // the background always, the picture only WithPicture.
  void PaintToBitmap(TBitmap32& Bitmap, const TRect& Rect, bool WithPicture);
  // The picture's rectangle now (empty when hidden or empty), clipped to the client area.
  TRect CurrentPictureRect() const;
  TRect ClientRect() const { return TRect{0, 0, width(), height()}; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void enterEvent(QEnterEvent* Event) override;
  void leaveEvent(QEvent* Event) override;

 private:
  void PrepareDevice(TTransitionEffect* Transition, const TRect& Rect);
  void ReleaseDevice(bool FreeAll);
  void TransitionEnd();
  void PictureChanged();
  void BackgroundChanged();

  TBackgroundWidget background_;
  TBitmap32 picture_;
  std::uint16_t pictureMargin_ = 0;
  TFCPictureMode pictureMode_ = fcpmCenter;
  TColor pictureTranspColor_ = clNone;
  bool pictureVisible_ = true;
  TColor color_;

  // Frame-sized bitmaps kept from one transition to the next (declared before the device, which
  // gives its images back when it goes).
  TBitmapPool buffers_;
  std::unique_ptr<TTEVCLControlTrDevice> device_;
  std::unique_ptr<TTransitionEffect> ownedTransition_;
  std::unique_ptr<TTransitionEffect> retiredTransition_;
  int prepareSerial_ = 0;
  bool fullClientArea_ = false;
  TRect oldPictureRect_;
  bool backgroundChanged_ = false;
  bool inPaint_ = false;
  bool inDeviceAbort_ = false;
  // While prepared: what the control shows (the captured old look, then the run's frames).
  TBitmap32 front_;
  // While idle: the control's look, kept until something changes.
  TBitmap32 look_;
  bool lookValid_ = false;
  TBitmap32 scratch_;
};

}  // namespace lumetra
