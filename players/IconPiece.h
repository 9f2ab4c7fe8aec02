// The show's icon (a Windows icon file stored after the player program): its largest picture,
// which the players give their window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pixels/Bitmap32.h"
#include "players/ShowContainer.h"

namespace lumetra::player {

// The largest picture of an icon file: 32-bit entries (stored as a bitmap or as PNG). Empty when
// the data is not an icon file or holds no picture we read; never reads outside data.
TBitmap32 DecodeIconFile(const std::uint8_t* data, std::size_t size);

// The largest icon file the show writer stores; a bigger piece is not an icon.
inline constexpr std::int64_t kMaxIconFileSize = 1048576;

// The picture of the show's icon piece (range); empty when the show has none or the piece is
// damaged, and the window then keeps its default icon.
TBitmap32 ReadShowIcon(const TShowContainer& container, const TByteRange& range);

}  // namespace lumetra::player
