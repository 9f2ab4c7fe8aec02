/*
 * Implements TImage2Avi. Start resets the run's state, checks the frame size and the target, and
 * can build a music track on an audio thread while the window's events keep running; it then opens
 * the encoder and starts an encoding thread and a converting thread. AddFrame and AddSameFrame
 * queue copies or repeat marks into toConvert_, ConverterLoop converts them into toEncode_, and
 * EncoderLoop writes them. Spent buffers go back to bitmapPool_ and framePool_ under poolMutex_
 * for later frames. A failure on any thread goes through SetFailed, which aborts both queues; the
 * owner's thread then meets it in ReportFailure, which shuts down and reports it once.
 */
#include "converter/ImageToAvi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "converter/MusicTrack.h"
#include "converter/VideoEncoder.h"
#include "converter/wavefader.h"
#include "core/lang/NamedTexts.h"
#include "core/services/Notifier.h"
#include "platform/SafeFile.h"

namespace lumetra {
namespace {

// Sleep between polls while the music is made, and the timeout of each push slice in Queue, so the
// window's events run at least this often while the owner waits.
constexpr auto kWaitStep = std::chrono::milliseconds(5);

// Strips spaces, tabs, CR and LF from both ends; an all-blank string gives an empty one, e.g. "
// a.mp3 \r\n" gives "a.mp3".
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The stream error message, then the detail on a line of its own.
std::string FailureText(const std::string& detail) {
  return MSG_VIDEO_STREAM_ERROR + "\r\n" + detail;
}

}  // namespace

TImage2Avi::TImage2Avi() = default;

TImage2Avi::~TImage2Avi() {
  // A window closing mid-way still leaves a playable file.
  OnProcessMessages = nullptr;
  // A no-op OnError keeps a failure during this last Stop from being reported. Because
  // OnProcessMessages is null, waiting_ stays false, so Shutdown does not count this as the user's
  // stop and can still commit the file.
  OnError = [](const std::string&) {};
  Stop();
}

// Quotes only toggle the quoted state and are dropped, and blank items are skipped. Example:
// "\"a;b.mp3\"; c.mp3" gives "a;b.mp3" and "c.mp3", because the first ';' falls inside the quotes.
std::vector<std::string> TImage2Avi::SplitMusicText(const std::string& MusicText) {
  std::vector<std::string> files;
  std::string item;
  bool quoted = false;
  auto flush = [&] {
    const std::string t = Trim(item);
    if (!t.empty()) files.push_back(t);
    item.clear();
  };
  for (const char c : MusicText) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      flush();
    } else {
      item += c;
    }
  }
  flush();
  return files;
}

std::string TImage2Avi::ErrorText() const {
  std::lock_guard lock(errorMutex_);
  return errorText_;
}

// A failure text is written only while failed_ is still false. Any occurrence of the work path is
// replaced by the user's file name; the search resumes past each replacement.
void TImage2Avi::SetFailed(const std::string& text) {
  {
    std::lock_guard lock(errorMutex_);
    if (!failed_.load()) {
      errorText_ = text;
      // The user knows the file by its own name, not by the one it is written under.
      if (output_) {
        const std::string& work = output_->WorkPath();
        for (auto at = errorText_.find(work); !work.empty() && at != std::string::npos;
             at = errorText_.find(work, at + outputFile_.size()))
          errorText_.replace(at, work.size(), outputFile_);
      }
    }
  }
  failed_.store(true);
  // Nothing more reaches the file: waiting threads wake and the queued frames are dropped.
  toConvert_.Abort();
  // Abort, not Close: queued frames are dropped, and Push and Pop return false, so the worker
  // threads stop waiting and stop feeding the file.
  toEncode_.Abort();
}

void TImage2Avi::RequestStop() noexcept {
  // Marks the stop as the user's so that Shutdown discards the output rather than committing it.
  userStop_.store(true);
  EndEncoderLoop();
}

// Close lets the converter drain what is queued; it then closes toEncode_, and the encoder writes
// the rest and finishes the file.
void TImage2Avi::EndEncoderLoop() noexcept {
  stopRequested_.store(true);
  // No new frames; those already handed over are still written.
  toConvert_.Close();
}

void TImage2Avi::ProcessMessages() {
  if (!OnProcessMessages) return;
  // A Stop from the window while the bridge waits is the user's stop.
  waiting_ = true;
  OnProcessMessages();
  waiting_ = false;
}

