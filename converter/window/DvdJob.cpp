/*
 * Runs one DVD pipeline on a thread of its own and connects it to the window. Start records the
 * show, transitions and burner and resets every progress atomic. Run builds the pipeline on the
 * new thread and turns its callbacks into those atomics and the preview keeper, and Progress reads
 * them back without a lock. The result is written only on the job's thread and is read after Wait
 * has joined it. AskOnOwnerThread lets the job's thread block on a question asked on the window's
 * thread.
 */
#include "converter/window/DvdJob.h"

#include <QObject>
#include <exception>
#include <future>
#include <new>

#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/ui/QtUiPoster.h"

namespace lumetra {

TDvdConvertJob::~TDvdConvertJob() {
  RequestStop();
  Wait();
}

void TDvdConvertJob::Start(TSlideShow& show, TTransitionList& transitions, IDvdBurner& burner, TDvdJob job) {
  // A thread that has ended but has not been joined also blocks a new start, so Wait must run
  // between two runs.
  if (running_.load() || thread_.joinable()) return;
  show_ = &show;
  transitions_ = &transitions;
  burner_ = &burner;
  stop_ = false;
  started_ = false;
  stage_ = 0;
  share_ = 0;
  audioConverting_ = false;
  audioProgress_ = 0;
  result_ = TDvdResult();
  preview_.Reset();
  running_ = true;
  thread_ = std::thread(&TDvdConvertJob::Run, this, std::move(job));
}

void TDvdConvertJob::Wait() {
  if (thread_.joinable()) thread_.join();
}

void TDvdConvertJob::Run(TDvdJob job) {
  TKeptMessages messages;
  try {
    TDvdPipeline pipeline(*show_, *transitions_, *burner_);
    pipeline.StopConverting = &stop_;
    // The missing files were listed by the window before the start.
    pipeline.Notifier = &messages;
    pipeline.OnProgress = [this](TDvdStage stage, double share) {
      stage_ = int(stage);
      share_ = share;
      started_ = true;
      // Any stage other than the title video means the audio part is over.
      if (stage != TDvdStage::dsTitleVideo) audioConverting_ = false;
    };
    pipeline.OnAudioProgress = [this](double percent) {
      audioConverting_ = true;
      audioProgress_ = percent;
    };
    pipeline.OnFrame = [this](const TBitmap32& frame) {
      audioConverting_ = false;
      preview_.Keep(frame);
    };
    if (OnRetryDisc) pipeline.OnRetryDisc = OnRetryDisc;
    result_ = pipeline.Run(job);
  } catch (const std::bad_alloc&) {
    result_.Outcome = TDvdOutcome::doFailed;
    result_.Error = MSG_DVD_ERROR + "\r\n" + MSG_OUT_OF_RESOURCES;
  } catch (const std::exception& e) {
    result_.Outcome = TDvdOutcome::doFailed;
    result_.Error = MSG_DVD_ERROR + "\r\n" + e.what();
  }
  // A pipeline that finishes while a stop was asked counts as stopped.
  if (result_.Outcome == TDvdOutcome::doDone && stop_.load()) result_.Outcome = TDvdOutcome::doStopped;
  // Cleared before OnFinished, so the finished handler already sees the job as not running.
  running_ = false;
  if (OnFinished) OnFinished();
}

TDvdJobProgress TDvdConvertJob::Progress() const {
  TDvdJobProgress p;
  p.Started = started_.load();
  p.Stage = TDvdStage(stage_.load());
  p.Share = share_.load();
  p.AudioConverting = audioConverting_.load();
  p.AudioProgress = audioProgress_.load();
  return p;
}

bool AskOnOwnerThread(QObject* context, std::function<bool()> ask, const std::atomic<bool>& stop,
                      bool fallback) {
  if (!context) return fallback;
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> future = answer->get_future();
  // The promise lives only in the queued call: when the call is dropped (context gone), the
  // promise breaks and the wait ends.
  PostToContext(context, [answer = std::move(answer), ask = std::move(ask)] {
    answer->set_value(ask ? ask() : false);
  });
  // Polls every 50 ms so a stop frees the job's thread even when the question stays unanswered;
  // the queued call may still run later, and its answer is then dropped.
  while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    if (stop.load()) return fallback;
  try {
    return future.get();
  } catch (const std::future_error&) {
    return fallback;
  }
}

}  // namespace lumetra
