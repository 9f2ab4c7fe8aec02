// The small preview a camera stores in a JPEG file's EXIF block: a browser shows it instead of
// decoding megapixels when it is large enough and has the picture's shape.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pixels/Bitmap32.h"

namespace lumetra {

// The EXIF preview of the JPEG file path, turned by the file's EXIF orientation; empty when the
// file has none, it is damaged, its shape differs from the picture's, or it would have to be
// enlarged by more than a sixth to fill minWidth x minHeight.
TBitmap32 LoadExifThumbnail(const std::string& path, int minWidth, int minHeight);

// The payload of an EXIF APP1 marker ("Exif\0\0" and a little-endian TIFF structure) holding
// the orientation and a JPEG preview, as cameras write it.
std::vector<std::uint8_t> MakeExifBlock(int orientation, const std::vector<std::uint8_t>& thumbnailJpeg);

}  // namespace lumetra
