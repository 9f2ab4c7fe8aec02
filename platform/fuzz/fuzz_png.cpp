// PNG reader (and its EXIF chunk) and the PNG turn on arbitrary bytes.
#include "platform/fuzz/FuzzCommon.h"
#include "platform/turn/PngTurn.h"

LUMETRA_PICTURE_FUZZER({
  TPictureInfo info;
  fuzz::Expect([&] { DecodePng(data, size, PictureLimits(), info); });
  fuzz::Expect([&] { TurnPng(data, size, 6); });
})