// The converter closes toEncode_ as it ends, and that is what lets the encoder's Pop return false;
// the encoder is joined last.
void TImage2Avi::JoinThreads() {
  if (audioThread_.joinable()) audioThread_.join();
  if (converterThread_.joinable()) converterThread_.join();
  if (encoderThread_.joinable()) encoderThread_.join();
}

TEncodeResult TImage2Avi::Start(const std::string& MusicText, const std::string& OutputFile,
                                const TVideoOutputOptions& Options, std::int64_t LengthMs) {
  return Start(SplitMusicText(MusicText), OutputFile, Options, LengthMs);
}

TEncodeResult TImage2Avi::Start(const std::vector<std::string>& MusicFiles, const std::string& OutputFile,
                                const TVideoOutputOptions& Options, std::int64_t LengthMs) {
  // A run that is not fully shut down is cleaned up first, which may commit its file or report its
  // failure.
  if (!stopped_.load() || encoderThread_.joinable() || converterThread_.joinable() || audioThread_.joinable())
    Stop();
  frameAdded_ = 0;
  ++taskCount_;
  stopRequested_ = false;
  userStop_ = false;
  finished_ = false;
  failed_ = false;
  failureReported_ = false;
  {
    std::lock_guard lock(errorMutex_);
    errorText_.clear();
  }
  encodeFps_ = 0;
  encodeSize_ = 0;
  encodeFrames_ = 0;
  progress_ = 0;
  recordingTimeUs_ = LengthMs * 1000;
  options_ = Options;
  outputFile_ = OutputFile;
  output_.reset();
  audioTrackFile_.clear();
  substitutions_.clear();
  // Reopens the queues that the last Shutdown aborted; no thread can be waiting because all were
  // joined.
  toConvert_.Reset();
  toEncode_.Reset();
  // Set before any thread starts, so a Stop from the window during the music wait runs a real
  // Shutdown instead of the idle return.
  stopped_ = false;

  try {
    if (Options.FrameWidth < 2 || Options.FrameHeight < 2 || Options.FrameWidth > 8192 ||
        Options.FrameHeight > 8192)
      throw EEncoderError("bad frame size " + std::to_string(Options.FrameWidth) + "x" +
                          std::to_string(Options.FrameHeight));
    TEncoderSetup setup = ResolveEncoderSetup(options_, !MusicFiles.empty());
    substitutions_ = setup.Substitutions;
    // A target that cannot be written is reported now, not after the whole show. The file is
    // written unnamed (or under a temporary name) beside it and takes its name at Stop.
    const std::string why = CheckReplaceableTarget(outputFile_);
    if (!why.empty()) throw EEncoderError("cannot write " + outputFile_ + ": " + why);
    output_ = std::make_unique<TSafeFile>(outputFile_);

    if (!MusicFiles.empty()) {
      temp_.Create("lumetra-video-");
      audioTrackFile_ = temp_.File("track.wav");
      // The name of the faded track, which AudioStage writes as the track's name plus ".temp.wav".
      temp_.File("track.wav.temp.wav");
      audioConverting_ = true;
      audioDone_ = false;
      audioThread_ = std::thread(&TImage2Avi::AudioStage, this, MusicFiles, LengthMs);
      // The window stays alive while the music is made; Stop may come from it.
      do {
        ProcessMessages();
        std::this_thread::sleep_for(kWaitStep);
      } while (!audioDone_.load());
      if (audioThread_.joinable()) audioThread_.join();
      audioConverting_ = false;
      if (failed_.load()) return ReportFailure();
      // Stopped while the music was made: the video task never starts.
      if (stopRequested_.load() || stopped_.load()) {
        Stop();
        return TEncodeResult::erStopped;
      }
    }
    if (stopRequested_.load()) {
      Stop();
      return TEncodeResult::erStopped;
    }
    // With no usable track, the video is encoded without an audio encoder.
    if (audioTrackFile_.empty()) setup.AudioEncoder.clear();
    encoder_ = std::make_unique<TVideoEncoder>();
    encoder_->Open(setup, output_->WorkPath(), audioTrackFile_);
    converter_ = std::make_unique<TFrameConverter>(setup);
    encoderThread_ = std::thread(&TImage2Avi::EncoderLoop, this);
    converterThread_ = std::thread(&TImage2Avi::ConverterLoop, this);
    return TEncodeResult::erOk;
  } catch (const std::bad_alloc&) {
    SetFailed(MSG_OUT_OF_RESOURCES);
  } catch (const std::exception& e) {
    SetFailed(FailureText(e.what()));
  }
  audioConverting_ = false;
  return ReportFailure();
}

