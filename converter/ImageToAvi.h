// The bridge between the converter's frame loop and the encoder: music track, fades, and a
// one-frame hand-off to the encoder's thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "converter/TempFolder.h"
#include "converter/VideoEncoder.h"
#include "converter/vx_video.h"
#include "platform/BoundedQueue.h"
#include "platform/pixels/Bitmap32.h"

namespace lumetra {

class INotifier;
class TSafeFile;

// What Start, AddFrame and Stop report.
enum class TEncodeResult {
  erOk,       // running (Start, AddFrame) or the file is complete (Stop)
  erStopped,  // stopped on request; what was written so far is dropped
  erFailed,   // the video could not be written; ErrorText says why, and no file is left
};

// Where the frame loop hands its frames.
class IFrameEncoder {
 public:
  virtual ~IFrameEncoder() = default;
  virtual TEncodeResult AddFrame(const TBitmap32& Bitmap) = 0;
  // Bitmap again, unchanged since the last AddFrame or AddSameFrame (a slide held on the
  // screen): an encoder may repeat its last picture instead of taking the pixels again.
  virtual TEncodeResult AddSameFrame(const TBitmap32& Bitmap) { return AddFrame(Bitmap); }
  // Frames handed over since the encoding started.
  virtual std::int64_t FrameAdded() const = 0;
  virtual bool Stoped() const = 0;
};

// Start, AddFrame and Stop belong to one thread (the owner's, normally the user-interface
// thread); while they wait they call OnProcessMessages, from which Stop may be called. Any
// thread may call RequestStop and read the counters.
class TImage2Avi final : public IFrameEncoder {
 public:
  TImage2Avi();
  ~TImage2Avi() override;
  TImage2Avi(const TImage2Avi&) = delete;
  TImage2Avi& operator=(const TImage2Avi&) = delete;

  // MusicText: music files, each in double quotes and followed by ';' (empty: no music).
  // Decodes the music in turn into a track of LengthMs at most, fades it (FaderUp, FaderDown),
  // then opens the encoder for OutputFile with the preset and starts its thread. The file is
  // written beside OutputFile under a temporary name and takes its name at Stop.
  TEncodeResult Start(const std::string& MusicText, const std::string& OutputFile,
                      const TVideoOutputOptions& Options, std::int64_t LengthMs);
  TEncodeResult Start(const std::vector<std::string>& MusicFiles, const std::string& OutputFile,
                      const TVideoOutputOptions& Options, std::int64_t LengthMs);

  // Hands one frame to the encoder: a copy joins a queue of a few frames (the bitmap may be
  // changed right after); waits only while the queue is full. Every frame answered with erOk
  // ends up in the file, also when a stop follows. At once erStopped when stopped, erFailed
  // after a failure.
  TEncodeResult AddFrame(const TBitmap32& Bitmap) override;
  // Queues a repeat of the last frame: neither copied nor converted again.
  TEncodeResult AddSameFrame(const TBitmap32& Bitmap) override;

  // Ends the encoding: no more frames, the encoders are drained, the file finalised and renamed
  // into place; the temporary files are deleted. Only a finished encoding takes the name: after
  // a stop (RequestStop, or Stop called while Start or AddFrame wait) or a failure the video
  // made so far is dropped and an existing file of that name stays as it was. Nothing when
  // already stopped; after a failure it cleans up and reports erFailed.
  TEncodeResult Stop();
  // The last Stop put the video in place (the show was encoded to its end, not stopped, not
  // failed): what the run ends as, whatever stop comes in after it.
  bool Finished() const { return finished_; }

  // Asks a running Start or AddFrame to return erStopped; the owner then calls Stop, which
  // replaces nothing.
  void RequestStop() noexcept;

  // The music text split into files: ';' separates, '"' quotes (so a name may hold ';').
  static std::vector<std::string> SplitMusicText(const std::string& MusicText);

