/*
 * Runs the slide server's message loop over a channel that is either a socket descriptor or an
 * in-memory block of bytes, with the project model behind it. TSlidomatForm reads a header, then
 * either skips the payload or reads it and decodes it into a frame size, a play order or a new
 * project. While no input waits, it draws frames one at a time into a deque, up to a fill level
 * that commands and requests reset. It answers each request with the oldest frame, or with the 10
 * x 10 empty one. The ended_ flag stops every loop, and the argument parser at the end checks the
 * command line before any of this starts.
 */
#include "slideserver/server/SlideServer.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/model/vx_SlideShow.h"
#include "core/xml/TextEncoding.h"

namespace lumetra {

using namespace slideproto;

// Any result but Ok (Closed, TimedOut or Failed) counts as a failed read, which ends the server.
// No timeout is passed, so the read waits for as long as the editor takes.
bool TFdChannel::ReadExact(void* data, std::size_t size) {
  return slideproto::ReadExact(fd_, data, size) == TIoResult::Ok;
}

bool TFdChannel::Skip(std::uint64_t size) {
  return SkipBytes(fd_, size) == TIoResult::Ok;
}

bool TFdChannel::WriteAll(const void* data, std::size_t size) {
  return slideproto::WriteAll(fd_, data, size) == TIoResult::Ok;
}

bool TFdChannel::InputPending() {
  return slideproto::InputPending(fd_);
}

// A read past the end consumes the rest of the input. InputPending then reports true and the next
// read fails too, which ends the server instead of leaving it inside half a message. The
// subtraction cannot wrap, because pos_ never passes the size.
bool TMemoryChannel::ReadExact(void* data, std::size_t size) {
  if (size > input_.size() - pos_) {
    pos_ = input_.size();
    return false;
  }
  if (size) std::memcpy(data, input_.data() + pos_, size);
  pos_ += size;
  return true;
}

// Same rule as ReadExact; the 64-bit size is compared before the cast, so a 4 GiB skip fails
// instead of being narrowed.
bool TMemoryChannel::Skip(std::uint64_t size) {
  if (size > input_.size() - pos_) {
    pos_ = input_.size();
    return false;
  }
  pos_ += std::size_t(size);
  return true;
}

bool TMemoryChannel::WriteAll(const void* data, std::size_t size) {
  if (keepOutput_) output_.append(static_cast<const char*>(data), size);
  return true;
}

// The end of the input always counts as pending, so the loop reads, fails and ends. Otherwise the
// answer alternates, true on polls 1, 3, 5 and so on, which gives RunUntilIdle a turn to render
// between messages.
bool TMemoryChannel::InputPending() {
  return pos_ == input_.size() || (++polls_ & 1) != 0;
}

// --- the model

TModelFrames::TModelFrames()
    : renderer_(std::make_unique<TSlideRenderer>()), show_(std::make_unique<TSlideShow>()) {
  // Every show is handed the one renderer this object owns. show_ is declared after renderer_, so
  // it is destroyed first and never outlives the renderer it points to.
  show_->Renderer = renderer_.get();
}

// Defined here, where TSlideShow and ISlideRenderer are complete types, because the header only
// forward-declares them for the unique_ptrs.
TModelFrames::~TModelFrames() = default;

// The new model is built beside the old one and moved in only after LoadFromXmlText returns. An
// exception leaves show_ untouched, and HandleCommand relies on that to keep serving the old
// project.
void TModelFrames::LoadProject(std::string_view xml) {
  auto fresh = std::make_unique<TSlideShow>();
  fresh->Renderer = renderer_.get();
  fresh->LoadFromXmlText(DecodeFileText(std::string(xml)), xmProject);
  show_ = std::move(fresh);
}

int TModelFrames::SlideCount() const {
  return show_->GetSlideCount();
}

bool TModelFrames::RepeatShow() const {
  return show_->EventEndShow != 0;
}

void TModelFrames::RenderSlide(int index, int width, int height, TBitmap32& target) {
  show_->RenderSlide(target, index, width, height, true);
}

// --- the server

TSlidomatForm::TSlidomatForm(IMessageChannel& channel, std::unique_ptr<ISlideFrames> frames)
    : channel_(channel), frames_(std::move(frames)) {}

// Each turn first handles waiting input and draws ahead, then blocks in HandleMessage for the next
// message; either one returning false ends the server.
void TSlidomatForm::Run() {
  while (RunUntilIdle() && HandleMessage()) {
  }
}

bool TSlidomatForm::RunUntilIdle() {
  // One frame at a time, so that a message never waits for more than one slide's drawing.
  while (!ended_) {
    // Input takes priority over drawing: a waiting message is handled before another frame is
    // rendered.
    if (channel_.InputPending()) {
      if (!HandleMessage()) return false;
    } else if (NeedsRender()) {
      RenderOne();
    } else {
      break;
    }
  }
  return !ended_;
}

bool TSlidomatForm::HandleMessage() {
  if (ended_) return false;
  std::uint8_t raw[kHeaderSize];
  if (!channel_.ReadExact(raw, sizeof raw)) {
    ended_ = true;  // the editor's end is closed
    return false;
  }
  const TMessageHeader header = DecodeHeader(raw);
  // Requests and close carry no payload, but any size they give is skipped first, so the stream
  // stays aligned on the next header.
  if (header.Message == smSlideRequest || header.Message == smClose) {
    if (header.Size != 0 && !channel_.Skip(header.Size)) {
      ended_ = true;
      return false;
    }
    if (header.Message == smClose) {
      ended_ = true;
      return false;
    }
    HandleRequest();
    return !ended_;
  }
  // Unacceptable sizes are refused here before any allocation, so a size of 0xFFFFFFFF is skipped
  // rather than allocated. A skip that runs out of input ends the server.
  if (ServerPayloadAction(header) == TPayloadAction::Skip) {
    if (!channel_.Skip(header.Size)) ended_ = true;
    return !ended_;
  }
  std::string payload(header.Size, '\0');
  if (!channel_.ReadExact(payload.data(), payload.size())) {
    ended_ = true;
    return false;
  }
  HandleCommand(header, payload);
  return true;
}

void TSlidomatForm::HandleCommand(const TMessageHeader& header, std::string_view payload) {
  // A payload that fails to decode changes nothing, and an unknown command is ignored.
  switch (header.Command) {
    case ssFrameSize: {
      int w = 0, h = 0;
      if (DecodeFrameSize(payload, w, h)) {
        frameWidth_ = w;
        frameHeight_ = h;
        PauseAhead();
      }
      break;
    }
    case ssPlayOrder: {
      std::vector<int> order;
      if (DecodePlayOrder(payload, order)) {
        order_ = std::move(order);
        // The start position may lie past the end of the order; NextRenderPosition then wraps or
        // stops. The project message's Data is not read below, so the position stays where the
        // order set it.
        position_ = header.Data;
        UpdateOrderEnd();
        PauseAhead();
      }
      break;
    }
    case ssProject: {
      if (!ValidProjectText(payload)) {
        lastError_ = "project text with a NUL byte";
        break;
      }
      try {
        frames_->LoadProject(payload);
        lastError_.clear();
        // The usable end of the order depends on the slide count, so it is recomputed for the new
        // project before drawing restarts.
        UpdateOrderEnd();
        RestartBuffer();
      } catch (const std::exception& e) {
        // The editor is not told; the old project and its frames stay.
        lastError_ = e.what();
        std::fprintf(stderr, "slidomat: project not loaded: %s\n", e.what());
      }
      break;
    }
    default:
      break;
  }
}

void TSlidomatForm::PauseAhead() {
  // The editor sends size, order and project together: nothing is drawn ahead between them,
  // or the position would move on before the project arrives. The next project or request
  // resumes the drawing.
  fillLevel_ = 0;
}

void TSlidomatForm::RestartBuffer() {
  buffer_.clear();
  fillLevel_ = kFillAfterProject;
}

void TSlidomatForm::UpdateOrderEnd() {
  // The usable order ends at its first entry that is no slide of the project.
  const int count = frames_->SlideCount();
  // For the order {0, 5, 1} with 3 slides, orderEnd_ stops at 1; for {} or {3, 0} it stays 0.
  orderEnd_ = 0;
  while (orderEnd_ < std::int64_t(order_.size()) && order_[orderEnd_] >= 0 && order_[orderEnd_] < count)
    ++orderEnd_;
}

// Example, order {0, 1, 2} with start 7: a repeating show resets position_ to 0 and returns 0, and
// one without repeat returns -1. With an empty usable order the result is -1 even when the show
// repeats.
std::int64_t TSlidomatForm::NextRenderPosition() {
  if (position_ < orderEnd_) return position_;
  if (frames_->RepeatShow() && orderEnd_ > 0) {
    position_ = 0;
    return 0;
  }
  return -1;
}

bool TSlidomatForm::NeedsRender() {
  // Drawing ahead stops with no frame size, with the buffer at its fill level (0 while paused), or
  // at the end of the order.
  return frameWidth_ > 0 && frameHeight_ > 0 && int(buffer_.size()) < fillLevel_ && NextRenderPosition() >= 0;
}

void TSlidomatForm::RenderOne() {
  const std::int64_t at = NextRenderPosition();
  if (at < 0 || frameWidth_ <= 0) return;
  TFrame frame;
  frame.Slide = order_[at];
  // A renderer that throws, or leaves the bitmap empty, yields a black frame of the requested size
  // instead. If even that fails, the frame stays empty and HandleRequest answers it with the 10 x
  // 10 frame. The position moves on in every case, so one bad slide does not stall the order.
  try {
    frames_->RenderSlide(frame.Slide, frameWidth_, frameHeight_, frame.Bitmap);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "slidomat: slide %d not drawn: %s\n", frame.Slide, e.what());
    frame.Bitmap = TBitmap32();
  }
  if (frame.Bitmap.Empty()) {
    try {
      frame.Bitmap.SetSize(frameWidth_, frameHeight_);
      frame.Bitmap.Clear(clBlack32);
    } catch (const std::exception&) {
      frame.Bitmap = TBitmap32();
    }
  }
  position_ = at + 1;
  buffer_.push_back(std::move(frame));
}