void TImage2Avi::AudioStage(std::vector<std::string> files, std::int64_t lengthMs) {
  try {
    // Expected track samples; progress is frames * 100 / total, capped at 100. The max with 1
    // keeps total above zero when lengthMs is zero or negative.
    const double total = double(std::max<std::int64_t>(lengthMs, 1)) * kTrackSampleRate / 1000.0;
    const std::string track = audioTrackFile_;
    const TMusicTrackResult r = WriteMusicTrack(
        files, track, lengthMs, stopRequested_,
        [&](std::int64_t frames) { progress_.store(std::min(100.0, double(frames) * 100.0 / total)); });
    if (r.Frames == 0) {
      // Nothing could be decoded: the video goes without sound.
      std::remove(track.c_str());
      audioTrackFile_.clear();
    } else if (!r.Stopped && !stopRequested_.load() && FaderUp + FaderDown > 0) {
      const std::string faded = track + ".temp.wav";
      try {
        if (TWaveFader::FadeFile(track, faded, FaderUp, FaderDown) == wfOk) {
          std::remove(track.c_str());
          audioTrackFile_ = faded;
        }
      } catch (const std::bad_alloc&) {
        // Out of memory is not a failed fade: it goes on to the outer handler and fails the run.
        throw;
      } catch (...) {
        // A fade that fails leaves the unfaded track in use.
      }
    }
    progress_.store(100);
  } catch (const std::bad_alloc&) {
    SetFailed(MSG_OUT_OF_RESOURCES);
  } catch (const std::exception& e) {
    SetFailed(FailureText(e.what()));
  } catch (...) {
    SetFailed(FailureText("sound track"));
  }
  // Set on every path, since every exception is caught above, so Start's wait loop always ends.
  audioDone_.store(true);
}

void TImage2Avi::ConverterLoop() {
  try {
    TQueuedBitmap in;
    while (toConvert_.Pop(in)) {
      TQueuedFrame out;
      out.Repeat = in.Repeat;
      // A repeat carries no pixels, so nothing is converted and no buffer moves.
      if (!in.Repeat) {
        {
          std::lock_guard lock(poolMutex_);
          if (!framePool_.empty()) {
            out.Frame = std::move(framePool_.back());
            framePool_.pop_back();
          }
        }
        converter_->Convert(in.Pixels, out.Frame);
        std::lock_guard lock(poolMutex_);
        bitmapPool_.push_back(std::move(in.Pixels));
      }
      // Push fails only after the queue has been aborted.
      if (!toEncode_.Push(out)) break;  // a failure dropped the rest
    }
  } catch (const std::bad_alloc&) {
    SetFailed(MSG_OUT_OF_RESOURCES);
  } catch (const std::exception& e) {
    SetFailed(FailureText(e.what()));
  } catch (...) {
    SetFailed(FailureText("encoder"));
  }
  // The encoding thread writes what was converted and then finishes the file.
  toEncode_.Close();
}

void TImage2Avi::EncoderLoop() {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  try {
    TQueuedFrame item;
    // A repeat before any picture cannot arrive, because AddSameFrame falls back to AddFrame while
    // frameAdded_ is 0.
    TEncoderFrame last;  // kept for repeats until the next picture
    while (toEncode_.Pop(item)) {
      if (!item.Repeat) {
        // The replaced picture goes back to framePool_ for ConverterLoop to reuse.
        if (last.Frame()) {
          std::lock_guard lock(poolMutex_);
          framePool_.push_back(std::move(last));
        }
        last = std::move(item.Frame);
      }
      encoder_->WriteConverted(last);
      const std::int64_t n = encoder_->FramesWritten();
      encodeFrames_.store(n);
      encodeSize_.store(encoder_->BytesWritten());
      const double s = std::chrono::duration<double>(Clock::now() - t0).count();
      // Average rate since the thread began, e.g. 300 frames after 10 s gives 30.
      if (s > 0) encodeFps_.store(double(n) / s);
    }
    if (!failed_.load()) encoder_->Finish();
  } catch (const std::bad_alloc&) {
    SetFailed(MSG_OUT_OF_RESOURCES);
  } catch (const std::exception& e) {
    SetFailed(FailureText(e.what()));
  } catch (...) {
    SetFailed(FailureText("encoder"));
  }
}

