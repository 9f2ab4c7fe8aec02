// Read-back proofs of turned picture files: a turned file replaces a photo only once it has been
// read again, every page and every picture of it, and found to hold the original turned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pictures/PictureLoader.h"

namespace lumetra {

// Where one picture of a file that holds several lies in it.
struct TFilePart {
  std::size_t At = 0, Size = 0;
};

// The pages of a DCX file in the order of its table, each up to the page that follows it in the
// file or to the end. Throws EPictureError when the table is damaged.
std::vector<TFilePart> DcxPages(const std::uint8_t* data, std::size_t size);

// How an image of an icon file (a DIB without its file header) lies: its colour rows of Bits each
// and its AND mask, both bottom row first, rows padded to 4 bytes. Throws EPictureError when the
// picture header is damaged or the colour rows run past size.
struct TIconDibLayout {
  std::size_t Width = 0, Height = 0, PixelsAt = 0, Stride = 0, MaskAt = 0, MaskStride = 0;
  unsigned Bits = 0;
  bool Mask = false;  // the AND mask is all there
};
TIconDibLayout IconDibLayout(const std::uint8_t* data, std::size_t size);

// The pixels of a TGA file as stored, run-length coding undone: Width x Height cells of Px bytes,
// rows in the order stored, which the operation Mirror shows (bottom row first unless the
// descriptor says otherwise), and where the pixels start and end in the file. Throws
// EPictureError when they run past its end.
struct TTgaStored {
  std::size_t Width = 0, Height = 0, Px = 0, PixelsAt = 0, PixelsEnd = 0;
  int Mirror = 1;
  std::vector<std::uint8_t> Cells;
};
TTgaStored ReadTgaStored(const std::uint8_t* data, std::size_t size);

// The scan lines of a PCX file as stored, run-length coding undone: Height lines of Planes rows of
// Stride bytes, each row Width samples of Bits; where the header puts the picture's corner, and
// where the pixels end in the file. Throws EPictureError for a damaged header or pixels that run
// past the end.
struct TPcxStored {
  std::size_t Width = 0, Height = 0, Planes = 0, Stride = 0, PixelsEnd = 0;
  unsigned Bits = 0, X0 = 0, Y0 = 0;
  std::vector<std::uint8_t> Scan;
};
TPcxStored ReadPcxStored(const std::uint8_t* data, std::size_t size);

// Throws EPictureWouldLose unless turned, the file data of the format turned by the operation
// turn, reads back as that: of the same format, with as many pages or images, each shown as the
// original's shown and turned, and where the 8-bit picture shown could hide a difference, each
// with the samples it stores where the turn puts them: PNM samples of up to 16 bits, PNG samples,
// TGA and PCX pixels (palette indices too), an icon image's colour rows and AND mask. EPictureError when the
// original cannot be read.
void ProveTurn(const std::uint8_t* data, std::size_t size, const std::vector<std::uint8_t>& turned,
               TPictureFormat format, int turn);

// turned, once proven (ProveTurn).
std::vector<std::uint8_t> ProvenTurn(const std::uint8_t* data, std::size_t size,
                                     std::vector<std::uint8_t> turned, TPictureFormat format, int turn);

// For tests: a change made to every turned file just before its proof (none when nullptr), so
// that a test sees the proof refuse what a faulty turner would write.
using TTurnDamage = void (*)(std::vector<std::uint8_t>& turned);
void SetTurnDamageForTests(TTurnDamage damage) noexcept;

}  // namespace lumetra
