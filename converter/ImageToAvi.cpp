#include "converter/ImageToAvi.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "converter/MusicTrack.h"
#include "converter/VideoEncoder.h"
#include "converter/wavefader.h"
#include "core/services/Notifier.h"
#include "core/lang/vx_localization.h"

namespace lumetra {
namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(5);

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// A new, empty file beside target, under a hidden name nobody else uses.
std::string CreatePartFile(const std::string& target) {
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", unsigned(rd()));
    std::string name = dir + "." + base + "." + suffix + ".part";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) throw EEncoderError("cannot write " + target + ": " + std::strerror(errno));
  }
  throw EEncoderError("cannot write " + target);
}

std::string FailureText(const std::string& detail) {
  return std::string(kVideoStreamErrorText) + "\r\n" + detail;
}

}  // namespace

TImage2Avi::TImage2Avi() = default;

TImage2Avi::~TImage2Avi() {
  // A window closing mid-way still leaves a playable file.
  OnProcessMessages = nullptr;
  OnError = [](const std::string&) {};
  Stop();
}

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

void TImage2Avi::SetFailed(const std::string& text) {
  {
    std::lock_guard lock(errorMutex_);
    if (!failed_.load()) errorText_ = text;
  }
  {
    std::lock_guard lock(slotMutex_);
    failed_.store(true);
  }
  slotCv_.notify_all();
}

void TImage2Avi::RequestStop() noexcept {
  {
    std::lock_guard lock(slotMutex_);
    stopRequested_.store(true);
  }
  slotCv_.notify_all();
}

void TImage2Avi::ProcessMessages() {
  if (OnProcessMessages) OnProcessMessages();
}

void TImage2Avi::JoinThreads() {
  if (audioThread_.joinable()) audioThread_.join();
  if (encoderThread_.joinable()) encoderThread_.join();
}

TEncodeResult TImage2Avi::Start(const std::string& MusicText, const std::string& OutputFile,
                                const TVideoOutputOptions& Options, std::int64_t LengthMs) {
  return Start(SplitMusicText(MusicText), OutputFile, Options, LengthMs);
}

TEncodeResult TImage2Avi::Start(const std::vector<std::string>& MusicFiles, const std::string& OutputFile,
                                const TVideoOutputOptions& Options, std::int64_t LengthMs) {
  if (!stopped_.load() || encoderThread_.joinable() || audioThread_.joinable()) Stop();
  frameAdded_ = 0;
  ++taskCount_;
  stopRequested_ = false;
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
  partFile_.clear();
  audioTrackFile_.clear();
  substitutions_.clear();
  slotFull_ = false;
  stopped_ = false;

  try {
    if (Options.FrameWidth < 2 || Options.FrameHeight < 2 || Options.FrameWidth > 8192 ||
        Options.FrameHeight > 8192)
      throw EEncoderError("bad frame size " + std::to_string(Options.FrameWidth) + "x" +
                          std::to_string(Options.FrameHeight));
    TEncoderSetup setup = ResolveEncoderSetup(options_, !MusicFiles.empty());
    substitutions_ = setup.Substitutions;

    if (!MusicFiles.empty()) {
      temp_.Create("lumetra-video-");
      audioTrackFile_ = temp_.File("track.wav");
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
    if (audioTrackFile_.empty()) setup.AudioEncoder.clear();
    partFile_ = CreatePartFile(outputFile_);
    encoder_ = std::make_unique<TVideoEncoder>();
    encoder_->Open(setup, partFile_, audioTrackFile_);
    encoderThread_ = std::thread(&TImage2Avi::EncoderLoop, this);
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
  audioDone_.store(true);
}

void TImage2Avi::EncoderLoop() {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  try {
    for (;;) {
      {
        std::unique_lock lock(slotMutex_);
        slotCv_.wait(lock, [&] { return slotFull_ || stopRequested_.load(); });
        // A stop drops a frame not yet taken: the caller has been told it was stopped.
        if (stopRequested_.load()) break;
        std::swap(slot_, work_);
        slotFull_ = false;
      }
      slotCv_.notify_all();
      encoder_->WriteFrame(work_);
      const std::int64_t n = encoder_->FramesWritten();
      encodeFrames_.store(n);
      encodeSize_.store(encoder_->BytesWritten());
      const double s = std::chrono::duration<double>(Clock::now() - t0).count();
      if (s > 0) encodeFps_.store(double(n) / s);
    }
    encoder_->Finish();
  } catch (const std::bad_alloc&) {
    SetFailed(MSG_OUT_OF_RESOURCES);
  } catch (const std::exception& e) {
    SetFailed(FailureText(e.what()));
  } catch (...) {
    SetFailed(FailureText("encoder"));
  }
  slotCv_.notify_all();
}

TEncodeResult TImage2Avi::AddFrame(const TBitmap32& Bitmap) {
  if (failed_.load()) return ReportFailure();
  if (stopped_.load() || stopRequested_.load() || !encoderThread_.joinable()) return TEncodeResult::erStopped;
  ++frameAdded_;
  try {
    // The slot is empty here: the previous AddFrame returned only once it was taken.
    slot_ = Bitmap;
  } catch (const std::bad_alloc&) {
    SetFailed(MSG_OUT_OF_RESOURCES);
    return ReportFailure();
  }
  {
    std::lock_guard lock(slotMutex_);
    slotFull_ = true;
  }
  slotCv_.notify_all();
  for (;;) {
    ProcessMessages();
    {
      std::unique_lock lock(slotMutex_);
      auto done = [&] { return !slotFull_ || stopRequested_.load() || failed_.load(); };
      if (OnProcessMessages)
        slotCv_.wait_for(lock, kWaitStep, done);
      else
        slotCv_.wait(lock, done);
      if (!slotFull_) return stopped_.load() ? TEncodeResult::erStopped : TEncodeResult::erOk;
    }
    if (failed_.load()) return ReportFailure();
    if (stopRequested_.load() || stopped_.load()) {
      std::lock_guard lock(slotMutex_);
      slotFull_ = false;
      return TEncodeResult::erStopped;
    }
  }
}

TEncodeResult TImage2Avi::ReportFailure() {
  Shutdown();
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
  const bool idle = stopped_.load() && !encoderThread_.joinable() && !audioThread_.joinable() &&
                    !temp_.Exists() && partFile_.empty() && !encoder_;
  if (idle) return;
  RequestStop();
  JoinThreads();
  encoder_.reset();
  if (!partFile_.empty()) {
    if (failed_.load()) {
      std::remove(partFile_.c_str());
    } else if (std::rename(partFile_.c_str(), outputFile_.c_str()) != 0) {
      const int e = errno;
      std::remove(partFile_.c_str());
      SetFailed(FailureText("cannot write " + outputFile_ + ": " + std::strerror(e)));
    }
    partFile_.clear();
  }
  temp_.Remove();
  audioTrackFile_.clear();
  audioConverting_ = false;
  frameAdded_ = 0;
  {
    std::lock_guard lock(slotMutex_);
    slotFull_ = false;
    slot_ = TBitmap32();
    work_ = TBitmap32();
  }
  stopped_ = true;
}

TEncodeResult TImage2Avi::Stop() {
  Shutdown();
  return failed_.load() ? ReportFailure() : TEncodeResult::erOk;
}

}  // namespace lumetra
