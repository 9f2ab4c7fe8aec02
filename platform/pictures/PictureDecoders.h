// Decoders of the single picture formats, shared by the picture loader (internal to platform/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pictures/PictureLoader.h"

namespace lumetra::picture_detail {

// Each decodes a whole file in memory into 0xAARRGGBB, fills the size fields of info and
// throws EPictureError on anything it cannot read. Without pixels, a PNG's header and the chunks
// before its pixels fill info (its EXIF too) and nothing is decoded.
TBitmap32 DecodePng(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                    TPictureInfo& info, bool pixels = true);
TBitmap32 DecodeGif(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                    TPictureInfo& info);
TBitmap32 DecodeTiff(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                     TPictureInfo& info);
TBitmap32 DecodeJpeg2000(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                         TPictureInfo& info);
TBitmap32 DecodeBmp(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                    TPictureInfo& info);
TBitmap32 DecodeIco(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                    TPictureInfo& info);
TBitmap32 DecodeTga(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                    TPictureInfo& info);
TBitmap32 DecodePnm(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                    TPictureInfo& info);
TBitmap32 DecodeWbmp(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                     TPictureInfo& info);
// The merged image of an 8-bit RGB, greyscale or CMYK Photoshop file, raw or PackBits.
TBitmap32 DecodePsd(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                    TPictureInfo& info);
// Through libavcodec: PCX, DCX (first page), SGI and what FFmpeg's probing names.
TBitmap32 DecodeWithFfmpeg(const std::uint8_t* data, std::size_t size, TPictureFormat format,
                           const TPictureLimits& limits, TPictureInfo& info);
// Header tests for the formats without a signature of their own.
bool LooksLikeCameraRaw(const std::uint8_t* data, std::size_t size) noexcept;
bool LooksLikeWmf(const std::uint8_t* data, std::size_t size) noexcept;
bool LooksLikeEmf(const std::uint8_t* data, std::size_t size) noexcept;
bool LooksLikeDicom(const std::uint8_t* data, std::size_t size) noexcept;
// Empty when every element, item and sequence of a DICOM file lies inside the file and is
// properly closed and the file holds pixel data; else why not.
std::string DicomStructureProblem(const std::uint8_t* data, std::size_t size);
bool LooksLikeTga(const std::uint8_t* data, std::size_t size) noexcept;
bool LooksLikeWbmp(const std::uint8_t* data, std::size_t size) noexcept;
bool LooksLikeIco(const std::uint8_t* data, std::size_t size) noexcept;
// True when FFmpeg's probing recognises a still-picture format we have no reader of.
bool FfmpegRecognises(const std::uint8_t* data, std::size_t size) noexcept;

// Fills the EXIF fields of info from a TIFF-structured EXIF block (with or without the
// leading "Exif\0\0"). Damaged blocks are ignored.
void ReadExifBlock(const std::uint8_t* data, std::size_t size, TPictureInfo& info) noexcept;

}  // namespace lumetra::picture_detail
