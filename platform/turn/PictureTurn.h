// A picture file turned in its own format: the turner of its format chosen by its content.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/turn/TurnStreams.h"

namespace lumetra {

// The bytes of the picture file bytes turned by the orientation operation turn (see
// pixels/Orientation.h), which applies to the picture as shown, in the format it was read in
// (told by its content, not its name):
// - JPEG: every picture MPF lists, turned without recompression where jpegExact and the blocks
//   allow, else decoded and coded again at the file's own quality, sampling and progression with
//   its markers kept but an Adobe APP14; EXIF (with its preview) and XMP made to agree;
// - PNG, TIFF, GIF, TGA, PCX, DCX, icons, PNM, WBMP, JPEG 2000: their samples moved, with what
//   else they hold (PngTurn.h, TiffTurn.h, GifTurn.h, OwnFormatTurn.h);
// - BMP: through the pixels it shows, which are all it holds.
// A turned PNG, BMP and file of the small formats is read back, every page and image of it, and
// proven to hold the original turned (TurnProof.h) before it is returned.
// Throws EPictureWouldLose where the turned file would lose part of what the file holds or keep
// what is no longer true (layers, a drawing, a camera's raw data, a format that cannot be written
// back, ...), EPictureError where the file cannot be read.
std::vector<std::uint8_t> TurnPictureFile(const std::vector<std::uint8_t>& bytes, int turn, bool jpegExact);
// The same, the picture read from in and the turned file written to out (and read back from there
// to be proven): a TIFF and a GIF are read a part at a time as they are turned, never held whole;
// a picture of another format is read whole first.
void TurnPictureFile(const TTurnSource& in, int turn, bool jpegExact, TTurnSink& out);

}  // namespace lumetra
