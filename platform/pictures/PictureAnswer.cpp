/*
 * Passes one decoded picture and its facts through a file descriptor: a text header, then the raw
 * 32-bit pixels. The header is a magic line, one "key value" line per fact and a closing "end"
 * line. WritePictureAnswer builds that header from a TPictureInfo and appends the bitmap's bytes.
 * ReadPictureAnswer parses the header strictly and reads the pixels with pread at fixed offsets,
 * so it needs a descriptor whose size fstat reports. Both sides cap the header at kMaxHeader
 * bytes.
 */
#include "platform/pictures/PictureAnswer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

namespace lumetra {

namespace {

// Matched as a prefix of the answer; a different version line makes the whole answer count as
// damaged.
constexpr std::string_view kAnswerMagic = "lumetra-picture 1\n";
// The reader looks for "end" only within this many leading bytes, so the writer refuses any longer
// header.
constexpr std::size_t kMaxHeader = 4096;

// Reads at an absolute offset without moving the descriptor's position, retrying after EINTR and
// partial reads; false on an error or when the data ends early.
bool ReadAllAt(int fd, std::uint64_t offset, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= std::size_t(n);
    offset += std::uint64_t(n);
  }
  return true;
}

// A text as one header value: control characters (a line break would end the value) become
// spaces, and it is cut to a sane length.
std::string HeaderText(const std::string& s) {
  std::string out = s.substr(0, 200);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

// At most 10 digits keeps v below 10^10, so the uint64 cannot overflow before the max check.
// Signs, spaces and an empty text are refused.
bool ParseCount(std::string_view s, std::uint64_t max, std::uint64_t& out) {
  if (s.empty() || s.size() > 10) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + std::uint64_t(c - '0');
  }
  if (v > max) return false;
  out = v;
  return true;
}

}  // namespace

// Loops over partial writes and EINTR; a zero-byte write counts as failure so the loop cannot
// spin.
bool WriteAllBytes(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

TBitmap32 ReadPictureAnswer(int fd, const TPictureLimits& limits, const std::string& format, bool pixels,
                            TPictureInfo& info) {
  const std::string damaged = format + ": the picture reader gave a damaged answer";
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw EPictureError(damaged);
  const std::uint64_t size = std::uint64_t(st.st_size);
  // A header whose "end" line lies past 4096 bytes is never found and fails as damaged.
  std::string head(std::size_t(std::min<std::uint64_t>(size, kMaxHeader)), '\0');
  if (!ReadAllAt(fd, 0, head.data(), head.size())) throw EPictureError(damaged);
  if (head.compare(0, kAnswerMagic.size(), kAnswerMagic) != 0) throw EPictureError(damaged);
  std::size_t pos = kAnswerMagic.size();
  std::uint64_t width = 0, height = 0;
  bool sawPixels = false, sawOriginal = false, ended = false;
  std::vector<std::string> seen;
  while (!ended) {
    const std::size_t eol = head.find('\n', pos);
    if (eol == std::string::npos) throw EPictureError(damaged);
    const std::string_view line(head.data() + pos, eol - pos);
    pos = eol + 1;
    if (line == "end") {
      ended = true;
      break;
    }
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) throw EPictureError(damaged);
    const std::string key(line.substr(0, space));
    const std::string_view value = line.substr(space + 1);
    // A repeated key is refused rather than letting the later line win.
    for (const std::string& k : seen)
      if (k == key) throw EPictureError(damaged);
    seen.push_back(key);
    // The value is "W H" with one space between. Each side is at most 2^30, so width*height*4
    // below stays under 2^62 in uint64.
    if (key == "pixels" || key == "original") {
      const std::size_t gap = value.find(' ');
      std::uint64_t w = 0, h = 0;
      if (gap == std::string_view::npos || !ParseCount(value.substr(0, gap), 1u << 30, w) ||
          !ParseCount(value.substr(gap + 1), 1u << 30, h))
        throw EPictureError(damaged);
      if (key == "pixels") {
        width = w, height = h, sawPixels = true;
      } else {
        info.OriginalWidth = int(w), info.OriginalHeight = int(h), sawOriginal = true;
      }
    } else if (key == "more" || key == "exif") {
      // Only "0" or "1" is accepted.
      if (value != "0" && value != "1") throw EPictureError(damaged);
      (key == "more" ? info.MoreThanPixels : info.HasExif) = value == "1";
    } else if (key == "make") {
      info.Make = value;
    } else if (key == "model") {
      info.Model = value;
    } else if (key == "datetime") {
      info.DateTime = value;
    } else if (key == "iso") {
      info.IsoSpeed = value;
    } else if (key == "focal") {
      info.FocalLength = value;
    } else {
      // Unknown keys are refused, so a new key must be added to the writer and this reader
      // together.
      throw EPictureError(damaged);
    }
  }
  if (!sawPixels || !sawOriginal) throw EPictureError(damaged);
  if (!pixels) {
    // A header-only answer must say "pixels 0 0" and end right after "end\n".
    if (width != 0 || height != 0 || size != pos) throw EPictureError(damaged);
    return {};
  }
  // The reader applied the same limits; a picture beyond them is an answer that cannot be.
  CheckPictureSize(std::int64_t(width), std::int64_t(height), limits, format.c_str());
  // The pixels must fill the rest exactly. Example: "pixels 640 480" needs pos + 1228800 bytes.
  if (size != pos + width * height * 4) throw EPictureError(damaged);
  TBitmap32 out{int(width), int(height)};
  // The pixels are read straight into the bitmap's buffer, so both ends must share its
  // 4-byte-per-pixel, gap-free layout.
  if (!ReadAllAt(fd, pos, out.Bits(), std::size_t(width * height * 4))) throw EPictureError(damaged);
  return out;
}

// Example header: magic, "pixels 640 480", "original 4000 3000", "more 0", "exif 1", "end", then
// 640*480*4 bytes. Returns false when the header would pass kMaxHeader or a write fails.
bool WritePictureAnswer(int fd, const TBitmap32& picture, const TPictureInfo& info) {
  std::string h(kAnswerMagic);
  h += "pixels " + std::to_string(picture.Width()) + " " + std::to_string(picture.Height()) + "\n";
  // A negative size is written as 0, since the reader accepts digits only.
  h += "original " + std::to_string(std::max(info.OriginalWidth, 0)) + " " +
       std::to_string(std::max(info.OriginalHeight, 0)) + "\n";
  h += std::string("more ") + (info.MoreThanPixels ? "1" : "0") + "\n";
  h += std::string("exif ") + (info.HasExif ? "1" : "0") + "\n";
  const std::pair<const char*, const std::string*> texts[] = {{"make", &info.Make},
                                                              {"model", &info.Model},
                                                              {"datetime", &info.DateTime},
                                                              {"iso", &info.IsoSpeed},
                                                              {"focal", &info.FocalLength}};
  for (const auto& [key, value] : texts)
    if (!value->empty()) h += std::string(key) + " " + HeaderText(*value) + "\n";
  h += "end\n";
  if (h.size() > kMaxHeader) return false;
  return WriteAllBytes(fd, h.data(), h.size()) &&
         WriteAllBytes(fd, picture.Bits(), std::size_t(picture.Width()) * std::size_t(picture.Height()) * 4);
}

}  // namespace lumetra
