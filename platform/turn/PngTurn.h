// A PNG file turned as it stands: its samples moved, never converted, and what else it holds
// kept in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumetra {

// The PNG file data with its picture turned by the orientation operation turn (see
// jpeg/Orientation.h), which applies to the picture as shown, i.e. after the orientation the
// viewer reads (ReadPictureInfoFromMemory). The samples keep their colour type, bit depth,
// palette and interlacing. Every other chunk stays where it was: colour (iCCP, sRGB, gAMA, cHRM,
// sBIT, cICP), transparency and background, texts, tIME set to the time of the turn, pHYs with
// its sides exchanged on a quarter turn, every eXIf made to agree with the pixels
// (TurnExifBlock), and any other chunk marked safe to copy; a chunk that is not and that we do
// not know is left out, as PNG asks of an editor. Bytes after the IEND chunk stay after it.
// Throws EPictureWouldLose for an animated PNG and for one of 16 bits per sample,
// EPictureError when data is not a readable PNG or too short for the picture it declares (before
// anything is made for its pixels).
std::vector<std::uint8_t> TurnPng(const std::uint8_t* data, std::size_t size, int turn);

// The samples of a PNG as stored, what its turn moves: one byte per sample (also below 8 bits),
// rows of Width * Channels bytes, the palette's bytes (red, green, blue) and the orientation the
// viewer reads. Throws as TurnPng does for a file it would not turn.
struct TPngSamples {
  std::uint32_t Width = 0, Height = 0;
  int Depth = 0, Colour = 0, Channels = 0, Orientation = 1;
  std::vector<std::uint8_t> Palette, Bytes;
};
TPngSamples ReadPngSamples(const std::uint8_t* data, std::size_t size);

}  // namespace lumetra
