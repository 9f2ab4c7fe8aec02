// The slide server's work: it reads the editor's messages from its end of the socket, loads
// the project into its own model, renders the slides of the play order a few frames ahead
// and answers each frame request with the oldest rendered frame.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pixels/Bitmap32.h"
#include "slideserver/protocol/SlideProtocol.h"

namespace lumetra {

class TSlideShow;
class ISlideRenderer;

// Where the server's messages come from and its frames go to.
class IMessageChannel {
 public:
  virtual ~IMessageChannel() = default;
  // False at the end of the input or on an error.
  virtual bool ReadExact(void* data, std::size_t size) = 0;
  virtual bool Skip(std::uint64_t size) = 0;
  virtual bool WriteAll(const void* data, std::size_t size) = 0;
  // True when ReadExact would not block (also at the end of the input).
  virtual bool InputPending() = 0;
};

// A connected stream socket (or pipe pair) by its file descriptor; not owned.
class TFdChannel : public IMessageChannel {
 public:
  explicit TFdChannel(int fd) : fd_(fd) {}
  bool ReadExact(void* data, std::size_t size) override;
  bool Skip(std::uint64_t size) override;
  bool WriteAll(const void* data, std::size_t size) override;
  bool InputPending() override;

 private:
  int fd_;
};

// Messages from a block of bytes, replies collected: for tests and fuzzing. Input is
// reported pending on every other poll only, so that drawing ahead runs between messages.
class TMemoryChannel : public IMessageChannel {
 public:
  explicit TMemoryChannel(std::string_view input, bool keepOutput = true)
      : input_(input), keepOutput_(keepOutput) {}
  bool ReadExact(void* data, std::size_t size) override;
  bool Skip(std::uint64_t size) override;
  bool WriteAll(const void* data, std::size_t size) override;
  bool InputPending() override;
  const std::string& Output() const { return output_; }

 private:
  std::string_view input_;
  std::size_t pos_ = 0;
  bool keepOutput_;
  unsigned polls_ = 0;
  std::string output_;
};

// What the server renders with: the project model and the slide drawing.
class ISlideFrames {
 public:
  virtual ~ISlideFrames() = default;
  // Loads the project text into a fresh model and takes it only when the load succeeds;
  // throws with the reason otherwise, and the previous project stays.
  virtual void LoadProject(std::string_view xml) = 0;
  virtual int SlideCount() const = 0;
  // The show starts again after its last slide (the project's EventEndShow is not 0).
  virtual bool RepeatShow() const = 0;
  // Draws slide index at width x height (theme frame on) into target.
  virtual void RenderSlide(int index, int width, int height, TBitmap32& target) = 0;
};

// The project model with the slide drawing of this program.
class TModelFrames : public ISlideFrames {
 public:
  TModelFrames();
  ~TModelFrames() override;
  void LoadProject(std::string_view xml) override;
  int SlideCount() const override;
  bool RepeatShow() const override;
  void RenderSlide(int index, int width, int height, TBitmap32& target) override;

 private:
  std::unique_ptr<ISlideRenderer> renderer_;
  std::unique_ptr<TSlideShow> show_;
};

class TSlidomatForm {
 public:
  // After a project message the buffer is filled to this many frames ...
  static constexpr int kFillAfterProject = 5;
  // ... and after every frame request topped up to this many.
  static constexpr int kFillAfterRequest = 6;

  TSlidomatForm(IMessageChannel& channel, std::unique_ptr<ISlideFrames> frames);

  // Serves until the editor closes the server or its end of the socket.
  void Run();
  // Handles every message already waiting and renders up to the buffer's fill level, without
  // waiting for more input. False once the server is to end.
  bool RunUntilIdle();
  // Reads and handles one message, waiting for it. False once the server is to end.
  bool HandleMessage();

  // State, for inspection.
  int FrameWidth() const { return frameWidth_; }
  int FrameHeight() const { return frameHeight_; }
  std::int64_t Position() const { return position_; }
  const std::vector<int>& Order() const { return order_; }
  // The slide index of each buffered frame, oldest first.
  std::vector<int> BufferedSlides() const;
  // The last project text that could not be loaded, and why.
  const std::string& LastError() const { return lastError_; }

 private:
  struct TFrame {
    int Slide = -1;
    TBitmap32 Bitmap;
  };

  void HandleCommand(const slideproto::TMessageHeader& header, std::string_view payload);
  void HandleRequest();
  void RestartBuffer();
  void PauseAhead();
  // The order index of the next frame to render, wrapping at the end of a repeating show;
  // -1 at the end of the order (an entry that is no slide of the project ends it too).
  std::int64_t NextRenderPosition();
  void UpdateOrderEnd();
  bool NeedsRender();
  void RenderOne();

  IMessageChannel& channel_;
  std::unique_ptr<ISlideFrames> frames_;
  std::deque<TFrame> buffer_;
  std::vector<int> order_;
  std::int64_t position_ = 0;
  std::int64_t orderEnd_ = 0;
  int frameWidth_ = 0, frameHeight_ = 0;
  int fillLevel_ = 0;
  bool ended_ = false;
  std::string lastError_;
};

}  // namespace lumetra

namespace lumetra {

// The server's command line: "/start" first (exactly), then optionally "--fd N" naming the
// descriptor of its socket (3 when not given) and "--lang N" naming the editor's interface
// language (-1 when not given), each once. False for anything else: the program then ends at
// once.
bool ParseSlidomatArgs(const std::vector<std::string>& args, int& fd);
bool ParseSlidomatArgs(const std::vector<std::string>& args, int& fd, int& language);

}  // namespace lumetra
