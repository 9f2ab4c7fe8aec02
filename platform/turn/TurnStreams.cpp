/*
 * Reads the picture being turned and writes the turned file through two kinds of endpoint.
 * TTurnSource reads either from bytes in memory or from a descriptor with pread, refusing any
 * range beyond its size. TMemorySink grows a vector. TFileSink gathers small appends into a buffer
 * of up to 512 KiB before writing them with pwrite at the flushed end. WriteAt, ReadAt and
 * Truncate flush first, so the file on disk agrees with every byte appended. size_ counts all
 * bytes appended, pending ones included, while flushed_ marks how far the file has been written.
 * Two test helpers copy a sink's bytes out and put them back.
 */
#include "platform/turn/TurnStreams.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/pixels/PictureError.h"

namespace lumetra {

namespace {

constexpr std::size_t kGathered = std::size_t(512) << 10;

[[noreturn]] void ThrowErrno() {
  throw std::system_error(errno, std::generic_category());
}

void ReadWhole(int fd, std::uint64_t at, void* to, std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(to);
  while (n > 0) {
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply retried.
    const ssize_t got = ::pread(fd, p, n, off_t(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowErrno();
    if (got == 0) throw EPictureError("the file ends early");  // it shrank since it was opened
    p += got, at += std::uint64_t(got), n -= std::size_t(got);
  }
}

void WriteWhole(int fd, std::uint64_t at, const void* from, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(from);
  while (n > 0) {
    const ssize_t put = ::pwrite(fd, p, n, off_t(at));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) ThrowErrno();
    // A write that makes no progress is reported as no space left rather than looping forever.
    if (put == 0) throw std::system_error(ENOSPC, std::generic_category());
    p += put, at += std::uint64_t(put), n -= std::size_t(put);
  }
}

void CheckWithin(std::uint64_t at, std::size_t n, std::uint64_t size) {
  // Written as n > size - at, not at + n > size, so a huge at or n cannot wrap around. A range
  // ending exactly at size, or an empty one at size, passes.
  if (at > size || n > size - at) throw EPictureError("the file ends early");
}

}  // namespace

void TTurnSource::Read(std::uint64_t at, void* to, std::size_t n) const {
  CheckWithin(at, n, size_);
  if (n == 0) return;
  if (data_)
    std::memcpy(to, data_ + at, n);
  else
    ReadWhole(fd_, at, to, n);
}

const std::uint8_t* TTurnSource::View(std::uint64_t at, std::size_t n,
                                      std::vector<std::uint8_t>& scratch) const {
  CheckWithin(at, n, size_);
  if (data_) return data_ + at;
  scratch.resize(n);
  ReadWhole(fd_, at, scratch.data(), n);
  return scratch.data();
}

// ----------------------------------------------------------------------------- in memory

void TMemorySink::Append(const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + n);
  size_ = bytes_.size();
}

void TMemorySink::WriteAt(std::uint64_t at, const void* data, std::size_t n) {
  CheckWithin(at, n, size_);
  if (n) std::memcpy(bytes_.data() + at, data, n);
}

void TMemorySink::ReadAt(std::uint64_t at, void* to, std::size_t n) {
  CheckWithin(at, n, size_);
  if (n) std::memcpy(to, bytes_.data() + at, n);
}

void TMemorySink::Truncate(std::uint64_t size) {
  if (size < bytes_.size()) bytes_.resize(std::size_t(size));
  size_ = bytes_.size();
}

std::vector<std::uint8_t> TMemorySink::Take() {
  size_ = 0;
  return std::move(bytes_);
}

// ---------------------------------------------------------------------------- in a file

void TFileSink::Append(const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // Pending bytes are flushed first whenever the new ones would overflow the buffer, so bytes
  // reach the file in the order appended.
  if (pending_.size() + n > kGathered) Flush();
  // A piece of 512 KiB or more is written straight to the file after that flush instead of being
  // copied through the buffer.
  if (n >= kGathered) {
    WriteWhole(fd_, flushed_, p, n);
    flushed_ += n;
  } else {
    if (pending_.capacity() < kGathered) pending_.reserve(kGathered);
    pending_.insert(pending_.end(), p, p + n);
  }
  size_ += n;
}

void TFileSink::Flush() {
  if (pending_.empty()) return;
  WriteWhole(fd_, flushed_, pending_.data(), pending_.size());
  flushed_ += pending_.size();
  pending_.clear();
}

void TFileSink::WriteAt(std::uint64_t at, const void* data, std::size_t n) {
  CheckWithin(at, n, size_);
  Flush();
  WriteWhole(fd_, at, data, n);
}

void TFileSink::ReadAt(std::uint64_t at, void* to, std::size_t n) {
  CheckWithin(at, n, size_);
  Flush();
  if (n) ReadWhole(fd_, at, to, n);
}

void TFileSink::Truncate(std::uint64_t size) {
  Flush();
  // Truncate never grows the file; after a cut, the end written and the size appended are the same
  // again.
  if (size >= size_) return;
  if (::ftruncate(fd_, off_t(size)) != 0) ThrowErrno();
  size_ = flushed_ = size;
}

// ---------------------------------------------------------------------------------- tests

std::vector<std::uint8_t> SinkBytes(TTurnSink& sink) {
  std::vector<std::uint8_t> bytes(std::size_t(sink.Size()));
  sink.ReadAt(0, bytes.data(), bytes.size());
  return bytes;
}

void ReplaceSinkBytes(TTurnSink& sink, const std::vector<std::uint8_t>& bytes) {
  // Cutting to zero and appending leaves the sink holding exactly bytes, whatever it held before.
  sink.Truncate(0);
  sink.Append(bytes.data(), bytes.size());
}

}  // namespace lumetra
