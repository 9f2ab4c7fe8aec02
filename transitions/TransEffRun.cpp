// The run of a transition on a device: passes, frame loops with their pacing, events, abort and the
// worker thread.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/pixels/Rounding.h"
#include "transitions/TransEff.h"

namespace lumetra {

namespace {

// Steps and times are rounded half to even; a value beyond int range (a broken clock) counts as
// "very far", which ends the loops.
int RoundStep(double v) {
  // A NaN fails both range tests and, not being above zero, gives 0; inside the range the current
  // rounding mode applies, so with the default mode 2.5 gives 2 and 3.5 gives 4.
  if (!(v > -1e9 && v < 1e9)) return v > 0 ? 1000000000 : 0;
  return int(std::nearbyint(v));
}

// The longest single wait between two frames, ms.
constexpr double kWaitSliceMs = 20;

}  // namespace

// ---- TTEDirtyRects

void TTEDirtyRects::AddRect(const TRect& Rect) {
  // With CheckBounds set, the rect is clipped to Bounds and dropped when nothing is left, so Count
  // counts only rects that overlap Bounds; without it the rect is stored exactly as given, even
  // when empty.
  TRect r = Rect;
  if (CheckBounds) {
    r = IntersectRect(r, Bounds);
    if (r.IsEmpty()) return;
  }
  rects_.push_back(r);
}

// ---- TTETransitionData

TTETransitionData::TTETransitionData(TTETransitionDevice& Device, IRandom& Random, IClock& Clock,
                                     std::mutex& BitmapLock)
    : Device(Device), clock_(Clock), random_(&Random), bitmapLock_(BitmapLock) {}

// Only a bitmap the data owns goes back to the device's pool; a shared work bitmap set by
// SetBitmapShared is left alone.
TTETransitionData::~TTETransitionData() {
  CustomData.reset();  // may return its buffers to the device
  Device.GiveBack(ownedBitmap_);
}

// The pointers are swapped under the bitmap lock, so a painter holding that lock through
// GetPaintBitmap never sees a half-changed state. The old bitmap goes back to the pool only after
// the lock is released. The visible bitmap follows the new work bitmap.
void TTETransitionData::SetBitmap(std::unique_ptr<TBitmap32> Owned) {
  std::unique_ptr<TBitmap32> old;
  {
    std::lock_guard lock(bitmapLock_);
    old = std::move(ownedBitmap_);
    ownedBitmap_ = std::move(Owned);
    bitmap_ = ownedBitmap_.get();
    visibleBitmap_ = bitmap_;
  }
  Device.GiveBack(old);
}

// The work bitmap points at a bitmap owned elsewhere, and any bitmap this data owned before goes
// back to the pool.
void TTETransitionData::SetBitmapShared(TBitmap32* NotOwned) {
  std::unique_ptr<TBitmap32> old;
  {
    std::lock_guard lock(bitmapLock_);
    bitmap_ = NotOwned;
    visibleBitmap_ = bitmap_;
    old = std::move(ownedBitmap_);
  }
  Device.GiveBack(old);
}

void TTETransitionData::SetVisibleBitmap(TBitmap32* Value) {
  std::lock_guard lock(bitmapLock_);
  visibleBitmap_ = Value;
}

// A visible bitmap that showed the old source now shows the new one.
void TTETransitionData::SetSrcBitmap(TBitmap32* Value) {
  std::lock_guard lock(bitmapLock_);
  if (visibleBitmap_ == srcBmp_) visibleBitmap_ = Value;
  // A work bitmap that was the old source itself goes with it: that bitmap may be freed next.
  if (bitmap_ == srcBmp_ && !ownedBitmap_) bitmap_ = nullptr;
  srcBmp_ = Value;
}

// With external timing the frame chrono is dropped. Going back to internal timing creates one only
// when none exists, so an existing chrono keeps its state.
void TTETransitionData::SetExternalTiming(bool Value) {
  externalTiming_ = Value;
  if (Value)
    frameChrono_.reset();
  else if (!frameChrono_)
    frameChrono_ = std::make_unique<TTEChrono>(clock_);
}

// ---- posting, waking, waiting

void TQueuedEventPoster::Post(std::function<void()> Work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(Work));
  }
  cv_.notify_all();
}

// Waits only when the queue is empty and the timeout is positive. All queued work is taken in one
// swap and run outside the lock, so work posted while it runs waits for the next call. Returns how
// many items ran, which is 0 after a timeout.
int TQueuedEventPoster::ProcessEvents(int TimeoutMs) {
  std::vector<std::function<void()>> items;
  {
    std::unique_lock lock(mutex_);
    if (queue_.empty() && TimeoutMs > 0)
      cv_.wait_for(lock, std::chrono::milliseconds(TimeoutMs), [this] { return !queue_.empty(); });
    // The swap leaves the queue empty for posters while the taken items run.
    items.swap(queue_);
  }
  for (auto& w : items) w();
  return int(items.size());
}

void TTEWakeEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  cv_.notify_all();
}

// Negative waits become 0. A Set made before the call makes it return at once.
void TTEWakeEvent::WaitFor(std::int64_t Us) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, std::chrono::microseconds(std::max<std::int64_t>(Us, 0)), [this] { return signalled_; });
  // The signal is consumed whether the wait was woken or timed out, so each Set releases at most
  // one wait.
  signalled_ = false;
}

void TClockWaiter::Wait(double Ms, TTEWakeEvent* Wake) {
  // Rounded up: a wait shorter than the clock's grain would otherwise not move a manual clock.
  const auto us = std::max<std::int64_t>(1, std::int64_t(std::ceil(std::max(Ms, 0.0) * 1000.0)));
  // With a wake event the wait runs on that event, so Abort or the destructor cuts it short;
  // without one the clock sleeps for the full time.
  if (Wake)
    Wake->WaitFor(us);
  else
    clock_->SleepUs(us);
}