  int TaskCount() const { return taskCount_; }
  bool Stoped() const override { return stopped_.load(); }
  bool Failed() const { return failed_.load(); }
  bool AudioConverting() const { return audioConverting_.load(); }
  double EncodeFPS() const { return encodeFps_.load(); }
  std::int64_t EncodeCurrentSize() const { return encodeSize_.load(); }
  std::int64_t EncodeFrameNumber() const { return encodeFrames_.load(); }
  // Percent of the audio track made.
  double Progress() const { return progress_.load(); }
  std::int64_t FrameAdded() const override { return frameAdded_.load(); }
  std::string ErrorText() const;
  // The encoders replaced in the last Start ("libfaac -> aac").
  const std::vector<std::string>& Substitutions() const { return substitutions_; }
  // The private folder of the running conversion's temporary files (empty when none).
  std::string TempFolder() const { return temp_.Path(); }

  int FaderUp = 3000;    // ms of fade-in
  int FaderDown = 3000;  // ms of fade-out
  // Called while Start, AddFrame and Stop wait (the window lets its events run).
  std::function<void()> OnProcessMessages;
  // Called once with the text of a failure, on the owner's thread (the window shows it);
  // unset, the failure goes to Notifier (none: stderr).
  std::function<void(const std::string&)> OnError;
  INotifier* Notifier = nullptr;

 private:
  void SetFailed(const std::string& text);
  TEncodeResult ReportFailure();
  void Shutdown();
  void EndEncoderLoop() noexcept;
  void AudioStage(std::vector<std::string> files, std::int64_t lengthMs);
  struct TQueuedBitmap {
    TBitmap32 Pixels;
    bool Repeat = false;  // the last frame once more
  };
  struct TQueuedFrame {
    TEncoderFrame Frame;
    bool Repeat = false;
  };
  TEncodeResult Queue(TQueuedBitmap& item);
  void ConverterLoop();
  void EncoderLoop();
  void JoinThreads();
  void ProcessMessages();

  int taskCount_ = 0;
  std::atomic<bool> stopped_{true};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> userStop_{false};  // the user's stop, not the end of the show
  bool finished_ = false;
  bool waiting_ = false;  // Start or AddFrame is waiting (Stop then is a stop)
  std::atomic<bool> failed_{false};
  bool failureReported_ = false;
  std::atomic<bool> audioConverting_{false};
  std::atomic<bool> audioDone_{false};
  std::atomic<double> encodeFps_{0};
  std::atomic<std::int64_t> encodeSize_{0};
  std::atomic<std::int64_t> encodeFrames_{0};
  std::atomic<double> progress_{0};
  std::atomic<std::int64_t> frameAdded_{0};
  std::int64_t recordingTimeUs_ = 0;

  mutable std::mutex errorMutex_;
  std::string errorText_;

  std::string outputFile_;
  std::unique_ptr<TSafeFile> output_;  // the file being written, put in place by Stop
  std::string audioTrackFile_;
  TTempFolder temp_;
  TVideoOutputOptions options_;
  std::vector<std::string> substitutions_;

  std::thread audioThread_;
  std::thread converterThread_;
  std::thread encoderThread_;
  std::unique_ptr<TVideoEncoder> encoder_;
  std::unique_ptr<TFrameConverter> converter_;

  // Frames on their way into the file: the owner's copies wait for the converting thread,
  // which turns them into the encoder's format off the owner's thread; the converted ones
  // wait for the encoding thread. Spent buffers are kept for the next frames.
  static constexpr std::size_t kQueuedFrames = 3;
  TBoundedQueue<TQueuedBitmap> toConvert_{kQueuedFrames};
  TBoundedQueue<TQueuedFrame> toEncode_{kQueuedFrames};
  std::mutex poolMutex_;
  std::vector<TBitmap32> bitmapPool_;
  std::vector<TEncoderFrame> framePool_;
};

}  // namespace lumetra
