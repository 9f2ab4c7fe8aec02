// JPEG reading and writing over libjpeg-turbo: DCT-scaled decoding, size caps, markers kept,
// lossless transforms. No exit() on bad data: every failure is an EPictureError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/GreyBitmap.h"
#include "platform/pixels/PictureError.h"

namespace lumetra {

// True when data starts like a JPEG file (SOI followed by a marker).
bool IsJpegData(const std::uint8_t* data, std::size_t size) noexcept;

// An APPn (0xE0..0xEF) or COM (0xFE) marker; Data is the payload without the length field.
struct TJpegMarker {
  int Code = 0;
  std::vector<std::uint8_t> Data;
};

// The payload of the EXIF APP1 marker after "Exif\0\0" (a TIFF structure), or null.
const TJpegMarker* FindExifMarker(const std::vector<TJpegMarker>& markers) noexcept;

// How a JPEG codes its picture: each component's sampling factors (horizontal, vertical) and
// whether its scans are progressive. Empty Sampling: the encoder's own choice.
struct TJpegLayout {
  std::vector<std::pair<int, int>> Sampling;
  bool Progressive = false;
  bool operator==(const TJpegLayout&) const = default;
};

// Reads one JPEG from memory (the bytes must outlive the reader). The constructor reads the
// header and the markers only; Decode or DecodeGrey then decodes once.
class TJpegReader {
 public:
  TJpegReader(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits = PictureLimits());
  ~TJpegReader();
  TJpegReader(const TJpegReader&) = delete;
  TJpegReader& operator=(const TJpegReader&) = delete;

  int Width() const noexcept;
  int Height() const noexcept;
  int Components() const noexcept;
  bool IsGrey() const noexcept;
  bool IsCmyk() const noexcept;
  const std::vector<TJpegMarker>& Markers() const noexcept;
  TJpegLayout Layout() const;

  // The numerator M of the DCT scale M/8 giving the smallest picture that still covers
  // wantedWidth x wantedHeight (0 or less: no wish on that side), so that the caller's
  // resampling stays a reduction. 8 when no smaller scale covers.
  int ScaleFor(int wantedWidth, int wantedHeight) const noexcept;
  // The decoded size at M/8.
  int ScaledWidth(int scale8) const noexcept;
  int ScaledHeight(int scale8) const noexcept;

  // Decodes at scale8/8 (1..8): 0xFFRRGGBB pixels, or grey samples.
  TBitmap32 Decode(int scale8 = 8);
  TGreyBitmap DecodeGrey(int scale8 = 8);

  // The quality (1..100) whose standard tables come closest to the file's luminance table;
  // 0 when the file has none.
  int EstimateQuality() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Which APPn markers a JPEG written holds: the encoder's JFIF APP0 in front of the markers given
// (a new picture), or the markers given alone (a picture written again like its source, which
// holds the source's markers and no other).
enum class TJpegMarkerSet { WithJfif, AsGiven };

// Compresses a picture (alpha is dropped). Quality 1..100; 100 keeps full chroma (4:4:4),
// lower qualities halve it both ways (4:2:0), unless layout gives the sampling factors (one
// pair per component written: three for colour, one for grey), as when a file is written
// again like its source; such a file also gets Huffman tables fitted to it, and progressive
// scans when the layout asks for them. Markers are written after the headers, in their order;
// when they hold a JFIF APP0 no second one is added.
std::vector<std::uint8_t> EncodeJpeg(const TBitmap32& picture, int quality,
                                     const std::vector<TJpegMarker>& markers = {},
                                     const TJpegLayout& layout = {},
                                     TJpegMarkerSet set = TJpegMarkerSet::WithJfif);
std::vector<std::uint8_t> EncodeJpeg(const TGreyBitmap& picture, int quality,
                                     const std::vector<TJpegMarker>& markers = {},
                                     const TJpegLayout& layout = {},
                                     TJpegMarkerSet set = TJpegMarkerSet::WithJfif);

// Lossless transform of a JPEG by an EXIF orientation operation (see Orientation.h), its APPn
// and COM markers copied unchanged in their order and no other added (neither a JFIF nor an
// Adobe marker of the encoder's), with Huffman tables fitted to the result (a camera's standard
// tables would make it a quarter larger) and a progressive file kept progressive. Returns false (with the
// reason in whyNot) when the transform is not perfect, i.e. a partial block row or column at an edge would
// stay behind; throws EPictureError when the data is not a readable JPEG.
bool TransformJpegLossless(const std::uint8_t* data, std::size_t size, int orientation,
                           std::vector<std::uint8_t>& out, std::string* whyNot = nullptr);

}  // namespace lumetra

namespace lumetra {

// After the pixels of a picture were turned to their displayed orientation: sets the EXIF
// orientation to 1 (stored as a SHORT or as a LONG) and, when swapSides, exchanges the EXIF
// pixel width and height. exif is the payload of the EXIF APP1 marker ("Exif\0\0" + TIFF
// structure); returns false when it is not one. Only values inside the block are touched; its
// size never changes. IFD0 is read as the viewer's libexif reads it: an entry count that runs
// past the block stops at its end.
bool ResetExifOrientation(std::uint8_t* exif, std::size_t size, bool swapSides) noexcept;
// The same on the first EXIF marker of a whole JPEG file in memory.
bool ResetJpegExifOrientation(std::vector<std::uint8_t>& jpeg, bool swapSides) noexcept;

// Where the marker segments before the first scan of a JPEG file in memory lie, in order: each
// one's code and its payload (after the length field).
struct TMarkerPlace {
  int Code = 0;
  std::size_t At = 0, Size = 0;
};
std::vector<TMarkerPlace> HeaderMarkers(const std::vector<std::uint8_t>& jpeg);

// The EXIF orientation (1..8) in an EXIF APP1 payload, read the same way, as a SHORT or a LONG;
// 1 when it has none or is damaged.
int ExifOrientation(const std::uint8_t* exif, std::size_t size) noexcept;

// A JPEG from memory or from a file, EXIF orientation applied, DCT-scaled to cover
// wantedWidth x wantedHeight as shown (0 = no wish). For programs that read only JPEG (the
// players); the general loader is LoadPicture. Throws EPictureError.
TBitmap32 LoadJpeg(const std::uint8_t* data, std::size_t size, int wantedWidth = 0, int wantedHeight = 0);
TBitmap32 LoadJpegFile(const std::string& path, int wantedWidth = 0, int wantedHeight = 0);

}  // namespace lumetra
