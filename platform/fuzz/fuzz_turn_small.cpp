// The turners of the small formats (TGA, PCX, DCX, ICO/CUR, PNM, WBMP) on arbitrary bytes, the
// first byte choosing the turn. What a turner accepts must read back, every page and image of it,
// as the original turned; anything else aborts.
#include <cstdlib>
#include <vector>

#include "platform/fuzz/FuzzCommon.h"
#include "platform/pixels/Orientation.h"
#include "platform/turn/OwnFormatTurn.h"
#include "platform/turn/TurnProof.h"

LUMETRA_PICTURE_FUZZER({
  if (size < 2) return 0;
  const int turn = 1 + data[0] % 8;
  const std::uint8_t* p = data + 1;
  const std::size_t n = size - 1;
  const TPictureFormat format = DetectPictureFormat(p, n);
  // JPEG 2000 has a fuzz target of its own.
  if (!IsOwnFormatTurned(format) || format == TPictureFormat::Jpeg2000) return 0;
  std::vector<std::uint8_t> out;
  try {
    out = TurnOwnFormat(p, n, format, turn);
  } catch (const EPictureError&) {
    return 0;
  }
  try {
    // The picture the whole file shows, and then every page and image with its stored samples.
    TPictureInfo info;
    if (LoadPictureFromMemory(out.data(), out.size(), 0, 0, &info) !=
            ApplyOrientation(LoadPictureFromMemory(p, n), turn) ||
        info.Format != format)
      std::abort();
    ProveTurn(p, n, out, format, turn);
  } catch (const EPictureError&) {
    std::abort();
  }
})
