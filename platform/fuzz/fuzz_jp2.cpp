// JPEG 2000 reader (JP2 boxes and bare codestreams) on arbitrary bytes.
#include "platform/fuzz/FuzzCommon.h"

LUMETRA_PICTURE_FUZZER({
  TPictureInfo info;
  fuzz::Expect([&] { DecodeJpeg2000(data, size, PictureLimits(), info); });
})
