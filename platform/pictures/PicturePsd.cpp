// Photoshop documents: the merged image that every PSD file carries after its layers, read
// for 8-bit RGB, greyscale and CMYK, stored raw or PackBits-compressed. Everything else
// (indexed, bitmap, Lab, duotone, 16 and 32 bits, ZIP, the large-document variant) is refused.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pictures/PictureDecoders.h"

namespace lumetra::picture_detail {

namespace {

[[noreturn]] void Fail(const std::string& why) {
  throw EPictureError("PSD: " + why);
}

class TPsdStream {
 public:
  TPsdStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Pos() const { return pos_; }
  std::size_t Left() const { return size_ - pos_; }
  const std::uint8_t* Here() const { return data_ + pos_; }
  void Need(std::size_t n) const {
    if (n > Left()) Fail("the file ends early");
  }
  void Skip(std::size_t n) {
    Need(n);
    pos_ += n;
  }
  std::uint32_t U16() {
    Need(2);
    const std::uint32_t v = std::uint32_t(data_[pos_]) << 8 | data_[pos_ + 1];
    pos_ += 2;
    return v;
  }
  std::uint32_t U32() {
    Need(4);
    const std::uint32_t v = std::uint32_t(data_[pos_]) << 24 | std::uint32_t(data_[pos_ + 1]) << 16 |
                            std::uint32_t(data_[pos_ + 2]) << 8 | data_[pos_ + 3];
    pos_ += 4;
    return v;
  }
  // Skips a section that starts with its 32-bit length.
  void SkipSection() { Skip(U32()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

enum : std::uint32_t { kModeGrey = 1, kModeRgb = 3, kModeCmyk = 4 };

// Unpacks one PackBits row of exactly width bytes from in[0..size).
void UnpackRow(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t width) {
  std::size_t i = 0, o = 0;
  while (o < width) {
    if (i >= size) Fail("a compressed row ends early");
    const int n = static_cast<std::int8_t>(in[i++]);
    if (n >= 0) {
      const std::size_t run = std::size_t(n) + 1;
      if (run > size - i || run > width - o) Fail("a compressed row does not fit");
      std::memcpy(out + o, in + i, run);
      i += run;
      o += run;
    } else if (n != -128) {
      const std::size_t run = std::size_t(1 - n);
      if (i >= size || run > width - o) Fail("a compressed row does not fit");
      std::memset(out + o, in[i++], run);
      o += run;
    }
  }
}

}  // namespace

TBitmap32 DecodePsd(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                    TPictureInfo& info) {
  TPsdStream s(data, size);
  s.Need(26);
  if (std::memcmp(s.Here(), "8BPS", 4) != 0) Fail("not a Photoshop file");
  s.Skip(4);
  const std::uint32_t version = s.U16();
  if (version == 2) Fail("large documents are not supported");
  if (version != 1) Fail("unknown version");
  s.Skip(6);
  const std::uint32_t channels = s.U16();
  const std::uint32_t height = s.U32();
  const std::uint32_t width = s.U32();
  const std::uint32_t depth = s.U16();
  const std::uint32_t mode = s.U16();
  if (channels < 1 || channels > 56) Fail("bad channel count");
  CheckPictureSize(width, height, limits, "PSD");
  std::uint32_t used = 0;
  switch (mode) {
    case kModeGrey:
      used = 1;
      break;
    case kModeRgb:
      used = 3;
      break;
    case kModeCmyk:
      used = 4;
      break;
    default:
      Fail("only RGB, greyscale and CMYK documents are supported");
  }
  if (channels < used) Fail("too few channels for the colour mode");
  if (depth != 8) Fail("only 8 bits per channel are supported");
  info.OriginalWidth = int(width);
  info.OriginalHeight = int(height);
  // Extra channels (alpha channels, spot colours) and the layers are not shown.
  info.MoreThanPixels = channels > used;

  s.SkipSection();  // colour mode data
  s.SkipSection();  // image resources
  s.SkipSection();  // layers and masks
  const std::uint32_t compression = s.U16();
  const std::size_t w = width, h = height;

  // Where each row of the channels used starts, and how long it is.
  std::vector<std::size_t> offset(used * h), length(used * h);
  if (compression == 0) {
    if (w * h > s.Left() / used) Fail("the file ends early");
    for (std::size_t r = 0; r < used * h; ++r) {
      offset[r] = s.Pos() + r * w;
      length[r] = w;
    }
  } else if (compression == 1) {
    // A table of the compressed length of every row of every channel, then the rows.
    if (std::size_t(channels) * h > s.Left() / 2) Fail("the file ends early");
    const std::uint8_t* table = s.Here();
    s.Skip(std::size_t(channels) * h * 2);
    std::size_t at = s.Pos();
    // No row packs into fewer bytes than this, so a small file cannot claim a huge picture.
    const std::size_t shortest = (w + 127) / 128 * 2;
    for (std::size_t r = 0; r < used * h; ++r) {
      const std::size_t n = std::size_t(table[2 * r]) << 8 | table[2 * r + 1];
      if (n < shortest) Fail("a compressed row is too short");
      if (n > size - at) Fail("the file ends early");
      offset[r] = at;
      length[r] = n;
      at += n;
    }
  } else {
    Fail("only uncompressed and PackBits-compressed images are supported");
  }

  TBitmap32 out{int(w), int(h)};
  std::vector<std::uint8_t> line(used * w);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t c = 0; c < used; ++c) {
      const std::size_t r = c * h + y;
      if (compression == 0)
        std::memcpy(&line[c * w], data + offset[r], w);
      else
        UnpackRow(data + offset[r], length[r], &line[c * w], w);
    }
    TColor32* row = out.ScanLine(int(y));
    const std::uint8_t* c0 = line.data();
    if (mode == kModeGrey) {
      for (std::size_t x = 0; x < w; ++x) row[x] = 0xFF000000u | 0x010101u * c0[x];
    } else if (mode == kModeRgb) {
      const std::uint8_t *g = c0 + w, *b = c0 + 2 * w;
      for (std::size_t x = 0; x < w; ++x)
        row[x] = 0xFF000000u | std::uint32_t(c0[x]) << 16 | std::uint32_t(g[x]) << 8 | b[x];
    } else {
      // The inks are stored inverted (255: no ink); the key darkens the other three.
      const std::uint8_t *m = c0 + w, *ye = c0 + 2 * w, *k = c0 + 3 * w;
      auto mul = [](std::uint32_t a, std::uint32_t b) { return (a * b + 127) / 255; };
      for (std::size_t x = 0; x < w; ++x)
        row[x] = 0xFF000000u | mul(c0[x], k[x]) << 16 | mul(m[x], k[x]) << 8 | mul(ye[x], k[x]);
    }
  }
  return out;
}

}  // namespace lumetra::picture_detail
