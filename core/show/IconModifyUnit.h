// Project icons for show files: the check that a file is a Windows icon file the players can use
// as their window icon.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumetra {

// A Windows icon file: at least the 6-byte header, not an executable ("MZ"), room for one 16-byte
// entry per image, and every image's bytes inside the data.
bool IsValidIconFile(const std::uint8_t* data, std::size_t size);

}  // namespace lumetra
