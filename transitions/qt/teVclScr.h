// The screen device: plays a transition over a visible widget whose look is about to change. An
// overlay child widget freezes the old look over the control while the caller draws the new one, then
// shows the frames; both looks are rendered from the widget tree, the overlay left out.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <mutex>

#include "transitions/TransEff.h"

namespace lumetra {

// The overlay: paints its front buffer only (opaque, never erased).
class TTERenderWindow : public QWidget {
 public:
  TTERenderWindow(QWidget* Parent, std::mutex& Lock);
  TBitmap32 Front;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  std::mutex& lock_;
};

class TTEVCLScreenTrDevice : public TTETransitionDevice {
 public:
  TTEVCLScreenTrDevice() = default;
  ~TTEVCLScreenTrDevice() override;

  // Covers Rect (Control's client coordinates) with the overlay showing the control's look. False,
  // with nothing played later, when the transition cannot run, no visible widget is found, or
  // another screen device is prepared. Throws "Device's transition is not assigned" without one.
  bool Prepare(QWidget* Control, const TRect& Rect);
  void UnPrepare() override;
  bool IsPrepared() const { return prepared_; }
  // Whether a screen device is prepared in this process (at most one at a time).
  static bool AnyPrepared() { return screenDevicePrepared_; }

  void RunTransition() override;
  bool IsTransitionDisabled(const TTransitionEffect& Transition, bool ForRun) const override {
    return !Transition.Enabled && (ForRun || !Transition.FlickerFreeWhenDisabled);
  }
  bool UsesPalette() const override { return DisplayUsesPalette(); }
  TPixelFormat GetPixelFormat() const override { return GetDisplayPixelFormat(); }
  bool SupportsTwoPasses() const override { return true; }
  bool IsOutputVisible() override { return RenderWindow && RenderWindow->isVisible(); }
  bool IsObscured() const;

  bool ClientCoordinates = true;
  QPointer<QWidget> TargetControl;
  QPointer<TTERenderWindow> RenderWindow;
  TRect WindowRect;
  QRect ScreenRect;

 protected:
  void BeginCanvasWrite() override;
  void EndCanvasWrite(const TRect& Changed) override;

 private:
  bool PlaceWindow(QWidget* Control, TRect Rect);
  void ReleaseWindow();
  void CaptureTarget();

  bool prepared_ = false;
  bool windowPrepared_ = false;
  std::unique_lock<std::mutex> canvasLock_;
  static bool screenDevicePrepared_;
};

}  // namespace lumetra
