// Pictures read through outside libraries that may crash or hang on a damaged file (camera raw,
// Windows and enhanced metafiles, DICOM) are decoded by the short-lived program lumetra-picture-decode, so
// that such a file costs only its picture, never the program that holds the user's work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pictures/PictureLoader.h"

namespace lumetra {

// The picture reader program's file name; it is installed beside the programs that use it.
inline constexpr const char* kPictureDecodeProgram = "lumetra-picture-decode";

struct TPictureDecodeOptions {
  std::string Program;    // absolute path; empty: kPictureDecodeProgram beside the running program
  int TimeoutMs = 30000;  // a reader still running then is stopped
};

// Decodes a camera raw, WMF, EMF or DICOM file in the picture reader program. wantedWidth x
// wantedHeight and wish as for LoadPictureFromMemory (a wish costs a first, short run that only
// reads the picture's size); pixels false reads only what info holds. Throws EPictureError when
// the file cannot be read, the reader crashes, runs too long, is missing or answers with
// anything but a whole picture within limits.
TBitmap32 DecodePictureInChild(TPictureFormat format, const std::uint8_t* data, std::size_t size,
                               int wantedWidth, int wantedHeight, const TPictureWish* wish,
                               const TPictureLimits& limits, TPictureInfo& info, bool pixels = true,
                               const TPictureDecodeOptions& options = {});

}  // namespace lumetra
