// Transition engine core: the transition base classes, the transition list and class registry, and the
// device base that turns a transition into a run of frames (passes, pacing, events, abort, worker thread).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/BitmapPool.h"
#include "platform/pixels/Clock.h"
#include "platform/pixels/Colors.h"
#include "transitions/TransitionTableIndexes.h"
#include "transitions/teChrono.h"
#include "transitions/teParams.h"
#include "transitions/teRender.h"

// The widget a transition can be prepared on (only lumetra_transitions_qt defines what uses it).
class QWidget;

namespace lumetra {

class TTETransitionDevice;
class TTETransitionData;
class TTransitionList;
class TTransitionEffect;

// Misuse of the engine (unknown class names, unbound devices, busy transitions...).
class ETransitionEffectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that should be a number is not one (the strings format).
class ETEConvertError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Decimal text to integer; anything else (empty, trailing text, out of range) throws ETEConvertError.
int TEStrToInt(std::string_view Text);

// Name=value lines, the text form of a transition's settings. Names compare without ASCII case.
class TValueList {
 public:
  // The value of the first line with this name; empty when there is none.
  std::string GetValue(std::string_view Name) const;
  bool HasName(std::string_view Name) const;
  // Replaces the first line with this name or appends one; an empty value removes the line.
  void SetValue(std::string_view Name, std::string_view Value);
  int Count() const { return int(lines_.size()); }
  const std::vector<std::string>& Lines() const { return lines_; }
  void Add(std::string Line) { lines_.push_back(std::move(Line)); }
  void Clear() { lines_.clear(); }

 private:
  int IndexOfName(std::string_view Name) const;
  std::vector<std::string> lines_;
};

enum TTEEffectDirection : std::uint8_t {
  tedNone,
  tedRight,
  tedLeft,
  tedDown,
  tedUp,
  tedDownRight,
  tedDownLeft,
  tedUpRight,
  tedUpLeft,
  tedIn,
  tedOut,
  tedRandom
};
// A set of directions, bit n for direction n (16 bits wide).
using TTEEffectDirections = std::uint16_t;
constexpr TTEEffectDirections DirectionBit(TTEEffectDirection d) {
  return TTEEffectDirections(1u << d);
}
constexpr TTEEffectDirections AllDirectionsButNone = 0x0FFE;
constexpr TTEEffectDirections HorzVertDirections = DirectionBit(tedRight) | DirectionBit(tedLeft) |
                                                   DirectionBit(tedDown) | DirectionBit(tedUp) |
                                                   DirectionBit(tedRandom);

std::string DirectionToText(TTEEffectDirection Direction);
TTEEffectDirection TextToDirection(std::string_view Text);

enum TTEPassSettingType : std::uint8_t { teOnePass, teTwoPasses, tePaletteDependent };

// "No colour set": the device resolves it (the control's colour on screen, white when exporting).
constexpr TColor clNone = 0x1FFFFFFF;

struct TTEPass2OptionsType {
  bool DistributedTime = false;
  bool Reversed = false;
  bool UseSolidColor = true;
  TColor SolidColor = clNone;
  friend bool operator==(const TTEPass2OptionsType&, const TTEPass2OptionsType&) = default;
};

// Capability bits of GetCapabilities.
enum : std::uint16_t {
  tecSteppedByTime = 0x001,
  tecNeedsTarget = 0x002,
  tecDrawsWholeFrames = 0x004,
  tecNeedsSource = 0x008,
  tecWorkBitmap = 0x010,
  tecSourceFromScreen = 0x020,
  tecDirtyRects = 0x040,
  tecDrawsInSource = 0x080,
  tecThreadSafe = 0x100,
  tecTwoPasses = 0x200,
};

// Every event's Sender is the device that plays the transition.
using TTENotifyEvent = std::function<void(TTETransitionDevice& Sender)>;
using TTEAbortQueryEvent =
    std::function<void(TTETransitionDevice& Sender, TTransitionEffect& Transition, bool& Abort)>;

// Put first in the body of every concrete transition class: its class name (the name of the
// strings format and the registry) and its factory. What follows the macro is public.
#define TE_TRANSITION_CLASS(Class)                                             \
 public:                                                                       \
  static constexpr const char* StaticClassName = #Class;                       \
  const char* ClassName() const override {                                     \
    return StaticClassName;                                                    \
  }                                                                            \
  std::unique_ptr<::lumetra::TTransitionEffect> NewInstance() const override { \
    return std::make_unique<Class>();                                          \
  }

class TTransitionEffect {
 public:
  TTransitionEffect() = default;
  // Unprepares and frees the default device.
  virtual ~TTransitionEffect();
  TTransitionEffect(const TTransitionEffect&) = delete;
  TTransitionEffect& operator=(const TTransitionEffect&) = delete;

