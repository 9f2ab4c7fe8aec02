#include "transitions/qt/teVclScr.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>

#include "transitions/qt/teRenderWidget.h"
#include "transitions/qt/teWidgetRun.h"

namespace lumetra {

bool TTEVCLScreenTrDevice::screenDevicePrepared_ = false;

TTERenderWindow::TTERenderWindow(QWidget* Parent, std::mutex& Lock) : QWidget(Parent), lock_(Lock) {
  setObjectName(QStringLiteral("teRenderWindow"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  if (Parent) setCursor(Parent->cursor());
}

void TTERenderWindow::paintEvent(QPaintEvent* Event) {
  QPainter painter(this);
  std::lock_guard lock(lock_);
  const QRect clip = Event->rect();
  if (!Front.Empty()) painter.drawImage(clip, OpaqueBitmapImage(Front), clip);
}

TTEVCLScreenTrDevice::~TTEVCLScreenTrDevice() {
  UnPrepare();
}

bool TTEVCLScreenTrDevice::Prepare(QWidget* Control, const TRect& Rect) {
  if (!Transition()) throw ETransitionEffectError("Device's transition is not assigned");
  if (prepared_) UnPrepare();
  if (!CanExecute()) return false;
  try {
    if (!Data) InitializeData();
    Data->Width = Rect.Width();
    Data->Height = Rect.Height();
    if (!PlaceWindow(Control, Rect)) {
      // Nothing is left behind: the run data go with the refusal.
      if (Data) FinalizeData();
      return false;
    }
    prepared_ = true;
    screenDevicePrepared_ = true;
    TTransitionEffect& rc = *RunCopy();
    // The old look, rendered from the widgets (never read back from the screen).
    SourceImage = RenderControlToBitmap(*TargetControl, RenderWindow, WindowRect, rc.GetBitmapsWidth(*Data));
    {
      std::lock_guard lock(BitmapLock);
      RenderWindow->Front.SetSize(WindowRect.Width(), WindowRect.Height());
      RenderWindow->Front.Draw(0, 0, *SourceImage);
    }
    RenderWindow->show();
    RenderWindow->raise();
  } catch (...) {
    UnPrepare();
    throw;
  }
  return prepared_;
}

bool TTEVCLScreenTrDevice::PlaceWindow(QWidget* Control, TRect Rect) {
  if (windowPrepared_) {
    if (TargetControl == Control) return true;
    ReleaseWindow();
  }
  if (!CanExecute() || screenDevicePrepared_ || !Control) return false;
  // An invisible control is covered through its nearest visible parent.
  while (!Control->isVisible() && Control->parentWidget() && !Control->isWindow()) {
    const QPoint p = Control->pos();
    Rect = {Rect.Left + p.x(), Rect.Top + p.y(), Rect.Right + p.x(), Rect.Bottom + p.y()};
    Control = Control->parentWidget();
  }
  if (!Control->isVisible()) return false;
  WindowRect = Rect;
  ScreenRect = QRect(Control->mapToGlobal(QPoint(Rect.Left, Rect.Top)), QSize(Rect.Width(), Rect.Height()));
  TargetControl = Control;
  RenderWindow = new TTERenderWindow(Control, BitmapLock);
  RenderWindow->setGeometry(ToQRect(WindowRect));
  Data->Width = RenderWindow->width();
  Data->Height = RenderWindow->height();
  Data->OriginX = 0;
  Data->OriginY = 0;
  Data->Canvas = &RenderWindow->Front;
  windowPrepared_ = true;
  return true;
}

void TTEVCLScreenTrDevice::ReleaseWindow() {
  if (RenderWindow) {
    RenderWindow->hide();
    delete RenderWindow.data();
  }
  RenderWindow = nullptr;
  if (TargetControl) TargetControl->update(ToQRect(WindowRect));
  TargetControl = nullptr;
  if (Data) FinalizeData();
  windowPrepared_ = false;
}

void TTEVCLScreenTrDevice::UnPrepare() {
  SourceImage.reset();
  Pass2Image.reset();
  TargetImage.reset();
  if (prepared_) screenDevicePrepared_ = false;
  prepared_ = false;
  ReleaseWindow();
}

void TTEVCLScreenTrDevice::CaptureTarget() {
  if (TargetImage || !TargetControl) return;
  if (!(RunCopy()->GetCapabilities(this) & tecNeedsTarget)) return;
  // The overlay still covers the control, so the new look comes from the widgets alone.
  TargetImage =
      RenderControlToBitmap(*TargetControl, RenderWindow, WindowRect, RunCopy()->GetBitmapsWidth(*Data));
}

void TTEVCLScreenTrDevice::RunTransition() {
  if (!prepared_ || !RenderWindow || !TargetControl) {
    UnPrepare();
    return;
  }
  try {
    TTransitionEffect& rc = *RunCopy();
    if (!Pass2Image && rc.GetPassCount(*this) == 2) {
      if (rc.Pass2Options.SolidColor == clNone) rc.Pass2Options.SolidColor = WidgetColor(*TargetControl);
      CreateIntermediateBitmap();
    }
    PlayDevicePasses(*this, [this] { CaptureTarget(); });
  } catch (...) {
    // A failed run still uncovers the control, which then shows its new look.
    UnPrepare();
    throw;
  }
  UnPrepare();
}

void TTEVCLScreenTrDevice::BeginCanvasWrite() {
  canvasLock_ = std::unique_lock<std::mutex>(BitmapLock);
}

void TTEVCLScreenTrDevice::EndCanvasWrite(const TRect& Changed) {
  canvasLock_.unlock();
  // The run blocks the event loop: each frame is painted now.
  if (RenderWindow && !Changed.IsEmpty()) RenderWindow->repaint(ToQRect(Changed));
}

bool TTEVCLScreenTrDevice::IsObscured() const {
  if (!TargetControl) return false;
  return IsAreaObscured(*TargetControl, RenderWindow, ScreenRect);
}

// ---- the transition's own preparation on a widget

bool TTransitionEffect::Prepare(QWidget* Control, const TRect& Rect) {
  if (!DefaultDevice) {
    auto device = std::make_unique<TTEVCLScreenTrDevice>();
    device->SetTransition(this);
    device->ClientCoordinates = ClientCoordinates;
    DefaultDevice = std::move(device);
  }
  return static_cast<TTEVCLScreenTrDevice&>(*DefaultDevice).Prepare(Control, Rect);
}

void TTransitionEffect::Execute() {
  if (DefaultDevice) {
    DefaultDevice->Execute(true);
    return;
  }
  // Without Prepare there is nothing to cover: the run only reports itself.
  TTEVCLScreenTrDevice device;
  device.SetTransition(this);
  device.ClientCoordinates = ClientCoordinates;
  device.Execute(true);
}

}  // namespace lumetra
