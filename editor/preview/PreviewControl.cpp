/*
 * Connects the preview player's state machine to Qt widgets. The constructor builds the music
 * player and three adapters (THost, TScreen, TMusic), then hands them to the TPreviewPlayer it
 * owns; the player calls back through them to select slides, show frames, run transitions and play
 * music. A 50 ms QTimer, which the player itself starts and stops, drives Tick. Frame news from
 * the slide server and transition ends are posted back to this object's thread and reach
 * FrameEvent and TransitionEnded. An event filter turns mouse events on the player strip into
 * strip pictures and Start/Pause/Stop, and double-clicks on the preview picture into ShowEnlarged.
 */
#include "editor/preview/PreviewControl.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <exception>

#include "core/files/vx_ImageUtils.h"
#include "core/model/vx_SlideShow.h"
#include "core/play/SlidePlay.h"
#include "core/services/Notifier.h"
#include "core/services/vx_utils.h"
#include "core/ui/QtUiPoster.h"
#include "editor/commands/EditorHost.h"
#include "editor/controls/VXControls.h"
#include "editor/thumbnails/PhotoThumbnails.h"
#include "editor/thumbnails/ThumbnailWorker.h"
#include "editor/timeline/VideoLine.h"
#include "platform/ProgramPaths.h"
#include "platform/audio/BassPlayer.h"
#include "platform/pixels/Rounding.h"
#include "slideserver/client/vx_StorageSlides.h"
#include "transitions/TransitionTable.h"
#include "transitions/qt/teImage.h"
#include "transitions/teBmpMsk.h"
#include "widgets/SmallDialogs.h"

namespace lumetra {

namespace {

// Size of every strip pixmap. PlayerButtonZone tests points against the same bounds, and the zone
// widths 32 + 32 + 45 add up to 109.
constexpr int kStripWidth = 109, kStripHeight = 46;

// The slide server program as the preview's frame source; its frame news reach the player on the
// user-interface thread.
class TServerFrames final : public IPreviewFrames {
 public:
  TServerFrames(TSlideShow& show, std::unique_ptr<ISlideServerLauncher> launcher, UiPoster post,
                std::function<void()> onFrame)
      : client_(show, std::move(launcher)) {
    // The client's callback only posts onFrame through post. Both are moved into the lambda, so
    // they live as long as the client.
    client_.OnFrameReady = [post = std::move(post), onFrame = std::move(onFrame)] { post(onFrame); };
  }
  bool Start(const std::vector<int>& order, int startIndex, int frameWidth) override {
    // Set before Start, so the width the screen reports is in place when the run begins.
    client_.FrameWidth = frameWidth;
    return client_.Start(order, startIndex);
  }
  TResult TryNextSlide(TBitmap32& frame) override {
    // Maps the client's three outcomes onto IPreviewFrames results; anything not matched falls
    // through to Failed.
    switch (client_.TryNextSlide(frame)) {
      case TStorageImages::TTake::Ready:
        return TResult::Ready;
      case TStorageImages::TTake::Pending:
        return TResult::Pending;
      case TStorageImages::TTake::Failed:
        break;
    }
    return TResult::Failed;
  }
  bool NextReady() override { return client_.FrameReady(); }

