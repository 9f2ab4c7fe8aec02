// EXIF values of a picture through libexif.
#include <libexif/exif-data.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/pictures/PictureDecoders.h"
#include "platform/pixels/Orientation.h"

namespace lumetra::picture_detail {

namespace {

// Deleter for unique_ptr that drops the reference exif_data_new gave.
struct TExifFree {
  void operator()(ExifData* d) const { exif_data_unref(d); }
};

// Looks up the tag in the given directory only; null when it is absent there.
ExifEntry* Find(ExifData* d, ExifIfd ifd, ExifTag tag) {
  return exif_content_get_entry(d->ifd[ifd], tag);
}

// Text up to the first zero byte within the entry's size, so an unterminated value is never read
// past its end; trailing spaces and zeros are trimmed, and a missing or empty entry gives an empty
// string.
std::string Ascii(const ExifEntry* e) {
  if (!e || !e->data || e->size == 0) return {};
  const char* p = reinterpret_cast<const char*>(e->data);
  std::string s(p, strnlen(p, e->size));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// Encodes a code point below 0x10000 in one to three bytes; UserComment passes only 16-bit units.
// Example: 0xE9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// UserComment: 8 bytes naming the character code, then the text.
std::string UserComment(const ExifEntry* e, ExifByteOrder order) {
  if (!e || !e->data || e->size < 8) return {};
  const unsigned char* p = e->data + 8;
  const std::size_t n = e->size - 8;
  std::string s;
  if (std::memcmp(e->data, "UNICODE\0", 8) == 0) {
    // UCS-2 units in the block's byte order; for Intel, bytes 0x41 0x00 give 0x41. An odd trailing
    // byte is dropped and a zero unit ends the text.
    for (std::size_t i = 0; i + 1 < n; i += 2) {
      unsigned u = order == EXIF_BYTE_ORDER_INTEL ? unsigned(p[i]) | unsigned(p[i + 1]) << 8
                                                  : unsigned(p[i]) << 8 | unsigned(p[i + 1]);
      if (u == 0) break;
      if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;  // lone surrogate halves are not text
      AppendUtf8(s, u);
    }
  } else if (std::memcmp(e->data, "JIS\0\0\0\0\0", 8) == 0) {
    return {};
  } else {  // ASCII or undefined: bytes up to the first zero
    s.assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The orientation of an Orientation entry: a SHORT, as EXIF asks, or a single LONG, as some
// writers store it and other programs read it (the turn resets either); 1 in another form.
int OrientationOf(const ExifEntry* e, ExifByteOrder order) {
  if (!e || !e->data) return 1;
  if (e->format == EXIF_FORMAT_SHORT && e->size >= 2)
    return NormalOrientation(exif_get_short(e->data, order));
  // Values above 8 are passed as 0 rather than being converted to int.
  if (e->format == EXIF_FORMAT_LONG && e->components == 1 && e->size >= 4) {
    const ExifLong v = exif_get_long(e->data, order);
    return NormalOrientation(v <= 8 ? int(v) : 0);
  }
  return 1;
}

// libexif's readable form of an entry, rationals such as the exposure time included, bounded by
// the zeroed 256-byte buffer.
std::string Value(ExifEntry* e) {
  if (!e) return {};
  char buf[256] = {};
  exif_entry_get_value(e, buf, sizeof buf);
  return buf;
}

}  // namespace

void ReadExifBlock(const std::uint8_t* data, std::size_t size, TPictureInfo& info) noexcept {
  try {
    // Blocks under 8 bytes or over 0xFFFFF bytes are ignored.
    if (size < 8 || size > 0xFFFFF) return;
    std::vector<std::uint8_t> block;
    // libexif's loader is given the Exif prefix; a bare TIFF block is copied behind it, and data
    // and size then point at the copy, which block keeps alive to the end.
    if (std::memcmp(data, "Exif\0\0", 6) != 0) {  // bare TIFF structure (PNG eXIf)
      block.assign({'E', 'x', 'i', 'f', 0, 0});
      block.insert(block.end(), data, data + size);
      data = block.data();
      size = block.size();
    }
    std::unique_ptr<ExifData, TExifFree> d(exif_data_new());
    if (!d) return;
    // Turning off FOLLOW_SPECIFICATION keeps the entries read to those in the block, rather than
    // ones libexif would add or correct.
    exif_data_unset_option(d.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(d.get(), data, unsigned(size));
    const ExifByteOrder order = exif_data_get_byte_order(d.get());
    bool any = false;
    // HasExif is set only when some directory holds an entry, so a block libexif could not parse
    // leaves info untouched.
    for (int i = 0; i < EXIF_IFD_COUNT; ++i) any = any || (d->ifd[i] && d->ifd[i]->count > 0);
    if (!any) return;
    info.HasExif = true;
    // Only the orientation keeps its old value when the entry is absent; every field below is
    // overwritten, empty when missing.
    if (ExifEntry* o = Find(d.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION))
      info.Orientation = OrientationOf(o, order);
    info.DateTime = Ascii(Find(d.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL));
    if (info.DateTime.empty()) info.DateTime = Ascii(Find(d.get(), EXIF_IFD_0, EXIF_TAG_DATE_TIME));
    info.Description = Ascii(Find(d.get(), EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION));
    info.Comment = UserComment(Find(d.get(), EXIF_IFD_EXIF, EXIF_TAG_USER_COMMENT), order);
    info.Make = Ascii(Find(d.get(), EXIF_IFD_0, EXIF_TAG_MAKE));
    info.Model = Ascii(Find(d.get(), EXIF_IFD_0, EXIF_TAG_MODEL));
    info.ExposureTime = Value(Find(d.get(), EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME));
    info.FNumber = Value(Find(d.get(), EXIF_IFD_EXIF, EXIF_TAG_FNUMBER));
    info.IsoSpeed = Value(Find(d.get(), EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS));
    info.FocalLength = Value(Find(d.get(), EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH));
    info.Flash = Value(Find(d.get(), EXIF_IFD_EXIF, EXIF_TAG_FLASH));
  } catch (...) {
    // EXIF is a bonus: a damaged block leaves the fields as they were.
  }
}

}  // namespace lumetra::picture_detail
