// The answer of the picture reader program (lumetra-picture-decode) to the program that
// started it: the picture's size and details as text, then its pixels.
#pragma once

#include <string>

#include "platform/pictures/PictureLoader.h"

namespace lumetra {

// The reader's answer on its standard output: a text header, then the rows of BGRA pixels.
//   lumetra-picture 1
//   pixels <width> <height>      (0 0: no pixels follow)
//   original <width> <height>
//   more <0|1>
//   exif <0|1>
//   make|model|datetime|iso|focal <text>   (each once at most, no control characters)
//   end
// Writes the answer of a decoded picture (no pixels when picture is empty) to the descriptor;
// false when it cannot be written whole.
bool WritePictureAnswer(int fd, const TBitmap32& picture, const TPictureInfo& info);

// Reads the answer in the file open as fd (read from its start; pixels false: the header
// alone), checking every line and the picture's size against limits, and exactly the pixels the
// header announces. Throws EPictureError naming formatName when it does not hold together.
TBitmap32 ReadPictureAnswer(int fd, const TPictureLimits& limits, const std::string& formatName, bool pixels,
                            TPictureInfo& info);

// Writes all of size bytes to fd; false when it cannot.
bool WriteAllBytes(int fd, const void* data, std::size_t size);

}  // namespace lumetra