// ---- TTETransitionDevice

TTETransitionDevice::TTETransitionDevice() : clock_(&SystemClock()) {
  ownWaiter_ = std::make_unique<TClockWaiter>(*clock_);
  waiter_ = ownWaiter_.get();
}

// Both workers are taken out under ThreadLock but joined outside it, because a worker takes
// ThreadLock on its way out. The flags and the wake tell a running worker to leave its loops and
// waits. A destructor running on a worker's own thread detaches that thread, since a thread cannot
// join itself.
TTETransitionDevice::~TTETransitionDevice() {
  std::unique_ptr<TTETransitionThread> t, d;
  {
    std::lock_guard lock(ThreadLock);
    asyncPending_ = false;
    t = std::move(thread_);
    d = std::move(doneThread_);
  }
  terminate_ = true;
  Aborted = true;
  wake_.Set();
  for (auto* th : {t.get(), d.get()}) {
    if (!th || !th->Thread.joinable()) continue;
    if (th->Thread.get_id() == std::this_thread::get_id())
      th->Thread.detach();
    else
      th->Thread.join();
  }
  // The run data and run copy are freed only after the workers have ended, so no worker uses them
  // afterwards.
  Data.reset();
  runCopy_.reset();
}

std::unique_ptr<TBitmap32> TTETransitionDevice::TakeBitmap(int Width, int Height, TPoolFill Fill) {
  return std::make_unique<TBitmap32>(buffers_->Take(Width, Height, Fill));
}

// A null pointer does nothing. Otherwise the pixel storage is moved into the pool and the pointer
// is reset, so the caller's bitmap is gone.
void TTETransitionDevice::GiveBack(std::unique_ptr<TBitmap32>& Bitmap) {
  if (!Bitmap) return;
  buffers_->Give(std::move(*Bitmap));
  Bitmap.reset();
}

void TTETransitionDevice::ReleaseImages() {
  GiveBack(SourceImage);
  GiveBack(Pass2Image);
  GiveBack(TargetImage);
  // Trim comes after the three images have been given back, so their buffers are among those it
  // can drop.
  buffers_->Trim();
}

// A waiter set from outside stays in use. Only when the device was using its own waiter does
// waiter_ move to the new one built on the new clock.
void TTETransitionDevice::SetClock(IClock& Clock) {
  const bool own = waiter_ == ownWaiter_.get();
  clock_ = &Clock;
  ownWaiter_ = std::make_unique<TClockWaiter>(Clock);
  if (own) waiter_ = ownWaiter_.get();
}

void TTETransitionDevice::SetTransition(TTransitionEffect* Value) {
  // Data exists from InitializeData to FinalizeData, so the transition cannot change during a run.
  if (Data) throw ETransitionEffectError("Transition is busy");
  transition_ = Value;
}

TTransitionEffect* TTETransitionDevice::GetCurrentTransition() const {
  // During a run the run copy counts as the current transition; otherwise the assigned one does.
  return runCopy_ ? runCopy_.get() : transition_;
}

bool TTETransitionDevice::HasWorker() const {
  std::lock_guard lock(ThreadLock);
  return thread_ != nullptr;
}

bool TTETransitionDevice::CanExecute() {
  TTransitionEffect* t = GetCurrentTransition();
  if (!t || IsTransitionDisabled(*t, false)) return false;
  // Before InitializeData there is no Data, so only the transition is checked; afterwards a
  // non-positive width or height refuses the run.
  if (Data && (Data->Width <= 0 || Data->Height <= 0)) return false;
  return true;
}

// Once set, the abort is sticky: Aborted or terminate_ always return true. Input is polled only on
// a non-threaded run whose run copy asks for click, escape or a query. With CheckTime, polling
// waits until AbortCheckInterval ms have passed since the last poll. Example: with an interval of
// 50, checks at 20 and 40 ms do nothing and the check at 55 polls and restarts the chrono.
bool TTETransitionDevice::CheckAbort(bool CheckTime) {
  if (Aborted || terminate_) {
    Aborted = true;
    return true;
  }
  bool abort = false;
  TTransitionEffect* rc = runCopy_.get();
  if (!threadedRun_ && rc && Data && (rc->AbortOnClick || rc->AbortOnEscape || rc->OnAbortQuery)) {
    TTEChrono* ac = Data->AbortChrono.get();
    if (!CheckTime || (ac && ac->GetMilliseconds() > rc->AbortCheckInterval)) {
      if ((rc->AbortOnClick || rc->AbortOnEscape) && PollAbortInput(rc->AbortOnClick, rc->AbortOnEscape))
        abort = true;
      // The query handler starts from false and may set abort to true; it is skipped when input
      // already asked for an abort.
      if (!abort && rc->OnAbortQuery) rc->OnAbortQuery(*this, *rc, abort);
      if (ac) {
        ac->Reset();
        ac->Start();
      }
    }
  }
  if (abort) Aborted = true;
  return abort;
}

void TTETransitionDevice::FinalizeData() {
  // A threaded run still going is ended (and reported) first: its data must outlive it.
  if (HasWorker()) FinishExecution();
  {
    std::lock_guard lock(BitmapLock);
    // Data is freed under BitmapLock, so a painter still holding the lock from GetPaintBitmap
    // finishes before the visible bitmap goes away.
    Data.reset();
  }
  // The run copy and its random source are dropped only when the device owns them; otherwise they
  // last into the next InitializeData, which then reuses that copy.
  if (OwnsRunTransition) {
    runCopy_.reset();
    runRandom_.reset();
  }
}

std::unique_ptr<TTransitionEffect> TTETransitionDevice::CloneTransition(const TTransitionEffect& Transition) {
  return Transition.Clone();
}

