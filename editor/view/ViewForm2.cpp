/*
 * Puts a slide show on screen as a Qt dialog that carries out TViewScheduler's requests through
 * the IViewHost methods: fetching and showing frames, clearing the picture, running transitions on
 * a screen device, arming the main timer, asking the user and reporting errors, and closing. Input
 * flows the other way, with keys, clicks, double clicks, panel buttons and both timers turned into
 * scheduler calls. Frames and music come through IViewFrames and IViewMusic. By default these are
 * the slide server client and a TBassPlayer owned by the form, whose callbacks are posted back to
 * the window's thread. Start lays the window out on its first call, and ShowFullScreenView calls
 * it before exec.
 */
#include "editor/view/ViewForm2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <climits>

#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/lang/NamedTexts.h"
#include "core/model/vx_SlideShow.h"
#include "core/play/SlidePlay.h"
#include "core/services/Notifier.h"
#include "core/ui/IniLangWidgets.h"
#include "core/ui/QtUiPoster.h"
#include "platform/ProgramPaths.h"
#include "platform/audio/BassPlayer.h"
#include "slideserver/client/vx_StorageSlides.h"
#include "transitions/TransitionTable.h"
#include "transitions/qt/teRenderWidget.h"
#include "transitions/qt/teVclScr.h"

namespace lumetra {

namespace {

// Adapts the slide server client to IViewFrames; the news callback becomes the client's
// OnFrameReady.
class TServerFrames : public IViewFrames {
 public:
  TServerFrames(TSlideShow& show, std::function<void()> news, std::unique_ptr<ISlideServerLauncher> launcher)
      : client_(show, std::move(launcher)) {
    client_.OnFrameReady = std::move(news);
  }
  bool Start(const std::vector<int>& order, int position, int frameWidth) override {
    // The width comes from ViewFrameWidth via StartFrames and is set on the client before it is
    // started.
    client_.FrameWidth = frameWidth;
    return client_.Start(order, position);
  }
  TResult TryNext(TBitmap32& frame) override { return client_.TryNextSlide(frame); }

 private:
  TStorageImages client_;
};

// Holds only a reference to the player, so the player must outlive this object.
class TPlayerMusic : public IViewMusic {
 public:
  explicit TPlayerMusic(TBassPlayer& player) : p_(player) {}
  bool HasFile() const override { return !p_.FileName.empty(); }
  // Opens the whole file (start 0, end -1) and loads the library on first use. Returns true only
  // when the player's Open gives a nonzero result; otherwise the player's last error or the
  // exception's text ends up in error.
  bool Open(const std::string& fileName, std::string& error) override {
    p_.FileName = fileName;
    p_.FileStart = 0;
    p_.FileEnd = -1;
    try {
      if (!p_.Loaded()) p_.LoadBass();
      if (p_.Open() != 0) return true;
      error = p_.LastError();
    } catch (const std::exception& e) {
      error = e.what();
    }
    return false;
  }
  bool Stopped() const override { return p_.State() == bpsStopped; }
  bool Playing() const override { return p_.State() == bpsPlaying; }
  void SetPosition(std::int64_t ms) override { p_.SetPosition(ms); }
  void Play() override {
    // Without a loaded library or an open stream nothing plays, so a Play after a failed Open does
    // nothing.
    if (p_.Loaded() && p_.State() != bpsNoStream) p_.Play();
  }
  void Pause() override {
    if (p_.Loaded()) p_.Pause();
  }
  void Stop() override {
    if (p_.Loaded()) p_.Stop();
    // Clearing the name makes HasFile false, so the scheduler's later Play and Stop calls are
    // skipped until the next Open.
    p_.FileName.clear();
  }
  // Also without music or without an audio output: the fade goes on silently.
  void SetVolume(int percent) override { p_.KeepVolume(percent); }

