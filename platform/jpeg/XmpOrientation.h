// The orientation and pixel sizes an XMP packet states, made to agree with pixels that were
// turned to be shown as stored, as the EXIF block is: for JPEG and PNG alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumetra {

// Sets tiff:Orientation to 1 and, when swapSides, exchanges the pixel width and height the
// packet gives (tiff:ImageWidth and tiff:ImageLength, exif:PixelXDimension and
// exif:PixelYDimension), written as attributes or as elements. The packet keeps its length where
// its padding allows, so that nothing after it moves. Throws EPictureWouldLose when it states an
// orientation in a form not rewritten here, since readers of XMP would show the picture turned.
void TurnXmpPacket(std::string& packet, bool swapSides);

// The same on the payload of a JPEG APP1 marker; false, the payload unchanged, when it holds no
// XMP packet. Throws EPictureWouldLose also when the packet would outgrow the marker.
bool TurnXmpBlock(std::vector<std::uint8_t>& app1, bool swapSides);

}  // namespace lumetra
