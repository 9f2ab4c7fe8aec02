/*
 * Plays a show for a view. TViewScheduler decides which slide comes next, when, with which
 * transition and with which music, and asks its IViewHost to fetch and show frames, run
 * transitions and arm its one timer. State is the position in order_, the kind of timer armed
 * (start delay or slide), and the busy, waiting, paused, stopped and closed flags that gate every
 * input. A change of slide prepares the outgoing transition, advances the position and waits for
 * the new frame if needed. It then plays the transition and re-arms the slide timer, and a close
 * asked for meanwhile happens when the change ends. The free functions build the music playlist,
 * find where the music stands at a given show time, and work out picture and panel geometry.
 */
#include "editor/view/ViewScheduler.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "core/files/vx_ImageUtils.h"
#include "core/lang/NamedTexts.h"
#include "core/model/vx_SlideShow.h"
#include "core/play/SlidePlay.h"
#include "core/services/Notifier.h"
#include "platform/pixels/Rounding.h"
#include "transitions/teBmpMsk.h"

namespace lumetra {

namespace {

bool DiskFileExists(const std::string& path) {
  // The error_code form makes filesystem errors give false instead of throwing; an empty path
  // counts as missing.
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The fades the show uses by its fade mode.
void ShowFades(const TSlideShow& show, int& fadeIn, int& fadeOut) {
  // Mode 0 uses no fades, mode 1 only the fade-in, and mode 2 or more both; negative fader values
  // count as 0.
  const int mode = show.GetFadeMode();
  fadeIn = mode >= 1 ? std::max(show.FaderIn, 0) : 0;
  fadeOut = mode >= 2 ? std::max(show.FaderOut, 0) : 0;
}

double FadeStepOf(int fadeMs) {
  // Percent per clock step: 100 divided by the number of steps in the fade, taking at least one
  // step. A fade shorter than one step therefore changes the volume by 100 at once.
  return 100.0 / std::max(1, fadeMs / player::TMyThread::kStepMs);
}

}  // namespace

// Collects the usable tracks (positive duration, existing file) in project order. If RepeatMusic
// is on, it adds further passes while the total is not longer than the show, up to
// kMaxPlaylistPasses. For example, tracks of 60 s and 90 s in a 400 s show give totals of 150, 300
// and 450 s, so six entries. Without a usable track, one pass is made.
TViewPlaylist BuildViewPlaylist(const TSlideShow& show, std::int64_t showLength, IRandom& random,
                                const std::function<bool(const std::string&)>& fileExists) {
  TViewPlaylist list;
  if (show.GetMusicCount() == 0) return list;
  std::int64_t sum = 0;
  int passes = 0;
  do {
    for (int i = 0; i < show.GetMusicCount(); ++i) {
      const TSoundObject* m = show.GetMusic(i);
      if (!m || m->Duration <= 0 || !fileExists(m->FileName)) continue;
      list.Files.push_back(m->FileName);
      list.Tracks.push_back(i);
      list.Lengths.push_back(m->Duration);
      sum += m->Duration;
    }
    ++passes;
  } while (sum > 0 && sum <= showLength && show.RepeatMusic && passes < kMaxPlaylistPasses);
  // One order is applied to all three lists, so that entry i still matches in Files, Tracks and
  // Lengths.
  if (show.RandomMusic) {
    const std::vector<int> order = BuildPlayOrder(int(list.Files.size()), true, random);
    list.Files = InPlayOrder(list.Files, order);
    list.Tracks = InPlayOrder(list.Tracks, order);
    list.Lengths = InPlayOrder(list.Lengths, order);
  }
  return list;
}

// Lays the entries end to end to find the one playing elapsedMs into the show. With lengths 60000
// and 90000 at 100000, that is entry 1 at offset 40000. Past the end of the list, Play stays
// false.
TMusicStart FindMusicStart(const TViewPlaylist& playlist, std::int64_t elapsedMs, std::int64_t showLength,
                           int fadeIn, int fadeOut) {
  TMusicStart r;
  r.ElapsedMs = std::max<std::int64_t>(elapsedMs, 0);
  if (playlist.Files.empty()) return r;
  // At the show's start, the default track and offset are kept.
  if (elapsedMs <= 0) {
    r.Play = true;
    // A fade of length 0 is no fade: the music starts at full volume.
    r.Volume = fadeIn > 0 ? 0.0 : 100.0;
    return r;
  }
  std::int64_t start = 0;
  for (std::size_t j = 0; j < playlist.Lengths.size(); ++j) {
    const std::int64_t end = start + playlist.Lengths[j];
    if (end > elapsedMs) {
      r.Play = true;
      r.Track = int(j);
      r.OffsetMs = elapsedMs - start;
      break;
    }
    start = end;
  }
  if (!r.Play) return r;
  const std::int64_t left = showLength - elapsedMs;
  // The fade-out branch is tested first: with fadeOut 5000 and 3000 ms left, FadeState becomes 3
  // at volume 60.
  if (fadeOut > 0 && fadeOut >= left) {
    r.FadeState = 3;
    r.Step = FadeStepOf(fadeOut);
    r.Volume = std::clamp(100.0 * double(left) / fadeOut, 0.0, 100.0);
  } else if (fadeIn > 0 && elapsedMs < fadeIn) {
    r.FadeState = 2;
    r.Step = FadeStepOf(fadeIn);
    r.Volume = 100.0 * double(elapsedMs) / fadeIn;
  }
  return r;
}

// Fills the client width first; if that is too tall, it fills the height instead, then centres the
// picture. A 1600x900 picture in 1024x768 gets height 576 and top 96. A non-positive size gives an
// empty rect.
TRect FitViewPicture(int w, int h, int clientW, int clientH) {
  if (w <= 0 || h <= 0 || clientW <= 0 || clientH <= 0) return {};
  int fw = clientW, fh = Round(double(clientW) * h / w);
  if (fh > clientH) {
    fh = clientH;
    fw = std::max(1, Round(double(clientH) * w / h));
  }
  fh = std::max(fh, 1);
  const int left = (clientW - fw) / 2, top = (clientH - fh) / 2;
  return {left, top, left + fw, top + fh};
}

// The client height divided by the show's aspect factor, capped at the client width. With a factor
// of 0.75 and a 1920x1080 client, the result is 1440. Bad inputs fall back to the client width, at
// least 1.
int ViewFrameWidth(int clientW, int clientH, int screenProportion) {
  const double k = ScreenAspectFactor(screenProportion);
  if (clientW <= 0 || clientH <= 0 || k <= 0) return std::max(clientW, 1);
  return std::max(1, std::min(clientW, int(clientH / k)));
}

TRect PlacePlayerPanel(int clientW, int clientH, int panelW, int panelH) {
  // Centred horizontally with its bottom 15 pixels above the client's bottom; nothing clamps it to
  // the client.
  const int left = (clientW - panelW) / 2, top = clientH - panelH - 15;
  return {left, top, left + panelW, top + panelH};
}

// ---- the scheduler

TViewScheduler::TViewScheduler(TSlideShow& show, IViewHost& host, IViewMusic& music,
                               TTransitionList& transitions, IClock& clock, IRandom* random)
    : FileExists(&DiskFileExists),
      show_(show),
      host_(host),
      music_(music),
      transitions_(transitions),
      clock_(clock),
      ownRandom_(random ? nullptr : std::make_unique<TRandom>()),
      random_(random ? *random : *ownRandom_) {
  // The music clock sets the player's volume through this callback. Its failures reach
  // OnClockFailure when one is set and are dropped otherwise.
  musicClock_ = std::make_unique<player::TMyThread>([this](int v) { music_.SetVolume(v); }, clock_);
  musicClock_->OnFailure = [this](std::exception_ptr e) {
    if (OnClockFailure) OnClockFailure(e);
  };
}

TViewScheduler::~TViewScheduler() {
  // Stopped before the members the clock calls back into are destroyed.
  musicClock_->StopLoop();
}

int TViewScheduler::SlideCount() const {
  return show_.GetSlideCount();
}

void TViewScheduler::BuildOrder() {
  order_ = BuildPlayOrder(SlideCount(), show_.RandomSlides, random_);
}

void TViewScheduler::Start(int slideIndex) {
  // The show's length first: the music list repeats its passes up to it.
  showLength_ = show_.GetSlideStartTime(-1);
  // Order and playlist are built once, so every restart keeps the same shuffled order. A
  // slideIndex that is not in the order leaves position_ unchanged.
  if (!initialised_) {
    BuildOrder();
    playlist_ = BuildViewPlaylist(show_, showLength_, random_, FileExists);
    trackIndex_ = 0;
    initialised_ = true;
  }
  if (slideIndex == -1) {
    position_ = 0;
  } else {
    const auto it = std::find(order_.begin(), order_.end(), slideIndex);
    if (it != order_.end()) position_ = int(it - order_.begin());
  }
  host_.StartFrames(order_, position_);
  transitionIndex_ = 1;
  wholeView_ = false;
  int fadeIn = 0, fadeOut = 0;
  ShowFades(show_, fadeIn, fadeOut);
  musicClock_->SetFades(fadeIn, fadeOut);
  musicClock_->SetTotalTime(showLength_);
  // The music is placed at the start position when it begins with the show, when nothing is open
  // yet, or after a stop; otherwise the open track is left alone.
  if (show_.BeginPlayMusic || !music_.HasFile() || stopRequested_) StartMusicAt();
}

void TViewScheduler::Activate() {
  // Runs once. It shows the first frame (waiting for it if needed), prepares that frame's
  // transition, and arms the start delay, after which PlayLoop starts the music and the slide
  // timer.
  if (activated_ || closed_) return;
  activated_ = true;
  ShowCurrentFrame([this] {
    PrepareTransition();
    ArmPlayLoop();
  });
}

// then runs at once if the frame is there. Otherwise it waits in afterFrame_ until FrameNews, and
// a failure closes the view.
void TViewScheduler::ShowCurrentFrame(std::function<void()> then) {
  switch (host_.ShowNextFrame()) {
    case IViewHost::TFrame::Shown:
      if (then) then();
      return;
    case IViewHost::TFrame::Pending:
      waiting_ = true;
      afterFrame_ = std::move(then);
      host_.ShowWaiting(true);
      return;
    case IViewHost::TFrame::Failed:
      break;
  }
  // The slide server client has told the user why.
  stopRequested_ = true;
  Close();
}

void TViewScheduler::FrameNews() {
  // Ignored unless a frame is awaited, and a Pending answer keeps the wait. The continuation is
  // moved out before it runs, so a new wait it starts can store its own.
  if (!waiting_ || closed_) return;
  const IViewHost::TFrame r = host_.ShowNextFrame();
  if (r == IViewHost::TFrame::Pending) return;
  waiting_ = false;
  std::function<void()> then = std::move(afterFrame_);
  afterFrame_ = nullptr;
  host_.ShowWaiting(false);
  if (r == IViewHost::TFrame::Shown) {
    if (then) then();
    return;
  }
  stopRequested_ = true;
  Close();
}

// Sets up the transition leading away from the slide at position_: display time, effect, duration,
// passes and mask. It returns false past the end of the order. wholeView_ stays false only when
// this slide and the next are both enabled, or for the last slide when it is enabled and
// EventEndShow is 1, which loops to the first slide.
bool TViewScheduler::PrepareTransition() {
  const int count = SlideCount();
  if (position_ < 0 || position_ >= count || position_ >= int(order_.size())) return false;
  const TSlide* s = show_.GetSlide(order_[std::size_t(position_)]);
  if (!s) return false;
  if (position_ < count - 1) {
    const TSlide* next = show_.GetSlide(order_[std::size_t(position_ + 1)]);
    wholeView_ = !(s->Enabled && next && next->Enabled);
  } else {
    wholeView_ = !s->Enabled || show_.EventEndShow != 1;
  }
  // -1 is any entry but the mask transition; a number from a damaged project is taken the same way.
  const TSlidePlay play = PlanSlidePlay(*s, show_, random_, ShowPlayRules);
  displayTime_ = play.DisplayMs;
  transitionIndex_ = play.Effect;
  TTransitionEffect& t = transitions_.GetTransition(transitionIndex_);
  // The cut: its time is shown as part of the slide.
  transitionTime_ = play.TransitionMs;
  t.Milliseconds = transitionTime_;
  t.PassSetting = play.TwoPasses ? teTwoPasses : teOnePass;
  if (play.Mask != -1)
    if (auto* mask = dynamic_cast<TBmpMaskTransition*>(&t))
      LoadSlideMask(*mask, play.Mask, MasksFolder, &LoadMaskBitmap);
  return true;
}

// Marks a change of slide for its scope. On leaving, a Close asked for during the change is
// carried out.
TViewScheduler::TBusy::TBusy(TViewScheduler& s) : s_(s) {
  s_.busy_ = true;
}

TViewScheduler::TBusy::~TBusy() {
  s_.busy_ = false;
  if (s_.closeAfterBusy_) {
    s_.closeAfterBusy_ = false;
    s_.Close();
  }
}

void TViewScheduler::NextSlide(std::function<void()> after) {
  if (busy_ || waiting_ || closed_) return;
  TBusy guard(*this);

  // Clamped so that an index outside the list still picks a transition.
  TTransitionEffect& a =
      transitions_.GetTransition(std::clamp(transitionIndex_, 0, transitions_.GetTransitionCount() - 1));
  bool prepared = false;
  try {
    // The host prepares the transition before position_ moves and before the next frame is
    // requested.
    prepared = host_.PrepareTransition(a, wholeView_);
  } catch (const std::exception&) {
    prepared = false;  // the picture then changes without a transition
  }
  ++position_;
  // The rest follows the new frame, at once when it is fetched already.
  auto finish = [this, prepared, after = std::move(after)] { FinishSlideChange(prepared, after); };
  if (PrepareTransition()) {
    ShowCurrentFrame(std::move(finish));
  } else if (show_.EventEndShow == 1) {
    RestartAtFirst(std::move(finish));
  } else {
    host_.ClearImage();
    finish();
  }
}

void TViewScheduler::FinishSlideChange(bool prepared, const std::function<void()>& after) {
  // Still inside NextSlide when the frame was there; after a wait, a change of slide of its own.
  std::optional<TBusy> guard;
  if (!busy_) guard.emplace(*this);
  if (prepared) {
    try {
      host_.PlayTransition();
    } catch (const std::exception&) {
      // A failed run has uncovered the picture, which shows the new slide.
    }
  }
  // A close asked for during the transition ends the change here, before any restart or new
  // arming.
  if (closeAfterBusy_ || closed_) return;
  if (position_ >= SlideCount()) {
    // With EventEndShow 2 the user is asked whether to play again; a no, or any other end event,
    // closes the view.
    if (show_.EventEndShow == 2 && host_.AskReplay()) {
      RestartAtFirst(after);
      return;
    }
    stopRequested_ = true;
    Close();
    return;
  }
  if (after) after();
}

void TViewScheduler::RestartAtFirst(std::function<void()> then) {
  position_ = 0;
  // Every round shows the first slide with its own time and transition.
  PrepareTransition();
  // Music restarts from the show's start only when the show begins with music.
  ShowCurrentFrame([this, then = std::move(then)] {
    if (show_.BeginPlayMusic) {
      StartMusicAt();
      PlayMusic();
    }
    if (then) then();
  });
}

// Show time before a position, in play order: each earlier slide's display time plus effect time,
// with missing slides adding nothing. Slides of 5000+1000 and 4000+500 give 10500 for position 2.
std::int64_t TViewScheduler::StartOfPosition(int position) const {
  std::int64_t before = 0;
  for (int i = 0; i < position && i < int(order_.size()); ++i)
    if (const TSlide* s = show_.GetSlide(order_[std::size_t(i)]))
      before += std::int64_t(show_.SlideDisplayTime(*s)) + show_.SlideEffectTime(*s);
  return before;
}

void TViewScheduler::StartMusicAt() {
  // Places the music at the show time of position_. The clock gets the elapsed time even when no
  // entry plays there. Otherwise the volume, fade and entry are set and the file is opened, then
  // moved to the offset if it opened stopped.
  if (playlist_.Files.empty()) return;
  const std::int64_t before = StartOfPosition(position_);
  int fadeIn = 0, fadeOut = 0;
  ShowFades(show_, fadeIn, fadeOut);
  const TMusicStart start = FindMusicStart(playlist_, before, showLength_, fadeIn, fadeOut);
  musicClock_->SetElapsed(start.ElapsedMs);
  if (!start.Play) return;
  musicClock_->SetVolume(start.Volume);
  musicClock_->SetFade(start.FadeState, start.Step);
  trackIndex_ = start.Track;
  std::string error;
  try {
    // Kept by the player until the track opens, so that a fade-in starts silent.
    music_.SetVolume(Round(start.Volume));
    if (music_.Open(playlist_.Files[std::size_t(trackIndex_)], error) && music_.Stopped() &&
        start.OffsetMs > 0)
      music_.SetPosition(start.OffsetMs);
  } catch (const std::exception&) {
    // Failures of the music player here are ignored: the show goes on.
  }
}

void TViewScheduler::PlayMusic() {
  try {
    if (music_.HasFile()) music_.Play();
  } catch (const std::exception&) {
  }
}

void TViewScheduler::NextTrack() {
  // Past the last entry the music ends unless RepeatMusic is on. An open failure is reported
  // together with the player's error text.
  if (closed_) return;
  try {
    if (music_.HasFile()) music_.Stop();
  } catch (const std::exception&) {
  }
  ++trackIndex_;
  if (trackIndex_ >= int(playlist_.Files.size())) {
    if (!show_.RepeatMusic || playlist_.Files.empty()) return;
    trackIndex_ = 0;
  }
  std::string error;
  bool opened = false;
  try {
    opened = music_.Open(playlist_.Files[std::size_t(trackIndex_)], error);
    if (opened) music_.Play();
  } catch (const std::exception& e) {
    opened = false;
    error = e.what();
  }
  if (!opened) host_.ReportError(MSG_NOT_OPEN_MUSIC + "\r\n(" + error + ")");
}

// ---- timing

void TViewScheduler::ArmPlayLoop() {
  // The old due time and held remainder are cleared so neither is reused after the start delay.
  timer_ = TTimer::PlayLoop;
  slideDue_ = -1;
  heldRemaining_ = -1;
  host_.ArmTimer(kStartDelayMs);
}

// slideDue_ keeps the absolute due time, so MainTimer can re-arm for the remainder after an early
// tick, and a pause can keep what is left.
void TViewScheduler::ArmSlide(std::int64_t ms) {
  ms = std::max<std::int64_t>(ms, 0);
  timer_ = TTimer::Slide;
  slideDue_ = Now() + ms;
  heldRemaining_ = -1;
  host_.ArmTimer(ms);
}

void TViewScheduler::HoldSlideTimer() {
  // Due at 12000 and paused at 9500, heldRemaining_ becomes 2500, which PlayImageClick re-arms.
  if (timer_ == TTimer::Slide) heldRemaining_ = std::max<std::int64_t>(slideDue_ - Now(), 0);
  timer_ = TTimer::None;
  slideDue_ = -1;
  host_.CancelTimer();
}

void TViewScheduler::PlayLoop() {
  stopRequested_ = false;
  paused_ = false;
  // The clock's thread is started on first use, and only if MusicClockThread is set.
  if (MusicClockThread && !musicClock_->Started()) musicClock_->Start();
  musicClock_->Unpause();
  PlayMusic();
  if (show_.AutoMode && position_ < SlideCount()) ArmSlide(displayTime_);
}

void TViewScheduler::MainTimer() {
  if (closed_) return;
  if (busy_ || waiting_) {
    // Only something that ran the event loop inside a change of slide gets here: try again later.
    if (timer_ != TTimer::None) host_.ArmTimer(kStartDelayMs);
    return;
  }
  const TTimer fired = timer_;
  timer_ = TTimer::None;
  if (fired == TTimer::PlayLoop) {
    PlayLoop();
    return;
  }
  // Only a slide timer changes the slide, and only while the view is neither paused nor stopped.
  if (fired != TTimer::Slide || paused_ || stopRequested_) return;
  const std::int64_t now = Now();
  if (now < slideDue_) {
    ArmSlide(slideDue_ - now);
    return;
  }
  slideDue_ = -1;
  const int nominal = transitionTime_;
  const std::int64_t before = Now();
  // The next display time is corrected by how far the change ran over or under its nominal
  // transition time. With a nominal 1000 ms and 1300 ms taken, the next slide shows 300 ms less.
  NextSlide([this, nominal, before] {
    if (closed_ || stopRequested_ || paused_) return;
    std::int64_t taken = Now() - before;
    // The time the user spent answering the question does not shorten the first slide.
    if (position_ == 0 && show_.EventEndShow == 2) taken = nominal;
    displayTime_ += nominal - taken;
    if (show_.AutoMode && position_ < SlideCount()) ArmSlide(displayTime_);
  });
}

// ---- input

void TViewScheduler::Close() {
  // During a change of slide, the close waits for TBusy to end.
  if (closed_) return;
  stopRequested_ = true;
  if (busy_) {
    closeAfterBusy_ = true;
    return;
  }
  closed_ = true;
  // A frame still awaited is not shown any more, nor is anything that was to follow it done.
  if (waiting_) {
    waiting_ = false;
    afterFrame_ = nullptr;
    host_.ShowWaiting(false);
  }
  timer_ = TTimer::None;
  slideDue_ = -1;
  host_.CancelTimer();
  host_.CloseView();
}

// Called as the window closes. Unlike Close, it does not ask the host to close, and it stops the
// music clock and the music.
void TViewScheduler::Closing() {
  stopRequested_ = true;
  closed_ = true;
  waiting_ = false;
  afterFrame_ = nullptr;
  timer_ = TTimer::None;
  host_.CancelTimer();
  musicClock_->StopLoop();
  try {
    if (music_.HasFile()) music_.Stop();
  } catch (const std::exception&) {
  }
}

void TViewScheduler::KeyDown(bool escape) {
  if (closed_) return;
  if (escape) {
    Close();
    return;
  }
  // While a frame is awaited, other keys are ignored; in auto mode they never advance the show.
  if (waiting_) return;
  if (!show_.AutoMode && position_ < SlideCount()) NextSlide();
}

void TViewScheduler::ImageClick() {
  if (closed_ || waiting_) return;
  if (!show_.AutoMode && position_ < SlideCount()) NextSlide();
}

void TViewScheduler::DoubleClick() {
  Close();
}

void TViewScheduler::StopImageClick() {
  if (busy_ || waiting_ || closed_) return;
  RewindToFirst(nullptr);
}

// Stops everything and restarts at the first slide through Start(-1), which also re-places the
// music because stopRequested_ is set.
void TViewScheduler::RewindToFirst(std::function<void()> then) {
  stopRequested_ = true;
  timer_ = TTimer::None;
  slideDue_ = -1;
  heldRemaining_ = -1;
  host_.CancelTimer();
  musicClock_->Rewind();
  Start(-1);
  ShowCurrentFrame([this, then = std::move(then)] {
    PrepareTransition();
    if (then) then();
  });
}

void TViewScheduler::BeginImageClick() {
  if (busy_ || waiting_ || closed_) return;
  RewindToFirst([this] {
    // A paused view is left still but is no longer marked paused.
    if (!paused_) ArmPlayLoop();
    paused_ = false;
  });
}

void TViewScheduler::PauseImageClick() {
  if (busy_ || waiting_ || closed_) return;
  // The clock is paused in both cases; a second press resumes through PlayImageClick, which
  // unpauses it.
  musicClock_->Pause();
  if (paused_) {
    PlayImageClick();
    return;
  }
  paused_ = true;
  HoldSlideTimer();
  try {
    if (music_.Playing()) music_.Pause();
  } catch (const std::exception&) {
  }
}

void TViewScheduler::PlayImageClick() {
  if (busy_ || waiting_ || closed_) return;
  // In manual mode, Play resumes the music and advances one slide. In auto mode, a stopped view
  // starts again from the start delay, and a paused one resumes the music and the held remainder.
  if (!show_.AutoMode) {
    musicClock_->Unpause();
    PlayMusic();
    paused_ = false;
    if (position_ < SlideCount()) NextSlide();
    return;
  }
  if (stopRequested_) {
    ArmPlayLoop();
  } else if (paused_) {
    musicClock_->Unpause();
    PlayMusic();
    if (heldRemaining_ >= 0) ArmSlide(heldRemaining_);
  }
  paused_ = false;
}

void TViewScheduler::EndImageClick() {
  // Jumps to the last slide and restarts the frames there. Play resumes only if it was running,
  // not paused, and in auto mode.
  if (busy_ || waiting_ || closed_ || SlideCount() == 0) return;
  const bool wasStopped = stopRequested_;
  stopRequested_ = true;
  timer_ = TTimer::None;
  slideDue_ = -1;
  heldRemaining_ = -1;
  host_.CancelTimer();
  musicClock_->Rewind();
  position_ = SlideCount() - 1;
  // The music clock keeps to the show's time, so the fade-out still ends with the show.
  musicClock_->SetElapsed(StartOfPosition(position_));
  host_.StartFrames(order_, position_);
  ShowCurrentFrame([this, wasStopped] {
    PrepareTransition();
    if (!paused_ && !wasStopped && show_.AutoMode) ArmPlayLoop();
  });
}

}  // namespace lumetra