 private:
  TBassPlayer& p_;
};

// Frames and music that never start, open or play; RegisterViewForms builds its form with these,
// so that form reaches no server and no audio device.
class TNoFrames : public IViewFrames {
 public:
  bool Start(const std::vector<int>&, int, int) override { return false; }
  TResult TryNext(TBitmap32&) override { return TResult::Failed; }
};

class TNoMusic : public IViewMusic {
 public:
  bool HasFile() const override { return false; }
  bool Open(const std::string&, std::string&) override { return false; }
  bool Stopped() const override { return false; }
  bool Playing() const override { return false; }
  void SetPosition(std::int64_t) override {}
  void Play() override {}
  void Pause() override {}
  void Stop() override {}
  void SetVolume(int) override {}
};

// The panel's pictures, drawn here so that the view needs no files.
QIcon PanelIcon(TPanelGlyph glyph) {
  // Drawn in light grey on a transparent 24x24 pixmap, the same size PanelButton gives its icons.
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(230, 230, 230));
  // A triangle 10 pixels wide from y 5 to y 19 with its tip at y 12. With right set, the flat side
  // is at x=left and the tip at left+10; otherwise it is mirrored. Play's triangle(7, true) spans
  // x 7 to 17.
  auto triangle = [&p](int left, bool right) {
    const QPointF pts[3] = {{double(right ? left : left + 10), 5.0},
                            {double(right ? left : left + 10), 19.0},
                            {double(right ? left + 10 : left), 12.0}};
    p.drawPolygon(pts, 3);
  };
  switch (glyph) {
    // Begin is a bar at x 5..8 followed by a left-pointing triangle from 8 to 18; End mirrors it
    // with the bar at 16..19.
    case TPanelGlyph::Begin:
      p.drawRect(5, 5, 3, 14);
      triangle(8, false);
      break;
    case TPanelGlyph::Stop:
      p.drawRect(6, 6, 12, 12);
      break;
    case TPanelGlyph::Play:
      triangle(7, true);
      break;
    case TPanelGlyph::Pause:
      p.drawRect(6, 5, 4, 14);
      p.drawRect(14, 5, 4, 14);
      break;
    case TPanelGlyph::End:
      triangle(6, true);
      p.drawRect(16, 5, 3, 14);
      break;
  }
  return QIcon(pixmap);
}

// keyPressEvent ignores these keys, so pressing Shift or Ctrl alone never advances or closes the
// view.
bool IsModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
         key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

}  // namespace

std::unique_ptr<IViewFrames> MakeServerFrames(TSlideShow& show, std::function<void()> news,
                                              std::unique_ptr<ISlideServerLauncher> launcher) {
  return std::make_unique<TServerFrames>(show, std::move(news), std::move(launcher));
}

std::unique_ptr<IViewMusic> MakePlayerMusic(TBassPlayer& player) {
  return std::make_unique<TPlayerMusic>(player);
}

// ---- the picture

TViewImage::TViewImage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Image"));
  // paintEvent fills the whole widget black first, so Qt need not clear the background beforehand.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, move events would come only while a button is held, and the pointer could
  // not be shown again on a plain move.
  setMouseTracking(true);
}

void TViewImage::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  update();
}

// Fits the picture keeping its aspect ratio. For example, an 800x600 picture in a 1920x1080 widget
// becomes 1440x1080 at left 240, top 0.
QRect TViewImage::PictureRect() const {
  if (picture_.isNull()) return {};
  const TRect r = FitViewPicture(picture_.width(), picture_.height(), width(), height());
  return ToQRect(r);
}

void TViewImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!picture_.isNull()) p.drawImage(PictureRect(), picture_);
}

void TViewImage::mousePressEvent(QMouseEvent* e) {
  // Only the left button counts as a click.
  if (e->button() == Qt::LeftButton && OnClick) OnClick();
}

void TViewImage::mouseDoubleClickEvent(QMouseEvent*) {
  if (OnDoubleClick) OnDoubleClick();
}

void TViewImage::mouseMoveEvent(QMouseEvent* e) {
  if (OnMouseMove) OnMouseMove(e->globalPosition().toPoint());
}

// ---- the form

