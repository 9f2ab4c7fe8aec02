// The full-screen view: plays the open project as a show inside the editor, full screen or in a
// window as the project says, with frames from the slide server, transitions on the screen device,
// the music with its fades, the player panel and pointer hiding. The rules are TViewScheduler's.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <functional>
#include <memory>
#include <vector>

#include "editor/view/ViewScheduler.h"
#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Clock.h"
#include "slideserver/client/vx_StorageSlides.h"
#include "transitions/TransEff.h"

class QTimer;
class QToolButton;

namespace lumetra {

class TBassPlayer;
class TSlideShow;
class TTEVCLScreenTrDevice;

// Where the view's frames come from: the slide server client, or a test's.
class IViewFrames {
 public:
  using TResult = TStorageImages::TTake;
  virtual ~IViewFrames() = default;
  virtual bool Start(const std::vector<int>& order, int position, int frameWidth) = 0;
  // The next frame when it is fetched, without waiting. Pending: the news given to the maker
  // follows when it may be; Failed: the server is lost (the user has been told).
  virtual TResult TryNext(TBitmap32& frame) = 0;
};
// The slide server client of the show; news: called on the client's reader thread whenever a
// frame has been fetched or the server failed (it must only hand that on).
std::unique_ptr<IViewFrames> MakeServerFrames(TSlideShow& show, std::function<void()> news,
                                              std::unique_ptr<ISlideServerLauncher> launcher = nullptr);

// The view's music over the editor's music player component.
std::unique_ptr<IViewMusic> MakePlayerMusic(TBassPlayer& player);

enum class TPanelGlyph { Begin, Stop, Play, Pause, End };

// The picture: black, with the frame fitted in the middle.
class TViewImage : public QWidget {
 public:
  explicit TViewImage(QWidget* parent);
  void SetPicture(QImage picture);
  const QImage& Picture() const { return picture_; }
  // Where the picture lies in the widget (empty without one).
  QRect PictureRect() const;
  std::function<void()> OnClick, OnDoubleClick;
  std::function<void(const QPoint&)> OnMouseMove;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  QImage picture_;
};

class TViewForm2 : public QDialog, public IViewHost {
 public:
  // frames: null for the slide server; music: null for a player of the view's own.
  explicit TViewForm2(TSlideShow& show, QWidget* parent = nullptr,
                      std::unique_ptr<IViewFrames> frames = nullptr,
                      std::unique_ptr<IViewMusic> music = nullptr, IClock& clock = SystemClock(),
                      IRandom* random = nullptr);
  ~TViewForm2() override;

  // Prepares the show at a slide (-1: from the start). The first call lays out the window.
  void Start(int slideIndex);
  // The first activation (later ones do nothing); showing the window runs it too.
  void FormActivate();
  // The music player reached the end of a track.
  void NextTrack();
  // The main timer's tick (public for tests with their own clock).
  void MainTimerTimeout();
  // The frames have news of the frame awaited (posted from the slide server client's thread).
  void FrameNews();
  void CursorTimerTimeout();

  TViewScheduler& Scheduler() { return *scheduler_; }
  TTransitionList& Transitions() { return TransitionList1; }
  QRect FrameOpening() const { return frameOpening_; }
  bool PointerHidden() const;

  QWidget* ImagePanel = nullptr;
  TViewImage* Image = nullptr;
  QWidget* PlayerPanel = nullptr;
  QToolButton* BeginImage = nullptr;
  QToolButton* StopImage = nullptr;
  QToolButton* PlayImage = nullptr;
  QToolButton* PauseImage = nullptr;
  QToolButton* EndImage = nullptr;
  QTimer* CursorTimer = nullptr;
  QTimer* MainTimer = nullptr;
  TTransitionList TransitionList1;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void reject() override;

 private:
  // IViewHost
  bool StartFrames(const std::vector<int>& order, int position) override;
  TFrame ShowNextFrame() override;
  void ShowWaiting(bool waiting) override;
  void ClearImage() override;
  bool PrepareTransition(TTransitionEffect& transition, bool wholeView) override;
  void PlayTransition() override;
  void ArmTimer(std::int64_t ms) override;
  void CancelTimer() override;
  bool AskReplay() override;
  void ReportError(const std::string& text) override;
  void CloseView() override;

  QToolButton* PanelButton(const char* name, TPanelGlyph glyph, void (TViewScheduler::*click)());
  void CursorActivity(bool force);
  void LayoutClient();
  void ComputeFrameOpening();

  TSlideShow& show_;
  IClock& clock_;
  std::unique_ptr<TBassPlayer> ownPlayer_;
  std::unique_ptr<IViewMusic> music_;
  std::unique_ptr<IViewFrames> frames_;
  std::unique_ptr<TTEVCLScreenTrDevice> device_;
  std::unique_ptr<TViewScheduler> scheduler_;
  bool initialised_ = false;
  bool activationQueued_ = false;
  QSize clientSize_;
  QRect frameOpening_;
  QPoint lastMouse_{-1, -1};
  bool pointerHidden_ = false;
};

// The editor's full-screen preview command: the view from slide startSlide (-1: the first), shown
// modally over owner.
void ShowFullScreenView(TSlideShow& show, int startSlide, QWidget* owner);

// Registers the view's form for the language files.
void RegisterViewForms();

}  // namespace lumetra