TEncodeResult TImage2Avi::AddFrame(const TBitmap32& Bitmap) {
  if (failed_.load()) return ReportFailure();
  // encoderThread_ is not joinable when Start did not reach the point of starting it.
  if (stopped_.load() || stopRequested_.load() || !encoderThread_.joinable()) return TEncodeResult::erStopped;
  TQueuedBitmap item;
  try {
    {
      std::lock_guard lock(poolMutex_);
      if (!bitmapPool_.empty()) {
        item.Pixels = std::move(bitmapPool_.back());
        bitmapPool_.pop_back();
      }
    }
    // A pooled bitmap of the same size is overwritten in place; otherwise the bitmap is copied
    // whole into a new allocation.
    if (item.Pixels.Width() != Bitmap.Width() || item.Pixels.Height() != Bitmap.Height())
      item.Pixels = Bitmap;
    else
      std::copy_n(Bitmap.Bits(), Bitmap.PixelCount(), item.Pixels.Bits());
  } catch (const std::bad_alloc&) {
    SetFailed(MSG_OUT_OF_RESOURCES);
    return ReportFailure();
  }
  return Queue(item);
}

TEncodeResult TImage2Avi::AddSameFrame(const TBitmap32& Bitmap) {
  // Before any frame there is nothing to repeat.
  if (frameAdded_.load() == 0) return AddFrame(Bitmap);
  if (failed_.load()) return ReportFailure();
  if (stopped_.load() || stopRequested_.load() || !encoderThread_.joinable()) return TEncodeResult::erStopped;
  TQueuedBitmap item;
  item.Repeat = true;
  return Queue(item);
}

TEncodeResult TImage2Avi::Queue(TQueuedBitmap& item) {
  // The window's events run at least once per frame, also while the queue has room.
  bool queued = false;
  // With an event callback the push waits in kWaitStep slices and runs the events after each try;
  // the loop repeats only on a timeout. Without one the push blocks and no events run.
  for (;;) {
    bool timedOut = false;
    if (OnProcessMessages)
      queued = toConvert_.PushFor(item, kWaitStep, timedOut);
    else
      queued = toConvert_.Push(item);
    // Counts repeats as well as pictures.
    if (queued) ++frameAdded_;
    ProcessMessages();
    if (!timedOut) break;
  }
  if (failed_.load()) return ReportFailure();
  // A stop that came in during the wait gives erStopped even when this frame was queued.
  if (!queued || stopRequested_.load() || stopped_.load()) return TEncodeResult::erStopped;
  return TEncodeResult::erOk;
}

TEncodeResult TImage2Avi::ReportFailure() {
  Shutdown();
  // Reported once per run; Start clears failureReported_.
  if (!failureReported_) {
    failureReported_ = true;
    const std::string text = ErrorText();
    if (OnError)
      OnError(text);
    else
      ShowMessageBox(Notifier, text, MB_ICONERROR);
  }
  return TEncodeResult::erFailed;
}

void TImage2Avi::Shutdown() {
  // A second Stop or ReportFailure on an idle object does nothing.
  const bool idle = stopped_.load() && !encoderThread_.joinable() && !converterThread_.joinable() &&
                    !audioThread_.joinable() && !temp_.Exists() && !output_ && !encoder_;
  if (idle) return;
  if (waiting_) userStop_ = true;
  EndEncoderLoop();
  JoinThreads();
  // A stopped encoding replaces nothing: a few seconds of a show must not take the place of a
  // video the user already had.
  const bool keepOld = !encoder_ || userStop_.load();
  finished_ = false;
  encoder_.reset();
  converter_.reset();
  if (output_) {
    if (failed_.load() || keepOld) {
      output_->Discard();
    } else {
      try {
        output_->Commit();
        finished_ = true;
      } catch (const std::exception& e) {
        // A failed commit turns into a failure, so Stop returns erFailed.
        SetFailed(FailureText(e.what()));
      }
    }
    output_.reset();
  }
  temp_.Remove();
  audioTrackFile_.clear();
  audioConverting_ = false;
  frameAdded_ = 0;
  // The threads are joined, so aborting the queues and clearing the pools races with nobody.
  toConvert_.Abort();
  toEncode_.Abort();
  {
    std::lock_guard lock(poolMutex_);
    bitmapPool_.clear();
    framePool_.clear();
  }
  stopped_ = true;
}

TEncodeResult TImage2Avi::Stop() {
  Shutdown();
  return failed_.load() ? ReportFailure() : TEncodeResult::erOk;
}

}  // namespace lumetra