  virtual const char* ClassName() const = 0;
  // A new object of the same class with default settings.
  virtual std::unique_ptr<TTransitionEffect> NewInstance() const = 0;
  // A new object of the same class with this one's settings (no events, name or list).
  std::unique_ptr<TTransitionEffect> Clone() const;

  // Copies the settings of Source: the common ones, then those of every table of the class's chain
  // whose class Source is of.
  virtual void Assign(const TTransitionEffect& Source);
  // The class's own settings (see teParams.h); null when it has none beyond the common ones.
  virtual const TTEParameterTable* Parameters() const { return nullptr; }

  virtual std::string GetChangeWarning() const { return {}; }
  virtual TTEEffectDirection GetReversedDirection() const;
  // Width of the run's bitmaps; some transitions round the run width up.
  virtual int GetBitmapsWidth(const TTETransitionData& Data) const;
  virtual TPixelFormat GetPixelFormat(TTETransitionDevice& Device) const;
  // Per-pass set-up: per-run state and the number of frames of the pass.
  virtual void Initialize(TTETransitionData& Data, int& Frames);
  virtual bool EnumUsedClasses(const std::function<void(const char* ClassName)>& /*Proc*/) const {
    return false;
  }
  virtual void Finalize(TTETransitionData& Data);
  // Draws frame CurrentFrame (1..Frames) into the work bitmap and sets Data.UpdateRect.
  // Step = CurrentFrame - PrevFrame is above 1 when the timed loop skipped frames.
  virtual void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) = 0;
  virtual std::uint16_t GetCapabilities(TTETransitionDevice* Device) const;
  virtual void LoadFromStrings(const TValueList& Strings, const std::string& Prefix);
  virtual void SaveToStrings(TValueList& Strings, bool OmitDefaults, const std::string& Prefix) const;
  virtual std::string GetDisplayName() const { return ClassName(); }
  virtual std::string GetEditorClassName() const { return "TTransitionEffectEditor"; }
  // The object a device plays: a copy of this one (the random transition answers with one of
  // its members).
  virtual std::unique_ptr<TTransitionEffect> GetRunTransition(TTETransitionDevice& Device);

  // Whether the class publishes Direction, and its published default (the strings format).
  virtual bool PublishesDirection(TTEEffectDirection& Default) const {
    Default = tedNone;
    return false;
  }
  // Whether the class publishes Milliseconds (the timed transitions).
  virtual bool PublishesMilliseconds() const { return false; }

  TTEEffectDirection Direction() const { return direction_; }
  // Stores Value only when it is one of AllowedDirections; otherwise keeps the old value.
  void SetDirection(TTEEffectDirection Value);
  TTEEffectDirections AllowedDirections() const { return allowedDirections_; }
  TTEEffectDirection GetEffectiveDirection() const { return Reversed ? GetReversedDirection() : direction_; }
  // 1 or 2; 2 only when the device and the class support two passes and PassSetting asks for them.
  int GetPassCount(TTETransitionDevice& Device) const;
  // The same on the default device: the device that exists, else the answers of a screen device.
  int GetPassCount() const;

