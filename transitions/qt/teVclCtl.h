// The control device: plays a transition inside a widget's client area, on the calling thread or on a
// worker. Frames go into the owner's front buffer under the device's bitmap lock; the widget's paint
// shows only that buffer. The end of a threaded run reaches the owner's thread through its event loop.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "transitions/TransEff.h"

class QWidget;

namespace lumetra {

class TTEVCLControlTrDevice;

// The device's mailbox on the owner's thread. The worker hands over its start event, its end and
// its repaint requests as items of a locked queue and wakes the owner's event loop through an
// eventfd; no Qt object crosses threads, so every hand-over is a plain lock the thread checker sees.
class TTEControlReceiver : public QObject {
 public:
  enum TItem { itWork, itEnd, itUpdate };
  explicit TTEControlReceiver(TTEVCLControlTrDevice& Device);
  ~TTEControlReceiver() override;
  // Any thread: queues an item and wakes the owner's event loop.
  void Post(TItem Kind, std::function<void()> Work = {});
  // Owner's thread: takes back the end items still queued.
  void RemoveEnds();
  // Owner's thread: handles what is queued now.
  void Drain();
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TTEVCLControlTrDevice& device_;
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::mutex mutex_;
  std::deque<std::pair<TItem, std::function<void()>>> queue_;
};

class TTEVCLControlTrDevice : public TTETransitionDevice {
 public:
  TTEVCLControlTrDevice();
  ~TTEVCLControlTrDevice() override;

  // Binds the device to Control, the area Rect of its client area and Canvas, the control's front
  // buffer (client-sized; written under the device's lock during a run). False, with nothing taken,
  // when the control is hidden. Throws "Device's transition is not assigned" without a transition.
  bool Prepare(QWidget* Control, const TRect& Rect, TBitmap32* Canvas);
  // Frees the three images and the run data; always leaves the device unprepared.
  void UnPrepare() override;
  bool IsPrepared() const { return control_ != nullptr; }
  QWidget* Control() const { return control_; }
  TRect ControlRect;
  // The colour of the intermediate picture when the transition leaves it unset.
  TColor ControlColor = clBlack;
  // The owner's handler of the end event (it finishes the run); without one the end runs
  // FinishExecution.
  std::function<void()> OnTransitionEnd;

  // Holds the lock the run writes the front buffer under (paint copies from it meanwhile).
  std::unique_lock<std::mutex> LockCanvas() { return std::unique_lock<std::mutex>(BitmapLock); }

  // Ends a threaded run at once: the worker is woken and joined, an end already queued is taken
  // back, and the owner's end handler runs here, once.
  void Abort() override;
  void FinishExecution() override;
  void RunTransition() override;
  bool NeedsWorkBitmap() override { return AsyncExecuting; }
  bool IsThreadSafe() const override { return true; }
  bool IsTransitionDisabled(const TTransitionEffect& Transition, bool) const override {
    return !Transition.Enabled;
  }
  bool IsOutputVisible() override { return outputVisible_; }
  bool UsesPalette() const override { return DisplayUsesPalette(); }
  TPixelFormat GetPixelFormat() const override { return GetDisplayPixelFormat(); }
  bool SupportsTwoPasses() const override { return true; }
  bool IsRunningAsync() const { return AsyncExecuting; }
  bool IsObscured() const;

 protected:
  void BeginCanvasWrite() override;
  void EndCanvasWrite(const TRect& Changed) override;
  void PostEndEvent(std::function<void()> Work) override;

 private:
  friend class TTEControlReceiver;
  class TPoster;
  void DeliverEnd();
  void FlushUpdate();

  std::unique_ptr<TTEControlReceiver> receiver_;
  std::unique_ptr<TPoster> poster_;
  QPointer<QWidget> control_;
  std::thread::id ownerThread_;
  std::atomic<bool> outputVisible_{true};
  // Under BitmapLock: the part of the front buffer written since the last repaint request.
  TRect dirty_;
  std::atomic<bool> updatePending_{false};
  std::unique_lock<std::mutex> canvasLock_;
};

}  // namespace lumetra
