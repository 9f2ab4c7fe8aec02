// Our own parsers (BMP, ICO/CUR, TGA, PNM, WBMP) and the format sniffing on arbitrary bytes.
#include "platform/fuzz/FuzzCommon.h"

LUMETRA_PICTURE_FUZZER({
  if (size == 0) return 0;
  // The first byte picks the parser so that each sees every input shape.
  const std::uint8_t* p = data + 1;
  const std::size_t n = size - 1;
  TPictureInfo info;
  switch (data[0] % 6) {
    case 0:
      fuzz::Expect([&] { DecodeBmp(p, n, PictureLimits(), info); });
      break;
    case 1:
      fuzz::Expect([&] { DecodeIco(p, n, PictureLimits(), info); });
      break;
    case 2:
      fuzz::Expect([&] { DecodeTga(p, n, PictureLimits(), info); });
      break;
    case 3:
      fuzz::Expect([&] { DecodePnm(p, n, PictureLimits(), info); });
      break;
    case 4:
      fuzz::Expect([&] { DecodeWbmp(p, n, PictureLimits(), info); });
      break;
    default:
      LooksLikeTga(p, n), LooksLikeWbmp(p, n), LooksLikeIco(p, n);
      break;
  }
})
