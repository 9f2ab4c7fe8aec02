#include "editor/preview/PreviewPlayer.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "core/lang/NamedTexts.h"
#include "core/model/vx_SlideShow.h"
#include "core/play/SlidePlay.h"
#include "core/services/Notifier.h"
#include "platform/pixels/Rounding.h"
#include "platform/playback/vx_threadtimer.h"
#include "transitions/TransEff.h"

namespace lumetra {

namespace {

// A show of very short tracks repeated over a long show would make an endless list.
constexpr std::size_t kMaxMusicEntries = 10000;

bool DefaultFileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

TPreviewMusicList BuildPreviewMusicList(const TSlideShow& show,
                                        const std::function<bool(const std::string&)>& fileExists,
                                        IRandom& random) {
  TPreviewMusicList list;
  const std::int64_t total = show.GetSlideStartTime(-1);
  std::int64_t sum = 0;
  if (show.GetMusicCount() > 0) {
    // One more pass is made when the music is exactly as long as the show.
    do {
      for (int i = 0; i < show.GetMusicCount() && list.Files.size() < kMaxMusicEntries; ++i) {
        const TSoundObject* track = show.GetMusic(i);
        if (!track || track->Duration <= 0 || !fileExists(track->FileName)) continue;
        list.Files.push_back(track->FileName);
        list.Tracks.push_back(i);
        sum += track->Duration;
      }
    } while (sum > 0 && sum <= total && show.RepeatMusic && list.Files.size() < kMaxMusicEntries);
  }
  if (show.RandomMusic) {
    const std::vector<int> order = BuildPlayOrder(int(list.Files.size()), true, random);
    list.Files = InPlayOrder(list.Files, order);
    list.Tracks = InPlayOrder(list.Tracks, order);
  }
  return list;
}

TMusicSeek SeekPreviewMusic(const TSlideShow& show, const TPreviewMusicList& music,
                            const std::vector<int>& order, int position) {
  TMusicSeek seek;
  std::int64_t c = 0;
  for (int i = 0; i < position && i < int(order.size()); ++i) {
    const TSlide* s = show.GetSlide(order[std::size_t(i)]);
    if (!s) continue;
    c += std::int64_t(show.SlideDisplayTime(*s)) + show.SlideEffectTime(*s);
  }
  seek.Elapsed = c;
  if (music.Files.empty()) return seek;
  const bool fading = show.GetFadeMode() > 0;
  if (c == 0) {
    seek.Index = 0;
    seek.Volume = fading ? 0 : 100;
    return seek;
  }
  std::int64_t start = 0;
  for (std::size_t j = 0; j < music.Files.size(); ++j) {
    const TSoundObject* track = show.GetMusic(music.Tracks[j]);
    const std::int64_t end = start + (track ? std::max<std::int64_t>(track->Duration, 0) : 0);
    if (end > c) {
      seek.Index = int(j);
      seek.Offset = c - start;
      break;
    }
    start = end;
  }
  if (seek.Index < 0 || !fading) return seek;
  const std::int64_t showLength = show.GetSlideStartTime(-1);
  if (show.FaderOut > 0 && show.FaderOut >= showLength - c) {
    seek.FadeState = 3;
    seek.Volume = 100.0 - double(c + show.FaderOut - showLength) / show.FaderOut * 100.0;
  } else if (show.FaderIn > 0 && c < show.FaderIn) {
    seek.FadeState = 2;
    seek.Volume = double(c) / show.FaderIn * 100.0;
  }
  seek.Volume = std::clamp(seek.Volume, 0.0, 100.0);
  return seek;
}

bool PlanPreviewSlide(const TSlideShow& show, const std::vector<int>& order, int position, IRandom& random,
                      TPreviewSlidePlan& plan) {
  if (position < 0 || position >= int(order.size()) || position >= show.GetSlideCount()) return false;
  const TSlide* s = show.GetSlide(order[std::size_t(position)]);
  if (!s) return false;
  // A number outside the table (a damaged project) plays the cut.
  const TSlidePlay play = PlanSlidePlay(*s, show, random, PreviewPlayRules);
  plan = TPreviewSlidePlan{};
  plan.Slide = order[std::size_t(position)];
  plan.Duration = play.DisplayMs;
  plan.Effect = play.Effect;
  plan.EffectDuration = play.TransitionMs;
  // The transition plays a fifth longer than the clock reserves for it.
  plan.TransitionMs = Round(play.EffectMs * 1.2);
  plan.TwoPasses = play.TwoPasses;
  plan.Mask = play.Mask;
  return true;
}

// --- the player

TPreviewPlayer::TPreviewPlayer(TSlideShow& show, IPreviewHost& host, IPreviewScreen& screen,
                               IPreviewMusic& music,
                               std::function<std::unique_ptr<IPreviewFrames>()> makeFrames, IClock& clock,
                               IRandom& random)
    : FileExists(&DefaultFileExists),
      show_(show),
      host_(host),
      screen_(screen),
      music_(music),
      makeFrames_(std::move(makeFrames)),
      clock_(clock),
      random_(random) {}

TPreviewPlayer::~TPreviewPlayer() {
  // The clock thread talks to the music: it ends first.
  if (musicClock_) musicClock_->StopLoop();
}

void TPreviewPlayer::Start() {
  if (state_ == TState::Paused) {
    Resume();
    return;
  }
  if (state_ != TState::Stopped || show_.GetSlideCount() == 0) return;
  StartFresh();
}

void TPreviewPlayer::StartFresh() {
  const int count = show_.GetSlideCount();
  order_ = BuildPlayOrder(count, show_.RandomSlides, random_);
  musicList_ = BuildPreviewMusicList(show_, FileExists, random_);
  musicIndex_ = 0;
  const int selected = host_.SelectedIndex();
  startSelection_ = selected;
  // Without a selection the show starts at its first slide.
  playPosition_ = selected >= 0 && selected < count ? selected : 0;
  state_ = TState::Starting;
  host_.PlayingChanged(true);
  try {
    frames_ = makeFrames_();
    if (!frames_ || !frames_->Start(order_, playPosition_, screen_.FrameWidth())) {
      Abandon();
      return;
    }
    host_.SelectFrame(order_[std::size_t(playPosition_)]);
    slideStart_ = show_.GetSlideStartTime(playPosition_);
    showLength_ = show_.GetSlideStartTime(-1);
    playTime_ = slideStart_;
    seek_ = SeekPreviewMusic(show_, musicList_, order_, playPosition_);
    if (!PlanPreviewSlide(show_, order_, playPosition_, random_, plan_)) {
      Abandon();
      return;
    }
  } catch (const std::exception& e) {
    Abandon();
    host_.Message(e.what(), MB_ICONERROR);
    return;
  }
  FrameEvent();
}

void TPreviewPlayer::FinishStart() {
  // Each run has a clock of its own: no fade state is left over from an earlier run.
  if (UseMusicClock) {
    musicClock_ = std::make_unique<player::TMyThread>([this](int percent) { music_.SetVolume(percent); });
    musicClock_->OnFailure = OnClockFailure;
    musicClock_->SetTotalTime(showLength_);
    musicClock_->SetFades(show_.FaderEnabled ? show_.FaderIn : 0, show_.FaderEnabled ? show_.FaderOut : 0);
    musicClock_->Seek(seek_.Elapsed, seek_.FadeState, seek_.Volume);
  }
  StartMusicAt(seek_);
  if (musicClock_) musicClock_->Start();
  state_ = TState::Showing;
  host_.SetPositionText(playTime_);
  lastTick_ = Now();
  host_.SetTimer(true);
}

void TPreviewPlayer::StartMusicAt(const TMusicSeek& seek) {
  if (seek.Index < 0 || seek.Index >= int(musicList_.Files.size())) return;
  musicIndex_ = seek.Index;
  std::string error;
  // A track that does not open here leaves the preview silent; its error shows when the list
  // moves on to it again.
  if (!music_.Open(musicList_.Files[std::size_t(musicIndex_)], error)) return;
  music_.SetVolume(std::clamp(Round(seek.Volume), 0, 100));
  if (seek.Offset > 0) music_.SetPosition(seek.Offset);
  music_.Play();
}

void TPreviewPlayer::Resume() {
  state_ = pausedFrom_;
  host_.PlayingChanged(true);
  lastTick_ = Now();
  if (playPosition_ >= show_.GetSlideCount()) {
    // Paused during the last transition: the show is over.
    Stop(true);
    return;
  }
  if (musicClock_) {
    musicClock_->SetElapsed(playTime_);
    musicClock_->Unpause();
  }
  if (music_.Paused()) music_.Play();
  if (state_ == TState::WaitingFrame)
    FrameEvent();
  else
    host_.SetTimer(true);
}

void TPreviewPlayer::Pause() {
  if (state_ == TState::Paused) {
    Resume();
    return;
  }
  if (state_ != TState::Showing && state_ != TState::WaitingFrame) return;
  pausedFrom_ = state_;
  state_ = TState::Paused;
  if (musicClock_) musicClock_->Pause();
  host_.PlayingChanged(false);
  host_.SetTimer(false);
  if (screen_.TransitionActive()) {
    screen_.AbortTransition();
    transitionPrepared_ = false;
    cutDue_ = -1;
    // The next slide gets its whole time after the pause.
    playTime_ = show_.GetSlideStartTime(playPosition_);
    slideStart_ = playTime_;
    host_.SetPositionText(playTime_);
  }
  if (music_.Playing()) music_.Pause();
}

void TPreviewPlayer::Stop(bool reselect) {
  if (state_ == TState::Stopped) return;
  state_ = TState::Stopped;
  if (musicClock_) {
    musicClock_->StopLoop();
    musicClock_.reset();
  }
  if (screen_.TransitionActive()) screen_.AbortTransition();
  transitionPrepared_ = false;
  cutDue_ = -1;
  host_.SetTimer(false);
  StopMusic();
  screen_.SetActive(false);
  const int count = show_.GetSlideCount();
  if (reselect && startSelection_ >= 0 && startSelection_ < count) host_.ShowSlide(startSelection_);
  playPosition_ = count;
  musicIndex_ = show_.GetMusicCount();
  // Ends the server (once its call in progress, if any, has returned).
  if (inFrameCall_)
    retiredFrames_ = std::move(frames_);
  else
    frames_.reset();
  host_.PlayingChanged(false);
}

void TPreviewPlayer::Abandon() {
  // Nothing of a failed start stays: no server, no clock, no music, the controls back.
  Stop(false);
}

void TPreviewPlayer::Tick() {
  if (state_ != TState::Showing) return;
  host_.SetTimer(false);
  if (cutDue_ >= 0 && Now() >= cutDue_) {
    cutDue_ = -1;
    if (transitionPrepared_) screen_.ExecuteTransition();
  }
  playTime_ += Now() - lastTick_;
  const int count = show_.GetSlideCount();
  // Past the last slide only the closing transition is left; its end stops the preview.
  if (playPosition_ < count && playTime_ - slideStart_ >= plan_.Duration) {
    slideStart_ += plan_.Duration + plan_.EffectDuration;
    lastTick_ = Now();
    Advance();
    if (state_ != TState::Showing) return;  // waiting for the frame, or stopped
    playTime_ += Now() - lastTick_;
  }
  host_.SetPositionText(playTime_);
  lastTick_ = Now();
  host_.SetTimer(true);
}

void TPreviewPlayer::Advance() {
  // The transition that follows a slide is the one chosen for it, with its own timing.
  try {
    transitionPrepared_ = screen_.PrepareTransition(plan_);
  } catch (const std::exception&) {
    transitionPrepared_ = false;
  }
  preparedEffect_ = plan_.Effect;
  ++playPosition_;
  TPreviewSlidePlan next;
  nextPlanned_ = PlanPreviewSlide(show_, order_, playPosition_, random_, next);
  if (!nextPlanned_) {
    // The show ends with a transition to an empty picture.
    screen_.Clear();
    if (transitionPrepared_)
      ExecuteTransition();
    else
      Stop(true);
    return;
  }
  plan_ = next;
  state_ = TState::WaitingFrame;
  FrameEvent();
}

void TPreviewPlayer::ShowNextFrame(const TBitmap32& frame) {
  screen_.ShowFrame(frame);
  host_.SelectFrame(order_[std::size_t(playPosition_)]);
  state_ = TState::Showing;
  if (transitionPrepared_) ExecuteTransition();
}

void TPreviewPlayer::ExecuteTransition() {
  // The old picture stays a moment longer before the cut; the clock's ticks play it then.
  if (preparedEffect_ == CutEffectIndex) {
    cutDue_ = Now() + CutWaitMs;
    return;
  }
  screen_.ExecuteTransition();
}

void TPreviewPlayer::FrameEvent() {
  const bool pausedWaiting = state_ == TState::Paused && pausedFrom_ == TState::WaitingFrame;
  if (state_ == TState::Buffering) {
    if (frames_->NextReady()) FinishStart();
    return;
  }
  if (state_ != TState::Starting && state_ != TState::WaitingFrame && !pausedWaiting) return;
  // The client may tell the user something (a lost server) in a message box, whose event loop
  // can bring this call back, or a stop: the client stays alive until its call has returned.
  if (inFrameCall_) return;
  TBitmap32 frame;
  IPreviewFrames::TResult r = IPreviewFrames::TResult::Failed;
  inFrameCall_ = true;
  try {
    r = frames_->TryNextSlide(frame);
  } catch (const std::exception&) {
    r = IPreviewFrames::TResult::Failed;
  }
  inFrameCall_ = false;
  retiredFrames_.reset();
  if (state_ == TState::Stopped) return;
  if (r == IPreviewFrames::TResult::Pending) return;
  if (r == IPreviewFrames::TResult::Failed) {
    // The client has told the user that the server is lost.
    if (state_ == TState::Starting)
      Abandon();
    else
      Stop(true);
    return;
  }
  if (state_ == TState::Starting) {
    screen_.ShowFrame(frame);
    screen_.SetActive(true);
    // The clock starts once the server is a frame ahead, so that the first slide change does not
    // wait for the server's drawing while it is still building its lead.
    if (playPosition_ + 1 < int(order_.size()) && !frames_->NextReady()) {
      state_ = TState::Buffering;
      return;
    }
    FinishStart();
    return;
  }
  if (pausedWaiting) {
    // Paused while the frame was on its way: it shows now, without the aborted transition.
    screen_.ShowFrame(frame);
    host_.SelectFrame(order_[std::size_t(playPosition_)]);
    pausedFrom_ = TState::Showing;
    return;
  }
  ShowNextFrame(frame);
  // The wait counts as play time, as any time a step takes.
  playTime_ += Now() - lastTick_;
  host_.SetPositionText(playTime_);
  lastTick_ = Now();
  host_.SetTimer(true);
}

void TPreviewPlayer::TransitionEnded() {
  transitionPrepared_ = false;
  if (state_ == TState::Stopped) return;
  if (playPosition_ >= show_.GetSlideCount()) Stop(true);
}

void TPreviewPlayer::MusicEnded() {
  if (state_ == TState::Stopped) return;
  PlayNextMusic(true, -1);
}

void TPreviewPlayer::StopMusic() {
  PlayNextMusic(false, -1);
}

void TPreviewPlayer::PlayNextMusic(bool advance, std::int64_t positionMs) {
  music_.Stop();
  if (!advance || musicList_.Files.empty()) return;
  ++musicIndex_;
  if (musicIndex_ >= int(musicList_.Files.size())) {
    if (!show_.RepeatMusic) return;
    musicIndex_ = 0;
  }
  std::string error;
  if (!music_.Open(musicList_.Files[std::size_t(musicIndex_)], error)) {
    host_.Message(MSG_NOT_OPEN_MUSIC + "\r\n(" + error + ")", MB_ICONERROR);
    return;
  }
  if (positionMs > 0) music_.SetPosition(positionMs);
  music_.Play();
}

}  // namespace lumetra