// Each run gets a fresh random source, taken from the factory when one is set.
void TTETransitionDevice::InitializeData() {
  runRandom_ = randomFactory_ ? randomFactory_() : std::make_unique<TRandom>();
  // An existing run copy is kept as it is, with its direction and events; only a new copy is built
  // from the assigned transition.
  if (!runCopy_) {
    if (!transition_) throw ETransitionEffectError("Device's transition is not assigned");
    // A disabled transition runs as a TFlickerFreeTransition that has taken over its settings.
    if (IsTransitionDisabled(*transition_, true)) {
      runCopy_ = std::make_unique<TFlickerFreeTransition>();
      runCopy_->Assign(*transition_);
    } else {
      runCopy_ = transition_->GetRunTransition(*this);
      if (!runCopy_) throw ETransitionEffectError("Device's transition is not assigned");
      runCopy_->SourceTransition = transition_;
      // The candidates are the directions from tedNone up to just below tedRandom whose bit is in
      // AllowedDirections. Random(n) gives the index into them; with 3 allowed, n = 3. When none
      // is allowed, tedNone is used.
      if (runCopy_->Direction() == tedRandom) {
        // Drawn from the allowed set itself, so a set without a usable direction cannot loop.
        TTEEffectDirection choices[tedRandom];
        int n = 0;
        for (int d = tedNone; d < tedRandom; ++d)
          if (runCopy_->AllowedDirections() & DirectionBit(TTEEffectDirection(d)))
            choices[n++] = TTEEffectDirection(d);
        runCopy_->direction_ = n > 0 ? choices[runRandom_->Random(n)] : tedNone;
      }
    }
    // The events are copied only onto a newly built copy, so they follow the assigned transition
    // as it was at that moment.
    runCopy_->OnStartTransition = transition_->OnStartTransition;
    runCopy_->OnEndTransition = transition_->OnEndTransition;
    runCopy_->OnAbortQuery = transition_->OnAbortQuery;
  }
  // The data shares BitmapLock with the device and uses the run's random source and the device's
  // clock.
  Data = std::make_unique<TTETransitionData>(*this, *runRandom_, *clock_, BitmapLock);
  TTETransitionData& D = *Data;
  D.AllowPaint = true;
  D.Height = 0;
  D.Pass = 1;
  D.PassCount = runCopy_->GetPassCount(*this);
  D.PixelFormat = runCopy_->GetPixelFormat(*this);
  D.SetExternalTiming(false);
  D.SetSrcBitmap(nullptr);
  D.Width = 0;
  D.FrameCount = 0;
  // Only transitions that declare tecDirtyRects get a list; otherwise PresentFrame copies
  // UpdateRect alone.
  if (runCopy_->GetCapabilities(this) & tecDirtyRects) D.DirtyRects = std::make_unique<TTEDirtyRects>();
}

// Example: Frames 10, PassCount 2 and both exports give TotalFrames 22 in pass 1. Pass 1 has the
// source frame but not the target, so LastFrame is 11. Pass 2 has the target only, so LastFrame is
// 11 again. With one pass the counts are TotalFrames 12 and LastFrame 12.
void TTETransitionDevice::SetupFrameCounts() {
  TTETransitionData& D = *Data;
  // TotalFrames is set only in pass 1 and holds for the whole run; pass 2 keeps it even if
  // Initialize changes Frames.
  if (D.Pass == 1)
    D.TotalFrames = D.Frames * D.PassCount + (ExportSourceFrame ? 1 : 0) + (ExportTargetFrame ? 1 : 0);
  D.SourceFrameIncluded = ExportSourceFrame && D.Pass == 1;
  D.LastFrame = D.Frames + (D.SourceFrameIncluded ? 1 : 0);
  // The target frame belongs to the last pass, which is pass 2 of two or the only pass.
  D.TargetFrameIncluded = ExportTargetFrame && (D.Pass == 2 || D.PassCount == 1);
  if (D.TargetFrameIncluded) ++D.LastFrame;
}

// Only the low byte of the capabilities counts here. No work bitmap is made unless the transition
// wants one and either draws whole frames or the device needs one.
void TTETransitionDevice::PrepareWorkBitmap() {
  TTETransitionData& D = *Data;
  const unsigned C = runCopy_->GetCapabilities(this) & 0xFFu;
  if (!(C & tecWorkBitmap) || !((C & tecDrawsWholeFrames) || NeedsWorkBitmap())) return;
  // A transition that draws in the source draws straight into it; nothing is taken from the pool
  // and nothing is copied.
  if ((C & tecDrawsInSource) && D.SrcBmp()) {
    D.SetBitmapShared(D.SrcBmp());
    return;
  }
  // The work bitmap comes from the device's buffers; it needs no clearing when the source copy
  // below covers all of it.
  const int bw = runCopy_->GetBitmapsWidth(D);
  const TBitmap32* src = D.SrcBmp();
  // The source is copied when the transition needs it or draws only parts of frames, since the
  // parts it leaves alone must show the source.
  const bool copy = src && ((C & tecNeedsSource) || !(C & tecDrawsWholeFrames));
  // Example: Width 800, Height 600 and an 800×600 source give a bitmap filled by the copy, so no
  // zeroing is needed. With bw 1024, columns 800 to 1023 stay uncovered, so the bitmap is zeroed.
  const bool covered =
      copy && bw == D.Width && src->Width() >= D.Width && src->Height() >= D.Height && D.Width > 0;
  auto bmp = TakeBitmap(bw, D.Height, covered ? TPoolFill::ForOverwrite : TPoolFill::Zeroed);
  if (copy) bmp->Draw(0, 0, TRect{0, 0, D.Width, D.Height}, *src);
  D.SetBitmap(std::move(bmp));
}

