// Picture helpers of the editor: telling a JPEG by its name, rotating a picture file in
// place, loading a transition mask as an 8-bit grey bitmap.
#pragma once

#include <string>

#include "platform/pixels/GreyBitmap.h"

namespace lumetra {

// True when the extension of FileName, in lower case, is ".jpeg" or ".jpg".
bool IsJpegFile(const std::string& FileName);

// Rotates the picture file in place. Transform: 6 a quarter turn clockwise, 7 half a turn,
// 8 a quarter turn counter-clockwise; other values leave the file untouched. The turn
// applies to the picture as shown, i.e. after its EXIF orientation.
// JPEG files (by name) are turned without recompression when that is exact; otherwise, and
// for files whose name is not a JPEG name, the picture is decoded, turned and written back
// in its own format (JPEG at its estimated quality, sampling and progression with its markers
// kept but an Adobe APP14, which would misstate the colours coded again; BMP). A JPEG's pictures
// listed by MPF turn with it and what follows them is kept (MultiPicture.h). A PNG keeps its
// samples and its chunks (PngTurn.h), a TIFF every page with its samples, compression and tags
// (TiffTurn.h), a GIF every frame with its timing, placement and palette (GifTurn.h). The EXIF
// block is made to agree with the turned pixels, its preview turned with them (TurnedExif.h), and
// so is XMP (XmpOrientation.h). Other formats are refused, and so are files that would lose part
// of what they hold or keep what is no longer true (an animated PNG, 16 bits per sample in a PNG,
// CMYK in a JPEG, layers, a drawing, a camera's raw data, an MPF index or a tag that cannot be
// kept true): the reason is then the text of what it would lose (MSG_NOT_ROTATE_FORMAT and its
// kind; MSG_NOT_ROTATE_IMAGE where none is given). The new file is written beside the old one
// under a name of its own, whatever the length of the photo's name, and put in its place, with
// the old one's mode, owner and extended attributes; only while the name still holds the file
// that was read: where another program changed, replaced or moved it meanwhile (its change time
// tells), what it left there stays (MSG_FILE_CHANGED_WHILE_TURNED). Error is empty on success,
// else MSG_ERROR_WRITE, the file's name (as one line shows it, OneLineName) and the reason in the
// interface language, on three lines; the file is then unchanged. Besides the refusals above the
// reason is one of MSG_NOT_ROTATE_DAMAGED (a picture that cannot be read or decoded),
// MSG_NOT_ROTATE_MISSING, MSG_NOT_ROTATE_NOT_READABLE, MSG_NOT_ROTATE_READ_ONLY (the file's mode),
// MSG_NOT_ROTATE_NO_REPLACE (the folder's), MSG_NOT_ROTATE_READ_ONLY_DISK,
// MSG_NOT_ROTATE_DISK_FULL, else MSG_NOT_ROTATE_FAILED; never a library's or the system's words.
void RotateImageFile(const std::string& FileName, int Transform, std::string& Error);

// Makes Bitmap the picture of FileName as 8-bit grey. Any failure leaves Bitmap unchanged.
void LoadMaskBitmap(const std::string& FileName, TGreyBitmap& Bitmap);

}  // namespace lumetra
