// The full-screen view's show logic without a window: play order, slide timing, transitions, the
// end of the show, the player panel's buttons, keys and clicks, and the music with its fades. It is
// driven by one single-shot timer and by input events; it never waits in a loop.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pixels/Clock.h"
#include "platform/playback/vx_threadtimer.h"
#include "transitions/TransEff.h"

namespace lumetra {

class TSlideShow;

// What the view's window does for the scheduler.
class IViewHost {
 public:
  virtual ~IViewHost() = default;
  // Restarts the slide server client on order at position; false when it is lost (the user has
  // been told).
  virtual bool StartFrames(const std::vector<int>& order, int position) = 0;
  enum class TFrame { Shown, Pending, Failed };
  // The next frame of the slide server becomes the picture (Shown). Pending: it is not fetched
  // yet, and the scheduler's FrameNews follows whenever that may have changed. Failed: none will
  // come (the user has been told).
  virtual TFrame ShowNextFrame() = 0;
  // The view waits for a frame (true) or no longer (false).
  virtual void ShowWaiting(bool waiting) = 0;
  virtual void ClearImage() = 0;
  // Covers the picture (all of it, or the frame theme's opening) for transition; false when the
  // transition cannot play (the picture then simply changes).
  virtual bool PrepareTransition(TTransitionEffect& transition, bool wholeView) = 0;
  // Plays the prepared transition to the picture as it is now, and uncovers it.
  virtual void PlayTransition() = 0;
  // The one timer: fires TViewScheduler::MainTimer once after ms; arming again replaces it.
  virtual void ArmTimer(std::int64_t ms) = 0;
  virtual void CancelTimer() = 0;
  // "Play the show again?"; true for yes.
  virtual bool AskReplay() = 0;
  // Shows an error the show goes on after (a music track that cannot be played).
  virtual void ReportError(const std::string& text) = 0;
  // Closes the window (later, from the event loop).
  virtual void CloseView() = 0;
};

// The music player the view plays through.
class IViewMusic {
 public:
  virtual ~IViewMusic() = default;
  virtual bool HasFile() const = 0;
  // Sets the file and opens it, stopped; false with the reason.
  virtual bool Open(const std::string& fileName, std::string& error) = 0;
  // A stream is open and stopped.
  virtual bool Stopped() const = 0;
  virtual bool Playing() const = 0;
  virtual void SetPosition(std::int64_t ms) = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  // Stops and forgets the file.
  virtual void Stop() = 0;
  // 0..100; called from the music clock's thread too.
  virtual void SetVolume(int percent) = 0;
};

// The music of a show in playing order.
struct TViewPlaylist {
  std::vector<std::string> Files;
  std::vector<int> Tracks;  // the project's track index of each entry
  std::vector<std::int64_t> Lengths;
};
// A project with repeated music and very short tracks would make an endless list otherwise.
inline constexpr int kMaxPlaylistPasses = 1000;
// Every usable track (its file exists and it has a length), in passes while the music is not
// longer than the show and RepeatMusic is set (at most kMaxPlaylistPasses), shuffled with
// RandomMusic.
TViewPlaylist BuildViewPlaylist(const TSlideShow& show, std::int64_t showLength, IRandom& random,
                                const std::function<bool(const std::string&)>& fileExists);

// Where the music starts when the show starts at a position, and how loud.
struct TMusicStart {
  bool Play = false;  // false: the music does not reach that far
  int Track = 0;
  std::int64_t OffsetMs = 0;
  std::int64_t ElapsedMs = 0;  // the show's time at the position
  int FadeState = 0;           // as the music clock's
  double Step = 0;
  double Volume = 100;
};
// fadeIn and fadeOut are the fades the show uses (0: none).
TMusicStart FindMusicStart(const TViewPlaylist& playlist, std::int64_t elapsedMs, std::int64_t showLength,
                           int fadeIn, int fadeOut);

// Pointer hiding by the project's CursorMode: -1 never, 0 at once (55 ms) for good, else after that
// many ms without movement.
struct TViewCursor {
  static constexpr int kHideAtOnceMs = 55;
  static int TimerInterval(int cursorMode) { return cursorMode > 0 ? cursorMode : kHideAtOnceMs; }
  // Show the pointer and restart the timer?
  static bool ShowOnActivity(int cursorMode, bool moved, bool force) {
    return cursorMode > 0 && (moved || force);
  }
  static bool HideOnTimer(int cursorMode) { return cursorMode >= 0; }
};

// Geometry of the view's window.
// A picture of w x h fitted into the client area, centred, its shape kept.
TRect FitViewPicture(int w, int h, int clientW, int clientH);
// The width of the frames the slide server draws for a client area: as wide as the show's frame
// shape fits into it, so that frames are shown at their own size.
int ViewFrameWidth(int clientW, int clientH, int screenProportion);
// The player panel: centred horizontally, 15 pixels above the bottom.
TRect PlacePlayerPanel(int clientW, int clientH, int panelW, int panelH);

class TViewScheduler {
 public:
  // show, host, music and transitions must outlive the scheduler.
  TViewScheduler(TSlideShow& show, IViewHost& host, IViewMusic& music, TTransitionList& transitions,
                 IClock& clock = SystemClock(), IRandom* random = nullptr);
  ~TViewScheduler();
  TViewScheduler(const TViewScheduler&) = delete;
  TViewScheduler& operator=(const TViewScheduler&) = delete;