TViewForm2::TViewForm2(TSlideShow& show, QWidget* parent, std::unique_ptr<IViewFrames> frames,
                       std::unique_ptr<IViewMusic> music, IClock& clock, IRandom* random)
    : QDialog(parent), show_(show), clock_(clock), frames_(std::move(frames)) {
  setObjectName(QStringLiteral("ViewForm2"));
  setWindowTitle(QStringLiteral("Просмотр"));
  setMouseTracking(true);
  // The server's news comes from another thread and is posted to the window's thread, so FrameNews
  // and the scheduler run there.
  if (!frames_)
    frames_ = MakeServerFrames(show_, [post = QtUiPoster(this), this] { post([this] { FrameNews(); }); });
  if (music) {
    music_ = std::move(music);
  } else {
    ownPlayer_ = std::make_unique<TBassPlayer>(QtUiPoster(this));
    ownPlayer_->Tag = 1;
    ownPlayer_->OnEndPlaying = [this](TBassPlayer*) { NextTrack(); };
    music_ = MakePlayerMusic(*ownPlayer_);
  }
  // Filled before the scheduler is made, which keeps a reference to this list.
  CreateTransitionTable(TransitionList1, TTransitionTableKind::Editor);

  ImagePanel = new QWidget(this);
  ImagePanel->setObjectName(QStringLiteral("ImagePanel"));
  ImagePanel->setAutoFillBackground(true);
  QPalette pal = ImagePanel->palette();
  pal.setColor(QPalette::Window, Qt::black);
  ImagePanel->setPalette(pal);
  ImagePanel->setMouseTracking(true);
  Image = new TViewImage(ImagePanel);
  // These lambdas use scheduler_, which is created further down; they run only on input after
  // construction. A click forces the pointer back, while a move shows it only if ShowOnActivity
  // allows it for a moved pointer.
  Image->OnClick = [this] {
    CursorActivity(true);
    scheduler_->ImageClick();
  };
  Image->OnDoubleClick = [this] { scheduler_->DoubleClick(); };
  Image->OnMouseMove = [this](const QPoint&) { CursorActivity(false); };

  PlayerPanel = new QWidget(this);
  PlayerPanel->setObjectName(QStringLiteral("PlayerPanel"));
  PlayerPanel->setAutoFillBackground(true);
  PlayerPanel->setStyleSheet(QStringLiteral(
      "#PlayerPanel { background: #28282c; border: 1px solid #5a5a60; }"
      "QToolButton { background: #46464e; border: none; border-radius: 3px; }"
      "QToolButton:hover { background: #5c5c66; } QToolButton:pressed { background: #3a3a40; }"));
  auto* h = new QHBoxLayout(PlayerPanel);
  h->setContentsMargins(6, 3, 6, 3);
  // Each button calls one scheduler method through a member pointer.
  BeginImage = PanelButton("BeginImage", TPanelGlyph::Begin, &TViewScheduler::BeginImageClick);
  StopImage = PanelButton("StopImage", TPanelGlyph::Stop, &TViewScheduler::StopImageClick);
  PlayImage = PanelButton("PlayImage", TPanelGlyph::Play, &TViewScheduler::PlayImageClick);
  PauseImage = PanelButton("PauseImage", TPanelGlyph::Pause, &TViewScheduler::PauseImageClick);
  EndImage = PanelButton("EndImage", TPanelGlyph::End, &TViewScheduler::EndImageClick);
  for (QToolButton* b : {BeginImage, StopImage, PlayImage, PauseImage, EndImage}) h->addWidget(b);
  // Sized to its buttons now so LayoutClient can centre it from sizeHint; it stays hidden until
  // Start reads ShowPlayer.
  PlayerPanel->adjustSize();
  PlayerPanel->hide();

  CursorTimer = new QTimer(this);
  CursorTimer->setObjectName(QStringLiteral("CursorTimer"));
  // Single-shot: each activity restarts it, and its interval is replaced in Start according to the
  // show's cursor mode.
  CursorTimer->setSingleShot(true);
  CursorTimer->setInterval(TViewCursor::kHideAtOnceMs);
  connect(CursorTimer, &QTimer::timeout, this, [this] { CursorTimerTimeout(); });
  MainTimer = new QTimer(this);
  MainTimer->setObjectName(QStringLiteral("MainTimer"));
  // The scheduler re-arms this timer through ArmTimer for each wait.
  MainTimer->setSingleShot(true);
  connect(MainTimer, &QTimer::timeout, this, [this] { MainTimerTimeout(); });

  scheduler_ = std::make_unique<TViewScheduler>(show_, *this, *music_, TransitionList1, clock_, random);
  scheduler_->MasksFolder = MasksFolderIn(ProgramDataDir());
  // Rethrown on the window's thread, where the application's handler reports it.
  scheduler_->OnClockFailure = [post = QtUiPoster(this)](std::exception_ptr e) {
    post([e] { std::rethrow_exception(e); });
  };
  TranslateForm(this);
}