  // Playing on a widget (defined in lumetra_transitions_qt): Prepare makes DefaultDevice, a screen
  // device bound to this transition, and captures the control's look inside Rect (client
  // coordinates); Execute plays synchronously on it (making and freeing one when there was no
  // Prepare); UnPrepare releases what Prepare took, here without Qt.
  bool Prepare(QWidget* Control, const TRect& Rect);
  void Execute();
  void UnPrepare();
  // Setting false also unprepares the default device.
  void SetEnabled(bool Value);
  std::unique_ptr<TTETransitionDevice> DefaultDevice;
  TTransitionList* TransitionList() const { return list_; }

  static std::string BoolToText(bool Value) { return Value ? "True" : "False"; }

  std::string Name;
  int Tag = 0;
  bool Reversed = false;
  bool AbortOnClick = false;
  bool AbortOnEscape = false;
  bool Enabled = true;
  bool FlickerFreeWhenDisabled = false;
  int AbortCheckInterval = 300;
  int Milliseconds = 0;
  TTEPass2OptionsType Pass2Options;
  TTEPassSettingType PassSetting = teOnePass;
  bool ClientCoordinates = true;
  // Set only on a run copy: the transition it was made from.
  const TTransitionEffect* SourceTransition = nullptr;

  TTEAbortQueryEvent OnAbortQuery;
  TTENotifyEvent OnAfterTransition;
  TTENotifyEvent OnBeforeTransition;
  TTENotifyEvent OnStartTransition;
  TTENotifyEvent OnEndTransition;

 protected:
  void SetAllowedDirections(TTEEffectDirections Directions) { allowedDirections_ = Directions; }
  // For constructors: the class default direction, stored without the allowed-set check.
  void InitDirection(TTEEffectDirection d) { direction_ = d; }

 private:
  friend class TTransitionList;
  friend class TTETransitionDevice;
  TTEEffectDirection direction_ = tedNone;
  TTEEffectDirections allowedDirections_ = DirectionBit(tedNone);
  TTransitionList* list_ = nullptr;
};

// Base of the transitions that publish Milliseconds.
class TTimedTransitionEffect : public TTransitionEffect {
 public:
  bool PublishesMilliseconds() const override { return true; }
};

// The plain cut: one frame, nothing drawn; the device paints the target at the end of the pass.
class TFlickerFreeTransition : public TTransitionEffect {
  TE_TRANSITION_CLASS(TFlickerFreeTransition)
  std::string GetDisplayName() const override { return "Flicker free cut"; }
  void Initialize(TTETransitionData& Data, int& Frames) override;
  void ExecuteFrame(TTETransitionData&, int, int, int) override {}
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;
};

// The ordered transitions of a program; it owns them.
class TTransitionList {
 public:
  TTransitionList() = default;
  ~TTransitionList() { Clear(); }
  TTransitionList(const TTransitionList&) = delete;
  TTransitionList& operator=(const TTransitionList&) = delete;

  void Clear();
  TTransitionEffect& Add(std::unique_ptr<TTransitionEffect> Transition);
  // Takes the transition out of the list; empty when it is not in it.
  std::unique_ptr<TTransitionEffect> Remove(TTransitionEffect* Transition);
  int GetTransitionCount() const { return int(items_.size()); }
  // 0-based; throws std::out_of_range "List index out of bounds (n)".
  TTransitionEffect& GetTransition(int Index) const;
  // Clears this list, then appends a copy of every transition of Source (same classes and settings).
  void Assign(const TTransitionList& Source);

  std::string Name;
  int Tag = 0;

 private:
  std::vector<std::unique_ptr<TTransitionEffect>> items_;
};

