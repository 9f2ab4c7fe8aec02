// The in-process decoders of the picture formats read through outside libraries that may crash
// on damaged files; only the picture reader program links them (see PictureDecodeChild.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pictures/PictureLoader.h"

namespace lumetra::picture_detail {

// Camera raw files developed by LibRaw (at half size when the wish allows), Windows metafiles
// drawn by libwmf and enhanced metafiles turned into SVG by libemf2svg and drawn by Qt SVG, at
// the wished size (0 x 0: their own size), DICOM's first frame. DecodeEmf needs a
// QGuiApplication (for the fonts of its texts). A wish, when
// given, replaces wantedWidth x wantedHeight once the picture's size is known. Each throws
// EPictureError on what it cannot read.
TBitmap32 DecodeCameraRaw(const std::uint8_t* data, std::size_t size, int wantedWidth, int wantedHeight,
                          const TPictureWish* wish, const TPictureLimits& limits, TPictureInfo& info);
// The size a metafile of the given own size is drawn at: the wish's (when given) with the
// drawing's aspect, else its own size, at most 4096 on the long side (enough for any slide).
void MetafileDrawSize(double ownWidth, double ownHeight, int wantedWidth, int wantedHeight, unsigned& w,
                      unsigned& h);
TBitmap32 DecodeWmf(const std::uint8_t* data, std::size_t size, int wantedWidth, int wantedHeight,
                    const TPictureWish* wish, const TPictureLimits& limits, TPictureInfo& info);
TBitmap32 DecodeEmf(const std::uint8_t* data, std::size_t size, int wantedWidth, int wantedHeight,
                    const TPictureWish* wish, const TPictureLimits& limits, TPictureInfo& info);
TBitmap32 DecodeDicom(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                      TPictureInfo& info);

}  // namespace lumetra::picture_detail