TViewForm2::~TViewForm2() {
  // The timers stop first, so no timeout reaches a form that is being torn down.
  MainTimer->stop();
  CursorTimer->stop();
  // The music clock's thread ends before the music it fades goes.
  scheduler_.reset();
  device_.reset();
  frames_.reset();
  // ownPlayer_ is declared before music_, so the TPlayerMusic referring to the player is destroyed
  // before the player. Clearing OnEndPlaying keeps a late end of track from calling NextTrack on a
  // scheduler that is gone.
  if (ownPlayer_) {
    ownPlayer_->OnEndPlaying = nullptr;
    ownPlayer_->FreeBass();
  }
}

QToolButton* TViewForm2::PanelButton(const char* name, TPanelGlyph glyph, void (TViewScheduler::*click)()) {
  auto* b = new QToolButton(PlayerPanel);
  b->setObjectName(QString::fromUtf8(name));
  b->setIcon(PanelIcon(glyph));
  b->setIconSize(QSize(24, 24));
  b->setFixedSize(40, 40);
  // Without focus the buttons never take key presses, so Space and Escape still reach
  // keyPressEvent.
  b->setFocusPolicy(Qt::NoFocus);
  connect(b, &QToolButton::clicked, this, [this, click] {
    CursorActivity(true);
    ((*scheduler_).*click)();
  });
  return b;
}

// Only the first call reads the show's window settings into clientSize_, which StartFrames uses.
// Full screen takes the parent's screen, else the primary screen, else 800x600. A window is
// clamped to 64..16384 by 48..16384 and centred on the primary screen's available area.
void TViewForm2::Start(int slideIndex) {
  if (!initialised_) {
    CursorTimer->setInterval(TViewCursor::TimerInterval(show_.CursorMode));
    setWindowTitle(QString::fromStdString(show_.WindowTitle));
    if (show_.FullScreen) {
      setWindowFlag(Qt::FramelessWindowHint, true);
      const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
      clientSize_ = screen ? screen->geometry().size() : QSize(800, 600);
    } else {
      clientSize_ = QSize(std::clamp<int>(show_.WindowWidth, 64, 16384),
                          std::clamp<int>(show_.WindowHeight, 48, 16384));
      if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() -
             QPoint(clientSize_.width() / 2, clientSize_.height() / 2));
    }
    resize(clientSize_);
    // After the resize, which would end the full-screen state.
    if (show_.FullScreen) setWindowState(windowState() | Qt::WindowFullScreen);
    PlayerPanel->setVisible(show_.ShowPlayer);
    LayoutClient();
    initialised_ = true;
  }
  scheduler_->Start(slideIndex);
}

void TViewForm2::LayoutClient() {
  // The image fills the form. The player panel floats over it, centred 15 pixels above the bottom,
  // and is raised to stay on top.
  ImagePanel->setGeometry(rect());
  Image->setGeometry(ImagePanel->rect());
  const QSize p = PlayerPanel->sizeHint();
  PlayerPanel->setGeometry(ToQRect(PlacePlayerPanel(width(), height(), p.width(), p.height())));
  PlayerPanel->raise();
}

void TViewForm2::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  LayoutClient();
  // A new size moves the fitted picture, so the theme's opening moves with it.
  ComputeFrameOpening();
}

void TViewForm2::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Queued with a zero-delay timer so it runs after the show event has been handled; the flag
  // keeps later shows from queuing it again.
  if (!activationQueued_) {
    activationQueued_ = true;
    QTimer::singleShot(0, this, [this] { FormActivate(); });
  }
}