// Class registry. Only transition classes can be registered, so a name read from a file can
// only ever create a transition.
using TTransitionFactory = std::unique_ptr<TTransitionEffect> (*)();
void RegisterTransitionClass(const char* ClassName, TTransitionFactory Factory);
template <class T>
void RegisterTransitionClass() {
  RegisterTransitionClass(T::StaticClassName,
                          []() -> std::unique_ptr<TTransitionEffect> { return std::make_unique<T>(); });
}
// Registers every class of the engine's units once (TransitionClasses.cpp); the lookups below
// call it themselves.
void RegisterTransitionClasses();
// A new transition of the registered class; empty when the name is unknown.
std::unique_ptr<TTransitionEffect> CreateTransitionByClassName(std::string_view ClassName);
std::vector<std::string> GetRegisteredTransitionClasses();
// Reads Prefix + "Transition", creates that class and loads its settings; throws
// ETransitionEffectError "Unknow transition "name"" for a name that is not registered.
std::unique_ptr<TTransitionEffect> CreateTransitionFromStrings(const TValueList& Strings,
                                                               const std::string& Prefix);

// ---------------------------------------------------------------------------------------------
// Runs

// A transition's own per-run state, kept in the run data.
class TTECustomData {
 public:
  explicit TTECustomData(TTETransitionData& Data) : Data(Data) {}
  virtual ~TTECustomData() = default;
  TTETransitionData& Data;
};

// The rectangles a transition changed in one frame.
class TTEDirtyRects {
 public:
  void AddRect(const TRect& Rect);
  int Count() const { return int(rects_.size()); }
  const TRect& GetRect(int Index) const { return rects_.at(std::size_t(Index)); }
  void SetRect(int Index, const TRect& Rect) { rects_.at(std::size_t(Index)) = Rect; }
  void Clear() { rects_.clear(); }
  const std::vector<TRect>& Rects() const { return rects_; }

  bool CheckBounds = false;
  bool AutoClear = true;
  TRect Bounds;

 private:
  std::vector<TRect> rects_;
};

// One run's data, from InitializeData to FinalizeData.
class TTETransitionData {
 public:
  // BitmapLock guards every change of the visible bitmap against GetPaintBitmap.
  TTETransitionData(TTETransitionDevice& Device, IRandom& Random, IClock& Clock, std::mutex& BitmapLock);
  ~TTETransitionData();
  TTETransitionData(const TTETransitionData&) = delete;
  TTETransitionData& operator=(const TTETransitionData&) = delete;

  // The work bitmap: owned (a bitmap of the run) or the pass's source itself. An owned work bitmap
  // that is replaced, or left when the run data go, returns to the device's buffers.
  void SetBitmap(std::unique_ptr<TBitmap32> Owned);
  void SetBitmapShared(TBitmap32* NotOwned);
  TBitmap32* Bitmap() const { return bitmap_; }
  void SetSrcBitmap(TBitmap32* Value);
  TBitmap32* SrcBmp() const { return srcBmp_; }
  TBitmap32* VisibleBitmap() const { return visibleBitmap_; }
  void SetVisibleBitmap(TBitmap32* Value);
  // False: real time (FrameChrono made); True: the device's own frame clock.
  void SetExternalTiming(bool Value);
  bool ExternalTiming() const { return externalTiming_; }
  TTEChrono* FrameChrono() const { return frameChrono_.get(); }
  // Where a transition without a work bitmap draws: the work bitmap when there is one, else Canvas.
  TBitmap32* GetCanvas() const { return bitmap_ ? bitmap_ : Canvas; }
  // This run's random generator: every random choice of a run comes from it.
  IRandom& Random() const { return *random_; }

  TTETransitionDevice& Device;
  std::unique_ptr<TTEChrono> AbortChrono;
  double PaintTime = 0;
  bool AllowPaint = true;
  // Cleared by the owner's thread when it aborts a threaded run.
  std::atomic<bool> PaintTargetAtEnd{true};
  std::unique_ptr<TTECustomData> CustomData;
  // Where frames go (with its top-left run pixel at OriginX, OriginY); null = computed only.
  TBitmap32* Canvas = nullptr;
  std::unique_ptr<TTEDirtyRects> DirtyRects;
  TBitmap32* DstBmp = nullptr;
  int Frames = 0;
  int LastFrame = 0;
  int TotalFrames = 0;
  int FrameCount = 0;
  int Height = -1;
  int Width = -1;
  int OriginX = 0;
  int OriginY = 0;
  int Pass = 1;
  int PassCount = 1;
  TPixelFormat PixelFormat = pf32bit;
  bool SourceFrameIncluded = false;
  bool TargetFrameIncluded = false;
  TRect UnUpdateRect;
  TRect PrevUnUpdateRect;
  TRect UpdateRect;
  TRect PrevUpdateRect;

