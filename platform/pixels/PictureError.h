// The error every picture reader and writer throws, and the size caps applied before allocation.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace lumetra {

// A picture that cannot be read or written; the message says why. Callers that show
// pictures turn it into the placeholder picture.
class EPictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a picture would lose if it were written again; the interface says each in words of its own.
enum class TPictureLoss {
  Unspecified,  // the message says what
  Format,       // no writer for this kind of file
  Frames,       // the frames of an animation or the pages of a document
  Depth,        // samples of more than the writer keeps
  Inks,         // printing inks (CMYK)
  Layers,       // layers of an image editor
  Drawing,      // vector drawing
  CameraData,   // a camera's raw data
  Tag,          // data stored with the picture that could not be kept true
};

// A picture that could be written only by losing part of what it holds (the frames of an
// animation, samples of more than 8 bits, printing inks): refused instead. The message is for the
// log; Loss is what the user is told.
class EPictureWouldLose : public EPictureError {
 public:
  using EPictureError::EPictureError;
  EPictureWouldLose(TPictureLoss loss, const std::string& message) : EPictureError(message), Loss(loss) {}
  TPictureLoss Loss = TPictureLoss::Unspecified;
};

// Largest picture any reader accepts. Checked against the sizes a file declares, before
// anything is allocated for its pixels.
struct TPictureLimits {
  int MaxSide = 65535;
  std::uint64_t MaxPixels = std::uint64_t(1) << 28;  // 268 megapixels, 1 GiB as TBitmap32
};

// The limits in force for the whole process (set once at start, e.g. lower by fuzz targets).
TPictureLimits PictureLimits() noexcept;
void SetPictureLimits(const TPictureLimits& limits) noexcept;

// Throws EPictureError when width x height is empty or beyond the limits.
void CheckPictureSize(std::int64_t width, std::int64_t height, const TPictureLimits& limits,
                      const char* format);

}  // namespace lumetra
