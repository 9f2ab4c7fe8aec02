// TIFF reader on arbitrary bytes.
#include "platform/fuzz/FuzzCommon.h"

LUMETRA_PICTURE_FUZZER({
  TPictureInfo info;
  fuzz::Expect([&] { DecodeTiff(data, size, PictureLimits(), info); });
})
