// PNG reader (and its EXIF chunk) on arbitrary bytes.
#include "platform/fuzz/FuzzCommon.h"

LUMETRA_PICTURE_FUZZER({
  TPictureInfo info;
  fuzz::Expect([&] { DecodePng(data, size, PictureLimits(), info); });
})
