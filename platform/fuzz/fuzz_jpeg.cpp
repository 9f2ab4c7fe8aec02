// JPEG reader, EXIF block and lossless transform on arbitrary bytes.
#include <vector>

#include "platform/fuzz/FuzzCommon.h"
#include "platform/jpeg/JpegCodec.h"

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
})
