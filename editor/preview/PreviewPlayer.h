// The editor's preview player: plays the project in the preview picture as a state machine driven
// by the main window's 50 ms clock, the frame events of the slide server client and the end events
// of the transitions; no waiting loop of its own. Plain C++: the widgets sit behind small
// interfaces, so every rule runs in tests without a display.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Clock.h"

namespace lumetra {

class TSlideShow;
namespace player {
class TMyThread;
}

// --- the rules, as plain functions

struct TPreviewMusicList {
  std::vector<std::string> Files;  // in the order they are played
  std::vector<int> Tracks;         // the project's track index of each file
};
// The music of a preview: passes over the usable tracks (file exists, duration > 0) while they are
// shorter than the show and RepeatMusic is set; shuffled when RandomMusic.
TPreviewMusicList BuildPreviewMusicList(const TSlideShow& show,
                                        const std::function<bool(const std::string&)>& fileExists,
                                        IRandom& random);

// Where the music starts when the preview starts at a slide of the play order.
struct TMusicSeek {
  std::int64_t Elapsed = 0;  // the music clock's time at the start
  int Index = -1;            // entry of the music list to play; -1: no music
  std::int64_t Offset = 0;   // ms into that entry
  int FadeState = 0;         // the music clock's fade state at the start
  double Volume = 100;       // percent
};
TMusicSeek SeekPreviewMusic(const TSlideShow& show, const TPreviewMusicList& music,
                            const std::vector<int>& order, int position);

// What a slide of the play order needs for its turn.
struct TPreviewSlidePlan {
  int Slide = -1;          // project index
  int Duration = 0;        // display time, ms (the cut adds its transition time)
  int Effect = 0;          // transition table index
  int EffectDuration = 0;  // the time the clock reserves for the following transition, ms
  int TransitionMs = 0;    // how long the transition plays (1.2 x the reserved time)
  bool TwoPasses = false;
  int Mask = -1;  // mask number for the mask transition, else -1
};
// False when position is outside the order.
bool PlanPreviewSlide(const TSlideShow& show, const std::vector<int>& order, int position, IRandom& random,
                      TPreviewSlidePlan& plan);

// --- what the player drives

// The slide server client.
class IPreviewFrames {
 public:
  enum class TResult { Ready, Pending, Failed };
  virtual ~IPreviewFrames() = default;
  // Starts a server for the order at startIndex, frames frameWidth wide. False when no server
  // could be reached (the client has told the user).
  virtual bool Start(const std::vector<int>& order, int startIndex, int frameWidth) = 0;
  // The next frame when it is fetched; Pending: the player's FrameEvent follows when it is;
  // Failed: the server is lost (the client has told the user).
  virtual TResult TryNextSlide(TBitmap32& frame) = 0;
  // The following frame is fetched already (or the server has failed, which the next
  // TryNextSlide tells); the player's FrameEvent follows whenever this may have changed.
  virtual bool NextReady() { return true; }
};

// The preview picture and its transitions.
class IPreviewScreen {
 public:
  virtual ~IPreviewScreen() = default;
  // Width of the frames the picture shows at its size.
  virtual int FrameWidth() const = 0;
  // The playing picture is shown (over the still picture of the main window) or taken away.
  virtual void SetActive(bool active) = 0;
  virtual void ShowFrame(const TBitmap32& frame) = 0;
  virtual void Clear() = 0;
  // Captures the picture now as the start of the slide's transition; false when it cannot play.
  virtual bool PrepareTransition(const TPreviewSlidePlan& plan) = 0;
  // Plays the prepared transition to the picture now; its end comes as the player's
  // TransitionEnded (also when it could not start).
  virtual void ExecuteTransition() = 0;
  // Ends a prepared or running transition at once, without its end event.
  virtual void AbortTransition() = 0;
  virtual bool TransitionActive() const = 0;
};

// The music player.
class IPreviewMusic {
 public:
  virtual ~IPreviewMusic() = default;
  // Opens a file; false with the reason.
  virtual bool Open(const std::string& file, std::string& error) = 0;
  virtual void SetPosition(std::int64_t ms) = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  // Stops and forgets the file.
  virtual void Stop() = 0;
  virtual bool Playing() const = 0;
  virtual bool Paused() const = 0;
  // Percent 0..100; any thread (the music clock fades from its own).
  virtual void SetVolume(int percent) = 0;
};

// The main window around the preview.
class IPreviewHost {
 public:
  virtual ~IPreviewHost() = default;
  virtual int SelectedIndex() const = 0;
  virtual void SelectFrame(int index) = 0;
  // The still picture of a slide, selected (the end of a preview).
  virtual void ShowSlide(int index) = 0;
  virtual void SetPositionText(std::int64_t ms) = 0;
  // The player buttons show playing or idle; the commands follow.
  virtual void PlayingChanged(bool playing) = 0;
  virtual void SetTimer(bool on) = 0;
  virtual void Message(const std::string& text, int flags) = 0;
};

class TPreviewPlayer {
 public:
  enum class TState {
    Stopped,
    Starting,      // waiting for the first frame
    Buffering,     // the first frame is shown; the clock waits for the server to be a frame ahead
    Showing,       // a slide is on screen (a transition may run)
    WaitingFrame,  // the next slide is due, its frame not yet fetched
    Paused
  };

