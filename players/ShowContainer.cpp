/*
 * Opens a program file with a show appended, finds where its ELF image ends and reads the 8-byte
 * little-endian trailer giving the project text's offset. ReadRaw bounds every read by the file
 * size, and ReadRange and ReadAt also keep each read between the image end and the text start. A
 * damaged image or trailer leaves the file open with HasShow false.
 */
#include "players/ShowContainer.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/pixels/RegularFile.h"

namespace lumetra::player {

namespace {

std::int64_t LittleEndian64(const std::uint8_t* b) {
  std::uint64_t v = 0;
  // Byte 0 is the least significant: {0x10, 0x01, 0, 0, 0, 0, 0, 0} gives 0x0110, which is 272.
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
  return static_cast<std::int64_t>(v);
}

// a + b, or -1 when it overflows or a part is negative.
std::int64_t SafeEnd(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kMax = std::uint64_t(INT64_MAX);
  // a is checked first so kMax - a cannot wrap; a = kMax and b = 1 gives -1.
  if (a > kMax || b > kMax - a) return -1;
  return static_cast<std::int64_t>(a + b);
}

}  // namespace

std::int64_t ElfImageEnd(std::int64_t fileSize,
                         const std::function<bool(std::int64_t, void*, std::size_t)>& read) {
  Elf64_Ehdr eh{};
  if (fileSize < std::int64_t(sizeof eh) || !read(0, &eh, sizeof eh)) return 0;
  // A file too short for the header or without ELF magic gives 0, not an error.
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return 0;
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB) return -1;
  std::int64_t end = sizeof eh;
  // Keeps the furthest end seen; a -1 from SafeEnd or an end past the file fails.
  auto extend = [&](std::int64_t e) {
    if (e < 0 || e > fileSize) return false;
    if (e > end) end = e;
    return true;
  };
  if (eh.e_phnum > 0) {
    if (eh.e_phentsize < sizeof(Elf64_Phdr)) return -1;
    // The whole table must fit in the file before any entry is read, which also keeps the entry
    // offsets below from overflowing.
    if (!extend(SafeEnd(eh.e_phoff, std::uint64_t(eh.e_phnum) * eh.e_phentsize))) return -1;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
      Elf64_Phdr ph{};
      if (!read(std::int64_t(eh.e_phoff + std::uint64_t(i) * eh.e_phentsize), &ph, sizeof ph)) return -1;
      if (ph.p_filesz > 0 && !extend(SafeEnd(ph.p_offset, ph.p_filesz))) return -1;
    }
  }
  if (eh.e_shnum > 0) {
    if (eh.e_shentsize < sizeof(Elf64_Shdr)) return -1;
    if (!extend(SafeEnd(eh.e_shoff, std::uint64_t(eh.e_shnum) * eh.e_shentsize))) return -1;
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
      Elf64_Shdr sh{};
      if (!read(std::int64_t(eh.e_shoff + std::uint64_t(i) * eh.e_shentsize), &sh, sizeof sh)) return -1;
      // SHT_NOBITS sections take no file space, so their offset and size are skipped.
      if (sh.sh_type != SHT_NOBITS && sh.sh_size > 0 && !extend(SafeEnd(sh.sh_offset, sh.sh_size))) return -1;
    }
  }
  return end;
}

TShowContainer::~TShowContainer() {
  Close();
}

void TShowContainer::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = imageEnd_ = xmlStart_ = 0;
}

bool TShowContainer::ReadRaw(std::int64_t offset, void* data, std::size_t size) const {
  if (fd_ < 0 || offset < 0 || SafeEnd(std::uint64_t(offset), size) < 0 ||
      offset + std::int64_t(size) > size_)
    return false;
  auto* p = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    // pread leaves the file position alone, so threads can read at once; EINTR is retried and a
    // zero return fails.
    const ssize_t n = ::pread(fd_, p, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= std::size_t(n);
    offset += n;
  }
  return true;
}

void TShowContainer::FindImageEnd() {
  imageEnd_ =
      ElfImageEnd(size_, [this](std::int64_t off, void* d, std::size_t n) { return ReadRaw(off, d, n); });
}

bool TShowContainer::Open(const std::string& path) {
  Close();
  error_.clear();
  struct stat st {};
  fd_ = OpenRegularFile(path, &st);
  if (fd_ < 0) {
    error_ = RegularFileErrorText(errno);
    return false;
  }
  size_ = st.st_size;
  FindImageEnd();
  std::uint8_t trailer[8];
  if (imageEnd_ < 0) {
    error_ = "The program file is damaged.";
    // True since the file is open; xmlStart_ stays 0 from Close, so HasShow is false.
    return true;
  }
  if (size_ < 8 || !ReadRaw(size_ - 8, trailer, sizeof trailer)) {
    error_ = "The size of the show is wrong.\r(" + std::to_string(size_) + ")";
    return true;
  }
  const std::int64_t offset = LittleEndian64(trailer);
  // The project lies behind the program image and before the trailer; anything else is a file
  // that was cut short, joined with something else or made up.
  if (offset <= 0 || offset >= size_ - 8 || offset < imageEnd_ || size_ - 8 - offset > kMaxXmlSize) {
    // With a 1000-byte file and image end 600, offset 900 gives 92 bytes of text; 992 would reach
    // the trailer.
    error_ = "The size of the show is wrong.\r(" + std::to_string(offset) + ")";
    return true;
  }
  xmlStart_ = offset;
  return true;
}

std::string TShowContainer::ReadXml() const {
  if (!HasShow()) return {};
  std::string text(std::size_t(size_ - 8 - xmlStart_), '\0');
  if (!ReadRaw(xmlStart_, text.data(), text.size())) return {};
  return text;
}

bool TShowContainer::IsValidRange(const TByteRange& r) const {
  // Once a show is found imageEnd_ is not negative, so the default range of -1 to -1 fails here.
  return HasShow() && r.Start >= imageEnd_ && r.Start < r.End && r.End <= xmlStart_ &&
         r.End - r.Start <= kMaxPieceSize;
}

bool TShowContainer::ReadRange(const TByteRange& r, std::vector<std::uint8_t>& out) const {
  out.clear();
  if (!IsValidRange(r)) return false;
  out.resize(std::size_t(r.End - r.Start));
  if (!ReadRaw(r.Start, out.data(), out.size())) {
    out.clear();
    return false;
  }
  return true;
}

bool TShowContainer::ReadAt(std::int64_t offset, void* data, std::size_t size) const {
  if (!HasShow() || offset < imageEnd_ || SafeEnd(std::uint64_t(offset), size) < 0 ||
      offset + std::int64_t(size) > xmlStart_)
    return false;
  return ReadRaw(offset, data, size);
}

}  // namespace lumetra::player
