// JPEG reader, EXIF block, lossless transform and the turned EXIF block on arbitrary bytes.
#include <vector>

#include "platform/fuzz/FuzzCommon.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/turn/TurnedExif.h"

LUMETRA_PICTURE_FUZZER({
  // The first byte picks a wanted size, so every DCT scale is reached.
  const int wish = size ? data[0] : 0;
  fuzz::Expect([&] { LoadPictureFromMemory(data, size, wish * 8, wish * 4); });
  fuzz::Expect([&] {
    TJpegReader r(data, size);
    r.DecodeGrey(1 + wish % 8);
  });
  if (size < 200000)
    fuzz::Expect([&] {
      std::vector<std::uint8_t> out;
      if (TransformJpegLossless(data, size, 1 + wish % 8, out)) ResetJpegExifOrientation(out, true);
    });
  // The bytes as an EXIF block whose picture turned: its preview is decoded and turned too.
  if (size < 65000)
    fuzz::Expect([&] {
      std::vector<std::uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
      block.insert(block.end(), data, data + size);
      TurnExifBlock(block, 1 + wish % 8);
    });
})
