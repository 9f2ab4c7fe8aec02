// The editor's side of the slide server: starts the server process, hands it the frame size,
// the play order and the project, and fetches one rendered frame per slide while the server
// keeps drawing the following ones.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/BoundedQueue.h"
#include "platform/pixels/Bitmap32.h"

namespace lumetra {

class TSlideShow;

// How the client gets a server.
class ISlideServerLauncher {
 public:
  virtual ~ISlideServerLauncher() = default;
  // Starts a server and returns the client's end of its socket (the caller closes it), or -1
  // with the reason in error.
  virtual int Launch(std::string& error) = 0;
  // Ends the server started last, whose socket the caller has closed: waits for it briefly,
  // then forces it.
  virtual void Reap() = 0;
};

// The slidomat program as a child process, its end of a socketpair on descriptor 3. Only the
// parent holds the other end: no other process can reach the server.
class TChildServerLauncher : public ISlideServerLauncher {
 public:
  // program: the server's executable; empty for "slidomat" beside the running program.
  explicit TChildServerLauncher(std::string program = {});
  ~TChildServerLauncher() override;
  int Launch(std::string& error) override;
  void Reap() override;
  pid_t Pid() const { return pid_; }

  // How long Reap waits for the server to end on its own before it is killed.
  int ExitWaitMs = 1000;

 private:
  std::string program_;
  pid_t pid_ = -1;
};

// One frame reply read from the server's socket into frame; false with the reason when the
// reply is cut short, late (timeoutMs < 0: no limit) or not a frame of a valid size.
bool ReadSlideFrame(int fd, int timeoutMs, TBitmap32& frame, std::string& error);
// A frame request sent, then its reply read as above.
bool FetchSlideFrame(int fd, int timeoutMs, TBitmap32& frame, std::string& error);

// Height of the preview frame for a width and the project's screen proportion (0..5).
int SlideFrameHeight(int width, int screenProportion);

class TStorageImages {
 public:
  // show is not owned and must outlive the client; launcher: null for the slidomat program.
  explicit TStorageImages(TSlideShow& show, std::unique_ptr<ISlideServerLauncher> launcher = nullptr);
  // Frames the reader thread holds fetched ahead of the caller.
  static constexpr std::size_t kFramesAhead = 2;

  // Tells the server to close and waits for it (at most about a second).
  ~TStorageImages();
  TStorageImages(const TStorageImages&) = delete;
  TStorageImages& operator=(const TStorageImages&) = delete;

  // Width of the frames; the height follows the project's screen proportion.
  int FrameWidth = 1280;
  // How long a frame may take before the server is taken for dead (it may be drawing a slide
  // of a very large picture).
  int TimeoutMs = 30000;

  // Starts a new server (ending one this client ran before), then sends the frame size, the order (slide
  // indices) with startIndex (negative: 0) as the start position, and the project. False when no server could
  // be reached; that is reported through the notifier.
  bool Start(const std::vector<int>& order, int startIndex);

  // The next frame of the order, waiting for it (a caller with a window uses TryNextSlide); after
  // the end of a show that does not repeat, a 10 x 10 frame of zeros. A reader thread keeps the next frames
  // already fetched, so that this is a hand-over while the server is ahead; otherwise it waits for the
  // server's drawing. A server that died or answered nonsense is restarted once, at the frame that was due;
  // when that fails too, the loss is reported through the notifier (the caller stops the preview without a
  // message of its own) and false is returned, as by every later call.
  bool NextSlide(TBitmap32& frame);

  // The same without waiting, for a caller that must not block (the editor's preview): Ready
  // with the frame when one is fetched already; Pending while the server is drawing it (a server
  // that died is restarted once, as above), and OnFrameReady tells when to ask again; Failed when
  // the server is lost (reported as above).
  enum class TTake { Ready, Pending, Failed };
  TTake TryNextSlide(TBitmap32& frame);
  // Called on the reader thread whenever a frame has been fetched or the reader has failed; set
  // before Start. It must only hand the news on (post it to the caller's thread).
  std::function<void()> OnFrameReady;
  // A frame is fetched and waits to be taken, or the reader has failed (TryNextSlide then says
  // what follows).
  bool FrameReady();

  bool Running() const { return fd_ >= 0; }
  // The server could not be reached and the user has been told.
  bool Lost() const { return lost_; }
  int FrameHeight() const;

 private:
  bool Launch(std::string& error);
  bool SendSetup(std::uint32_t position);
  void StopServer(bool polite);
  bool Restart(std::string& error);
  void ReportLost(const std::string& error);
  void StartReader();
  void StopReader();
  void ReaderLoop(int fd, int timeoutMs);
  // Waits for a fetched frame; false when the reader failed (error says why) or took too long.
  bool TakeFrame(TBitmap32& frame, std::string& error);

  TSlideShow& show_;
  std::unique_ptr<ISlideServerLauncher> launcher_;
  int fd_ = -1;
  std::vector<int> order_;
  std::uint32_t startPosition_ = 0;
  std::uint64_t handedOut_ = 0;  // frames NextSlide returned since Start
  bool lost_ = false;
  bool retried_ = false;  // TryNextSlide has restarted the server for the frame now due

  // The frames the reader fetched ahead; it closes the queue when it fails, aborted when it
  // is stopped.
  TBoundedQueue<TBitmap32> ready_{kFramesAhead};
  // Why the reader failed: written before it closes ready_, read after ready_ said so.
  std::string readerError_;
  std::thread reader_;
};

}  // namespace lumetra