void TTETransitionDevice::CreateIntermediateBitmap() {
  TTransitionEffect* cur = GetCurrentTransition();
  // The previous intermediate image goes back to the pool before a new one is taken.
  GiveBack(Pass2Image);
  Pass2Image = TakeBitmap(cur->GetBitmapsWidth(*Data), Data->Height, TPoolFill::ForOverwrite);
  // The bitmap is taken for overwrite and then filled entirely with the pass-2 solid colour.
  Pass2Image->Clear(Color32FromWin(cur->Pass2Options.SolidColor));
}

TTEPaintBitmap TTETransitionDevice::GetPaintBitmap() {
  TTEPaintBitmap r;
  // Without a worker, painting and running share one thread, so no lock is needed.
  if (!HasWorker()) {
    r.Bitmap = SourceImage.get();
    return r;
  }
  // The lock travels in the returned object and is held for the caller's painting, so the worker
  // cannot swap or free the bitmap meanwhile.
  r.Lock = std::unique_lock<std::mutex>(BitmapLock);
  r.Bitmap = (Data && Data->VisibleBitmap()) ? Data->VisibleBitmap() : SourceImage.get();
  // When there is nothing to paint, the lock is released at once.
  if (!r.Bitmap) r.Lock.unlock();
  return r;
}

// Setting the wake event ends a threaded pacing wait early, so the abort is seen without waiting
// out the frame.
void TTETransitionDevice::Abort() {
  Aborted = true;
  wake_.Set();
}

void TTETransitionDevice::FireAfterEvents(bool EndEvent) {
  // The assigned transition is preferred, because its handlers belong to the owner; the run copy
  // serves only when none is assigned.
  TTransitionEffect* t = transition_ ? transition_ : GetCurrentTransition();
  // CanRelease is false while the handlers run and becomes true on every exit, including an
  // exception and the case with no transition.
  struct TRelease {
    std::atomic<bool>& flag;
    ~TRelease() { flag = true; }
  } release{CanRelease};
  CanRelease = false;
  if (!t) return;
  // The end event is fired only on request and always before the after event.
  TTENotifyEvent end = EndEvent ? t->OnEndTransition : nullptr;
  TTENotifyEvent after = t->OnAfterTransition;
  if (end) end(*this);
  if (after) after(*this);
}

void TTETransitionDevice::Execute(bool Synchronous) {
  TTransitionEffect* cur = GetCurrentTransition();
  if (!cur) throw ETransitionEffectError("Device's transition is not assigned");
  // The thread-safety checks throw before OnBeforeTransition, so a refused asynchronous run
  // reports nothing.
  if (!Synchronous && (!IsThreadSafe() || !poster_))
    throw ETransitionEffectError("Device is not thread safe");
  if (!Synchronous && !(cur->GetCapabilities(this) & tecThreadSafe))
    throw ETransitionEffectError("Transition is not thread safe");
  {
    TTransitionEffect* owner = transition_ ? transition_ : cur;
    // The before event fires even when CanExecute then refuses the run; the after events below
    // still follow it.
    if (owner->OnBeforeTransition) owner->OnBeforeTransition(*this);
  }
  if (Synchronous) {
    // The failure is kept so that Executing is cleared and the after events fire before it is
    // rethrown.
    std::exception_ptr failure;
    if (CanExecute()) {
      Aborted = false;
      terminate_ = false;
      threadedRun_ = false;
      Executing = true;
      try {
        RunTransition();
      } catch (...) {
        failure = std::current_exception();
      }
      Executing = false;
    }
    // The end is reported even when the run failed; then the failure goes on to the caller.
    FireAfterEvents(false);
    if (failure) std::rethrow_exception(failure);
    return;
  }

  // A worker that ended on its own thread was parked in doneThread_; it is collected here and
  // joined outside ThreadLock.
  std::unique_ptr<TTETransitionThread> done;
  bool started = false;
  {
    std::lock_guard lock(ThreadLock);
    done = std::move(doneThread_);
    // Only one worker runs at a time. When one exists or the run cannot execute, nothing starts
    // and the after events fire at once, without the end event.
    if (!thread_ && CanExecute()) {
      AsyncExecuting = true;
      Aborted = false;
      EndEventPending = false;
      terminate_ = false;
      threadedRun_ = true;
      asyncPending_ = true;
      thread_ = std::make_unique<TTETransitionThread>(*this);
      TTETransitionThread* worker = thread_.get();
      // The thread starts while ThreadLock is still held, and WorkerMain's first lock waits until
      // thread_ and the flags are fully set.
      worker->Thread = std::thread([this, worker] { WorkerMain(*worker); });
      started = true;
    }
  }
  // done is joined outside ThreadLock; a new worker may already be running by then.
  if (done && done->Thread.joinable()) done->Thread.join();
  // A started run reports its end later through FinishExecution.
  if (!started) FireAfterEvents(false);
}

// Any exception from the run is swallowed here. After its flags are set, the worker posts
// FinishExecution unless SuppressEndEvent has turned that off.
void TTETransitionDevice::WorkerMain(TTETransitionThread& Worker) {
  TTETransitionThread* self = &Worker;
  { std::lock_guard lock(ThreadLock); }  // starts only once Execute has recorded the worker
  self->Executing = true;
  Executing = true;
  try {
    RunTransition();
  } catch (...) {
    // Nothing escapes a worker; the end below is still reported.
  }
  Executing = false;
  self->Executing = false;
  self->Finished = true;
  { std::lock_guard lock(ThreadLock); }
  if (self->PostEndMessage) {
    // The posted work calls FinishExecution only while life_ still has an owner when it runs.
    std::weak_ptr<char> alive = life_;
    PostEndEvent([this, alive] {
      if (alive.lock()) FinishExecution();
    });
  }
}

void TTETransitionDevice::PostEndEvent(std::function<void()> Work) {
  if (poster_) poster_->Post(std::move(Work));
}

// Returns false when no worker exists. Otherwise the worker posts nothing at its end, and the
// owner must call FinishExecution itself.
bool TTETransitionDevice::SuppressEndEvent() {
  std::lock_guard lock(ThreadLock);
  if (!thread_) return false;
  thread_->PostEndMessage = false;
  return true;
}

