// The Photoshop reader on arbitrary bytes; the first byte, when it is 0, makes the input a
// document header with the rest of the bytes as its body, so that the row decoding is reached.
#include <cstring>
#include <vector>

#include "platform/fuzz/FuzzCommon.h"

LUMETRA_PICTURE_FUZZER({
  if (size == 0) return 0;
  TPictureInfo info;
  if (data[0] != 0 || size < 8) {
    fuzz::Expect([&] { DecodePsd(data, size, PictureLimits(), info); });
    return 0;
  }
  // "8BPS", version 1, channels, height, width (small), 8 bits, mode from the input; three
  // empty sections; the compression and the rows follow from the input.
  std::vector<std::uint8_t> psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  const std::uint8_t modes[] = {1, 3, 4, 2};
  psd.insert(psd.end(), {0, std::uint8_t(1 + data[1] % 5), 0, 0, 0, std::uint8_t(1 + data[2] % 64), 0, 0, 0,
                         std::uint8_t(1 + data[3] % 64), 0, 8, 0, modes[data[4] % 4]});
  psd.insert(psd.end(), 12, 0);
  psd.insert(psd.end(), {0, std::uint8_t(data[5] % 3)});
  psd.insert(psd.end(), data + 8, data + size);
  fuzz::Expect([&] { DecodePsd(psd.data(), psd.size(), PictureLimits(), info); });
})
