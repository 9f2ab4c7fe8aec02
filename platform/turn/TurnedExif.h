// The EXIF block of a picture whose pixels were turned, made to agree with them: the
// orientation, the sides and the small preview it carries.
#pragma once

#include <cstdint>
#include <vector>

namespace lumetra {

// After the stored pixels of a picture were turned by the orientation operation op
// (Orientation.h), so that they are now shown as stored: makes the EXIF APP1 payload exif
// ("Exif\0\0" + TIFF structure) agree with them. The orientation of IFD0 and of IFD1 becomes 1,
// the EXIF pixel width and height are exchanged when op swaps the sides, and the JPEG preview
// of IFD1 is turned by op as well, its width and height tags following. A preview that cannot
// be turned (not a JPEG, damaged) or would no longer fit in a marker is removed: IFD1 is
// unlinked and the old preview's bytes cleared, so nothing shows the picture unturned.
// Returns false, exif unchanged, when it is not an EXIF block.
bool TurnExifBlock(std::vector<std::uint8_t>& exif, int op);

// The same on every EXIF APP1 marker of a whole JPEG file in memory, and TurnXmpBlock on its XMP.
void TurnJpegExif(std::vector<std::uint8_t>& jpeg, int op);

}  // namespace lumetra
