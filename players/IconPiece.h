// The show's icon (a Windows icon file stored after the player program): its largest picture,
// which the players give their window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pixels/Bitmap32.h"

namespace lumetra::player {

// The largest picture of an icon file: 32-bit entries (stored as a bitmap or as PNG). Empty when
// the data is not an icon file or holds no picture we read; never reads outside data.
TBitmap32 DecodeIconFile(const std::uint8_t* data, std::size_t size);

}  // namespace lumetra::player