 private:
  IClock& clock_;
  IRandom* random_;
  std::mutex& bitmapLock_;
  bool externalTiming_ = true;
  std::unique_ptr<TTEChrono> frameChrono_;
  TBitmap32* bitmap_ = nullptr;
  std::unique_ptr<TBitmap32> ownedBitmap_;
  TBitmap32* srcBmp_ = nullptr;
  TBitmap32* visibleBitmap_ = nullptr;
};

// Brings work to the thread that owns a device (the user-interface thread): the end of a threaded
// run and its start event. A GUI posts to its event loop; a headless owner may run the work
// directly (TDirectEventPoster) or queue it (TQueuedEventPoster).
class ITransitionEventPoster {
 public:
  virtual ~ITransitionEventPoster() = default;
  // Runs Work later (or now), in posting order, on the owner's thread. Called from the worker.
  virtual void Post(std::function<void()> Work) = 0;
};

class TDirectEventPoster final : public ITransitionEventPoster {
 public:
  void Post(std::function<void()> Work) override { Work(); }
};

// A thread-safe queue the owner's thread empties with ProcessEvents.
class TQueuedEventPoster final : public ITransitionEventPoster {
 public:
  void Post(std::function<void()> Work) override;
  // Runs what was posted so far; waits up to TimeoutMs for the first item when the queue is empty.
  // Answers how many items ran.
  int ProcessEvents(int TimeoutMs = 0);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::function<void()>> queue_;
};

// An auto-reset event: Set wakes one wait early.
class TTEWakeEvent {
 public:
  void Set();
  // Waits up to Us microseconds of real time or until Set; clears the signal.
  void WaitFor(std::int64_t Us);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

// The waits between paced frames.
class ITransitionWaiter {
 public:
  virtual ~ITransitionWaiter() = default;
  // Waits about Ms milliseconds; with Wake (worker runs) returns early when it is set.
  virtual void Wait(double Ms, TTEWakeEvent* Wake) = 0;
};

// Real waits: on the wake event in a worker, on the clock otherwise (a manual clock then just moves on).
class TClockWaiter final : public ITransitionWaiter {
 public:
  explicit TClockWaiter(IClock& Clock) : clock_(&Clock) {}
  void Wait(double Ms, TTEWakeEvent* Wake) override;

 private:
  IClock* clock_;
};

// The worker of a threaded run.
class TTETransitionThread {
 public:
  explicit TTETransitionThread(TTETransitionDevice& Device) : Device(Device) {}
  TTETransitionDevice& Device;
  std::atomic<bool> Executing{false};
  std::atomic<bool> Finished{false};
  // Cleared under the device's ThreadLock by an abort that ends the run itself.
  std::atomic<bool> PostEndMessage{true};
  std::thread Thread;
};

// What GetPaintBitmap hands out: the bitmap to paint and, while a worker runs, the lock that keeps
// the worker from swapping it.
struct TTEPaintBitmap {
  TBitmap32* Bitmap = nullptr;
  std::unique_lock<std::mutex> Lock;
  bool Locked() const { return Lock.owns_lock(); }
};

class TTETransitionDevice {
 public:
  TTETransitionDevice();
  virtual ~TTETransitionDevice();
  TTETransitionDevice(const TTETransitionDevice&) = delete;
  TTETransitionDevice& operator=(const TTETransitionDevice&) = delete;