 private:
  TStorageImages client_;
};

// The 11 pictures of the player strip: play, pause and stop glyphs; the play glyph lit while a
// preview runs, the glyph under the pointer lighter, a held one sunken.
QPixmap DrawStripPicture(int index) {
  struct TLook {
    bool playing;
    int hover;    // zone drawn lighter, -1 none
    int pressed;  // zone drawn sunken, -1 none
  };
  // Indexed by picture number and matched to the table in PlayerButtonPicture: 4 is playing at
  // rest, 5 and 6 are pause and stop held while stopped, 7 and 8 are hover while playing, 9 and 10
  // are held while playing. index must lie in 0..10, the range the constructor loops over.
  static const TLook looks[11] = {
      {false, -1, -1}, {false, 0, -1}, {false, 1, -1}, {false, 2, -1}, {true, -1, -1}, {false, -1, 1},
      {false, -1, 2},  {true, 1, -1},  {true, 2, -1},  {true, -1, 1},  {true, -1, 2},
  };
  const TLook& l = looks[index];
  QPixmap pixmap(kStripWidth, kStripHeight);
  pixmap.fill(QColor(40, 40, 44));
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The cells split at x 32 and 64, as in PlayerButtonZone. Each cell is inset 2 px at the sides
  // and 4 px at the top and bottom.
  const int lefts[3] = {0, 32, 64};
  const int widths[3] = {32, 32, 45};
  for (int zone = 0; zone < 3; ++zone) {
    const QRectF cell(lefts[zone] + 2, 4, widths[zone] - 4, kStripHeight - 8);
    QColor face = zone == l.hover ? QColor(230, 230, 235) : QColor(170, 170, 178);
    // The green of a running preview replaces the hover colour, but a press still darkens it.
    if (zone == 0 && l.playing) face = QColor(90, 200, 110);
    if (zone == l.pressed) face = face.darker(140);
    // A held glyph moves one pixel down and right; with the darker face it looks sunken.
    const QPointF c = cell.center() + (zone == l.pressed ? QPointF(1, 1) : QPointF(0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    if (zone == 0) {
      QPainterPath tri;
      tri.moveTo(c + QPointF(-6, -9));
      tri.lineTo(c + QPointF(9, 0));
      tri.lineTo(c + QPointF(-6, 9));
      tri.closeSubpath();
      p.drawPath(tri);
    } else if (zone == 1) {
      p.drawRect(QRectF(c.x() - 7, c.y() - 9, 5, 18));
      p.drawRect(QRectF(c.x() + 2, c.y() - 9, 5, 18));
    } else {
      p.drawRect(QRectF(c.x() - 8, c.y() - 8, 16, 16));
    }
  }
  return pixmap;
}

}  // namespace

std::unique_ptr<IPreviewFrames> MakeServerFrames(TSlideShow& show,
                                                 std::unique_ptr<ISlideServerLauncher> launcher,
                                                 UiPoster post, std::function<void()> onFrame) {
  return std::make_unique<TServerFrames>(show, std::move(launcher), std::move(post), std::move(onFrame));
}

int PlayerButtonZone(int x, int y) {
  // Both bounds are inclusive, so x = 109 still counts as stop. For example, (40, 10) gives 1 and
  // (-1, 10) gives -1.
  if (y < 0 || y > kStripHeight || x < 0 || x > kStripWidth) return -1;
  return x < 32 ? 0 : x < 64 ? 1 : 2;
}

int PlayerButtonPicture(int zone, bool held, bool playing, int current) {
  // Outside the buttons the strip shows its resting picture: 4 (play lit) while playing, else 0.
  if (zone < 0 || zone > 2) return playing ? 4 : 0;
  static const int table[4][3] = {
      {1, 2, 3},    // not held, not playing
      {4, 7, 8},    // not held, playing
      {4, 5, 6},    // held, not playing
      {-1, 9, 10},  // held, playing (the play zone keeps its picture)
  };
  // The row is held*2 + playing. For example, holding pause while playing gives row 3, column 1,
  // so picture 9. The -1 entry keeps the current picture when play is held during a run.
  const int v = table[(held ? 2 : 0) + (playing ? 1 : 0)][zone];
  return v < 0 ? current : v;
}

// --- the main window as the player's host

class TPreviewControl::THost final : public IPreviewHost {
 public:
  explicit THost(TPreviewControl& c) : c_(c) {}
  int SelectedIndex() const override { return c_.editor_.Timeline()->GetSelectedIndex(); }
  void SelectFrame(int index) override {
    c_.editor_.Timeline()->SelectFrame(index);
    c_.editor_.UpdateStatusBar();
  }
  void ShowSlide(int index) override { c_.editor_.ShowSlide(index, true); }
  void SetPositionText(std::int64_t ms) override { c_.area_.SetPositionText(FormatDuration(ms)); }
  // A change of play state resets the strip to its resting picture, dropping any hover look.
  void PlayingChanged(bool playing) override { c_.SetButtonPicture(playing ? 4 : 0); }
  // The player switches the 50 ms timer off at the start of each Tick and on again at its end.
  void SetTimer(bool on) override {
    if (on)
      c_.timer_->start();
    else
      c_.timer_->stop();
  }
  void Message(const std::string& text, int flags) override {
    ShowMessageBox(c_.editor_.Notifier(), text, flags);
  }

 private:
  TPreviewControl& c_;
};

// --- the animated picture over the preview picture

class TPreviewControl::TScreen final : public IPreviewScreen {
 public:
  explicit TScreen(TPreviewControl& c) : c_(c) {
    CreateTransitionTable(transitions_, TTransitionTableKind::Editor);
  }
  // Aborts any prepared run before the screen goes. image_ is a QPointer, so AbortTransition tests
  // it for null in case the picture widget is already destroyed.
  ~TScreen() override { AbortTransition(); }

  // At least 1, so a preview picture not yet laid out never yields a zero frame width.
  int FrameWidth() const override { return std::max(1, c_.area_.PreviewPicture()->width()); }
  void SetActive(bool active) override {
    TTEImage* image = c_.image_;
    if (active) {
      // The animated picture covers the still picture's whole rect and sits above it; the Resize
      // filter keeps it that way while visible.
      image->setGeometry(c_.area_.PreviewPicture()->rect());
      image->show();
      image->raise();
    } else {
      AbortTransition();
      image->hide();
      image->SetPicture(nullptr);
    }
  }
  void ShowFrame(const TBitmap32& frame) override { c_.image_->SetPicture(&frame); }
  void Clear() override { c_.image_->SetPicture(nullptr); }

  bool PrepareTransition(const TPreviewSlidePlan& plan) override {
    AbortTransition();
    int effect = plan.Effect;
    // An effect number outside the table plays the cut.
    if (effect < 0 || effect >= transitions_.GetTransitionCount()) effect = CutEffectIndex;
    if (effect == MaskEffectIndex) {
      // The mask transition without a mask plays the cut.
      auto* mask = dynamic_cast<TBmpMaskTransition*>(&transitions_.GetTransition(effect));
      if (mask && plan.Mask >= 0)
        LoadSlideMask(*mask, plan.Mask, MasksFolderIn(ProgramDataDir()), &LoadMaskBitmap);
      // The mask effect falls back to the cut when the plan has no mask, the transition is not a
      // mask transition, or loading left the mask empty.
      if (!mask || plan.Mask < 0 || mask->Mask().Empty()) effect = CutEffectIndex;
    }
    TTransitionEffect& t = transitions_.GetTransition(effect);
    // The cut keeps its own duration; other effects take plan.TransitionMs, which PlanPreviewSlide
    // sets to 1.2 times the effect time.
    if (effect != CutEffectIndex) t.Milliseconds = plan.TransitionMs;
    t.PassSetting = plan.TwoPasses ? teTwoPasses : teOnePass;
    // Each prepare takes a new serial and the end callback captures it, so an end reported by an
    // earlier run is dropped in PostEnd.
    const int serial = ++serial_;
    t.OnEndTransition = [this, serial](TTETransitionDevice&) { PostEnd(serial); };
    // Re-armed so this run's end reaches the player exactly once.
    ended_ = false;
    return c_.image_->Prepare(&t, true, false);
  }
  void ExecuteTransition() override {
    // Read before Execute, so if an abort during Execute bumps serial_, the fallback end below is
    // ignored.
    const int serial = serial_;
    c_.image_->Execute(false);
    // A run that could not start (or ran at once) has no end event of its own to wait for.
    if (!c_.image_->IsPrepared()) PostEnd(serial);
  }
  void AbortTransition() override {
    // Ends reported after this are of a run the player no longer waits for.
    ++serial_;
    // The picture widget may already be gone, hence the null test on the QPointer.
    if (c_.image_ && c_.image_->IsPrepared()) {
      c_.image_->Abort();
      c_.image_->UnPrepare();
    }
  }
  bool TransitionActive() const override { return c_.image_ && c_.image_->IsPrepared(); }

 private:
  void PostEnd(int serial) {
    // Queued: the picture control is still inside its own end handling.
    QMetaObject::invokeMethod(
        &c_,
        [this, serial] {
          // A stale serial or an end already reported is ignored. The end callback and the
          // fallback in ExecuteTransition can both fire for one run, and this makes
          // TransitionEnded run once.
          if (serial != serial_ || ended_) return;
          ended_ = true;
          c_.player_->TransitionEnded();
        },
        Qt::QueuedConnection);
  }

  TPreviewControl& c_;
  TTransitionList transitions_;
  int serial_ = 0;
  // True while no run is awaited; PrepareTransition clears it.
  bool ended_ = true;
};

// --- the music player component

class TPreviewControl::TMusic final : public IPreviewMusic {
 public:
  explicit TMusic(TBassPlayer& player) : p_(player) {}
  bool Open(const std::string& file, std::string& error) override {
    try {
      // The audio library is loaded on first use. The file then plays from its start (0) to its
      // end (-1).
      if (!p_.Loaded()) p_.LoadBass();
      p_.CheckLoaded();
      p_.FileName = file;
      p_.FileStart = 0;
      p_.FileEnd = -1;
      // A nonzero Open means success. Otherwise error takes the library's last error; thrown
      // errors become error text, and the result is false.
      if (p_.Open() != 0) return true;
      error = p_.LastError();
    } catch (const std::exception& e) {
      error = e.what();
    }
    return false;
  }
  void SetPosition(std::int64_t ms) override {
    try {
      // The position is applied only while stopped, which holds between Open and Play in the
      // player's StartMusicAt.
      if (p_.State() == bpsStopped) p_.SetPosition(ms);
    } catch (const std::exception&) {
    }
  }
  void Play() override {
    try {
      // Audio failures here are swallowed, so the preview goes on without sound.
      p_.Play();
    } catch (const std::exception&) {
    }
  }
  void Pause() override {
    try {
      p_.Pause();
    } catch (const std::exception&) {
    }
  }
  void Stop() override {
    try {
      // Stop is sent only when a stream exists; the file name is cleared either way.
      if (p_.State() != bpsNoStream) p_.Stop();
    } catch (const std::exception&) {
    }
    p_.FileName.clear();
  }
  bool Playing() const override { return p_.State() == bpsPlaying; }
  bool Paused() const override { return p_.State() == bpsPaused; }
  // Also without music or without an audio output: the fade goes on silently.
  void SetVolume(int percent) override { p_.KeepVolume(percent); }

 private:
  TBassPlayer& p_;
};

// --- the control

TPreviewControl::TPreviewControl(IEditorHost& host, IPreviewArea& area,
                                 std::function<std::unique_ptr<IPreviewFrames>()> makeFrames, IClock* clock)
    : editor_(host), area_(area) {
  setObjectName(QStringLiteral("PreviewControl"));
  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("DurationTimer"));
  timer_->setInterval(50);
  // A child of the still preview picture, hidden until the screen adapter activates it.
  image_ = new TTEImage(area_.PreviewPicture());
  image_->setObjectName(QStringLiteral("PreviewPicture"));
  image_->SetColor(clBlack);
  image_->SetPictureMode(fcpmCenter);
  image_->hide();
  musicPlayer_ = std::make_unique<TBassPlayer>(QtUiPoster(this));
  // The adapters are made before player_, which keeps references to them.
  host_ = std::make_unique<THost>(*this);
  screen_ = std::make_unique<TScreen>(*this);
  music_ = std::make_unique<TMusic>(*musicPlayer_);
  if (!makeFrames) {
    // The default source makes one server client per run. It asks MakeLauncher afresh each time
    // (null when unset), and frame news reach the player's FrameEvent through the poster.
    makeFrames = [this]() -> std::unique_ptr<IPreviewFrames> {
      return MakeServerFrames(editor_.Show(), MakeLauncher ? MakeLauncher() : nullptr, QtUiPoster(this),
                              [this] { player_->FrameEvent(); });
    };
  }
  // Uses the given clock if there is one, else SystemClock().
  player_ = std::make_unique<TPreviewPlayer>(editor_.Show(), *host_, *screen_, *music_, std::move(makeFrames),
                                             clock ? *clock : SystemClock(), random_);
  // Rethrown on the window's thread, where the application's handler reports it.
  player_->OnClockFailure = [post = QtUiPoster(this)](std::exception_ptr e) {
    post([e] { std::rethrow_exception(e); });
  };
  // The timer's only job is to tick the player.
  connect(timer_, &QTimer::timeout, this, [this] { player_->Tick(); });
  // Tag 0: the preview owns the end of a track; the full-screen view sets 1 while it plays.
  musicPlayer_->OnEndPlaying = [this](TBassPlayer* sender) {
    if (sender->Tag == 0) player_->MusicEnded();
  };

  // All 11 strip pictures are drawn once, up front.
  for (int i = 0; i < 11; ++i) buttonPictures_[std::size_t(i)] = DrawStripPicture(i);
  // The strip is found by name on the editor window. If it is missing or not a TVXImage, strip_
  // stays null and SetButtonPicture only records the index.
  strip_ = dynamic_cast<TVXImage*>(editor_.Window()->findChild<QLabel*>(QStringLiteral("PlayerImage")));
  if (strip_) {
    strip_->setMouseTracking(true);
    strip_->installEventFilter(this);
  }
  SetButtonPicture(0);
  // Watched for Resize and double-click.
  area_.PreviewPicture()->installEventFilter(this);
  image_->installEventFilter(this);
}

TPreviewControl::~TPreviewControl() {
  // Stopping ends the server, the clock thread, the music and the overlay. player_ is then
  // released while the adapters, music player and picture it calls still exist.
  player_->Stop(false);
  player_.reset();
}

void TPreviewControl::Start() {
  player_->Start();
}

void TPreviewControl::Pause() {
  player_->Pause();
}

void TPreviewControl::Stop(bool reselect) {
  player_->Stop(reselect);
}

void TPreviewControl::SetButtonPicture(int index) {
  buttonPicture_ = index;
  if (!strip_) return;
  strip_->setPixmap(buttonPictures_[std::size_t(index)]);
  // Play reflects a running, unpaused preview whatever picture is shown; player_ is tested because
  // the strip may be updated before a player exists.
  strip_->Play = player_ && player_->Playing() && !player_->IsPaused();
}

void TPreviewControl::StripMouse(QEvent* event) {
  // Taken before the event is handled; a release reads the state again after its command.
  const bool playing = player_->Playing() && !player_->IsPaused();
  switch (event->type()) {
    case QEvent::MouseMove: {
      const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
      SetButtonPicture(
          PlayerButtonPicture(PlayerButtonZone(pos.x(), pos.y()), strip_->Down, playing, buttonPicture_));
      break;
    }
    case QEvent::Leave:
      SetButtonPicture(playing ? 4 : 0);
      break;
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        strip_->Down = true;
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        SetButtonPicture(
            PlayerButtonPicture(PlayerButtonZone(pos.x(), pos.y()), true, playing, buttonPicture_));
      }
      break;
    case QEvent::MouseButtonRelease: {
      if (!strip_->Down) break;
      strip_->Down = false;
      const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
      // A release outside the strip gives -1, which runs nothing and shows the resting picture. A
      // press on play released over stop runs Stop.
      const int zone = pos.y() >= 0 && pos.y() <= kStripHeight ? PlayerButtonZone(pos.x(), pos.y()) : -1;
      if (zone == 0)
        Start();
      else if (zone == 1)
        Pause();
      else if (zone == 2)
        Stop(true);
      const bool nowPlaying = player_->Playing() && !player_->IsPaused();
      // For example, a release on play while stopped runs Start, then row 1, zone 0 gives picture
      // 4.
      SetButtonPicture(PlayerButtonPicture(zone, false, nowPlaying, buttonPicture_));
      break;
    }
    default:
      break;
  }
}

bool TPreviewControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == strip_) {
    // Double-clicks on the strip are swallowed, and its mouse events are consumed after handling.
    if (event->type() == QEvent::MouseButtonDblClick) return true;
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave ||
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
      StripMouse(event);
      return true;
    }
  } else if (watched == area_.PreviewPicture() && event->type() == QEvent::Resize) {
    if (image_->isVisible()) image_->setGeometry(area_.PreviewPicture()->rect());
  } else if ((watched == area_.PreviewPicture() || watched == image_) &&
             event->type() == QEvent::MouseButtonDblClick) {
    // A double-click on the picture or its overlay opens the enlarged view; while playing it
    // triggers the full-screen action from the selected slide.
    ShowEnlarged(area_.PreviewTag(), [this] { editor_.Action(TCommand::PreviewFromSelected)->trigger(); });
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void TPreviewControl::ShowEnlarged(int previewTag, const std::function<void()>& fullScreen) {
  // While a preview runs, only fullScreen is called.
  if (player_->Playing()) {
    if (fullScreen) fullScreen();
    return;
  }
  const QPixmap shown = area_.PreviewPicture()->pixmap();
  // Nothing is enlarged unless a still picture is shown.
  if (shown.isNull()) return;
  QImage picture;
  try {
    picture = EnlargedPicture(previewTag);
  } catch (const std::exception&) {
    // A picture that cannot be drawn at full size is not shown enlarged.
    return;
  }
  // Tags that EnlargedPicture does not render fall back to a copy of the shown pixmap.
  if (picture.isNull()) picture = shown.toImage();
  TPreviewForm view(editor_.Window());
  view.setWindowFlag(Qt::FramelessWindowHint);
  view.setWindowState(Qt::WindowMaximized);
  view.SetPicture(picture);
  // A modal, maximized, frameless window.
  view.exec();
}

QImage TPreviewControl::EnlargedPicture(int previewTag) const {
  const QScreen* screen =
      editor_.Window()->screen() ? editor_.Window()->screen() : QGuiApplication::primaryScreen();
  // Uses the window's screen, else the primary screen, else 1600 x 1200.
  const QSize screenSize = screen ? screen->geometry().size() : QSize(1600, 1200);
  if (previewTag == 1)
    return LoadPhotoThumbnail(area_.PreviewPhoto(), screenSize.width(), screenSize.height());
  TSlideShow& show = editor_.Show();
  const TVideoLineModel& m = editor_.Timeline()->Model();
  int slide = -1;
  if (previewTag == 2) slide = m.SelectedFrame();
  // The slide after the selection. For example, selection 4 gives slide 5; past the last slide the
  // result is a null image.
  if (previewTag == 3) slide = m.GetSelectedIndex() + 1;
  if (slide < 0 || slide >= show.GetSlideCount()) return {};
  const int w = screenSize.width();
  // The height follows the show's proportion. For example, width 1600 with a factor of 0.5625
  // gives 900.
  const int h = Round(w * ScreenAspectFactor(show.ScreenProportion));
  TBitmap32 bitmap;
  if (!show.RenderSlide(bitmap, slide, w, h, true)) return {};
  return ToQImage(bitmap);
}

}  // namespace lumetra