void TSlidomatForm::HandleRequest() {
  // With nothing buffered but more of the order to come, the frame is drawn now rather than
  // answered with the empty one.
  if (buffer_.empty() && frameWidth_ > 0 && NextRenderPosition() >= 0) RenderOne();
  TBitmap32 empty;
  const TBitmap32* bitmap = &empty;
  TFrame frame;
  // A buffered frame with an empty bitmap is dropped, and the editor gets the 10 x 10 frame in its
  // place.
  if (!buffer_.empty() && !buffer_.front().Bitmap.Empty()) {
    frame = std::move(buffer_.front());
    buffer_.pop_front();
    bitmap = &frame.Bitmap;
  } else {
    if (!buffer_.empty()) buffer_.pop_front();
    empty.SetSize(kEmptyFrameSide, kEmptyFrameSide);
  }
  std::uint8_t raw[kHeaderSize];
  // The header goes first, then the pixels as they lie in memory, PixelCount x 4 bytes. A failed
  // write of either ends the server.
  EncodeHeader(FrameReplyHeader(bitmap->Width(), bitmap->Height()), raw);
  if (!channel_.WriteAll(raw, sizeof raw) ||
      !channel_.WriteAll(bitmap->Bits(), bitmap->PixelCount() * sizeof(TColor32))) {
    ended_ = true;
    return;
  }
  // The fill level is set even when nothing more can be drawn; NeedsRender still checks the order.
  fillLevel_ = kFillAfterRequest;
}

