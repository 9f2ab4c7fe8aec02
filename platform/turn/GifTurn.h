// A GIF file turned as it stands: every frame's colour indices moved, never converted, and what
// else it holds kept in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/turn/TurnStreams.h"

namespace lumetra {

// The GIF file data with its logical screen and every frame turned by the orientation operation
// turn (see jpeg/Orientation.h; a GIF states no orientation of its own). Each frame keeps its
// colour indices exactly (those beyond its colour table too: they are coded with the frame's own
// LZW code size, so readers show what they showed), its local colour table or the global one as
// it stands, its interlacing, and its graphic control (delay, disposal, transparent index); its
// rectangle is turned with the screen, so that it lands where its pixels now are. The header, the
// colour resolution, background index and sorted global table stay; comments and application
// extensions (the loop count, a colour profile) stay where they were, and an XMP packet is made to
// agree with the turned pixels (XmpOrientation.h). Bytes after the trailer stay after it. The
// file is read record by record, each frame decoded a band of rows at a time into its turned grid
// and coded again; large frames are turned a few at once on threads of their own, and written in
// their order as soon as they are made, so that what is held is a few frames turned, whatever the
// number of frames. The file made is read back with giflib before it is given out and proved,
// record by record and frame by frame (frames again a few at once), to be data turned; where it is
// not, EPictureError says what differs (of the first frame that differs).
// Throws EPictureWouldLose where a turn cannot keep what the file holds true: plain text drawn at
// places of the screen, an extension of a kind GIF does not define, a pixel aspect ratio that a
// quarter turn would change, or a frame that reaches beyond the screen. Throws EPictureError when
// data is not a readable GIF or its frames are beyond the picture limits.
std::vector<std::uint8_t> TurnGif(const std::uint8_t* data, std::size_t size, int turn);
// The same, the GIF read from in as it is needed (never held whole) and the turned file written to
// out as it is made, then read back from out to be proved. The file in must not change meanwhile;
// where it is cut short, EPictureError.
void TurnGif(const TTurnSource& in, int turn, TTurnSink& out);

// For tests: fault, when set, is done to every turned file before it is read back and proved. An
// empty fault: none.
void SetGifTurnFault(std::function<void(std::vector<std::uint8_t>&)> fault);

}  // namespace lumetra
