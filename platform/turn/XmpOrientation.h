// The orientation and pixel sizes an XMP packet states, made to agree with pixels that were
// turned to be shown as stored, as the EXIF block is: for JPEG and PNG alike.
#pragma once

#include <cstddef>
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

// The lengths a container directory in the XMP packet of a JPEG APP1 payload gives the items that
// follow the primary picture at the file's end, one after the other in its order (Ultra HDR's
// gain map, a motion photo's video): empty without a directory; false when the payload holds no
// XMP packet. Throws EPictureWouldLose when the directory is written in a form not read here.
bool XmpContainerLengths(const std::uint8_t* app1, std::size_t size, std::vector<std::size_t>& lengths);

// Writes those lengths, as many as read, in place: the packet keeps its length through its
// padding. Throws EPictureWouldLose, the payload unchanged, when the padding has no room.
void SetXmpContainerLengths(std::uint8_t* app1, std::size_t size, const std::vector<std::size_t>& lengths);

}  // namespace lumetra
