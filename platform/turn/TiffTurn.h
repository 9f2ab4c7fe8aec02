// A TIFF file turned as it stands: the samples of every page moved, never converted, and what
// else it holds kept in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/turn/TurnStreams.h"

namespace lumetra {

// The TIFF file data with every page (IFD) turned by its own orientation composed with the
// orientation operation turn (see jpeg/Orientation.h), which applies to the pages as shown.
// Each page keeps its samples exactly: bit depth, sample format, colour model (grey either way,
// RGB, palette, CMYK, Lab), extra samples (alpha), planar layout, fill order and compression with
// its predictor and fax options (none, CCITT, LZW, Deflate, PackBits, LZMA, ZSTD); tiles become
// strips. Its orientation becomes 1, its X and Y resolution trade places on a quarter turn, its
// XMP packet (tag 700) is made to agree (XmpOrientation.h) and its EXIF and GPS directories are
// kept, the EXIF pixel sizes exchanged with the sides. Every other tag is kept as it stands, in
// the file's own byte order.
// A tag named twice in a directory keeps its first value, as libtiff reads it. The file is read a
// part at a time, never held whole: each page is decoded a band of rows at a time into the turned
// page, which is held once, each band proven to stand where the turn puts it, and compressed from
// it strip by strip into the turned file; every page written is then read back by libtiff from
// there and compared, sample for sample, with the turned page, and the file's pages counted;
// EPictureError is thrown where they differ. A large page is shared among workers
// (TurnThreads.h), each decoding, compressing and reading back bands and strips of its own, the
// strips written in their order: it holds the turned page plus a band or two for each worker.
// Throws EPictureWouldLose, the file being of no use turned, where a page holds what a turn
// cannot keep true or at all: JPEG compression (it would be compressed again, with loss), a
// compression libtiff cannot write, YCbCr samples, sub-IFDs, Photoshop layers, a camera's maker
// note (its offsets lead to where its data no longer is), a camera's mosaic or linear raw
// samples or colour filter pattern or DNG raw data, places mapped onto the Earth (GeoTIFF model tags, the
// older model matrix, RPC coefficients), a tag whose value is a directory or of no known type, samples of a
// size other than 1, 2, 4 bits or whole bytes, and BigTIFF. Throws EPictureError when data is not a readable
// TIFF or a page is beyond the picture limits.
std::vector<std::uint8_t> TurnTiff(const std::uint8_t* data, std::size_t size, int turn);
// The same, the TIFF read from in and the turned file written to out.
void TurnTiff(const TTurnSource& in, int turn, TTurnSink& out);

// For tests alone: when set, given the turned file as written so far after each page, before the
// page is read back and proven against the original turned, so that a test may spoil it.
extern void (*TiffTurnSpoilForTests)(std::vector<std::uint8_t>& written);

}  // namespace lumetra
