/*
 * Builds and checks the slide protocol's messages: a header of four little-endian 32-bit fields
 * (message, command, data, size) followed by size bytes of payload. The Encode functions produce
 * the client's requests. ServerPayloadAction and the Decode and Valid functions check sizes and
 * values before a payload is read or used, and DecodeFrameReply checks the server's frame reply on
 * the client side. WriteAll, ReadExact and SkipBytes move whole buffers over blocking or
 * non-blocking descriptors, retrying after EINTR and waiting with poll. ReadExact and SkipBytes
 * each keep one deadline for the whole transfer.
 */
#include "slideserver/protocol/SlideProtocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace lumetra::slideproto {

namespace {

// Least significant byte first: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

std::string Message(std::uint32_t message, std::uint32_t command, std::uint32_t data,
                    std::string_view payload) {
  std::string out(kHeaderSize + payload.size(), '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(out.data());
  // The size field is the payload length cut to 32 bits.
  EncodeHeader({message, command, data, std::uint32_t(payload.size())}, p);
  if (!payload.empty()) std::memcpy(p + kHeaderSize, payload.data(), payload.size());
  return out;
}

// Taking int64 lets a negative int32 and a large uint32 both be compared correctly.
bool ValidSide(std::int64_t v) {
  return v >= 1 && v <= kMaxFrameSide;
}

using Clock = std::chrono::steady_clock;

// Milliseconds left before deadline for poll: -1 without one, 0 once it has passed.
int Remaining(bool hasDeadline, Clock::time_point deadline) {
  if (!hasDeadline) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // The value is capped at 1 << 30 so it fits poll's int timeout.
  return left <= 0 ? 0 : int(std::min<long long>(left, 1 << 30));
}

bool IsSocket(int fd) {
  struct stat st {};
  // If fstat fails, the descriptor is not treated as a socket and plain write is used.
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Waits until fd is ready for events; Ok, TimedOut or Failed.
TIoResult Wait(int fd, short events, bool hasDeadline, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    // The timeout is recomputed on each pass, so retries after EINTR do not extend the deadline.
    const int r = ::poll(&p, 1, Remaining(hasDeadline, deadline));
    // Readiness also covers error and hang-up events; the following read or send reports those.
    if (r > 0) return TIoResult::Ok;
    if (r == 0) return TIoResult::TimedOut;
    if (errno != EINTR) return TIoResult::Failed;
  }
}

}  // namespace

void EncodeHeader(const TMessageHeader& header, std::uint8_t* out) {
  PutU32(out, header.Message);
  PutU32(out + 4, header.Command);
  PutU32(out + 8, header.Data);
  PutU32(out + 12, header.Size);
}

TMessageHeader DecodeHeader(const std::uint8_t* in) {
  return {GetU32(in), GetU32(in + 4), GetU32(in + 8), GetU32(in + 12)};
}

std::string EncodeFrameSize(int width, int height) {
  std::uint8_t payload[8];
  // Negative values are sent as their two's-complement bit pattern.
  PutU32(payload, std::uint32_t(width));
  PutU32(payload + 4, std::uint32_t(height));
  return Message(smCopyData, ssFrameSize, 0, {reinterpret_cast<const char*>(payload), 8});
}

std::string EncodePlayOrder(const std::vector<int>& order, std::uint32_t startPosition) {
  std::string payload(order.size() * 4, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(payload.data());
  for (std::size_t i = 0; i < order.size(); ++i) PutU32(p + 4 * i, std::uint32_t(order[i]));
  // The start position travels in the header's data field, and each slide index is a 4-byte entry.
  return Message(smCopyData, ssPlayOrder, startPosition, payload);
}

std::string EncodeProject(std::string_view xml, std::uint32_t startPosition) {
  return Message(smCopyData, ssProject, startPosition, xml);
}

std::string EncodeSlideRequest() {
  return Message(smSlideRequest, 0, 0, {});
}

std::string EncodeClose() {
  return Message(smClose, 0, 0, {});
}

TMessageHeader FrameReplyHeader(int width, int height) {
  // Four bytes per pixel, computed in 64 bits. For example, 1280 x 720 gives data 1280 and size
  // 3,686,400.
  return {smCopyData, 0, std::uint32_t(width),
          std::uint32_t(std::uint64_t(width) * std::uint64_t(height) * 4)};
}

TPayloadAction ServerPayloadAction(const TMessageHeader& h) {
  if (h.Message != smCopyData) return TPayloadAction::Skip;
  switch (h.Command) {
    case ssFrameSize:
      // Skip leaves the server to discard a payload it does not know or whose size is out of
      // bounds.
      return h.Size == 8 ? TPayloadAction::Read : TPayloadAction::Skip;
    case ssPlayOrder:
      return h.Size % 4 == 0 && h.Size / 4 <= kMaxOrderCount ? TPayloadAction::Read : TPayloadAction::Skip;
    case ssProject:
      return h.Size <= kMaxProjectSize ? TPayloadAction::Read : TPayloadAction::Skip;
    default:
      return TPayloadAction::Skip;
  }
}

bool DecodeFrameSize(std::string_view payload, int& width, int& height) {
  if (payload.size() != 8) return false;
  const auto* p = reinterpret_cast<const std::uint8_t*>(payload.data());
  // Read as signed, so 0xFFFFFFFF becomes -1 and fails ValidSide.
  const auto w = std::int32_t(GetU32(p));
  const auto h = std::int32_t(GetU32(p + 4));
  if (!ValidSide(w) || !ValidSide(h)) return false;
  width = w;
  height = h;
  return true;
}

bool DecodePlayOrder(std::string_view payload, std::vector<int>& order) {
  if (payload.size() % 4 != 0 || payload.size() / 4 > kMaxOrderCount) return false;
  const auto* p = reinterpret_cast<const std::uint8_t*>(payload.data());
  order.resize(payload.size() / 4);
  // The indices are not range-checked here; each entry is reinterpreted as a signed int.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(std::int32_t(GetU32(p + 4 * i)));
  return true;
}

bool ValidProjectText(std::string_view payload) {
  // A payload containing a NUL byte is rejected.
  return payload.size() <= kMaxProjectSize && payload.find('\0') == std::string_view::npos;
}

// Height is size divided by the row bytes. For example, data 1280 gives a row of 5120 bytes, and
// size 3,686,400 gives height 720. A size of 0 or one that is not a whole number of rows is
// rejected.
bool DecodeFrameReply(const TMessageHeader& h, int& width, int& height) {
  if (h.Message != smCopyData || !ValidSide(h.Data)) return false;
  const std::uint64_t row = std::uint64_t(h.Data) * 4;
  if (h.Size == 0 || h.Size % row != 0 || !ValidSide(h.Size / row)) return false;
  width = int(h.Data);
  height = int(h.Size / row);
  return true;
}

TIoResult WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  const bool socket = IsSocket(fd);
  while (size > 0) {
    // MSG_NOSIGNAL makes a closed peer return EPIPE instead of raising SIGPIPE.
    const ssize_t n = socket ? ::send(fd, p, size, MSG_NOSIGNAL) : ::write(fd, p, size);
    if (n > 0) {
      p += n;
      size -= std::size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // This wait has no deadline.
      if (Wait(fd, POLLOUT, false, {}) != TIoResult::Ok) return TIoResult::Failed;
    } else {
      // A send or write that returns 0 counts as Failed.
      return n < 0 && (errno == EPIPE || errno == ECONNRESET) ? TIoResult::Closed : TIoResult::Failed;
    }
  }
  return TIoResult::Ok;
}

TIoResult ReadExact(int fd, void* data, std::size_t size, int timeoutMs) {
  auto* p = static_cast<char*>(data);
  // A negative timeoutMs means no deadline, and reads then block as long as the descriptor does.
  const bool hasDeadline = timeoutMs >= 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(hasDeadline ? timeoutMs : 0);
  while (size > 0) {
    if (hasDeadline) {
      // Polling before each read keeps a blocking descriptor from stalling past the deadline.
      const TIoResult w = Wait(fd, POLLIN, true, deadline);
      if (w != TIoResult::Ok) return w;
    }
    const ssize_t n = ::read(fd, p, size);
    if (n > 0) {
      p += n;
      size -= std::size_t(n);
    } else if (n == 0) {
      // End of file means the peer closed the connection.
      return TIoResult::Closed;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      const TIoResult w = Wait(fd, POLLIN, hasDeadline, deadline);
      if (w != TIoResult::Ok) return w;
    } else {
      return errno == ECONNRESET ? TIoResult::Closed : TIoResult::Failed;
    }
  }
  return TIoResult::Ok;
}

TIoResult SkipBytes(int fd, std::uint64_t size, int timeoutMs) {
  char sink[16384];
  const bool hasDeadline = timeoutMs >= 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(hasDeadline ? timeoutMs : 0);
  while (size > 0) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(size, sizeof sink));
    // Each chunk of up to 16384 bytes gets only the time left, so the whole skip keeps one
    // deadline. Once the deadline has passed, 0 makes ReadExact return TimedOut unless data is
    // already waiting.
    const TIoResult r = ReadExact(fd, sink, n, Remaining(hasDeadline, deadline));
    if (r != TIoResult::Ok) return r;
    size -= n;
  }
  return TIoResult::Ok;
}

bool InputPending(int fd) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  // Also true when poll fails or reports an error or hang-up, so the caller's next read sees that
  // condition.
  return r != 0;
}

}  // namespace lumetra::slideproto