  // Injected services. The clock paces frames; the waiter waits between them; the poster brings
  // the end of a threaded run to the owner's thread; the factory makes each run's random generator.
  void SetClock(IClock& Clock);
  void SetWaiter(ITransitionWaiter* Waiter) { waiter_ = Waiter; }
  void SetEventPoster(ITransitionEventPoster* Poster) { poster_ = Poster; }
  void SetRandomFactory(std::function<std::unique_ptr<IRandom>()> Factory) {
    randomFactory_ = std::move(Factory);
  }
  IClock& Clock() const { return *clock_; }
  // Frame-sized bitmaps kept from run to run: the work and pass bitmaps of the base, the images of
  // a subclass, the masks of a transition. By default the device's own (released with it); an
  // owner that makes a device per run lends its own pool so the memory outlives the device.
  // Null puts the device's own back. Not while run data exist.
  void SetBuffers(TBitmapPool* Pool) { buffers_ = Pool ? Pool : &ownBuffers_; }
  TBitmapPool& Buffers() const { return *buffers_; }
  // A bitmap from the buffers (see TBitmapPool::Take), and its return.
  std::unique_ptr<TBitmap32> TakeBitmap(int Width, int Height, TPoolFill Fill);
  void GiveBack(std::unique_ptr<TBitmap32>& Bitmap);
  // For a subclass's unprepare step: returns SourceImage, Pass2Image and TargetImage to the
  // buffers and frees the kept bitmaps of sizes this run did not use.
  void ReleaseImages();
  // The generator of the run being set up or played (null before the first InitializeData); a
  // transition that picks its run transition draws from it.
  IRandom* RunRandom() const { return runRandom_.get(); }

  // Binds a transition; throws "Transition is busy" while run data exist.
  void SetTransition(TTransitionEffect* Value);
  TTransitionEffect* Transition() const { return transition_; }
  // The run copy while there is one, else the bound transition.
  TTransitionEffect* GetCurrentTransition() const;
  TTransitionEffect* RunCopy() const { return runCopy_.get(); }

  virtual bool CanExecute();
  virtual bool CheckAbort(bool CheckTime);
  virtual void FinalizeData();
  virtual void InitializeData();
  virtual void SetupFrameCounts();
  // Plays all passes.
  virtual void RunTransition() = 0;
  virtual void PrepareWorkBitmap();
  // A copy of Transition to play (new object of its class with its settings).
  virtual std::unique_ptr<TTransitionEffect> CloneTransition(const TTransitionEffect& Transition);
  virtual int GetExternalTime(bool /*Advance*/) { return 0; }
  // With external timing: the device's next frame is the last one it hands out, so it must show
  // the run's last frame.
  virtual bool IsLastExternalFrameNext() { return false; }
  virtual bool NeedsWorkBitmap() { return false; }
  // Ends a threaded run on the owner's thread: waits for the worker, then fires OnEndTransition
  // (when due) and OnAfterTransition. Safe to call more than once; the events fire once.
  virtual void FinishExecution();
  virtual bool IsThreadSafe() const { return false; }
  virtual bool IsTransitionDisabled(const TTransitionEffect& Transition, bool /*ForRun*/) const {
    return !Transition.Enabled;
  }
  // Sets the abort flag and wakes a waiting worker. Any thread, any state.
  virtual void Abort();
  // Releases what the device's preparation took; devices that prepare override it.
  virtual void UnPrepare() {}
  // Plays the prepared run: in place (Synchronous) or on a worker thread.
  void Execute(bool Synchronous);
  virtual bool UsesPalette() const = 0;
  virtual TPixelFormat GetPixelFormat() const = 0;
  virtual bool SupportsTwoPasses() const = 0;

  // A window device reports here when its output window is gone (a threaded run then aborts).
  virtual bool IsOutputVisible() { return true; }
  // A window device answers whether a click or the Escape key asks to abort (consuming them).
  virtual bool PollAbortInput(bool /*Click*/, bool /*Escape*/) { return false; }

  // One pass; see the run description in TransEff.cpp.
  void ExecutePass(int Pass, TTEChrono* Chrono, int TotalMilliseconds);
  // Makes Pass2Image filled with the current transition's Pass2Options.SolidColor (resolved before).
  void CreateIntermediateBitmap();
  // What a window paints while a run goes on.
  TTEPaintBitmap GetPaintBitmap();
  // Whether a worker exists for the current run.
  bool HasWorker() const;

