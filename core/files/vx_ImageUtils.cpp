#include "core/files/vx_ImageUtils.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/files/FileNameText.h"
#include "core/lang/NamedTexts.h"
#include "platform/GifTurn.h"
#include "platform/OwnFormatTurn.h"
#include "platform/PictureLoader.h"
#include "platform/PictureWriter.h"
#include "platform/PngTurn.h"
#include "platform/SafeFile.h"
#include "platform/TiffTurn.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/jpeg/MultiPicture.h"
#include "platform/jpeg/Orientation.h"
#include "platform/jpeg/TurnedExif.h"
#include "platform/jpeg/XmpOrientation.h"

namespace lumetra {

namespace {

std::string LowerExtension(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = name.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

// The turn of a transform number as an orientation operation; 0 for no turn.
int TurnOf(int transform) {
  switch (transform) {
    case 6:
      return 6;  // quarter turn clockwise
    case 7:
      return 3;  // half turn
    case 8:
      return 8;  // quarter turn counter-clockwise
    default:
      return 0;
  }
}

// A decoded JPEG written back: the pixels as shown, turned by op, at the file's own quality,
// sampling and progression, with every APPn and COM marker kept but an Adobe APP14 (left out: its
// colour transform would no longer say how the pixels coded again are stored), none added, and
// the EXIF and XMP blocks made to agree (the pixels now carry the orientation; its preview is
// turned with them).
std::vector<std::uint8_t> RecompressJpeg(const std::uint8_t* data, std::size_t size, int op) {
  TJpegReader reader(data, size);
  if (reader.IsCmyk())
    throw EPictureWouldLose(TPictureLoss::Inks,
                            "JPEG: a CMYK picture cannot be turned without losing its inks");
  std::vector<TJpegMarker> markers = reader.Markers();
  // The pixels are coded again as YCbCr or grey, which is what a reader takes them for without
  // a colour-space marker: an old Adobe one might say otherwise.
  std::erase_if(markers, [](const TJpegMarker& m) {
    return m.Code == 0xEE && m.Data.size() >= 5 && std::memcmp(m.Data.data(), "Adobe", 5) == 0;
  });
  const int quality = reader.EstimateQuality() ? reader.EstimateQuality() : 95;
  const bool grey = reader.IsGrey();
  for (auto& m : markers)
    if (m.Code == 0xE1 && !TurnExifBlock(m.Data, op)) TurnXmpBlock(m.Data, OrientationSwapsSides(op));
  // Each component keeps its share of the samples, laid on its side as the picture is.
  TJpegLayout layout = reader.Layout();
  if (OrientationSwapsSides(op))
    for (auto& f : layout.Sampling) std::swap(f.first, f.second);
  if (grey)
    return EncodeJpeg(ApplyOrientation(reader.DecodeGrey(), op), quality, markers, layout,
                      TJpegMarkerSet::AsGiven);
  return EncodeJpeg(ApplyOrientation(reader.Decode(), op), quality, markers, layout, TJpegMarkerSet::AsGiven);
}

// One JPEG picture turned by op: exactly when asked and its blocks allow it, else recompressed
// so that the whole picture turns (a partial block at an edge would stay behind).
std::vector<std::uint8_t> TurnedJpeg(const std::uint8_t* data, std::size_t size, int op, bool exact) {
  std::vector<std::uint8_t> out;
  if (exact && TransformJpegLossless(data, size, op, out)) {
    TurnJpegExif(out, op);
    return out;
  }
  return RecompressJpeg(data, size, op);
}

// Whether a Photoshop document holds layers (its layer section is not empty), which the merged
// picture alone would lose.
bool PsdHasLayers(const std::vector<std::uint8_t>& bytes) {
  const auto big = [&bytes](std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | bytes[at + std::size_t(i)];
    return v;
  };
  if (bytes.size() < 26) return false;
  const bool large = big(4, 2) == 2;  // PSB: the layer section's lengths take 8 bytes
  std::uint64_t at = 26;
  for (int section = 0; section < 2; ++section) {  // colour mode data, image resources
    if (bytes.size() - at < 4) return false;
    at += 4 + big(std::size_t(at), 4);
    if (at > bytes.size()) return false;
  }
  const int n = large ? 8 : 4;
  if (bytes.size() - at < std::uint64_t(2 * n)) return false;
  return big(std::size_t(at), n) > 0 && big(std::size_t(at) + std::size_t(n), n) > 0;
}

[[noreturn]] void RefuseFormat(TPictureFormat format, TPictureLoss loss, const char* what) {
  throw EPictureWouldLose(loss, std::string(PictureFormatName(format)) + ": " + what);
}

// A BMP turned through the pixels it shows, which are all it holds.
std::vector<std::uint8_t> TurnedBmp(const std::vector<std::uint8_t>& bytes, int turn) {
  TPictureInfo info;
  TBitmap32 picture = LoadPictureFromMemory(bytes.data(), bytes.size(), 0, 0, &info);
  if (info.MoreThanPixels)
    RefuseFormat(TPictureFormat::Bmp, TPictureLoss::Depth,
                 "the picture holds more than 8 bits per sample and would lose them");
  return EncodeBmp(ApplyOrientation(picture, turn));
}

// The bytes of the turned file, in the format of the original.
std::vector<std::uint8_t> TurnedFile(const std::vector<std::uint8_t>& bytes, int turn, bool jpegByName) {
  const TPictureFormat format = DetectPictureFormat(bytes.data(), bytes.size());
  switch (format) {
    case TPictureFormat::Jpeg: {
      // The stored picture turned by the shown orientation and the turn; the pictures that
      // follow it (a preview, a gain map) are stored as it is, so turn alike. Exact for a JPEG's
      // name.
      TJpegReader reader(bytes.data(), bytes.size());
      int orientation = 1;
      if (FindExifMarker(reader.Markers()))
        orientation = ReadPictureInfoFromMemory(bytes.data(), bytes.size()).Orientation;
      const int op = ComposeOrientations(orientation, turn);
      return TurnJpegPictures(bytes, [op, jpegByName](const std::uint8_t* data, std::size_t size) {
        return TurnedJpeg(data, size, op, jpegByName);
      });
    }
    // These are turned as they stand, with what else they hold.
    case TPictureFormat::Png:
      return TurnPng(bytes.data(), bytes.size(), turn);
    case TPictureFormat::Tiff:
      return TurnTiff(bytes.data(), bytes.size(), turn);
    case TPictureFormat::Gif:
      return TurnGif(bytes.data(), bytes.size(), turn);
    case TPictureFormat::Bmp:
      return TurnedBmp(bytes, turn);
    case TPictureFormat::Psd:
      if (PsdHasLayers(bytes)) RefuseFormat(format, TPictureLoss::Layers, "its layers would be merged");
      break;
    case TPictureFormat::Wmf:
    case TPictureFormat::Emf:
      RefuseFormat(format, TPictureLoss::Drawing, "a drawing would become pixels");
    case TPictureFormat::CameraRaw:
      RefuseFormat(format, TPictureLoss::CameraData, "the camera's raw data would be lost");
    default:
      // TGA, PCX, icons, PNM, WBMP, JPEG 2000: written again as they were, turned.
      if (IsOwnFormatTurned(format)) return TurnOwnFormat(bytes.data(), bytes.size(), format, turn);
      break;
  }
  RefuseFormat(format, TPictureLoss::Format, "pictures of this format cannot be written back");
}

// What the user is told a refused turn would lose.
const std::string& RefusalText(TPictureLoss loss) {
  switch (loss) {
    case TPictureLoss::Format:
      return MSG_NOT_ROTATE_FORMAT;
    case TPictureLoss::Frames:
      return MSG_NOT_ROTATE_FRAMES;
    case TPictureLoss::Depth:
      return MSG_NOT_ROTATE_DEPTH;
    case TPictureLoss::Inks:
      return MSG_NOT_ROTATE_INKS;
    case TPictureLoss::Layers:
      return MSG_NOT_ROTATE_LAYERS;
    case TPictureLoss::Drawing:
      return MSG_NOT_ROTATE_DRAWING;
    case TPictureLoss::CameraData:
      return MSG_NOT_ROTATE_CAMERA_DATA;
    case TPictureLoss::Tag:
      return MSG_NOT_ROTATE_TAG;
    case TPictureLoss::Unspecified:
      break;
  }
  return MSG_NOT_ROTATE_IMAGE;
}

// The file's own name on a line of its own, as the photo browser shows it.
std::string ShownName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return OneLineName(slash == std::string::npos ? path : path.substr(slash + 1)).toStdString();
}

}  // namespace

bool IsJpegFile(const std::string& FileName) {
  const std::string ext = LowerExtension(FileName);
  return ext == ".jpeg" || ext == ".jpg";
}

void RotateImageFile(const std::string& FileName, int Transform, std::string& Error) {
  Error.clear();
  try {
    const int turn = TurnOf(Transform);
    if (turn == 0) return;  // nothing to turn: the file stays as it is
    // A photo its user made read-only is not replaced, as a project is not.
    RefuseReadOnlyTarget(FileName);
    TFileIdentity read;
    const std::vector<std::uint8_t> bytes = ReadPictureFileBytes(FileName, read);
    // Written unnamed (or under a short name of its own) beside the file, then put in its
    // place: a name at the folder's limit is turned too, a link stays a link, the mode stays.
    // Only over the file read: a newer one another program put there while the turn was made
    // stays.
    SaveFileAtomically(FileName, TurnedFile(bytes, turn, IsJpegFile(FileName)), &read);
  } catch (const EPictureWouldLose& e) {
    Error = MSG_ERROR_WRITE + "\r\n" + ShownName(FileName) + "\r\n" + RefusalText(e.Loss);
  } catch (const ETargetChanged&) {
    Error = MSG_ERROR_WRITE + "\r\n" + MSG_FILE_CHANGED_WHILE_TURNED;
  } catch (const std::exception& e) {
    Error = MSG_ERROR_WRITE + "\r\n" + e.what();
  }
}

void LoadMaskBitmap(const std::string& FileName, TGreyBitmap& Bitmap) {
  try {
    const std::vector<std::uint8_t> bytes = ReadPictureFileBytes(FileName);
    if (DetectPictureFormat(bytes.data(), bytes.size()) == TPictureFormat::Jpeg) {
      // Masks are JPEG: decode straight to grey.
      TJpegReader reader(bytes.data(), bytes.size());
      int orientation = 1;
      if (FindExifMarker(reader.Markers()))
        orientation = ReadPictureInfoFromMemory(bytes.data(), bytes.size()).Orientation;
      TGreyBitmap grey = ApplyOrientation(reader.DecodeGrey(), orientation);
      if (!grey.Empty()) Bitmap = std::move(grey);
      return;
    }
    const TBitmap32 picture = LoadPictureFromMemory(bytes.data(), bytes.size());
    if (picture.Empty()) return;
    TGreyBitmap grey(picture.Width(), picture.Height());
    for (int y = 0; y < picture.Height(); ++y) {
      const TColor32* s = picture.ScanLine(y);
      std::uint8_t* d = grey.ScanLine(y);
      for (int x = 0; x < picture.Width(); ++x)
        d[x] = std::uint8_t((RedComponent(s[x]) * 19595u + GreenComponent(s[x]) * 38470u +
                             BlueComponent(s[x]) * 7471u + 32768u) >>
                            16);
    }
    Bitmap = std::move(grey);
  } catch (...) {
    // A missing or damaged mask leaves the bitmap as it was; the caller plays without it.
  }
}

}  // namespace lumetra
