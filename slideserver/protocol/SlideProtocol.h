// The editor and the slide server talk over one stream socket: each message is a 16-byte
// little-endian header {message, command, data, size} and size payload bytes. This unit holds
// the codec and the limits both sides check before allocating; it has no Qt in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::slideproto {

constexpr std::size_t kHeaderSize = 16;

// Message numbers, as the two programs have always used them.
enum : std::uint32_t {
  smClose = 0x0010,         // end of the server; no payload
  smCopyData = 0x004A,      // a command to the server, or a frame to the client
  smSlideRequest = 0x8001,  // request for the next frame; no payload
};

// Commands of smCopyData from the editor.
enum TSlideServerCommand : std::uint32_t {
  ssFrameSize = 0,  // payload: width, height (int32 each); data 0
  ssPlayOrder = 1,  // payload: slide indices (int32 each); data: start position in the order
  ssProject = 2,    // payload: the project text (UTF-8 XML, no NUL); data: start position again
};

// Limits checked before any payload is taken into memory.
constexpr int kMaxFrameSide = 8192;
constexpr std::uint32_t kMaxOrderCount = 1u << 20;
constexpr std::uint32_t kMaxProjectSize = 64u << 20;
// A frame the server answers with when it has none: 10 x 10, every byte 0.
constexpr int kEmptyFrameSide = 10;

struct TMessageHeader {
  std::uint32_t Message = 0;
  std::uint32_t Command = 0;
  std::uint32_t Data = 0;
  std::uint32_t Size = 0;
  friend bool operator==(const TMessageHeader&, const TMessageHeader&) = default;
};

void EncodeHeader(const TMessageHeader& header, std::uint8_t* out);
TMessageHeader DecodeHeader(const std::uint8_t* in);

// Whole messages (header and payload) from the editor.
std::string EncodeFrameSize(int width, int height);
std::string EncodePlayOrder(const std::vector<int>& order, std::uint32_t startPosition);
std::string EncodeProject(std::string_view xml, std::uint32_t startPosition);
std::string EncodeSlideRequest();
std::string EncodeClose();
// The header of a frame reply; the width x height x 4 bytes of BGRA rows follow it.
TMessageHeader FrameReplyHeader(int width, int height);

// What the server does with a message it has the header of.
enum class TPayloadAction {
  Read,  // a known message whose size is acceptable: read the payload, then decode it
  Skip,  // unknown, or a known message with an unacceptable size: discard the payload
};
TPayloadAction ServerPayloadAction(const TMessageHeader& header);

// Payload decoders: false when the payload does not hold a valid value.
bool DecodeFrameSize(std::string_view payload, int& width, int& height);
bool DecodePlayOrder(std::string_view payload, std::vector<int>& order);
bool ValidProjectText(std::string_view payload);

// The shape of a frame reply from its header: false unless it is a frame whose width is
// 1..kMaxFrameSide and whose size is width x height x 4 with height 1..kMaxFrameSide.
bool DecodeFrameReply(const TMessageHeader& header, int& width, int& height);

// Blocking transfers on a stream socket or pipe, retried on EINTR; writes never raise
// SIGPIPE. timeoutMs < 0 waits for ever; the deadline covers the whole transfer.
enum class TIoResult { Ok, Closed, TimedOut, Failed };
TIoResult WriteAll(int fd, const void* data, std::size_t size);
TIoResult ReadExact(int fd, void* data, std::size_t size, int timeoutMs = -1);
TIoResult SkipBytes(int fd, std::uint64_t size, int timeoutMs = -1);
// True when a read on fd would not block (data, end of stream or error waiting).
bool InputPending(int fd);

}  // namespace lumetra::slideproto