void TViewForm2::FormActivate() {
  if (scheduler_->Closed()) return;
  LayoutClient();
  ComputeFrameOpening();
  // A negative cursor mode never starts the hiding timer here.
  if (show_.CursorMode >= 0) CursorTimer->start();
  scheduler_->Activate();
  // Worked out again because Activate may already have shown the first frame.
  ComputeFrameOpening();
}

// The area a transition covers when it does not cover the whole view: the theme's frame opening
// inside the fitted picture, in widget coordinates. The whole image is kept when there is no
// picture, no theme, no frame rect, or the opening misses the widget. With the picture at (240,0)
// and an opening of Left 100, Top 50, Right 1340, Bottom 1030, the corners are (340,50) and
// (1579,1029); the -1 is there because QRect's corner form is inclusive.
void TViewForm2::ComputeFrameOpening() {
  const QRect picture = Image->PictureRect();
  frameOpening_ = Image->rect();
  if (picture.isEmpty() || show_.GetThemeName().empty()) return;
  TFloatRect r;
  if (!GetThemeFrameRect(show_.Theme, picture.width(), picture.height(), r)) return;
  const QRect opening(QPoint(picture.left() + int(r.Left), picture.top() + int(r.Top)),
                      QPoint(picture.left() + int(r.Right) - 1, picture.top() + int(r.Bottom) - 1));
  const QRect clipped = opening.intersected(Image->rect());
  if (!clipped.isEmpty()) frameOpening_ = clipped;
}

void TViewForm2::NextTrack() {
  scheduler_->NextTrack();
}

void TViewForm2::FrameNews() {
  scheduler_->FrameNews();
}

void TViewForm2::MainTimerTimeout() {
  // Stopped before the scheduler runs, which may arm the timer again through ArmTimer.
  MainTimer->stop();
  scheduler_->MainTimer();
}

void TViewForm2::CursorTimerTimeout() {
  CursorTimer->stop();
  // The pointer is hidden only if the cursor mode allows it, and pointerHidden_ records this.
  if (TViewCursor::HideOnTimer(show_.CursorMode)) {
    setCursor(Qt::BlankCursor);
    pointerHidden_ = true;
  }
}

bool TViewForm2::PointerHidden() const {
  return pointerHidden_;
}

void TViewForm2::CursorActivity(bool force) {
  const QPoint pos = QCursor::pos();
  // Compared with the last global position seen, so an event without real movement does not count
  // as a move. A click passes force so that ShowOnActivity can show the pointer regardless.
  const bool moved = pos != lastMouse_;
  if (TViewCursor::ShowOnActivity(show_.CursorMode, moved, force)) {
    unsetCursor();
    pointerHidden_ = false;
    CursorTimer->start();
  }
  lastMouse_ = pos;
}

void TViewForm2::keyPressEvent(QKeyEvent* e) {
  // A held key would run through the slides; keys that only modify others are not input here.
  if (e->isAutoRepeat() || IsModifierKey(e->key())) return;
  // Escape closes the view; the scheduler handles any other key, and advances only in manual mode.
  scheduler_->KeyDown(e->key() == Qt::Key_Escape);
}

void TViewForm2::mouseDoubleClickEvent(QMouseEvent*) {
  scheduler_->DoubleClick();
}

void TViewForm2::reject() {
  // Escape comes through keyPressEvent; a close request of the window system ends here.
  close();
}

void TViewForm2::closeEvent(QCloseEvent* e) {
  if (scheduler_->Busy()) {
    // Inside a change of slide: the view closes as soon as it is over.
    scheduler_->Close();
    e->ignore();
    return;
  }
  // Marks the scheduler closed and stops its music before the timers stop; done ends exec in
  // ShowFullScreenView.
  scheduler_->Closing();
  MainTimer->stop();
  CursorTimer->stop();
  e->accept();
  QDialog::done(QDialog::Rejected);
}

// ---- IViewHost