// A worker calling this for itself is not joined, because a thread cannot join itself.
void TTETransitionDevice::JoinWorker() {
  TTETransitionThread* t;
  {
    std::lock_guard lock(ThreadLock);
    t = thread_.get();
  }
  // Only the owner's thread takes the worker out (FinishExecution), so t stays valid here.
  if (t && t->Thread.joinable() && t->Thread.get_id() != std::this_thread::get_id()) t->Thread.join();
}

void TTETransitionDevice::FinishExecution() {
  // After events fire only when an async run was still owed, so a second call fires nothing. The
  // end event fires only if EndPass marked it pending, and exchange clears that mark.
  if (EndWorker()) FireAfterEvents(EndEventPending.exchange(false));
}

bool TTETransitionDevice::EndWorker() {
  std::unique_ptr<TTETransitionThread> t;
  bool owed;
  {
    std::lock_guard lock(ThreadLock);
    // Returns whether an async run was still owed an end report, and clears it, so only the first
    // caller reports.
    owed = asyncPending_;
    asyncPending_ = false;
    t = std::move(thread_);
  }
  // terminate_ and the wake make an unfinished worker leave its loops and waits, so the join below
  // ends.
  if (t && t->Thread.joinable()) {
    if (t->Thread.get_id() == std::this_thread::get_id()) {
      // Called from the worker's own end (a direct poster): it cannot wait for itself.
      std::lock_guard lock(ThreadLock);
      doneThread_ = std::move(t);
    } else {
      // The join happens outside ThreadLock, which the worker takes on its way out.
      if (!t->Finished) {
        terminate_ = true;
        wake_.Set();
      }
      t->Thread.join();
    }
  }
  AsyncExecuting = false;
  return owed;
}

// ---- passes

void TTETransitionDevice::FireStartEvent() {
  // Nothing is fired when there is no handler or the run is already aborted.
  TTENotifyEvent handler = runCopy_->OnStartTransition;
  if (!handler || Aborted) return;
  // A synchronous run calls the handler directly on its own thread.
  if (!threadedRun_) {
    handler(*this);
    return;
  }
  // The event runs on the owner's thread while the worker waits; the wait gives up when the
  // owner wants the worker to end, so the owner can always join it.
  struct TStartSync {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool cancelled = false;
  };
  // The shared state outlives this call, so the posted work can still mark done after a worker
  // that stopped waiting has moved on.
  auto sync = std::make_shared<TStartSync>();
  std::weak_ptr<char> alive = life_;
  poster_->Post([this, alive, sync, handler] {
    {
      std::lock_guard lock(sync->m);
      // A cancelled start, or a device whose life_ has no owner, only marks done without calling
      // the handler.
      if (sync->cancelled || !alive.lock()) {
        sync->done = true;
        sync->cv.notify_all();
        return;
      }
    }
    try {
      // startLock_ is held across the handler.
      std::lock_guard start(startLock_);
      handler(*this);
    } catch (...) {
      // An exception from the handler still releases the worker, then goes on to whoever runs the
      // posted work.
      std::lock_guard lock(sync->m);
      sync->done = true;
      sync->cv.notify_all();
      throw;
    }
    std::lock_guard lock(sync->m);
    sync->done = true;
    sync->cv.notify_all();
  });
  // The worker polls every 5 ms for terminate_ or an abort and stops waiting then; cancelled is
  // set under the same mutex, so work not yet begun skips the handler.
  std::unique_lock lock(sync->m);
  while (!sync->done) {
    if (terminate_ || Aborted) {
      sync->cancelled = true;
      break;
    }
    sync->cv.wait_for(lock, std::chrono::milliseconds(5));
  }
}

bool TTETransitionDevice::BeginPass(int Pass, TTEChrono* Chrono) {
  TTETransitionData& D = *Data;
  TTransitionEffect& rc = *runCopy_;
  D.Pass = Pass;
  // When Pass2Options.Reversed is set in a two-pass run, Reversed flips on every pass, so the two
  // passes run in opposite directions.
  if (rc.Pass2Options.Reversed && D.PassCount == 2) rc.Reversed = !rc.Reversed;
  if (Pass == 1) FireStartEvent();
  // The abort chrono exists only on non-threaded runs with an abort source, and CheckAbort's timed
  // polls depend on it.
  if (!threadedRun_ && (rc.AbortOnClick || rc.AbortOnEscape || rc.OnAbortQuery))
    D.AbortChrono = std::make_unique<TTEChrono>(*clock_);
  try {
    if (D.AbortChrono) D.AbortChrono->Start();
    if (CheckAbort(false)) return false;
    rc.Initialize(D, D.Frames);
    SetupFrameCounts();
    if (Pass == 1 && Chrono) Chrono->Start();
  } catch (...) {
    // A failure while starting the pass still finishes it; a second failure inside EndPass is
    // dropped, and the pass reports as not run.
    try {
      EndPass(Pass);
    } catch (...) {
    }
    return false;
  }
  // A transition that sets zero frames runs no frame loop.
  return D.Frames > 0;
}

void TTETransitionDevice::ExecutePass(int Pass, TTEChrono* Chrono, int TotalMilliseconds) {
  if (!BeginPass(Pass, Chrono)) return;
  // passChrono_ points at this local chrono only while the loop runs, and it is cleared on both
  // exits before EndPass.
  TTEChrono passChrono(*clock_);
  passChrono_ = &passChrono;
  try {
    bool run = true;
    // Chrono times the whole run from pass 1, so pass 2 gets what is left of the total. Example: a
    // total of 1000 ms and 620 elapsed give pass 2 380 ms; at 1000 or more, pass 2 draws no frames
    // but still ends.
    if (Chrono && Pass == 2) {
      Chrono->Pause();
      const int elapsed = Round(Chrono->GetMilliseconds());
      if (elapsed < TotalMilliseconds)
        runCopy_->Milliseconds = TotalMilliseconds - elapsed;
      else
        run = false;
    }
    if (run) {
      // Timed pacing needs a positive duration and a transition stepped by time; otherwise every
      // frame is drawn one after another.
      if (runCopy_->Milliseconds > 0 && (runCopy_->GetCapabilities(this) & tecSteppedByTime))
        RunFramesTimed(passChrono);
      else
        RunFramesUntimed(passChrono);
    }
  } catch (...) {
    passChrono_ = nullptr;
    EndPass(Pass);
    throw;
  }
  passChrono_ = nullptr;
  EndPass(Pass);
}