  // Tests give a file check; the default looks at the disk.
  std::function<bool(const std::string&)> FileExists;
  // Where the mask pictures are ("<folder>/<number>.jpg"); the program's Resources/Masks.
  std::string MasksFolder;
  // The music clock runs on its own thread (the window); tests tick it themselves.
  bool MusicClockThread = true;
  // A failure on the music clock's thread, handed over there (the clock has stopped); the window
  // brings it to its own thread. Set before Start.
  std::function<void(std::exception_ptr)> OnClockFailure;
  // The wait before the play loop begins after activation and after the begin button.
  static constexpr int kStartDelayMs = 50;

  // Prepares the show at a slide (-1: the first position).
  void Start(int slideIndex);
  // The window's first activation: the first frame, the first transition, the play loop soon.
  // Later activations do nothing.
  void Activate();
  // The timer of IViewHost::ArmTimer fired.
  void MainTimer();
  // The slide server client has news of the frame awaited (IViewHost::ShowNextFrame said Pending).
  void FrameNews();
  // The music player reached the end of a track.
  void NextTrack();

  void KeyDown(bool escape);
  void ImageClick();
  void DoubleClick();
  // Stop and close (Escape, a double click, a close request); inside a change of slide the
  // window closes as soon as it is over.
  void Close();
  // The window is closing (any way): the music stops.
  void Closing();

  void BeginImageClick();
  void StopImageClick();
  void PauseImageClick();
  void PlayImageClick();
  void EndImageClick();

  // State, by the names the view's rules use.
  int Position() const { return position_; }
  int TransitionIndex() const { return transitionIndex_; }
  const std::vector<int>& Order() const { return order_; }
  bool WholeView() const { return wholeView_; }
  std::int64_t ShowLength() const { return showLength_; }
  std::int64_t DisplayTime() const { return displayTime_; }
  int TransitionTime() const { return transitionTime_; }
  bool StopRequested() const { return stopRequested_; }
  bool Paused() const { return paused_; }
  bool Busy() const { return busy_; }
  // A frame is awaited: input other than closing waits too.
  bool WaitingForFrame() const { return waiting_; }
  bool Closed() const { return closed_; }
  // Closed, or to close as soon as the change of slide under way is over.
  bool CloseRequested() const { return closed_ || closeAfterBusy_; }
  int TrackIndex() const { return trackIndex_; }
  const TViewPlaylist& Playlist() const { return playlist_; }
  player::TMyThread& MusicClock() { return *musicClock_; }
  // When the slide timer is due (clock ms), -1 when it does not run.
  std::int64_t SlideDue() const { return slideDue_; }

 private:
  enum class TTimer { None, PlayLoop, Slide };
  // Marks a change of slide: a close asked for meanwhile waits for its end.
  class TBusy {
   public:
    explicit TBusy(TViewScheduler& s);
    ~TBusy();

   private:
    TViewScheduler& s_;
  };
  void BuildOrder();
  bool PrepareTransition();
  // after: runs once the new slide is on screen, unless the view closes meanwhile.
  void NextSlide(std::function<void()> after = {});
  void FinishSlideChange(bool prepared, const std::function<void()>& after);
  // The frame due becomes the picture, then runs; while it is not fetched, the scheduler waits
  // (FrameNews goes on). A lost server closes the view, and then is never run.
  void ShowCurrentFrame(std::function<void()> then);
  void RewindToFirst(std::function<void()> then);
  void StartMusicAt();
  void PlayLoop();
  void ArmPlayLoop();
  void ArmSlide(std::int64_t ms);
  void HoldSlideTimer();
  void PlayMusic();
  void RestartAtFirst(std::function<void()> then);
  int SlideCount() const;
  // The show's time when the slide at position begins (display and transition times before it).
  std::int64_t StartOfPosition(int position) const;
  std::int64_t Now() { return clock_.NowMs(); }

  TSlideShow& show_;
  IViewHost& host_;
  IViewMusic& music_;
  TTransitionList& transitions_;
  IClock& clock_;
  std::unique_ptr<IRandom> ownRandom_;
  IRandom& random_;
  std::unique_ptr<player::TMyThread> musicClock_;

  bool initialised_ = false;
  bool activated_ = false;
  int position_ = 0;
  int transitionIndex_ = 1;
  std::vector<int> order_;
  bool wholeView_ = false;
  std::int64_t showLength_ = 0;
  std::int64_t displayTime_ = 0;
  int transitionTime_ = 0;
  bool stopRequested_ = false;
  bool paused_ = false;
  bool busy_ = false;
  bool waiting_ = false;
  std::function<void()> afterFrame_;
  bool closeAfterBusy_ = false;
  bool closed_ = false;
  TViewPlaylist playlist_;
  int trackIndex_ = 0;
  TTimer timer_ = TTimer::None;
  std::int64_t slideDue_ = -1;
  std::int64_t heldRemaining_ = -1;  // what was left of the display time when paused
};

}  // namespace lumetra
