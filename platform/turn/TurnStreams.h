// What a turner reads and writes: the photo read by ranges, never held whole when it is a file,
// and the turned file written as it is made, beside the photo, and read back from there to be
// proven before it takes the photo's place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumetra {

// The bytes of a picture: a buffer, or a file read through its descriptor as they are asked for.
// A copy reads the same bytes (the buffer and the descriptor are not owned); reads of a file go
// through pread, so copies may read at once from several threads.
class TTurnSource {
 public:
  static TTurnSource Memory(const std::uint8_t* data, std::size_t size) {
    return TTurnSource(data, -1, size);
  }
  // The file open for reading at fd, of size bytes when it was opened.
  static TTurnSource File(int fd, std::uint64_t size) { return TTurnSource(nullptr, fd, size); }

  std::uint64_t Size() const { return size_; }
  // The buffer, or null for a file.
  const std::uint8_t* Data() const { return data_; }
  // n bytes from at into to. Throws EPictureError where they reach past Size or the file ends
  // before (it shrank), std::system_error where the file cannot be read.
  void Read(std::uint64_t at, void* to, std::size_t n) const;
  // n bytes from at: in the buffer itself, or read into scratch. Throws as Read.
  const std::uint8_t* View(std::uint64_t at, std::size_t n, std::vector<std::uint8_t>& scratch) const;

 private:
  TTurnSource(const std::uint8_t* data, int fd, std::uint64_t size) : data_(data), fd_(fd), size_(size) {}
  const std::uint8_t* data_;
  int fd_;
  std::uint64_t size_;
};

// The turned file as it is written: added to at its end, mended at places written before, and read
// back. Throws std::system_error where the file cannot be written or read (a full disk, ...),
// EPictureError where what is read back lies beyond what was written.
class TTurnSink {
 public:
  virtual ~TTurnSink() = default;
  std::uint64_t Size() const { return size_; }
  virtual void Append(const void* data, std::size_t n) = 0;
  // Writes over bytes already written (at + n <= Size).
  virtual void WriteAt(std::uint64_t at, const void* data, std::size_t n) = 0;
  virtual void ReadAt(std::uint64_t at, void* to, std::size_t n) = 0;
  // Drops what was written from size on.
  virtual void Truncate(std::uint64_t size) = 0;
  // What was written, to be read back (from several threads at once), until the sink is written
  // again.
  virtual TTurnSource Written() = 0;

 protected:
  std::uint64_t size_ = 0;
};

// A turned file held in memory.
class TMemorySink final : public TTurnSink {
 public:
  void Append(const void* data, std::size_t n) override;
  void WriteAt(std::uint64_t at, const void* data, std::size_t n) override;
  void ReadAt(std::uint64_t at, void* to, std::size_t n) override;
  void Truncate(std::uint64_t size) override;
  TTurnSource Written() override { return TTurnSource::Memory(bytes_.data(), bytes_.size()); }
  std::vector<std::uint8_t> Take();

 private:
  std::vector<std::uint8_t> bytes_;
};

// A turned file written through the descriptor fd (not owned, open for reading and writing, empty),
// what is added gathered into writes of some hundreds of kilobytes.
class TFileSink final : public TTurnSink {
 public:
  explicit TFileSink(int fd) : fd_(fd) {}
  void Append(const void* data, std::size_t n) override;
  void WriteAt(std::uint64_t at, const void* data, std::size_t n) override;
  void ReadAt(std::uint64_t at, void* to, std::size_t n) override;
  void Truncate(std::uint64_t size) override;
  TTurnSource Written() override {
    Flush();
    return TTurnSource::File(fd_, size_);
  }
  // Writes what is gathered; done by every other call that needs it.
  void Flush();

 private:
  int fd_;
  std::uint64_t flushed_ = 0;  // bytes in the file; the rest of Size is in pending_
  std::vector<std::uint8_t> pending_;
};

// For tests that spoil a turned file before it is proven: the sink's whole content, and the sink
// made to hold bytes instead.
std::vector<std::uint8_t> SinkBytes(TTurnSink& sink);
void ReplaceSinkBytes(TTurnSink& sink, const std::vector<std::uint8_t>& bytes);

}  // namespace lumetra