void TTETransitionDevice::ShowBitmapAtOrigin(const TBitmap32* Bitmap) {
  TTETransitionData& D = *Data;
  if (!Bitmap || !D.Canvas) return;
  BeginCanvasWrite();
  D.Canvas->Draw(D.OriginX, D.OriginY, TRect{0, 0, D.Width, D.Height}, *Bitmap);
  // The reported rect is clipped to both the bitmap's size and the canvas. Example: origin 10,
  // Width 800 and a bitmap 640 wide give a right edge of 650.
  EndCanvasWrite(IntersectRect(TRect{D.OriginX, D.OriginY, D.OriginX + std::min(D.Width, Bitmap->Width()),
                                     D.OriginY + std::min(D.Height, Bitmap->Height())},
                               D.Canvas->BoundsRect()));
}

void TTETransitionDevice::RunFramesUntimed(TTEChrono& PassChrono) {
  TTETransitionData& D = *Data;
  PassChrono.Start();
  // Example: Frames 10 with both exports in one pass gives LastFrame 12, so i runs from 0 to 11: 0
  // shows the source, 1 to 10 are frames, and 11 shows the target.
  const int first = D.SourceFrameIncluded ? 0 : 1;
  const int last = D.SourceFrameIncluded ? D.LastFrame - 1 : D.LastFrame;
  for (int i = first; i <= last; ++i) {
    if (CheckAbort(true)) break;
    ++D.FrameCount;
    // Without a canvas, only the transition's own frames run, yet FrameCount still counts every
    // index.
    if (D.Canvas) {
      if (i == 0 && D.SourceFrameIncluded) {
        ShowBitmapAtOrigin(D.SrcBmp());
      } else if (i > D.Frames && D.TargetFrameIncluded) {
        ShowBitmapAtOrigin(D.DstBmp);
      } else {
        // Untimed frames always step by one, from the frame just before.
        runCopy_->ExecuteFrame(D, i, 1, i - 1);
        PresentFrame(PassChrono);
      }
      // With external timing, each shown frame moves the device's clock on.
      if (D.ExternalTiming()) GetExternalTime(true);
    } else if (i >= 1 && i <= D.Frames) {
      runCopy_->ExecuteFrame(D, i, 1, i - 1);
    }
  }
  PassChrono.Pause();
}

struct TTETransitionDevice::TTimedState {
  // FrameMs is the time each frame may take, NetMs the time measured for the last step, LastTime
  // when that step ended, the two Overshoots how far the last two waits ran past their target, and
  // Step how many frames to advance.
  double FrameMs = 0, NetMs = 0, LastTime = 0, Overshoot = 0, PrevOvershoot = 0, Step = 1;
};

