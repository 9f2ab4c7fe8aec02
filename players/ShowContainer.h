// The show appended to a player program: the program file opened once, its trailer and the byte
// ranges of the pieces checked against the file before anything is read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumetra::player {

// A byte range [Start, End) of the program file as the project stores it.
struct TByteRange {
  std::int64_t Start = -1;
  std::int64_t End = -1;
};

class TShowContainer {
 public:
  // The largest project text the players read; a bigger one makes the show unreadable.
  static constexpr std::int64_t kMaxXmlSize = std::int64_t(64) << 20;
  // The largest single piece (picture, mask, track) read into memory.
  static constexpr std::int64_t kMaxPieceSize = std::int64_t(1) << 30;

  TShowContainer() = default;
  ~TShowContainer();
  TShowContainer(const TShowContainer&) = delete;
  TShowContainer& operator=(const TShowContainer&) = delete;

  // Opens path read-only (the running program passes "/proc/self/exe") and checks the trailer.
  // False when the file cannot be opened; a file without a valid show opens but has no XML
  // (HasShow false, Error says why).
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  bool HasShow() const { return xmlStart_ > 0; }
  const std::string& Error() const { return error_; }
  std::int64_t FileSize() const { return size_; }
  // Where the program's own image ends: the ELF headers, segments and sections; 0 for a file
  // that is not an ELF program (test stubs).
  std::int64_t ImageEnd() const { return imageEnd_; }
  std::int64_t XmlStart() const { return xmlStart_; }

  // The project text: from the trailer's offset up to the trailer (the trailer is not part of
  // it). Empty without a show.
  std::string ReadXml() const;

  // Whether r lies wholly between the end of the program image and the project text.
  bool IsValidRange(const TByteRange& r) const;
  // The bytes of r; false (and nothing read) for a range that is not valid or a failed read.
  // Safe from any thread (positioned reads on one descriptor).
  bool ReadRange(const TByteRange& r, std::vector<std::uint8_t>& out) const;
  // Positioned read of exactly size bytes at offset inside the valid area.
  bool ReadAt(std::int64_t offset, void* data, std::size_t size) const;

 private:
  bool ReadRaw(std::int64_t offset, void* data, std::size_t size) const;
  void FindImageEnd();
  int fd_ = -1;
  std::int64_t size_ = 0;
  std::int64_t imageEnd_ = 0;
  std::int64_t xmlStart_ = 0;
  std::string error_;
};

// The end of the ELF image of a file of fileSize bytes read through read(offset, data, size):
// the furthest byte of its headers, segments and sections. 0 for a file that is not a 64-bit
// little-endian ELF file, -1 for a damaged one whose headers point outside the file.
std::int64_t ElfImageEnd(std::int64_t fileSize,
                         const std::function<bool(std::int64_t, void*, std::size_t)>& read);

}  // namespace lumetra::player
