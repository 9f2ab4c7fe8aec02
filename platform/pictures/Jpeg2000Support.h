// What the JPEG 2000 reader and the JPEG 2000 turner share over OpenJPEG (internal to platform/).
#pragma once

#include <openjpeg.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pixels/PictureError.h"

namespace lumetra::picture_detail {

struct TOpjStreamFree {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct TOpjCodecFree {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct TOpjImageFree {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using TOpjImage = std::unique_ptr<opj_image_t, TOpjImageFree>;

// True for a bare codestream, false for a JP2 file.
bool IsJpeg2000Codestream(const std::uint8_t* data, std::size_t size) noexcept;

// True for the markers of the segments a codestream's main header may hold, each followed by
// its length (the markers FF30 to FF3F stand alone; the decoder reads past any other).
bool IsJpeg2000MainHeaderSegment(std::uint32_t marker) noexcept;

// The picture of a JP2 file or a codestream decoded whole: every component at its own size and
// full precision, as stored (no colour conversion). Throws EPictureError.
TOpjImage DecodeJpeg2000Image(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits);

// The picture coded as a codestream or a JP2 file, in one quality layer: reversible (every sample
// kept) or not (a twentieth of the size). comment: the codestream's comment (none: OpenJPEG's own).
std::vector<std::uint8_t> EncodeJpeg2000Image(opj_image_t& image, bool codestream, bool reversible,
                                              const std::string* comment);

// OpenJPEG's message handlers: the first error into the std::string at user, the rest unheard.
void OpjError(const char* msg, void* user);
void OpjQuiet(const char*, void*);

}  // namespace lumetra::picture_detail