void TTETransitionDevice::RunFramesTimed(TTEChrono& PassChrono) {
  TTETransitionData& D = *Data;
  TTimedState s;
  const bool external = D.ExternalTiming();
  if (external) {
    s.FrameMs = GetExternalTime(false);
    s.NetMs = s.FrameMs;
    s.LastTime = -s.FrameMs;
  } else {
    // Example: 1000 ms and LastFrame 11 give 1000 / 12 ≈ 83.3 ms per frame.
    s.FrameMs = double(runCopy_->Milliseconds) / double(D.LastFrame + 1);
    s.NetMs = s.FrameMs;
    s.LastTime = 0;
  }
  // A later pass goes on from where the device's clock stopped at the end of the one before: the
  // frames it hands out share one budget over the whole run.
  // The earlier passes count in full (the steps that ended them may have been cut short at their
  // last frame), so the steps of this pass share out exactly the frames left.
  const double startTime = (external && D.Pass > 1) ? externalTime_ : 0.0;
  if (external) s.LastTime = startTime - s.FrameMs;
  // Example: TotalFrames 22 with LastFrame 11 in pass 2 counts the 11 frames of pass 1 as already
  // handed out.
  if (external && D.Pass > 1) D.FrameCount = D.TotalFrames - D.LastFrame;
  int first = 1;
  int last = D.LastFrame;
  if (D.SourceFrameIncluded) {
    first = 0;
    last = D.LastFrame - 1;
    s.Step = 1;
  } else if (external) {
    // With external timing the first frame comes from the first step estimate, kept between 1 and
    // last.
    CalcNextStepExternal(s, startTime);
    first = std::max(1, RoundStep(s.Step));  // a transition's frames start at 1
    first = std::min(first, std::max(last, 1));
  }
  // When the device's next frame is its last one, on the final pass the run goes straight to its
  // last frame.
  if (external && D.Pass >= D.PassCount && IsLastExternalFrameNext()) first = std::max(last, first);
  PassChrono.Start();
  int lastExecuted = 0;
  for (int e = first; e <= last;) {
    if (CheckAbort(true)) break;
    // FrameCount grows by the rounded step, not by one, so skipped frames count against
    // TotalFrames.
    D.FrameCount += RoundStep(s.Step);
    if (D.Canvas) {
      if (e == 0 && D.SourceFrameIncluded) {
        ShowBitmapAtOrigin(D.SrcBmp());
      } else if (e > D.Frames && D.TargetFrameIncluded) {
        ShowBitmapAtOrigin(D.DstBmp);
      } else {
        // The transition gets the distance from the frame executed before, and 0 as that frame on
        // the first call.
        runCopy_->ExecuteFrame(D, e, e - lastExecuted, lastExecuted);
        PresentFrame(PassChrono);
      }
    } else if (e >= 1 && e <= D.Frames) {
      runCopy_->ExecuteFrame(D, e, e - lastExecuted, lastExecuted);
    }
    if (Aborted) break;
    if (external) {
      // The device hands out the same frame again until the run may advance. Each call moves
      // its clock on; a clock that stands still ends the repetition.
      const double ms = runCopy_->Milliseconds;
      double t = 0, prevT = -1e300;
      while (true) {
        // When the step rounds to 0 before the end, the frame is repeated and the timing is put
        // back to before this call, so the next estimate still measures from the last step that
        // advanced.
        const TTimedState saved = s;
        t = GetExternalTime(true);
        externalTime_ = t;
        CalcNextStepExternal(s, t);
        // On the final pass the device's last frame forces the remaining distance, so the run ends
        // on its last frame.
        if (D.Pass >= D.PassCount && e < last && IsLastExternalFrameNext()) {
          // Whatever the estimate, the device's last frame shows the run's last frame.
          s.Step = last - e;
          break;
        }
        const bool still = RoundStep(s.Step) == 0;
        if (still && t < ms) {
          s.FrameMs = saved.FrameMs;
          s.NetMs = saved.NetMs;
          s.LastTime = saved.LastTime;
        }
        // Repetition stops when the step moves on, when time is up, on abort, or when the clock
        // did not advance.
        if (!still || t > ms || Aborted || !(t > prevT)) break;
        prevT = t;
      }
      // The last frame of the run stays on until the frame clock reaches the end of the transition
      // time, so a run hands out the full number of frames even when the transition has fewer of
      // its own. An earlier pass just ends: the frames left belong to the passes after it.
      if (e == last) {
        if (D.Pass >= D.PassCount) {
          while (!Aborted && t < ms && t > prevT) {
            prevT = t;
            t = GetExternalTime(true);
            externalTime_ = t;
          }
        }
        break;
      }
    } else {
      CalcNextStep(s, e, PassChrono.GetMilliseconds());
    }
    lastExecuted = e;
    // Every step moves at least one frame, so the loop always ends.
    int advance = std::max(RoundStep(s.Step), 1);
    // The last frame of a pass (the target picture when it is exported) is never skipped.
    if (external && e < last && advance > last - e) advance = last - e;
    // Example: e 9, last 11 and a step of 4 give an advance of 2, so e becomes 11.
    e += advance;
  }
  PassChrono.Pause();
}

void TTETransitionDevice::CalcNextStepExternal(TTimedState& s, double Now) {
  TTETransitionData& D = *Data;
  const double ms = runCopy_->Milliseconds;
  // Step is the frames still to hand out divided by the frame intervals left. Example: 1000 ms,
  // Now 400, FrameMs 20, 22 total frames and 10 counted give 12 / (600 / 20) = 0.4, which rounds
  // to 0, so the frame is repeated.
  s.NetMs = Now - s.LastTime;
  s.FrameMs = s.NetMs;
  const double remaining = double(D.TotalFrames - D.FrameCount);
  // At or past the transition time, a step larger than what is left ends the run; a FrameMs of 0
  // gives a step of 0.
  if (Now < ms)
    s.Step = s.FrameMs > 0 ? remaining / ((ms - Now) / s.FrameMs) : 0;
  else
    s.Step = remaining + 1;
  s.LastTime = Now;
}

void TTETransitionDevice::CalcNextStep(TTimedState& s, int CurrentFrame, double /*Now*/) {
  TTETransitionData& D = *Data;
  TTEChrono& passChrono = *passChrono_;
  TTEChrono* fc = D.FrameChrono();
  double S = passChrono.GetMilliseconds();
  // Slack is the frame budget less the paint time and less the time already spent since the last
  // step; only positive slack is waited out.
  const double slack = (s.FrameMs - D.PaintTime) - (S - s.LastTime);
  double waited = 0;
  if (fc && slack > 0) {
    fc->Start();
    // The average of the last two overshoots is taken off each threaded slice, so the next wake
    // lands earlier. Example: slack 47, elapsed 0 and margin 3 give clamp(trunc(44), 1, 20) = 20
    // ms.
    const double margin = (s.Overshoot + s.PrevOvershoot) / 2;
    // However long the step, the wait is cut into short slices with an abort check (and the
    // device's look at its input) between them: a stop, a key or the system's request to end is
    // acted on at once. A clock that stops moving ends the wait.
    double prevEl = -1;
    // After 1000 checks in a row without the frame chrono advancing, the wait ends.
    for (int still = 0; still < 1000;) {
      if (CheckAbort(false)) break;
      const double el = fc->GetMilliseconds();
      if (el >= slack) break;
      still = el > prevEl ? 0 : still + 1;
      prevEl = el;
      if (threadedRun_)
        waiter_->Wait(std::clamp(std::trunc(slack - el - margin), 1.0, kWaitSliceMs), &wake_);
      else
        waiter_->Wait(std::min(slack - el, kWaitSliceMs), nullptr);
    }
    fc->Pause();
    s.PrevOvershoot = s.Overshoot;
    // A wait that ended early, such as on abort, keeps the previous overshoot instead of a
    // negative one.
    const double over = fc->GetMilliseconds() - slack;
    s.Overshoot = over < 0 ? s.PrevOvershoot : over;
  }
  if (fc) {
    waited = fc->GetMilliseconds();
    fc->Reset();
  }
  S = passChrono.GetMilliseconds();
  const double margin = (s.Overshoot + s.PrevOvershoot) / 2;
  // NetMs is the time since the last step less the time spent waiting, both corrected by the
  // margin.
  s.NetMs = (S + margin) - s.LastTime - (waited - margin);
  // The frames left include the current one.
  const int remaining = D.Frames - CurrentFrame + 1;
  const double timeLeft = runCopy_->Milliseconds - (S + margin);
  if (timeLeft > 0) {
    // The step spreads the frames left over the steps of NetMs that still fit. Example: Frames 100
    // at frame 40 gives 61 left; 500 ms left at NetMs 10 means 50 steps, so the step is 1.22. The
    // step is never below 1.
    s.Step = s.NetMs != 0 ? remaining / (timeLeft / s.NetMs) : remaining / timeLeft;
    if (s.Step < 1) s.Step = 1;
  } else {
    // Once time is up, the step covers every frame left.
    s.Step = remaining;
  }
  // Past the last drawn frame nothing is left to share the time with.
  s.FrameMs = (remaining > 0 && s.Step > 0) ? timeLeft / (remaining / s.Step) : std::max(timeLeft, 0.0);
  // Example: with 500 ms left, 61 frames and a step of 1.22, FrameMs comes to 500 / 50 = 10.
  s.LastTime = passChrono.GetMilliseconds();
}

