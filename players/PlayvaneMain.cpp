#include "players/PlayvaneMain.h"

#include <algorithm>
#include <cstdlib>

#include "platform/pixels/Resample.h"
#include "players/IconPiece.h"
#include "players/LoadDlg.h"
#include "transitions/TransitionTable.h"
#include "transitions/teBmpMsk.h"

namespace lumetra::player {

namespace {

constexpr int kCursorHideAtOnceMs = 55;
constexpr int kPanelButtonW = 32, kPanelButtonH = 46, kPanelButtonTop = 3;
constexpr int kPanelButtonLeft[] = {22, 72, 122, 172, 222};

// The control panel: a dark plate with five buttons, drawn here so the program carries no files.
TBitmap32 MakePanel() {
  TBitmap32 p(TPlayvaneForm::kPanelWidth, TPlayvaneForm::kPanelHeight);
  p.Clear(Color32(40, 40, 44));
  p.FillRect({0, 0, p.Width(), 1}, Color32(90, 90, 96));
  const TColor32 face = Color32(70, 70, 78), mark = Color32(230, 230, 230);
  for (int b = 0; b < 5; ++b) {
    const int l = kPanelButtonLeft[b], t = kPanelButtonTop;
    p.FillRect({l, t, l + kPanelButtonW, t + kPanelButtonH}, face);
    const int cx = l + kPanelButtonW / 2, cy = t + kPanelButtonH / 2;
    auto triangle = [&](int left, bool pointsRight) {
      for (int i = 0; i < 12; ++i) {
        const int x = pointsRight ? left + i : left + 11 - i;
        const int half = 6 - i / 2;
        p.FillRect({x, cy - half, x + 1, cy + half}, mark);
      }
    };
    switch (b) {
      case 0:  // to the first slide
        p.FillRect({cx - 8, cy - 6, cx - 6, cy + 6}, mark);
        triangle(cx - 6, false);
        break;
      case 1:  // play
        triangle(cx - 5, true);
        break;
      case 2:  // pause
        p.FillRect({cx - 6, cy - 6, cx - 2, cy + 6}, mark);
        p.FillRect({cx + 2, cy - 6, cx + 6, cy + 6}, mark);
        break;
      case 3:  // stop
        p.FillRect({cx - 6, cy - 6, cx + 6, cy + 6}, mark);
        break;
      case 4:  // to the last slide
        triangle(cx - 6, true);
        p.FillRect({cx + 6, cy - 6, cx + 8, cy + 6}, mark);
        break;
    }
  }
  return p;
}

}  // namespace

void TSaverPointerRule::TakeReference(bool known, TPoint at) {
  haveReference_ = known;
  reference_ = at;
}

bool TSaverPointerRule::Closes(TPoint p) {
  if (!haveReference_) {
    TakeReference(true, p);
    return false;
  }
  return std::abs(p.X - reference_.X) > kSlack || std::abs(p.Y - reference_.Y) > kSlack;
}

TPlayvaneForm::TPlayvaneForm(IPlayerHost& host, TPlayerKind kind, IClock& clock, IRandom* random)
    : host_(host),
      kind_(kind),
      clock_(clock),
      random_(random ? *random : ownRandom_),
      show_(&random_),
      music_(std::make_unique<TSilentMusic>()) {
  CreateTransitionTable(transitions_, TTransitionTableKind::Player);
  musicClock_ = std::make_unique<TMyThread>([this](int v) { music_->SetVolume(v); }, clock_);
  panel_ = MakePanel();
}

TPlayvaneForm::~TPlayvaneForm() {
  musicClock_->StopLoop();
  store_.reset();
  if (music_) music_->Stop();
}

void TPlayvaneForm::SetMusic(std::unique_ptr<IPlayerMusic> music) {
  music_ = music ? std::move(music) : std::make_unique<TSilentMusic>();
}

bool TPlayvaneForm::Open(const std::string& programFile) {
  // The loading window stays until the first pictures are decoded.
  TLoadForm load;
  StepLoadWindow(host_, load, 0, 0, 0);
  // One attempt: a file that cannot be read now will not become readable by waiting.
  if (!container_.Open(programFile)) {
    host_.ShowLoadWindow(nullptr);
    host_.ShowMessage(kMsgProgramFileNotOpened, "");
    return false;
  }
  StepLoadWindow(host_, load, 1, 0, 0);
  bool ok = false;
  try {
    std::string error;
    ok = ReadShowContainer(show_, container_, error) && show_.GetSlideCount() > 0;
    // The show's texts; English when it carries none (its language is not known).
    if (ok) PlayerTexts() = show_.Localization.Read ? show_.Localization.Texts : EnglishPlayerTexts();
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    host_.ShowLoadWindow(nullptr);
    // In the show's language when the show has its texts, else in English.
    host_.ShowMessage(show_.Localization.Read ? show_.Localization.Texts.MSG_BAD_PROJECT_FORMAT
                                              : std::string(kMsgBadShowFormat),
                      "");
    return false;
  }
  // The show starts as soon as its first picture is decoded: the worker stays ahead of the show
  // from there, long before the first change of slide, and a start that waited for the whole
  // buffer would keep the user looking at the loading window several pictures longer.
  const int wanted = PicturesToWaitFor(show_.GetSlideCount(), 1, show_.EventEndShow != 0);
  StepLoadWindow(host_, load, 2, 0, wanted);
  store_ = std::make_unique<TStorageImages>(container_, show_);
  ApplyShowSettings();
  // The show's own icon on the window; a damaged piece leaves the default.
  const TBitmap32 icon = ReadShowIcon(container_, show_.Icon);
  if (!icon.Empty()) host_.SetIcon(icon);
  StepLoadWindow(host_, load, 3, 0, wanted);
  ResetPlayback(true);
  for (bool done = false; !done;) {
    const int ready = store_->WaitReady(wanted, std::chrono::milliseconds(100), done);
    StepLoadWindow(host_, load, 3, ready, wanted);
  }
  host_.ShowLoadWindow(nullptr);
  opened_ = true;
  TakeReferencePosition();
  return true;
}

void TPlayvaneForm::ApplyShowSettings() {
  if (kind_ == TPlayerKind::Screensaver) {
    show_.AutoMode = true;
    show_.CursorMode = 0;
    show_.ShowPlayer = false;
    show_.EventEndShow = 1;
    show_.FullScreen = true;
  }
  if (show_.CursorMode > 0) {
    cursorInterval_ = show_.CursorMode;
    cursorTimer_ = true;
  } else if (show_.CursorMode == 0) {
    cursorInterval_ = kCursorHideAtOnceMs;
    cursorTimer_ = true;
  }
  cursorDeadline_ = Now() + cursorInterval_;
  host_.SetTitle(show_.WindowTitle);
  // A window larger than the screen is never what the show meant (a damaged or forged file can
  // name one of gigabytes): it gets the screen's room at most.
  int maxW = 16384, maxH = 16384;
  if (int sw = 0, sh = 0; host_.ScreenSize(sw, sh)) {
    maxW = std::clamp(sw, 64, maxW);
    maxH = std::clamp(sh, 48, maxH);
  }
  host_.Place(show_.FullScreen, std::clamp(show_.WindowWidth, 64, maxW),
              std::clamp(show_.WindowHeight, 48, maxH));
  int w = 0, h = 0;
  host_.ClientSize(w, h);
  screen_.SetSize(std::max(w, 1), std::max(h, 1));
  screen_.Clear(clBlack32);
  store_->SetTargetSize(screen_.Width(), screen_.Height());
  BuildPlayOrders();
}

void TPlayvaneForm::BuildPlayOrders() {
  slideOrder_ = BuildPlayOrder(show_.GetSlideCount(), show_.RandomSlides, random_);
  musicOrder_ = BuildPlayOrder(show_.GetMusicCount(), show_.RandomMusic, random_);
}

TRect TPlayvaneForm::PanelRect() const {
  if (!show_.ShowPlayer) return {};
  const int left = (screen_.Width() - kPanelWidth) / 2;
  const int top = screen_.Height() - kPanelHeight - 15;
  return {left, top, left + kPanelWidth, top + kPanelHeight};
}

TPanelButton TPlayvaneForm::PanelButtonAt(int x, int y) const {
  const TRect p = PanelRect();
  if (p.IsEmpty() || x < p.Left || x >= p.Right || y < p.Top || y >= p.Bottom) return TPanelButton::None;
  const int lx = x - p.Left, ly = y - p.Top;
  if (ly < kPanelButtonTop || ly >= kPanelButtonTop + kPanelButtonH) return TPanelButton::None;
  for (int b = 0; b < 5; ++b)
    if (lx >= kPanelButtonLeft[b] && lx < kPanelButtonLeft[b] + kPanelButtonW) return TPanelButton(b + 1);
  return TPanelButton::None;
}

void TPlayvaneForm::ComputeImageRect() {
  const TRect client = screen_.BoundsRect();
  if (show_.EffectR - show_.EffectL > 0 && pictureSourceW_ > 0 && !imageRect_.IsEmpty()) {
    const double sx = double(imageRect_.Width()) / pictureSourceW_;
    const double sy = double(imageRect_.Height()) / pictureSourceH_;
    transitionRect_ =
        IntersectRect({imageRect_.Left + int(show_.EffectL * sx), imageRect_.Top + int(show_.EffectT * sy),
                       imageRect_.Left + int(show_.EffectR * sx), imageRect_.Top + int(show_.EffectB * sy)},
                      client);
    if (!transitionRect_.IsEmpty()) return;
  }
  transitionRect_ = client;
}

void TPlayvaneForm::ResetPlayback(bool restartStore) {
  currentSlide_ = 0;
  transitionIndex_ = 0;
  wholeArea_ = false;
  if (restartStore) {
    store_->SetBufferSize(TStorageImages::kDefaultBufferSize);
    store_->Start(slideOrder_, 0, show_.EventEndShow != 0);
  }
  switch (show_.GetFadeMode()) {
    case 0:
      musicClock_->SetFades(0, 0);
      break;
    case 1:
      musicClock_->SetFades(show_.FaderIn, 0);
      break;
    default:
      musicClock_->SetFades(show_.FaderIn, show_.FaderOut);
      break;
  }
  musicClock_->SetTotalTime(show_.GetSlideStartTime(-1));
  if (!show_.BeginPlayMusic && music_->Loaded()) return;
  currentTrack_ = 0;
  if (OpenTrack()) {
    const bool fade = show_.GetFadeMode() > 0;
    musicClock_->SetVolume(fade ? 0.0 : 100.0);
    music_->SetVolume(fade ? 0 : 100);
  }
  elapsed_ = 0;
  nextSwitch_ = 0;
}

void TPlayvaneForm::DrawScreen() {
  screen_.Clear(clBlack32);
  imageRect_ = {};
  if (!picture_.Empty() && pictureSourceW_ > 0) {
    imageRect_ = FitRect(pictureSourceW_, pictureSourceH_, screen_.Width(), screen_.Height());
    if (picture_.Width() == imageRect_.Width() && picture_.Height() == imageRect_.Height())
      screen_.Draw(imageRect_.Left, imageRect_.Top, picture_);
    else
      StretchDraw(screen_,
                  TFloatRect{double(imageRect_.Left), double(imageRect_.Top), double(imageRect_.Right),
                             double(imageRect_.Bottom)},
                  picture_, TResamplerKind::Linear, TDrawMode::Opaque);
  }
  if (show_.ShowPlayer) {
    const TRect p = PanelRect();
    screen_.Draw(p.Left, p.Top, panel_);
  }
}

void TPlayvaneForm::ShowCurrentSlide() {
  std::unique_ptr<TDecodedSlide> s = store_->NextSlide();
  if (!s) return;
  picture_ = std::move(s->Picture);
  pictureSourceW_ = s->SourceWidth;
  pictureSourceH_ = s->SourceHeight;
  DrawScreen();
  ComputeImageRect();
  if (!inTransition_) Present(screen_.BoundsRect());
}

void TPlayvaneForm::ClearImage() {
  picture_ = TBitmap32();
  pictureSourceW_ = pictureSourceH_ = 0;
  DrawScreen();
  if (!inTransition_) Present(screen_.BoundsRect());
}

bool TPlayvaneForm::PrepareTransition() {
  if (currentSlide_ < 0 || currentSlide_ >= int(slideOrder_.size())) return false;
  const TSlide* s = show_.GetSlide(slideOrder_[std::size_t(currentSlide_)]);
  if (!s) return false;
  const bool last = currentSlide_ == int(slideOrder_.size()) - 1;
  wholeArea_ = !s->Enabled || (last && show_.EventEndShow != 1);
  if (!last) {
    const TSlide* next = show_.GetSlide(slideOrder_[std::size_t(currentSlide_ + 1)]);
    if (next && !next->Enabled) wholeArea_ = true;
  }
  // A number outside the table is drawn at random like -1 (the reader has already replaced
  // those of a damaged show).
  const TSlidePlay play = PlanSlidePlay(*s, show_, random_, ShowPlayRules);
  slideTime_ = play.DisplayMs;
  transitionIndex_ = play.Effect;
  TTransitionEffect& t = transitions_.GetTransition(transitionIndex_);
  // The cut keeps the slide's transition time: it plays no frames.
  t.Milliseconds = play.EffectMs;
  transitionTime_ = play.TransitionMs;
  t.PassSetting = play.TwoPasses ? teTwoPasses : teOnePass;
  if (play.Mask != -1) LoadTransitionMask(*s, play);
  return true;
}

void TPlayvaneForm::LoadTransitionMask(const TSlide& s, const TSlidePlay& play) {
  auto* mask = dynamic_cast<TBmpMaskTransition*>(&transitions_.GetTransition(MaskEffectIndex));
  if (!mask) return;
  TGreyBitmap grey;
  if (LoadMaskFromContainer(container_, s.Mask, grey)) mask->SetMask(std::move(grey));
  mask->SetSmoothingLevel(std::uint16_t(play.Smoothing));
}

void TPlayvaneForm::Present(const TRect& r) {
  host_.Present(screen_, r);
  TakeInputDuringTransition();
}

void TPlayvaneForm::TakeInputDuringTransition() {
  if (!inTransition_) return;
  // Escape, the close button and the system's request to end are acted on at once, not after
  // a transition that may last many seconds.
  host_.TakeInputDuringTransition(*this);
  // The music fades on while a transition plays.
  if (activated_ && !closed_) musicClock_->Tick(Now());
}

void TPlayvaneForm::NextSlide() {
  slideTimer_ = false;
  try {
    TTransitionEffect& t = transitions_.GetTransition(transitionIndex_);
    // Between frames and while waiting for the next one: the rest of the transition is not
    // waited for once the window is closed.
    TTESdlScreenDevice device(
        screen_,
        [this, &device](const TRect& r) {
          Present(r);
          if (closed_) device.Abort();
        },
        [this, &device] {
          TakeInputDuringTransition();
          if (closed_) device.Abort();
        });
    device.SetBuffers(&transitionBuffers_);
    device.SetClock(clock_);
    device.SetTransition(&t);
    const bool prepared = device.Prepare(wholeArea_ ? screen_.BoundsRect() : transitionRect_);
    inTransition_ = true;
    ++currentSlide_;
    if (PrepareTransition()) {
      ShowCurrentSlide();
    } else if (show_.EventEndShow == 1) {
      BeginImageClick(false);
    } else {
      ClearImage();
    }
    if (prepared) device.Play();
    inTransition_ = false;
    if (closed_) return;
    Present(screen_.BoundsRect());
    if (currentSlide_ >= show_.GetSlideCount()) {
      if (show_.EventEndShow == 0) {
        Close();
      } else if (show_.EventEndShow == 2) {
        if (host_.AskYesNo(PlayerTexts().MSG_REPLAY_SHOW, PlayerTexts().CAPTION_TITLE))
          BeginImageClick(false);
        else
          Close();
      }
    }
  } catch (const std::exception&) {
    // A failed change of slide leaves the show going.
    inTransition_ = false;
  }
}

bool TPlayvaneForm::OpenTrack() {
  // At most once round the list: a track that does not decode is skipped.
  for (std::size_t tries = 0; tries < musicOrder_.size(); ++tries) {
    if (currentTrack_ < 0 || currentTrack_ >= int(musicOrder_.size())) return false;
    const TSoundObject* m = show_.GetMusic(musicOrder_[std::size_t(currentTrack_)]);
    if (m && music_->Open(*m)) return true;
    ++currentTrack_;
    if (currentTrack_ >= int(musicOrder_.size())) {
      if (!show_.RepeatMusic) return false;
      currentTrack_ = 0;
    }
  }
  return false;
}

void TPlayvaneForm::PlayerNotify(bool sender) {
  if (music_->Loaded()) music_->Stop();
  if (!sender || stopped_) return;
  ++currentTrack_;
  if (currentTrack_ >= int(musicOrder_.size())) {
    if (!show_.RepeatMusic || musicOrder_.empty()) return;
    currentTrack_ = 0;
  }
  if (OpenTrack()) music_->Play();
}

void TPlayvaneForm::PlayMusic() {
  if (music_->Loaded()) music_->Play();
}

void TPlayvaneForm::FormActivate() {
  if (!opened_ || activated_) return;
  activated_ = true;
  // The first slide is placed in the window's final size, not in the one it was made with.
  host_.ShowWindow();
  int w = 0, h = 0;
  host_.ClientSize(w, h);
  if (w > 0 && h > 0 && (w != screen_.Width() || h != screen_.Height())) {
    screen_.SetSize(w, h);
    store_->SetTargetSize(w, h);
  }
  TakeReferencePosition();
  ShowCurrentSlide();
  PrepareTransition();
  ComputeImageRect();
  musicClock_->Tick(Now());
  PlayMusic();
  slideTimer_ = show_.AutoMode;
  lastTick_ = Now();
}

void TPlayvaneForm::Tick() {
  if (closed_ || !activated_) return;
  const std::int64_t now = Now();
  musicClock_->Tick(now);
  if (music_->TakeEnded()) PlayerNotify(true);
  SlideTimerTick(now);
  // After the slide clock: a transition may have taken the pointer's time.
  if (!closed_ && cursorTimer_ && Now() >= cursorDeadline_) {
    cursorTimer_ = false;
    if (show_.CursorMode >= 0 && pointerVisible_) {
      pointerVisible_ = false;
      host_.ShowPointer(false);
    }
  }
}

void TPlayvaneForm::SlideTimerTick(std::int64_t now) {
  if (!slideTimer_) return;
  slideTimer_ = false;
  elapsed_ += now - lastTick_;
  if (elapsed_ - nextSwitch_ >= slideTime_) {
    nextSwitch_ += slideTime_ + transitionTime_;
    lastTick_ = Now();
    NextSlide();
    if (closed_) return;
    // The time the transition really took counts, unless the user was just asked.
    if (!(currentSlide_ == 0 && show_.EventEndShow == 2)) elapsed_ += Now() - lastTick_;
  }
  if (!paused_ && !stopped_ && show_.AutoMode) slideTimer_ = true;
  lastTick_ = Now();
}

void TPlayvaneForm::Close() {
  if (closed_) return;
  FormClose();
}

void TPlayvaneForm::FormClose() {
  stopped_ = true;
  closed_ = true;
  slideTimer_ = false;
  musicClock_->StopLoop();
  if (music_->Loaded()) music_->Stop();
}

void TPlayvaneForm::TakeReferencePosition() {
  TPoint p;
  referenceFromHost_ = host_.PointerPosition(p.X, p.Y);
  saverPointer_.TakeReference(referenceFromHost_, p);
}

void TPlayvaneForm::CheckMouseMove(bool force, int x, int y) {
  if (kind_ == TPlayerKind::Screensaver) {
    // Measured where the reference was taken: on the screen when the host told us.
    TPoint p{x, y};
    const bool known = !referenceFromHost_ || host_.PointerPosition(p.X, p.Y);
    if (known && saverPointer_.Closes(p)) {
      Close();
      return;
    }
  }
  const bool moved = !havePointer_ || x != lastX_ || y != lastY_;
  if (show_.CursorMode > 0 && (moved || force)) {
    cursorTimer_ = true;
    cursorDeadline_ = Now() + cursorInterval_;
    if (!pointerVisible_) {
      pointerVisible_ = true;
      host_.ShowPointer(true);
    }
  }
  havePointer_ = true;
  lastX_ = x;
  lastY_ = y;
}

void TPlayvaneForm::MouseMove(int x, int y) {
  if (closed_) return;
  CheckMouseMove(false, x, y);
}

void TPlayvaneForm::FormKeyDown(int key) {
  if (closed_) return;
  if (kind_ == TPlayerKind::Screensaver || key == kKeyEscape) {
    Close();
    return;
  }
  // Not inside a transition: that would start another change of slide inside this one.
  if ((key == kKeySpace || key == kKeyEnter) && !show_.AutoMode && activated_ && !inTransition_) NextSlide();
}

void TPlayvaneForm::ImageClick(int x, int y) {
  if (closed_) return;
  if (kind_ == TPlayerKind::Screensaver) {
    Close();
    return;
  }
  CheckMouseMove(true, x, y);
  if (inTransition_) return;  // the buttons and the next slide wait for the transition's end
  switch (PanelButtonAt(x, y)) {
    case TPanelButton::Begin:
      return BeginImageClick(true);
    case TPanelButton::Play:
      return PlayImageClick();
    case TPanelButton::Pause:
      return PauseImageClick();
    case TPanelButton::Stop:
      return StopImageClick();
    case TPanelButton::End:
      return EndImageClick();
    case TPanelButton::None:
      break;
  }
  if (!PanelRect().IsEmpty() && x >= PanelRect().Left && x < PanelRect().Right && y >= PanelRect().Top &&
      y < PanelRect().Bottom)
    return;  // the panel's background
  if (!show_.AutoMode && activated_) PlayImageClick();
}

void TPlayvaneForm::ImageDblClick() {
  Close();
}

void TPlayvaneForm::Repaint() {
  if (activated_ && !closed_ && !inTransition_) Present(screen_.BoundsRect());
}

void TPlayvaneForm::FormResize(int width, int height) {
  if (width <= 0 || height <= 0 || (width == screen_.Width() && height == screen_.Height())) return;
  screen_.SetSize(width, height);
  if (store_) store_->SetTargetSize(width, height);
  DrawScreen();
  ComputeImageRect();
  Present(screen_.BoundsRect());
}

void TPlayvaneForm::BeginImageClick(bool sender) {
  if (stopped_) return;
  slideTimer_ = false;
  if (show_.BeginPlayMusic) {
    musicClock_->Rewind();
    PlayerNotify(false);
  }
  ResetPlayback(sender);
  ShowCurrentSlide();
  PrepareTransition();
  if (!paused_) {
    lastTick_ = Now();
    slideTimer_ = show_.AutoMode;
    musicClock_->Unpause();
    PlayMusic();
  }
  paused_ = false;
}

void TPlayvaneForm::PlayImageClick() {
  musicClock_->Unpause();
  PlayMusic();
  if (show_.AutoMode) {
    lastTick_ = Now();
    slideTimer_ = true;
  } else {
    NextSlide();
  }
  paused_ = false;
  stopped_ = false;
}

void TPlayvaneForm::PauseImageClick() {
  if (stopped_) return;
  musicClock_->Pause();
  if (paused_) {
    PlayImageClick();
    return;
  }
  slideTimer_ = false;
  paused_ = true;
  if (music_->Loaded()) music_->Pause();
}

void TPlayvaneForm::StopImageClick() {
  slideTimer_ = false;
  paused_ = false;
  stopped_ = true;
  musicClock_->Rewind();
  PlayerNotify(false);
  ResetPlayback(true);
  ShowCurrentSlide();
  PrepareTransition();
}

void TPlayvaneForm::EndImageClick() {
  const int last = show_.GetSlideCount() - 1;
  if (currentSlide_ >= last) return;
  slideTimer_ = false;
  musicClock_->SetFades(show_.GetFadeMode() > 0 ? show_.FaderIn : 0, 0);
  currentSlide_ = last;
  store_->Start(slideOrder_, last, show_.EventEndShow != 0);
  ShowCurrentSlide();
  PrepareTransition();
  if (!paused_ && !stopped_) {
    lastTick_ = Now();
    slideTimer_ = show_.AutoMode;
  }
}

}  // namespace lumetra::player
