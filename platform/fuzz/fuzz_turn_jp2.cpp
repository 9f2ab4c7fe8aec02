// JPEG 2000 turned in its own format (JP2 files and bare codestreams) on arbitrary bytes: the
// first byte picks the operation, the rest is the file. A turn that is accepted must read back
// as the file's picture turned.
#include <cstdlib>
#include <vector>

#include "platform/fuzz/FuzzCommon.h"
#include "platform/pixels/Orientation.h"
#include "platform/turn/OwnFormatTurn.h"

LUMETRA_PICTURE_FUZZER({
  if (size < 1) return 0;
  const int turn = 1 + data[0] % 8;
  const std::uint8_t* file = data + 1;
  const std::size_t n = size - 1;
  std::vector<std::uint8_t> turned;
  try {
    turned = TurnOwnFormat(file, n, TPictureFormat::Jpeg2000, turn);
  } catch (const EPictureError&) {
    return 0;
  }
  const TBitmap32 before = LoadPictureFromMemory(file, n);
  if (LoadPictureFromMemory(turned.data(), turned.size()) != ApplyOrientation(before, turn)) std::abort();
})
