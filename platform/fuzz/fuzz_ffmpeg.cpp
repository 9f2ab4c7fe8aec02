// Formats read through FFmpeg (PCX, DCX, SGI, probed image formats) on arbitrary bytes.
extern "C" {
#include <libavutil/log.h>
}

#include "platform/fuzz/FuzzCommon.h"

LUMETRA_PICTURE_FUZZER({
  if (size == 0) return 0;
  av_log_set_level(AV_LOG_QUIET);
  static const TPictureFormat kFormats[] = {TPictureFormat::Pcx, TPictureFormat::Dcx, TPictureFormat::Sgi,
                                            TPictureFormat::Other};
  TPictureInfo info;
  fuzz::Expect([&] { DecodeWithFfmpeg(data + 1, size - 1, kFormats[data[0] % 4], PictureLimits(), info); });
})
