// One DVD run on a thread of its own: the window starts it, reads its progress and a small
// preview of the title video, asks it to stop, answers its questions, and learns of its end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "converter/dvd/vx_DvdCreator.h"
#include "converter/window/ConvertJob.h"

class QObject;

namespace lumetra {

// What the window shows of a running DVD run; read without a lock.
struct TDvdJobProgress {
  bool Started = false;  // a stage has reported
  TDvdStage Stage = TDvdStage::dsTitleVideo;
  double Share = 0;  // of the stage, 0..1
  bool AudioConverting = false;
  double AudioProgress = 0;  // percent
};

class TDvdConvertJob {
 public:
  TDvdConvertJob() = default;
  // Asks a running run to stop and waits for it.
  ~TDvdConvertJob();
  TDvdConvertJob(const TDvdConvertJob&) = delete;
  TDvdConvertJob& operator=(const TDvdConvertJob&) = delete;

  // Runs job on the job's thread. show, transitions and burner belong to the run until it has
  // ended. Nothing happens while a run is under way.
  void Start(TSlideShow& show, TTransitionList& transitions, IDvdBurner& burner, TDvdJob job);
  void RequestStop() noexcept { stop_ = true; }
  bool StopRequested() const noexcept { return stop_.load(); }
  const std::atomic<bool>& StopFlag() const noexcept { return stop_; }
  bool Running() const noexcept { return running_.load(); }
  void Wait();

  TDvdJobProgress Progress() const;
  // The latest preview frame when it changed since the last call.
  bool TakePreview(TBitmap32& preview) { return preview_.Take(preview); }

  // Called on the job's thread while the drive holds no DVD that can be written: true looks
  // again. The window asks the user on its own thread meanwhile (see AskOnOwnerThread).
  std::function<bool()> OnRetryDisc;
  // Called on the job's thread as its very last act; the window queues it to its own thread.
  std::function<void()> OnFinished;

  // After the end.
  const TDvdResult& Result() const { return result_; }

 private:
  void Run(TDvdJob job);

  TSlideShow* show_ = nullptr;
  TTransitionList* transitions_ = nullptr;
  IDvdBurner* burner_ = nullptr;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> started_{false};
  std::atomic<int> stage_{0};
  std::atomic<double> share_{0};
  std::atomic<bool> audioConverting_{false};
  std::atomic<double> audioProgress_{0};

  TPreviewKeeper preview_;

  TDvdResult result_;
};

// Asks ask() on the thread of context (through its event loop) and waits for the answer on the
// calling thread; gives fallback when stop is set first or context goes away meanwhile.
bool AskOnOwnerThread(QObject* context, std::function<bool()> ask, const std::atomic<bool>& stop,
                      bool fallback);

}  // namespace lumetra
