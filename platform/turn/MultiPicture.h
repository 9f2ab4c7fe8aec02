// A JPEG file as phones and cameras write it: its picture, then more pictures listed by an MPF
// index in its APP2 marker (a large preview, a gain map) and data no index lists (a motion
// photo's video), turned together so that every reader still finds each part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace lumetra {

// Where the first picture of a JPEG file in memory ends: just after its EOI marker; size when
// it has none.
std::size_t JpegPictureEnd(const std::uint8_t* data, std::size_t size) noexcept;

// A whole picture's file made from the one passed (data, size), e.g. turned.
using TJpegPictureTurn = std::function<std::vector<std::uint8_t>(const std::uint8_t* data, std::size_t size)>;

// The JPEG file with its first picture and every picture its MPF index lists passed through
// turn, the index rewritten to their new sizes and offsets, and every byte no index lists kept
// in its order between and after them: what follows the last picture stays at the file's end,
// where a motion photo's offsets count from. A container directory in the first picture's XMP
// (Ultra HDR, motion photos) is given the new lengths of the listed pictures it names, in place.
// Throws EPictureWouldLose when the index or that directory cannot be kept true: damaged,
// listing bytes beyond the file or inside the first picture, a picture that is no JPEG or cannot
// be turned, a directory that does not match what follows the picture, names a picture there that
// the index does not list, or whose new lengths do not fit in its packet's padding. Errors of the
// first picture's turn pass unchanged.
std::vector<std::uint8_t> TurnJpegPictures(const std::vector<std::uint8_t>& file,
                                           const TJpegPictureTurn& turn);

}  // namespace lumetra
