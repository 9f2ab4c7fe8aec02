#include "platform/turn/TurnedExif.h"

#include <cstring>
#include <exception>
#include <utility>

#include "platform/jpeg/JpegCodec.h"
#include "platform/jpeg/TiffView.h"
#include "platform/pixels/Orientation.h"
#include "platform/turn/XmpOrientation.h"

namespace lumetra {

namespace {

// The most a JPEG marker holds after its length field.
constexpr std::size_t kMaxMarkerPayload = 65533;

constexpr unsigned kShort = 3, kLong = 4;

// The preview turned by op: exactly where its blocks allow it, else decoded and compressed
// again at its own quality (a preview's sides are seldom whole blocks), with its own markers
// alone. Throws EPictureError.
std::vector<std::uint8_t> TurnedPreview(const std::uint8_t* data, std::size_t size, int op) {
  std::vector<std::uint8_t> out;
  if (TransformJpegLossless(data, size, op, out)) return out;
  TJpegReader r(data, size);
  if (r.IsCmyk()) throw EPictureError("JPEG: a CMYK preview");
  const int quality = r.EstimateQuality() ? r.EstimateQuality() : 90;
  if (r.IsGrey())
    return EncodeJpeg(ApplyOrientation(r.DecodeGrey(), op), quality, r.Markers(), {},
                      TJpegMarkerSet::AsGiven);
  return EncodeJpeg(ApplyOrientation(r.Decode(), op), quality, r.Markers(), {}, TJpegMarkerSet::AsGiven);
}

}  // namespace

bool TurnExifBlock(std::vector<std::uint8_t>& exif, int op) {
  if (!ResetExifOrientation(exif.data(), exif.size(), OrientationSwapsSides(op))) return false;
  const bool little = exif[6] == 'I';
  TTiffView t{exif.data() + 6, exif.size() - 6, little};
  // IFD0 starts inside: ResetExifOrientation walked it. Its last word links IFD1, the preview's
  // (none when its count runs past the block: no reader finds one then).
  const std::uint32_t ifd0 = t.U32(4);
  const std::size_t nextAt = ifd0 + 2 + std::size_t(t.U16(ifd0)) * 12;
  if (!t.In(nextAt, 4) || t.U32(nextAt) == 0) return true;
  std::size_t offsetAt = 0, lengthAt = 0, widthAt = 0, heightAt = 0;
  unsigned widthType = 0, heightType = 0;
  bool strips = false;
  const bool readable = ForEachEntry(t, t.U32(nextAt), [&](std::size_t e, unsigned tag, unsigned type) {
    if (tag == 0x0112 && IsOrientationForm(t, e, type)) ResetOrientationValue(t, e, type);
    if (tag == 0x0201 && type == kLong) offsetAt = e + 8;
    if (tag == 0x0202 && type == kLong) lengthAt = e + 8;
    if (tag == 0x0100 && (type == kShort || type == kLong)) widthAt = e + 8, widthType = type;
    if (tag == 0x0101 && (type == kShort || type == kLong)) heightAt = e + 8, heightType = type;
    if (tag == 0x0111) strips = true;
  });
  std::size_t offset = 0, length = 0;
  if (offsetAt && lengthAt) offset = t.U32(offsetAt), length = t.U32(lengthAt);
  const bool jpegPreview = length > 0 && t.In(offset, length);
  auto remove = [&] {
    if (jpegPreview) std::memset(t.p + offset, 0, length);
    t.Put32(nextAt, 0);
    return true;
  };
  if (!readable) return remove();
  if (NormalOrientation(op) == 1) return true;  // the pixels did not move: nor does the preview
  if (!jpegPreview) return (strips || (offsetAt && lengthAt)) ? remove() : true;
  std::vector<std::uint8_t> turned;
  int width = 0, height = 0;
  try {
    turned = TurnedPreview(t.p + offset, length, op);
    const TJpegReader header(turned.data(), turned.size());
    width = header.Width(), height = header.Height();
  } catch (const std::exception&) {
    return remove();
  }
  std::size_t at = offset;
  if (turned.size() > length) {
    // A larger preview grows the block where it ends, else goes after everything else.
    if (offset + length != t.n) at = (t.n + 1) & ~std::size_t(1);
    if (6 + at + turned.size() > kMaxMarkerPayload) return remove();
    if (at != offset) std::memset(t.p + offset, 0, length);
    exif.resize(6 + at + turned.size());
    t = TTiffView{exif.data() + 6, exif.size() - 6, little};
  } else {
    std::memset(t.p + offset + turned.size(), 0, length - turned.size());
  }
  std::memcpy(t.p + at, turned.data(), turned.size());
  t.Put32(offsetAt, std::uint32_t(at));
  t.Put32(lengthAt, std::uint32_t(turned.size()));
  auto setSide = [&t](std::size_t valueAt, unsigned type, int side) {
    if (type == kShort)
      t.Put16(valueAt, unsigned(side));
    else
      t.Put32(valueAt, std::uint32_t(side));
  };
  if (widthAt) setSide(widthAt, widthType, width);
  if (heightAt) setSide(heightAt, heightType, height);
  return true;
}

void TurnJpegExif(std::vector<std::uint8_t>& jpeg, int op) {
  const std::vector<TMarkerPlace> places = HeaderMarkers(jpeg);
  // Each block turned from the last to the first, as they stand in the file; then the file is
  // made anew in one pass, so that a block that grows or shrinks moves what follows it once, not
  // once for each block before it.
  std::vector<std::pair<const TMarkerPlace*, std::vector<std::uint8_t>>> turned;
  for (auto m = places.rbegin(); m != places.rend(); ++m) {
    if (m->Code != 0xE1) continue;
    const auto begin = jpeg.begin() + std::ptrdiff_t(m->At);
    std::vector<std::uint8_t> block(begin, begin + std::ptrdiff_t(m->Size));
    if (TurnExifBlock(block, op) || TurnXmpBlock(block, OrientationSwapsSides(op)))
      turned.emplace_back(&*m, std::move(block));
  }
  if (turned.empty()) return;
  std::vector<std::uint8_t> out;
  out.reserve(jpeg.size());
  std::size_t copied = 0;
  for (auto t = turned.rbegin(); t != turned.rend(); ++t) {
    const TMarkerPlace& m = *t->first;
    const std::vector<std::uint8_t>& block = t->second;
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(copied), jpeg.begin() + std::ptrdiff_t(m.At - 2));
    out.push_back(std::uint8_t((block.size() + 2) >> 8));
    out.push_back(std::uint8_t(block.size() + 2));
    out.insert(out.end(), block.begin(), block.end());
    copied = m.At + m.Size;
  }
  out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(copied), jpeg.end());
  jpeg = std::move(out);
}

}  // namespace lumetra