  std::atomic<bool> AsyncExecuting{false};
  std::atomic<bool> Aborted{false};
  std::atomic<bool> Executing{false};
  bool ExportSourceFrame = false;
  bool ExportTargetFrame = false;
  std::unique_ptr<TBitmap32> SourceImage;
  std::unique_ptr<TBitmap32> Pass2Image;
  std::unique_ptr<TBitmap32> TargetImage;
  std::unique_ptr<TTETransitionData> Data;
  std::atomic<bool> EndEventPending{false};
  std::atomic<bool> CanRelease{true};
  // FinalizeData frees the run copy; off, the copy (and the random choices made for it) survives
  // into the next preparation.
  bool OwnsRunTransition = true;

 protected:
  // Around every write of the run into Data.Canvas (presented frames, the source and target
  // pictures): a window device locks its front buffer in Begin and, in End, asks for a repaint of
  // Changed (canvas coordinates; empty when nothing was written).
  virtual void BeginCanvasWrite() {}
  virtual void EndCanvasWrite(const TRect& /*Changed*/) {}
  // Brings the end of a threaded run to the owner's thread; the base posts Work (FinishExecution).
  virtual void PostEndEvent(std::function<void()> Work);
  // Under ThreadLock: the worker, when there is one, will not post its end. Answers whether
  // there is a worker.
  bool SuppressEndEvent();
  // Waits for the worker to end, holding no lock; the worker stays recorded.
  void JoinWorker();
  // Takes the worker out and waits for it (holding no lock); AsyncExecuting := False. Answers
  // whether the run still owes its end events.
  bool EndWorker();
  // OnEndTransition (when EndEvent) and OnAfterTransition, with CanRelease False meanwhile.
  void FireAfterEvents(bool EndEvent);

  // Guards the swap of the visible bitmap against GetPaintBitmap.
  std::mutex BitmapLock;
  // Orders the start and end of the worker against Execute and FinishExecution.
  mutable std::recursive_mutex ThreadLock;

 private:
  struct TTimedState;
  bool BeginPass(int Pass, TTEChrono* Chrono);
  void FireStartEvent();
  void RunFramesUntimed(TTEChrono& PassChrono);
  void RunFramesTimed(TTEChrono& PassChrono);
  void CalcNextStep(TTimedState& S, int CurrentFrame, double Now);
  void CalcNextStepExternal(TTimedState& S, double Now);
  void PresentFrame(TTEChrono& PassChrono);
  void ShowBitmapAtOrigin(const TBitmap32* Bitmap);
  void EndPass(int Pass);
  void WorkerMain(TTETransitionThread& Worker);

  TTransitionEffect* transition_ = nullptr;
  std::unique_ptr<TTransitionEffect> runCopy_;
  std::unique_ptr<IRandom> runRandom_;
  std::function<std::unique_ptr<IRandom>()> randomFactory_;
  IClock* clock_;
  std::unique_ptr<TClockWaiter> ownWaiter_;
  ITransitionWaiter* waiter_ = nullptr;
  ITransitionEventPoster* poster_ = nullptr;
  std::unique_ptr<TTETransitionThread> thread_;
  // A worker whose end ran on its own thread (direct poster): joined later.
  std::unique_ptr<TTETransitionThread> doneThread_;
  std::atomic<bool> terminate_{false};
  std::mutex startLock_;  // held around a threaded run's OnStartTransition
  std::atomic<bool> threadedRun_{false};
  bool asyncPending_ = false;  // under ThreadLock: FinishExecution still owes its events
  TTEWakeEvent wake_;
  TTEChrono* passChrono_ = nullptr;
  double externalTime_ = 0;  // the device's frame clock as last answered in this run
  TBitmapPool ownBuffers_;
  TBitmapPool* buffers_ = &ownBuffers_;
  std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace lumetra
