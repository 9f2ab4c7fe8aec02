// How much pixel memory the bitmaps hold at once: what a benchmark or a test of a drawing's
// memory reads. Counted in the blocks of PixelStore, on every thread.
#pragma once

#include <cstddef>

namespace lumetra::pixelmemory {

// Bytes of pixel memory held now.
std::size_t InUse() noexcept;
// The most bytes held at once since the last ResetPeak (or since the start).
std::size_t Peak() noexcept;
// The peak starts again from what is held now.
void ResetPeak() noexcept;

}  // namespace lumetra::pixelmemory
