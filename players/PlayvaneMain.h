// The one window of both players: reads the show from the program file, shows its slides with
// their transitions, plays its music, and ends, repeats or asks at the end. Plain logic over a
// host (the SDL window, or a test's), driven by the host's input and by Tick.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Clock.h"
#include "platform/playback/vx_threadtimer.h"
#include "players/PlayerHost.h"
#include "players/PlayerMusic.h"
#include "players/ShowContainer.h"
#include "players/teSdlScr.h"
#include "players/vx_SlideShow.h"
#include "players/vx_StorageSlides.h"
#include "transitions/TransEff.h"

namespace lumetra::player {

enum class TPlayerKind { Show, Screensaver };

// The control panel's buttons, left to right.
enum class TPanelButton { None, Begin, Play, Pause, Stop, End };

// Shown (empty caption) when the program cannot open its own file.
inline constexpr const char* kMsgProgramFileNotOpened =
    "Could not open file slide show, perhaps he is busy by another application.";

// Keys the window reacts to (the host maps its own codes).
enum : int { kKeyEnter = 13, kKeyEscape = 27, kKeySpace = 32 };

// The screensaver's pointer rule: it closes once the pointer is more than kSlack pixels away,
// horizontally or vertically, from the reference position, taken when the window is made and again
// when it is activated; checked on every pointer move and click.
class TSaverPointerRule {
 public:
  static constexpr int kSlack = 2;
  // Where the pointer is now; known false when the host cannot tell: the next move or click then
  // gives the reference.
  void TakeReference(bool known, TPoint at);
  // A pointer move or click at p (where the reference was taken): true when the screensaver closes.
  bool Closes(TPoint p);

 private:
  bool haveReference_ = false;
  TPoint reference_;
};

class TPlayvaneForm {
 public:
  static constexpr int kPanelWidth = 281;
  static constexpr int kPanelHeight = 52;

  TPlayvaneForm(IPlayerHost& host, TPlayerKind kind, IClock& clock = SystemClock(),
                IRandom* random = nullptr);
  ~TPlayvaneForm();
  TPlayvaneForm(const TPlayvaneForm&) = delete;
  TPlayvaneForm& operator=(const TPlayvaneForm&) = delete;

  // The music output (default: silent). Set before Open.
  void SetMusic(std::unique_ptr<IPlayerMusic> music);

  // Opens the program file, reads its show and decodes the first pictures, with the loading
  // window on screen meanwhile. False when it cannot be played: the host has shown the message
  // (kMsgProgramFileNotOpened, or for a file without a playable show the show's
  // MSG_BAD_PROJECT_FORMAT, kMsgBadShowFormat when it has no texts; empty caption) and the program ends
  // with 1.
  bool Open(const std::string& programFile);
  // The first activation: the first slide on screen, music and slide clock started. Runs once.
  void FormActivate();
  // The slide clock and the music's end, at least every 50 ms.
  void Tick();

  void FormKeyDown(int key);
  void ImageClick(int x, int y);
  void ImageDblClick();
  void MouseMove(int x, int y);
  void FormResize(int width, int height);
  // Shows the window's present look again (after the windowing system lost or moved it).
  void Repaint();
  void FormClose();

  void BeginImageClick(bool sender);
  void PlayImageClick();
  void PauseImageClick();
  void StopImageClick();
  void EndImageClick();

  bool Closed() const { return closed_; }
  bool Paused() const { return paused_; }
  bool Stopped() const { return stopped_; }
  int CurrentSlide() const { return currentSlide_; }
  int TransitionIndex() const { return transitionIndex_; }
  const TRect& TransitionRect() const { return transitionRect_; }
  const TRect& ImageRect() const { return imageRect_; }
  bool WholeArea() const { return wholeArea_; }
  const TBitmap32& Screen() const { return screen_; }
  const TSlideShow& Show() const { return show_; }
  const TShowContainer& Container() const { return container_; }
  const std::vector<int>& SlideOrder() const { return slideOrder_; }
  // Pictures decoded ahead (0 before Open).
  int PicturesReady() const { return store_ ? store_->FinishedCount() : 0; }
  TTransitionList& Transitions() { return transitions_; }
  TMyThread& MusicClock() { return *musicClock_; }
  bool PointerVisible() const { return pointerVisible_; }
  // Where the control panel lies (empty when hidden) and which button a point hits.
  TRect PanelRect() const;
  TPanelButton PanelButtonAt(int x, int y) const;

 private:
  void ApplyShowSettings();
  void BuildPlayOrders();
  void ComputeImageRect();
  void ResetPlayback(bool restartStore);
  void ShowCurrentSlide();
  void ClearImage();
  void DrawScreen();
  bool PrepareTransition();
  void NextSlide();
  void SlideTimerTick(std::int64_t now);
  void LoadTransitionMask(const TSlide& s, const TSlidePlay& play);
  bool OpenTrack();
  void PlayerNotify(bool sender);
  void PlayMusic();
  void CheckMouseMove(bool force, int x, int y);
  void TakeReferencePosition();
  void Close();
  void Present(const TRect& r);
  // Inside a transition: the input that ends the program, and the music's fade.
  void TakeInputDuringTransition();
  std::int64_t Now() { return clock_.NowMs(); }

  IPlayerHost& host_;
  TPlayerKind kind_;
  IClock& clock_;
  TRandom ownRandom_;
  IRandom& random_;
  TShowContainer container_;
  TSlideShow show_;
  std::unique_ptr<TStorageImages> store_;
  std::unique_ptr<IPlayerMusic> music_;
  std::unique_ptr<TMyThread> musicClock_;
  TTransitionList transitions_;
  TBitmap32 screen_;
  // The transitions' frame-sized bitmaps, kept from one slide change to the next.
  TBitmapPool transitionBuffers_;
  TBitmap32 picture_;  // the current slide, fitted to the screen
  int pictureSourceW_ = 0, pictureSourceH_ = 0;
  TBitmap32 panel_;

  std::vector<int> slideOrder_, musicOrder_;
  int currentSlide_ = 0;
  int transitionIndex_ = 0;
  bool wholeArea_ = false;
  TRect transitionRect_, imageRect_;
  std::int64_t slideTime_ = 0, transitionTime_ = 0;
  std::int64_t elapsed_ = 0, nextSwitch_ = 0, lastTick_ = 0;
  bool slideTimer_ = false;
  int currentTrack_ = 0;
  bool paused_ = false, stopped_ = false, closed_ = false;
  bool activated_ = false, inTransition_ = false;
  bool opened_ = false;

  // Pointer hiding and the screensaver's reference position.
  bool pointerVisible_ = true;
  bool cursorTimer_ = false;
  std::int64_t cursorDeadline_ = 0;
  int cursorInterval_ = 2000;
  bool havePointer_ = false;
  int lastX_ = 0, lastY_ = 0;
  // The screensaver's reference, taken from the host when the window is made and when it is
  // activated; a host that cannot tell the pointer's position gives it with the first pointer event.
  TSaverPointerRule saverPointer_;
  bool referenceFromHost_ = false;
};

}  // namespace lumetra::player
