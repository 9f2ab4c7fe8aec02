// One video conversion on a thread of its own: the window starts it, reads its progress and a
// small preview of the latest frame, asks it to stop, and learns of its end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "converter/FramePipeline.h"
#include "converter/vx_video.h"
#include "core/services/Notifier.h"
#include "platform/pixels/Bitmap32.h"

namespace lumetra {

class TAviConverter;
class TImage2Avi;
class TSlideShow;
class TTransitionList;

// Messages of a pipeline on a job's thread are kept for the window, which shows the last one
// when the conversion fails; nothing is shown from the job's thread.
class TKeptMessages final : public INotifier {
 public:
  int ShowMessageBox(const std::string& text, int flags) override;
  std::string Last;  // read after the job's thread has ended

 private:
  std::mutex mutex_;
};

// A frame scaled to width pixels (nearest pixels, aspect kept) for the window's preview.
TBitmap32 PreviewFrame(const TBitmap32& frame, int width);

// The latest frame of a conversion, made small on the conversion's thread and taken by the
// window's.
class TPreviewKeeper {
 public:
  // Width of the preview frames (their height follows the video's aspect).
  int Width = 320;
  // Milliseconds between two preview frames.
  int IntervalMs = 250;
  void Reset();
  // On the conversion's thread: keeps frame unless the last one kept is more recent than IntervalMs.
  void Keep(const TBitmap32& frame);
  // The latest preview frame when it changed since the last call.
  bool Take(TBitmap32& preview);

 private:
  std::mutex mutex_;
  TBitmap32 preview_;
  bool new_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// What the window shows of a running conversion; every member is read without a lock.
struct TConvertJobProgress {
  bool Running = false;
  bool AudioConverting = false;
  double AudioProgress = 0;  // percent
  int TaskCount = 0;         // 1 once the encoding has started
  std::int64_t EncodeFrameNumber = 0;
  std::int64_t TotalVideoFrames = 0;
  double EncodeFps = 0;
  std::int64_t EncodeSize = 0;    // bytes
  double SinceEncodeStartMs = 0;  // 0 until the first frame was encoded
};

class TConvertJob {
 public:
  TConvertJob();
  // Asks a running conversion to stop and waits for it.
  ~TConvertJob();
  TConvertJob(const TConvertJob&) = delete;
  TConvertJob& operator=(const TConvertJob&) = delete;

  // Starts writing show to outputFile with preset on the job's thread. show and transitions
  // belong to the job until it has ended: the caller touches neither meanwhile. Nothing happens
  // when a conversion runs.
  void Start(TSlideShow& show, TTransitionList& transitions, const TVideoOutputOptions& preset,
             const std::string& outputFile);
  // Asks the running conversion to stop; it ends soon after, and no video is left under the
  // output name.
  void RequestStop() noexcept;
  bool StopRequested() const noexcept { return stop_.load(); }
  // Waits for the job's thread.
  void Wait();

  TConvertJobProgress Progress() const;
  // The latest preview frame when it changed since the last call.
  bool TakePreview(TBitmap32& preview) { return preview_.Take(preview); }

  // Called on the job's thread as its very last act; the window queues it to its own thread.
  std::function<void()> OnFinished;

  // After the end: the pipeline's result and, for a failure, the text to show.
  TPipelineResult Result() const { return result_; }
  const std::string& ErrorText() const { return error_; }
  const std::string& OutputFile() const { return outputFile_; }
  const std::vector<std::string>& Substitutions() const { return substitutions_; }
  // Seconds the whole conversion took.
  double Seconds() const { return seconds_; }

 private:
  void Run(TVideoOutputOptions preset);

  TSlideShow* show_ = nullptr;
  std::unique_ptr<TAviConverter> converter_;
  std::unique_ptr<TImage2Avi> encoder_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> taskCount_{0};
  std::atomic<std::int64_t> totalFrames_{0};
  std::atomic<std::int64_t> encodeStartNs_{0};
  std::string outputFile_;

  TPreviewKeeper preview_;

  TPipelineResult result_ = TPipelineResult::prDone;
  std::string error_;
  std::vector<std::string> substitutions_;
  double seconds_ = 0;
};

}  // namespace lumetra