void TTETransitionDevice::PresentFrame(TTEChrono& PassChrono) {
  TTETransitionData& D = *Data;
  // A threaded run whose output is no longer visible is aborted instead of painted.
  if (threadedRun_ && !IsOutputVisible()) Aborted = true;
  if (!Aborted && D.AllowPaint && D.Bitmap() && D.Canvas) {
    const double t0 = PassChrono.GetMilliseconds();
    const TRect run{0, 0, D.Width, D.Height};
    const TBitmap32& src = *D.Bitmap();
    TRect changed;
    // Each rect is clipped to the run area and added to the changed union. Where UnUpdateRect
    // overlaps it, up to four bands are drawn around the excluded part. Example: r {0,0,100,100}
    // and ex {40,40,60,60} give the bands top {0,0,100,40}, bottom {0,60,100,100}, left
    // {0,40,40,60} and right {60,40,100,60}.
    auto copy = [&](const TRect& r0) {
      const TRect r = IntersectRect(r0, run);
      if (r.IsEmpty()) return;
      changed = changed.IsEmpty()
                    ? r
                    : TRect{std::min(changed.Left, r.Left), std::min(changed.Top, r.Top),
                            std::max(changed.Right, r.Right), std::max(changed.Bottom, r.Bottom)};
      const TRect ex = D.UnUpdateRect.IsEmpty() ? TRect{} : IntersectRect(D.UnUpdateRect, r);
      auto part = [&](const TRect& p) {
        if (!p.IsEmpty()) D.Canvas->Draw(D.OriginX + p.Left, D.OriginY + p.Top, p, src);
      };
      if (ex.IsEmpty()) {
        part(r);
        return;
      }
      part({r.Left, r.Top, r.Right, ex.Top});
      part({r.Left, ex.Bottom, r.Right, r.Bottom});
      part({r.Left, ex.Top, ex.Left, ex.Bottom});
      part({ex.Right, ex.Top, r.Right, ex.Bottom});
    };
    BeginCanvasWrite();
    // The list is used only with more than one rect; with one rect or none, UpdateRect alone is
    // copied.
    if (D.DirtyRects && D.DirtyRects->Count() > 1) {
      for (int i = 0; i < D.DirtyRects->Count(); ++i) copy(D.DirtyRects->GetRect(i));
    } else {
      copy(D.UpdateRect);
    }
    // The union is in run coordinates, so it is moved by the origin and clipped to the canvas
    // before it is reported.
    if (!changed.IsEmpty())
      changed = IntersectRect(TRect{changed.Left + D.OriginX, changed.Top + D.OriginY,
                                    changed.Right + D.OriginX, changed.Bottom + D.OriginY},
                              D.Canvas->BoundsRect());
    EndCanvasWrite(changed);
    // The paint time measured here feeds the slack in CalcNextStep.
    D.PaintTime = PassChrono.GetMilliseconds() - t0;
  }
  // The rects are saved and cleared even when nothing was painted, so each frame starts with empty
  // update rects.
  D.PrevUnUpdateRect = D.UnUpdateRect;
  D.PrevUpdateRect = D.UpdateRect;
  D.UnUpdateRect = {};
  D.UpdateRect = {};
  if (D.DirtyRects && D.DirtyRects->AutoClear) D.DirtyRects->Clear();
  // When no work bitmap exists and the source is showing, the visible bitmap is cleared after the
  // frame.
  if (!Aborted && !D.Bitmap() && D.VisibleBitmap() == D.SrcBmp()) D.SetVisibleBitmap(nullptr);
}

void TTETransitionDevice::EndPass(int Pass) {
  TTETransitionData& D = *Data;
  // The abort chrono is dropped whether Finalize throws or not.
  try {
    runCopy_->Finalize(D);
  } catch (...) {
    D.AbortChrono.reset();
    throw;
  }
  D.AbortChrono.reset();
  const bool lastPass = Pass == 2 || D.PassCount == 1;
  // On an aborted run the target is painted only at the end of the last pass.
  if (D.DstBmp && D.PaintTargetAtEnd && (!Aborted || lastPass)) ShowBitmapAtOrigin(D.DstBmp);
  if (runCopy_->OnEndTransition && !Aborted && lastPass) {
    // A threaded run marks the end event pending, and FinishExecution fires it on the owner's
    // thread. A synchronous run fires it here, with CanRelease false for the duration of the
    // handler.
    if (threadedRun_) {
      EndEventPending = true;
    } else {
      struct TRelease {
        std::atomic<bool>& flag;
        ~TRelease() { flag = true; }
      } release{CanRelease};
      CanRelease = false;
      runCopy_->OnEndTransition(*this);
    }
  }
}

}  // namespace lumetra
