// Picture files of every supported format read by their content into TBitmap32, with EXIF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/PictureError.h"

namespace lumetra {

struct TFileIdentity;

enum class TPictureFormat {
  Unknown,
  Jpeg,
  Png,
  Gif,
  Tiff,
  Jpeg2000,  // JP2 box file or bare J2K codestream
  Bmp,
  Ico,  // icons and cursors
  Tga,
  Pnm,  // P1..P6
  Wbmp,
  Pcx,
  Dcx,  // multi-page PCX: the first page is read
  Psd,
  Sgi,
  CameraRaw,  // CRW, CR2, DNG and other raw files of cameras, developed by LibRaw
  Wmf,        // Windows metafile, drawn by libwmf
  Emf,        // enhanced metafile, turned into SVG by libemf2svg and drawn by Qt SVG
  Dicom,      // medical picture, first frame
  Other,      // something the general decoder library recognised
};

// Short name of a format ("JPEG", "PNG", ...).
const char* PictureFormatName(TPictureFormat format) noexcept;

// A picture file name extension (lower case, with the dot) and the format such files hold;
// Unknown for the files that are only shown as the placeholder picture.
struct TPictureExtension {
  std::string_view Extension;
  TPictureFormat Format;
};
// Every picture file extension of the system, in one list: the photo browser lists these
// files and the open-picture dialogs offer them. The loader itself reads by content.
std::span<const TPictureExtension> PictureExtensions() noexcept;

// What a loaded picture file says about itself.
struct TPictureInfo {
  TPictureFormat Format = TPictureFormat::Unknown;
  // Size as stored in the file, before DCT scaling and before the EXIF orientation.
  int OriginalWidth = 0;
  int OriginalHeight = 0;
  // EXIF orientation 1..8 (1 when there is none); already applied to the loaded pixels.
  int Orientation = 1;
  // The file's pixels need more than 8 bits per sample or hold other data that a
  // TBitmap32 cannot carry (16-bit samples, several frames, layers).
  bool MoreThanPixels = false;
  // EXIF values; texts as the file holds them (UTF-8 when the file is).
  bool HasExif = false;
  std::string DateTime;     // "YYYY:MM:DD HH:MM:SS": DateTimeOriginal, else DateTime
  std::string Comment;      // UserComment
  std::string Description;  // ImageDescription
  std::string Make, Model, ExposureTime, FNumber, IsoSpeed, FocalLength, Flash;
  // Estimated JPEG quality 1..100 (0: not a JPEG).
  int JpegQuality = 0;

  // The displayed size at full scale: the original size after the orientation.
  int DisplayWidth() const noexcept { return Orientation >= 5 ? OriginalHeight : OriginalWidth; }
  int DisplayHeight() const noexcept { return Orientation >= 5 ? OriginalWidth : OriginalHeight; }
};

// The format of a picture file by its first bytes (and, for the formats without a
// signature, by a header that must hold together). Unknown when nothing fits.
TPictureFormat DetectPictureFormat(const std::uint8_t* data, std::size_t size) noexcept;

// Loads a picture: 0xAARRGGBB with straight alpha (255 where the file has none), rows
// top-down, EXIF orientation applied. wantedWidth x wantedHeight (0 = no wish) lets a JPEG be
// decoded at a reduced DCT scale that still covers that size; the result may be larger than
// wanted and the caller resamples. Throws EPictureError for anything it cannot read.
TBitmap32 LoadPicture(const std::string& path, int wantedWidth = 0, int wantedHeight = 0,
                      TPictureInfo* info = nullptr);
TBitmap32 LoadPictureFromMemory(const std::uint8_t* data, std::size_t size, int wantedWidth = 0,
                                int wantedHeight = 0, TPictureInfo* info = nullptr);

// Chooses the size to decode for once the picture's displayed size (after the EXIF orientation)
// is known: wantedWidth x wantedHeight as above, both 0 on entry.
using TPictureWish =
    std::function<void(int displayWidth, int displayHeight, int& wantedWidth, int& wantedHeight)>;
TBitmap32 LoadPictureFor(const std::string& path, const TPictureWish& wish, TPictureInfo* info = nullptr);
TBitmap32 LoadPictureFromMemoryFor(const std::uint8_t* data, std::size_t size, const TPictureWish& wish,
                                   TPictureInfo* info = nullptr);

// The format, original size, orientation and EXIF of a picture. JPEG and PNG are read
// without decoding their pixels; other formats are decoded. Throws EPictureError.
TPictureInfo ReadPictureInfo(const std::string& path);
TPictureInfo ReadPictureInfoFromMemory(const std::uint8_t* data, std::size_t size);
// Width and height as displayed (after the EXIF orientation).
void ReadPictureSize(const std::string& path, int& width, int& height);

// The bytes of a file; EPictureError when it cannot be read or exceeds maxBytes.
constexpr std::size_t kMaxPictureFileBytes = std::size_t(1) << 31;
std::vector<std::uint8_t> ReadPictureFileBytes(const std::string& path,
                                               std::size_t maxBytes = kMaxPictureFileBytes);
// The same, and the identity of the file read, taken from the descriptor it is read through: a
// save of what is made of the bytes can then replace that very file only (TSafeFile::ReplaceOnly).
std::vector<std::uint8_t> ReadPictureFileBytes(const std::string& path, TFileIdentity& identity);

}  // namespace lumetra
