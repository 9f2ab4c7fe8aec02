// GIF reader on arbitrary bytes.
#include "platform/fuzz/FuzzCommon.h"

LUMETRA_PICTURE_FUZZER({
  TPictureInfo info;
  fuzz::Expect([&] { DecodeGif(data, size, PictureLimits(), info); });
})