  // Every reference must outlive the player. clock: the play clock; random: orders and effects;
  // frames: made for each run (a new server each time).
  TPreviewPlayer(TSlideShow& show, IPreviewHost& host, IPreviewScreen& screen, IPreviewMusic& music,
                 std::function<std::unique_ptr<IPreviewFrames>()> makeFrames, IClock& clock, IRandom& random);
  ~TPreviewPlayer();
  TPreviewPlayer(const TPreviewPlayer&) = delete;
  TPreviewPlayer& operator=(const TPreviewPlayer&) = delete;

  // Files must exist for the music list (tests replace it).
  std::function<bool(const std::string&)> FileExists;
  // False: no music clock thread (tests of the picture alone).
  bool UseMusicClock = true;
  // A failure on the music clock's thread, handed over there (the clock has stopped); the owner
  // brings it to the window's thread. Set before Start.
  std::function<void(std::exception_ptr)> OnClockFailure;

  // The play button: starts at the selected slide (the first without a selection), or resumes.
  void Start();
  // The pause button: pauses, or resumes when paused.
  void Pause();
  // The stop button (reselect true) and every command of the main window (false).
  void Stop(bool reselect);
  // The 50 ms clock.
  void Tick();
  // The slide server client has a frame (or failed) for the request that is waiting.
  void FrameEvent();
  // The transition on screen has ended.
  void TransitionEnded();
  // The music player reached the end of a track.
  void MusicEnded();

  TState State() const { return state_; }
  bool Playing() const { return state_ != TState::Stopped; }
  bool IsPaused() const { return state_ == TState::Paused; }
  int PlayPosition() const { return playPosition_; }
  std::int64_t PlayTime() const { return playTime_; }
  const std::vector<int>& PlayOrder() const { return order_; }
  const TPreviewMusicList& Music() const { return musicList_; }
  int MusicIndex() const { return musicIndex_; }
  const TPreviewSlidePlan& Plan() const { return plan_; }
  player::TMyThread* MusicClock() const { return musicClock_.get(); }

 private:
  void StartFresh();
  void Resume();
  void FinishStart();
  void Advance();
  void ShowNextFrame(const TBitmap32& frame);
  void PlayNextMusic(bool advance, std::int64_t positionMs);
  void StartMusicAt(const TMusicSeek& seek);
  // Plays the prepared transition; the cut waits its moment on the play clock first.
  void ExecuteTransition();
  void StopMusic();
  // Fails the run: everything the start made is taken down, the controls come back.
  void Abandon();
  std::int64_t Now() { return clock_.NowMs(); }

  TSlideShow& show_;
  IPreviewHost& host_;
  IPreviewScreen& screen_;
  IPreviewMusic& music_;
  std::function<std::unique_ptr<IPreviewFrames>()> makeFrames_;
  IClock& clock_;
  IRandom& random_;

  TState state_ = TState::Stopped;
  TState pausedFrom_ = TState::Showing;
  std::unique_ptr<IPreviewFrames> frames_;
  std::unique_ptr<IPreviewFrames> retiredFrames_;
  bool inFrameCall_ = false;
  std::unique_ptr<player::TMyThread> musicClock_;
  std::vector<int> order_;
  int playPosition_ = 0;
  int startSelection_ = -1;
  TPreviewMusicList musicList_;
  int musicIndex_ = 0;
  TMusicSeek seek_;
  std::int64_t playTime_ = 0, showLength_ = 0, lastTick_ = 0;
  std::int64_t slideStart_ = 0;
  TPreviewSlidePlan plan_;
  bool nextPlanned_ = false;  // the slide being waited for has a plan (not past the end)
  bool transitionPrepared_ = false;
  int preparedEffect_ = -1;   // the transition table entry prepared on the screen
  std::int64_t cutDue_ = -1;  // play clock time the waiting cut plays at; -1 none
};

// How long the picture stays before the cut shows the next one, ms.
inline constexpr int CutWaitMs = 300;

}  // namespace lumetra
