// Picture files written safely: JPEG, PNG and BMP encoders, and the temporary-file-and-rename save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/jpeg/JpegCodec.h"
#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/PictureError.h"

namespace lumetra {

struct TFileIdentity;

// PNG: RGBA when any pixel is not opaque, else RGB; 8 bits per sample.
std::vector<std::uint8_t> EncodePng(const TBitmap32& picture);
// BMP: 24 bits per pixel, bottom-up; 32 bits (BGRA) when any pixel is not opaque.
std::vector<std::uint8_t> EncodeBmp(const TBitmap32& picture);

// Replaces path with bytes: written unnamed beside it, flushed to the disk, then put in its
// place (TSafeFile); the old file stays intact when anything fails. Keeps the permission bits
// of a file it replaces. Throws EPictureError with the system's reason. Given the identity of the
// file the bytes were made from (ReadPictureFileBytes), replaces that file only: where path no
// longer holds it, throws ETargetChanged and leaves path as it is.
void SaveFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                        const TFileIdentity* expected = nullptr);
// Creates path (which must not exist) with bytes and exactly the permission bits mode,
// flushed to the disk.
void WriteNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes, unsigned mode = 0666);

void SavePictureJpeg(const std::string& path, const TBitmap32& picture, int quality,
                     const std::vector<TJpegMarker>& markers = {});
void SavePicturePng(const std::string& path, const TBitmap32& picture);
void SavePictureBmp(const std::string& path, const TBitmap32& picture);

}  // namespace lumetra
