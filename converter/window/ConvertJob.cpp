#include "converter/window/ConvertJob.h"

#include <exception>
#include <new>
#include <vector>

#include "converter/ImageToAvi.h"
#include "converter/vx_AviConverter.h"
#include "core/lang/NamedTexts.h"
#include "core/services/Notifier.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {
namespace {

using TSteady = std::chrono::steady_clock;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(TSteady::now().time_since_epoch()).count();
}

}  // namespace

int TKeptMessages::ShowMessageBox(const std::string& text, int flags) {
  std::lock_guard lock(mutex_);
  Last = text;
  return (flags & 0x0F) == MB_YESNO || (flags & 0x0F) == MB_YESNOCANCEL ? IDYES : IDOK;
}

TBitmap32 PreviewFrame(const TBitmap32& frame, int width) {
  const int w = std::max(1, std::min(width, frame.Width()));
  const int h = std::max(1, Round(double(frame.Height()) * w / frame.Width()));
  // Nearest pixels only: the preview must cost the conversion nothing, and it is small.
  TBitmap32 small;
  small.SetSizeForOverwrite(w, h);
  std::vector<int> columns(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) columns[std::size_t(x)] = int(std::int64_t(x) * frame.Width() / w);
  for (int y = 0; y < h; ++y) {
    const TColor32* src = frame.ScanLine(int(std::int64_t(y) * frame.Height() / h));
    TColor32* dst = small.ScanLine(y);
    for (int x = 0; x < w; ++x) dst[x] = src[columns[std::size_t(x)]];
  }
  return small;
}

void TPreviewKeeper::Reset() {
  std::lock_guard lock(mutex_);
  preview_ = TBitmap32();
  new_ = false;
  last_ = {};
}

void TPreviewKeeper::Keep(const TBitmap32& frame) {
  const auto now = TSteady::now();
  if (frame.Empty() || now - last_ < std::chrono::milliseconds(IntervalMs)) return;
  last_ = now;
  TBitmap32 small = PreviewFrame(frame, Width);
  std::lock_guard lock(mutex_);
  preview_ = std::move(small);
  new_ = true;
}

bool TPreviewKeeper::Take(TBitmap32& preview) {
  std::lock_guard lock(mutex_);
  if (!new_) return false;
  preview = preview_;
  new_ = false;
  return true;
}

TConvertJob::TConvertJob() = default;

TConvertJob::~TConvertJob() {
  RequestStop();
  Wait();
}

void TConvertJob::Start(TSlideShow& show, TTransitionList& transitions, const TVideoOutputOptions& preset,
                        const std::string& outputFile) {
  if (running_.load() || thread_.joinable()) return;
  show_ = &show;
  outputFile_ = outputFile;
  stop_ = false;
  taskCount_ = 0;
  encodeStartNs_ = 0;
  result_ = TPipelineResult::prDone;
  error_.clear();
  substitutions_.clear();
  preview_.Reset();
  converter_ = std::make_unique<TAviConverter>(show, transitions);
  encoder_ = std::make_unique<TImage2Avi>();
  // The frame count the pipeline will plan (the show's length at the preset's rate), known
  // before the music is made so that the gauges and the time left work from the first frame.
  const TRational rate = preset.Rate;
  totalFrames_ =
      rate.Numerator > 0 && rate.Denominator > 0
          ? Round64(double(converter_->ShowLengthMs()) / 1000.0 * rate.Numerator / rate.Denominator)
          : 0;
  running_ = true;
  thread_ = std::thread(&TConvertJob::Run, this, preset);
}

void TConvertJob::RequestStop() noexcept {
  stop_ = true;
  // The encoder lives as long as the job; any thread may ask it to stop.
  if (encoder_ && running_.load()) encoder_->RequestStop();
}

void TConvertJob::Wait() {
  if (thread_.joinable()) thread_.join();
}

void TConvertJob::Run(TVideoOutputOptions preset) {
  const auto start = TSteady::now();
  TKeptMessages messages;
  try {
    TImage2Avi& encoder = *encoder_;
    encoder.Notifier = &messages;
    encoder.OnError = [this](const std::string& text) { error_ = text; };
    // A stop that came while the music was made reaches the encoder where it waits.
    encoder.OnProcessMessages = [this, &encoder] {
      if (stop_.load()) encoder.RequestStop();
    };
    TAviConverter& converter = *converter_;
    converter.Notifier = &messages;
    converter.StopConverting = &stop_;
    converter.OnFrame = [this, &encoder](const TBitmap32& frame) {
      if (encodeStartNs_.load() == 0) {
        encodeStartNs_ = NowNs();
        // From the first frame on the stop reaches the encoder directly; its waits need not poll.
        encoder.OnProcessMessages = nullptr;
      }
      preview_.Keep(frame);
    };
    taskCount_ = 1;
    if (stop_.load()) encoder.RequestStop();
    result_ = converter.ConvertSlideShow(encoder, preset, outputFile_);
    substitutions_ = encoder.Substitutions();
    if (result_ == TPipelineResult::prOutOfMemory && error_.empty()) error_ = MSG_OUT_OF_RESOURCES;
    if (result_ == TPipelineResult::prNothingToShow) error_ = MSG_VIDEO_NO_SLIDE;
    if (result_ == TPipelineResult::prEncoderFailed && error_.empty())
      error_ = messages.Last.empty() ? MSG_VIDEO_STREAM_ERROR : messages.Last;
  } catch (const std::bad_alloc&) {
    result_ = TPipelineResult::prOutOfMemory;
    error_ = MSG_OUT_OF_RESOURCES;
  } catch (const std::exception& e) {
    result_ = TPipelineResult::prEncoderFailed;
    error_ = MSG_VIDEO_STREAM_ERROR + "\r\n" + e.what();
  } catch (...) {
    result_ = TPipelineResult::prEncoderFailed;
    error_ = MSG_VIDEO_STREAM_ERROR;
  }
  // The encoder is finished (its temporaries removed) before the window hears of the end.
  try {
    encoder_->Stop();
  } catch (...) {
  }
  if (result_ == TPipelineResult::prDone && stop_.load()) result_ = TPipelineResult::prStopped;
  seconds_ = std::chrono::duration<double>(TSteady::now() - start).count();
  running_ = false;
  if (OnFinished) OnFinished();
}

TConvertJobProgress TConvertJob::Progress() const {
  TConvertJobProgress p;
  p.Running = running_.load();
  p.TaskCount = taskCount_.load();
  p.TotalVideoFrames = totalFrames_.load();
  if (encoder_) {
    p.AudioConverting = encoder_->AudioConverting();
    p.AudioProgress = encoder_->Progress();
    p.EncodeFrameNumber = encoder_->EncodeFrameNumber();
    p.EncodeFps = encoder_->EncodeFPS();
    p.EncodeSize = encoder_->EncodeCurrentSize();
  }
  const std::int64_t since = encodeStartNs_.load();
  p.SinceEncodeStartMs = since ? double(NowNs() - since) / 1e6 : 0;
  return p;
}

}  // namespace lumetra
