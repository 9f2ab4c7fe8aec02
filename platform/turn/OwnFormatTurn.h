// Picture files of the small formats (TGA, PCX, DCX, ICO/CUR, PNM, WBMP) and JPEG 2000 turned
// in their own format, their samples moved and never converted, with what else they hold kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pictures/PictureLoader.h"

namespace lumetra {

// True for the formats TurnOwnFormat writes.
bool IsOwnFormatTurned(TPictureFormat format) noexcept;

// The file data with its picture (every picture of an icon file, every page of a DCX) turned by
// the orientation operation turn (see jpeg/Orientation.h), written in the format it was read in:
// - TGA: pixel depth, colour map, attribute bits, origin, run-length coding or not, image ID;
//   the extension area with its pixel aspect turned, its time of saving set to the turn's, its
//   colour correction table, postage stamp (turned) and scan line table (made anew).
// - PCX: bits per pixel, planes, palettes (also the 256-colour one after the pixels), run-length
//   coding or not, resolution exchanged on a quarter turn; DCX: every page.
// - ICO/CUR: every image of the directory with its depth, palette and AND mask, PNG images
//   through TurnPng, and each cursor's hot spot turned with its picture.
// - PNM (P1 to P6): plain or raw, the maximum value (16-bit samples too), the header's comments.
// - WBMP (type 0).
// - JPEG 2000: coded again without loss (reversible wavelet) at the precision, signedness,
//   components, sampling and named colour space of the file, as a JP2 file or a bare
//   codestream as it was. A file coded with loss comes out larger: its decoded samples are kept
//   exactly.
// The result reads back as the original turned, every page and image and every stored sample
// (ProveTurn, TurnProof.h); this is checked before it is returned, and a result that does not is
// refused as a loss. Throws EPictureWouldLose where the file
// holds what the turned file would not (a TGA developer area, a DCX page that cannot be turned, JPEG 2000
// boxes beyond the picture's, an ICC profile among them), EPictureError when the data is not a readable file
// of the format (format is what its content says it is).
std::vector<std::uint8_t> TurnOwnFormat(const std::uint8_t* data, std::size_t size, TPictureFormat format,
                                        int turn);

// The JPEG 2000 part of TurnOwnFormat, without the check of the result.
std::vector<std::uint8_t> TurnJpeg2000(const std::uint8_t* data, std::size_t size, int turn);

}  // namespace lumetra
