#include "transitions/qt/teVclCtl.h"

#include <QCoreApplication>
#include <QDebug>
#include <QWidget>
#include <exception>

#include "transitions/qt/teRenderWidget.h"
#include "transitions/qt/teWidgetRun.h"

namespace lumetra {

namespace {

// Work the worker hands to the owner's thread (the start event of a threaded run).
const QEvent::Type TransitionWorkEventType = QEvent::Type(QEvent::registerEventType());

class TWorkEvent final : public QEvent {
 public:
  explicit TWorkEvent(std::function<void()> Work) : QEvent(TransitionWorkEventType), work(std::move(Work)) {}
  std::function<void()> work;
};

TRect UnionRect(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
          std::max(a.Bottom, b.Bottom)};
}

}  // namespace

class TTEVCLControlTrDevice::TPoster final : public ITransitionEventPoster {
 public:
  explicit TPoster(QObject& Receiver) : receiver_(Receiver) {}
  void Post(std::function<void()> Work) override {
    QCoreApplication::postEvent(&receiver_, new TWorkEvent(std::move(Work)));
  }

 private:
  QObject& receiver_;
};

bool TTEControlReceiver::event(QEvent* Event) {
  if (Event->type() == TransitionEndEventType) {
    Guarded("transition end", [this] { device_.DeliverEnd(); });
    return true;
  }
  if (Event->type() == TransitionWorkEventType) {
    auto* e = static_cast<TWorkEvent*>(Event);
    Guarded("transition event", [e] {
      if (e->work) e->work();
    });
    return true;
  }
  return QObject::event(Event);
}

bool TTEControlReceiver::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == device_.control_) {
    if (Event->type() == QEvent::Hide) device_.outputVisible_ = false;
    if (Event->type() == QEvent::Show) device_.outputVisible_ = true;
  }
  return false;
}

TTEVCLControlTrDevice::TTEVCLControlTrDevice()
    : receiver_(std::make_unique<TTEControlReceiver>(*this)),
      poster_(std::make_unique<TPoster>(*receiver_)),
      ownerThread_(std::this_thread::get_id()) {
  SetEventPoster(poster_.get());
}

TTEVCLControlTrDevice::~TTEVCLControlTrDevice() {
  UnPrepare();
}

bool TTEVCLControlTrDevice::Prepare(QWidget* Control, const TRect& Rect, TBitmap32* Canvas) {
  if (!Transition()) throw ETransitionEffectError("Device's transition is not assigned");
  if (IsPrepared()) UnPrepare();
  if (!Control || !Control->isVisible()) return false;
  control_ = Control;
  ControlRect = Rect;
  try {
    InitializeData();
    Data->Width = Rect.Width();
    Data->Height = Rect.Height();
    Data->OriginX = Rect.Left;
    Data->OriginY = Rect.Top;
    Data->Canvas = Canvas;
    outputVisible_ = true;
    Control->installEventFilter(receiver_.get());
  } catch (...) {
    UnPrepare();
    throw;
  }
  return IsPrepared();
}

void TTEVCLControlTrDevice::UnPrepare() {
  // A worker still running is ended first (FinishExecution, through FinalizeData).
  if (Data) FinalizeData();
  SourceImage.reset();
  Pass2Image.reset();
  TargetImage.reset();
  if (control_) control_->removeEventFilter(receiver_.get());
  control_ = nullptr;
}

void TTEVCLControlTrDevice::FinishExecution() {
  const bool owed = EndWorker();
  // The run is over: an end event still queued for it would finish the owner's next run.
  QCoreApplication::removePostedEvents(receiver_.get(), TransitionEndEventType);
  UnPrepare();
  if (owed) FireAfterEvents(EndEventPending.exchange(false));
}

void TTEVCLControlTrDevice::Abort() {
  const bool worker = SuppressEndEvent();
  TTETransitionDevice::Abort();
  if (!worker) return;
  JoinWorker();
  // The worker may have posted its end before it saw the cleared flag.
  QCoreApplication::removePostedEvents(receiver_.get(), TransitionEndEventType);
  DeliverEnd();
}

void TTEVCLControlTrDevice::DeliverEnd() {
  if (OnTransitionEnd)
    OnTransitionEnd();
  else
    FinishExecution();
}

void TTEVCLControlTrDevice::PostEndEvent(std::function<void()> /*Work*/) {
  QCoreApplication::postEvent(receiver_.get(), new QEvent(TransitionEndEventType));
}

void TTEVCLControlTrDevice::RunTransition() {
  if (!Data) return;
  struct TGuard {
    TTEVCLControlTrDevice& d;
    ~TGuard() {
      if (!d.AsyncExecuting) d.UnPrepare();
    }
  } guard{*this};
  TTransitionEffect& rc = *RunCopy();
  if (!Pass2Image && rc.GetPassCount(*this) == 2) {
    if (rc.Pass2Options.SolidColor == clNone) rc.Pass2Options.SolidColor = ControlColor;
    CreateIntermediateBitmap();
  }
  PlayDevicePasses(*this);
}

void TTEVCLControlTrDevice::BeginCanvasWrite() {
  canvasLock_ = std::unique_lock<std::mutex>(BitmapLock);
}

void TTEVCLControlTrDevice::EndCanvasWrite(const TRect& Changed) {
  dirty_ = UnionRect(dirty_, Changed);
  canvasLock_.unlock();
  if (Changed.IsEmpty()) return;
  if (std::this_thread::get_id() == ownerThread_) {
    // A run on the owner's thread keeps its event loop waiting: each frame is painted now.
    FlushUpdate();
    return;
  }
  if (!updatePending_.exchange(true))
    QMetaObject::invokeMethod(
        receiver_.get(), [this] { FlushUpdate(); }, Qt::QueuedConnection);
}

void TTEVCLControlTrDevice::FlushUpdate() {
  updatePending_ = false;
  TRect r;
  {
    std::lock_guard lock(BitmapLock);
    r = dirty_;
    dirty_ = {};
  }
  if (!control_ || r.IsEmpty()) return;
  if (AsyncExecuting)
    control_->update(ToQRect(r));
  else
    control_->repaint(ToQRect(r));
}

bool TTEVCLControlTrDevice::IsObscured() const {
  if (!control_) return false;
  return IsAreaObscured(*control_, nullptr, QRect(control_->mapToGlobal(QPoint(0, 0)), control_->size()));
}

}  // namespace lumetra
