/*
 * Finds the preview a camera stores in a JPEG's EXIF block, and builds such blocks.
 * LoadExifThumbnail reads the head of the file, and ReadHeader finds the first EXIF APP1 payload
 * and the frame size in it. libexif then pulls out the preview bytes, which are decoded, checked
 * against the frame's shape and the wanted size, and turned by the EXIF orientation. MakeExifBlock
 * does the reverse: a minimal little-endian TIFF whose IFD1 points at a JPEG preview appended
 * after it.
 */
#include "platform/pictures/ExifThumbnail.h"

#include <libexif/exif-data.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/pictures/PictureDecoders.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pixels/Orientation.h"
#include "platform/pixels/RegularFile.h"

namespace lumetra {

namespace {
// Deleter for the unique_ptr, dropping the reference exif_data_new hands out.
struct TExifFree {
  void operator()(ExifData* d) const { exif_data_unref(d); }
};

// The markers before the picture data: where the EXIF block and the frame size are.
struct THeader {
  std::size_t ExifAt = 0, ExifSize = 0;
  int Width = 0, Height = 0;
};

// Walks the marker segments from SOI until SOS or EOI. It records the first APP1 that starts with
// "Exif\0\0" and lies wholly inside d, and at the first frame header it returns whether EXIF came
// before it; an EXIF segment after the frame header is never used.
bool ReadHeader(const std::vector<std::uint8_t>& d, THeader& h) {
  if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  std::size_t i = 2;
  while (i + 4 <= d.size()) {
    if (d[i] != 0xFF) return false;
    const std::uint8_t m = d[i + 1];
    // A run of 0xFF is fill before the marker code, so step over it one byte at a time.
    if (m == 0xFF) {
      ++i;
      continue;
    }
    if (m == 0xD9 || m == 0xDA) break;
    const std::size_t len = std::size_t(d[i + 2]) << 8 | d[i + 3];
    if (len < 2) return false;
    const std::size_t body = i + 4, end = i + 2 + len;
    if (m == 0xE1 && h.ExifSize == 0 && end <= d.size() && len >= 8 &&
        std::memcmp(&d[body], "Exif\0\0", 6) == 0) {
      h.ExifAt = body;
      h.ExifSize = len - 2;
    }
    // SOF0..SOF15, except DHT (C4), JPG (C8) and DAC (CC). The payload is precision, then height
    // and width, each big-endian.
    const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof && body + 5 <= d.size()) {
      h.Height = d[body + 1] << 8 | d[body + 2];
      h.Width = d[body + 3] << 8 | d[body + 4];
      return h.ExifSize > 0;
    }
    i = end;
  }
  return false;
}
}  // namespace

TBitmap32 LoadExifThumbnail(const std::string& path, int minWidth, int minHeight) {
  try {
    // The EXIF block lies in the first 64 KiB of the file (one marker segment at most).
    const int fd = OpenRegularFile(path);
    if (fd < 0) return {};
    // 70000 bytes is more than one 65537-byte segment, which leaves room for SOI and the markers
    // ahead of it.
    std::vector<std::uint8_t> head(70000);
    std::size_t got = 0;
    while (got < head.size()) {
      const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += std::size_t(n);
    }
    ::close(fd);
    head.resize(got);
    THeader h;
    if (!ReadHeader(head, h) || h.Width <= 0 || h.Height <= 0) return {};
    std::unique_ptr<ExifData, TExifFree> d(exif_data_new());
    if (!d) return {};
    // The option is cleared so libexif loads the entries as stored instead of amending them to the
    // specification.
    exif_data_unset_option(d.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(d.get(), &head[h.ExifAt], unsigned(h.ExifSize));
    if (!d->data || d->size < 4) return {};
    // Turned as the picture is shown: by the orientation the viewer reads.
    TPictureInfo shown;
    picture_detail::ReadExifBlock(&head[h.ExifAt], h.ExifSize, shown);
    const int orientation = shown.Orientation;
    TPictureInfo info;
    TBitmap32 thumb = LoadPictureFromMemory(d->data, d->size, 0, 0, &info);
    if (thumb.Empty()) return {};
    // A preview of another shape (letterboxed, cropped) would not show the picture as it is.
    const double aspect = double(h.Width) / h.Height, thumbAspect = double(thumb.Width()) / thumb.Height();
    // Example: a 4000x3000 frame (1.333) with a 160x120 preview passes; a 160x90 preview (1.778,
    // ratio 1.333) is rejected.
    if (std::abs(thumbAspect / aspect - 1.0) > 0.03) return {};
    const bool swap = orientation >= 5;
    const int w = swap ? thumb.Height() : thumb.Width(), hh = swap ? thumb.Width() : thumb.Height();
    // Sides are taken as shown. Example: a 300x200 preview at orientation 6 counts as 200x300; for
    // 240x320 the fill is min(1.2, 1.067) = 1.067, within 7/6. A 160x120 preview for 320x240 gives
    // 2 and is rejected.
    const double fill = std::min(double(minWidth) / w, double(minHeight) / hh);
    if (fill > 7.0 / 6.0) return {};
    return orientation == 1 ? thumb : ApplyOrientation(thumb, orientation);
  } catch (...) {
    return {};
  }
}

// Offsets are from the TIFF header. IFD0 at 8 takes 2+12+4 bytes and ends at 26, IFD1 takes 2+24+4
// and ends at 56, so the preview starts at 56.
std::vector<std::uint8_t> MakeExifBlock(int orientation, const std::vector<std::uint8_t>& thumbnailJpeg) {
  std::vector<std::uint8_t> b = {'E', 'x', 'i', 'f', 0, 0};
  const std::size_t tiff = b.size();
  auto u16 = [&b](unsigned v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
  };
  auto u32 = [&b](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
  };
  b.insert(b.end(), {'I', 'I', 42, 0});
  u32(8);
  // IFD0 at 8: the orientation; IFD1 at 26: where the preview lies.
  u16(1);
  // A SHORT fills only half of the 4-byte value field, so it is padded with a zero SHORT.
  u16(0x0112), u16(3), u32(1), u16(unsigned(orientation)), u16(0);
  u32(26);
  u16(2);
  const std::uint32_t thumbAt = 26 + 2 + 2 * 12 + 4;
  u16(0x0201), u16(4), u32(1), u32(thumbAt);
  u16(0x0202), u16(4), u32(1), u32(std::uint32_t(thumbnailJpeg.size()));
  u32(0);
  (void)tiff;
  b.insert(b.end(), thumbnailJpeg.begin(), thumbnailJpeg.end());
  return b;
}

}  // namespace lumetra