bool TViewForm2::StartFrames(const std::vector<int>& order, int position) {
  // Before the first Start, the form's current size is used.
  const QSize client = clientSize_.isValid() ? clientSize_ : size();
  return frames_->Start(order, position,
                        ViewFrameWidth(client.width(), client.height(), show_.ScreenProportion));
}

IViewHost::TFrame TViewForm2::ShowNextFrame() {
  TBitmap32 frame;
  switch (frames_->TryNext(frame)) {
    case IViewFrames::TResult::Pending:
      return TFrame::Pending;
    case IViewFrames::TResult::Failed:
      return TFrame::Failed;
    case IViewFrames::TResult::Ready:
      break;
  }
  // A Ready answer with an empty bitmap counts as a failure.
  if (frame.Empty()) return TFrame::Failed;
  const QSize before = Image->Picture().size();
  // copy() makes a deep copy, so the picture shares no memory with the local frame that ends here.
  Image->SetPicture(OpaqueBitmapImage(frame).copy());
  // The theme's opening lies in the picture: the first frame (which may come after the window's
  // activation) sets it.
  if (Image->Picture().size() != before) ComputeFrameOpening();
  return TFrame::Shown;
}

void TViewForm2::ShowWaiting(bool waiting) {
  // The picture stays as it is (black before the first frame); the pointer tells of the wait.
  if (waiting)
    Image->setCursor(Qt::BusyCursor);
  else
    Image->unsetCursor();
}

void TViewForm2::ClearImage() {
  Image->SetPicture(QImage());
}

bool TViewForm2::PrepareTransition(TTransitionEffect& transition, bool wholeView) {
  // The transition plays on this thread: the window's input is taken while it runs (at its abort
  // checks, every few milliseconds of a wait however long the transition), and Escape, a double
  // click or a close request end it at once; the view then closes.
  transition.OnAbortQuery = [this](TTETransitionDevice&, TTransitionEffect&, bool& abort) {
    QCoreApplication::processEvents();
    abort = scheduler_->CloseRequested();
  };
  // A fresh device for each transition. If Prepare fails, the device is dropped so that
  // PlayTransition does nothing.
  device_ = std::make_unique<TTEVCLScreenTrDevice>();
  device_->SetTransition(&transition);
  device_->SetClock(clock_);
  // The whole view is used when the scheduler asks for it or there is no opening; otherwise only
  // the theme's opening changes.
  const QRect area = wholeView || frameOpening_.isEmpty() ? Image->rect() : frameOpening_;
  if (device_->Prepare(Image, ToTRect(area))) return true;
  device_.reset();
  return false;
}

void TViewForm2::PlayTransition() {
  if (!device_) return;
  // Moved out before Execute, so the device is freed when the run ends (even by an exception) and
  // a second call does nothing.
  std::unique_ptr<TTEVCLScreenTrDevice> device = std::move(device_);
  device->Execute(true);
}

void TViewForm2::ArmTimer(std::int64_t ms) {
  // Clamped into QTimer's int range; a negative wait becomes 0, which fires on the next pass of
  // the event loop.
  MainTimer->start(int(std::clamp<std::int64_t>(ms, 0, INT_MAX)));
}

void TViewForm2::CancelTimer() {
  MainTimer->stop();
}

bool TViewForm2::AskReplay() {
  return ShowMessageBox(MSG_REPLAY_SHOW, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TViewForm2::ReportError(const std::string& text) {
  ShowMessageBox(text, MB_ICONERROR);
}

void TViewForm2::CloseView() {
  close();
}

// ---- the command

void ShowFullScreenView(TSlideShow& show, int startSlide, QWidget* owner) {
  // A show without slides opens no view.
  if (show.GetSlideCount() == 0) return;
  TViewForm2 view(show, owner);
  view.Start(startSlide);
  // Runs modally until closeEvent calls done.
  view.exec();
}

void RegisterViewForms() {
  RegisterForm("ViewForm2", [] {
    // A form for reading its texts only: an empty show and no slide server.
    static TSlideShow show;
    return std::make_unique<TViewForm2>(show, nullptr, std::make_unique<TNoFrames>(),
                                        std::make_unique<TNoMusic>());
  });
}

}  // namespace lumetra