std::vector<int> TSlidomatForm::BufferedSlides() const {
  std::vector<int> slides;
  for (const TFrame& f : buffer_) slides.push_back(f.Slide);
  return slides;
}

}  // namespace lumetra

namespace lumetra {

// Same parsing; the language is read and dropped.
bool ParseSlidomatArgs(const std::vector<std::string>& args, int& fd) {
  int language = -1;
  return ParseSlidomatArgs(args, fd, language);
}

bool ParseSlidomatArgs(const std::vector<std::string>& args, int& fd, int& language) {
  if (args.empty() || args[0] != "/start") return false;
  const auto number = [](const std::string& n, int& out) {
    // At most six digits keeps std::stoi well inside int, so "99999999" is refused rather than
    // overflowing. Signs and spaces fail the digit check.
    if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(n);
    return true;
  };
  int givenFd = 3, givenLanguage = -1;
  bool haveFd = false, haveLanguage = false;
  // Options come in option/value pairs after /start. An option without its value, an unknown
  // option or a repeated one fails the whole line.
  for (std::size_t i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return false;
    if (args[i] == "--fd" && !haveFd) {
      if (!number(args[i + 1], givenFd)) return false;
      haveFd = true;
    } else if (args[i] == "--lang" && !haveLanguage) {
      if (!number(args[i + 1], givenLanguage)) return false;
      haveLanguage = true;
    } else {
      return false;
    }
  }
  // The outputs are written only on success; on failure they keep the caller's values.
  fd = givenFd;
  language = givenLanguage;
  return true;
}

}  // namespace lumetra
